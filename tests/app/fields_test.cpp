// Number fields as the user types into them, on the real windows without a
// display: the text is set and the field committed (its text field's
// callback, as Tab or Enter runs it); then the model, the text shown, the
// status line and the undo history are checked. Also where tool windows
// open, and the messages the status line keeps.
#include <string>

#include <FL/Fl_Output.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Slider.H>
#include <gtest/gtest.h>

#include "app/app.h"
#include "effects/effects.h"
#include "faders/faders.h"
#include "model/model.h"
#include "prefs/prefs.h"
#include "testlib.h"

namespace {

Fl_Input* TextOf(Fl_Widget* w) {
  if (auto* v = dynamic_cast<Fl_Value_Input*>(w)) return &v->input;
  return static_cast<Fl_Input*>(static_cast<Fl_Spinner*>(w)->child(0));
}

// Types text into field w and commits it as leaving the field does.
void Type(Fl_Widget* w, const char* text) {
  Fl_Input* in = TextOf(w);
  in->value(text);
  in->do_callback();
}

void Fresh() {
  BuildEditorOnce();
  ClearInternalArrays();
  TimeIndex->value(1);
  Bank->value(1);
  CNL = 1;
  UpdateGUI();
  ClearStatus();
}

// Each typed text: what the model then holds, what the field shows, and
// whether the status line reports a refusal; each value stored is an undo step. Volumes are held in the
// spinner's range; the edit's own checks (pan, pan law) still refuse or
// clamp, and the field then shows what was kept.
TEST(Fields, TypedTextIsStoredOrRefusedAndTheStoredValueShown) {
  Fresh();
  Volume[Cell(2, 0)] = -6;
  HeadTailArray[0] = 0;
  UpdateGUI();
  StartSession();
  const float law = PanlawStore;
  const struct {
    Fl_Widget *field, *sibling;   // the sibling keeps the colour the field was built with
    const char* typed;
    float* stored;
    float want;
    const char* shown;
    bool refused;
  } cases[] = {
      {vol2, vol5, "-20", &Volume[Cell(2, 0)], -20, "-20.0", false},
      {vol2, vol5, "-6-20.0", &Volume[Cell(2, 0)], -20, "-20.0", true},
      {vol2, vol5, "", &Volume[Cell(2, 0)], -20, "-20.0", true},
      {vol2, vol5, " -3.26 ", &Volume[Cell(2, 0)], -3.3f, "-3.3", false},
      {vol2, vol5, "20", &Volume[Cell(2, 0)], 12, "12.0", false},
      {vol2, vol5, "nan", &Volume[Cell(2, 0)], 12, "12.0", true},
      {pan2, pan5, "150", &Pan[2], 0, "0", false},
      {pan2, pan5, "-40.4", &Pan[2], -40, "-40", false},
      {ofs3, ofs5, "1e", &Offset[Cell(3, 0)], 0, "0", true},
      {ofs3, ofs5, "1.5", &Offset[Cell(3, 0)], 1.5f, "1.5", false},
      {panlaw, tail, "9", &PanlawStore, 6, "6.0", false},
      {head, tail, "abc", &HeadTailArray[0], 0, "0.000", true},
  };
  for (const auto& c : cases) {
    ClearStatus();
    Type(c.field, c.typed);
    EXPECT_EQ(*c.stored, c.want) << c.typed;
    EXPECT_STREQ(TextOf(c.field)->value(), c.shown) << c.typed;
    std::string status = TextResponse->value();
    EXPECT_EQ(status.rfind("Not a number: \"", 0) == 0, c.refused) << c.typed << ": " << status;
    EXPECT_EQ(TextOf(c.field)->color() != TextOf(c.sibling)->color(), c.refused) << c.typed;
  }
  // Each value stored is one undo step, undone whole.
  EXPECT_EQ(UndoSteps(), 6u);
  EXPECT_TRUE(UndoEdit());
  EXPECT_EQ(PanlawStore, law);
  EXPECT_STRNE(TextOf(panlaw)->value(), "6.0");
}

// The entry over a slider's value: rounded to the slider's step, held in its
// range, stored through the effect's own store; text that is not a number
// leaves the record as it was.
TEST(Fields, ValuesTypedForASliderLandInTheRecord) {
  Fresh();
  comp0->value(1);
  comp0->do_callback();
  const struct {
    Fl_Value_Slider* slider;
    const char* typed;
    float* stored;
    float want;
  } cases[] = {
      {comp4, "4", &Pcomp[1 * REC + 4], 4.0f},   {comp4, "2.26", &Pcomp[1 * REC + 4], 2.3f},
      {comp4, "9", &Pcomp[1 * REC + 4], 4.0f},   {comp4, "ratio", &Pcomp[1 * REC + 4], 4.0f},
      {comp2, "0.3", &Pcomp[1 * REC + 2], 0.3f}, {rev_size, "333", &Prtn[1], 330.0f},
  };
  for (const auto& c : cases) {
    EditSliderValue(c.slider, c.typed);
    ASSERT_TRUE(SliderEntry && SliderEntry->visible()) << c.typed;
    SliderEntry->do_callback();
    EXPECT_FALSE(SliderEntry->visible()) << c.typed;
    EXPECT_EQ(*c.stored, c.want) << c.typed;
    EXPECT_EQ((float)c.slider->value(), *c.stored) << c.typed;
  }
  EXPECT_EQ(Pcomp[1 * REC], 1.0f);   // the switch stays as it was
}

bool Overlap(const int a[4], int x, int y, int w, int h) {
  return a[0] < x + w && x < a[0] + a[2] && a[1] < y + h && y < a[1] + a[3];
}

// At its first show a tool window never covers the control window when the
// screen has room beside it, and always lies inside the screen.
TEST(Fields, ToolWindowsOpenBesideTheControlWindowInsideTheScreen) {
  const struct {
    int control[4], area[4], w, h;
    bool room;
  } cases[] = {
      {{0, 0, 390, 205}, {0, 0, 1280, 1024}, 620, 575, true},     // right
      {{0, 0, 390, 205}, {0, 0, 1280, 1024}, 900, 520, true},     // below
      {{880, 0, 390, 205}, {0, 0, 1280, 1024}, 520, 620, true},   // left
      {{400, 700, 390, 205}, {0, 0, 1024, 968}, 900, 520, true},  // above
      {{100, 60, 390, 205}, {0, 24, 800, 576}, 620, 575, false},  // no room: inside
  };
  for (const auto& c : cases) {
    int x, y;
    PlaceBeside(c.control, c.area, c.w, c.h, &x, &y);
    if (c.room) {
      EXPECT_FALSE(Overlap(c.control, x, y, c.w, c.h)) << c.w << " at " << x << "," << y;
    }
    EXPECT_TRUE(x >= c.area[0] && y >= c.area[1] && x + c.w <= c.area[0] + c.area[2] &&
                y + c.h <= c.area[1] + c.area[3])
        << c.w << " at " << x << "," << y;
  }
}

// A report longer than the status line is whole in its tooltip and in the
// messages, which keep the last MAX_MESSAGES, each once.
TEST(Fields, MessagesKeepWholeReports) {
  BuildEditorOnce();
  std::string path(150, 'p');
  snprintf(tbuffer, TBUF_LEN, "Mix Complete: %s.wav, 9.5 s, peak -9.22 dBFS, rendered in 1 s",
           path.c_str());
  ShowStatus();
  std::string whole = tbuffer;
  EXPECT_STREQ(TextResponse->tooltip(), whole.c_str());
  ASSERT_TRUE(MessagesBuffer);
  std::string listed = BufferText(MessagesBuffer);
  EXPECT_NE(listed.find(whole + "\n"), std::string::npos);
  ShowStatus();   // a refresh shows it again: listed once
  EXPECT_EQ(BufferText(MessagesBuffer), listed);
  for (int i = 0; i < MAX_MESSAGES; i++) snprintf(tbuffer, TBUF_LEN, "r%d", i), ShowStatus();
  listed = BufferText(MessagesBuffer);
  EXPECT_EQ(listed.find(whole), std::string::npos);
  EXPECT_NE(listed.find("  r0\n"), std::string::npos);
  ClearStatus();
  EXPECT_EQ(TextResponse->tooltip(), nullptr);
}

}  // namespace
