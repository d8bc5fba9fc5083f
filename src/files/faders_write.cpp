// faders.txt: the record formats, the keyword test and the writer.
#include <cstdio>
#include <cstring>
#include <vector>

#include "files.h"
#include "records.h"
#include "text.h"
#include "../model/model.h"

// Holds the text of faders.txt as ReadFaderFile leaves it; LoadFaderFile parses it, and
// SaveFaderFile rewrites it in place (scrubbed, then appended to) before writing it back.
std::string reserve_fbuff;

// An effect's three formats: its keyword, the channel (a submix as "G" and
// its number, the master as "M"), and one "%.1f" a parameter.
static void EffectFormats(RecordFormat* f) {
  std::string values;
  // One "\t%.1f" per parameter after the first, so an effect with count 3 gets "\t%.1f\t%.1f"; the
  // reader's ScanRecords likewise takes count - 1 values for an effect.
  for (int k = 1; k < f->count; k++) values += "\t%.1f";
  // The keyword is printed into the format now, and "%%i" becomes the "%i" that AppendRecord fills
  // later.
  snprintf(f->channel, sizeof f->channel, "%s\t%%i%s\n", f->keyword, values.c_str());
  snprintf(f->group, sizeof f->group, "%s\tG\t%%i%s\n", f->keyword, values.c_str());
  snprintf(f->master, sizeof f->master, "%s\tM%s\n", f->keyword, values.c_str());
}

const RecordFormat& Record(int r) {
  // Built once on first use; effect records take the indices of the Effects table, and pan and
  // volume sit at R_PAN and R_VOL.
  static const std::vector<RecordFormat> records = [] {
    std::vector<RecordFormat> v(NUM_RECORDS);
    for (int fx = 0; fx < NUM_EFFECTS; fx++) {
      const EffectDef& e = Effects[fx];
      v[fx].keyword = e.keyword;
      // A SEND record carries one value after the channel, an EFFECT record count - 1; the reader
      // tells them apart the same way.
      v[fx].kind = e.send ? SEND : EFFECT;
      v[fx].table = e.table;
      v[fx].count = e.count;
      EffectFormats(&v[fx]);
    }
    // Pan is written with "%.0f", so it reads back rounded to a whole number; volume keeps two
    // decimals.
    v[R_PAN] = {Str_pan, PAN, Pan, 1, "p\t%i\t%.0f\n", "p\tG\t%i\t%.0f\n", "p\tM\t%.0f\n"};
    v[R_VOL] = {Str_vol, POINT, Volume, 1, "v\t%i\t%.2f\n", "v\tG\t%i\t%.2f\n", "v\tM\t%.2f\n"};
    return v;
  }();
  return records[(size_t)r];
}

template <int EffectDef::*order>
static const int* InOrder() {
  // Each member pointer gets its own list; EffectsInOrder fills it and returns how many entries it
  // used, and the resize drops the rest.
  static const std::vector<int> list = [] {
    std::vector<int> v(NUM_EFFECTS);
    v.resize((size_t)EffectsInOrder(order, v.data()));
    return v;
  }();
  return list.data();
}
const int* ChannelOrder() { return InOrder<&EffectDef::fileOrder>(); }
const int* MasterOrder() { return InOrder<&EffectDef::masterOrder>(); }

const int* ScanOrder() {
  static const std::vector<int> list = [] {
    std::vector<int> v(NUM_SCAN_RECORDS, -1);
    v[PAN_SCAN] = R_PAN;
    // The reader turns entry i into scan i, with the keyword of Record(entry), so this order is
    // the order in which the scans run.
    for (int fx = 0; fx < NUM_EFFECTS; fx++) v[(size_t)Effects[fx].scanOrder] = fx;
    return v;
  }();
  return list.data();
}

// --- The keyword test ---

// Index of the keyword equal to the bytes, or -1.
static int KeyIndex(const char* p, size_t n) {
  static const WordTable table = [] {
    WordTable t;
    for (int k = 0; k < NUM_KEYWORDS; k++) t.Add(Keywords[k], k);
    // All effect keywords map to NUM_KEYWORDS: the test only needs to know that a field is some
    // keyword, not which effect.
    for (const EffectDef& e : Effects) t.Add(e.keyword, NUM_KEYWORDS);
    return t;
  }();
  return table.Find(PackWord(p, n));
}

bool IsKeyword(const char* p, size_t n) { return KeyIndex(p, n) >= 0; }

bool CheckForKey(const char* field) {
  // A null field is never a keyword.
  return field && KeyIndex(field, strlen(field)) >= 0;
}

// --- The line scrubbers ---

void AppendKeptLines(std::string& out, const std::string& text, bool skip_first) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (bool first = true; p < end; first = false) {
    const char* nl = static_cast<const char*>(memchr(p, '\n', (size_t)(end - p)));
    const char* eol = nl ? nl : end;
    const char* f = p;
    while (f < eol && *f == '\t') f++;
    const char* fe = f;
    while (fe < eol && *fe != '\t') fe++;
    if (!(first && skip_first)) {  // the first line of faders.txt is the mix name
      // Nothing after "end" is kept, so lines the reader would never reach are dropped at the next
      // save.
      if (fe - f == 3 && memcmp(f, "end", 3) == 0) break;
      // A line is kept whole, leading tabs included, only when its first field is not empty and
      // not a keyword; "note\tt\t1\t2\t3" is kept, "t\t0\t1.000\t0" is dropped because "t" is a
      // keyword.
      if (fe > f && KeyIndex(f, (size_t)(fe - f)) < 0) {
        out.append(p, (size_t)(eol - p));
        out.push_back('\n');
      }
    }
    // On the last line without a newline eol is end, so p passes end and the loop stops.
    p = eol + 1;
  }
}

std::string& ScrubEffects(std::string& text) {
  std::string out;
  out.reserve(text.size() < 65536 ? 256 : 65536);
  // The old first line is skipped by AppendKeptLines and replaced by the current MixName.
  Appendf(out, "%s\n", MixName);
  AppendKeptLines(out, text, true);
  text.swap(out);
  return text;
}

std::string& ScrubPrefs(std::string& text) {
  std::string out;
  AppendKeptLines(out, text, false);
  text.swap(out);
  return text;
}

// --- The writer ---

// One record of a channel slot (0 master, 1..127 inputs, 128..135 submixes),
// with up to four values after the channel.
static void AppendRecord(std::string& t, const RecordFormat& f, int slot, const float* v) {
  // Slot 0 uses the master format, which has no number; a submix slot such as NUM_INPUTS + 2 is
  // written as "G\t2". Values the format does not print are ignored.
  if (slot == 0)
    Appendf(t, f.master, v[0], v[1], v[2], v[3]);
  else if (slot > NUM_INPUTS)
    Appendf(t, f.group, slot - NUM_INPUTS, v[0], v[1], v[2], v[3]);
  else
    Appendf(t, f.channel, slot, v[0], v[1], v[2], v[3]);
}

static void AppendEffects(std::string& t, int slot, const int* order) {
  for (int i = 0; i < NUM_EFFECTS; i++) {
    const RecordFormat& f = Record(order[i]);
    const float* rec = f.table + slot * REC;
    // rec[0] is the record's on flag; ScanRecords sets it to 1 for each record it reads.
    if (rec[0] == 1.0f) AppendRecord(t, f, slot, rec + 1);
  }
}

// The input channels assigned in one column of SubAsn or VcaAsn.
static void AppendList(std::string& t, const int* asn, int s) {
  bool any = false;
  for (int r = 0; r < NUM_ASN_ROWS; r++) {
    // Cells are indexed as input row * 8 + column - 1, as in ParseRouting; rows 0 and 4 set in
    // column 3 give "1,5".
    if (asn[r * 8 + s - 1] != 1) continue;
    if (any) t.push_back(',');
    Appendf(t, "%i", r + 1);
    any = true;
  }
}

static void AppendRouting(std::string& t, const int* on, const int* asn, int first_slot,
                          const char* name_fmt, const char* list_fmt) {
  for (int s = 1; s <= 8; s++) {
    if (on[s - 1] != 1) continue;
    // The name line comes first; the reader treats what follows the number of a subname or vcaname
    // line as data, so a name that matches a keyword stays a name.
    Appendf(t, name_fmt, s, NameBuffer[first_slot + s - 1]);
    Appendf(t, list_fmt, s);
    AppendList(t, asn, s);
    t.push_back('\n');
  }
}

std::string& AppendBuffer(std::string& t) {
  // The blank lines between sections are only spacing: the reader skips runs of newlines.
  t += "\n";
  AppendRouting(t, SubOn, SubAsn, GroupSlot(1), "subname\t%i\t%s\n", "sub\t%i\t");
  t += "\n\n";
  AppendRouting(t, VcaOn, VcaAsn, VcaSlot(1), "vcaname\t%i\t%s\n", "VCA:\t%i\t");
  t += "\n";
  for (int n = 1; n <= NUM_INPUTS; n++) AppendEffects(t, n, ChannelOrder());
  t += "\n";
  for (int g = 1; g <= NUM_GROUPS; g++) AppendEffects(t, GroupSlot(g), ChannelOrder());
  t += "\n";
  AppendEffects(t, 0, MasterOrder());
  t += "\n";

  bool rev = false, trev = false;
  // The return, width and position records are written only when at least one slot has Prev or
  // Ptrev switched on.
  for (int c = 0; c < NUM_SLOTS; c++) {
    rev = rev || Prev[c * REC] == 1.0f;
    trev = trev || Ptrev[c * REC] == 1.0f;
  }
  if (rev) Appendf(t, "rtn\t%.1f\t%.1f\n", Prtn[0], Prtn[1]);
  if (trev) Appendf(t, "trtn\t%.1f\t%.1f\t%.1f\n", Ptrtn[0], Ptrtn[1], Ptrtn[2]);
  if (Prlp[0] == 1.0f) Appendf(t, "rlp\t%.0f\n", Prlp[1]);
  if (Prhp[0] == 1.0f) Appendf(t, "rhp\t%.0f\n", Prhp[1]);
  if (Prev_width >= 0 && Prev_width <= 100 && (rev || trev))
    Appendf(t, "width\t%.0f\n", Prev_width);
  if (rev || trev)
    Appendf(t, "pos\t%.0f\t%.0f\t%.0f\n", Prev_position[0], Prev_position[1], Prev_position[2]);
  t += "\n";
  return t;
}

// The point group of one slot at one row: volume, then offset, ramp, shape.
static void AppendPoint(std::string& t, int slot, int row) {
  int i = Cell(slot, row);
  float v[4] = {Volume[i], 0, 0, 0};
  // VCA slots are written as "vca" with their number from 1; the reader adds NUM_INPUTS +
  // NUM_GROUPS back.
  if (slot > NUM_INPUTS + NUM_GROUPS)
    Appendf(t, "vca\t%i\t%.2f\n", slot - (NUM_INPUTS + NUM_GROUPS), v[0]);
  else
    AppendRecord(t, Record(R_VOL), slot, v);
  // Offset and ramp are written only when not 0, and shape only when not 1; when one of these
  // lines is missing, the reader leaves that cell unchanged.
  if (Offset[i] != 0) Appendf(t, "ofs\t%.3f\n", Offset[i]);
  if (Ramp[i] != 0) Appendf(t, "rmp\t%.3f\n", Ramp[i]);
  if (Shape[i] != 1.0f) Appendf(t, "shape\t%.3f\n", Shape[i]);
}

std::string& VolumeVarnToText(std::string& t) {
  t += "\n";
  // Only pans that are not 0 are written, with the master last.
  for (int c = 1; c <= NUM_INPUTS + NUM_GROUPS; c++)
    if (Pan[c] != 0) AppendRecord(t, Record(R_PAN), c, &Pan[c]);
  if (Pan[0] != 0) AppendRecord(t, Record(R_PAN), 0, &Pan[0]);
  t += "\n";
  for (int r = 0; r < NUM_ROWS; r++) {
    if (IndexActiveArray[r] != 1) continue;
    t += "\n";
    // The cue line comes before the row's t line because the reader gives a cue name to the row
    // that the next t record opens. A name shorter than two characters is not written.
    if (strnlen(CueNameBuffer[r], 2) >= 2) Appendf(t, "\ncue\t%s\n", CueNameBuffer[r]);
    Appendf(t, "\nt\t%.0f\t%.3f\t%.0f\n", IndexMin[r], IndexSec[r], IndexMsec[r]);
    // Inputs, submixes, VCAs, then the master.
    for (int c = 1; c < NUM_SLOTS; c++)
      if (ChanActive[Cell(c, r)] == 1) AppendPoint(t, c, r);
    if (ChanActive[Cell(0, r)] == 1) AppendPoint(t, 0, r);
  }
  t += "\n";
  for (int g = 1; g <= NUM_GROUPS; g++)
    if (MuteArray[GroupSlot(g)] == 1) Appendf(t, "submu\t%i\n", g);
  for (int g = 1; g <= NUM_GROUPS; g++)
    if (SoloArray[GroupSlot(g)] == 1) Appendf(t, "subso\t%i\n", g);
  // "end" closes the text: every scan and the line scrubber stop at it, so the submu and subso
  // lines have to come before it.
  t += "end\n";
  return t;
}

std::string BuildFaderText(const std::string& old) {
  // Works on a copy, so old is left unchanged.
  std::string t = old;
  ScrubEffects(t);
  AppendBuffer(t);
  VolumeVarnToText(t);
  return t;
}

// --- The file ---

void WriteFaderFile(const std::string& text, FileReport* r) {
  std::string why;
  size_t written = 0;
  if (!SafeWriteFile("faders.txt", text, &why, &written, &r->note)) {
    // A short write is reported with both byte counts before the failure itself.
    if (written != text.size())
      r->printed.push_back("write error:  expected " + std::to_string(text.size()) +
                           ", returned " + std::to_string(written));
    NotSaved(r, why);
    return;
  }
  Saved(r, (long)text.size());
}

FileReport SaveFaderFile() {
  // reserve_fbuff keeps its room from one save to the next. An old file
  // that cannot be read would take its kept lines with it: not saved.
  FileReport r;
  ReadFaderFile(&r);
  // A missing file (status 0) has already been created, and its mix-name line is in the buffer, so
  // it is appended to rather than scrubbed; an empty file gets the mix-name line first.
  bool old = r.status > 0 && r.bytes > 0;
  if (r.status < 0) {
    NotSaved(&r, "the old file could not be read (" + r.error + ")");
    return r;
  }
  // The save's report starts afresh and carries over only the lines that the read printed.
  r = FileReport{"faders.txt", true, 0, 0, "", "", false, r.printed};
  if (old) ScrubEffects(reserve_fbuff);
  else if (reserve_fbuff.empty()) Appendf(reserve_fbuff, "%s\n", MixName);
  AppendBuffer(reserve_fbuff);
  VolumeVarnToText(reserve_fbuff);
  WriteFaderFile(reserve_fbuff, &r);
  return r;
}
