// How every number field of the windows takes what is typed: a value field
// or spinner selects its whole text when it gets the focus, commits on Enter
// and Tab (or when the focus leaves it), refuses text that is not a number
// with a cue and a report, and afterwards shows the value the model holds.
// The effect and reverb sliders take typed values too, in an entry opened
// over their value box, and add fine dragging, arrow-key steps and a reset
// to their default.
//
// Nothing here stores a value itself: a typed value is set on its widget and
// the widget's own callback stores it, as a click or a drag would, so that
// every edit stays one undo step.
#include "app.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Slider.H>

#include "../model/model.h"

Fl_Input* SliderEntry;

// A value field or spinner: the text field it is typed into, and its
// colour as built (a refused text changes it until the field is used again).
struct Field {
  Fl_Input* input;
  Fl_Widget* owner;
  Fl_Color color;
  bool typed;          // typed into since the last commit
};
static const int MAX_FIELDS = 160;
static Field fields[MAX_FIELDS];
static int num_fields = 0;

// A slider and its default, the value it shows of a model just reset.
struct Slider {
  Fl_Value_Slider* widget;
  double initial;
};
static const int MAX_SLIDERS = 64;
static Slider sliders[MAX_SLIDERS];
static int num_sliders = 0;

static const Fl_Color kRefusedColor = fl_rgb_color(255, 196, 196);
static const int kValueBox = 35;        // the value box at a horizontal slider's left
static const double kFineDrag = 0.1;    // Shift+drag: a tenth of a plain drag's speed

// --- Numbers -----------------------------------------------------------------

bool ParseNumber(const char* text, double* value) {
  if (!text) return false;
  char* end = nullptr;
  double v = strtod(text, &end);
  if (end == text) return false;
  while (isspace((unsigned char)*end)) end++;
  if (*end || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Not a number: the report names the text (cut) and the value kept.
static void Refuse(const char* text, const char* kept) {
  snprintf(tbuffer, TBUF_LEN, "Not a number: \"%.40s\"; the value stays %s", text, kept);
  ShowStatusWarning();
}

static void SelectAll(Fl_Input* in) { in->position(in->size(), 0); }

// --- Value fields and spinners -------------------------------------------------

// The owner's value as its text field shows it.
static void ShowStored(const Field& f) {
  if (auto* v = dynamic_cast<Fl_Value_Input*>(f.owner)) {
    char text[128];
    v->format(text);
    v->input.value(text);
  } else if (auto* s = dynamic_cast<Fl_Spinner*>(f.owner)) {
    s->value(s->value());
  }
  f.input->clear_changed();   // shown, not typed: leaving the field commits nothing
  if (Fl::focus() == f.input) SelectAll(f.input);
}

static void Commit(Field& f) {
  f.typed = false;
  double v;
  if (!ParseNumber(f.input->value(), &v)) {
    std::string typed = f.input->value();
    ShowStored(f);
    f.input->color(kRefusedColor);
    f.input->redraw();
    Refuse(typed.c_str(), f.input->value());
    return;
  }
  f.input->color(f.color);
  auto* s = dynamic_cast<Fl_Spinner*>(f.owner);
  auto* valuator = dynamic_cast<Fl_Valuator*>(f.owner);
  // Rounded to the field's step, so that it shows what it holds.
  double step = s ? s->step() : valuator->step();
  if (step > 0) v = std::round(v / step) * step;
  if (s)   // as the spinner's own arrows: held in its range
    v = v < s->minimum() ? s->minimum() : v > s->maximum() ? s->maximum() : v;
  // The value shown again (a refresh, the focus leaving) is no edit.
  if (v != (s ? s->value() : valuator->value())) {
    if (s)
      s->value(v);
    else
      valuator->value(v);
    f.owner->do_callback();
  }
  // What the edit stored, or kept when it refused the value.
  UpdateWindow(static_cast<Fl_Double_Window*>(f.owner->window()));
  ShowStored(f);
}

static bool IsEnter() {
  return Fl::event() == FL_KEYBOARD &&
         (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter);
}

// The text field's callback, run when its when() says (a value field hands
// it its own, which may be every change): a commit only on Enter or when the
// focus has left, never on a text still being typed.
static void CommitField(Fl_Widget*, void* data) {
  Field& f = fields[reinterpret_cast<intptr_t>(data)];
  if (Fl::focus() != f.input || IsEnter())
    Commit(f);
  else
    f.typed = true;   // leaving the field commits it
}

static void AddField(Fl_Input* input, Fl_Widget* owner) {
  if (num_fields == MAX_FIELDS) return;
  fields[num_fields] = {input, owner, input->color(), false};
  input->callback(CommitField, reinterpret_cast<void*>((intptr_t)num_fields));
  num_fields++;
}

static Field* FieldOf(const Fl_Widget* input) {
  for (int i = 0; i < num_fields && input; i++)
    if (fields[i].input == input) return &fields[i];
  return nullptr;
}

// --- Sliders -------------------------------------------------------------------

static Slider* SliderOf(const Fl_Widget* w) {
  for (int i = 0; i < num_sliders; i++)
    if (sliders[i].widget == w) return &sliders[i];
  return nullptr;
}

static Fl_Value_Slider* entry_slider;   // the slider the entry is open for

// Sets a slider to v (rounded to its step and held in its range) and stores
// it through its callback.
static void SetSlider(Fl_Value_Slider* s, double v) {
  s->value(s->clamp(s->round(v)));
  s->redraw();
  s->do_callback();
}

static void CommitSliderEntry(Fl_Widget*, void*) {
  Fl_Value_Slider* s = entry_slider;
  if (!s) return;
  entry_slider = nullptr;   // hiding the entry unfocuses it: no second commit
  std::string typed = SliderEntry->value();
  bool keep_focus = Fl::focus() == SliderEntry;
  SliderEntry->hide();
  if (s->window()) s->window()->redraw();
  if (keep_focus) Fl::focus(s);
  double v;
  if (!ParseNumber(typed.c_str(), &v)) {
    char kept[64];
    s->format(kept);
    Refuse(typed.c_str(), kept);
    return;
  }
  SetSlider(s, v);
  UpdateWindow(static_cast<Fl_Double_Window*>(s->window()));
}

void EditSliderValue(Fl_Value_Slider* s, const char* typed) {
  if (!s || !s->window()) return;
  if (!SliderEntry) {
    Fl_Group* current = Fl_Group::current();
    Fl_Group::current(nullptr);
    SliderEntry = new Fl_Input(0, 0, 10, 10);
    Fl_Group::current(current);
    SliderEntry->callback(CommitSliderEntry);
    SliderEntry->when(FL_WHEN_ENTER_KEY_ALWAYS | FL_WHEN_RELEASE_ALWAYS);
  }
  if (entry_slider) CommitSliderEntry(SliderEntry, nullptr);
  char shown[64];
  s->format(shown);
  s->window()->add(SliderEntry);
  SliderEntry->resize(s->x(), s->y(), kValueBox + 15, s->h());
  SliderEntry->textsize(s->textsize() + 1);
  SliderEntry->value(typed ? typed : shown);
  entry_slider = s;
  SliderEntry->show();
  if (s->window()->shown()) SliderEntry->take_focus();
  if (typed)
    SliderEntry->position(SliderEntry->size());
  else
    SelectAll(SliderEntry);
  SliderEntry->redraw();
}

// Shift+drag: the slider and where the drag began.
static struct {
  Fl_Value_Slider* slider;
  int x0;
  double v0;
} fine;

static Fl_Value_Slider* SliderUnderMouse(Fl_Window* window) {
  for (int i = 0; i < num_sliders; i++) {
    Fl_Value_Slider* s = sliders[i].widget;
    if (s->window() == window && s->visible_r() && Fl::event_inside(s)) return s;
  }
  return nullptr;
}

// The keys of a focused slider: the arrows step, Enter or the start of a
// number opens the entry.
static int SliderKey(Fl_Value_Slider* s) {
  int key = Fl::event_key();
  if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return 0;
  if (key == FL_Left || key == FL_Right || key == FL_Up || key == FL_Down) {
    double step = s->step() > 0 ? s->step() : (s->maximum() - s->minimum()) / 100;
    SetSlider(s, s->value() + (key == FL_Right || key == FL_Up ? step : -step));
    return 1;
  }
  if (key == FL_Enter || key == FL_KP_Enter) {
    EditSliderValue(s, nullptr);
    return 1;
  }
  const char* text = Fl::event_text();
  if (Fl::event_length() == 1 && strchr("0123456789.-+", text[0])) {
    EditSliderValue(s, text);
    return 1;
  }
  return 0;
}

static int SliderMouse(int event, Fl_Window* window) {
  if (event == FL_PUSH) {
    Fl_Value_Slider* s = SliderUnderMouse(window);
    if (!s || Fl::event_button() != FL_LEFT_MOUSE) return 0;
    bool on_value = Fl::event_x() < s->x() + kValueBox;
    if (Fl::event_clicks() > 0) {      // a double-click
      Fl::event_clicks(0);
      if (on_value)
        EditSliderValue(s, nullptr);
      else
        SetSlider(s, SliderOf(s)->initial);
      return 1;
    }
    if (Fl::event_state() & FL_SHIFT && !on_value) {
      Fl::focus(s);
      fine = {s, Fl::event_x(), s->value()};
      return 1;
    }
    return 0;
  }
  if (!fine.slider) return 0;
  if (event == FL_DRAG || event == FL_MOVE) {   // the pointer moves as a move: no widget was pushed
    Fl_Value_Slider* s = fine.slider;
    double track = s->w() - kValueBox > 10 ? s->w() - kValueBox : 10;
    double v = fine.v0 + (Fl::event_x() - fine.x0) * (s->maximum() - s->minimum()) / track *
                             kFineDrag;
    s->value(s->clamp(s->round(v)));
    s->redraw();
    return 1;
  }
  if (event == FL_RELEASE) {
    Fl_Value_Slider* s = fine.slider;
    fine.slider = nullptr;
    if (s->value() != fine.v0) s->do_callback();
    return 1;
  }
  return 0;
}

// --- Events ----------------------------------------------------------------------

int FieldEvent(int event, Fl_Window* window) {
  Fl_Widget* focus = Fl::focus();
  if (event == FL_KEYBOARD) {
    int key = Fl::event_key();
    Fl_Input_* text = dynamic_cast<Fl_Input_*>(focus);
    bool ctrl = (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META | FL_SHIFT)) == FL_CTRL;
    if (text && ctrl && key == 'a') {   // select all, not the Automation window
      text->position(text->size(), 0);
      return 1;
    }
    if (focus && focus == SliderEntry && key == FL_Escape) {   // leaves the value as it was
      Fl_Value_Slider* s = entry_slider;
      entry_slider = nullptr;
      SliderEntry->hide();
      if (s) Fl::focus(s);
      return 1;
    }
    if (Slider* s = SliderOf(focus)) return SliderKey(s->widget);
    if (Field* f = FieldOf(focus)) {
      if (IsEnter()) Commit(*f);
      return IsEnter();
    }
    return 0;
  }
  if (event == FL_PUSH || event == FL_DRAG || event == FL_MOVE || event == FL_RELEASE)
    return SliderMouse(event, window);
  return 0;
}

// A click or a key moved the focus; a window that gets the focus back from
// the window manager keeps the field as it was.
void FieldFocusMoved(int event, Fl_Widget* before) {
  Fl_Widget* now = Fl::focus();
  if (now == before) return;
  // Typed into and left (Tab, a click elsewhere): committed, whatever its when().
  Field* left = FieldOf(before);
  if (left && (left->typed || left->input->changed())) Commit(*left);
  if (event != FL_PUSH && event != FL_RELEASE && event != FL_KEYBOARD) return;
  if (Field* f = FieldOf(now)) {
    f->input->color(f->color);
    SelectAll(f->input);
    f->input->redraw();
  }
}

// --- Installing --------------------------------------------------------------------

static void Install(Fl_Widget* w) {
  if (auto* v = dynamic_cast<Fl_Value_Input*>(w)) {
    AddField(&v->input, v);
  } else if (auto* s = dynamic_cast<Fl_Spinner*>(w)) {
    AddField(static_cast<Fl_Input*>(s->child(0)), s);
  } else if (auto* s = dynamic_cast<Fl_Value_Slider*>(w)) {
    if (num_sliders < MAX_SLIDERS) sliders[num_sliders++] = {s, s->value()};
  } else if (Fl_Group* g = w->as_group()) {
    for (int i = 0; i < g->children(); i++) Install(g->child(i));
  }
}

// The sliders' defaults are what they show of the model as reset.
void InstallFieldBehaviour() {
  if (num_fields || num_sliders) return;
  UpdateView();
  for (Fl_Double_Window* w : {EffectsWindow, FadersWindow, PrefsWindow, SubWindow, VCAWindow,
                              ReverbWindow, AutomationWindow, ControlWindow})
    if (w) Install(w);
}
