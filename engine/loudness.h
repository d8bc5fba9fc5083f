// Loudness of what a render writes, as ITU-R BS.1770 and EBU R128 define
// it: the integrated loudness (LUFS) and the loudness range (LU) measured
// with libebur128, and the true peak (4x oversampled) with the interpolator
// the limiter watches (TruePeakLevels: what the limiter holds is what the
// meter reads; it costs a fraction of libebur128's). LoudnessSink takes the
// same float frames the output file gets.
#ifndef VORLAX4_LOUDNESS_H
#define VORLAX4_LOUDNESS_H

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <ebur128.h>

#include "engine.h"
#include "fx_dsp.h"

// The meter runs on a thread of its own, so that the render does not wait
// for it: Block hands it a copy of the block (waiting only while kQueued
// blocks are still to be measured), Finish waits for the last.
struct LoudnessSink : RenderSink {
  enum { kQueued = 8 };
  LoudnessFigures figures;  // set by Finish
  ebur128_state* state = nullptr;
  int channels = 2;
  TruePeakLevels levels;       // the meter thread's
  std::vector<float> scratch;  // its levels of a block
  float truePeak = 0;
  std::thread worker;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<float>> queue;  // blocks to measure, interleaved
  std::vector<std::vector<float>> spare;  // buffers to fill again
  bool closing = false, failed = false;
  ~LoudnessSink() override;
  bool Begin(const RenderFacts& facts, std::string* error) override;
  bool Block(const float* left, const float* right, int n, long long position,
             std::string* error) override;
  bool Finish(std::string* error) override;
  void Abort() override;

 private:
  void Measure();
  void MeasurePeak(const float* left, const float* right, int n);
  void Stop();
};

// The summary line's loudness fields (", true peak X dBTP, Y LUFS, range Z
// LU", when measured) and its normalisation fields (", normalised by G dB"
// and ", limited by up to R dB", when applied).
std::string LoudnessFields(const RenderReport& report);
std::string NormalisationFields(const RenderReport& report);

// RenderModel with the model's loudness target: passes that measure
// (writing nothing), then the render with the gain that meets the target
// and, where that gain would break the ceiling, a true-peak limiter on the
// output. A target that could not be met is a warning.
int RenderNormalised(const RenderOptions& options, RenderReport* report,
                     std::vector<std::string>* errors);

#endif
