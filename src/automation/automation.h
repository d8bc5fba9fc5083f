// The Automation window: the level in dB against time of the Faders
// window's current bank (ten input channels, the submix, the VCA and the
// master), drawn from the fader automation's own levels (src/levels), with
// a handle on every point, the rows in use as time lines, the focus
// channel's wave file peak envelope underneath, zoom and scroll in time, and
// the points edited with the mouse through the Faders window's own widgets.
#ifndef ORVANE_AUTOMATION_H
#define ORVANE_AUTOMATION_H

class Fl_Double_Window;
class Fl_Value_Input;

// Builds the window (hidden) and returns it; AutomationWindow holds it.
Fl_Double_Window* make_window8();

// The selected point's fields under the plot: its time (the second its move
// starts), level (dB), ramp (s) and shape. Typing a value edits the point.
extern Fl_Value_Input* PointTime;
extern Fl_Value_Input* PointLevel;
extern Fl_Value_Input* PointRamp;
extern Fl_Value_Input* PointShape;

// Refresh: reads the model again (levels, rows, names, the current row and
// bank), keeps the current row's time in view and redraws. Never changes the
// model. Also runs by itself after any event that changed what the window
// shows.
void UpdateAutomation();

// --- The view's logic, reachable without a display -----------------------

// Lines are the Faders window's strips: 1..10 the bank's input channels, 11
// its submix, 12 its VCA, 13 the master.
enum { AUTOMATION_LINES = 13 };

// Level in dB of line k at a time in seconds, as the render applies it:
// effective true adds the channel's VCAs (input channels only). NaN when
// the strip shows no channel.
double AutomationLineDb(int k, double seconds, bool effective);

// The frames per second the levels are built with (the sources' rate once
// a wave file of the bank has been read, else 48000).
double AutomationRate();

// Pixel mapping of the plot, in window coordinates. The level scale is a
// fader's: at least 10 pixels a dB from +6 to -12 dB at the window's first
// size, closer and closer below, silence (-144 dB) at the bottom.
double AutomationXOfSeconds(double seconds);
double AutomationSecondsOfX(double x);
double AutomationYOfDb(double db);
double AutomationDbOfY(double y);

// Zoom by factor (> 1 in) around window x; scroll by dx pixels; back to the
// whole mix. The visible time span, for the tests.
void AutomationZoom(double factor, double x);
void AutomationScroll(double dx);
void AutomationFit();
void AutomationVisibleSpan(double* first, double* last);

// The focus line: drawn bold with its handles on top, the one a double-click
// adds a point to. Until one is chosen (a click on its line or legend entry,
// or on its strip in the Faders window) and again when the bank changes, the
// first line of the bank that has a point, else strip 1.
int AutomationFocus();
void AutomationSetFocus(int k);
// Whether line k is drawn: lines without a point are hidden unless asked
// for (the box of their legend entry); the focus always shows.
bool AutomationLineShown(int k);
void AutomationShowLine(int k, bool shown);
// The legend entry at window x, y (its line, 0 for none), and whether x is
// on its box (which shows or hides the line) rather than its name.
int AutomationLegendAt(int x, int y, bool* on_box);

// The handle at window x, y: its line and row; false when none is there.
// The focus line's handles come first, as they are drawn on top.
bool AutomationHandleAt(int x, int y, int* line, int* row);
// The end of a focus point's move at window x, y (drawn when its ramp
// leaves room for it): its row; false when none is there.
bool AutomationRampEndAt(int x, int y, int* row);
// The selected point (its line and row); false when none is.
bool AutomationSelected(int* line, int* row);

// A time in seconds snapped to the rows' times and whole seconds within a
// few pixels (Alt: no snap), then to the millisecond the time fields keep.
double AutomationSnap(double seconds, bool snap);

// A press at window x, y with the keyboard state (FL_SHIFT, FL_ALT, FL_CTRL):
// on a handle, its point is selected, its line becomes the focus, its row
// the Faders window's current one, and a drag of the point begins (true);
// with Ctrl, or on the end of a move, a drag of its ramp. Elsewhere a press
// on a line makes it the focus, and starts dragging the view.
bool AutomationSelect(int x, int y, int state = 0);
// A drag to window x, y: of the selected point, up and down its level, left
// and right its time (its offset; with Shift its row's time); of the end of
// its move, its ramp; else of the view. A drag is one undo step.
void AutomationDrag(int x, int y, int state = 0);
void AutomationRelease();
// A double-click at window x, y: a point for the focus line at that time
// and level, on the row in use at that exact time, else on a new row
// inserted in time order. One undo step. False when it cannot be added.
bool AutomationAddPoint(int x, int y, int state = 0);
// Delete: the selected point's "auto" goes off. False when none is selected.
bool AutomationDeleteSelected();

// m:ss.mmm (fewer decimals when asked).
void FormatTime(double t, char* out, unsigned long n, int decimals = 3);

// The playback's position (negative: stopped), drawn as the playhead; the
// view scrolls to keep it in sight.
void AutomationPlayhead(double seconds);
double AutomationPlayheadSeconds();

// The readout under the plot for the pointer at window x, y: the time and
// level there, and the point when it is over a handle.
const char* AutomationReadoutAt(int x, int y);

#endif
