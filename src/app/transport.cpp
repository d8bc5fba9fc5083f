// Playback from the editor: Play/Stop (the space bar, the Play buttons of
// the control and Automation windows), the position and the master's meters
// in the control window, the playhead of the Automation window, and the
// edits handed on to the player so that they are heard while it plays. The
// player (engine/play.h) renders from snapshots of the model taken here, on
// the editor's thread; what its audio side publishes is collected by a
// timer of the editor's loop, 30 times a second.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input_.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app.h"
#include "automation/automation.h"
#include "enginetalk/enginetalk.h"
#include "faders/faders.h"
#include "levels/levels.h"
#include "model/model.h"
#include "play.h"

namespace {

const double kTick = 1.0 / 30;        // how often the editor looks
const double kHoldSeconds = 1.5;      // a meter's peak hold
const double kFloorDb = -60.0;        // the bottom of the meters

// The master's meters: a bar per side for the peak (falling back 20 dB a
// second) and a line at the highest peak of the last moments.
class MasterMeter : public Fl_Widget {
 public:
  MasterMeter(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
    box(FL_DOWN_BOX);
    color(FL_BLACK);
    tooltip("Master peak, left above, right below (0 dB at the right end, -60 dB at the left)");
  }
  void Show(const float peak[2]) {
    for (int c = 0; c < 2; c++) {
      double db = peak[c] > 0 ? 20 * std::log10(peak[c]) : kFloorDb;
      bar[c] = std::max(db, bar[c] - 20 * kTick);
      held[c] -= kTick;
      if (db >= hold[c] || held[c] <= 0) hold[c] = db, held[c] = kHoldSeconds;
    }
    redraw();
  }
  void Clear() {
    for (int c = 0; c < 2; c++) bar[c] = hold[c] = kFloorDb, held[c] = 0;
    redraw();
  }
  void draw() override {
    draw_box();
    const int x0 = x() + 2, w0 = w() - 4, h0 = (h() - 5) / 2;
    for (int c = 0; c < 2; c++) {
      const int y0 = y() + 2 + c * (h0 + 1);
      auto X = [&](double db) {
        return int(w0 * (std::min(0.0, std::max(kFloorDb, db)) - kFloorDb) / -kFloorDb);
      };
      fl_color(bar[c] > -0.1 ? FL_RED : bar[c] > -6 ? FL_YELLOW : FL_GREEN);
      fl_rectf(x0, y0, X(bar[c]), h0);
      if (hold[c] > kFloorDb) {
        fl_color(hold[c] > -0.1 ? FL_RED : FL_WHITE);
        fl_yxline(x0 + std::max(0, X(hold[c]) - 1), y0, y0 + h0 - 1);
      }
    }
  }

 private:
  double bar[2] = {kFloorDb, kFloorDb}, hold[2] = {kFloorDb, kFloorDb}, held[2] = {0, 0};
};

// The Play buttons (control window, Automation window), the position and
// the meters.
Fl_Button* playButtons[2];
int numPlayButtons;
Fl_Box* playPosition;
char positionText[32];
MasterMeter* masterMeter;
Fl_Box* loudnessBox;
char loudnessText[32];

// Where the next Play starts: the time of the Faders window's current row
// when it moved since, else where the last Play started (or the ruler's
// click).
double cueSeconds = 0;
int cueRow = -1;
long long underrunsShown = 0;

// The last Mix's normalisation: whether it had one, its gain and whether
// the output limiter worked.
bool mixNormalised = false, mixLimited = false;
double mixGainDb = 0;

void ShowPosition(double seconds) {
  if (seconds < 0) positionText[0] = 0;
  else FormatTime(seconds, positionText, sizeof positionText);
  if (playPosition) playPosition->label(positionText);
}

// The momentary loudness, "" when not playing.
void ShowLoudness(bool playing, double lufs) {
  if (!playing) loudnessText[0] = 0;
  else if (lufs > -70) snprintf(loudnessText, sizeof loudnessText, "%.1f LUFS", lufs);
  else snprintf(loudnessText, sizeof loudnessText, "-- LUFS");
  if (loudnessBox) loudnessBox->label(loudnessText);
}

void ShowPlaying(bool playing) {
  for (int i = 0; i < numPlayButtons; i++) playButtons[i]->label(playing ? "Stop" : "Play");
}

void Stopped() {
  ShowPlaying(false);
  if (masterMeter) masterMeter->Clear();
  ShowLoudness(false, 0);
  ShowPosition(-1);
  AutomationPlayhead(-1);
}

void Tick(void*) {
  PlayStatus status;
  std::string error;
  if (!PlayTick(&status, &error)) {
    snprintf(tbuffer, TBUF_LEN, "Playback stopped: %s", error.c_str());
    ShowStatusWarning();
  }
  if (!status.playing) {
    Stopped();
    return;
  }
  ShowPosition(status.seconds);
  if (masterMeter) masterMeter->Show(status.peak);
  ShowLoudness(true, status.momentary);
  AutomationPlayhead(status.seconds);
  if (status.underruns > underrunsShown) {
    underrunsShown = status.underruns;
    snprintf(tbuffer, TBUF_LEN, "Playing: %lld underrun%s (the render was late for the device)",
             status.underruns, status.underruns == 1 ? "" : "s");
    ShowStatusWarning();
  }
  Fl::repeat_timeout(kTick, Tick);
}

// An edit is heard: the player starts again from the model as it is.
void HearEdit(const EditNotice& notice) {
  if (notice.model) PlayEdited();
}

}  // namespace

double PlayCue() {
  const int row = CurrentRow();
  if (row != cueRow) {
    cueRow = row;
    const double t = RowSeconds(row);
    cueSeconds = std::isfinite(t) && t > 0 ? t : 0;
  }
  return cueSeconds;
}

void CuePlay(double seconds) {
  PlayCue();
  cueSeconds = std::max(0.0, seconds);
  if (Playing()) StartPlaying();
}

void StartPlaying() {
  if (MixRunning()) return;
  Fl::remove_timeout(Tick);
  const double from = PlayCue();
  const std::string device = PlayDeviceName(DeviceName);
  std::string error;
  underrunsShown = 0;
  // A normalised mix plays with the gain its last Mix measured; before any
  // Mix has, as it stands.
  const bool normalise = LoudnessArray[0] == 1;
  PlayNormalised(normalise && mixNormalised ? mixGainDb : 0, normalise && mixLimited);
  if (!PlayStart(from, device, &error)) {
    Stopped();
    snprintf(tbuffer, TBUF_LEN, "Not playing: %s", error.c_str());
    ShowStatusWarning();
    return;
  }
  char at[32];
  FormatTime(from, at, sizeof at);
  snprintf(tbuffer, TBUF_LEN, "Playing from %s on %s", at, device.c_str());
  if (normalise && mixNormalised)
    snprintf(tbuffer + strlen(tbuffer), TBUF_LEN - strlen(tbuffer),
             ", normalised by %+.1f dB as the last Mix", mixGainDb);
  else if (normalise)
    snprintf(tbuffer + strlen(tbuffer), TBUF_LEN - strlen(tbuffer),
             ", not normalised until a Mix measures it");
  ShowStatus();
  ShowPlaying(true);
  Fl::add_timeout(kTick, Tick);
}

void StopPlaying() {
  if (!Playing()) return;
  PlayStop();
  Fl::remove_timeout(Tick);
  Stopped();
}

void PlayOrStop() {
  if (Playing()) StopPlaying();
  else StartPlaying();
}

int TransportKey(int event) {
  if ((event != FL_KEYBOARD && event != FL_SHORTCUT) || Fl::event_key() != ' ') return 0;
  if ((Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) || Fl::modal() || Fl::grab()) return 0;
  // In a text field a space is typed.
  auto* text = dynamic_cast<Fl_Input_*>(Fl::focus());
  if (text && !text->readonly()) return 0;
  PlayOrStop();
  return 1;
}

Fl_Button* MakePlayButton(int x, int y, int w, int h) {
  Fl_Button* b = new Fl_Button(x, y, w, h, "Play");
  b->labelsize(12);
  b->tooltip("Play the mix from the current time index, or stop (space bar)");
  b->callback(Call<PlayOrStop>);
  if (numPlayButtons < 2) playButtons[numPlayButtons++] = b;
  return b;
}

Fl_Box* MakePlayPosition(int x, int y, int w, int h) {
  playPosition = new Fl_Box(x, y, w, h);
  playPosition->box(FL_DOWN_BOX);
  playPosition->labelsize(12);
  playPosition->labelfont(FL_COURIER);
  playPosition->tooltip("Where the playback is");
  ListenToEdits(HearEdit);
  return playPosition;
}

Fl_Widget* MakeMasterMeter(int x, int y, int w, int h) {
  return masterMeter = new MasterMeter(x, y, w, h);
}

void HeardAsMixed(const EngineSummary& summary) {
  mixNormalised = summary.normalised;
  mixGainDb = summary.gainDb;
  mixLimited = summary.limitedDb > 0;
}

Fl_Box* MakeLoudnessBox(int x, int y, int w, int h) {
  loudnessBox = new Fl_Box(x, y, w, h);
  loudnessBox->box(FL_DOWN_BOX);
  loudnessBox->labelsize(12);
  loudnessBox->labelfont(FL_COURIER);
  loudnessBox->tooltip("Master loudness of the last 400 ms (momentary, EBU R128)");
  return loudnessBox;
}

const char* PlayPositionText() { return positionText; }
const char* PlayLoudnessText() { return loudnessText; }
