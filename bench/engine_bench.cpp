// engine_bench [SECONDS [ROUNDS]]: the render engine against sox's plain mix.
// Generates 32 stereo 24-bit 48 kHz sources of SECONDS each with sox, then
// runs ROUNDS rounds, each of which runs every case in turn: `sox -m -v 1
// ...` on the case's sources, then `vorlax4` on the case's mix. The medians
// of the rounds are compared; as every round holds every case, a machine
// that slows down or speeds up during the run affects them all alike. The
// cases:
//   bypass   16 channels, no effect
//   full     16 channels, every effect, both reverbs
//   session  32 channels, each with high pass, two bands, high shelf and a
//            peak compressor, two submixes with effects, reverb sends on
//            all and tap-reverb sends on a quarter, a master limiter
//   dense    the session with every channel's fader moving all the time,
//            shapes other than 1
//   resampled the session with its even channels' sources at 44.1 kHz (the
//            same sounds), resampled to 48 kHz; sox mixes the 48 kHz ones.
//            The first round resamples; the later ones read the resampled
//            sources it kept (the medians are theirs); the first round's
//            figures are printed too
// Goals: bypass at most 0.2, full at most 1.0, session at most 0.5 of sox's
// time, dense at most 1.2 times session, resampled at most 1.5 times
// session. Then the loudness meter's share of the render: bypass and
// session rendered in this process with and without it (alternating,
// medians), and the processor time the meter took as a share of the
// render's; goal at most 5%. sox should take at least 3 s a
// round (a warning says when it does not) so that the figures hold on a
// busy machine. Last line:
//   bypass_ratio=A full_ratio=B session_ratio=C dense_over_session=D
//   resampled_over_session=E
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine.h"
#include "mixes.h"

extern char** environ;


// Runs argv in dir with its output silenced; the wall-clock seconds, or -1
// when it fails. cpu receives the processor seconds it used (user and
// system, all its threads).
// The file of source n, as MakeSources names it.
static std::string SourceName(int n) {
  char name[32];
  snprintf(name, sizeof name, "src%02d.wav", n);
  return name;
}

static double Timed(const std::string& dir, const std::vector<std::string>& argv, double* cpu) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 1 /* O_WRONLY */, 0);
  std::string cwd;
  char buf[4096];
  if (getcwd(buf, sizeof buf)) cwd = buf;
  if (chdir(dir.c_str()) != 0) return -1;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  int status = 0;
  struct rusage use = {};
  if (rc == 0) wait4(pid, &status, 0, &use);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  *cpu = use.ru_utime.tv_sec + use.ru_stime.tv_sec + 1e-6 * (use.ru_utime.tv_usec + use.ru_stime.tv_usec);
  posix_spawn_file_actions_destroy(&fa);
  if (chdir(cwd.c_str()) != 0) return -1;
  return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

static void Write(const std::string& path, const std::string& text) {
  WriteOrExit("engine_bench", path, text);
}

// The render of the mix in the working directory with the loudness meter
// on and off, rounds times each, alternating: the medians' difference as a
// share of the render without it (-1 when a render fails). *spent is the
// median of the processor time the meter itself took, as a share of the
// render's time: the figure the goal holds to, as the difference of two
// renders is within what a busy machine varies by.
static double MeterShare(int rounds, double* with, double* without, double* spent) {
  std::vector<std::string> errors;
  if (!LoadMixFiles(&errors)) return -1;
  std::vector<double> times[2], shares;
  for (int r = 0; r < rounds; r++)
    for (int measure = 0; measure < 2; measure++) {
      RenderOptions o;
      o.output = "meter.wav";
      o.measure = measure == 1;
      RenderReport report;
      if (RenderModel(o, &report, &errors) != EXIT_RENDERED) return -1;
      times[measure].push_back(report.seconds);
      if (measure) shares.push_back(report.loudness.seconds / report.seconds);
    }
  *spent = Median(shares);
  *with = Median(times[1]);
  *without = Median(times[0]);
  return (*with - *without) / *without;
}

int main(int argc, char** argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 300;
  int rounds = argc > 2 ? atoi(argv[2]) : 5;
  if (seconds <= 0 || rounds <= 0) {
    fprintf(stderr, "usage: engine_bench [SECONDS [ROUNDS]]\n");
    return 1;
  }
  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return 1;
  self[len] = 0;
  std::string engine = std::string(self).substr(0, std::string(self).rfind('/') + 1) + "vorlax4";
  char tmpl[] = "/tmp/engine_bench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string dir = tmpl;
  // Resampled sources are kept in the bench's own folder: the first round
  // resamples, the later ones read what it kept (as a user's later renders
  // do), and nothing is left behind.
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);

  // The sources, all different, and the preferences file.
  if (!MakeSources(dir, seconds, true)) {
    fprintf(stderr, "engine_bench: sox could not make the sources\n");
    system(("rm -rf " + dir).c_str());
    return 1;
  }
  Write(dir + "/prefs.txt", "pre\toff\noutbits\t24\ndither\t1\nend\n");
  printf("engine_bench: stereo 24-bit 48 kHz sources of %g s, %d rounds\n", seconds, rounds);

  struct Case {
    const char* name;
    int sources;
    std::string faders;
    bool half44 = false;  // the even channels play their 44.1 kHz sources
    double ratio = -1, engine = -1;
    std::vector<double> soxTimes = {}, engineTimes = {}, soxCpu = {}, engineCpu = {};
  } cases[] = {{"bypass", 16, "BenchMix\n\nend\n"},
               {"full", 16, FullText()},
               {"session", kSources, SessionText(false, seconds)},
               {"dense", kSources, SessionText(true, seconds)},
               {"resampled", kSources, SessionText(false, seconds), true}};
  for (int r = 0; r < rounds; r++) {
    for (Case& c : cases) {
      std::string tracks;
      std::vector<std::string> sox = {"sox", "-D", "-m"};
      for (int n = 1; n <= c.sources; n++) {
        sox.insert(sox.end(), {"-v", "1", SourceName(n)});
        std::string name = SourceName(n);
        if (c.half44 && n % 2 == 0) name = name.substr(0, name.size() - 4) + "_44.wav";
        tracks += std::to_string(n) + " " + name + " +\n";
      }
      sox.insert(sox.end(), {"-b", "24", "sox.wav"});
      Write(dir + "/tracks.txt", tracks + "end\n");
      Write(dir + "/faders.txt", c.faders);
      double ca = 0, cb = 0;
      double a = Timed(dir, sox, &ca);
      double b = Timed(dir, {engine, "-q", "-o", "engine.wav"}, &cb);
      if (a < 0 || b < 0) {
        fprintf(stderr, "engine_bench: %s failed\n", a < 0 ? "sox" : engine.c_str());
        system(("rm -rf " + dir).c_str());
        return 1;
      }
      c.soxTimes.push_back(a);
      c.engineTimes.push_back(b);
      c.soxCpu.push_back(ca);
      c.engineCpu.push_back(cb);
      printf("%s round %d: sox %.3f s (cpu %.3f s), vorlax4 %.3f s (cpu %.3f s)\n", c.name, r + 1,
             a, ca, b, cb);
      fflush(stdout);
    }
  }
  for (Case& c : cases) {
    c.engine = Median(c.engineTimes);
    c.ratio = c.engine / Median(c.soxTimes);
    // On a machine busy with other work the processor time says what the
    // wall-clock time cannot: how much work each did.
    printf("%s: sox median %.3f s, vorlax4 median %.3f s, ratio %.3f (cpu ratio %.3f)\n", c.name,
           Median(c.soxTimes), c.engine, c.ratio, Median(c.engineCpu) / Median(c.soxCpu));
    if (Median(c.soxTimes) < 3)
      printf("%s: warning: sox took less than 3 s a round; run with more SECONDS\n", c.name);
  }
  const Case& re = cases[4];
  printf("resampled, first round (resampling, nothing kept yet): ratio %.3f, %.3f x session\n",
         re.engineTimes[0] / re.soxTimes[0],
         (re.engineTimes[0] / re.soxTimes[0]) / (cases[2].engineTimes[0] / cases[2].soxTimes[0]));
  // The meter's share, on the cheapest render and on a session.
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd) || chdir(dir.c_str()) != 0) return 1;
  for (Case* c : {&cases[0], &cases[2]}) {
    std::string tracks;
    for (int n = 1; n <= c->sources; n++) tracks += std::to_string(n) + " " + SourceName(n) + " +\n";
    Write("tracks.txt", tracks + "end\n");
    Write("faders.txt", c->faders);
    double with = 0, without = 0, spent = 0, share = MeterShare(rounds, &with, &without, &spent);
    printf("loudness meter on %s: render %.3f s with it, %.3f s without (%+.1f%%); the meter "
           "took %.1f%% of the render's time (goal <= 5%%)\n",
           c->name, with, without, 100 * share, 100 * spent);
  }
  if (chdir(cwd) != 0) return 1;
  system(("rm -rf " + dir).c_str());
  printf("goals: bypass <= 0.2, full <= 1.0, session <= 0.5, dense <= 1.2 x session, "
         "resampled <= 1.5 x session\n");
  printf("bypass_ratio=%.3f full_ratio=%.3f session_ratio=%.3f dense_over_session=%.3f "
         "resampled_over_session=%.3f\n",
         cases[0].ratio, cases[1].ratio, cases[2].ratio, cases[3].engine / cases[2].engine,
         cases[4].ratio / cases[2].ratio);
  return 0;
}
