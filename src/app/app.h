// Application shell: the control window with its status line, the window
// globals, showing and hiding the tool windows, the program's shortcuts.
#ifndef ORVANE_APP_H
#define ORVANE_APP_H

#include <cstddef>
#include <string>
#include <vector>

class Fl_Button;
class Fl_Double_Window;
class Fl_File_Chooser;
class Fl_Output;
class Fl_Progress;
class Fl_Text_Buffer;
class Fl_Input;
class Fl_Value_Input;
class Fl_Value_Slider;
class Fl_Widget;
class Fl_Window;

extern Fl_Double_Window* ControlWindow;
extern Fl_Double_Window* FadersWindow;
extern Fl_Double_Window* EffectsWindow;
extern Fl_Double_Window* PrefsWindow;
extern Fl_Double_Window* SubWindow;
extern Fl_Double_Window* VCAWindow;
extern Fl_Double_Window* ReverbWindow;
extern Fl_Double_Window* AutomationWindow;
extern Fl_Output* TextResponse;
// Shown in the control window while the engine runs: its progress and the
// button that stops it.
extern Fl_Progress* MixProgress;
extern Fl_Button* MixCancel;
// Every reason a failed mix gave, readable and copyable ("Mix report"),
// built at the first mix.
extern Fl_Double_Window* MixReportWindow;
extern Fl_Text_Buffer* MixReportBuffer;

// Builds the control window, shows it and returns it.
Fl_Double_Window* make_window4();
// Builds all windows in start-up order (the control window last,
// shown at once when show is true) and installs the program's shortcuts.
void BuildAllWindows(bool show);

void ShowFaders();
void ShowEffects();
void ShowPrefs();
void ShowSubs();
void ShowVCAs();
void ShowReverb();
void ShowAutomation();
void HideFaders();
void HideEffects();
void HidePrefs();
void HideSubs();
void HideVCAs();
void HideReverb();
void HideAutomation();
void ProgramExit();

// The whole view (src/app/view.cpp): every window's refresh from the model,
// one table row a window. None changes the model or fires an edit callback.
// A window calls UpdateView after an edit that other windows show too (a
// channel name); UpdateGUI adds the status text of tbuffer (at start and
// after a recall); UpdateWindow refreshes one window (when it is shown).
void UpdateView();
void UpdateGUI();
void UpdateWindow(Fl_Double_Window* window);

// A value field made before its step shows the step's decimals only once its
// value changes: this shows them at once (0.01: "0.00").
void ShowStepDecimals(Fl_Value_Input* field);

// The file chooser opened last, and what it is for: a strip of the Faders
// window (1..10) or a directory of the Preferences window (1..3).
extern int BrowseNumber;
extern Fl_File_Chooser* CH;

// Status line: show tbuffer, or clear the field; a warning shows tbuffer in
// colours that cannot be missed, until the status line next changes.
void ShowStatus();
void ShowStatusWarning();
void ClearStatus();

// Number fields (fields.cpp). Installed once over every window's widgets
// before the session hooks them: each value field and spinner selects its
// text when it gets the focus, commits on Enter, Tab or leaving it, refuses
// text that is not a number (a cue and a report) and then shows the value
// stored; each slider takes a typed value (double-click on its value, or
// Enter or a digit while it has the focus), steps with the arrow keys,
// moves finely with Shift+drag and goes back to its default (what it shows
// of a model just reset) on a double-click on its track.
void InstallFieldBehaviour();
// What the event dispatcher asks first (1: the event was taken), and tells
// after each event (the focus before it).
int FieldEvent(int event, Fl_Window* window);
void FieldFocusMoved(int event, Fl_Widget* before);
// A number in text (spaces around it allowed), finite.
bool ParseNumber(const char* text, double* value);
// The entry over a slider's value box: opened for s with typed as its text
// (null: the value shown, selected); Enter or leaving it commits, Escape
// closes it.
extern Fl_Input* SliderEntry;
void EditSliderValue(Fl_Value_Slider* s, const char* typed);

// The reports of the status line, the last MAX_MESSAGES of them, oldest
// first, in the "Messages" window; the status line's tooltip holds its whole
// text. AppendStatus adds a note to the report on show, in its colours.
enum { MAX_MESSAGES = 100 };
extern Fl_Double_Window* MessagesWindow;
extern Fl_Text_Buffer* MessagesBuffer;
void ShowMessages();
// A window of a text to read, select and copy, with a Close button; built
// when first shown (a text display needs the display's fonts).
Fl_Double_Window* TextWindow(const char* title, int w, int h, Fl_Text_Buffer* buffer);
void AppendStatus(const char* note);

// Where a tool window of w x h opens the first time: beside the control
// window (x, y, w, h in control) rather than over it, inside the screen's
// work area (area). Later it opens where it was left, held inside the area.
void PlaceBeside(const int control[4], const int area[4], int w, int h, int* x, int* y);

// Installs the dispatcher that runs the program's Ctrl shortcuts before any
// widget sees the key, so that a focused text field cannot swallow them.
void InstallShortcuts();

// Actions of the control window and the tool windows' Mix buttons: the
// file steps, their report in the status line, and the refreshes.
void StageReadFromFile();
void StageWriteToFile();
void ReadTracksFile();
void WriteTracksFile();
void ReadPreferencesFile();
void WritePreferencesFile();
void SaveAll();
void RecallAll();
void Mix();

// The desktop program: --help and --version answered without a display
// (the exit status, or -1 to go on); the class "orvane" and the icon for
// every window, set before the first is shown; the render engine's command,
// Path followed by "vorlax4" (a Path beginning with "~/" under $HOME),
// where an empty Path means the vorlax4 beside the editor's own program
// when there is one, else the search path's.
int AnswerCommandLine(int argc, char** argv);
void SetWindowIdentity();
std::string EngineCommand();

// The render engine (engine_run.cpp): RunEngine starts it, shows its progress
// and waits for it with the windows drawing but taking no input, then
// reports. CancelMix asks it to stop (Cancel, Escape). MixRunEvent is what
// the event dispatcher does with every event while it runs.
void RunEngine();
// The engine Mix runs is one the user trusts (trust.cpp): the installed one
// or a Path the user typed run at once; a Path that came in this folder's
// prefs.txt (PathRecalled, after each read of it) and names a program
// inside the folder or of another user than the user and root runs only
// once the user has said yes for this folder, which is remembered.
void PathRecalled();
bool MayRunEngine(const std::string& command);
void CancelMix();
bool MixRunning();
// After a Mix that rendered: runs the Launch Command, when set, on the file
// written (launch.cpp), and adds what came of it to the status line.
struct EngineOutcome;
void LaunchAfterMix(const EngineOutcome& outcome);
int MixRunEvent(int event, Fl_Window* window);

// The session: unsaved changes, undo and redo, and the questions asked before
// the user's work could be lost.
// After the windows are built: takes the model as the stored state and
// reports mix files found in the working directory. Run again, it starts a
// new session on the model as it is (no history, nothing unsaved).
void StartSession();
// Every edit operation ends here, once: what changed in the model since the
// last step becomes one undo step (what labels it, "Recall All", or null to
// name it from what changed: "volume, channel 2, time index 3"), the title
// shows the unsaved mark, and every listener hears of it. Recalls, chooser
// answers, row operations and undo and redo (which make no step) end so too.
void Edited(const char* what = nullptr);
// An act made of several edit operations (a point the mouse adds: a new
// row, its time, its level) is one step: after BeginAct the operations'
// Edited record and announce nothing, and EndAct(what) ends the act as
// Edited(what).
void BeginAct();
void EndAct(const char* what);
// The Faders window's current row or bank moved: listeners that show them
// follow (the model did not change).
void ViewMoved();
struct EditNotice {
  const char* what;  // the step's label, or null
  bool model;        // false: only the view moved
};
typedef void (*EditListener)(const EditNotice& notice);
void ListenToEdits(EditListener listener);
// After every event: a press or a release ends the gesture that grows a step.
void AfterEvent(int event);
// The model holds a change that no Edited announced yet (for the tests).
bool EditUnannounced();
bool UndoEdit();   // Ctrl+z
bool RedoEdit();   // Ctrl+Shift+z, Ctrl+y
// The model differs from what was last stored or recalled.
bool Unsaved();
size_t UndoSteps();
size_t RedoSteps();
// Memory the history holds; at most UNDO_BUDGET (the oldest steps are dropped
// beyond it, the newest is always kept).
size_t UndoBytes();
extern const size_t UNDO_BUDGET;
// After a recall: the files (MixFile bits) now hold what the model holds
// (parsed: the text the reader parsed, or null).
void MixFileRecalled(int files, const std::string* parsed);
// After every store, saved or not: files are the ones saved.
void MixFilesStored(int files);
// Before a store: asks when a file to be replaced was neither recalled nor
// stored by this run, or changed on disk since. False: do not write. True:
// the files about to be replaced were kept as versions first (KeepVersions).
bool MayReplaceMixFiles(int files);
// Before quitting: asks when changes are unsaved ("Quit without storing"
// removes the recovery journal). False: keep running. True: the journal's
// writer has finished.
bool MayQuit();
// The session as the recovery journal keeps it: the model's bytes (the
// tables in their order), the stored state's and what this run knew of
// the three files (for the question before replacing them).
struct SessionBytes {
  std::string model, stored, files;
};
void CopySession(SessionBytes* s);
// Puts a session back: the model becomes s.model as one undo step labelled
// what (undo brings back the model it was put over), the stored state and
// the knowledge of the files become s's. False (nothing changed) when the
// sizes are not this editor's.
bool RestoreSession(const SessionBytes& s, const char* what);
// Every question goes through here (answer 0, 1 or 2 for b0, b1, b2; b0 is
// also the answer to Escape). Tests put their own answer in.
extern int (*AskUser)(const char* title, const char* question, const char* b0,
                      const char* b1, const char* b2);

// Playback (transport.cpp): Play/Stop from the space bar and the Play
// buttons, at the time PlayCue gives: the Faders window's current row's
// when the row moved since the last Play, else where the last Play started
// or CuePlay put it (a click in the Automation window's time ruler, which
// also jumps there while playing). While playing, the position, the
// master's meters and the Automation window's playhead follow, the status
// line shows underruns and failures, and every edit is heard. Mix and Quit
// stop it first.
void PlayOrStop();
void StartPlaying();
void StopPlaying();
double PlayCue();
void CuePlay(double seconds);
// What the event dispatcher asks first: 1 when the event was the space bar
// outside a text field (it played or stopped).
int TransportKey(int event);
// The widgets: a Play/Stop button (one in the control window, one in the
// Automation window), the position and the meters (control window).
Fl_Button* MakePlayButton(int x, int y, int w, int h);
class Fl_Box;
Fl_Box* MakePlayPosition(int x, int y, int w, int h);
Fl_Widget* MakeMasterMeter(int x, int y, int w, int h);
Fl_Box* MakeLoudnessBox(int x, int y, int w, int h);
// A Mix rendered: a normalised one's gain (and limiting) is kept, so that
// Play, while normalisation stays on, plays the mix as loud as its file.
struct EngineSummary;
void HeardAsMixed(const EngineSummary& summary);
const char* PlayPositionText();
const char* PlayLoudnessText();  // the momentary loudness shown, "" when stopped

// The recovery journal (journal.cpp): within two seconds of an edit, the
// unsaved session (the model and the stored state, SessionBytes) is in
// .orvane/journal of the working directory, written by a thread of its own
// the safe way; it goes when nothing is unsaved any more (a store or a
// recall of all, undo back to the stored state, "Quit without storing").
// StartJournal (at start, once the windows are shown) offers to recover the
// journal left in this folder, then journals every edit.
void StartJournal();
// The offer alone: "Recover unsaved changes from 14:02?" when the journal
// is newer than the mix files and was written for this very folder (its
// real path). Yes: the session comes back, unsaved, as one undo step. No,
// or a journal not offered: it is kept aside until the next store (the
// journal of another editor still running in the folder is left alone). A
// journal that cannot be read whole is set aside and named in the status
// line. True when a session was recovered.
bool OfferRecovery();
// The edit timer's work at once: copies the session (or notes that nothing
// is unsaved) and hands it to the writer; then the writer's work is waited
// for by FlushJournal.
void JournalNow();
void FlushJournal();
// Removes the journal (after "Quit without storing"), the writer finished.
void DropJournal();
// After every store (files: the ones saved): a journal kept aside goes, and
// the journal follows the new stored state.
void JournalStored(int files);
// The working directory's real path ("" when it has none).
std::string FolderRealPath();
// Makes the folder path unless it is there; false with the reason when it
// is not a folder of this user (nothing is written through it then).
bool MakeOwnFolder(const char* path, std::string* why);
// Removes the temporary files .NAME.PID.N.tmp of dir whose process is gone.
void RemoveDeadTemps(const char* dir);
// The journal's file, its declined and its unreadable copies.
extern const char* const JOURNAL_FILE;
extern const char* const JOURNAL_ASIDE;
extern const char* const JOURNAL_UNREADABLE;

// Versions (versions.cpp): before a store replaces a mix file, the file is
// copied to .orvane/versions/NAME.YYYY-MM-DD_HH-MM-SS.txt (NAME faders,
// tracks or prefs; the time it was written), unless the newest version
// already holds the same bytes; the oldest beyond KEPT_VERSIONS of each go.
// A failure only says so in the status line: the store goes on.
void KeepVersions(int files);
enum { KEPT_VERSIONS = 10 };
extern const char* const VERSIONS_DIR;
// The versions kept of file (a MixFile bit), oldest first, as file names in
// VERSIONS_DIR.
std::vector<std::string> ListVersions(int file);
// "Recall Previous Version...": picks a version of any of the three files,
// newest first, and recalls it into the model as one undo step (the mix is
// then unsaved: the file in the folder is still the newer one), asking
// first when changes are unsaved.
void RecallPreviousVersion();
// Every choice from a list goes through here: the index picked, or -1.
// Tests put their own answer in.
extern int (*PickFromList)(const char* title, const char* const* items, int count);

// A widget callback that runs a function of no arguments.
template <void (*F)()>
void Call(Fl_Widget*, void*) { F(); }

#endif
