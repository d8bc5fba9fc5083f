// Channel effects: the channel shown in the Effects window (CNL), the store
// operations that copy an effect's widgets into its record, the load step
// that copies the records back, and the Effects and Reverb windows.
#include "effects.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Slider.H>

#include "../app/app.h"
#include "../model/model.h"

Fl_Round_Button* SelectRegularChannel;
Fl_Round_Button* SelectGroupChannel;
Fl_Round_Button* SelectMasterChannel;
Fl_Spinner* RegularNum;
Fl_Spinner* GroupNum;
Fl_Output* NameInEffects;

Fl_Button* FxSwitch[NUM_EFFECTS];
Fl_Value_Slider* FxSlider[NUM_EFFECTS][4];
#define ORVANE_NAME_SWITCH(name, fx) Fl_Button*& name = FxSwitch[fx];
#define ORVANE_NAME_SLIDER(name, fx, k) Fl_Value_Slider*& name = FxSlider[fx][k];
#define ORVANE_DEFINE_SWITCH(name) Fl_Button* name;
#define ORVANE_DEFINE_SLIDER(name) Fl_Value_Slider* name;
ORVANE_FX_SWITCH_NAMES(ORVANE_NAME_SWITCH)
ORVANE_FX_SLIDER_NAMES(ORVANE_NAME_SLIDER)
ORVANE_REVERB_SWITCHES(ORVANE_DEFINE_SWITCH)
ORVANE_REVERB_SLIDERS(ORVANE_DEFINE_SLIDER)
#undef ORVANE_NAME_SWITCH
#undef ORVANE_NAME_SLIDER
#undef ORVANE_DEFINE_SWITCH
#undef ORVANE_DEFINE_SLIDER

// ---------------------------------------------------------------------------
// The tables: the effect grid (the model's table of effects, cell fx at
// column fx % 4 of row fx / 4), the Reverb window, the creation order.

static int SliderCount(int fx) { return Effects[fx].count - 1; }

// Rows of the grid: y of the switch, then y of each slider.
static const int grid_switch_y[3] = {125, 340, 520};
static const int grid_slider_y[3][4] = {{157, 197, 237, 276}, {373, 413, 453}, {553}};

// The Reverb window's widgets in creation order, each with the global it
// stores. A widget that follows the channel is loaded with the channel's
// sends; the others only by the full refresh.
struct ReverbDef {
  Fl_Value_Slider** slider;   // a slider, or
  Fl_Button** sw;             // a switch
  int x, y;
  EffectParam param;          // label, unit, range, step, initial value
  float* value;
  int reverb;                 // FX_REV or FX_TREV: whose store operation
  bool follows_channel;
};

static const ReverbDef reverb_widgets[] = {
  {&rev_rtn, 0, 13, 160, {"master rev return", "dB", -24.0, 0.0, 0.1, 0}, &Prtn[0], FX_REV, true},
  {&trev_rtn, 0, 13, 208, {"master trev return", "dB", -24.0, 0.0, 0.1, 0}, &Ptrtn[0], FX_TREV, true},
  {&rev_size, 0, 155, 160, {"room length (ft)", "ft", 25, 1000, 10, 150}, &Prtn[1], FX_REV, true},
  {&trev_taps, 0, 297, 208, {"tap count", "", 1, 11, 1, 3}, &Ptrtn[2], FX_TREV, true},
  {&trev_size, 0, 155, 208, {"room length (ft)", "ft", 25, 500, 10, 125}, &Ptrtn[1], FX_TREV, true},
  {&Rev_LP1, 0, 155, 47, {"Hz", "Hz", 2000, 12000, 1, 7000}, &Prlp[1], FX_REV, false},
  {&Rev_HP1, 0, 13, 47, {"Hz", "Hz", 60, 1000, 1, 150}, &Prhp[1], FX_REV, false},
  {0, &Rev_LP0, 155, 21, {"Low Pass", "", 0, 0, 0, 0}, &Prlp[0], FX_REV, false},
  {0, &Rev_HP0, 13, 21, {"High Pass", "", 0, 0, 0, 0}, &Prhp[0], FX_REV, false},
  {&rev_width, 0, 297, 47, {"width", "%", 0, 100, 1, 50}, &Prev_width, FX_REV, false},
  {&rev_positionX, 0, 13, 94, {"position: front / back", "%", 0, 100, 1, 37}, &Prev_position[0], FX_REV, false},
  {&rev_positionY, 0, 155, 94, {"position: left / right", "%", 0, 100, 1, 39}, &Prev_position[1], FX_REV, false},
  {&rev_positionZ, 0, 297, 93, {"position: floor / ceiling", "%", 0, 100, 1, 43}, &Prev_position[2], FX_REV, false},
};

// ---------------------------------------------------------------------------
// Model <-> widget conversions.

// An on flag shows as on when it truncates toward zero to a non-zero int
// (0.5 is off, 1.0 and 2.0 are on); not-a-number is off.
static int FlagOn(float v) { return std::fabs(v) >= 1.0f; }
static float SwitchFlag(const Fl_Button* b) { return b->value() ? 1.0f : 0.0f; }

static float* Record(int fx) { return Effects[fx].table + CNL * REC; }

// The whole record of CNL from the widgets of its cell; the sliders are
// stored as they stand, with no clamping.
static void StoreRecord(int fx) {
  float* rec = Record(fx);
  rec[0] = SwitchFlag(FxSwitch[fx]);
  for (int k = 0; k < SliderCount(fx); k++) rec[k + 1] = static_cast<float>(FxSlider[fx][k]->value());
}

static void LoadRecord(int fx) {
  const float* rec = Record(fx);
  FxSwitch[fx]->value(FlagOn(rec[0]));
  for (int k = 0; k < SliderCount(fx); k++) FxSlider[fx][k]->value(rec[k + 1]);
}

static void StoreReverbGlobals(int reverb) {
  for (const ReverbDef& r : reverb_widgets)
    if (r.reverb == reverb)
      *r.value = r.sw ? SwitchFlag(*r.sw) : static_cast<float>((*r.slider)->value());
}

static void LoadReverbGlobals(bool follows_channel, int reverb) {
  for (const ReverbDef& r : reverb_widgets) {
    if (r.follows_channel != follows_channel || (follows_channel && r.reverb != reverb))
      continue;
    if (r.sw)
      (*r.sw)->value(FlagOn(*r.value));
    else
      (*r.slider)->value(*r.value);
  }
}

// The records in the load order; after each send, the returns of its reverb.
void UpdateEffects() {
  if (CNL >= 0 && CNL < NUM_SLOTS) NameInEffects->value(NameBuffer[CNL]);
  int order[NUM_EFFECTS];
  for (int i = 0, n = EffectsInOrder(&EffectDef::loadOrder, order); i < n; i++) {
    LoadRecord(order[i]);
    if (Effects[order[i]].send) LoadReverbGlobals(true, order[i]);
  }
}

void UpdateReverbSettings() { LoadReverbGlobals(false, 0); }

// ---------------------------------------------------------------------------
// The store operation: the whole record of an effect for CNL from its
// widgets (a send's store takes every global of its reverb too, whichever of
// its widgets changed), the status field emptied.
static void StoreEffect(int fx) {
  StoreRecord(fx);
  if (Effects[fx].send) StoreReverbGlobals(fx);
  ClearStatus();
  Edited();
}

// ---------------------------------------------------------------------------
// Channel selection.

// Truncates toward zero and clamps to lo..hi; not-a-number gives lo.
static int TruncClamp(double v, int lo, int hi) {
  if (std::isnan(v) || v < lo) return lo;
  if (v > hi) return hi;
  return static_cast<int>(v);
}

// CNL from the selection buttons and spinners; a later test that holds
// overrides an earlier one. A submix number outside 1..8 is clamped (and,
// from the spinners' own callback, the spinner is set back in range).
static void SelectChannel(bool reset_group) {
  if (SelectRegularChannel->value())
    CNL = TruncClamp(RegularNum->value(), 1, NUM_INPUTS);
  if (SelectGroupChannel->value()) {
    double g = GroupNum->value() + 127.0;
    CNL = TruncClamp(g, GroupSlot(1), GroupSlot(NUM_GROUPS));
    if (reset_group && !(g >= GroupSlot(1) && g < GroupSlot(NUM_GROUPS) + 1))
      GroupNum->value(CNL - 127);
  }
  if (SelectMasterChannel->value()) CNL = 0;
}

static void ShowChannel(bool reset_group) {
  SelectChannel(reset_group);
  UpdateEffects();
}

// The three selection buttons stay exclusive; switching one off falls back
// to "Channel".
static void Exclusive(Fl_Round_Button* own) {
  Fl_Round_Button* const buttons[] = {SelectRegularChannel, SelectGroupChannel,
                                      SelectMasterChannel};
  if (own->value() == 1) {
    for (Fl_Round_Button* b : buttons)
      if (b != own) b->value(0);
  } else {
    SelectRegularChannel->value(1);
  }
}

static void ChangeChannel() { ShowChannel(true); }
static void ChangetoRegular() { Exclusive(SelectRegularChannel); ShowChannel(false); }
static void ChangetoGroup() { Exclusive(SelectGroupChannel); ShowChannel(false); }
static void ChangetoMaster() { Exclusive(SelectMasterChannel); ShowChannel(false); }

// ---------------------------------------------------------------------------
// The Effects window.

// Runs the store operation of the effect whose index is the widget's user
// data.
static void RunStore(Fl_Widget*, void* fx) { StoreEffect(int(reinterpret_cast<intptr_t>(fx))); }

// The unit and the range of a slider, and how to set it. The
// sliders labelled with their unit alone are named by what they set.
static void SliderTooltip(Fl_Value_Slider* o, const EffectParam& s) {
  const char* name = !strcmp(s.label, "Hz") ? "frequency" : !strcmp(s.label, "dB") ? "gain" : s.label;
  bool ratio = !strcmp(s.unit, ":1");
  const char* unit = ratio ? "" : s.unit;
  const char* in = unit[0] && !strstr(name, unit) ? " in " : "";
  const char* space = unit[0] ? " " : "";
  char tip[320];
  snprintf(tip, sizeof tip,
           "%s%s%s: %g to %g%s%s%s\n"
           "Double-click the value or type a number to enter one; arrow keys step;\n"
           "Shift+drag moves finely; double-click the track for the default.",
           name, in, in[0] ? unit : "", s.lo, s.hi, space, unit, ratio ? " (x:1)" : "");
  o->copy_tooltip(tip);
}

// A slider or switch whose callback stores effect fx.
static Fl_Value_Slider* MakeSlider(int x, int y, const EffectParam& s, intptr_t fx) {
  Fl_Value_Slider* o = new Fl_Value_Slider(x, y, 100, 20, s.label);
  o->type(FL_HOR_SLIDER);
  o->labelsize(10);
  o->labelcolor((Fl_Color)215);
  o->minimum(s.lo);
  o->maximum(s.hi);
  o->step(s.step);
  o->value(s.initial);
  o->callback(RunStore, reinterpret_cast<void*>(fx));
  o->when(FL_WHEN_RELEASE);
  SliderTooltip(o, s);
  return o;
}

static Fl_Button* MakeSwitch(int x, int y, int h, const char* label, intptr_t fx) {
  Fl_Button* o = new Fl_Button(x, y, 100, h, label);
  o->type(FL_TOGGLE_BUTTON);
  o->box(FL_ROUND_UP_BOX);
  o->down_box(FL_ROUND_DOWN_BOX);
  o->selection_color((Fl_Color)229);
  o->labelsize(11);
  o->callback(RunStore, reinterpret_cast<void*>(fx));
  return o;
}

static void BuildCellSliders(int fx) {
  int column = fx % 4, row = fx / 4;
  for (int k = 0; k < SliderCount(fx); k++)
    FxSlider[fx][k] = MakeSlider(31 + 120 * column, grid_slider_y[row][k], Effects[fx].params[k], fx);
}

static void BuildCellSwitch(int fx) {
  int column = fx % 4, row = fx / 4;
  FxSwitch[fx] = MakeSwitch(30 + 120 * column, grid_switch_y[row], 20, Effects[fx].label, fx);
}

static void BuildMixButton() {
  Fl_Button* o = new Fl_Button(271, 58, 80, 24, "Mix");
  o->box(FL_ROUND_UP_BOX);
  o->down_box(FL_ROUND_UP_BOX);
  o->labelsize(12);
  o->shortcut(FL_CTRL + 'm');
  o->callback(Call<Mix>);
}

static void BuildNameField() {
  NameInEffects = new Fl_Output(271, 22, 150, 18);
  NameInEffects->textsize(12);
}

// Creation order, which is also the keyboard navigation order: the sliders
// of the dynamics and equaliser rows, Mix, the name, the sliders of the
// high pass and effects gain, their switches and those of the two rows
// above, then the sends' sliders and switches.
enum BuildWhat { SLIDERS, SWITCHES, MIX_BUTTON, NAME_FIELD };
struct BuildStep {
  BuildWhat what;
  int first, last;   // cells first..last - 1
};
static const BuildStep effects_build_order[] = {
  {SLIDERS, FX_COMP, FX_HP}, {MIX_BUTTON, 0, 0}, {NAME_FIELD, 0, 0},
  {SLIDERS, FX_HP, FX_REV}, {SWITCHES, FX_COMP, FX_REV}, {SLIDERS, FX_REV, NUM_EFFECTS},
  {SWITCHES, FX_REV, NUM_EFFECTS},
};

struct SelectDef {
  Fl_Round_Button** widget;
  const char* label;
  int y;
  Fl_Callback* callback;
};
static const SelectDef select_buttons[] = {
  {&SelectRegularChannel, "Channel", 24, Call<ChangetoRegular>},
  {&SelectGroupChannel, "Submix", 52, Call<ChangetoGroup>},
  {&SelectMasterChannel, "Master", 81, Call<ChangetoMaster>},
};

static Fl_Spinner* MakeSpinner(int y, const char* label, int maximum) {
  Fl_Spinner* o = new Fl_Spinner(190, y, 40, 20, label);
  o->labelcolor((Fl_Color)215);
  o->textsize(12);
  o->minimum(1);
  o->maximum(maximum);
  o->step(1);
  o->value(1);
  o->callback(Call<ChangeChannel>);
  return o;
}

Fl_Double_Window* make_window1() {
  Fl_Double_Window* w = new Fl_Double_Window(520, 620, "Effects");
  w->box(FL_UP_BOX);
  w->color((Fl_Color)97);
  w->selection_color(FL_WHITE);
  for (const SelectDef& s : select_buttons) {
    Fl_Round_Button* o = new Fl_Round_Button(30, s.y, 70, 15, s.label);
    o->type(FL_TOGGLE_BUTTON);
    o->down_box(FL_DOWN_BOX);
    o->labelcolor((Fl_Color)215);
    o->callback(s.callback);
    *s.widget = o;
  }
  SelectRegularChannel->value(1);
  RegularNum = MakeSpinner(22, "Channel", 110);
  GroupNum = MakeSpinner(58, "Submix", NUM_GROUPS);
  for (const BuildStep& step : effects_build_order) {
    switch (step.what) {
      case SLIDERS:
        for (int fx = step.first; fx < step.last; fx++) BuildCellSliders(fx);
        break;
      case SWITCHES:
        for (int fx = step.first; fx < step.last; fx++) BuildCellSwitch(fx);
        break;
      case MIX_BUTTON: BuildMixButton(); break;
      case NAME_FIELD: BuildNameField(); break;
    }
  }
  w->end();
  return w;
}

// ---------------------------------------------------------------------------
// The Reverb window.

Fl_Double_Window* make_window7() {
  Fl_Double_Window* w = new Fl_Double_Window(410, 255, "Reverb");
  w->color((Fl_Color)97);
  for (const ReverbDef& r : reverb_widgets) {
    if (r.sw) {
      *r.sw = MakeSwitch(r.x, r.y, 19, r.param.label, r.reverb);
    } else {
      *r.slider = MakeSlider(r.x, r.y, r.param, r.reverb);
    }
  }
  w->end();
  return w;
}
