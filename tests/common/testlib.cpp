/*
 * Implements the helpers that the test binaries share: whole-file reads and writes, a seeded noise
 * source, a temporary working directory, ALSA capture through a file plugin, flattening of engine
 * summary lines, a dump of the model tables, automation points, and wrappers around the file load
 * and store steps. UseCaptureDevice has to run before ClearCapture or Captured, because both build
 * their paths from the folder it records; until then the file they use is "/capture.raw". Each
 * load or store wrapper passes its report through ShowReport before reducing it to a status or
 * byte count.
 */
#include "testlib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "enginetalk/enginetalk.h"
#include "files/files.h"
#include "model/model.h"

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The hashed index reduced modulo 20001 gives 0 to 20000; subtracting 10000 and dividing by 40000
// maps that to -0.25 to 0.25 (a remainder of 20000 gives exactly 0.25).
double Noise(long long i, int c) {
  unsigned long long z = (unsigned long long)(i * 2 + c + 1) * 0x9e3779b97f4a7c15ULL;
  z ^= z >> 29;
  z *= 0xbf58476d1ce4e5b9ULL;
  z ^= z >> 32;
  return (double(z % 20001) - 10000) / 40000.0;
}

const char* const kCaptureDevice = "capture";
static std::string captureHome;

void UseCaptureDevice() {
  // Returns at once after the first call, so HOME and .asoundrc are set up once per binary and
  // later calls keep the first folder.
  if (!captureHome.empty()) return;
  char dir[] = "/tmp/orvane-capture-XXXXXX";
  if (!mkdtemp(dir)) abort();
  captureHome = dir;
  setenv("HOME", dir, 1);
  WriteFileBytes(captureHome + "/.asoundrc",
                 std::string("pcm.") + kCaptureDevice + " { type file slave.pcm \"null\" file \"" +
                     captureHome + "/capture.raw\" format \"raw\" }\n");
  // Removed with the folder when the binary ends.
  atexit([] { std::filesystem::remove_all(captureHome); });
}

void ClearCapture() { std::filesystem::remove(captureHome + "/capture.raw"); }

std::vector<float> Captured() {
  std::string raw = ReadFileBytes(captureHome + "/capture.raw");
  // Trailing bytes that do not make a whole float are dropped (10 bytes give 2 floats); a missing
  // file gives an empty vector and the copy is skipped.
  std::vector<float> f(raw.size() / sizeof(float));
  if (!f.empty()) memcpy(f.data(), raw.data(), f.size() * sizeof(float));
  return f;
}

std::string Golden(const std::string& name) {
  return ReadFileBytes(std::string(ORVANE_SOURCE_DIR) + "/tests/golden/" + name);
}

ScopedWorkDir::ScopedWorkDir() {
  char buf[4096];
  // Falls back to "." when the current directory cannot be read into the buffer.
  old_ = getcwd(buf, sizeof buf) ? buf : ".";
  char tmpl[] = "/tmp/orvane-test-XXXXXX";
  dir_ = mkdtemp(tmpl);
  if (chdir(dir_.c_str()) != 0) abort();
  // Renders keep their resampled sources in the test's own folder.
  setenv("XDG_CACHE_HOME", (dir_ + "/.cache").c_str(), 1);
}

ScopedWorkDir::~ScopedWorkDir() {
  if (chdir(old_.c_str()) != 0) abort();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string SummaryFields(const std::string& line) {
  EngineSummary s;
  // A line that does not parse as a summary gives "-".
  if (!ParseSummaryLine(line, &s)) return "-";
  std::ostringstream o;
  o << s.output << '|' << s.length << " s|" << s.rate << " Hz|" << s.channels << " ch|" << s.bits
    << " bit|peak ";
  if (s.hasPeak) o << s.peakDb;
  else o << "none";
  o << '|' << s.clipped << " clipped|" << s.renderSeconds << " s|";
  if (s.hasTruePeak) o << "tp " << s.truePeakDb << '|';
  if (s.hasLoudness) o << s.lufs << " LUFS|";
  if (s.hasRange) o << "range " << s.rangeLu << '|';
  if (s.normalised) o << "gain " << s.gainDb << '|';
  if (s.limitedDb > 0) o << "limited " << s.limitedDb << '|';
  for (const std::string& w : s.warnings) o << w << ';';
  if (s.floatBits) o << "|float";
  if (s.stems) o << '|' << s.stems << " stems";
  return o.str();
}

std::string AllModelTables() {
  std::string s;
  // Tables are appended in ModelTables order with no separator.
  for (const ModelTable& t : ModelTables) s.append(static_cast<const char*>(t.data), t.size);
  return s;
}

void SetPoint(int slot, int row, double t, float volume, float ramp, float offset, float shape) {
  // Marks the row in use at t whole seconds, with minutes and milliseconds zeroed; the channel
  // fields are then written at the index Cell gives.
  IndexActiveArray[row] = 1;
  IndexMin[row] = IndexMsec[row] = 0;
  IndexSec[row] = float(t);
  int e = Cell(slot, row);
  ChanActive[e] = 1;
  Volume[e] = volume;
  Ramp[e] = ramp;
  Offset[e] = offset;
  Shape[e] = shape;
}

namespace {
const FileReport& ShowReport(const FileReport& r) {
  std::string status = FileReportStatus(r);
  // Only a non-empty status replaces the text in tbuffer.
  if (!status.empty()) CopyField(tbuffer, TBUF_LEN, status.c_str());
  for (const std::string& line : r.printed) printf("%s\n", line.c_str());
  fflush(stdout);
  return r;
}
}  // namespace

bool StoreFaders() { return ShowReport(SaveFaderFile()).status > 0; }
bool StorePrefs() { return ShowReport(SavePrefsFile()).status > 0; }
bool StoreTracks() { return ShowReport(SaveTracksFile()).status > 0; }
long LoadFaders() {
  FileReport r = LoadFaderFile();
  ShowReport(r);
  // Reports 0 bytes whenever the status is not positive, even if bytes were counted.
  return r.status > 0 ? r.bytes : 0;
}
int LoadPrefs() { return ShowReport(LoadPrefsFile()).status; }
int LoadTracks() { return ShowReport(LoadTracksFile()).status; }
