// The output file: WAV (16-bit PCM; 24-bit PCM and 32-bit float as
// WAVE_FORMAT_EXTENSIBLE; RF64 when the file would pass 4 GB) or FLAC (16
// or 24 bits), written to a temporary file beside the target and renamed
// over it only when complete. PCM samples are dithered (TPDF), rounded,
// clipped at full scale and counted; float samples are kept as they are,
// those beyond full scale counted as over. A WAV carries a bext chunk and a
// cue point for every cue name of the range; a FLAC carries the same in its
// tags. FileSink makes it the render's first sink, and each stem's.
#ifndef VORLAX4_OUTPUT_H
#define VORLAX4_OUTPUT_H

#include <sndfile.h>

#include "engine.h"
#include "files/files.h"

#include <string>
#include <vector>

struct WavOut {
  std::string path, temp;
  SaveFile save;           // the safe save of path (temp is its temporary file)
  std::string note;        // set when the output had to be written in place
  SNDFILE* file = nullptr;
  int fd = -1;
  int bits = 24, channels = 2, dither = 0;  // bits 32: float
  int format = 0;          // FORMAT_WAV or FORMAT_FLAC
  int slot = -1;           // its place among the temporary files
  long long frames = 0;    // frames written
  long long flushed = 0;   // bytes whose writeback has been started
  double peak = 0;         // largest absolute sample before clipping, in LSB
  long long clipped = 0;   // samples clipped (PCM) or beyond full scale (float)
  std::vector<int> words;  // interleaved output of one block
  std::vector<float> floats;
  std::vector<std::string> labels;  // of the cue points 1, 2, ... (WAV only)
  ~WavOut();               // an unfinished file is dropped
};

// The largest WAV file written as RIFF; past it, RF64 (a setting for tests).
extern long long wavRiffLimit;

// Full scale in the units WavOut::peak counts: LSB for PCM, 1 for float.
double FullScale(int bits);

// What a file says about itself: the description of its bext chunk (or
// FLAC title) and the cue points, frames from its start.
struct OutputMarks {
  std::string description;
  long long timeReference = 0;  // the first frame's position in the mix
  std::vector<std::pair<long long, std::string>> cues;
};

// Creates the temporary file for path in the facts' rate, channels, bits and
// format. False with the cause in error.
bool WavOpen(WavOut* out, const std::string& path, const RenderFacts& facts, int dither,
             const OutputMarks& marks, std::string* error);
// Writes n frames; a mono output takes left (the master's mono fold). index
// is the frame's position in the full render, which fixes its dither noise,
// so that any range of the render carries exactly the noise of the full one.
bool WavWrite(WavOut* out, const float* left, const float* right, int n, long long index,
              std::string* error);
// Completes the file and renames it over the target.
bool WavFinish(WavOut* out, std::string* error);
// Drops the temporary file (a failed render leaves the target as it was).
void WavAbort(WavOut* out);

// The output file as a sink: opened by Begin, each block written at its
// index in the full render (the head's first frame is index 0).
struct FileSink : RenderSink {
  WavOut out;
  std::string path;
  int dither = 0;          // DitherBits
  std::string description; // its bext description (the mix name when empty)
  long long head = 0;
  // A stem takes its frames from these (set before each block) rather than
  // from the master's.
  bool tap = false;
  const float* tapL = nullptr;
  const float* tapR = nullptr;
  bool Begin(const RenderFacts& facts, std::string* error) override;
  bool Block(const float* left, const float* right, int n, long long position,
             std::string* error) override;
  bool Finish(std::string* error) override;
  void Abort() override;
};

// Removes every temporary output being written; for a fatal signal (only
// unlink is called).
void RemoveTempOutputs();

#endif
