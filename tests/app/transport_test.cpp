// Playback from the editor's windows, on the capture device of the test's
// own .asoundrc: the space bar and the Play buttons, where Play starts, the
// status line's reports, Mix stopping it, and the edits heard.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Spinner.H>
#include <sndfile.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/app.h"
#include "enginetalk/enginetalk.h"
#include "automation/automation.h"
#include "faders/faders.h"
#include "model/model.h"
#include "play.h"
#include "prefs/prefs.h"
#include "testlib.h"

namespace {

// A fresh model on the capture device whose channel 1 plays two seconds of
// a constant stereo signal.
void Reset(ScopedWorkDir& dir) {
  BuildEditorOnce();
  UseCaptureDevice();
  ClearCapture();
  ClearInternalArrays();
  CopyField(DeviceName, DEVICE_LEN, kCaptureDevice);
  SF_INFO info = {};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* s = sf_open((dir.path() + "/c.wav").c_str(), SFM_WRITE, &info);
  std::vector<float> frames(2 * 96000, 0.25f);
  sf_writef_float(s, frames.data(), 96000);
  sf_close(s);
  CopyField(NameBuffer[1], NAME_LEN, "c.wav");
  TimeIndex->value(1);
  TimeIndex->do_callback();
  UpdateGUI();
}

// The space bar pressed with focus on w (given as the dispatcher sees it:
// without a display the focus cannot be asked of the window manager).
int Space(Fl_Widget* w) {
  Fl::focus_ = w;
  Fl::e_state = 0;
  Fl::e_keysym = ' ';
  Fl::e_text = const_cast<char*>(" ");
  Fl::e_length = 1;
  return Fl::handle(FL_KEYBOARD, w->window() ? w->window() : static_cast<Fl_Window*>(ControlWindow));
}

Fl_Button* ControlPlayButton() {
  for (int i = 0; i < ControlWindow->children(); i++)
    if (auto* b = dynamic_cast<Fl_Button*>(ControlWindow->child(i)))
      if (b->label() && (std::string(b->label()) == "Play" || std::string(b->label()) == "Stop"))
        return b;
  return nullptr;
}

// Runs the editor's loop for about seconds.
void RunFor(double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) Fl::wait(0.01);
}

TEST(Transport, SpaceBarPlaysAndStopsExceptInATextField) {
  ScopedWorkDir dir;
  Reset(dir);
  Fl_Button* play = ControlPlayButton();
  ASSERT_TRUE(play);
  // A focused button or spinner does not take the space: it plays, and stops.
  for (Fl_Widget* w : {static_cast<Fl_Widget*>(MixButton3), static_cast<Fl_Widget*>(play)}) {
    EXPECT_EQ(1, Space(w));
    EXPECT_TRUE(Playing());
    EXPECT_STREQ("Stop", play->label());
    EXPECT_EQ(1, Space(w));
    EXPECT_FALSE(Playing());
    EXPECT_STREQ("Play", play->label());
  }
  // A text field is left to type it (the end-to-end test types one).
  Fl::focus_ = MixNameInput;
  EXPECT_EQ(0, TransportKey(FL_KEYBOARD));
  EXPECT_FALSE(Playing());
  Fl::focus_ = nullptr;
}

TEST(Transport, PlayStartsAtTheCurrentRowOrWhereTheLastOneStarted) {
  ScopedWorkDir dir;
  Reset(dir);
  IndexSec[3] = 1.25f;
  EXPECT_EQ(0, PlayCue());
  TimeIndex->value(4);  // row 3
  TimeIndex->do_callback();
  EXPECT_EQ(1.25, PlayCue());
  CuePlay(0.5);  // a click in the ruler
  for (int round = 0; round < 2; round++) {
    PlayOrStop();
    EXPECT_TRUE(Playing());
    EXPECT_NE(std::string::npos, std::string(TextResponse->value()).find("Playing from 0:00.500"));
    PlayOrStop();
    EXPECT_EQ(0.5, PlayCue()) << "the next Play starts where the last one started";
  }
  TimeIndex->value(1);
  TimeIndex->do_callback();
  EXPECT_EQ(0, PlayCue());
}

// With normalisation on, Play says what it applies: the last Mix's gain,
// or none before a Mix has measured it.
TEST(Transport, ANormalisedMixPlaysAsItsLastMix) {
  ScopedWorkDir dir;
  Reset(dir);
  LoudnessArray[0] = 1;
  EngineSummary mixed;
  mixed.normalised = true;
  mixed.gainDb = -3.24;
  for (const char* says : {", not normalised until a Mix measures it",
                           ", normalised by -3.2 dB as the last Mix"}) {
    PlayOrStop();
    EXPECT_TRUE(Playing());
    EXPECT_NE(std::string::npos, std::string(TextResponse->value()).find(says))
        << TextResponse->value();
    PlayOrStop();
    HeardAsMixed(mixed);
  }
  HeardAsMixed(EngineSummary());
  LoudnessArray[0] = 0;
}

TEST(Transport, WhilePlayingThePositionMetersAndPlayheadMoveAndMixStopsIt) {
  ScopedWorkDir dir;
  Reset(dir);
  PlayOrStop();
  RunFor(0.5);
  ASSERT_TRUE(Playing());
  EXPECT_GT(AutomationPlayheadSeconds(), 0.1);
  EXPECT_STRNE("", PlayPositionText());
  EXPECT_NE(std::string::npos, std::string(PlayLoudnessText()).find(" LUFS"));
  // An edit while playing is handed on (the engine tests measure when it is
  // heard); Mix stops first.
  MuteArray[1] = 1;
  Edited();
  RunFor(0.2);
  CopyField(Path, PATH_LEN, (dir.path() + "/no/such/").c_str());
  Mix();
  EXPECT_FALSE(Playing());
  EXPECT_LT(AutomationPlayheadSeconds(), 0);
  EXPECT_STREQ("", PlayPositionText());
  EXPECT_STREQ("", PlayLoudnessText());
}

TEST(Transport, ADeviceThatCannotOpenSaysWhyInTheStatusLine) {
  ScopedWorkDir dir;
  Reset(dir);
  CopyField(DeviceName, DEVICE_LEN, "nosuchdevice");
  PlayOrStop();
  EXPECT_FALSE(Playing());
  EXPECT_EQ(0u, std::string(TextResponse->value()).find("Not playing: cannot play on \"nosuchdevice\": "))
      << TextResponse->value();
  EXPECT_STREQ("Play", ControlPlayButton()->label());
}

TEST(Transport, ThePreferencesDeviceFieldStoresTheDevice) {
  ScopedWorkDir dir;
  Reset(dir);
  DeviceChoice->value("hw:3");
  DeviceChoice->do_callback();
  EXPECT_STREQ("hw:3", DeviceName);
  DeviceChoice->value("");
  DeviceChoice->do_callback();
  EXPECT_STREQ("default", DeviceName);
  EXPECT_STREQ("default", DeviceChoice->menubutton()->menu()[0].label());
}

}  // namespace
