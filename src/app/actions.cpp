// The store, recall and mix actions of the control window and the tool
// windows' Mix buttons: the file steps, the status line and the refreshes.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Text_Buffer.H>

#include "app.h"
#include "../files/files.h"
#include "../model/model.h"

// A file step's report: its text in the status line (when it has one), its
// lines on standard output.
static const FileReport& Show(const FileReport& r) {
  std::string status = FileReportStatus(r);
  if (!status.empty()) CopyField(tbuffer, TBUF_LEN, status.c_str());
  for (const std::string& line : r.printed) printf("%s\n", line.c_str());
  fflush(stdout);
  return r;
}

// A recall: its file steps, each showing its report, then the whole view
// from the model and, once, what the steps cut to fit the model's fields,
// ahead of the last report so that it is seen. Each file read becomes the
// stored state of what it holds, and the recall is one undo step, labelled
// as the menu item (undoing it brings back the model as it was before).
static void Recall(const char* label, std::initializer_list<void (*)()> steps) {
  ClearReadCuts();
  for (auto step : steps) step();
  Edited(label);
  UpdateView();
  std::string cuts = ReadCutsReport();
  if (cuts.empty()) return;
  std::string line = tbuffer[0] ? cuts + "; " + tbuffer : cuts;
  CopyField(tbuffer, TBUF_LEN, line.c_str());
  ShowStatus();
}

static void RecallFaders() {
  Show(LoadFaderFile());
  MixFileRecalled(IN_FADERS, &reserve_fbuff);
  ShowStatus();
}

// A read file becomes the stored state of what it holds.
static int Recalled(const FileReport& r, int file) {
  Show(r);
  if (r.status != 0) ShowStatus();
  if (r.status > 0) MixFileRecalled(file, nullptr);
  return r.status;
}

static void RecallTracks() { Recalled(LoadTracksFile(), IN_TRACKS); }
static void RecallPrefs() {
  if (Recalled(LoadPrefsFile(), IN_PREFS) > 0) PathRecalled();
}

void StageReadFromFile() { Recall("Recall Faders / Effects", {RecallFaders}); }
void ReadTracksFile() { Recall("Recall Track Names", {RecallTracks}); }
void ReadPreferencesFile() { Recall("Recall Preferences", {RecallPrefs}); }
void RecallAll() { Recall("Recall All", {RecallFaders, RecallTracks, RecallPrefs}); }

// The saves, in the order Store All makes them: prefs.txt, tracks.txt,
// faders.txt.
static const struct MixSave { FileReport (*save)(); int file; } kSaves[] = {
  {SavePrefsFile, IN_PREFS}, {SaveTracksFile, IN_TRACKS}, {SaveFaderFile, IN_FADERS}};

// One save, its report shown; the file's bit when it was saved.
static int Store(const MixSave& s, FileReport* r) {
  *r = Show(s.save());
  return r->status > 0 ? s.file : 0;
}

// The single stores ask first when they would replace a file this run did
// not load (MayReplaceMixFiles).
static void StoreOne(int file) {
  if (!MayReplaceMixFiles(file)) return;
  for (const MixSave& s : kSaves) {
    if (s.file != file) continue;
    FileReport r;
    MixFilesStored(Store(s, &r));
  }
  ShowStatus();
}

void StageWriteToFile() { StoreOne(IN_FADERS); }

// The tracks writer names and mutes the gaps below the last named channel
// ("----"): the view shows them, so that no edit stores the old widgets back.
void WriteTracksFile() {
  StoreOne(IN_TRACKS);
  UpdateView();
}

void WritePreferencesFile() { StoreOne(IN_PREFS); }

// All three. False when any of them was not saved; *failed then says
// which, and why the first one failed. *notes collects how files with
// several names were written.
static bool SaveThree(std::string* failed, std::string* notes = nullptr) {
  std::string names, why;
  int saved = 0;
  for (const MixSave& s : kSaves) {
    FileReport r;
    if (int file = Store(s, &r)) {
      saved |= file;
      if (notes && !r.note.empty()) *notes += "; " + r.note;
      continue;
    }
    names += names.empty() ? "" : ", ";
    names += r.name;
    if (why.empty()) why = r.error;
  }
  MixFilesStored(saved);
  UpdateView();   // the tracks writer's "----" placeholders
  if (names.empty()) return true;
  *failed = names + " not saved (" + why + ")";
  return false;
}

void SaveAll() {
  if (!MayReplaceMixFiles(ALL_MIX_FILES)) return;
  std::string failed, notes;
  if (SaveThree(&failed, &notes))
    snprintf(tbuffer, TBUF_LEN, "Save Complete%s", notes.c_str());
  else
    snprintf(tbuffer, TBUF_LEN, "Save failed: %s", failed.c_str());
  ShowStatus();
}

// The named input channels that are muted and so render silent, as the
// mix's notes list them: "muted: 3 bass.wav, 7 gtr.wav".
static std::string MutedNote() {
  std::string note;
  for (int c = 1; c <= NUM_INPUTS; c++) {
    if (MuteArray[c] != 1 || IsSilentName(NameBuffer[c])) continue;
    note += note.empty() ? "muted: " : ", ";
    note += std::to_string(c) + " " + NameBuffer[c];
  }
  return note;
}

// "Mixing" is drawn before the files are saved, then the engine runs
// (engine_run.cpp) and reports; a mix rendered with named channels muted
// notes them after the engine's report.
void Mix() {
  if (MixRunning()) return;
  StopPlaying();
  std::string engine = EngineCommand();
  if (!MayRunEngine(engine)) {
    snprintf(tbuffer, TBUF_LEN, "Mix not started: %s came with this mix and was not run",
             Escaped(engine).c_str());
    ShowStatus();
    return;
  }
  if (!MayReplaceMixFiles(ALL_MIX_FILES)) return;
  CopyField(tbuffer, TBUF_LEN, "Mixing");
  ShowStatus();
  Fl::flush();
  std::string failed;
  if (SaveThree(&failed)) {
    std::string muted = MutedNote();
    RunEngine();
    if (!muted.empty() && strncmp(tbuffer, "Mix Complete", 12) == 0) {
      if (MixReportBuffer) MixReportBuffer->append(("\n" + muted + "\n").c_str());
      AppendStatus(muted.c_str());
    }
  } else {
    snprintf(tbuffer, TBUF_LEN, "Mix not started: %s", failed.c_str());
    printf("%s\n", tbuffer);
    ShowStatus();
  }
  fflush(stdout);
}
