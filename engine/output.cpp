#include "output.h"

#include "files/files.h"
#include "model/model.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

long long wavRiffLimit = 4294967295LL;

// The temporary files being written, for RemoveTempOutputs: each WavOut
// holds a slot while its file is open.
static const int kTempSlots = 256;
static std::atomic<const char*> tempOutputs[kTempSlots];

void RemoveTempOutputs() {
  for (std::atomic<const char*>& t : tempOutputs)
    if (const char* p = t.load()) unlink(p);
}

static void ReleaseSlot(WavOut* out) {
  if (out->slot >= 0) tempOutputs[out->slot] = nullptr, out->slot = -1;
}

double FullScale(int bits) { return bits == 16 ? 32768.0 : bits == 24 ? 8388608.0 : 1.0; }

// The file's format for libsndfile: FLAC, RF64 past the RIFF limit, else WAV,
// extensible for 24 bits and float.
static int SndFormat(const RenderFacts& f, int bits) {
  int sub = bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
  if (f.format == FORMAT_FLAC) return SF_FORMAT_FLAC | sub;
  // The data, and room for the header, the bext chunk and the cues.
  double bytes = double(f.frames) * f.channels * (bits / 8) + 65536;
  if (bytes > double(wavRiffLimit)) return SF_FORMAT_RF64 | sub;
  return (bits == 16 ? SF_FORMAT_WAV : SF_FORMAT_WAVEX) | sub;
}

// The bext chunk and the cue points of a WAV, the tags of a FLAC (title,
// software, date and the cues, a line "CUE frame name" each, in the comment).
static void WriteMarks(WavOut* out, int format, const OutputMarks& m) {
  SNDFILE* file = out->file;
  char date[11], clock[9];
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  strftime(date, sizeof date, "%Y-%m-%d", &t);
  strftime(clock, sizeof clock, "%H:%M:%S", &t);
  static const char originator[] = "Orvane " ORVANE_VERSION;
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
    std::string cues;
    for (const auto& c : m.cues) cues += "CUE " + std::to_string(c.first) + " " + c.second + "\n";
    sf_set_string(file, SF_STR_TITLE, m.description.c_str());
    sf_set_string(file, SF_STR_SOFTWARE, originator);
    sf_set_string(file, SF_STR_DATE, (std::string(date) + " " + clock).c_str());
    if (!cues.empty()) sf_set_string(file, SF_STR_COMMENT, cues.c_str());
    return;
  }
  SF_BROADCAST_INFO bext;
  memset(&bext, 0, sizeof bext);
  // Fields of fixed size, NUL-terminated only when shorter.
  memcpy(bext.description, m.description.data(), std::min(m.description.size(), sizeof bext.description));
  memcpy(bext.originator, originator, std::min(sizeof originator - 1, sizeof bext.originator));
  memcpy(bext.origination_date, date, sizeof bext.origination_date);
  memcpy(bext.origination_time, clock, sizeof bext.origination_time);
  bext.time_reference_low = uint32_t(uint64_t(m.timeReference) & 0xffffffffu);
  bext.time_reference_high = uint32_t(uint64_t(m.timeReference) >> 32);
  bext.version = 1;
  sf_command(file, SFC_SET_BROADCAST_INFO, &bext, sizeof bext);
  if (m.cues.empty()) return;
  using Cues = SF_CUES_VAR(NUM_ROWS);
  std::unique_ptr<Cues> cues(new Cues);
  memset(cues.get(), 0, sizeof(Cues));
  std::vector<std::string> labels;
  for (const auto& c : m.cues) {
    SF_CUE_POINT& p = cues->cue_points[cues->cue_count];
    p.indx = int32_t(cues->cue_count + 1);
    p.position = uint32_t(c.first);
    p.fcc_chunk = 0x61746164;  // "data"
    p.sample_offset = uint32_t(c.first);
    strncpy(p.name, c.second.c_str(), sizeof p.name - 1);
    labels.push_back(c.second);
    if (++cues->cue_count == NUM_ROWS) break;
  }
  if (sf_command(file, SFC_SET_CUE, cues.get(), sizeof(Cues)) == SF_TRUE) out->labels = labels;
}

bool WavOpen(WavOut* out, const std::string& path, const RenderFacts& facts, int dither,
             const OutputMarks& marks, std::string* error) {
  out->path = path;
  out->bits = facts.bits == 16 ? 16 : facts.bits == 32 ? 32 : 24;
  out->channels = facts.channels;
  out->format = facts.format;
  out->dither = dither > 0 && out->bits != 32 ? dither : 0;
  // The save of the editor's files: through links, keeping owner and mode,
  // refusing what cannot be replaced, clearing dead renders' partial files.
  std::string why;
  if (!BeginSave(path.c_str(), &out->save, &why)) {
    *error = path + (why == kReadOnly ? ": the output is read-only" : ": cannot create the output: " + why);
    return false;
  }
  out->fd = out->save.fd;
  out->temp = out->save.temp;
  for (int k = 0; k < kTempSlots && out->slot < 0; k++) {
    const char* none = nullptr;
    if (tempOutputs[k].compare_exchange_strong(none, out->temp.c_str())) out->slot = k;
  }
  if (out->slot < 0) {
    *error = path + ": cannot create the output: too many files at once";
    WavAbort(out);
    return false;
  }
  SF_INFO info;
  memset(&info, 0, sizeof info);
  info.samplerate = facts.rate;
  info.channels = out->channels;
  info.format = SndFormat(facts, out->bits);
  out->file = sf_open_fd(out->fd, SFM_WRITE, &info, SF_FALSE);
  if (!out->file) {
    *error = path + ": cannot write the output: " + sf_strerror(nullptr);
    WavAbort(out);
    return false;
  }
  WriteMarks(out, info.format, marks);
  return true;
}

// The cue points' names, which libsndfile reads but does not write: a LIST
// chunk of type adtl with a labl chunk each, added at the end of the closed
// file, and the RIFF (or RF64) size made to include it.
static bool AddLabels(WavOut* out, long long size) {
  if (out->labels.empty()) return true;
  auto U32 = [](std::string* b, uint32_t v) {
    for (int k = 0; k < 4; k++) b->push_back(char((v >> (8 * k)) & 0xff));
  };
  std::string adtl = "adtl";
  for (size_t i = 0; i < out->labels.size(); i++) {
    const std::string& name = out->labels[i];
    adtl += "labl";
    U32(&adtl, uint32_t(4 + name.size() + 1));
    U32(&adtl, uint32_t(i + 1));
    adtl += name;
    adtl.push_back('\0');
    if (name.size() % 2 == 0) adtl.push_back('\0');  // chunks start on even bytes
  }
  std::string chunk = size % 2 ? std::string(1, '\0') : std::string();
  chunk += "LIST";
  U32(&chunk, uint32_t(adtl.size()));
  chunk += adtl;
  char head[4];
  if (pread(out->fd, head, 4, 0) != 4) return false;
  if (pwrite(out->fd, chunk.data(), chunk.size(), size) != ssize_t(chunk.size())) return false;
  const uint64_t riff = uint64_t(size) + chunk.size() - 8;
  std::string field;
  if (!memcmp(head, "RF64", 4)) {  // the size is the ds64 chunk's
    U32(&field, uint32_t(riff & 0xffffffffu));
    U32(&field, uint32_t(riff >> 32));
    return pwrite(out->fd, field.data(), 8, 20) == 8;
  }
  U32(&field, uint32_t(riff));
  return pwrite(out->fd, field.data(), 4, 4) == 4;
}

// A uniform value in [0, 1) fixed by its position: splitmix64 of the key.
static inline uint64_t Mix64(uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Turns n samples (stride 1) into output words at w (stride step): scaled,
// dithered by the noise of frame index + i and side c, rounded, clipped and
// counted. Locals keep the loop free of stores through out.
static void Quantize(WavOut* out, const float* x, int n, long long index, int c, int* w, int step) {
  const double scale = out->bits == 16 ? 32768.0 : 8388608.0;
  const int shift = 32 - out->bits;
  const double d = out->dither;
  double peak = out->peak;
  long long clipped = 0;
  for (int i = 0; i < n; i++) {
    double y = double(x[i]) * scale;
    double ay = std::fabs(y);
    if (ay > peak) peak = ay;
    // A clip is a sample beyond full scale by more than rounding: one that
    // rounds to full scale (a limiter at 0 dBFS) is written as the largest
    // code and is no clip, whatever the dither then adds.
    if (ay > scale + 0.5) clipped++;
    if (!(y == y)) y = 0;  // NaN
    if (d != 0) {
      uint64_t h = Mix64(uint64_t(index + i) * 2 + uint64_t(c));
      double u1 = double(h >> 40) * (1.0 / 16777216.0);
      double u2 = double(h & 0xffffff) * (1.0 / 16777216.0);
      y += d * (u1 + u2 - 1.0);
    }
    // Round to nearest (even on ties) with the double's own rounding.
    y = (y + 6755399441055744.0) - 6755399441055744.0;
    y = y > scale - 1 ? scale - 1 : y < -scale ? -scale : y;
    w[i * step] = int(uint32_t(int32_t(y)) << shift);
  }
  out->peak = peak;
  out->clipped += clipped;
}

// Float samples as they are into w (stride step); those beyond full scale
// are kept and counted, a NaN written as 0.
static void Floats(WavOut* out, const float* x, int n, float* w, int step) {
  double peak = out->peak;
  long long over = 0;
  for (int i = 0; i < n; i++) {
    float y = x[i] == x[i] ? x[i] : 0.0f;
    double ay = std::fabs(double(y));
    if (ay > peak) peak = ay;
    if (ay > 1.0) over++;
    w[i * step] = y;
  }
  out->peak = peak;
  out->clipped += over;
}

static bool WriteWords(WavOut* out, int n, std::string* error) {
  sf_count_t done = out->bits == 32 ? sf_writef_float(out->file, out->floats.data(), n)
                                    : sf_writef_int(out->file, out->words.data(), n);
  if (done != n) {
    int e = errno;
    *error = out->path + ": cannot write the output: " + sf_strerror(out->file);
    if (e) *error += std::string(" (") + strerror(e) + ")";
    return false;
  }
  out->frames += n;
  // Writeback starts as the render goes, so that the sync that ends the save
  // waits for the last blocks only, not for the whole file.
  long long written = out->frames * out->channels * (out->bits / 8);
  if (written - out->flushed >= (8 << 20)) {
    sync_file_range(out->fd, out->flushed, 0, SYNC_FILE_RANGE_WRITE);
    out->flushed = written;
  }
  return true;
}

bool WavWrite(WavOut* out, const float* left, const float* right, int n, long long index,
              std::string* error) {
  if (out->bits == 32) {
    out->floats.resize(size_t(n) * out->channels);
    float* w = out->floats.data();
    Floats(out, left, n, w, out->channels);
    if (out->channels == 2) Floats(out, right, n, w + 1, 2);
    return WriteWords(out, n, error);
  }
  out->words.resize(size_t(n) * out->channels);
  int* w = out->words.data();
  if (out->channels == 1) {
    Quantize(out, left, n, index, 0, w, 1);
  } else {
    Quantize(out, left, n, index, 0, w, 2);
    Quantize(out, right, n, index, 1, w + 1, 2);
  }
  return WriteWords(out, n, error);
}

bool WavFinish(WavOut* out, std::string* error) {
  errno = 0;
  sf_write_sync(out->file);
  int err = sf_error(out->file);
  if (err) {
    *error = out->path + ": cannot write the output: " + sf_error_number(err);
    WavAbort(out);
    return false;
  }
  err = sf_close(out->file);
  out->file = nullptr;
  // The header is rewritten on close: check that the whole file is there
  // (a FLAC's size follows from its contents).
  struct stat st;
  long long data = out->format == FORMAT_FLAC ? 0 : out->frames * out->channels * (out->bits / 8);
  if (err || fstat(out->fd, &st) != 0 || st.st_size < 44 + data) {
    *error = out->path + ": cannot write the output: the file came out short";
    WavAbort(out);
    return false;
  }
  if (!AddLabels(out, st.st_size)) {
    *error = out->path + ": cannot write the output: " + strerror(errno);
    WavAbort(out);
    return false;
  }
  std::string why;
  out->fd = -1;  // the save closes it
  if (!CommitSave(&out->save, &why)) {
    *error = out->path + ": cannot write the output: " + why;
    WavAbort(out);
    return false;
  }
  if (!out->save.note.empty()) out->note = out->path + ": " + out->save.note;
  ReleaseSlot(out);
  return true;
}

WavOut::~WavOut() {
  if (file || !save.temp.empty()) WavAbort(this);
}

void WavAbort(WavOut* out) {
  if (out->file) sf_close(out->file), out->file = nullptr;
  out->fd = -1;
  ReleaseSlot(out);  // before the name it points to goes
  AbortSave(&out->save);
}

// The cue points of the range: every row in use with a cue name, at its
// time, inside [start, end), shifted by the head.
static OutputMarks Marks(const RenderFacts& f, const std::string& description) {
  OutputMarks m;
  m.description = description.empty() ? std::string(MixName) : description;
  m.timeReference = std::max(0LL, f.start - f.head);
  for (int r = 0; r < NUM_ROWS; r++) {
    char name[CUE_LEN];
    CopyField(name, sizeof name, CueNameBuffer[r]);
    if (IndexActiveArray[r] != 1 || !name[0]) continue;
    double t = (IndexMin[r] * 60.0 + IndexSec[r] + IndexMsec[r] / 1000.0) * f.rate;
    if (!std::isfinite(t)) continue;
    long long k = std::llround(t);
    if (k >= f.start && k < f.end) m.cues.push_back({f.head + k - f.start, name});
  }
  std::stable_sort(m.cues.begin(), m.cues.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return m;
}

bool FileSink::Begin(const RenderFacts& facts, std::string* error) {
  head = facts.head;
  return WavOpen(&out, path, facts, dither, Marks(facts, description), error);
}

bool FileSink::Block(const float* left, const float* right, int n, long long position,
                     std::string* error) {
  if (tap) left = tapL, right = tapR;
  return WavWrite(&out, left, right, n, head + position, error);
}

bool FileSink::Finish(std::string* error) { return WavFinish(&out, error); }

void FileSink::Abort() { WavAbort(&out); }
