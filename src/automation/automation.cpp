// The Automation window: a curve view of the current bank's faders over the
// whole mix. Every level it draws comes from src/levels, the code the render
// engine applies, so the picture is what the render will do. Edits go
// through the Faders window's own widgets and callbacks; an edit made of
// several of them (a new point, a drag) is one act, one undo step.
#include "automation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "../app/app.h"
#include "../faders/faders.h"
#include "../levels/levels.h"
#include "../model/model.h"
#include "envelope.h"

class AutomationPlot;
static AutomationPlot* Plot;
static Fl_Box* Legend[AUTOMATION_LINES];
static Fl_Box* Readout;
static Fl_Button* FitButton;
static Fl_Button* PlayButton;
Fl_Value_Input* PointTime;
Fl_Value_Input* PointLevel;
Fl_Value_Input* PointRamp;
Fl_Value_Input* PointShape;

// --- Geometry ------------------------------------------------------------

enum {
  WIN_W = 900, WIN_H = 576,
  PLOT_X = 10, PLOT_Y = 10,
  // Under the plot: the legend (at least three rows), the pointer's readout
  // with the "Whole mix" button, the selected point's fields, the Play
  // button.
  BELOW_PLOT = 156, MIN_PLOT_H = 120,
  // Margins inside the plot: dB labels left, row labels on top, times below.
  MARGIN_L = 46, MARGIN_R = 12, MARGIN_T = 34, MARGIN_B = 22,
  LEGEND_GAP = 6, LEGEND_H = 18, LEGEND_ROW = 22, LEGEND_ROWS = 3, LEGEND_BOX = 11,
  READOUT_H = 20, FIELDS_GAP = 8, FIELD_H = 22, PLAY_GAP = 6, PLAY_W = 60, PLAY_H = 20,
  HANDLE = 5,        // side of a faint line's handle
  FOCUS_HANDLE = 9,  // of the focus line's
  HANDLE_HIT = 6,    // how far from its centre a click still takes it
  RAMP_END = 7,      // a move's end: a circle, drawn when this far from its start
  LINE_HIT = 4,      // how far from a line a click still takes it
  SNAP_PIXELS = 8,   // how close a time snaps to a row's time or a whole second
  DEAD_PIXELS = 3,   // a drag moves a point once this far on either axis
};

// The level scale, a fader's: fractions of the height at these levels, in
// straight lines between; 0.03 of the height a dB from +6 to -12 dB (10.6
// pixels at the first size), closer and closer below, silence at the
// bottom.
static const struct { double db, at; } kScale[] = {
  {12, 0}, {6, 0.08}, {-12, 0.62}, {-24, 0.76}, {-48, 0.88}, {kSilentDb, 1}};
static const double kGridDb[] = {12, 6, 3, 0, -3, -6, -9, -12, -18, -24, -36, -48, kSilentDb};
// Time grid steps in seconds; the first that leaves this many pixels wins.
static const double kTimeSteps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5,
                                    1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
static const int kTimeStepPixels = 80;
static const double kDefaultRate = 48000.0;
static const double kMaxPixelsPerSecond = 200000.0;  // 5 ms over 1000 pixels
static const double kEmptyMixSeconds = 10.0;         // the span with no automation
static const float kFaint = 0.3f;                    // of a line's colour, the rest white

// One colour a strip; the submix, VCA and master have their own.
static const unsigned char kLineRgb[AUTOMATION_LINES][3] = {
  {220, 30, 30}, {0, 140, 0}, {30, 60, 220}, {200, 0, 200}, {0, 150, 160},
  {230, 130, 0}, {130, 40, 40}, {0, 0, 120}, {120, 60, 180}, {120, 120, 0},
  {0, 160, 100}, {150, 80, 0}, {0, 0, 0}};

static Fl_Color LineColor(int k) {
  const unsigned char* c = kLineRgb[k - 1];
  return fl_rgb_color(c[0], c[1], c[2]);
}

// --- What the view shows, read from the model by the refresh -------------

static Level Levels[NUM_SLOTS];
static int LineSlot[AUTOMATION_LINES];   // -1: the strip shows no channel
static bool LineHasPoint[AUTOMATION_LINES];
static std::string LinePath[AUTOMATION_LINES];
static double Rate = kDefaultRate;
static double FullStart = 0, FullEnd = kEmptyMixSeconds;  // the whole mix
static double LimitEnd = kEmptyMixSeconds;  // the whole mix or the longest wave file
static char LegendText[AUTOMATION_LINES][NAME_LEN + 32];
static char ReadoutText[256];

// The view: first visible second, pixels per second; fitted to the whole
// mix until the user zooms or scrolls.
static double ViewStart = 0, ViewScale = 1;
static bool Fitted = true;

// The focus line, and whether the user chose it; the lines asked for (1)
// or hidden (-1), else shown when they have a point (0). Both belong to the
// bank they were chosen in. The current row last kept in view.
static int Focus = 1;
static bool FocusChosen = false;
static signed char ShowChoice[AUTOMATION_LINES];
static int ShownBank = -1;
static int LastRow = -1;

// The selected point (line 0: none).
static int SelLine = 0, SelRow = 0;

// A drag: of a point (its level and time), of the end of its move, or of
// the view; where the press was and what the point was then.
enum DragKind { DRAG_NONE, DRAG_POINT, DRAG_RAMP, DRAG_VIEW };
static DragKind Dragging = DRAG_NONE;
static double DragFromX, DragFromY, DragHandleY, DragStart, DragOffset;
static float DragRowTime[3];   // the row's min, sec, msec
static bool LevelMoved, TimeMoved, OffsetMoved, RowMoved;
static double PanStart;

// The playback's position, -1 when stopped.
static double Playhead = -1;

double AutomationRate() { return Rate; }

static int PlotLeft();
static int PlotRight();
static int PlotTop();
static int PlotBottom();

// --- Mapping between time, level and pixels ------------------------------

double AutomationXOfSeconds(double t) { return PlotLeft() + (t - ViewStart) * ViewScale; }
double AutomationSecondsOfX(double x) { return ViewStart + (x - PlotLeft()) / ViewScale; }

double AutomationYOfDb(double db) {
  const size_t n = sizeof kScale / sizeof kScale[0];
  double f = 1;
  db = std::max(kSilentDb, std::min(kScale[0].db, db));
  for (size_t i = 1; i < n; i++)
    if (db >= kScale[i].db) {
      const auto &a = kScale[i - 1], &b = kScale[i];
      f = a.at + (a.db - db) / (a.db - b.db) * (b.at - a.at);
      break;
    }
  return PlotTop() + f * (PlotBottom() - PlotTop());
}

double AutomationDbOfY(double y) {
  const size_t n = sizeof kScale / sizeof kScale[0];
  double f = std::max(0.0, std::min(1.0, (y - PlotTop()) / (PlotBottom() - PlotTop())));
  for (size_t i = 1; i < n; i++)
    if (f <= kScale[i].at) {
      const auto &a = kScale[i - 1], &b = kScale[i];
      return a.db + (f - a.at) / (b.at - a.at) * (b.db - a.db);
    }
  return kSilentDb;
}

static double PlotWidth() { return std::max(1, PlotRight() - PlotLeft()); }

// A pixel position as an int, far positions (a hostile time) held well
// outside the window instead of overflowing.
static int Px(double v) { return int(std::max(-1e6, std::min(1e6, v))); }

// Keeps the view inside the mix: never wider than all of it, never before
// its start or past its end.
static void ClampView() {
  double span = LimitEnd - FullStart;
  ViewScale = std::min(kMaxPixelsPerSecond, std::max(PlotWidth() / span, ViewScale));
  double visible = PlotWidth() / ViewScale;
  ViewStart = std::max(FullStart, std::min(LimitEnd - visible, ViewStart));
}

void AutomationFit() {
  Fitted = true;
  ViewStart = FullStart;
  ViewScale = PlotWidth() / (FullEnd - FullStart);
  ClampView();
}

static void Redraw();

void AutomationZoom(double factor, double x) {
  double t = AutomationSecondsOfX(x);
  ViewScale *= factor;
  ClampView();
  ViewStart = t - (x - PlotLeft()) / ViewScale;
  ClampView();
  Fitted = false;
  Redraw();
}

void AutomationScroll(double dx) {
  ViewStart += dx / ViewScale;
  ClampView();
  Fitted = false;
  Redraw();
}

void AutomationVisibleSpan(double* first, double* last) {
  *first = ViewStart;
  *last = ViewStart + PlotWidth() / ViewScale;
}

// The current row's time kept in view, once each time the row changes.
static void KeepCurrentRowInView() {
  int r = CurrentRow();
  if (r == LastRow) return;
  LastRow = r;
  double t = RowSeconds(r), first, last;
  AutomationVisibleSpan(&first, &last);
  if (!std::isfinite(t) || (t >= first && t <= last)) return;
  ViewStart = t - (last - first) / 2;
  Fitted = false;
  ClampView();
}

// --- Levels ---------------------------------------------------------------

double AutomationLineDb(int k, double seconds, bool effective) {
  if (k < 1 || k > AUTOMATION_LINES || LineSlot[k - 1] < 0) return NAN;
  int c = LineSlot[k - 1];
  double frame = seconds * Rate;
  if (!effective || k > 10) return LevelDbAt(Levels[c], frame);
  int slots[1 + NUM_VCAS];
  const Level* levels[1 + NUM_VCAS];
  int n = ChannelLevelSlots(c, slots);
  for (int j = 0; j < n; j++) levels[j] = &Levels[slots[j]];
  return SumDbAt(levels, n, frame);
}

// The point of line k on row r: its cell, and the second it starts at.
static bool PointOf(int k, int r, int* cell, double* start) {
  if (k < 1 || k > AUTOMATION_LINES || LineSlot[k - 1] < 0) return false;
  if (!LevelPointAt(LineSlot[k - 1], r, start)) return false;
  *cell = Cell(LineSlot[k - 1], r);
  return true;
}

// --- Focus and shown lines ---------------------------------------------------

int AutomationFocus() { return Focus; }

bool AutomationLineShown(int k) {
  if (k < 1 || k > AUTOMATION_LINES || LineSlot[k - 1] < 0) return false;
  int choice = ShowChoice[k - 1];
  return k == Focus || choice > 0 || (choice == 0 && LineHasPoint[k - 1]);
}

void AutomationSetFocus(int k) {
  if (k < 1 || k > AUTOMATION_LINES) return;
  Focus = k;
  FocusChosen = true;
  if (ShowChoice[k - 1] < 0) ShowChoice[k - 1] = 0;
  if (SelLine != k) SelLine = 0;
  UpdateAutomation();
}

void AutomationShowLine(int k, bool shown) {
  if (k < 1 || k > AUTOMATION_LINES) return;
  ShowChoice[k - 1] = shown ? 1 : -1;
  if (!shown && k == Focus)  // the focus goes to another line drawn
    for (int j = 1; j <= AUTOMATION_LINES; j++)
      if (j != k && AutomationLineShown(j)) {
        Focus = j, FocusChosen = true;
        break;
      }
  if (!AutomationLineShown(SelLine)) SelLine = 0;
  UpdateAutomation();
}

// Reads everything the view shows from the model.
static void ReadModel() {
  for (int k = 1; k <= AUTOMATION_LINES; k++) {
    int c = LineSlot[k - 1] = StripSlot(k);
    LinePath[k - 1] = c >= 1 && c <= NUM_INPUTS ? WavePath(NameBuffer[c]) : "";
  }
  // The sources' rate, once a wave file of the bank has been read.
  Rate = kDefaultRate;
  double longest = 0;
  for (int k = 10; k >= 1; k--)
    if (const Envelope* e = EnvelopeOf(LinePath[k - 1])) {
      Rate = e->rate;
      longest = std::max(longest, e->frames / e->rate);
    }
  // The whole mix: every row in use, every point's start and every move's
  // end, over all channels.
  double first = 0, last = 0;
  for (int c = 0; c < NUM_SLOTS; c++) {
    Levels[c] = BuildLevel(c, Rate);
    last = std::max(last, LevelEndFrame(Levels[c]) / Rate);
    for (int r = 0; r < NUM_ROWS; r++) {
      double s;
      if (LevelPointAt(c, r, &s)) first = std::min(first, s), last = std::max(last, s);
    }
  }
  for (int r = 0; r < NUM_ROWS; r++)
    if (IndexActiveArray[r] == 1 && std::isfinite(RowSeconds(r))) {
      first = std::min(first, RowSeconds(r));
      last = std::max(last, RowSeconds(r));
    }
  if (last - first <= 0) last = first + kEmptyMixSeconds;
  double margin = std::max(1.0, (last - first) * 0.05);
  FullStart = first < 0 ? first - margin : 0;
  FullEnd = last + margin;
  LimitEnd = std::max(FullEnd, longest);
  // Which lines have a point; the focus and the shown lines of a new bank.
  for (int k = 1; k <= AUTOMATION_LINES; k++) {
    LineHasPoint[k - 1] = false;
    for (int r = 0; r < NUM_ROWS && LineSlot[k - 1] >= 0 && !LineHasPoint[k - 1]; r++) {
      double s;
      LineHasPoint[k - 1] = LevelPointAt(LineSlot[k - 1], r, &s);
    }
  }
  int bank = int(std::max(-1e6, std::min(1e6, Bank->value())));
  if (bank != ShownBank) {
    ShownBank = bank;
    FocusChosen = false;
    SelLine = 0;
    std::fill(ShowChoice, ShowChoice + AUTOMATION_LINES, 0);
  }
  if (!FocusChosen) {
    Focus = 1;
    for (int k = AUTOMATION_LINES; k >= 1; k--)
      if (LineHasPoint[k - 1]) Focus = k;
  }
  int cell;
  double start;
  if (SelLine && !PointOf(SelLine, SelRow, &cell, &start)) SelLine = 0;
}

// --- Drawing --------------------------------------------------------------

// m:ss.mmm, with fewer decimals for a coarser grid.
void FormatTime(double t, char* out, unsigned long n, int decimals) {
  double a = std::fabs(t) + 0.5 * std::pow(10.0, -decimals);
  if (!(a < 6e7)) {   // beyond a million minutes (a hostile time): seconds
    snprintf(out, n, "%.4g s", t);
    return;
  }
  int m = int(a / 60);
  double s = a - 60.0 * m;
  snprintf(out, n, "%s%d:%0*.*f", t < 0 ? "-" : "", m, decimals ? decimals + 3 : 2, decimals,
           std::floor(s * std::pow(10.0, decimals)) / std::pow(10.0, decimals));
}

// Faint peaks of the focus channel's file, on the dB axis, under its line.
static void DrawEnvelope(int k, int left, int right, int bottom) {
  const Envelope* e = EnvelopeOf(LinePath[k - 1]);
  if (!e || e->peak.empty()) return;
  fl_color(fl_color_average(LineColor(k), FL_WHITE, 0.12f));
  for (int x = left; x < right; x++) {
    double last = double(e->peak.size() - 1);
    double b0 = std::floor(AutomationSecondsOfX(x) * e->rate / e->bin);
    double b1 = std::floor(AutomationSecondsOfX(x + 1) * e->rate / e->bin);
    if (!(b1 >= 0 && b0 <= last)) continue;
    float p = 0;
    for (size_t b = size_t(std::max(0.0, b0)); b <= size_t(std::min(last, b1)); b++)
      p = std::max(p, e->peak[b]);
    if (p <= 0) continue;
    int y = int(AutomationYOfDb(20.0 * std::log10(p)));
    if (y < bottom) fl_yxline(x, y, bottom);
  }
}

static void DrawGrid(int left, int right, int top, int bottom) {
  fl_font(FL_HELVETICA, 10);
  fl_color(FL_BLACK);
  fl_draw("dB", left - 40, top - 26, 36, 12, FL_ALIGN_RIGHT);
  for (double db : kGridDb) {
    int y = int(AutomationYOfDb(db));
    fl_color(db == 0 ? FL_DARK3 : FL_LIGHT1);
    fl_xyline(left, y, right);
    char text[16];
    snprintf(text, sizeof text, "%g", db);
    fl_color(FL_BLACK);
    fl_draw(text, left - 40, std::min(y - 6, bottom - 12), 36, 12, FL_ALIGN_RIGHT);
  }
  double step = kTimeSteps[0];
  for (double s : kTimeSteps) {
    step = s;
    if (s * ViewScale >= kTimeStepPixels) break;
  }
  while (step * ViewScale < kTimeStepPixels) step *= 10;   // a mix of hostile length
  double first, last;
  AutomationVisibleSpan(&first, &last);
  for (double t = std::ceil(first / step) * step; t <= last; t += step) {
    int x = Px(AutomationXOfSeconds(t));
    fl_color(FL_LIGHT1);
    fl_yxline(x, top, bottom);
    char text[32];
    FormatTime(std::fabs(t) < step / 2 ? 0 : t, text, sizeof text,
               step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3);
    fl_color(FL_BLACK);
    fl_draw(text, x - 40, bottom + 3, 80, 14, FL_ALIGN_CENTER);
  }
}

// Every row in use as a time line, labelled with its number and cue; the
// Faders window's current row stands out, in use or not.
static void DrawRows(int left, int right, int top, int bottom) {
  int current = CurrentRow();
  int label_end = left - 1000;
  for (int r = 0; r < NUM_ROWS; r++) {
    bool used = IndexActiveArray[r] == 1;
    if (!used && r != current) continue;
    double t = RowSeconds(r);
    if (!std::isfinite(t)) continue;
    int x = Px(AutomationXOfSeconds(t));
    if (x < left - 200 || x > right) continue;
    bool cur = r == current;
    fl_color(cur ? fl_rgb_color(255, 140, 0) : FL_DARK2);
    fl_line_style(cur ? FL_SOLID : FL_DOT, cur ? 3 : 1);
    if (x >= left) fl_yxline(x, top - 4, bottom);
    fl_line_style(0);
    char text[CUE_LEN + 16];
    char cue[CUE_LEN];
    CopyField(cue, sizeof cue, CueNameBuffer[r]);
    snprintf(text, sizeof text, "%d%s%s", r + 1, cue[0] ? " " : "", cue);
    fl_font(cur ? FL_HELVETICA_BOLD : FL_HELVETICA, 10);
    int w = int(fl_width(text)) + 6;
    // Labels that would overlap the one before are left out, except the
    // current row's.
    if (x < label_end && !cur) continue;
    fl_color(cur ? FL_BLACK : FL_DARK3);
    fl_draw(text, x + 2, cur ? top - 22 : top - 10);
    if (!cur) label_end = x + w;
  }
}

// Where the end of a point's move is drawn, when its ramp leaves room for
// it beside the point's handle.
static bool RampEndXY(int cell, double start, double* x, double* y) {
  double ramp = Ramp[cell];
  if (!(ramp > 0) || !std::isfinite(ramp)) return false;
  *x = AutomationXOfSeconds(start + ramp);
  *y = AutomationYOfDb(Volume[cell]);
  return *x - AutomationXOfSeconds(start) >= 2 * RAMP_END;
}

// A line: the focus bold with its handles and the ends of its moves, the
// others faint and thin.
static void DrawLine(int k, int left, int right) {
  const bool focus = k == Focus;
  Fl_Color c = focus ? LineColor(k) : fl_color_average(LineColor(k), FL_WHITE, kFaint);
  // The channel's own level, solid.
  fl_color(c);
  fl_line_style(FL_SOLID, focus ? 3 : 1);
  fl_begin_line();
  for (int x = left; x <= right; x++)
    fl_vertex(x, AutomationYOfDb(AutomationLineDb(k, AutomationSecondsOfX(x), false)));
  fl_end_line();
  // With its VCAs, dashed, where they move it.
  if (k <= 10) {
    fl_line_style(FL_DASH, focus ? 2 : 1);
    bool open = false;
    for (int x = left; x <= right; x++) {
      double t = AutomationSecondsOfX(x);
      double own = AutomationLineDb(k, t, false), sum = AutomationLineDb(k, t, true);
      bool moved = std::fabs(sum - own) > 1e-9;
      if (moved && !open) fl_begin_line(), open = true;
      if (moved) fl_vertex(x, AutomationYOfDb(sum));
      if (!moved && open) fl_end_line(), open = false;
    }
    if (open) fl_end_line();
  }
  fl_line_style(0);
  // A handle at each point's start, at the level it moves to; the selected
  // one larger with a white edge.
  for (int r = 0; r < NUM_ROWS; r++) {
    int e;
    double s, ex, ey;
    if (!PointOf(k, r, &e, &s)) continue;
    int x = Px(AutomationXOfSeconds(s)), y = Px(AutomationYOfDb(Volume[e]));
    bool selected = k == SelLine && r == SelRow;
    int h = focus ? FOCUS_HANDLE + (selected ? 2 : 0) : HANDLE;
    fl_color(c);
    fl_rectf(x - h / 2, y - h / 2, h, h);
    if (!focus) continue;
    fl_color(selected ? FL_WHITE : FL_BLACK);
    fl_rect(x - h / 2, y - h / 2, h, h);
    if (RampEndXY(e, s, &ex, &ey)) {
      fl_color(FL_BLACK);
      fl_arc(Px(ex) - RAMP_END / 2, Px(ey) - RAMP_END / 2, RAMP_END, RAMP_END, 0, 360);
    }
  }
}

class AutomationPlot : public Fl_Widget {
 public:
  AutomationPlot(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
    box(FL_DOWN_BOX);
    color(FL_BACKGROUND2_COLOR);
    clear_visible_focus();
  }
  void draw() override;
  int handle(int event) override;
};

static int PlotLeft() { return Plot->x() + MARGIN_L; }
static int PlotRight() { return Plot->x() + Plot->w() - MARGIN_R; }
static int PlotTop() { return Plot->y() + MARGIN_T; }
static int PlotBottom() { return Plot->y() + Plot->h() - MARGIN_B; }

static void Redraw() {
  if (!Plot) return;
  Plot->redraw();
  for (Fl_Box* b : Legend) b->redraw();
}

void AutomationPlot::draw() {
  draw_box();
  if (Fitted) AutomationFit();
  ClampView();
  int left = PlotLeft(), right = PlotRight(), top = PlotTop(), bottom = PlotBottom();
  fl_push_clip(x() + 2, y() + 2, w() - 4, h() - 4);
  DrawGrid(left, right, top, bottom);
  fl_push_clip(left, y() + 2, right - left + 1, h() - 4);
  DrawRows(left, right, top, bottom);
  if (Playhead >= 0) {
    fl_color(FL_RED);
    fl_line_style(FL_SOLID, 2);
    fl_yxline(Px(AutomationXOfSeconds(Playhead)), top - 4, bottom);
    fl_line_style(0);
  }
  fl_push_clip(left, top - FOCUS_HANDLE, right - left + 1, bottom - top + 2 * FOCUS_HANDLE);
  if (AutomationLineShown(Focus)) DrawEnvelope(Focus, left, right, bottom);
  for (int k = 1; k <= AUTOMATION_LINES; k++)
    if (k != Focus && AutomationLineShown(k)) DrawLine(k, left, right);
  if (AutomationLineShown(Focus)) DrawLine(Focus, left, right);   // on top
  fl_pop_clip();
  fl_pop_clip();
  fl_pop_clip();
}

// --- The legend ---------------------------------------------------------------

// An entry: a box that shows or hides its line (filled while shown), then
// its name, bold with a frame for the focus; a click on the name makes the
// line the focus.
class LegendEntry : public Fl_Box {
 public:
  LegendEntry(int x, int y, int w, int h, int k) : Fl_Box(x, y, w, h), line_(k) {}
  void draw() override {
    fl_color(FL_BACKGROUND2_COLOR);
    fl_rectf(x(), y(), w(), h());
    bool shown = AutomationLineShown(line_), focus = line_ == Focus;
    int by = y() + (h() - LEGEND_BOX) / 2;
    fl_color(LineColor(line_));
    if (shown) fl_rectf(x() + 3, by, LEGEND_BOX, LEGEND_BOX);
    fl_rect(x() + 3, by, LEGEND_BOX, LEGEND_BOX);
    fl_font(focus ? FL_HELVETICA_BOLD : FL_HELVETICA, labelsize());
    fl_color(shown ? LineColor(line_) : FL_INACTIVE_COLOR);
    fl_draw(label(), x() + LEGEND_BOX + 8, y(), w() - LEGEND_BOX - 8, h(),
            Fl_Align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE));
    if (focus) {
      fl_color(FL_DARK3);
      fl_rect(x(), y(), w(), h());
    }
  }
  int handle(int event) override {
    if (event != FL_PUSH) return Fl_Box::handle(event);
    if (Fl::event_x() < x() + LEGEND_BOX + 6)
      AutomationShowLine(line_, !AutomationLineShown(line_));
    else
      AutomationSetFocus(line_);
    return 1;
  }

 private:
  int line_;
};

int AutomationLegendAt(int x, int y, bool* on_box) {
  for (int k = 1; k <= AUTOMATION_LINES; k++) {
    Fl_Box* b = Legend[k - 1];
    if (x >= b->x() && x < b->x() + b->w() && y >= b->y() && y < b->y() + b->h()) {
      *on_box = x < b->x() + LEGEND_BOX + 6;
      return k;
    }
  }
  return 0;
}

// Width of a text in the legend's font; without a display, an estimate.
static int TextWidth(const char* text, int size) {
  if (!text) return 0;
  if (!fl_display) return int(strlen(text)) * size * 6 / 10;
  fl_font(FL_HELVETICA_BOLD, size);
  return int(fl_width(text));
}

// Places the plot, the legend and what is under it in the window: the
// legend's entries as wide as their names, in rows as many as they need
// (the plot gives up the height of the rows beyond three), so that no name
// is cut.
static void Layout() {
  Fl_Double_Window* w = AutomationWindow;
  if (!w || !Plot) return;
  const int width = w->w() - 2 * PLOT_X;
  int at[AUTOMATION_LINES][3];  // x, row, width of each entry
  int x = 0, row = 0;
  for (int k = 1; k <= AUTOMATION_LINES; k++) {
    int ew = std::min(width, LEGEND_BOX + 14 + TextWidth(Legend[k - 1]->label(), 11));
    if (x > 0 && x + ew > width) row++, x = 0;
    at[k - 1][0] = x, at[k - 1][1] = row, at[k - 1][2] = ew;
    x += ew + 4;
  }
  const int rows = std::max(int(LEGEND_ROWS), row + 1);
  const int plot_h = std::max(int(MIN_PLOT_H),
                              w->h() - PLOT_Y - BELOW_PLOT - (rows - LEGEND_ROWS) * LEGEND_ROW);
  Plot->resize(PLOT_X, PLOT_Y, width, plot_h);
  const int legend_y = PLOT_Y + plot_h + LEGEND_GAP;
  for (int k = 1; k <= AUTOMATION_LINES; k++)
    Legend[k - 1]->resize(PLOT_X + at[k - 1][0], legend_y + at[k - 1][1] * LEGEND_ROW,
                          at[k - 1][2], LEGEND_H);
  const int readout_y = legend_y + rows * LEGEND_ROW;
  Readout->resize(PLOT_X, readout_y, width - 110, READOUT_H);
  FitButton->resize(PLOT_X + width - 100, readout_y, 100, READOUT_H);
  const int fields_y = readout_y + READOUT_H + FIELDS_GAP;
  Fl_Value_Input* fields[] = {PointTime, PointLevel, PointRamp, PointShape};
  for (int i = 0; i < 4; i++) fields[i]->resize(PLOT_X + 100 + i * 200, fields_y, 70, FIELD_H);
  PlayButton->resize(PLOT_X, fields_y + FIELD_H + PLAY_GAP, PLAY_W, PLAY_H);
  w->redraw();
}

class AutomationWin : public Fl_Double_Window {
 public:
  AutomationWin(int w, int h, const char* l) : Fl_Double_Window(w, h, l) {}
  void resize(int x, int y, int w, int h) override {
    Fl_Double_Window::resize(x, y, w, h);
    Layout();
  }
  void show() override {
    Fl_Double_Window::show();
    Layout();   // the names measured in the display's font
  }
};

// --- The mouse -------------------------------------------------------------

bool AutomationHandleAt(int x, int y, int* line, int* row) {
  // The focus line first: its handles are drawn on top.
  bool found = false;
  for (int pass = 0; pass < 2 && !found; pass++) {
    int best = HANDLE_HIT * HANDLE_HIT * 2 + 1;
    for (int k = 1; k <= AUTOMATION_LINES; k++) {
      if ((k == Focus) != (pass == 0) || !AutomationLineShown(k)) continue;
      for (int r = 0; r < NUM_ROWS; r++) {
        int e;
        double s;
        if (!PointOf(k, r, &e, &s)) continue;
        double dx = AutomationXOfSeconds(s) - x, dy = AutomationYOfDb(Volume[e]) - y;
        if (std::fabs(dx) > HANDLE_HIT || std::fabs(dy) > HANDLE_HIT) continue;
        int d = int(dx * dx + dy * dy);
        if (d <= best) best = d, *line = k, *row = r, found = true;  // the one drawn on top
      }
    }
  }
  return found;
}

bool AutomationRampEndAt(int x, int y, int* row) {
  if (!AutomationLineShown(Focus)) return false;
  for (int r = 0; r < NUM_ROWS; r++) {
    int e;
    double s, ex, ey;
    if (PointOf(Focus, r, &e, &s) && RampEndXY(e, s, &ex, &ey) &&
        std::fabs(ex - x) <= HANDLE_HIT && std::fabs(ey - y) <= HANDLE_HIT) {
      *row = r;
      return true;
    }
  }
  return false;
}

bool AutomationSelected(int* line, int* row) {
  *line = SelLine, *row = SelRow;
  return SelLine != 0;
}

// The shown line whose curve passes within a few pixels of x, y (the focus
// first, then the nearest); 0 when none does.
static int LineAt(int x, int y) {
  int found = 0;
  double best = LINE_HIT + 1;
  for (int k = 1; k <= AUTOMATION_LINES; k++) {
    if (!AutomationLineShown(k)) continue;
    double d = std::fabs(AutomationYOfDb(AutomationLineDb(k, AutomationSecondsOfX(x), false)) - y);
    if (d <= LINE_HIT && (d < best || k == Focus)) best = k == Focus ? -1 : d, found = k;
  }
  return found;
}

double AutomationSnap(double t, bool snap) {
  if (snap && std::isfinite(t)) {
    double best = SNAP_PIXELS / ViewScale, to = t;
    auto Try = [&](double c) {
      if (std::fabs(c - t) <= best) best = std::fabs(c - t), to = c;
    };
    Try(std::round(t));
    for (int r = 0; r < NUM_ROWS; r++)
      if (IndexActiveArray[r] == 1 && std::isfinite(RowSeconds(r))) Try(RowSeconds(r));
    t = to;
  }
  return std::round(t * 1000) / 1000;
}

// A line's name: the channel number (or sub, vca, master) and its name.
static std::string LineName(int k) {
  char name[NAME_LEN];
  CopyField(name, sizeof name, NameBuffer[LineSlot[k - 1]]);
  const char* what = k == 11 ? "sub" : k == 12 ? "vca" : k == 13 ? "master" : nullptr;
  return (what ? what : std::to_string(LineSlot[k - 1])) + " " + name;
}

const char* AutomationReadoutAt(int x, int y) {
  char time[32];
  FormatTime(AutomationSecondsOfX(x), time, sizeof time);
  int n = snprintf(ReadoutText, sizeof ReadoutText, "%s   %.1f dB", time, AutomationDbOfY(y));
  int k, r;
  if (AutomationHandleAt(x, y, &k, &r) && n > 0 && n < int(sizeof ReadoutText)) {
    snprintf(ReadoutText + n, sizeof ReadoutText - n, "   time index %d: %s at %.1f dB", r + 1,
             LineName(k).c_str(), Volume[Cell(LineSlot[k - 1], r)]);
  }
  if (Readout) Readout->label(ReadoutText);
  return ReadoutText;
}

// --- Edits, through the Faders window's widgets ------------------------------

// The strips' fields, strip k at k - 1.
#define ORVANE_STRIP_ADDRESS(T, stem, k) &stem##k,
static Fl_Spinner** const kVolumes[] = {ORVANE_STRIPS_13(ORVANE_STRIP_ADDRESS, 0, vol)};
static Fl_Value_Input** const kOffsets[] = {ORVANE_STRIPS_13(ORVANE_STRIP_ADDRESS, 0, ofs)};
static Fl_Value_Input** const kRamps[] = {ORVANE_STRIPS_13(ORVANE_STRIP_ADDRESS, 0, ramp)};
static Fl_Value_Input** const kShapes[] = {ORVANE_STRIPS_13(ORVANE_STRIP_ADDRESS, 0, shape)};
static Fl_Button** const kAutos[] = {ORVANE_STRIPS_13(ORVANE_STRIP_ADDRESS, 0, A)};
#undef ORVANE_STRIP_ADDRESS

// Types a value into a field of the Faders window, as the user would: the
// field's own callback stores it.
template <class W>
static void Enter(W* field, double v) {
  if (field->value() == v) return;
  field->value(v);
  field->do_callback();
}

static double Milliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

// Row r becomes the Faders window's current one.
static void ShowRow(int r) {
  if (CurrentRow() == r) return;
  TimeIndex->value(r + 1);
  TimeIndex->do_callback();
}

// A row's time typed into its three fields (whole minutes and seconds, the
// rest in milliseconds).
static void EnterRowTime(float min, float sec, float msec) {
  GuiMin->value(min);
  GuiSec->value(sec);
  GuiMsec->value(msec);
  GuiSec->do_callback();
}
static void EnterRowSeconds(double t) {
  long long ms = std::llround(std::max(0.0, std::min(1e9, t)) * 1000);
  EnterRowTime(float(ms / 60000), float(ms % 60000 / 1000), float(ms % 1000));
}

// Edits of the selected point on its row, shown in the Faders window: its
// level, its start (through its offset), its ramp.
static void EnterLevel(double db) {
  Enter(*kVolumes[SelLine - 1], std::max(kSilentDb, std::min(12.0, std::round(db * 10) / 10)));
}
static void EnterStart(double t) { Enter(*kOffsets[SelLine - 1], Milliseconds(t - RowSeconds(SelRow))); }
static void EnterRamp(double seconds) { Enter(*kRamps[SelLine - 1], std::max(0.0, Milliseconds(seconds))); }

static void Select(int k, int r) {
  SelLine = k, SelRow = r;
  Focus = k, FocusChosen = true;
  ShowRow(r);
}

bool AutomationSelect(int x, int y, int state) {
  Dragging = DRAG_NONE;
  int k = Focus, r;
  bool ramp = AutomationRampEndAt(x, y, &r);
  if (!ramp && !AutomationHandleAt(x, y, &k, &r)) {
    if (int line = LineAt(x, y)) AutomationSetFocus(line);
    return false;
  }
  Select(k, r);
  int e = 0;
  PointOf(k, r, &e, &DragStart);
  DragFromX = x, DragFromY = y;
  DragHandleY = AutomationYOfDb(Volume[e]);
  DragOffset = Offset[e];
  DragRowTime[0] = IndexMin[r], DragRowTime[1] = IndexSec[r], DragRowTime[2] = IndexMsec[r];
  LevelMoved = TimeMoved = OffsetMoved = RowMoved = false;
  Dragging = ramp || (state & FL_CTRL) ? DRAG_RAMP : DRAG_POINT;
  BeginAct();   // the drag is one step, ended at the release
  UpdateAutomation();
  return true;
}

double AutomationPlayheadSeconds() { return Playhead; }

void AutomationPlayhead(double seconds) {
  if (seconds == Playhead) return;
  Playhead = seconds;
  if (!Plot) return;
  double first, last;
  AutomationVisibleSpan(&first, &last);
  if (seconds >= 0 && (seconds < first || seconds > last)) {
    ViewStart = seconds - 0.05 * (last - first);
    Fitted = false;
    ClampView();
  }
  Redraw();
}

// A press on the time ruler (below the plot) is where the next Play starts;
// on a handle it selects it; anywhere else it starts dragging the view (and
// on a line makes it the focus).
static void Press(int x, int y, int state) {
  if (y > PlotBottom()) {
    CuePlay(AutomationSecondsOfX(x));
  } else if (!AutomationSelect(x, y, state)) {
    Dragging = DRAG_VIEW;
    DragFromX = x;
    PanStart = ViewStart;
  }
  AutomationReadoutAt(x, y);
}

// A point's drag: up and down its level, left and right its start, each
// once the pointer has gone a few pixels that way; with Shift the row's time
// moves instead of the point's offset (the other undone when Shift changes
// during the drag).
static void DragPoint(int x, int y, int state) {
  LevelMoved = LevelMoved || std::fabs(y - DragFromY) > DEAD_PIXELS;
  TimeMoved = TimeMoved || std::fabs(x - DragFromX) > DEAD_PIXELS;
  if (LevelMoved) EnterLevel(AutomationDbOfY(DragHandleY + y - DragFromY));
  if (!TimeMoved) return;
  double t = AutomationSnap(AutomationSecondsOfX(AutomationXOfSeconds(DragStart) + x - DragFromX),
                            !(state & FL_ALT));
  if (state & FL_SHIFT) {
    if (OffsetMoved) Enter(*kOffsets[SelLine - 1], DragOffset), OffsetMoved = false;
    EnterRowSeconds(t - DragOffset);
    RowMoved = true;
  } else {
    if (RowMoved) EnterRowTime(DragRowTime[0], DragRowTime[1], DragRowTime[2]), RowMoved = false;
    EnterStart(t);
    OffsetMoved = true;
  }
}

void AutomationDrag(int x, int y, int state) {
  if (Dragging == DRAG_POINT || Dragging == DRAG_RAMP) {
    int e;
    double s;
    if (!PointOf(SelLine, SelRow, &e, &s) || CurrentRow() != SelRow) return;
    if (Dragging == DRAG_POINT)
      DragPoint(x, y, state);
    else  // the end of the move follows the pointer
      EnterRamp(AutomationSnap(AutomationSecondsOfX(x), !(state & FL_ALT)) - s);
    UpdateAutomation();
  } else if (Dragging == DRAG_VIEW) {
    ViewStart = PanStart - (x - DragFromX) / ViewScale;
    ClampView();
    Fitted = false;
    Redraw();
  }
  AutomationReadoutAt(x, y);
}

void AutomationRelease() {
  if (Dragging == DRAG_POINT || Dragging == DRAG_RAMP) EndAct(nullptr);
  Dragging = DRAG_NONE;
}

// Whether row r holds nothing: not in use, no cue, no point of any channel.
static bool RowEmpty(int r) {
  if (IndexActiveArray[r] == 1 || CueNameBuffer[r][0]) return false;
  for (int c = 0; c < NUM_SLOTS; c++)
    if (ChanActive[Cell(c, r)] == 1) return false;
  return true;
}

// The row a new point at t seconds goes on: the row in use at that time;
// else the first row in use later than t, which a new row is inserted before
// (*insert); else the row after the last in use, inserted unless empty. -1
// when a new row would push a row in use off the table.
static int RowForPoint(double t, bool* insert) {
  int later = -1, last_used = -1;
  for (int r = 0; r < NUM_ROWS; r++) {
    if (IndexActiveArray[r] != 1) continue;
    double rt = RowSeconds(r);
    if (std::fabs(rt - t) < 0.0005) return *insert = false, r;
    if (rt > t && later < 0) later = r;
    last_used = r;
  }
  int r = later >= 0 ? later : last_used + 1;
  if (r >= NUM_ROWS) return -1;
  *insert = !RowEmpty(r);
  if (*insert && IndexActiveArray[NUM_ROWS - 1] == 1) return -1;
  return r;
}

bool AutomationAddPoint(int x, int y, int state) {
  const int k = Focus;
  if (LineSlot[k - 1] < 0) return false;
  double t = std::max(0.0, AutomationSnap(AutomationSecondsOfX(x), !(state & FL_ALT)));
  bool insert = false;
  int r = RowForPoint(t, &insert);
  if (r < 0) {
    snprintf(tbuffer, TBUF_LEN, "No time index is free for a new point");
    ShowStatus();
    return false;
  }
  BeginAct();
  ShowRow(r);
  if (insert) InsertIndex();
  if (IndexActiveArray[r] != 1) {
    EnterRowSeconds(t);
    IndexActive->value(1);
    IndexActive->do_callback();
  }
  SelLine = k, SelRow = r;
  EnterLevel(AutomationDbOfY(y));
  Enter(*kOffsets[k - 1], 0);
  Enter(*kRamps[k - 1], 0);
  Enter(*kShapes[k - 1], 1);
  Enter(*kAutos[k - 1], 1);
  snprintf(tbuffer, TBUF_LEN, "Point added at time index %d", r + 1);
  ShowStatus();
  EndAct("Add Point");
  UpdateAutomation();
  return true;
}

bool AutomationDeleteSelected() {
  int e;
  double s;
  if (!PointOf(SelLine, SelRow, &e, &s)) return false;
  ShowRow(SelRow);
  Enter(*kAutos[SelLine - 1], 0);
  SelLine = 0;
  UpdateAutomation();
  return true;
}

// A value typed into the selected point's fields.
static void PointFieldTyped(Fl_Widget* w, void*) {
  int e;
  double s, v = static_cast<Fl_Value_Input*>(w)->value();
  if (PointOf(SelLine, SelRow, &e, &s) && std::isfinite(v)) {
    ShowRow(SelRow);
    if (w == PointTime) EnterStart(v);
    else if (w == PointLevel) EnterLevel(v);
    else if (w == PointRamp) EnterRamp(v);
    else Enter(*kShapes[SelLine - 1], v);
  }
  UpdateAutomation();
}

int AutomationPlot::handle(int event) {
  const int x = Fl::event_x(), y = Fl::event_y();
  switch (event) {
    case FL_ENTER:
    case FL_MOVE:
      AutomationReadoutAt(x, y);
      return 1;
    case FL_LEAVE:
      ReadoutText[0] = 0;
      if (Readout) Readout->label(ReadoutText);
      return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    case FL_KEYBOARD:
      if (Fl::event_key() == FL_Delete || Fl::event_key() == FL_BackSpace)
        return AutomationDeleteSelected() ? 1 : 0;
      return 0;
    case FL_PUSH: {
      if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
      take_focus();
      int k, r;
      if (Fl::event_clicks() && !AutomationHandleAt(x, y, &k, &r) && !AutomationRampEndAt(x, y, &r)) {
        Fl::event_clicks(0);
        Dragging = DRAG_NONE;
        AutomationAddPoint(x, y, Fl::event_state());
      } else {
        Press(x, y, Fl::event_state());
      }
      return 1;
    }
    case FL_DRAG:
      AutomationDrag(x, y, Fl::event_state());
      return 1;
    case FL_RELEASE:
      AutomationRelease();
      return 1;
    case FL_MOUSEWHEEL:
      // The wheel zooms around the pointer; sideways, or with Shift, it scrolls.
      if (Fl::event_dx() || (Fl::event_state() & FL_SHIFT))
        AutomationScroll(40.0 * (Fl::event_dx() ? Fl::event_dx() : Fl::event_dy()));
      else if (Fl::event_dy())
        AutomationZoom(std::pow(1.25, -Fl::event_dy()), x);
      AutomationReadoutAt(x, y);
      return 1;
  }
  return Fl_Widget::handle(event);
}

// --- Refresh ----------------------------------------------------------------

// Every edit, undo and recall, and every move of the Faders window's row or
// bank, is announced: the window reads the model again once the event that
// caused it is over (never in the middle of its own drag).
static void RefreshLater(void*) {
  if (AutomationWindow && AutomationWindow->shown()) UpdateAutomation();
}
static void OnEdit(const EditNotice&) {
  Fl::remove_timeout(RefreshLater);
  Fl::add_timeout(0.0, RefreshLater);
}

// The selected point's fields show it, and take input only while there is
// one.
static void UpdatePointFields() {
  int e = 0;
  double s = 0;
  bool on = PointOf(SelLine, SelRow, &e, &s);
  const double values[] = {s, Volume[on ? e : 0], Ramp[on ? e : 0], Shape[on ? e : 0]};
  Fl_Value_Input* fields[] = {PointTime, PointLevel, PointRamp, PointShape};
  for (int i = 0; i < 4; i++) {
    fields[i]->value(on ? values[i] : 0);
    if (on) fields[i]->activate();
    else fields[i]->deactivate();
  }
}

void UpdateAutomation() {
  if (!Plot) return;
  ReadModel();
  if (Fitted) AutomationFit();
  else ClampView();
  KeepCurrentRowInView();
  for (int k = 1; k <= AUTOMATION_LINES; k++) {
    int c = LineSlot[k - 1];
    char* text = LegendText[k - 1];
    if (c < 0) {
      snprintf(text, sizeof LegendText[0], "%d (none)", k);
    } else {
      int slots[1 + NUM_VCAS];
      bool vca = k <= 10 && ChannelLevelSlots(c, slots) > 1;
      snprintf(text, sizeof LegendText[0], "%s%s", LineName(k).c_str(),
               vca ? " (dashed: with its VCAs)" : "");
    }
    // The entry shows a file's name without its folders; the tooltip all of it.
    const char* slash = k <= 10 ? strrchr(text, '/') : nullptr;
    Legend[k - 1]->copy_label(slash ? (std::to_string(c) + " " + (slash + 1)).c_str() : text);
    Legend[k - 1]->tooltip(text);
  }
  UpdatePointFields();
  Layout();
}

// --- The window -------------------------------------------------------------

Fl_Double_Window* make_window8() {
  Fl_Double_Window* w = new AutomationWin(WIN_W, WIN_H, "Automation");
  w->color((Fl_Color)97);
  Plot = new AutomationPlot(PLOT_X, PLOT_Y, WIN_W - 2 * PLOT_X, WIN_H - PLOT_Y - BELOW_PLOT);
  for (int k = 1; k <= AUTOMATION_LINES; k++) {
    Fl_Box* o = Legend[k - 1] = new LegendEntry(PLOT_X, 0, 100, LEGEND_H, k);
    o->labelsize(11);
  }
  Readout = new Fl_Box(PLOT_X, 0, 100, READOUT_H);
  Readout->labelsize(12);
  Readout->align(Fl_Align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP));
  Fl_Button* fit = FitButton = new Fl_Button(PLOT_X, 0, 100, READOUT_H, "Whole mix");
  fit->labelsize(12);
  fit->tooltip("Show the whole mix (mouse wheel zooms, dragging scrolls)");
  fit->callback([](Fl_Widget*, void*) { AutomationFit(); Redraw(); });
  // The selected point's fields.
  static const char* const kFieldLabels[] = {"point time (s)", "level (dB)", "ramp (s)", "shape"};
  Fl_Value_Input** fields[] = {&PointTime, &PointLevel, &PointRamp, &PointShape};
  for (int i = 0; i < 4; i++) {
    Fl_Value_Input* o = *fields[i] = new Fl_Value_Input(PLOT_X, 0, 70, FIELD_H, kFieldLabels[i]);
    o->labelsize(12);
    o->labelcolor((Fl_Color)175);   // as the Faders window's header labels
    o->textsize(12);
    o->step(i == 1 ? 0.1 : 0.001);
    o->when(Fl_When(FL_WHEN_RELEASE | FL_WHEN_ENTER_KEY));
    o->callback(PointFieldTyped);
    o->tooltip("The selected point (click its handle); type a value and press Enter");
  }
  PlayButton = MakePlayButton(PLOT_X, 0, PLAY_W, PLAY_H);
  w->end();
  w->resizable(Plot);
  w->size_range(WIN_W / 2, WIN_H / 2 + 160);
  AutomationWindow = w;
  OnEnvelopeArrived(UpdateAutomation);
  ListenToEdits(OnEdit);
  Layout();
  UpdatePointFields();
  return w;
}
