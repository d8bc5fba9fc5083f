// play_bench [SECONDS [ROUNDS]]: playback as the editor starts it, on ALSA's
// null device. For the demo mix (examples/demo, its sources made by
// scripts/make-demo-audio) and the engine benchmark's `session` case (32
// sources of SECONDS, default 20), ROUNDS times (default 5): the time from
// Play to the first block reaching the device, from time 0 and from the
// middle of the mix (which pre-rolls), then the underruns of playing the
// whole mix in real time (held to the clock, as a sound card would take
// it). Goals: the first block within 150 ms for the demo and 400 ms for the
// session, no underrun. Last line:
//   demo_first_ms=A demo_later_ms=B demo_underruns=C session_first_ms=D
//   session_later_ms=E session_underruns=F
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "mixes.h"
#include "model/model.h"
#include "play.h"

static void Write(const std::string& path, const std::string& text) {
  WriteOrExit("play_bench", path, text);
}

// Plays the mix loaded from the working directory from second from, for at
// most seconds (all of it when negative); the first block's delay in ms and
// the underruns.
static bool Play(double from, double seconds, double* firstMs, long long* underruns) {
  std::vector<std::string> errors;
  if (!LoadMixFiles(&errors)) {
    fprintf(stderr, "play_bench: %s\n", errors.empty() ? "cannot load the mix" : errors[0].c_str());
    return false;
  }
  std::string error;
  auto began = std::chrono::steady_clock::now();
  if (!PlayStart(from, "null", &error)) {
    fprintf(stderr, "play_bench: %s\n", error.c_str());
    return false;
  }
  PlayStatus status;
  *firstMs = -1;
  while (Playing()) {
    if (!PlayTick(&status, &error)) {
      fprintf(stderr, "play_bench: %s\n", error.c_str());
      return false;
    }
    if (status.firstBlock >= 0 && *firstMs < 0) *firstMs = 1000 * status.firstBlock;
    *underruns = status.underruns;
    double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (*firstMs >= 0 && seconds >= 0 && played >= seconds) PlayStop();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return *firstMs >= 0;
}

int main(int argc, char** argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 20;
  int rounds = argc > 2 ? atoi(argv[2]) : 5;
  if (seconds <= 0 || rounds <= 0) {
    fprintf(stderr, "usage: play_bench [SECONDS [ROUNDS]]\n");
    return 1;
  }
  char tmpl[] = "/tmp/play_bench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string root = tmpl, demo = root + "/demo", session = root + "/session";
  const std::string source = ORVANE_SOURCE_DIR;
  bool made = system(("cp -r " + source + "/examples/demo " + demo + " && " + source +
                      "/scripts/make-demo-audio " + demo + " && mkdir " + session).c_str()) == 0 &&
              MakeSources(session, seconds);
  if (!made) {
    fprintf(stderr, "play_bench: the mixes could not be made\n");
    system(("rm -rf " + root).c_str());
    return 1;
  }
  std::string tracks;
  for (int n = 1; n <= kSources; n++) {
    char line[32];
    snprintf(line, sizeof line, "%d src%02d.wav +\n", n, n);
    tracks += line;
  }
  Write(session + "/tracks.txt", tracks + "end\n");
  Write(session + "/faders.txt", SessionText(false, seconds));
  Write(session + "/prefs.txt", "pre\toff\noutbits\t24\ndither\t1\nend\n");
  printf("play_bench: the demo and the session (32 sources of %g s), %d rounds, on \"null\"\n",
         seconds, rounds);
  printf("goals: first block within 150 ms (demo) and 400 ms (session), no underrun\n");

  std::string last;
  bool ok = true;
  for (const char* name : {"demo", "session"}) {
    if (chdir((root + "/" + name).c_str()) != 0) return 1;
    std::vector<double> first, later;
    long long underruns = 0, most = 0;
    for (int r = 0; r < rounds && ok; r++) {
      double ms = 0, lms = 0;
      ok = Play(0, 0, &ms, &underruns) && Play(4, 0, &lms, &underruns);
      first.push_back(ms);
      later.push_back(lms);
    }
    // The whole mix in real time, once.
    double ms = 0;
    ok = ok && Play(0, -1, &ms, &most);
    if (!ok) break;
    printf("%s: first block %.1f ms from time 0, %.1f ms from 4 s (medians), %lld underruns\n",
           name, Median(first), Median(later), most);
    char part[160];
    snprintf(part, sizeof part, "%s%s_first_ms=%.1f %s_later_ms=%.1f %s_underruns=%lld",
             last.empty() ? "" : " ", name, Median(first), name, Median(later), name, most);
    last += part;
  }
  if (chdir("/") != 0) return 1;
  system(("rm -rf " + root).c_str());
  if (!ok) return 1;
  printf("%s\n", last.c_str());
  return 0;
}
