// The sources: the wave file that each input channel plays, read in blocks
// through libsndfile.
#ifndef VORLAX4_SOURCES_H
#define VORLAX4_SOURCES_H

#include <sndfile.h>
#include <time.h>
#include <soxr.h>

#include <string>
#include <vector>

struct Source {
  int channel = 0;        // input channel 1..127
  std::string path;       // the file as opened
  SNDFILE* file = nullptr;
  int channels = 0;       // 1 or 2
  int rate = 0;
  long long frames = 0;
  long long next = 0;     // frame the next read returns without a seek
  bool failed = false;    // a read or seek failed; error says why
  std::string error;
  int rawBytes = 0;       // 2 or 3: little-endian PCM read without libsndfile's conversion
  unsigned long long dev = 0, ino = 0;  // the file, to tell it from the output
  long long size = 0;                   // and to know it again (the cache)
  struct timespec mtime = {}, ctime = {};
  long long nonFinite = 0;  // samples that were not numbers, read as 0
  std::vector<float> buffer;          // interleaved frames of one read
  std::vector<unsigned char> bytes;   // the same, as raw PCM
  // A source at another rate than the render's: rate and frames above are
  // the render's, fileRate and fileFrames the file's own. It is resampled
  // as one stream from its first frame, so that a frame comes out the same
  // whichever block asks for it; unless seek is set (a render that pre-rolls
  // anyway: playback), when a read far ahead starts the stream again a
  // little before it, at a frame where the two rates' frames meet.
  soxr_t soxr = nullptr;
  bool seek = false;
  int fileRate = 0;
  long long fileFrames = 0;
  long long fed = 0;      // frames of the file handed to the resampler
  long long made = 0;     // frames of the render's rate it has given
  bool drained = false;   // the file's end has been handed over
  std::vector<float> inL, inR;        // the file's frames not yet taken
  int inAt = 0, inHave = 0;
  // The cache of resampled sources (cache.cpp): the file read instead of
  // resampling, or the one being written as the stream is made.
  int cached = -1, cacheOut = -1;
  bool cacheTried = false;
  long long cacheWritten = 0;
  std::string cachePath, cachePart;
  std::vector<float> cacheFrames;  // interleaved, on their way to the file
};

// The cache: a complete file of the source's resampled frames opened
// (false when there is none to use); its frames read as ReadSource reads;
// a file begun at the stream's first frame, fed the frames as they are
// made (kept when the last arrives, dropped when they come out of order),
// or dropped.
bool OpenCached(Source* s);
bool ReadCached(Source* s, long long k, int n, float* left, float* right);
void BeginCaching(Source* s);
void CacheFrames(Source* s, long long k, int n, const float* left, const float* right);
void DropCaching(Source* s);


// Opens the source of every input channel with a name that plays (headers
// only, no audio read). Every missing or unusable file adds an error; all
// are checked. rate is the rate most sources share, the highest such rate on
// a tie (0 when there is no source).
bool OpenSources(std::vector<Source>* sources, int* rate, std::vector<std::string>* errors);

// Sets every source whose rate is not rate to be resampled to it (libsoxr,
// very high quality) as it is read, with a warning naming it. False with
// an error when a resampler cannot be made.
bool ResampleSources(std::vector<Source>* sources, int rate, std::vector<std::string>* warnings,
                     std::vector<std::string>* errors);
void CloseSources(std::vector<Source>* sources);

// True when some input channel names a wave file (a name that plays).
bool AnySourceNamed();

// Adds an error naming the channel and the file when output is one of the
// sources (the same file by device and inode: links and other names too).
void CheckOutputIsNoSource(const std::vector<Source>& sources, const std::string& output,
                           std::vector<std::string>* errors);

// Counts the samples of the sources that were not numbers into the report,
// with a warning for each file that held some.
struct RenderReport;
void ReportNonFinite(const std::vector<Source>& sources, RenderReport* report);

// Reads n frames from frame k into left (and right for a stereo source),
// silence past the end; a sample that is not a finite number is read as 0
// and counted. False, with failed and error set, on a read error.
bool ReadSource(Source* source, long long k, int n, float* left, float* right);

// Decodes with the plain build even where the processor has a faster one
// (tests compare the two).
void ForcePlainDecode(bool plain);

#endif
