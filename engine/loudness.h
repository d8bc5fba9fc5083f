// Loudness of what a render writes, as ITU-R BS.1770 and EBU R128 define
// it: the integrated loudness (LUFS) and the loudness range (LU) measured
// by LoudnessMeter, and the true peak (4x oversampled) with the
// interpolator the limiter watches (TruePeakLevels: what the limiter holds
// is what the meter reads). LoudnessSink takes the same float frames the
// output file gets; the player meters what it plays with the same meter.
#ifndef VORLAX4_LOUDNESS_H
#define VORLAX4_LOUDNESS_H

#include <string>
#include <vector>

#include "engine.h"
#include "fx_dsp.h"

// K-weighted loudness of a stereo signal: mean squares over 100 ms blocks,
// the momentary loudness of the last 400 ms, and (with a history) the
// gated integrated loudness of 400 ms blocks every 100 ms and the loudness
// range of 3 s blocks every second (EBU Tech 3341 and 3342). It reads the
// same as libebur128 to within 0.01 LU, at a fraction of its cost: the filter
// runs four frames a step (the state-space form of the two stages), and a
// window's energy is a sum of its 100 ms blocks' rather than of its
// samples. The history is two histograms of 0.01 LU bins holding each
// bin's count and summed energy, so memory does not grow with the length.
struct LoudnessMeter {
  typedef double V4d __attribute__((vector_size(32)));
  enum { kShortBlocks = 30, kBins = 12000 };  // 3 s; -70 to +50 LUFS
  struct Histogram {
    std::vector<long long> count;
    std::vector<double> energy;
  };
  V4d a[4], b[4], c[4], d[4];  // four steps: state from state and input, output likewise
  BiquadCoefs k[2];            // the shelf, then the high pass
  double state[2][4] = {};     // per side
  int blockFrames = 1, inBlock = 0;
  double blockSum = 0;
  double recent[kShortBlocks] = {};  // the energies of the last blocks, a ring
  long long blocks = 0;
  bool history = false;
  Histogram gating, shortTerm;
  double (*run)(LoudnessMeter*, const float*, const float*, int) = nullptr;

  // Resets for a signal at rate; with history, Integrated and Range count.
  void Init(double rate, bool keepHistory);
  // Both sides of n frames (a mono signal gives its one side twice: it is
  // heard on two loudspeakers).
  void Add(const float* left, const float* right, int n);
  double Momentary() const;   // LUFS; -inf for silence
  double Integrated() const;  // LUFS; -inf for silence
  double Range() const;       // LU

 private:
  void EndBlock();
};

// Measures each block as it comes, on the render's thread: the meter costs
// too little to be worth a thread (which, on busy cores, would hold up the
// render's own).
struct LoudnessSink : RenderSink {
  LoudnessFigures figures;  // set by Finish
  LoudnessMeter meter;
  int channels = 2;
  TruePeakLevels levels;
  float scratch[16];  // the levels of a part of a block
  float truePeak = 0;
  double spent = 0;   // processor seconds
  bool Begin(const RenderFacts& facts, std::string* error) override;
  bool Block(const float* left, const float* right, int n, long long position,
             std::string* error) override;
  bool Finish(std::string* error) override;
  void Abort() override {}

 private:
  void MeasurePeak(const float* left, const float* right, int n);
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
// The threshold of the output limiter of a normalised mix (dBTP): the
// model's ceiling, less the room for rounding and dither.
double NormalisedCeiling();

int RenderNormalised(const RenderOptions& options, RenderReport* report,
                     std::vector<std::string>* errors);

#endif
