// Deliveries: sources at other rates resampled, float, FLAC and RF64
// outputs, cue points and the bext chunk, stems.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine.h"
#include "model/model.h"
#include "output.h"
#include "testlib.h"

namespace {

// A float wave file whose sample of frame i, side c is f(i, c).
void WriteFloatWav(const char* path, int rate, int channels, long long frames,
                   const std::function<double(long long, int)>& f) {
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* s = sf_open(path, SFM_WRITE, &info);
  std::vector<float> buf(size_t(frames) * channels);
  for (size_t i = 0; i < buf.size(); i++) buf[i] = float(f(i / channels, i % channels));
  sf_writef_float(s, buf.data(), frames);
  sf_close(s);
}

double Noise(long long i, int c) {
  unsigned long long z = (unsigned long long)(i * 2 + c + 1) * 0x9e3779b97f4a7c15ULL;
  z ^= z >> 31;
  z *= 0xbf58476d1ce4e5b9ULL;
  return (double(z >> 40) / 16777216.0 - 0.5) * 0.4;
}

// A file read back: its format, its samples as float (or as int words).
struct Read {
  SF_INFO info = {};
  std::vector<float> x;
  std::vector<int> words;
  SF_CUES cues = {};
  bool hasCues = false;
  SF_BROADCAST_INFO bext = {};
  bool hasBext = false;
  std::string comment;
  float at(long long i, int c) const { return x[size_t(i) * info.channels + c]; }
};
Read ReadBack(const std::string& path) {
  Read r;
  SNDFILE* s = sf_open(path.c_str(), SFM_READ, &r.info);
  EXPECT_TRUE(s) << path;
  if (!s) return r;
  r.x.resize(size_t(r.info.frames) * r.info.channels);
  r.words.resize(r.x.size());
  sf_readf_float(s, r.x.data(), r.info.frames);
  sf_seek(s, 0, SEEK_SET);
  sf_readf_int(s, r.words.data(), r.info.frames);
  r.hasCues = sf_command(s, SFC_GET_CUE, &r.cues, sizeof r.cues) == SF_TRUE;
  r.hasBext = sf_command(s, SFC_GET_BROADCAST_INFO, &r.bext, sizeof r.bext) == SF_TRUE;
  if (const char* c = sf_get_string(s, SF_STR_COMMENT)) r.comment = c;
  sf_close(s);
  return r;
}

int RenderTo(const std::string& path, RenderReport* report, int blockFrames = 16384) {
  RenderOptions o;
  o.output = path;
  o.blockFrames = blockFrames;
  std::vector<std::string> errors;
  int status = RenderModel(o, report, &errors);
  for (const std::string& e : errors) ADD_FAILURE() << e;
  return status;
}

class Delivery : public testing::Test {
 protected:
  void SetUp() override {
    ClearInternalArrays();
    HeadTailArray[0] = HeadTailArray[1] = 0;
    DitherBits = 0;
  }
  void Name(int slot, const char* name) { CopyField(NameBuffer[slot], NAME_LEN, name); }
  // Seconds of stereo noise at 44.1 kHz among two silent 48 kHz sources,
  // rendered as float.
  void ResampledNoise(int seconds) {
    WriteFloatWav("n.wav", 44100, 2, 44100LL * seconds, Noise);
    WriteFloatWav("quiet.wav", 48000, 2, 4800, [](long long, int) { return 0.0; });
    Name(1, "n.wav"), Name(2, "quiet.wav"), Name(3, "quiet.wav");
    OutbitsStore = 32;
  }
  // The next render resamples again: nothing kept from the last.
  void ForgetResampled() { std::filesystem::remove_all(dir.path() + "/.cache"); }
  ScopedWorkDir dir;
};

// A 1 kHz sine at 44.1 kHz among two silent 48 kHz sources: the mix is at
// 48 kHz, a 1 kHz sine with everything else 120 dB below it, the same
// whatever the block size and in any range. A rate the preferences name
// wins; one out of bounds is refused.
TEST_F(Delivery, ResampledSineStaysPureAtTheMajorityRate) {
  const double w = 2 * 3.14159265358979323846 * 1000.0;
  WriteFloatWav("sine.wav", 44100, 1, 88200, [&](long long i, int) { return 0.5 * std::sin(w * i / 44100); });
  WriteFloatWav("quiet.wav", 48000, 2, 4800, [](long long, int) { return 0.0; });
  Name(1, "sine.wav"), Name(2, "quiet.wav"), Name(3, "quiet.wav");
  PanlawStore = 0;  // the mono sine at full level on both sides
  OutbitsStore = 32;
  RenderReport report;
  ASSERT_EQ(0, RenderTo("mix.wav", &report, 1000));
  EXPECT_EQ(48000, report.rate);
  ASSERT_EQ(1u, report.warnings.size());
  EXPECT_NE(std::string::npos, report.warnings[0].find("sine.wav (channel 1): resampled from 44100 Hz to 48000 Hz"));
  EXPECT_NE(std::string::npos, SummaryLine(report).find(", 1 source resampled to 48000 Hz"));
  Read out = ReadBack("mix.wav");
  ASSERT_EQ(96000, out.info.frames);
  // The best 1 kHz sine through the middle second (whole periods), and the rest.
  double s = 0, c = 0, rest = 0;
  for (long long i = 24000; i < 72000; i++)
    s += out.at(i, 0) * std::sin(w * i / 48000), c += out.at(i, 0) * std::cos(w * i / 48000);
  s /= 24000, c /= 24000;
  for (long long i = 24000; i < 72000; i++)
    rest += std::pow(out.at(i, 0) - s * std::sin(w * i / 48000) - c * std::cos(w * i / 48000), 2);
  EXPECT_NEAR(0.5, std::hypot(s, c), 0.001);
  EXPECT_LT(10 * std::log10(rest / 48000 / ((s * s + c * c) / 2)), -120);
  // Another block size, and a range, give the same samples.
  ForgetResampled();
  ASSERT_EQ(0, RenderTo("blocks.wav", &report));
  EXPECT_TRUE(ReadBack("blocks.wav").x == out.x);
  XinArray[1] = 0.7f;
  ForgetResampled();
  ASSERT_EQ(0, RenderTo("range.wav", &report, 777));
  Read range = ReadBack("range.wav");
  ASSERT_EQ(96000 - 33600, range.info.frames);
  EXPECT_TRUE(std::equal(range.x.begin(), range.x.end(), out.x.begin() + 2 * 33600));
  RateStore = 96000;
  ASSERT_EQ(0, RenderTo("mix.wav", &report));
  EXPECT_EQ(96000, report.rate);
  EXPECT_EQ(3u, report.warnings.size());
  RateStore = 5;
  std::vector<std::string> errors;
  EXPECT_EQ(EXIT_NOT_RENDERED, RenderModel(RenderOptions(), &report, &errors));
  EXPECT_EQ(std::vector<std::string>{"prefs.txt: output rate 5 Hz; it must be 8000 to 768000 Hz"}, errors);
}

// A render that pre-rolls (playback) starting late in a resampled source
// starts the resampler just before the place rather than at the file's
// start, and gives what the whole render holds there, but for the
// resampler's rounding.
TEST_F(Delivery, APrerolledStartLateInAResampledSourceMatchesTheWholeRender) {
  ResampledNoise(12);
  RenderReport report;
  ASSERT_EQ(0, RenderTo("mix.wav", &report));
  const Read whole = ReadBack("mix.wav");
  ForgetResampled();
  struct : RenderSink {
    std::vector<long long> at;
    std::vector<float> l, r;
    bool Begin(const RenderFacts&, std::string*) override { return true; }
    bool Block(const float* a, const float* b, int n, long long p, std::string*) override {
      for (int i = 0; i < n; i++) at.push_back(p + i), l.push_back(a[i]), r.push_back(b[i]);
      return true;
    }
    bool Finish(std::string*) override { return true; }
    void Abort() override {}
  } tail;
  RenderOptions o;
  o.from = 10;
  o.preroll = 0.5;
  o.writeFile = o.measure = false;
  o.sinks = {&tail};
  std::vector<std::string> errors;
  ASSERT_EQ(EXIT_RENDERED, RenderModel(o, &report, &errors));
  ASSERT_EQ(size_t(2 * 48000), tail.at.size());
  double largest = 0;
  for (size_t i = 0; i < tail.at.size(); i++) {
    ASSERT_EQ(10 * 48000 + (long long)i, tail.at[i]);
    largest = std::max({largest, std::fabs(double(tail.l[i]) - whole.at(tail.at[i], 0)),
                        std::fabs(double(tail.r[i]) - whole.at(tail.at[i], 1))});
  }
  EXPECT_LT(largest, 1e-6);
}

// A resampled source is kept for the renders to come: the next render reads
// it (frames changed in the kept file come out) and writes what the first
// did; a kept file cut short, or in a folder others may write to, is not
// used, and a source changed since is resampled anew.
TEST_F(Delivery, AResampledSourceIsKeptForTheRendersToCome) {
  ResampledNoise(3);
  RenderReport report;
  ASSERT_EQ(0, RenderTo("first.wav", &report));
  const Read first = ReadBack("first.wav");
  std::vector<std::string> kept;
  const std::string folder = dir.path() + "/.cache/orvane/resampled/";
  for (const auto& e : std::filesystem::directory_iterator(folder)) kept.push_back(e.path());
  ASSERT_EQ(1u, kept.size());
  const std::string bytes = ReadFileBytes(kept[0]);
  ASSERT_EQ(512u + 144000 * 2 * 4, bytes.size());
  struct {
    std::string file;
    bool same;
  } cases[] = {{bytes, true},
               {bytes.substr(0, 512) + std::string(bytes.size() - 512, '\0'), false},
               {bytes.substr(0, bytes.size() - 4), true}};
  for (const auto& c : cases) {
    WriteFileBytes(kept[0], c.file);
    ASSERT_EQ(0, RenderTo("again.wav", &report));
    EXPECT_EQ(c.same, ReadBack("again.wav").x == first.x);
  }
  EXPECT_EQ(bytes, ReadFileBytes(kept[0]));  // made again
  // A folder others may write to is not trusted.
  WriteFileBytes(kept[0], cases[1].file);
  chmod(folder.c_str(), 0777);
  ASSERT_EQ(0, RenderTo("again.wav", &report));
  EXPECT_TRUE(ReadBack("again.wav").x == first.x);
  chmod(folder.c_str(), 0700);
  WriteFloatWav("n.wav", 44100, 2, 44100 * 3, [](long long i, int c) { return Noise(i + 7, c); });
  ASSERT_EQ(0, RenderTo("changed.wav", &report));
  EXPECT_FALSE(ReadBack("changed.wav").x == first.x);
}

// Every word length and format: extensible where the word needs it; FLAC
// holding exactly the 24-bit WAV's samples (32 falls back to 24), RF64 past
// the RIFF limit too; float keeps a peak of +6 dBFS and counts it as over.
TEST_F(Delivery, FormatsHoldTheSameSamples) {
  WriteFloatWav("n.wav", 48000, 2, 30000, [](long long i, int c) { return i == 100 ? 2.0 : Noise(i, c); });
  Name(1, "n.wav");
  DitherBits = 1;  // none in float
  RenderReport report;
  struct { int bits, format; long long limit; const char* path; int sndformat; } cases[] = {
      {16, FORMAT_WAV, 4294967295LL, "w16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {24, FORMAT_WAV, 4294967295LL, "w24.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
      {24, FORMAT_FLAC, 4294967295LL, "f24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {32, FORMAT_FLAC, 4294967295LL, "f32.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {24, FORMAT_WAV, 100000, "rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24},
      {32, FORMAT_WAV, 4294967295LL, "float.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
  };
  std::vector<int> w24;
  for (const auto& c : cases) {
    OutbitsStore = c.bits, FormatStore = c.format, wavRiffLimit = c.limit;
    ASSERT_EQ(0, RenderTo(c.path, &report)) << c.path;
    wavRiffLimit = 4294967295LL;
    Read r = ReadBack(c.path);
    EXPECT_EQ(c.sndformat, r.info.format) << c.path;
    EXPECT_EQ(30000, r.info.frames) << c.path;
    EXPECT_EQ(c.bits == 32 && c.format == FORMAT_FLAC, report.warnings.size() == 1) << c.path;
    EXPECT_NEAR(6.02, 20 * std::log10(report.peak), 0.01) << c.path;
    if (w24.empty() && c.bits == 24) w24 = r.words;
    EXPECT_TRUE(r.words == w24 || (c.bits != 24 && c.format != FORMAT_FLAC)) << c.path;
  }
  const Read f = ReadBack("float.wav");
  EXPECT_EQ(2.0f, f.at(100, 0));
  EXPECT_EQ(float(Noise(101, 1)), f.at(101, 1));
  EXPECT_EQ(0, report.clipped);
  EXPECT_EQ(2, report.over);
  std::string summary = SummaryLine(report);
  EXPECT_NE(std::string::npos, summary.find(", 32 bit float, peak 6.02 dBFS, ")) << summary;
  EXPECT_NE(std::string::npos, summary.find(" LU, 0 clipped")) << summary;
  EXPECT_NE(std::string::npos, summary.find(", 2 over full scale")) << summary;
}

// Cue points at the rows' times inside the range, shifted by the head, with
// their names; the bext chunk; the same cues in a FLAC's comment.
TEST_F(Delivery, CuePointsAndBextReadBack) {
  WriteFloatWav("n.wav", 48000, 2, 48000 * 3, Noise);
  Name(1, "n.wav");
  CopyField(MixName, NAME_LEN, "Song");
  struct { int row, active; float sec; const char* cue; } rows[] = {
      {1, 1, 0.5f, "Intro"}, {2, 1, 1.1f, "Verse"}, {3, 0, 1.5f, "Unused"}, {4, 1, 2.0f, ""},
      {5, 1, 2.5f, "Outro"}};
  for (const auto& r : rows)
    IndexActiveArray[r.row] = r.active, IndexSec[r.row] = r.sec, CopyField(CueNameBuffer[r.row], CUE_LEN, r.cue);
  XinArray[1] = 1.0f;   // from 1 s
  HeadTailArray[0] = 0.25f;  // after a quarter second of head
  RenderReport report;
  ASSERT_EQ(0, RenderTo("mix.wav", &report));
  Read r = ReadBack("mix.wav");
  ASSERT_TRUE(r.hasCues);
  ASSERT_EQ(2u, r.cues.cue_count);
  EXPECT_EQ(12000u + 4800u, r.cues.cue_points[0].sample_offset);  // 1.1 s is frame 52800
  EXPECT_STREQ("Verse", r.cues.cue_points[0].name);
  EXPECT_EQ(12000u + 72000u, r.cues.cue_points[1].sample_offset);
  EXPECT_STREQ("Outro", r.cues.cue_points[1].name);
  ASSERT_TRUE(r.hasBext);
  EXPECT_STREQ("Song", r.bext.description);
  EXPECT_EQ("Orvane " ORVANE_VERSION, std::string(r.bext.originator, strnlen(r.bext.originator, 32)));
  EXPECT_EQ(36000u, r.bext.time_reference_low);  // 1 s less the head
  EXPECT_EQ(0u, r.bext.time_reference_high);
  EXPECT_EQ('-', r.bext.origination_date[4]);
  EXPECT_EQ(':', r.bext.origination_time[2]);
  FormatStore = FORMAT_FLAC;
  ASSERT_EQ(0, RenderTo("mix.flac", &report));
  EXPECT_EQ("CUE 16800 Verse\nCUE 84000 Outro\n", ReadBack("mix.flac").comment);
}

// Stems of both kinds, with both reverbs: each has the mix's length, and
// they sum to the mix within one LSB per stem.
TEST_F(Delivery, StemsSumToTheMix) {
  const char* files[] = {"a.wav", "b.wav", "c.wav", "d.wav"};
  for (int n = 1; n <= 4; n++) {
    WriteFloatWav(files[n - 1], 48000, n == 2 ? 1 : 2, 24000 + 6000 * n,
                  [n](long long i, int c) { return Noise(i * 7 + n, c) * 0.6; });
    Name(n, files[n - 1]);
  }
  SubAsn[0 * 8 + 0] = SubAsn[1 * 8 + 0] = 1;  // a and b to submix 1
  SubAsn[3 * 8 + 1] = 1;                      // d to submix 2, c to the master
  SubOn[0] = SubOn[1] = 1;
  CopyField(NameBuffer[GroupSlot(1)], NAME_LEN, "Drums/Perc");
  Pan[GroupSlot(2)] = -40;
  Pan[2] = 30;
  for (int slot : {1, 3}) Prev[slot * REC] = 1, Prev[slot * REC + 1] = -6;
  Ptrev[4 * REC] = 1, Ptrev[4 * REC + 1] = -10;
  HeadTailArray[0] = 0.1f, HeadTailArray[1] = 0.5f;
  XinArray[1] = 0.2f;
  struct Case { int mode; std::vector<std::string> stems; } cases[] = {
      {STEMS_SUBMIXES, {"c", "Drums_Perc", "Submix 2", "Reverb", "Tap Reverb"}},
      {STEMS_CHANNELS, {"a", "b", "c", "d", "Reverb", "Tap Reverb"}},
  };
  for (const Case& c : cases) {
    StemsStore = c.mode;
    if (c.mode == STEMS_CHANNELS) SubAsn[3 * 8 + 1] = 0, Pan[GroupSlot(2)] = 0;  // plain submixes
    RenderReport report;
    ASSERT_EQ(0, RenderTo("mix.wav", &report));
    ASSERT_EQ(c.stems.size(), report.stems.size());
    EXPECT_NE(std::string::npos, SummaryLine(report).find(", " + std::to_string(c.stems.size()) + " stems written"));
    Read mix = ReadBack("mix.wav");
    std::vector<double> sum(mix.x.size(), 0.0);
    for (size_t k = 0; k < c.stems.size(); k++) {
      EXPECT_EQ("mix - " + c.stems[k] + ".wav", report.stems[k]);
      Read stem = ReadBack(report.stems[k]);
      ASSERT_EQ(mix.info.frames, stem.info.frames) << report.stems[k];
      EXPECT_EQ(mix.info.format, stem.info.format);
      EXPECT_NE(stem.words.end(), std::find_if(stem.words.begin(), stem.words.end(),
                                               [](int w) { return std::abs(w) > 256 * 1000; }))
          << report.stems[k];  // not silent
      for (size_t i = 0; i < sum.size(); i++) sum[i] += stem.words[i] / 256.0;
    }
    double worst = 0;
    for (size_t i = 0; i < sum.size(); i++) worst = std::max(worst, std::fabs(sum[i] - mix.words[i] / 256.0));
    EXPECT_LE(worst, double(c.stems.size())) << c.mode;
    EXPECT_GT(std::fabs(mix.at(30000, 0)), 0.01f);
  }
}

}  // namespace
