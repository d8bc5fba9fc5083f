// prefs.txt: the preferences writer and reader.
#include <cstdio>
#include <cstring>

#include "files.h"
#include "text.h"
#include "../model/model.h"

// The pan law, always, held in the engine's range 0..6: 0 is the balance
// law, a setting of the Preferences window, and a line left out would reach
// the engine as the default 3 dB, whatever the editor held. The clamped
// value renders as the one held; the window and the reader clamp where they
// take a value, so that what the window shows is what is saved.
static void AppendPanLaw(std::string& t) { Appendf(t, "pan\t%.1f\n", ClampPanLaw(PanlawStore)); }

// --- Delivery settings: rate, format, stems ---
// Each on a line of its own, written only when it is not the default; the
// keywords are the program's own, so a hand-written line is replaced.

static const char* const kFormatWords[] = {"wav", "flac"};
static const char* const kStemsWords[] = {"none", "submixes", "channels"};

static void AppendDelivery(std::string& t) {
  if (RateStore != 0) Appendf(t, "rate\t%i\n", RateStore);
  if (FormatStore == FORMAT_FLAC) Appendf(t, "format\t%s\n", kFormatWords[FORMAT_FLAC]);
  if (StemsStore == STEMS_SUBMIXES || StemsStore == STEMS_CHANNELS)
    Appendf(t, "stems\t%s\n", kStemsWords[StemsStore]);
}

// Drops the carried lines that start with one of these keywords.
static void DropDeliveryLines(std::string& text) {
  std::string out;
  for (size_t p = 0; p < text.size();) {
    size_t eol = text.find('\n', p);
    if (eol == std::string::npos) eol = text.size();
    std::string word = text.substr(p, text.find_first_of("\t\n", p) - p);
    if (word != "rate" && word != "format" && word != "stems") out.append(text, p, eol + 1 - p);
    p = eol + 1;
  }
  text.swap(out);
}

// The index of the word f among words, or -1.
static int WordIndex(const Field& f, const char* const* words, int n) {
  for (int k = 0; k < n; k++)
    if (f.Is(words[k])) return k;
  return -1;
}

std::string BuildPrefsText(const std::string& old) {
  std::string carried = old;
  ScrubPrefs(carried);
  DropDeliveryLines(carried);
  std::string t;
  t.reserve(128 + carried.size() + 4 * PATH_LEN);
  Appendf(t, PreviewOn == 1 ? "pre\ton\n" : "pre\toff\n");
  Appendf(t, "start\t%.3f\t%.3f\t%.0f\n", PreviewArray[0], PreviewArray[1], PreviewArray[2]);
  Appendf(t, "length\t%.3f\n", PreviewArray[3]);
  if (XinArray[0] != 0 || XinArray[1] != 0 || XinArray[2] != 0)
    Appendf(t, "xin\t%.3f\t%.3f\t%.3f\n", XinArray[0], XinArray[1], XinArray[2]);
  if (XoutArray[0] != 0 || XoutArray[1] != 0 || XoutArray[2] != 0)
    Appendf(t, "xout\t%.3f\t%.3f\t%.3f\n", XoutArray[0], XoutArray[1], XoutArray[2]);
  if (HeadTailArray[0] != 0) Appendf(t, "head\t%.3f\n", HeadTailArray[0]);
  if (HeadTailArray[1] != 0) Appendf(t, "tail\t%.3f\n", HeadTailArray[1]);
  if (strnlen(Path, 2) >= 2) Appendf(t, "path\t%s\n", Path);
  if (MixDirName[0]) Appendf(t, "mixdir\t%s\n", MixDirName);
  if (WavDirName[0]) Appendf(t, "wavdir\t%s\n", WavDirName);
  AppendPanLaw(t);
  Appendf(t, "outbits\t%i\n", OutbitsStore);
  Appendf(t, "dither\t%i\n", DitherBits);
  if (monoOn == 1) t += "mono\n";
  Appendf(t, "color\t%i\n", color);
  if (strnlen(LaunchCommand, 2) >= 2) Appendf(t, "launch\t%s\n", LaunchCommand);
  // The playback device, only when it is not the default one.
  if (DeviceName[0] && strcmp(DeviceName, "default") != 0) Appendf(t, "device\t%s\n", DeviceName);
  // Loudness normalisation, only when it is on.
  if (LoudnessArray[0] == 1)
    Appendf(t, "loudness\t%.1f\t%.1f\n", LoudnessArray[1], LoudnessArray[2]);
  AppendDelivery(t);
  t += carried;
  t += "end\n";
  return t;
}

FileReport SavePrefsFile() {
  FileReport r;
  r.name = "prefs.txt";
  std::string old, why;
  // The lines of its own that the old file carries must not be lost.
  if (ReadWholeFile("prefs.txt", &old, &why) < 0) {
    NotSaved(&r, "the old file could not be read (" + why + ")");
    return r;
  }
  std::string t = BuildPrefsText(old);
  if (SafeWriteFile("prefs.txt", t, &why, nullptr, &r.note)) Saved(&r, (long)t.size());
  else NotSaved(&r, why);
  return r;
}

// --- The reader ---

namespace {

enum { TAB, LINE };

// A keyword of the reader: the fields it takes and where they go. A text
// value (a directory, a name, a command) is data and is never handed on.
struct PrefKey {
  const char* keyword;
  int count;
  int kinds[3];
  void (*store)(const Field* f);
  bool text = false;
};

void Floats(float* dest, const Field* f, int n) {
  for (int k = 0; k < n; k++) dest[k] = (float)ToDouble(f[k]);
}

const PrefKey pref_keys[] = {
  {Str_pre, 1, {LINE}, [](const Field* f) {
     if (f[0].Is("on")) PreviewOn = 1;
     else if (f[0].Is("off")) PreviewOn = 0;
   }},
  {Str_start, 3, {TAB, TAB, LINE}, [](const Field* f) { Floats(PreviewArray, f, 3); }},
  {Str_length, 1, {LINE}, [](const Field* f) { Floats(&PreviewArray[3], f, 1); }},
  {Str_xin, 3, {TAB, TAB, LINE}, [](const Field* f) { Floats(XinArray, f, 3); }},
  {Str_xout, 3, {TAB, TAB, LINE}, [](const Field* f) { Floats(XoutArray, f, 3); }},
  {Str_head, 1, {LINE}, [](const Field* f) { Floats(&HeadTailArray[0], f, 1); }},
  {Str_tail, 1, {LINE}, [](const Field* f) { Floats(&HeadTailArray[1], f, 1); }},
  {Str_path, 1, {LINE}, [](const Field* f) { CopyFieldText(Path, PATH_LEN, f[0], CUT_DIRECTORY); }, true},
  {Str_wavdir, 1, {LINE}, [](const Field* f) { CopyFieldText(WavDirName, PATH_LEN, f[0], CUT_DIRECTORY); }, true},
  {Str_mixdir, 1, {LINE}, [](const Field* f) { CopyFieldText(MixDirName, PATH_LEN, f[0], CUT_DIRECTORY); }, true},
  {Str_oname, 1, {LINE}, [](const Field* f) { CopyFieldText(MixName, NAME_LEN, f[0], CUT_MIX_NAME); }, true},
  {Str_panlaw, 1, {LINE}, [](const Field* f) { PanlawStore = ClampPanLaw((float)ToDouble(f[0])); }},
  {Str_outbits, 1, {LINE}, [](const Field* f) { OutbitsStore = TruncToInt(ToDouble(f[0])); }},
  {Str_device, 1, {LINE}, [](const Field* f) { CopyFieldText(DeviceName, DEVICE_LEN, f[0], CUT_DEVICE); }, true},
  {Str_play, 1, {LINE}, [](const Field* f) { PlayMode = ToInt(f[0]); }},
  {Str_mono, 0, {}, [](const Field*) { monoOn = 1; }},
  {Str_color, 1, {LINE}, [](const Field* f) { color = ToInt(f[0]); }},
  {Str_launch, 1, {LINE}, [](const Field* f) { CopyFieldText(LaunchCommand, PATH_LEN, f[0], CUT_LAUNCH); }, true},
  {Str_dither, 1, {LINE}, [](const Field* f) { DitherBits = ToInt(f[0]); }},
  {Str_loudness, 2, {TAB, LINE}, [](const Field* f) {
     LoudnessArray[0] = 1;
     Floats(&LoudnessArray[1], f, 2);
   }},
  {"rate", 1, {LINE}, [](const Field* f) { RateStore = ToInt(f[0]); }},
  {"format", 1, {LINE}, [](const Field* f) {
     int k = WordIndex(f[0], kFormatWords, 2);
     if (k >= 0) FormatStore = k;
   }},
  {"stems", 1, {LINE}, [](const Field* f) {
     int k = WordIndex(f[0], kStemsWords, 3);
     if (k >= 0) StemsStore = k;
   }},
};

}  // namespace

// Each field is tested against the keywords in the table's order; a keyword
// that takes numbers or words hands its last field on to the keywords
// further down.
void ParsePrefsText(const char* t, size_t len) {
  if (!t) len = 0;
  size_t pos = 0;
  for (;;) {
    while (pos < len && (t[pos] == '\t' || t[pos] == '\n')) pos++;
    if (pos >= len) return;
    size_t b = pos;
    while (pos < len && t[pos] != '\t' && t[pos] != '\n') pos++;
    Field cur{t + b, pos - b};
    if (pos < len) pos++;
    if (cur.Is("end")) return;
    for (const PrefKey& k : pref_keys) {
      if (!cur.Is(k.keyword)) continue;
      Field f[3];
      for (int i = 0; i < k.count; i++) {
        if (k.kinds[i] == TAB)
          while (pos < len && t[pos] == '\t') pos++;
        if (pos >= len) return;  // the text ends inside the record
        const void* stop = memchr(t + pos, k.kinds[i] == TAB ? '\t' : '\n', len - pos);
        size_t e = stop ? (size_t)(static_cast<const char*>(stop) - t) : len;
        f[i] = Field{t + pos, e - pos};
        pos = stop ? e + 1 : len;
      }
      k.store(f);
      if (k.count && !k.text) cur = f[k.count - 1];
    }
  }
}

FileReport LoadPrefsFile() { return LoadWholeFile("prefs.txt", ParsePrefsText); }
