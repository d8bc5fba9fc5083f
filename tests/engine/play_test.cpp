// Playback captured: ALSA's file plugin over a null device, set up in the
// suite's own .asoundrc (HOME points at its folder), writes every frame the
// player hands to the device as raw floats; they are compared with the
// file render of the same mix without dither.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "model/model.h"
#include "play.h"
#include "testlib.h"

namespace {

const int kRate = 48000;

void WriteNoise(const char* name, int channels, double seconds, int seed) {
  SF_INFO info = {};
  info.samplerate = kRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* s = sf_open(name, SFM_WRITE, &info);
  std::vector<float> buf(size_t(seconds * kRate) * channels);
  for (size_t i = 0; i < buf.size(); i++) buf[i] = float(Noise(long(i) * seed, 0));
  sf_writef_float(s, buf.data(), sf_count_t(buf.size() / channels));
  sf_close(s);
}

// Interleaved stereo floats: a file render (its words as values) or a capture.
typedef std::vector<float> Frames;
Frames RenderFile() {
  RenderOptions o;
  o.output = "mix.wav";
  RenderReport report;
  std::vector<std::string> errors;
  EXPECT_EQ(EXIT_RENDERED, RenderModel(o, &report, &errors)) << (errors.empty() ? "" : errors[0]);
  SF_INFO info = {};
  SNDFILE* s = sf_open("mix.wav", SFM_READ, &info);
  Frames f(size_t(info.frames) * 2);
  std::vector<int> words(f.size());
  sf_readf_int(s, words.data(), info.frames);
  sf_close(s);
  for (size_t i = 0; i < f.size(); i++) f[i] = float((words[i] >> 8) / 8388608.0);
  return f;
}

// A mix of a stereo and a mono source with effects, sends and the reverbs,
// as dither off: every part that has a state.
void SetUpMix(double seconds) {
  ClearInternalArrays();
  DitherBits = 0;
  HeadTailArray[0] = HeadTailArray[1] = 0;  // a reset leaves them as they were
  WriteNoise("a.wav", 2, seconds, 1);
  WriteNoise("b.wav", 1, seconds * 0.8, 7);
  CopyField(NameBuffer[1], NAME_LEN, "a.wav");
  CopyField(NameBuffer[2], NAME_LEN, "b.wav");
  Pan[2] = -40;
  Php[1 * REC] = 1, Php[1 * REC + 1] = 120;
  float* comp = &Pcomp[2 * REC];
  comp[0] = 1, comp[1] = -20, comp[2] = 5, comp[3] = 80, comp[4] = 3;
  Prev[2 * REC] = 1, Prev[2 * REC + 1] = -10;
  Plim[0] = 1, Plim[1] = -3;
}

class Play : public testing::Test {
 protected:
  static void SetUpTestSuite() { UseCaptureDevice(); }
  ScopedWorkDir dir;

  // Plays from second from until the end, or until stop says so (asked at
  // every tick), and returns what reached the device.
  template <class Stop>
  Frames Capture(double from, Stop stop, PlayStatus* last = nullptr) {
    ClearCapture();
    std::string error;
    EXPECT_TRUE(PlayStart(from, kCaptureDevice, &error)) << error;
    PlayStatus status;
    float peak = 0;
    for (int ticks = 0; Playing() && ticks < 3000; ticks++) {
      EXPECT_TRUE(PlayTick(&status, &error)) << error;
      peak = std::max(peak, std::max(status.peak[0], status.peak[1]));
      if (last && status.playing) *last = status;
      if (stop(status)) PlayStop();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(Playing());
    if (last) last->peak[0] = peak;
    return Captured();
  }
  Frames Capture(double from) {
    return Capture(from, [](const PlayStatus&) { return false; });
  }
};

// The largest difference between a and b over frames [from, to) of a and
// frames [from + shift, ...) of b.
double Largest(const Frames& a, const Frames& b, size_t from, size_t to, long shift = 0) {
  double d = 0;
  for (size_t i = 2 * from; i < 2 * to && i < a.size() && i + 2 * shift < b.size(); i++)
    d = std::max(d, double(std::fabs(a[i] - b[i + 2 * shift])));
  return d;
}

TEST_F(Play, FromTimeZeroTheDeviceGetsTheFileRender) {
  SetUpMix(1.5);
  Frames file = RenderFile();
  PlayStatus last;
  Frames played = Capture(0, [](const PlayStatus&) { return false; }, &last);
  ASSERT_EQ(file.size(), played.size());
  EXPECT_LE(Largest(played, file, 0, file.size() / 2) * 8388608.0, 1.0);
  EXPECT_EQ(0, last.underruns);
  EXPECT_GT(last.firstBlock, 0);
  EXPECT_GT(last.peak[0], 0.05f);   // the meters saw the mix
  EXPECT_GT(last.seconds, 1.0);     // and the position moved with it
}

// While playing, the meters read the momentary loudness of what is played:
// a stereo 1 kHz sine at -23 dBFS reads -23.0 LUFS once 400 ms have gone.
TEST_F(Play, TheMomentaryLoudnessIsMetered) {
  ClearInternalArrays();
  DitherBits = 0;
  HeadTailArray[0] = HeadTailArray[1] = 0;
  ASSERT_EQ(0, system("sox -q -n -r 48000 -b 24 -c 2 s.wav synth 2 sine 1000 vol -23dB"));
  CopyField(NameBuffer[1], NAME_LEN, "s.wav");
  std::vector<double> read;
  Capture(0, [&](const PlayStatus& s) {
    if (s.seconds >= 0.5 && s.seconds <= 1.2) read.push_back(s.momentary);
    return s.seconds > 1.2;
  });
  ASSERT_FALSE(read.empty());
  for (double lufs : read) EXPECT_NEAR(-23.0, lufs, 0.1);
}

// A normalised mix plays with the gain of its file render.
TEST_F(Play, ANormalisedMixPlaysWithItsGain) {
  SetUpMix(0.5);
  Frames file = RenderFile();
  PlayNormalised(-20 * std::log10(2.0), false);
  Frames played = Capture(0);
  PlayNormalised(0, false);
  ASSERT_EQ(file.size(), played.size());
  for (float& x : played) x *= 2;
  EXPECT_LE(Largest(played, file, 0, file.size() / 2) * 8388608.0, 2.0);
}

TEST_F(Play, ALaterStartConvergesOnTheFileRender) {
  SetUpMix(2.5);
  Frames file = RenderFile();
  Frames played = Capture(1.0);
  ASSERT_EQ(file.size() / 2 - kRate, played.size() / 2);
  // The pre-roll leaves the filters and the compressor where the file's are;
  // what differs is the reverb's tail of what came before it, which decays.
  std::vector<double> off;
  for (size_t w = 0; w + kRate / 4 <= played.size() / 2; w += kRate / 4)
    off.push_back(Largest(played, file, w, w + kRate / 4, kRate));
  ASSERT_EQ(6u, off.size());
  for (size_t k = 1; k < off.size(); k++) EXPECT_LT(off[k], off[k - 1]) << k;
  EXPECT_LT(off.back(), off.front() / 20);
  EXPECT_LT(off.back(), 5e-4);
}

TEST_F(Play, ThePreviewRangeLoops) {
  SetUpMix(1.5);
  PreviewOn = 1;
  PreviewArray[1] = 0.25f, PreviewArray[3] = 0.4f;
  Frames file = RenderFile();  // the preview range alone
  const size_t pass = file.size() / 2, first = pass - kRate / 20;
  ASSERT_EQ(size_t(0.4 * kRate), pass);
  // From 0.3 s to the range's end, then the range again and again.
  auto began = std::chrono::steady_clock::now();
  Frames played = Capture(0.3, [&](const PlayStatus&) {
    return std::chrono::steady_clock::now() - began > std::chrono::milliseconds(1500);
  });
  ASSERT_GE(played.size() / 2, first + 2 * pass);
  EXPECT_LE(Largest(played, file, 0, first, kRate / 20) * 8388608.0, 1.0);
  for (size_t k = 0; k < 2; k++)
    EXPECT_LE(Largest(played, file, first + k * pass, first + (k + 1) * pass,
                      -long(first + k * pass)) * 8388608.0, 1.0) << "pass " << k;
}

TEST_F(Play, AnEditIsHeardWithinAQuarterSecondWithoutAStep) {
  SetUpMix(3.0);
  Prev[2 * REC] = 0;  // no reverb tail: the restart converges at once
  Frames before = RenderFile();
  MuteArray[1] = 1;
  Frames after = RenderFile();
  MuteArray[1] = 0;
  double editedAt = -1;
  Frames played = Capture(0, [&](const PlayStatus& s) {
    if (editedAt < 0 && s.seconds >= 1.0) {
      MuteArray[1] = 1;
      PlayEdited();
      editedAt = s.seconds;
    }
    return false;
  });
  ASSERT_GT(editedAt, 0);
  ASSERT_EQ(before.size(), played.size());
  size_t changed = 0;
  while (changed < before.size() / 2 && Largest(played, before, changed, changed + 1) < 1e-6)
    changed++;
  EXPECT_GE(double(changed) / kRate, editedAt);
  EXPECT_LE(double(changed) / kRate, editedAt + 0.25);
  // Crossfaded over a few milliseconds (each frame between the two mixes),
  // then the mix as edited.
  const size_t settled = changed + kRate / 100;
  EXPECT_LE(Largest(played, after, settled, after.size() / 2), 1e-4);
  double outside = 0;
  for (size_t i = 2 * changed; i < 2 * settled; i++) {
    const float lo = std::min(before[i], after[i]), hi = std::max(before[i], after[i]);
    outside = std::max(outside, double(std::fabs(played[i] - std::min(hi, std::max(lo, played[i])))));
  }
  EXPECT_LT(outside, 1e-4);
}

TEST_F(Play, ADeviceThatDoesNotExistSaysSo) {
  SetUpMix(0.5);
  std::string error;
  EXPECT_FALSE(PlayStart(0, "nosuchdevice", &error));
  EXPECT_NE(std::string::npos, error.find("cannot play on \"nosuchdevice\": ")) << error;
  EXPECT_FALSE(Playing());
  PlayStatus status;
  EXPECT_TRUE(PlayTick(&status, &error));
  EXPECT_FALSE(status.playing);
  EXPECT_EQ("default", PlayDevices().front());
}

}  // namespace
