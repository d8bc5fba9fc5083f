// The Automation window built by the real builder, driven headless through
// its logic: pixel mapping, handles, drags, and the levels it draws.
#include <cmath>
#include <functional>
#include <string>

#include <sndfile.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <gtest/gtest.h>

#include "app/app.h"
#include "automation/automation.h"
#include "faders/faders.h"
#include "levels/levels.h"
#include "model/model.h"
#include "testlib.h"

namespace {

// The plot's drawing area in window pixels: x 56..878, y 44..398.
const double kLeft = 56, kWidth = 822, kTop = 44, kHeight = 354;

void Point(int slot, int row, double seconds, float db, float ramp = 0) {
  IndexActiveArray[row] = 1;
  IndexSec[row] = float(seconds);
  ChanActive[Cell(slot, row)] = 1;
  Volume[Cell(slot, row)] = db;
  Ramp[Cell(slot, row)] = ramp;
}

class Automation : public testing::Test {
 protected:
  void SetUp() override {
    BuildEditorOnce();
    ClearInternalArrays();
    TimeIndex->value(1);
    Bank->value(1);
    // Channel 2: -6 dB at 4 s over 2 s (row 3); the rows end at 10 s (row 4),
    // so the whole mix is 0 .. 11 s (a margin of 1 s).
    Point(2, 2, 4, -6, 2);
    IndexActiveArray[3] = 1;
    IndexSec[3] = 10;
    CopyField(CueNameBuffer[2], CUE_LEN, "Verse");
    CopyField(CueNameBuffer[3], CUE_LEN, "End");
    UpdateGUI();
    StartSession();
    UpdateAutomation();
    AutomationFit();
  }
};

double X(double seconds) { return AutomationXOfSeconds(seconds); }
double Y(double db) { return AutomationYOfDb(db); }

// The whole mix fills the plot; zoomed in 4 times around its middle, the
// time under the middle stays and a second takes 4 times the pixels. The dB
// axis is a fader's scale, whatever the zoom.
TEST_F(Automation, PixelMappingAtTwoZooms) {
  const double mid = kLeft + kWidth / 2;
  const struct { double zoom, seconds, x; } kCases[] = {
    {1, 0, kLeft}, {1, 11, kLeft + kWidth}, {1, 5.5, mid},
    {4, 5.5, mid}, {4, 6.5, mid + 4 * kWidth / 11}, {4, 4.5, mid - 4 * kWidth / 11},
  };
  const struct { double db, y; } kLevels[] = {
    {12, kTop}, {6, kTop + 0.08 * kHeight}, {0, kTop + 0.26 * kHeight},
    {-12, kTop + 0.62 * kHeight}, {-24, kTop + 0.76 * kHeight}, {-48, kTop + 0.88 * kHeight},
    {-96, kTop + 0.94 * kHeight}, {-144, kTop + kHeight}};
  for (const auto& c : kCases) {
    AutomationFit();
    if (c.zoom != 1) AutomationZoom(c.zoom, mid);
    EXPECT_NEAR(AutomationXOfSeconds(c.seconds), c.x, 1e-6) << c.zoom << " " << c.seconds;
    EXPECT_NEAR(AutomationSecondsOfX(c.x), c.seconds, 1e-9) << c.zoom << " " << c.seconds;
    for (const auto& l : kLevels) {
      EXPECT_NEAR(AutomationYOfDb(l.db), l.y, 1e-6) << l.db;
      EXPECT_NEAR(AutomationDbOfY(l.y), l.db, 1e-9) << l.db;
    }
  }
  // Never wider than the whole mix, never scrolled before its start.
  AutomationFit();
  AutomationZoom(0.5, mid);
  AutomationScroll(-500);
  double first, last;
  AutomationVisibleSpan(&first, &last);
  EXPECT_DOUBLE_EQ(first, 0);
  EXPECT_NEAR(last, 11, 1e-9);
}

// At the window's first size a dB takes at least 10 pixels from +6 to -12
// dB, as on a fader, and fewer and fewer below; above +6 it is closer too.
TEST_F(Automation, LevelScaleIsAFadersScale) {
  const struct { double high, low, least, most; } kRanges[] = {
      {12, 6, 4, 6}, {6, -12, 10, 11}, {-12, -24, 3.5, 4.5}, {-24, -48, 1.5, 2},
      {-48, -144, 0.3, 0.5}};
  for (const auto& r : kRanges) {
    for (double db = r.high; db > r.low; db -= 0.5) {
      double pixels = (Y(db - 0.5) - Y(db)) / 0.5;
      EXPECT_GE(pixels, r.least) << db;
      EXPECT_LE(pixels, r.most) << db;
    }
  }
}

// A click on a handle makes its row the Faders window's current one; a drag
// up sets the point's volume through the strip's volume field.
TEST_F(Automation, HandleSelectsItsRowAndDragsItsVolume) {
  int x = int(AutomationXOfSeconds(4)), y = int(AutomationYOfDb(-6));
  int line = 0, row = 0;
  ASSERT_TRUE(AutomationHandleAt(x + 2, y - 2, &line, &row));
  EXPECT_EQ(line, 2);
  EXPECT_EQ(row, 2);
  CopyField(NameBuffer[2], NAME_LEN, "bass.wav");
  EXPECT_STREQ(AutomationReadoutAt(467, 221), "0:05.500   -8.0 dB");   // mid-plot
  std::string over = AutomationReadoutAt(x, y);
  EXPECT_NE(over.find(" dB   time index 3: 2 bass.wav at -6.0 dB"), std::string::npos) << over;
  EXPECT_FALSE(AutomationSelect(x + 40, y));
  EXPECT_EQ(TimeIndex->value(), 1);
  snprintf(tbuffer, TBUF_LEN, "old report");
  ShowStatus();
  ASSERT_TRUE(AutomationSelect(x, y));
  EXPECT_EQ(TimeIndex->value(), 3);
  EXPECT_EQ(vol2->value(), -6);   // the Faders window shows the row
  AutomationDrag(x + 2, int(AutomationYOfDb(-12)));   // two pixels: no move in time
  AutomationRelease();
  EXPECT_NEAR(Volume[Cell(2, 2)], -12, 0.15);   // a pixel is 0.1 dB here
  EXPECT_NEAR(vol2->value(), Volume[Cell(2, 2)], 1e-6);
  EXPECT_STREQ(TextResponse->value(), "");   // as for a typed value
  EXPECT_EQ(Offset[Cell(2, 2)], 0);          // time untouched
  // The curve follows: the view reads the model again after the edit.
  EXPECT_NEAR(AutomationLineDb(2, 9, false), Volume[Cell(2, 2)], 1e-6);
}

// The view's curve is the engine's evaluator: its own line is LevelDbAt of
// BuildLevel, the dashed one SumDbAt with the channel's VCAs.
TEST_F(Automation, CurveIsTheEngineEvaluator) {
  Point(VcaSlot(1), 1, 1, -10, 3);
  VcaAsn[(2 - 1) * 8 + 0] = 1;
  UpdateAutomation();
  double rate = AutomationRate();
  Level own = BuildLevel(2, rate), vca = BuildLevel(VcaSlot(1), rate);
  const Level* both[] = {&own, &vca};
  for (double t : {0.0, 1.5, 4.0, 4.7, 5.0, 6.5, 10.0}) {
    EXPECT_EQ(AutomationLineDb(2, t, false), LevelDbAt(own, t * rate)) << t;
    EXPECT_EQ(AutomationLineDb(2, t, true), SumDbAt(both, 2, t * rate)) << t;
    EXPECT_EQ(AutomationLineDb(12, t, false), LevelDbAt(vca, t * rate)) << t;
  }
  EXPECT_NEAR(AutomationLineDb(2, 5, true), -3 - 10, 1e-6);
  Bank->value(9);   // no submix or VCA in banks 9 to 12
  color = 5;        // and the windows' background colour
  UpdateView();
  EXPECT_TRUE(std::isnan(AutomationLineDb(11, 1, false)));
  EXPECT_EQ(AutomationWindow->color(), 5u);
}

// Hostile values (as a recall may bring them) pass through the view's logic
// without trouble for the sanitizers; the view stays inside the mix.
TEST_F(Automation, HostileValues) {
  Point(1, 5, 0, NAN, 3e38f);
  IndexMin[5] = 1e30f;
  Offset[Cell(1, 5)] = -1e26f;
  Point(3, 6, 1, -1e30f);
  IndexMsec[6] = NAN;
  UpdateAutomation();
  for (double zoom : {1e6, 1e-6}) {
    AutomationZoom(zoom, 300);
    AutomationScroll(1e9);
    for (int x = 0; x < 900; x += 9) {
      int line, row;
      AutomationHandleAt(x, x / 2, &line, &row);
      for (int k = 1; k <= AUTOMATION_LINES; k++) AutomationLineDb(k, AutomationSecondsOfX(x), true);
    }
  }
  double first, last;
  AutomationVisibleSpan(&first, &last);
  EXPECT_TRUE(std::isfinite(first) && std::isfinite(last) && first < last);
}

// The wave files are read in the background: the editor goes on, and once
// a file of the bank has been read the levels are built at its rate. A file
// that cannot be read only has no envelope.
TEST_F(Automation, WaveFilesAreReadInTheBackground) {
  ScopedWorkDir dir;
  SF_INFO info = {};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open("a.wav", SFM_WRITE, &info);
  ASSERT_TRUE(f);
  std::vector<float> half(22050, 0.5f);
  sf_writef_float(f, half.data(), sf_count_t(half.size()));
  sf_close(f);
  WriteFileBytes("noise.wav", "not a wave file");
  CopyField(NameBuffer[1], NAME_LEN, "noise.wav");
  CopyField(NameBuffer[3], NAME_LEN, "a.wav");
  UpdateAutomation();
  EXPECT_EQ(AutomationRate(), 48000);   // nothing read yet
  // The event loop takes the results in (bounded, never a timing check).
  for (int i = 0; i < 600 && AutomationRate() != 44100; i++) Fl::wait(0.05);
  EXPECT_EQ(AutomationRate(), 44100);
  EXPECT_NEAR(AutomationLineDb(2, 5, false), -3, 1e-6);
}

// Each mouse edit as the user makes it, on channel 2's point at 4 s (-6 dB,
// ramp 2 s, row 3 "Verse") and row 4 at 10 s ("End"): its change to the
// model, made through the Faders window's fields, is one undo step that
// undo takes back byte for byte. A pixel is 1/74.7 s.
TEST_F(Automation, MouseEditsAreOneUndoStepEach) {
  auto Press = [](double t, double db, int state = 0) {
    ASSERT_TRUE(AutomationSelect(int(X(t)), int(Y(db)), state));
  };
  auto DragTo = [](double t, double db, int state = 0) {
    AutomationDrag(int(X(t)) + 2, int(Y(db)), state);
    AutomationRelease();
  };
  auto Type = [](Fl_Value_Input* field, double v) {
    AutomationRelease();
    field->value(v);
    field->do_callback();
  };
  const int e = Cell(2, 2);
  const struct {
    const char* what;
    std::function<void()> act;
    std::function<void()> check;
  } kEdits[] = {
      {"double-click between rows: a new row in time order, the cues move with theirs",
       [] { AutomationAddPoint(int(X(7)), int(Y(-3))); },
       [] {
         EXPECT_EQ(RowSeconds(3), 7);
         EXPECT_EQ(ChanActive[Cell(2, 3)], 1);
         EXPECT_NEAR(Volume[Cell(2, 3)], -3, 0.1);
         EXPECT_STREQ(CueNameBuffer[3], "");
         EXPECT_EQ(RowSeconds(4), 10);
         EXPECT_STREQ(CueNameBuffer[4], "End");
         EXPECT_STREQ(CueNameBuffer[2], "Verse");
         EXPECT_EQ(TimeIndex->value(), 4);
       }},
      {"double-click near a row's time: on that row",
       [] { AutomationAddPoint(int(X(10)) - 4, int(Y(0))); },
       [] {
         EXPECT_EQ(ChanActive[Cell(2, 3)], 1);
         EXPECT_EQ(Volume[Cell(2, 3)], 0);
         EXPECT_EQ(IndexActiveArray[4], 0);
       }},
      {"double-click with Alt past the last row: the next row, no snap",
       [] { AutomationAddPoint(int(X(10.5)), int(Y(-20)), FL_ALT); },
       [] {
         EXPECT_NEAR(RowSeconds(4), 10.5, 0.014);
         EXPECT_EQ(ChanActive[Cell(2, 4)], 1);
         EXPECT_NEAR(Volume[Cell(2, 4)], -20, 0.3);
       }},
      {"drag up: the level", [&] { Press(4, -6); DragTo(4, -3); },
       [] {
         EXPECT_NEAR(Volume[Cell(2, 2)], -3, 0.1);
         EXPECT_EQ(Offset[Cell(2, 2)], 0);
       }},
      {"drag up and right: level and offset in one step", [&] { Press(4, -6); DragTo(5, -3); },
       [e] {
         EXPECT_NEAR(Volume[e], -3, 0.1);
         EXPECT_FLOAT_EQ(Offset[e], 1);
       }},
      {"drag right: the offset, snapped to a whole second", [&] { Press(4, -6); DragTo(5, -6); },
       [e] {
         EXPECT_FLOAT_EQ(Offset[e], 1);
         EXPECT_EQ(RowSeconds(2), 4);
         EXPECT_EQ(Volume[e], -6);
       }},
      {"drag right with Alt: no snap", [&] { Press(4, -6); DragTo(5, -6, FL_ALT); },
       [e] { EXPECT_NEAR(Offset[e], 77 / 74.727, 0.001); }},   // 77 pixels right
      {"drag right with Shift: the row's time", [&] { Press(4, -6); DragTo(5, -6, FL_SHIFT); },
       [e] {
         EXPECT_EQ(RowSeconds(2), 5);
         EXPECT_EQ(Offset[e], 0);
       }},
      {"drag the end of the move: its ramp", [&] { Press(6, -6); DragTo(7, -6); },
       [e] { EXPECT_FLOAT_EQ(Ramp[e], 3); }},
      {"drag with Ctrl: the ramp from the point", [&] { Press(4, -6, FL_CTRL); DragTo(5, -6); },
       [e] { EXPECT_FLOAT_EQ(Ramp[e], 1); }},
      {"Delete: auto off", [&] { Press(4, -6); AutomationRelease(); AutomationDeleteSelected(); },
       [e] { EXPECT_EQ(ChanActive[e], 0); }},
      {"typed level", [&] { Press(4, -6); Type(PointLevel, -9); }, [e] { EXPECT_EQ(Volume[e], -9); }},
      {"typed time", [&] { Press(4, -6); Type(PointTime, 4.5); }, [e] { EXPECT_FLOAT_EQ(Offset[e], 0.5); }},
      {"typed ramp", [&] { Press(4, -6); Type(PointRamp, 0.5); }, [e] { EXPECT_EQ(Ramp[e], 0.5f); }},
      {"typed shape", [&] { Press(4, -6); Type(PointShape, 3); }, [e] { EXPECT_EQ(Shape[e], 3); }},
  };
  for (const auto& edit : kEdits) {
    SCOPED_TRACE(edit.what);
    SetUp();
    std::string before = AllModelTables();
    size_t steps = UndoSteps();
    edit.act();
    edit.check();
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_TRUE(UndoEdit());
    EXPECT_TRUE(AllModelTables() == before);
  }
}

// The focus: at first the first line of the bank with a point; a click on a
// legend entry's name, on a line or on a strip of the Faders window makes it
// another; lines without a point are hidden until their legend box asks for
// them. A new bank starts over.
TEST_F(Automation, FocusLegendAndShownLines) {
  EXPECT_EQ(AutomationFocus(), 2);
  EXPECT_TRUE(AutomationLineShown(2));
  EXPECT_FALSE(AutomationLineShown(1));
  // Clicks on line 1's legend entry, found where the window placed it.
  auto ClickLegend = [](int k, bool box) {
    for (int y = 420; y < 500; y += 2)
      for (int x = 10; x < 890; x++) {
        bool on_box;
        if (AutomationLegendAt(x, y, &on_box) == k && on_box == box) {
          Fl::e_x = x, Fl::e_y = y;
          AutomationWindow->handle(FL_PUSH);
          return true;
        }
      }
    return false;
  };
  ASSERT_TRUE(ClickLegend(1, true));
  EXPECT_TRUE(AutomationLineShown(1));
  EXPECT_EQ(AutomationFocus(), 2);
  ASSERT_TRUE(ClickLegend(1, false));
  EXPECT_EQ(AutomationFocus(), 1);
  ASSERT_TRUE(ClickLegend(2, true));   // hidden: no longer drawn, nor its handles
  EXPECT_FALSE(AutomationLineShown(2));
  int line, row;
  EXPECT_FALSE(AutomationHandleAt(int(X(4)), int(Y(-6)), &line, &row));
  ClickLegend(2, true);
  // A click on channel 2's line, away from its handle.
  EXPECT_FALSE(AutomationSelect(int(X(8)), int(Y(-6)) + 2));
  EXPECT_EQ(AutomationFocus(), 2);
  // A strip of the Faders window; a header widget is no strip.
  EXPECT_EQ(StripOfWidget(ramp5), 5);
  EXPECT_EQ(StripOfWidget(name13), 13);
  EXPECT_EQ(StripOfWidget(TimeIndex), 0);
  AutomationSetFocus(StripOfWidget(ramp5));
  EXPECT_EQ(AutomationFocus(), 5);
  EXPECT_TRUE(AutomationLineShown(5));
  Bank->value(2);
  Bank->do_callback();
  UpdateAutomation();
  EXPECT_EQ(AutomationFocus(), 1);   // no point in bank 2
}

// The current time index stays in view: zoomed in on the start, choosing row
// 4 (10 s) brings 10 s into the plot.
TEST_F(Automation, CurrentRowKeptInView) {
  AutomationZoom(8, kLeft);
  double first, last;
  AutomationVisibleSpan(&first, &last);
  ASSERT_LT(last, 10);
  TimeIndex->value(4);
  TimeIndex->do_callback();
  UpdateAutomation();
  AutomationVisibleSpan(&first, &last);
  EXPECT_LE(first, 10);
  EXPECT_GE(last, 10);
}

}  // namespace
