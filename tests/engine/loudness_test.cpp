// Loudness measured in every render against the EBU Tech 3341 signals sox
// can make, the true peak of a sine whose samples miss its peaks, the
// limiter holding its threshold in true peak, and the demo normalised to a
// target and a ceiling, measured again on the file written.
#include <ebur128.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine.h"
#include "fx.h"
#include "loudness.h"
#include "model/model.h"
#include "testlib.h"

namespace {

double Db(double x) { return 20 * std::log10(x); }

// The loudness of two sides at rate, measured by the render's meter.
LoudnessFigures Measure(const std::vector<float>& l, const std::vector<float>& r, int rate) {
  LoudnessSink meter;
  RenderFacts facts;
  facts.rate = rate;
  std::string error;
  EXPECT_TRUE(meter.Begin(facts, &error)) << error;
  for (size_t i = 0; i < l.size(); i += 4096) {
    int n = int(std::min<size_t>(4096, l.size() - i));
    EXPECT_TRUE(meter.Block(&l[i], &r[i], n, (long long)i, &error)) << error;
  }
  EXPECT_TRUE(meter.Finish(&error)) << error;
  return meter.figures;
}

// The true peak of two sides by libebur128's own interpolator, a meter
// independent of the limiter's (dB).
double LibraryTruePeakDb(const std::vector<float>& l, const std::vector<float>& r, int rate) {
  ebur128_state* st = ebur128_init(2, (unsigned long)rate, EBUR128_MODE_TRUE_PEAK);
  std::vector<float> x(2 * l.size());
  for (size_t i = 0; i < l.size(); i++) x[2 * i] = l[i], x[2 * i + 1] = r[i];
  ebur128_add_frames_float(st, x.data(), l.size());
  double a = 0, b = 0;
  ebur128_true_peak(st, 0, &a);
  ebur128_true_peak(st, 1, &b);
  ebur128_destroy(&st);
  return Db(std::max(a, b));
}

// The loudness of a stereo wave file read back.
LoudnessFigures MeasureFile(const std::string& path) {
  SF_INFO info = {};
  SNDFILE* s = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_TRUE(s && info.channels == 2) << path;
  if (!s) return LoudnessFigures();
  std::vector<float> x(size_t(info.frames) * 2), l(info.frames), r(info.frames);
  sf_readf_float(s, x.data(), info.frames);
  sf_close(s);
  for (sf_count_t i = 0; i < info.frames; i++) l[i] = x[2 * i], r[i] = x[2 * i + 1];
  return Measure(l, r, info.samplerate);
}

int Render(RenderReport* report, std::string* errors) {
  RenderOptions o;
  o.output = "out.wav";
  o.progress = false;
  std::vector<std::string> e;
  int status = RenderModel(o, report, &e);
  for (const std::string& s : e) *errors += s + "\n";
  return status;
}

class Loudness : public testing::Test {
 protected:
  void SetUp() override {
    ClearInternalArrays();
    DitherBits = 0;
  }
  ScopedWorkDir dir;
};

// Every render measures what it writes: the EBU Tech 3341 stereo 1 kHz
// sines (-23 and -33 dBFS read -23.0 and -33.0 LUFS, within 0.1), and a sine
// at a quarter of the rate whose samples fall 45 degrees off its peaks (3 dB
// under them) reads its analytic true peak within 0.2 dB. The summary line
// carries them.
TEST_F(Loudness, ReferenceSignalsReadTheirLoudnessAndTruePeak) {
  struct {
    const char* sox;
    double lufs, truePeakDb, samplePeakDb;
  } cases[] = {
      {"synth 20 sine 1000 vol -23dB", -23.0, -23.0, -23.0},
      {"synth 20 sine 1000 vol -33dB", -33.0, -33.0, -33.0},
      {"synth 20 sine 12000 0 12.5 vol -6dB", NAN, -6.0, -9.01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sox);
    std::string cmd = std::string("sox -q -n -r 48000 -b 24 -c 2 s.wav ") + c.sox;
    ASSERT_EQ(0, system(cmd.c_str()));
    CopyField(NameBuffer[1], NAME_LEN, "s.wav");
    PanlawStore = 0;
    RenderReport r;
    std::string errors;
    ASSERT_EQ(EXIT_RENDERED, Render(&r, &errors)) << errors;
    ASSERT_TRUE(r.loudness.measured);
    if (!std::isnan(c.lufs)) {
      EXPECT_NEAR(c.lufs, r.loudness.integrated, 0.1);
    }
    EXPECT_NEAR(c.truePeakDb, Db(r.loudness.truePeak), 0.2);
    EXPECT_NEAR(c.samplePeakDb, Db(r.peak), 0.05);
    EXPECT_LT(r.loudness.range, 0.5);  // a steady tone
    char fields[128];
    snprintf(fields, sizeof fields, ", true peak %.2f dBTP, %.2f LUFS, range %.2f LU, 0 clipped, ",
             Db(r.loudness.truePeak), r.loudness.integrated, r.loudness.range);
    EXPECT_NE(std::string::npos, SummaryLine(r).find(fields)) << SummaryLine(r);
  }
}

// The render's meter against libebur128 on signals that gate and spread:
// noise in steps of level (a second each, some under the gates), at rates
// whose 100 ms blocks are not whole steps of four frames, mono measured as
// dual mono: within 0.01 LU.
TEST(LoudnessMeterTest, ReadsAsLibebur128) {
  struct {
    int rate, seconds;
    bool mono;
    double lowDb, highDb;
  } cases[] = {{48000, 40, false, -30, -20}, {44100, 30, false, -80, -6},
               {11025, 25, true, -45, -15}, {96000, 20, false, -90, -60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    std::mt19937 random(c.rate);
    std::normal_distribution<float> noise(0, 0.25f);
    std::uniform_real_distribution<double> level(c.lowDb, c.highDb);
    const size_t n = size_t(c.rate) * c.seconds;
    std::vector<float> l(n), r(n), x(2 * n);
    double g = 0;
    for (size_t i = 0; i < n; i++) {
      if (i % c.rate == 0) g = std::pow(10, level(random) / 20);
      l[i] = g * noise(random);
      r[i] = c.mono ? l[i] : g * noise(random);
      x[2 * i] = l[i], x[2 * i + 1] = r[i];
    }
    ebur128_state* st = ebur128_init(c.mono ? 1 : 2, (unsigned long)c.rate,
                                     EBUR128_MODE_I | EBUR128_MODE_LRA);
    if (c.mono) ebur128_set_channel(st, 0, EBUR128_DUAL_MONO);
    ebur128_add_frames_float(st, c.mono ? l.data() : x.data(), n);
    double integrated = 0, range = 0;
    ebur128_loudness_global(st, &integrated);
    ebur128_loudness_range(st, &range);
    ebur128_destroy(&st);
    LoudnessMeter meter;
    meter.Init(c.rate, true);
    for (size_t i = 0; i < n; i += 1000) {  // blocks that straddle the 100 ms ones
      const int k = int(std::min<size_t>(1000, n - i));
      meter.Add(&l[i], c.mono ? &l[i] : &r[i], k);
    }
    EXPECT_NEAR(integrated, meter.Integrated(), 0.01);
    EXPECT_NEAR(range, meter.Range(), 0.01);
  }
}

// A limiter at -1 dB holds -1 dBTP on material with strong 12 kHz content:
// bursts 45 degrees off the samples (which miss the peaks by 3 dB), over
// noise, driven 7 dB over, with and without a white-noise bed, in the plain
// build and the processor's, read by libebur128's meter and by ours.
// (libebur128's interpolation reads up to 0.4 dB over the analytic peak of
// some tones between 3 and 15 kHz, more than the limiter keeps in reserve:
// this material is within it.)
TEST_F(Loudness, LimiterHoldsItsThresholdInTruePeak) {
  const int rate = 48000, n = 5 * rate;
  std::mt19937 gen(7);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<float> tone(n), bed(n);
  for (int i = 0; i < n; i++) {
    double burst = (i / 2400) % 3 ? 1.0 : 0.3;  // 50 ms steps: attack and release
    tone[i] = float(burst * 2.0 * std::sin(M_PI / 2 * i + M_PI / 4) + 0.2 * noise(gen));
    bed[i] = tone[i] + 0.5f * noise(gen);
  }
  for (bool plain : {false, true}) {
    for (const std::vector<float>* in : {&tone, &bed}) {
      SCOPED_TRACE(testing::Message() << (in == &tone ? "tone" : "bed") << " plain " << plain);
      EXPECT_GT(LibraryTruePeakDb(*in, *in, rate), 6.0);  // far over the threshold
      ClearInternalArrays();
      Effects[FX_LIM].table[5 * REC] = 1, Effects[FX_LIM].table[5 * REC + 1] = -1;
      FxForcePlainBuild(plain);
      FxChain* chain = FxChainCreate(5, rate);
      FxForcePlainBuild(false);
      std::vector<float> l = *in, r = *in;
      for (int i = 0; i < n; i += 1000) FxChainProcess(chain, &l[i], &r[i], std::min(1000, n - i));
      FxChainDestroy(chain);
      double truePeak = LibraryTruePeakDb(l, r, rate);
      EXPECT_LE(truePeak, -1.0);
      EXPECT_GT(truePeak, -1.6);  // it limits, not mutes
      EXPECT_LE(Db(Measure(l, r, rate).truePeak), -1.0);
    }
  }
}

// The demo normalised to -14 LUFS with a -1 dBTP ceiling, pushed to -8 LUFS
// where the gain alone would break the ceiling, and lowered to -30 LUFS
// where the gain moves blocks under the absolute gate: the file written
// measures the target within 0.1 LU and at most the ceiling, and the
// summary gives the gain and the limiting.
TEST_F(Loudness, DemoNormalisedToTargetAndCeiling) {
  std::string src = ORVANE_SOURCE_DIR;
  ASSERT_EQ(0, system(("cp " + src + "/examples/demo/*.txt . && " + src +
                       "/scripts/make-demo-audio . >/dev/null").c_str()));
  struct {
    float target, ceiling;
    bool limits;
  } cases[] = {{-14, -1, false}, {-8, -1, true}, {-30, -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::vector<std::string> errors;
    ASSERT_TRUE(LoadMixFiles(&errors)) << errors[0];
    LoudnessArray[0] = 1, LoudnessArray[1] = c.target, LoudnessArray[2] = c.ceiling;
    RenderReport r;
    std::string why;
    ASSERT_EQ(EXIT_RENDERED, Render(&r, &why)) << why;
    LoudnessFigures f = MeasureFile("out.wav");
    EXPECT_NEAR(c.target, f.integrated, 0.1);
    EXPECT_LE(Db(f.truePeak), c.ceiling);
    EXPECT_NEAR(f.integrated, r.loudness.integrated, 0.02);  // the report tells the file
    EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
    std::string line = SummaryLine(r);
    EXPECT_NE(std::string::npos, line.find(", normalised by ")) << line;
    EXPECT_EQ(c.limits, line.find(", limited by up to ") != std::string::npos) << line;
    EXPECT_EQ(c.limits, r.limitedDb > 0.5) << r.limitedDb;
  }
  // Without a target nothing changes: the demo as mixed, quieter.
  std::vector<std::string> errors;
  ASSERT_TRUE(LoadMixFiles(&errors));
  RenderReport r;
  std::string why;
  ASSERT_EQ(EXIT_RENDERED, Render(&r, &why)) << why;
  EXPECT_LT(MeasureFile("out.wav").integrated, -16);
  EXPECT_EQ(std::string::npos, SummaryLine(r).find("normalised"));
}

}  // namespace
