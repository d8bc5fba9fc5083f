// What engine_bench and play_bench share: the mixes as faders.txt texts
// (the engine's cases full, session and dense over kSources sources
// src01.wav .. src32.wav), the sources, writing a file, the median.
#ifndef ORVANE_BENCH_MIXES_H
#define ORVANE_BENCH_MIXES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static const int kSources = 32;

// Writes text to path; a failure ends the benchmark (named by program).
inline void WriteOrExit(const char* program, const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) {
    fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
    exit(1);
  }
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Makes the sources in dir with sox, all different: stereo 24-bit 48 kHz,
// seconds long. False when sox fails.
// With half44, every even source also at 44.1 kHz as srcNN_44.wav.
inline bool MakeSources(const std::string& dir, double seconds, bool half44 = false) {
  char cmd[512];
  for (int n = 1; n <= kSources; n++)
    for (int rate : {48000, 44100}) {
      if (rate == 44100 && !(half44 && n % 2 == 0)) continue;
      snprintf(cmd, sizeof cmd,
               "cd %s && sox -q -n -r %d -b 24 -c 2 src%02d%s.wav synth %g sine %d pinknoise vol 0.03",
               dir.c_str(), rate, n, rate == 44100 ? "_44" : "", seconds, 40 * n + 40);
      if (system(cmd) != 0) return false;
    }
  return true;
}

// Appends one record per channel n in [from, to] made from format.
inline void PerChannel(std::string* text, const char* format, int from, int to,
                       bool (*which)(int) = nullptr) {
  char line[128];
  for (int n = from; n <= to; n++) {
    if (which && !which(n)) continue;
    snprintf(line, sizeof line, format, n);
    *text += line;
  }
}

static const char kReverbs[] =
    "\nrtn\t-6.0\t150.0\ntrtn\t-9.0\t150.0\t5.0\nrlp\t7000\nrhp\t150\nwidth\t50\n"
    "pos\t37\t39\t43\n";

// The full case: every effect on every channel with both reverbs fed. The
// thresholds sit below the sources' levels (about -26 dBFS), so that every
// compressor and the limiter work all the time.
inline std::string FullText() {
  std::string text = "BenchMix\n\n";
  const char* formats[] = {
      "hp\t%i\t80.0\n",          "comp\t%i\t-36.0\t5.0\t100.0\t3.0\n",
      "rms\t%i\t-34.0\t10.0\t150.0\t2.0\n", "nlc\t%i\t-33.0\t300.0\t2.0\n",
      "lim\t%i\t-34.0\n",         "band1\t%i\t400.0\t-3.0\t1.0\n",
      "band2\t%i\t3000.0\t2.0\t1.5\n", "hshelf\t%i\t8000.0\t1.5\t0.7\n",
      "lshelf\t%i\t120.0\t2.0\t0.7\n", "rev\t%i\t-12.0\n",
      "trev\t%i\t-18.0\n",        "fxg\t%i\t6.0\n",
  };
  for (const char* f : formats) PerChannel(&text, f, 1, 16);
  return text + kReverbs + "\nend\n";
}

// The session: 1-16 through submix 1, 17-28 through submix 2, 29-32 direct.
// With dense on, every channel's fader moves all the time: a point on every
// row, each ramp lasting until the next row, shapes from 0.5 to 3 but 1.
inline std::string SessionText(bool dense, double seconds) {
  std::string text = "BenchMix\n\nsubname\t1\tDrums\nsub\t1\t1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n"
                     "subname\t2\tBand\nsub\t2\t17,18,19,20,21,22,23,24,25,26,27,28\n\n";
  const char* formats[] = {"hp\t%i\t60.0\n", "band1\t%i\t400.0\t-3.0\t1.0\n",
                           "band2\t%i\t3000.0\t2.0\t1.5\n", "hshelf\t%i\t8000.0\t1.5\t0.7\n",
                           "comp\t%i\t-32.0\t5.0\t100.0\t3.0\n", "rev\t%i\t-14.0\n"};
  for (const char* f : formats) PerChannel(&text, f, 1, kSources);
  PerChannel(&text, "trev\t%i\t-18.0\n", 1, kSources, [](int n) { return n % 4 == 0; });
  text += "comp\tG\t1\t-30.0\t10.0\t120.0\t2.0\nband1\tG\t1\t200.0\t2.0\t0.8\n"
          "lshelf\tG\t2\t150.0\t-2.0\t0.7\nrms\tG\t2\t-28.0\t20.0\t200.0\t2.5\n"
          "lim\tM\t-1.0\n";
  text += kReverbs;
  if (dense) {
    const double step = std::max(0.5, seconds / 500);
    char line[128];
    int row = 0;
    for (double t = 0; t < seconds; t += step, row++) {
      snprintf(line, sizeof line, "\nt\t%.0f\t%.3f\t0\n", std::floor(t / 60), t - 60 * std::floor(t / 60));
      text += line;
      for (int n = 1; n <= kSources; n++) {
        double shape = 0.5 + 0.25 * ((n + row) % 11);
        if (shape == 1.0) shape = 1.25;
        snprintf(line, sizeof line, "v\t%i\t%.2f\nrmp\t%.3f\nshape\t%.3f\n", n,
                 -2.0 - 3 * ((n + row) % 4), step, shape);
        text += line;
      }
    }
  }
  return text + "\nend\n";
}

#endif
