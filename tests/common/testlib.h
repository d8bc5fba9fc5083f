// Test support shared by every test binary.
#ifndef ORVANE_TESTLIB_H
#define ORVANE_TESTLIB_H

#include <string>
#include <vector>

// Makes a fresh temporary directory, changes into it, and on destruction
// changes back and removes it with everything in it.
class ScopedWorkDir {
 public:
  ScopedWorkDir();
  ~ScopedWorkDir();
  const std::string& path() const { return dir_; }
 private:
  std::string dir_, old_;
};

// Whole file as bytes ("" when missing); whether it exists.
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// A golden file under tests/golden/.
std::string Golden(const std::string& name);

// The fields that the editor reads from an engine summary line, in one text
// ("PATH|LEN s|RATE Hz|CH ch|BITS bit|peak DB|N clipped|T s|WARNING;..."),
// or "-" when the line is no summary.
std::string SummaryFields(const std::string& line);

// Noise of a fixed seed, peak 1/4, so that every sample can be compared:
// sample i of side c.
double Noise(long long i, int c);

// Every table of the model, byte for byte.
std::string AllModelTables();

// An automation point of slot at row, the row put in use at time t seconds.
void SetPoint(int slot, int row, double t, float volume, float ramp = 0, float offset = 0,
              float shape = 1);

// The file steps as the editor's actions show them: the report's status
// text in tbuffer and its lines on standard output. The stores are true when
// saved; LoadFaders gives the bytes read (0 when none), LoadPrefs and
// LoadTracks the status (1 read, 0 no such file, -1 not read).
bool StoreFaders();
bool StorePrefs();
bool StoreTracks();
long LoadFaders();
int LoadPrefs();
int LoadTracks();

// The whole text of a text buffer (Fl_Text_Buffer::text() hands over a
// copy the caller frees).
class Fl_Text_Buffer;
std::string BufferText(Fl_Text_Buffer* buffer);

// The ALSA device "capture": points HOME (for the rest of the test binary)
// at a folder of its own whose .asoundrc sends the device's frames through
// ALSA's file plugin to a null device; what reached it is read back as the
// raw interleaved floats the player writes. The file is emptied by
// ClearCapture.
extern const char* const kCaptureDevice;
void UseCaptureDevice();
void ClearCapture();
std::vector<float> Captured();

// Builds every window of the editor once per test binary (no display
// needed) on a freshly reset model, as main does before the event loop.
// The questions the editor asks go to AnswerForTests, which answers
// test_answer (at first 2: go ahead, "Replace it", "Quit without storing")
// and counts them.
void BuildEditorOnce();
// A new session on a reset model, as after start (the windows built once),
// with questions answered "go ahead" and none counted yet.
void FreshSession();
extern int test_answer;
extern int questions_asked;
extern std::string last_question;

#endif
