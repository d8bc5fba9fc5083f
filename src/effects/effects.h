// Channel effects: channel selection, effect records, the Effects window and
// the Reverb window.
#ifndef ORVANE_EFFECTS_H
#define ORVANE_EFFECTS_H

class Fl_Button;
class Fl_Double_Window;
class Fl_Output;
class Fl_Round_Button;
class Fl_Spinner;
class Fl_Value_Slider;

#include "../model/model.h"

extern Fl_Round_Button* SelectRegularChannel;
extern Fl_Round_Button* SelectGroupChannel;
extern Fl_Round_Button* SelectMasterChannel;
extern Fl_Spinner* RegularNum;
extern Fl_Spinner* GroupNum;
extern Fl_Output* NameInEffects;

// The effect grid of the Effects window, one cell an effect of the model's
// table: its switch and the sliders of slots 1.. of its record.
extern Fl_Button* FxSwitch[NUM_EFFECTS];
extern Fl_Value_Slider* FxSlider[NUM_EFFECTS][4];

// Their names.
#define ORVANE_FX_SWITCH_NAMES(X)                                                        \
  X(comp0, FX_COMP) X(rms0, FX_RMS) X(nlc0, FX_NLC) X(lim0, FX_LIM)                      \
  X(lshelf0, FX_LSHELF) X(band1_0, FX_BAND1) X(band2_0, FX_BAND2) X(hshelf0, FX_HSHELF)  \
  X(hpass0, FX_HP) X(fxg0, FX_FXG) X(rev_state, FX_REV) X(trev_state, FX_TREV)
#define ORVANE_FX_SLIDER_NAMES(X)                                                        \
  X(comp1, FX_COMP, 0) X(comp2, FX_COMP, 1) X(comp3, FX_COMP, 2) X(comp4, FX_COMP, 3)    \
  X(rms1, FX_RMS, 0) X(rms2, FX_RMS, 1) X(rms3, FX_RMS, 2) X(rms4, FX_RMS, 3)            \
  X(nlc1, FX_NLC, 0) X(nlc2, FX_NLC, 1) X(nlc3, FX_NLC, 2) X(lim1, FX_LIM, 0)            \
  X(lshelf1, FX_LSHELF, 0) X(lshelf2, FX_LSHELF, 1) X(lshelf3, FX_LSHELF, 2)             \
  X(band1_1, FX_BAND1, 0) X(band1_2, FX_BAND1, 1) X(band1_3, FX_BAND1, 2)                \
  X(band2_1, FX_BAND2, 0) X(band2_2, FX_BAND2, 1) X(band2_3, FX_BAND2, 2)                \
  X(hshelf1, FX_HSHELF, 0) X(hshelf2, FX_HSHELF, 1) X(hshelf3, FX_HSHELF, 2)             \
  X(hpass1, FX_HP, 0) X(fxg1, FX_FXG, 0) X(rev_send, FX_REV, 0) X(trev_send, FX_TREV, 0)

// The Reverb window's switches (the reverb filters) and sliders.
#define ORVANE_REVERB_SWITCHES(X) X(Rev_HP0) X(Rev_LP0)
#define ORVANE_REVERB_SLIDERS(X)                                                         \
  X(rev_rtn) X(rev_size) X(trev_rtn) X(trev_size) X(trev_taps) X(Rev_HP1) X(Rev_LP1)     \
  X(rev_width) X(rev_positionX) X(rev_positionY) X(rev_positionZ)

#define ORVANE_DECLARE_SWITCH_NAME(name, fx) extern Fl_Button*& name;
#define ORVANE_DECLARE_SLIDER_NAME(name, fx, k) extern Fl_Value_Slider*& name;
#define ORVANE_DECLARE_SWITCH(name) extern Fl_Button* name;
#define ORVANE_DECLARE_SLIDER(name) extern Fl_Value_Slider* name;
ORVANE_FX_SWITCH_NAMES(ORVANE_DECLARE_SWITCH_NAME)
ORVANE_FX_SLIDER_NAMES(ORVANE_DECLARE_SLIDER_NAME)
ORVANE_REVERB_SWITCHES(ORVANE_DECLARE_SWITCH)
ORVANE_REVERB_SLIDERS(ORVANE_DECLARE_SLIDER)
#undef ORVANE_DECLARE_SWITCH_NAME
#undef ORVANE_DECLARE_SLIDER_NAME
#undef ORVANE_DECLARE_SWITCH
#undef ORVANE_DECLARE_SLIDER

Fl_Double_Window* make_window1();   // Effects window
Fl_Double_Window* make_window7();   // Reverb window

// Load step: the Effects window's channel name and effect widgets and the
// Reverb window's return widgets from the records of CNL.
void UpdateEffects();
// The Reverb window's filter, width and position widgets (full refresh only).
void UpdateReverbSettings();

#endif
