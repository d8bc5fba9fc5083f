// The render's threads: a pool that runs the channel strips of a block
// together, and the stage after the channels (submixes, reverbs, master,
// sinks) on a thread of its own, one block behind them.
#ifndef VORLAX4_WORKERS_H
#define VORLAX4_WORKERS_H

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A pool of threads that run one job together: Run calls job(w) on each
// of them (w = 0 on the caller) and returns when all are done. What a job
// throws (no memory) is rethrown by Run.
struct Workers {
  int count = 1;
  std::vector<std::thread> threads;
  std::mutex m;
  std::condition_variable go, done;
  long long generation = 0;
  int pending = 0;
  bool quit = false;
  std::function<void(int)> job;
  std::exception_ptr error;  // the first a job threw, for Run to rethrow
  ~Workers();
};

// Starts n - 1 threads (the caller is the n-th). Throws std::system_error
// when a thread cannot start.
void WorkersStart(Workers* workers, int n);
void WorkersRun(Workers* workers, std::function<void(int)> job);

// The master stage on a thread of its own: Submit hands it the next block
// b (0, 1, ...), which it runs as run(b); Wait returns once it has finished
// every block before b, rethrowing what a block threw (the stage stops
// there).
struct MasterStage {
  std::thread thread;
  std::mutex m;
  std::condition_variable cv;
  long long submitted = 0, finished = 0;
  bool quit = false;
  std::function<void(long long)> run;
  std::exception_ptr error;
  ~MasterStage();
};

void MasterStageStart(MasterStage* stage, std::function<void(long long)> run);
void MasterStageSubmit(MasterStage* stage);
void MasterStageWait(MasterStage* stage, long long b);

#endif
