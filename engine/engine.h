// The render engine's core: loads the three mix files into the editor's mix
// model, checks every source, and renders the model in memory to a WAV file
// and to any other sink (a consumer of the master's blocks) a caller adds.
// The program vorlax4 (main.cpp) is a thin command line around it; tests and
// benchmarks render from a model they set up themselves.
#ifndef VORLAX4_ENGINE_H
#define VORLAX4_ENGINE_H

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "model/model.h"

#define VORLAX4_VERSION ORVANE_VERSION

// The sample rates a source may have; others are refused before any buffer
// is sized by them.
enum { kMinRate = 8000, kMaxRate = 768000 };

// Exit statuses of vorlax4.
enum { EXIT_RENDERED = 0, EXIT_BAD_COMMAND_LINE = 1, EXIT_NOT_RENDERED = 2 };

// Resets the model and reads faders.txt, tracks.txt and prefs.txt of the
// working directory with the editor's readers. Every file that is missing or
// unreadable adds a message naming it and the cause; false when any failed.
// A mix in which no channel names a wave file is refused here ("nothing to
// mix"). What the faders.txt reader remarks (routing out of range) goes to
// warnings.
bool LoadMixFiles(std::vector<std::string>* errors, std::vector<std::string>* warnings = nullptr);

// What a render tells its sinks before its first block.
struct RenderFacts {
  int rate = 0;
  int channels = 2;       // 1: the master is folded to mono, left and right are the same
  int bits = 24;          // the output file's word length; 32: float
  int format = 0;         // FORMAT_WAV or FORMAT_FLAC
  long long head = 0;     // frames of silence before the range
  long long start = 0, end = 0;  // the range of the mix written, in frames from time 0
  long long frames = 0;   // every frame handed to the sinks: head + end - start
};

// Where the render's finished blocks go: the output file, and whatever else
// takes the master's float frames (before dither and quantisation). Begin
// comes once, after setup and before any block; then Block, for every
// frame of the output in order: the head's silence at positions -head ..
// -1, then the range at positions start .. end - 1 (a block never holds
// both). Blocks come from the render's master stage, one at a time, on a
// thread that may not be the caller's. A false from Begin or Block stops
// the render (with the error, or "render cancelled" when it gives none).
// After a Begin that succeeded, exactly one of Finish (the render is
// complete) or Abort (it failed or was cancelled) follows; a Finish that
// fails leaves nothing behind, as Abort does.
struct RenderSink {
  virtual ~RenderSink() {}
  virtual bool Begin(const RenderFacts& facts, std::string* error) = 0;
  virtual bool Block(const float* left, const float* right, int n, long long position,
                     std::string* error) = 0;
  virtual bool Finish(std::string* error) = 0;
  virtual void Abort() = 0;
};

// The loudness of a render's output (ITU-R BS.1770, EBU R128).
struct LoudnessFigures {
  bool measured = false;
  double integrated = -HUGE_VAL;  // LUFS; -inf for silence
  double range = 0;               // loudness range, LU
  double truePeak = 0;            // 4x oversampled, full scale 1
  double seconds = 0;             // the processor time the measuring took
};

struct RenderOptions {
  std::string output;     // the file to write; empty: MixDirName/MixName.wav
  bool progress = false;  // an updating "rendering NAME: N%" line on stderr
  int blockFrames = 16384; // frames per processing block
  int threads = 0;        // worker threads for the channels; 0: one per core
  // Set once a block to the share of the render done (0..100), when given.
  std::atomic<int>* percent = nullptr;
  // When given and set, the render stops at the next block: the temporary
  // output is removed, the previous output stays, "render cancelled".
  const std::atomic<bool>* cancel = nullptr;
  // The output file is the first sink; without it only the sinks below
  // receive the render (and nothing is checked about a file).
  bool writeFile = true;
  // More sinks, after the file and the loudness meter, in this order; the
  // caller keeps them.
  std::vector<RenderSink*> sinks;
  // Playback: when from >= 0 the render starts at that second of the mix
  // instead of the range the preferences set, hands on no head, and ends
  // where the preview range ends with preview on, else at the mix's end.
  // The effects and reverbs then start preroll seconds before it (at time
  // 0 when preroll < 0, so that the blocks equal the file render's exactly;
  // a shorter pre-roll converges on them once their memory has passed).
  double from = -1;
  double preroll = -1;
  // The loudness of what the sinks get is measured into the report.
  bool measure = true;
  // With the model's loudness target on (LoudnessArray), the output is
  // normalised to it: measured first, then rendered with one gain and, where
  // the gain alone would break the ceiling, a true-peak limiter.
  bool normalise = true;
  // One gain on the whole output (dB), and the ceiling (dBTP) that a true-
  // peak limiter on the output then holds (infinite: no limiter).
  double outputGainDb = 0;
  double outputCeilingDb = HUGE_VAL;
  // The share of the percentage this render fills (a pass of several).
  int percentFrom = 0, percentTo = 100;
};

struct RenderReport {
  std::string output;     // the path written (empty without the file)
  long long frames = 0;   // frames in the file (without it: handed to the sinks)
  int rate = 0, channels = 0, bits = 0;
  double peak = 0;        // largest absolute sample before clipping, full scale 1
  long long clipped = 0;  // samples clipped at the output (PCM)
  long long over = 0;     // samples beyond full scale, kept (float)
  std::vector<std::string> stems;  // the stems written
  double seconds = 0;     // wall-clock time of the render
  long long nonFinite = 0;  // source samples that were not numbers, replaced by 0
  std::vector<std::string> warnings;  // what did not stop the render, each naming its file
  LoudnessFigures loudness;  // of what was written, when measured
  bool normalised = false;   // the output gain below was applied
  double gainDb = 0;         // the output gain
  double limitedDb = 0;      // the deepest reduction of the output limiter, dB
  double target = 0, ceiling = 0;  // the normalisation's LUFS and dBTP
};

// The default output: MixDirName/MixName.wav (working directory when
// MixDirName is empty, "/" in the name made "_").
std::string DefaultOutputPath();

// Renders the model as it stands. Before any audio is read every source is
// checked; all problems are added to errors (each naming its file and the
// cause) and nothing is written. Returns EXIT_RENDERED or EXIT_NOT_RENDERED.
int RenderModel(const RenderOptions& options, RenderReport* report,
                std::vector<std::string>* errors);

// A render set up from the model as it stands (sources opened and checked,
// levels, strips, chains, reverbs and sinks begun), which reads nothing of
// the model any more: the editor prepares one on its own thread, where the
// model is edited, and runs it on another. Null, with the errors, when
// nothing can be rendered. The options are copied.
struct PreparedRender;
PreparedRender* PrepareRender(const RenderOptions& options, std::vector<std::string>* errors);
// Runs the blocks of a prepared render (on any thread) and releases it.
// The range of the render as its sinks were told, for the caller's use
// before it runs.
int RunPreparedRender(PreparedRender* render, RenderReport* report,
                      std::vector<std::string>* errors);
const RenderFacts& PreparedFacts(const PreparedRender* render);
void FreePreparedRender(PreparedRender* render);

// The one summary line printed on standard output (without newline); the
// non-finite samples replaced are mentioned only when there were any, the
// loudness when it was measured, the output gain and the limiting when
// there were any.
std::string SummaryLine(const RenderReport& report);

#endif
