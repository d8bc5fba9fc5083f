// The three mix files: faders.txt, prefs.txt, tracks.txt. Free of FLTK: the
// readers and writers link without a display (the editor, the engine, the
// benchmarks and the fuzzers).
#ifndef ORVANE_FILES_H
#define ORVANE_FILES_H

#include <cstddef>
#include <string>
#include <vector>

// The text in which faders.txt is read and built. It grows with the mix.
extern std::string reserve_fbuff;

// What a file step did. The file code only reports it: the editor's actions
// show it (FileReportStatus in the status line, then printed on standard
// output, in order), the engine names it in its errors.
struct FileReport {
  const char* name = "";     // "faders.txt", "tracks.txt" or "prefs.txt"
  bool saving = false;
  int status = 0;            // 1 read or saved; 0 no such file (nothing read); -1 failed
  long bytes = 0;            // read, or written
  std::string error;         // why it failed
  std::string note;          // how a file with several names was written
  bool created = false;      // a missing faders.txt was made anew
  std::vector<std::string> printed;  // the lines for standard output, in order
};
// The status line's text for r ("Wrote 812 bytes to faders.txt", "prefs.txt
// is read-only: not saved"); "" where the status line stays as it is (no
// such file to read).
std::string FileReportStatus(const FileReport& r);
// The reason a save gives for a file this user may not write.
extern const char* const kReadOnly;

// --- FLTK-free core: parse a file's text into the model (overlaying it) ---
// The length is authoritative: the text needs no terminator and may hold NULs.
// The reader's own diagnostics ("Submix number out of range!") go to printed.
void ParseFaderText(const char* text, size_t len,
                    std::vector<std::string>* printed = nullptr);  // ParseBufferMulti + ReadVolumes
void ParsePrefsText(const char* text, size_t len);
void ParseTracksText(const char* text, size_t len);
bool CheckForKey(const char* field);

// --- FLTK-free core: the text each writer would write, without a file ---
// old is the previous file's text ("" when there is none).
std::string BuildFaderText(const std::string& old);
std::string BuildPrefsText(const std::string& old);
// Like the tracks writer, names unnamed channels below the last one "----"
// and mutes them in the model.
std::string BuildTracksText();
// True for a track name that plays nothing: empty, or the placeholder "----".
bool IsSilentName(const char* name);
// Where the wave file of a track named name is looked up: as it stands when
// absolute, else in WavDirName when set, else in the working directory.
std::string SourcePath(const char* name);

// --- faders.txt, step by step ---
std::string& ScrubEffects(std::string& text);      // mix-name line + kept lines
std::string& AppendBuffer(std::string& text);      // routing, effects, reverbs
std::string& VolumeVarnToText(std::string& text);  // pan, rows, points, "end"
// Saves text as faders.txt the safe way into r: bytes written, or status -1
// with the reason (the old file is untouched).
void WriteFaderFile(const std::string& text, FileReport* r);
// Loads faders.txt into reserve_fbuff; r tells what happened: status 0 when
// there was none (a new one is made: created) or it was empty, -1 when it is
// there but could not be read.
void ReadFaderFile(FileReport* r);
// A faders.txt holding the mix-name line; false with the reason in r.
bool MakeNewFile(FileReport* r);
void ParseBufferMulti(const char* text, size_t len);
void ReadVolumes(const char* text, size_t len);

// --- prefs.txt ---
std::string& ScrubPrefs(std::string& text);        // the carried lines only

// --- The file steps without widgets, each returning its report ---
// A save is status 1 when saved; -1 when not (the old file as it was).
// A load is 1 when read and parsed; 0 when there is no such file (nothing
// changed); -1 when it could not be read (nothing changed). faders.txt
// missing is made anew (created) and its mix-name line read.
FileReport SaveFaderFile();
FileReport LoadFaderFile();
FileReport SavePrefsFile();
FileReport SaveTracksFile();
FileReport LoadPrefsFile();
FileReport LoadTracksFile();

// --- Text values that a reader cut to fit their fixed model fields ---
// Counted by kind from ClearReadCuts on; the report says so in one line
// ("2 track names longer than 127 characters were cut"), "" when none was.
void ClearReadCuts();
std::string ReadCutsReport();

// --- Whole files: read, saved safely, and shown -------------------------

// Reads a whole file. Returns 1 when read, 0 when the file does not exist,
// -1 when it exists but could not be read whole (reason in *why). Only a
// regular file is read: a FIFO or a device is refused at once, never waited on.
int ReadWholeFile(const char* name, std::string* out, std::string* why);

// A save in progress: the new bytes go to a temporary file beside the file
// they replace, named .BASE.PID.N.tmp so that its owner can be recognised.
struct SaveFile {
  std::string path;       // the file replaced: the name with its symbolic links resolved
  std::string dir, base;  // path's directory and last component
  std::string temp;       // the temporary file
  int fd = -1;            // open on temp
  bool exists = false;    // path is there (its owner, group and mode are kept)
  bool inPlace = false;   // more than one name, or an owner this user cannot give:
                          // the new bytes are copied into the file itself
  unsigned long links = 1;
  std::string note;       // after CommitSave: how the guarantee was weakened, if it was
};

// Starts the save of name: resolves symbolic links (the link stays a link
// and its target is replaced in the target's directory; a link of another
// user in a folder that is sticky or writable by others is refused, naming
// its owner and target), refuses a file
// that is not a regular one or that this user may not write ("read-only"),
// removes the temporary files of processes that no longer run from that
// directory, and creates the temporary file with the old file's owner,
// group and mode. False with the reason in *why; nothing is changed then.
bool BeginSave(const char* name, SaveFile* f, std::string* why);
// Flushes the temporary file and puts it in place: renamed over path, or,
// when inPlace, copied into path after a complete copy of the old file was
// made beside it (removed once the copy is complete; f->note says so).
// On failure path is as it was and the temporary file is gone.
bool CommitSave(SaveFile* f, std::string* why);
// Drops the temporary file of a save that will not be completed.
void AbortSave(SaveFile* f);

// Replaces name by the bytes the safe way (BeginSave, checked writes,
// CommitSave). On failure name is left as it was, false is returned and
// *why holds the reason. *written counts the bytes that reached the
// temporary file; *note tells how a file with several names was written.
bool SafeWriteFile(const char* name, const std::string& bytes, std::string* why,
                   size_t* written = nullptr, std::string* note = nullptr);

// Text that came from the user's files (names, paths) as it may be shown on
// a terminal or in the status line: control characters (C0, DEL and C1) and
// bytes that are not UTF-8 become \n, \t, \r or \xHH, never raw.
std::string Escaped(const std::string& text);

// A path that begins with "~/" names a file under $HOME; others as they are.
std::string ExpandHome(const char* path);

#endif
