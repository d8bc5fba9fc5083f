/*
 * Defines the global tables that hold the mix, plus two index tables. Effects gives one row for
 * each effect, with its keyword, defaults, sliders and the places it takes in each ordering.
 * ModelTables lists every table with its bytes, layout and file, so callers can compare or copy
 * the model as a whole. ClearInternalArrays puts every table back to its reset values.
 * DescribeModelByte maps a byte offset inside one of those tables back to a slot, channel or row
 * that a user can read.
 */
#include "model.h"

#include <cmath>
#include <cstdio>
#include <cstring>

float IndexMin[NUM_ROWS];
float IndexSec[NUM_ROWS];
float IndexMsec[NUM_ROWS];
int IndexActiveArray[NUM_ROWS];
char CueNameBuffer[NUM_ROWS][CUE_LEN];

// Channel-major automation planes: the element for slot s and row r is Cell(s, r) = s * 512 + r.
// For example, slot 2, row 3 is element 1027.
float Volume[NUM_SLOTS * NUM_ROWS];
float Offset[NUM_SLOTS * NUM_ROWS];
float Ramp[NUM_SLOTS * NUM_ROWS];
float Shape[NUM_SLOTS * NUM_ROWS];
int ChanActive[NUM_SLOTS * NUM_ROWS];

float Pan[NUM_SLOTS];
int SoloArray[NUM_SLOTS];
int MuteArray[NUM_SLOTS];
char NameBuffer[NUM_SLOTS][NAME_LEN];

// Each effect gets a table of NUM_SLOTS records of REC floats, and slot c's record starts at
// element c * REC.
#define ORVANE_DEFINE_EFFECT(id, table) float table[NUM_SLOTS * REC];
ORVANE_EFFECTS(ORVANE_DEFINE_EFFECT)
#undef ORVANE_DEFINE_EFFECT

// One row an effect, in the order of ORVANE_EFFECTS (the Effects window's
// grid, row by row).
//   table, keyword, switch label, send, count, defaults,
//   parameters {label, unit, lo, hi, step, initial},
//   file, master, scan, load and chain orders
const EffectDef Effects[NUM_EFFECTS] = {
  {Pcomp, "comp", "Peak Comp", false, 5, {0, 0, 10, 100, 1.5f},
   {{"threshold", "dB", -30, 0, 0.1, 0}, {"attack", "ms", 0.1, 50, 0.1, 10},
    {"release", "ms", 10, 1000, 1, 200}, {"ratio", ":1", 1.1, 4, 0.1, 1.5}},
   1, 1, 0, 0, 5},
  {Prms, "rms", "RMS Comp", false, 5, {0, 0, 10, 100, 1.5f},
   {{"threshold", "dB", -30, 0, 0.1, 0}, {"attack", "ms", 0.1, 200, 0.1, 10},
    {"release", "ms", 10, 1000, 1, 200}, {"ratio", ":1", 1.1, 4, 0.1, 1.5}},
   2, 2, 1, 1, 6},
  {Pnlc, "nlc", "Non Lin Comp", false, 4, {0, 0, 300, 2, 0},
   {{"threshold", "dB", -30, 0, 0.1, 0}, {"sample window", "samples", 10, 2000, 1, 300},
    {"ratio", ":1", 1.1, 8, 0.1, 2}},
   3, 3, 2, 2, 7},
  {Plim, "lim", "Limiter", false, 2, {0, 0, 0, 0, 0},
   {{"threshold", "dB", -18, 0, 0.1, 0}},
   4, 4, 3, 3, 9},
  {Plshelf, "lshelf", "EQ: Low Shelf", false, 4, {0, 500, 0, 1, 0},
   {{"Hz", "Hz", 30, 300, 1, 100}, {"dB", "dB", -12, 12, 0.1, 0}, {"Q", "", 0.1, 8, 0.1, 1}},
   8, 8, 8, 5, 1},
  {Pband1, "band1", "EQ: Band 1", false, 4, {0, 500, 0, 1, 0},
   {{"Hz", "Hz", 60, 1000, 1, 500}, {"dB", "dB", -12, 12, 0.1, 0}, {"Q", "", 0.1, 8, 0.1, 1}},
   5, 5, 5, 6, 2},
  {Pband2, "band2", "EQ: Band 2", false, 4, {0, 2500, 0, 1, 0},
   {{"Hz", "Hz", 1000, 16000, 1, 2000}, {"dB", "dB", -12, 12, 0.1, 0}, {"Q", "", 0.1, 8, 0.1, 1}},
   6, 6, 6, 7, 3},
  {Phshelf, "hshelf", "EQ: High Shelf", false, 4, {0, 8000, 0, 1, 0},
   {{"Hz", "Hz", 4000, 16000, 1, 8000}, {"dB", "dB", -12, 12, 0.1, 0}, {"Q", "", 0.1, 8, 0.1, 1}},
   7, 7, 7, 8, 4},
  {Php, "hp", "EQ: High Pass", false, 2, {0, 100, 0, 0, 0},
   {{"Hz", "Hz", 60, 600, 1, 100}},
   0, 0, 9, 9, 0},
  {Pfxg, "fxg", "Effects Gain", false, 2, {0, 0, 0, 0, 0},
   {{"dB", "dB", -15, 15, 0.1, 0}},
   11, 9, 4, 4, 8},
  {Prev, "rev", "Reverb", true, 2, {0, 0, 0, 0, 0},
   {{"chan send level", "dB", -24, 0, 0.1, 0}},
   9, 10, 11, 10, -1},
  {Ptrev, "trev", "Tap Reverb", true, 2, {0, 0, 0, 0, 0},
   {{"chan send level", "dB", -24, 0, 0.1, 0}},
   10, 11, 12, 11, -1},
};

// Scans every place from 0 up to NUM_EFFECTS and, for each place, every effect, so out comes back
// sorted by place. Effects with equal places keep their table order, and an order of -1 never
// matches. For chainOrder this gives hp, lshelf, band1, band2, hshelf, comp, rms, nlc, fxg, lim,
// returning 10; both reverb sends are left out.
int EffectsInOrder(int EffectDef::*order, int* out) {
  int n = 0;
  for (int place = 0; place <= NUM_EFFECTS; place++)
    for (int fx = 0; fx < NUM_EFFECTS; fx++)
      if (Effects[fx].*order == place) out[n++] = fx;
  return n;
}

float Prtn[2];
float Ptrtn[3];
float Prhp[2];
float Prlp[2];
float Prev_width;
float Prev_position[3];

// Element (n - 1) * 8 + s is input channel n and submix/VCA s + 1. ModelTables gives these tables
// first = 1, so row 0 names channel 1.
int SubAsn[NUM_ASN_ROWS * 8];
int SubOn[8];
int VcaAsn[NUM_ASN_ROWS * 8];
int VcaOn[8];

char MixName[NAME_LEN];
char DeviceName[DEVICE_LEN];
int PlayMode;

int PreviewOn;
float PreviewArray[4];
float XinArray[3];
float XoutArray[3];
float HeadTailArray[2];
int OutbitsStore;
float PanlawStore;
int DitherBits;
int monoOn;
char Path[PATH_LEN];
char WavDirName[PATH_LEN];
char MixDirName[PATH_LEN];
char LaunchCommand[PATH_LEN];
int color = 97;
float LoudnessArray[3];
int RateStore;
int FormatStore;
int StemsStore;

// Reset also sets this back to 1, so the Effects window opens on channel 1.
int CNL = 1;
// The string literals join at compile time, so the status line starts out showing the banner.
char tbuffer[TBUF_LEN] = "Orvane  version " ORVANE_VERSION "  by the Orvane mixing team";
const char NewLn[] = "\n";
const char NewLnTb[] = "\t\n";

// Each X-macro row defines one Str_ keyword array, and Keywords below lists the same texts in
// macro order.
#define ORVANE_DEFINE_KEYWORD(name, text) const char name[] = text;
ORVANE_KEYWORDS(ORVANE_DEFINE_KEYWORD)
#undef ORVANE_DEFINE_KEYWORD

#define ORVANE_KEYWORD_ROW(name, text) name,
const char* const Keywords[NUM_KEYWORDS] = {ORVANE_KEYWORDS(ORVANE_KEYWORD_ROW)};
#undef ORVANE_KEYWORD_ROW

// N comes from the array's type, so Fill always covers the whole table; a bare pointer does not
// compile.
template <typename T, size_t N>
static void Fill(T (&table)[N], T value) {
  for (size_t i = 0; i < N; i++) table[i] = value;
}

// --- The model as a whole ---------------------------------------------------

#define T_ROW(t, name) {t, sizeof t, name, BY_ROW, sizeof t[0], 0, IN_FADERS}
// A row is {data, bytes, name, layout, element bytes, first, file}. For BY_CELL one element is one
// float or int, so offset / element gives slot * 512 + row directly.
#define T_CELL(t, name) {t, sizeof t, name, BY_CELL, sizeof t[0], 0, IN_FADERS}
#define T_VALUE(t, name, file) {&t, sizeof t, name, BY_VALUE, sizeof t, 0, file}
// Here one element is a whole REC-float record, so offset / element is the slot.
#define T_FX(t, name) {t, sizeof t, name, BY_SLOT, REC * sizeof(float), 0, IN_FADERS}
// Slot 0 and the submixes and VCAs live in faders.txt, input channels in tracks.txt.
#define T_SPLIT(t, name)                                                         \
  {&t[0], sizeof t[0], name, BY_SLOT, sizeof t[0], 0, IN_FADERS},                 \
  {&t[1], NUM_INPUTS * sizeof t[0], name, BY_SLOT, sizeof t[0], 1, IN_TRACKS},    \
  {&t[NUM_INPUTS + 1], (NUM_SLOTS - NUM_INPUTS - 1) * sizeof t[0], name, BY_SLOT, \
   sizeof t[0], NUM_INPUTS + 1, IN_FADERS}

// Each T_SPLIT expands to three rows, which brings the count to 63. In the split tables, slot 5's
// solo flag sits in the second row at element 4, and first = 1 turns that back into 5.
const ModelTable ModelTables[] = {
  T_ROW(IndexMin, "time (min/meas)"), T_ROW(IndexSec, "time (sec/beat)"),
  T_ROW(IndexMsec, "time (msec/tick)"), T_ROW(IndexActiveArray, "Active"),
  T_ROW(CueNameBuffer, "cue name"),
  T_CELL(Volume, "volume"), T_CELL(Offset, "offset"), T_CELL(Ramp, "ramp"),
  T_CELL(Shape, "shape"), T_CELL(ChanActive, "auto"),
  {Pan, sizeof Pan, "pan", BY_SLOT, sizeof Pan[0], 0, IN_FADERS},
  T_SPLIT(SoloArray, "solo"), T_SPLIT(MuteArray, "mute"), T_SPLIT(NameBuffer, "name"),
  T_FX(Pcomp, "Peak Comp"), T_FX(Prms, "RMS Comp"), T_FX(Pnlc, "Non Lin Comp"),
  T_FX(Plim, "Limiter"), T_FX(Plshelf, "EQ: Low Shelf"), T_FX(Pband1, "EQ: Band 1"),
  T_FX(Pband2, "EQ: Band 2"), T_FX(Phshelf, "EQ: High Shelf"), T_FX(Php, "EQ: High Pass"),
  T_FX(Pfxg, "Effects Gain"), T_FX(Prev, "Reverb send"), T_FX(Ptrev, "Tap Reverb send"),
  T_VALUE(Prtn, "reverb return and room", IN_FADERS),
  T_VALUE(Ptrtn, "tap reverb return, room and taps", IN_FADERS),
  T_VALUE(Prhp, "reverb high pass", IN_FADERS), T_VALUE(Prlp, "reverb low pass", IN_FADERS),
  T_VALUE(Prev_width, "reverb width", IN_FADERS),
  T_VALUE(Prev_position, "reverb position", IN_FADERS),
  {SubAsn, sizeof SubAsn, "submix assignment", BY_ASSIGNMENT, 8 * sizeof(int), 1, IN_FADERS},
  T_VALUE(SubOn, "submix in use", IN_FADERS),
  {VcaAsn, sizeof VcaAsn, "VCA assignment", BY_ASSIGNMENT, 8 * sizeof(int), 1, IN_FADERS},
  T_VALUE(VcaOn, "VCA in use", IN_FADERS),
  T_VALUE(MixName, "mix name", IN_FADERS),
  T_VALUE(DeviceName, "device", IN_PREFS), T_VALUE(PlayMode, "play mode", IN_PREFS),
  T_VALUE(PreviewOn, "preview", IN_PREFS), T_VALUE(PreviewArray, "preview time", IN_PREFS),
  T_VALUE(XinArray, "Xin", IN_PREFS), T_VALUE(XoutArray, "Xout", IN_PREFS),
  T_VALUE(HeadTailArray, "head / tail", IN_PREFS), T_VALUE(OutbitsStore, "output bits", IN_PREFS),
  T_VALUE(PanlawStore, "pan law", IN_PREFS), T_VALUE(DitherBits, "dither", IN_PREFS),
  T_VALUE(monoOn, "mono", IN_PREFS), T_VALUE(Path, "path to vorlax4", IN_PREFS),
  T_VALUE(WavDirName, "wave directory", IN_PREFS), T_VALUE(MixDirName, "mix directory", IN_PREFS),
  T_VALUE(LaunchCommand, "launch command", IN_PREFS), T_VALUE(color, "colour", IN_PREFS),
  T_VALUE(LoudnessArray, "loudness target", IN_PREFS),
  T_VALUE(RateStore, "output rate", IN_PREFS), T_VALUE(FormatStore, "output format", IN_PREFS),
  T_VALUE(StemsStore, "stems", IN_PREFS),
};

// Split rows cover slot 0, 127 inputs and 16 slots, which is 144 in all, so no byte is counted
// twice.
size_t ModelSize() {
  size_t n = 0;
  for (const ModelTable& t : ModelTables) n += t.size;
  return n;
}

// Slot 0 is the master and 1..127 are channels. Slots 128..135 print as submix 1..8 (for example,
// 130 gives "submix 3"), and anything above prints as a VCA (140 gives "VCA 5").
static void SlotName(int slot, char* out, size_t n) {
  if (slot == 0)
    snprintf(out, n, "master");
  else if (slot <= NUM_INPUTS)
    snprintf(out, n, "channel %i", slot);
  else if (slot <= GroupSlot(NUM_GROUPS))
    snprintf(out, n, "submix %i", slot - GroupSlot(0));
  else
    snprintf(out, n, "VCA %i", slot - VcaSlot(0));
}

// t must index ModelTables. i is the element's slot, channel or row, with the table's first added.
// Volume at byte 4104 gives i = 1026, which is slot 2, row 2, printed as "volume, channel 2, time
// index 3".
void DescribeModelByte(int t, size_t offset, char* out, size_t n) {
  const ModelTable& m = ModelTables[t];
  int i = m.first + (int)(offset / m.element);
  char slot[32];
  switch (m.layout) {
    case BY_CELL:
      SlotName(i / NUM_ROWS, slot, sizeof slot);
      snprintf(out, n, "%s, %s, time index %i", m.name, slot, i % NUM_ROWS + 1);
      break;
    case BY_SLOT:
      SlotName(i, slot, sizeof slot);
      snprintf(out, n, "%s, %s", m.name, slot);
      break;
    // An element here is a row of 8 ints. Byte 40 of SubAsn gives i = 1 + 40 / 32 = 2, which
    // prints as "channel 2".
    case BY_ASSIGNMENT: snprintf(out, n, "%s, channel %i", m.name, i); break;
    // Rows are shown counting from 1; BY_VALUE ignores the offset.
    case BY_ROW: snprintf(out, n, "%s, time index %i", m.name, i + 1); break;
    case BY_VALUE: snprintf(out, n, "%s", m.name); break;
  }
}

// strnlen stops at n - 1, so the text and its NUL always fit. With n = 4, "Master" becomes "Mas"
// and 3 is returned. n = 0 writes nothing, and a null src leaves an empty string.
size_t CopyField(char* dst, size_t n, const char* src) {
  if (n == 0) return 0;
  size_t len = src ? strnlen(src, n - 1) : 0;
  if (len) memcpy(dst, src, len);
  dst[len] = '\0';
  return len;
}

// For example, 7.5 gives 6, -1 gives 0 and 3 stays 3.
float ClampPanLaw(float law) {
  if (!(law > 0)) return 0;  // NaN too: the balance law, as the engine takes it
  return law > 6 ? 6.0f : law;
}

float HeldLoudness(int k, float value) {
  static const float kLimits[3][3] = {{0, 0, 0}, {-70, 0, -14}, {-20, 0, -1}};  // low, high, default
  const float* l = kLimits[k == 1 || k == 2 ? k : 0];
  if (!(value == value)) return l[2];
  return value < l[0] ? l[0] : value > l[1] ? l[1] : value;
}

// Every effect record gets its first count defaults and zeros after them. Pnlc, with count 4, ends
// up as {0, 0, 300, 2, 0, 0, 0, 0}.
void ClearInternalArrays() {
  CNL = 1;

  for (const EffectDef& fx : Effects)
    for (int c = 0; c < NUM_SLOTS; c++)
      for (int k = 0; k < REC; k++)
        fx.table[c * REC + k] = k < fx.count ? fx.defaults[k] : 0.0f;
  Ptrtn[0] = 0; Ptrtn[1] = 150; Ptrtn[2] = 5;
  Prtn[0] = 0; Prtn[1] = 150;
  Prhp[0] = 0; Prhp[1] = 150;
  Prlp[0] = 0; Prlp[1] = 7000;
  Prev_position[0] = 37; Prev_position[1] = 39; Prev_position[2] = 43;
  Prev_width = 50;

  // Slots 0..127 are emptied first, then the 16 submix and VCA slots get their numbered names.
  // "Master" goes into slot 0 last so it survives the clearing.
  for (int c = 0; c < 128; c++) NameBuffer[c][0] = '\0';
  for (int g = 1; g <= NUM_GROUPS; g++)
    snprintf(NameBuffer[GroupSlot(g)], NAME_LEN, "Submix %i", g);
  for (int v = 1; v <= NUM_VCAS; v++)
    snprintf(NameBuffer[VcaSlot(v)], NAME_LEN, "VCA %i", v);
  CopyField(NameBuffer[0], NAME_LEN, "Master");
  for (int r = 0; r < NUM_ROWS; r++) CueNameBuffer[r][0] = '\0';

  // The chained assignment empties all four path fields.
  Path[0] = MixDirName[0] = WavDirName[0] = LaunchCommand[0] = '\0';
  CopyField(MixName, NAME_LEN, "MixFilename");
  CopyField(DeviceName, DEVICE_LEN, "default");

  Fill(Volume, 0.0f);
  Fill(Ramp, 0.0f);
  // Shape resets to 1, while every other plane resets to 0.
  Fill(Shape, 1.0f);
  Fill(Offset, 0.0f);
  Fill(Pan, 0.0f);
  Fill(IndexMin, 0.0f);
  Fill(IndexSec, 0.0f);
  Fill(IndexMsec, 0.0f);
  Fill(IndexActiveArray, 0);
  // After a reset, row 0 is the only active time-index row.
  IndexActiveArray[0] = 1;
  Fill(ChanActive, 0);
  Fill(SoloArray, 0);
  Fill(MuteArray, 0);
  Fill(SubAsn, 0);
  Fill(VcaAsn, 0);
  Fill(SubOn, 0);
  Fill(VcaOn, 0);

  PreviewOn = 0;
  monoOn = 0;
  Fill(PreviewArray, 0.0f);
  Fill(XinArray, 0.0f);
  Fill(XoutArray, 0.0f);
  OutbitsStore = 24;
  PanlawStore = 3.0f;
  PlayMode = 0;
  DitherBits = 1;
  LoudnessArray[0] = 0;
  // Passing NaN returns each range's default (-14 LUFS, -1 dBTP), so those numbers are kept only
  // in HeldLoudness.
  LoudnessArray[1] = HeldLoudness(1, NAN);
  LoudnessArray[2] = HeldLoudness(2, NAN);
  RateStore = 0;
  FormatStore = FORMAT_WAV;
  StemsStore = STEMS_NONE;
}

// Only mode 1 checks anything. With it, a channel of -3 or 200 becomes 135, the last submix slot
// and the last slot with an effect record (NUM_FX_SLOTS - 1), and a message is printed. Any other
// mode leaves *channel as it is.
void checkValI(int* channel, int mode) {
  if (mode == 1 && (*channel < 0 || *channel > 135)) {
    *channel = 135;
    printf(">>Channel number out of range or not specified!\n");
  }
}
