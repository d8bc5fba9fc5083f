// Loudness of what a render writes, measured with libebur128 as ITU-R
// BS.1770 and EBU R128 define it: the integrated loudness (LUFS), the
// loudness range (LU) and the true peak (4x oversampled). LoudnessSink takes
// the same float frames the output file gets.
#ifndef VORLAX4_LOUDNESS_H
#define VORLAX4_LOUDNESS_H

#include <string>
#include <vector>

#include <ebur128.h>

#include "engine.h"

struct LoudnessSink : RenderSink {
  LoudnessFigures figures;  // set by Finish
  ebur128_state* state = nullptr;
  int channels = 2;
  std::vector<float> frames;  // one block interleaved
  ~LoudnessSink() override;
  bool Begin(const RenderFacts& facts, std::string* error) override;
  bool Block(const float* left, const float* right, int n, long long position,
             std::string* error) override;
  bool Finish(std::string* error) override;
  void Abort() override;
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
