// edit_bench: what one edit costs the editor on the largest mix. The
// windows are built without a display on the maximal mix (every row and
// slot in use); 1,000 volume edits are made through the volume field's
// callback as a user's typing makes them, each on another row, and each
// timed from the callback to the end of its announcement (the undo step,
// the title, the listeners). Goal: at most 1 ms an edit. Last line:
//   edit_median_ms=A edit_max_ms=B
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <FL/Fl_Spinner.H>

#include "app/app.h"
#include "faders/faders.h"
#include "model/model.h"
#include "../tests/files/maximal_mix.h"

static double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int main() {
  BuildMaximalMix();
  BuildAllWindows(false);
  UpdateGUI();
  StartSession();
  std::vector<double> ms;
  for (int i = 0; i < 1000; i++) {
    TimeIndex->value(1 + i % NUM_ROWS);
    TimeIndex->do_callback();
    vol1->value(-(i % 60) - 0.5);
    double t = Now();
    vol1->do_callback();
    ms.push_back((Now() - t) * 1000);
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  printf("1000 volume edits on the maximal mix (%zu undo steps, %zu bytes of history)\n",
         UndoSteps(), UndoBytes());
  printf("goal: at most 1 ms an edit\n");
  int slowest = int(std::max_element(ms.begin(), ms.end()) - ms.begin());
  printf("slowest: edit %d; 99th percentile %.3f ms\n", slowest + 1, sorted[sorted.size() * 99 / 100]);
  printf("edit_median_ms=%.3f edit_max_ms=%.3f\n", sorted[sorted.size() / 2], sorted.back());
  return sorted[sorted.size() / 2] <= 1.0 ? 0 : 1;
}
