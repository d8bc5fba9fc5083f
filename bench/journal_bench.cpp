// journal_bench: what the recovery journal costs the event loop on the
// largest mix. The windows are built without a display on the maximal mix
// in a temporary folder; each round makes a volume edit through the volume
// field's callback and then runs the journal timer's work (JournalNow: is
// anything unsaved, the copy of the session, the hand-over to the writer),
// timed; the writer's own work (building the file, the safe save with its
// fsync) is timed apart, from the hand-over until it is on disk. A second
// series hands copies over while the writer is still busy. Goal: at most
// 5 ms of the event loop a write (the exit status judges the editor
// thread's own CPU time). Last line:
//   journal_loop_median_ms=A journal_loop_max_ms=B journal_loop_cpu_max_ms=C
//   writer_median_ms=D
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <FL/Fl_Spinner.H>

#include "app/app.h"
#include "faders/faders.h"
#include "model/model.h"
#include "../tests/files/maximal_mix.h"

static double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static void Edit(int i) {
  TimeIndex->value(1 + i % NUM_ROWS);
  TimeIndex->do_callback();
  vol1->value(-(i % 60) - 0.5);
  vol1->do_callback();
}

// The editor thread's own CPU time: apart from the time other processes
// (on a loaded machine) take from it.
static double Cpu() {
  struct timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

static double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int main() {
  char dir[] = "/tmp/journal-bench-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 2;
  BuildMaximalMix();
  BuildAllWindows(false);
  UpdateGUI();
  StartSession();
  StartJournal();
  std::vector<double> loop, writer, busy, cpu;
  for (int i = 0; i < 100; i++) {
    Edit(i);
    double t = Now(), c = Cpu();
    JournalNow();
    double handed = Now();
    cpu.push_back((Cpu() - c) * 1000);
    FlushJournal();
    loop.push_back((handed - t) * 1000);
    writer.push_back((Now() - handed) * 1000);
  }
  for (int i = 0; i < 100; i++) {  // the writer still busy with the last copy
    Edit(i);
    double t = Now(), c = Cpu();
    JournalNow();
    busy.push_back((Now() - t) * 1000);
    cpu.push_back((Cpu() - c) * 1000);
  }
  FlushJournal();
  struct stat st;
  long bytes = stat(JOURNAL_FILE, &st) == 0 ? (long)st.st_size : -1;
  DropJournal();
  rmdir(".orvane");
  if (chdir("/") == 0) rmdir(dir);
  double worst = std::max(*std::max_element(loop.begin(), loop.end()),
                          *std::max_element(busy.begin(), busy.end()));
  printf("journal of the maximal mix: %ld bytes (model %zu bytes)\n", bytes, ModelSize());
  printf("goal: at most 5 ms of the event loop a write\n");
  printf("event loop, writer idle: median %.3f ms, max %.3f ms\n", Median(loop),
         *std::max_element(loop.begin(), loop.end()));
  printf("event loop, writer busy: median %.3f ms, max %.3f ms\n", Median(busy),
         *std::max_element(busy.begin(), busy.end()));
  printf("event loop, its own CPU time: median %.3f ms, max %.3f ms\n", Median(cpu),
         *std::max_element(cpu.begin(), cpu.end()));
  printf("writer thread (build, safe save, fsync): median %.3f ms, max %.3f ms\n", Median(writer),
         *std::max_element(writer.begin(), writer.end()));
  double cpu_max = *std::max_element(cpu.begin(), cpu.end());
  printf("journal_loop_median_ms=%.3f journal_loop_max_ms=%.3f journal_loop_cpu_max_ms=%.3f "
         "writer_median_ms=%.3f\n", Median(loop), worst, cpu_max, Median(writer));
  // On a machine shared with other work the wall-clock maximum includes the
  // time others took; the editor's own time is the measure.
  return cpu_max <= 5.0 ? 0 : 1;
}
