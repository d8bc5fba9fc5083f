/*
 * Runs one job on a pool of threads plus the caller, and runs numbered blocks in order on a thread
 * of their own. Pool threads wait on a generation counter that WorkersRun bumps; each runs the job
 * once per bump, and the last to finish wakes Run.
 */
#include "workers.h"

#include <utility>

static std::exception_ptr Guarded(Workers* w, int index) {
  try {
    w->job(index);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

static void Loop(Workers* w, int index) {
  long long seen = 0;
  for (;;) {
    std::unique_lock<std::mutex> lock(w->m);
    // Comparing with seen keeps a spurious wake from running the same job twice.
    w->go.wait(lock, [&] { return w->quit || w->generation != seen; });
    if (w->quit) return;
    seen = w->generation;
    lock.unlock();
    std::exception_ptr e = Guarded(w, index);
    lock.lock();
    if (e && !w->error) w->error = e;
    if (--w->pending == 0) w->done.notify_one();
  }
}

void WorkersStart(Workers* w, int n) {
  w->count = n;
  for (int i = 1; i < n; i++) w->threads.emplace_back([w, i] { Loop(w, i); });
}

void WorkersRun(Workers* w, std::function<void(int)> job) {
  w->job = std::move(job);
  if (w->count > 1) {
    std::lock_guard<std::mutex> lock(w->m);
    // Set under the lock before generation moves, so no thread can decrement it too early.
    w->pending = w->count - 1;
    w->generation++;
    w->go.notify_all();
  }
  std::exception_ptr mine = Guarded(w, 0);
  std::unique_lock<std::mutex> lock(w->m);
  if (w->count > 1) w->done.wait(lock, [&] { return w->pending == 0; });
  if (mine && !w->error) w->error = mine;
  // exchange clears the error so that the next Run starts clean.
  if (w->error) std::rethrow_exception(std::exchange(w->error, nullptr));
}

Workers::~Workers() {
  {
    std::lock_guard<std::mutex> lock(m);
    quit = true;
    go.notify_all();
  }
  for (std::thread& t : threads) t.join();
}

void MasterStageStart(MasterStage* s, std::function<void(long long)> run) {
  s->run = std::move(run);
  s->thread = std::thread([s] {
    std::unique_lock<std::mutex> lock(s->m);
    for (;;) {
      s->cv.wait(lock, [&] { return s->quit || s->finished < s->submitted; });
      // This holds with no block pending only on quit, so blocks already submitted still run
      // before the thread ends.
      if (s->finished == s->submitted) return;
      long long b = s->finished;
      lock.unlock();
      try {
        // After a failure, later blocks are skipped but still counted as finished, so waiters
        // still wake.
        if (!s->error) s->run(b);
      } catch (...) {
        s->error = std::current_exception();
      }
      lock.lock();
      s->finished++;
      s->cv.notify_all();
    }
  });
}

void MasterStageSubmit(MasterStage* s) {
  std::lock_guard<std::mutex> lock(s->m);
  s->submitted++;
  s->cv.notify_all();
}

void MasterStageWait(MasterStage* s, long long b) {
  std::unique_lock<std::mutex> lock(s->m);
  // Wait(s, 3) returns once blocks 0, 1 and 2 are finished; the error is never cleared, so every
  // later Wait rethrows it.
  s->cv.wait(lock, [&] { return s->finished >= b; });
  if (s->error) std::rethrow_exception(s->error);
}

MasterStage::~MasterStage() {
  if (!thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m);
    quit = true;
    cv.notify_all();
  }
  thread.join();
}
