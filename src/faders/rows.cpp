// The time index table: the shown row's time and in-use flag, and the row
// operations of the "Edit Index" menu (insert, remove, propagate). Insert
// and remove move every row's cells, time, in-use flag and cue name
// together, so that a cue keeps naming the time it was given to.
#include <cstdio>
#include <cstring>

#include <FL/Fl_Button.H>
#include <FL/Fl_Value_Input.H>

#include "../app/app.h"
#include "../model/model.h"
#include "faders.h"

void StoreTime() {
  int r = CurrentRow();
  IndexMin[r] = (float)GuiMin->value();
  IndexSec[r] = (float)GuiSec->value();
  IndexMsec[r] = (float)GuiMsec->value();
  ClearStatus();
  Edited();
}

void IndexActiveToArray() {
  IndexActiveArray[CurrentRow()] = IndexActive->value();
  ClearStatus();
  Edited();
}

void UpdateTime() {
  int r = CurrentRow();
  GuiMin->value(IndexMin[r]);
  GuiSec->value(IndexSec[r]);
  GuiMsec->value(IndexMsec[r]);
}

void UpdateIndexActive() { IndexActive->value(IndexActiveArray[CurrentRow()]); }

// One channel's cell of the five automation planes.
static void CopyCell(int c, int from, int to) {
  Volume[Cell(c, to)] = Volume[Cell(c, from)];
  Offset[Cell(c, to)] = Offset[Cell(c, from)];
  Ramp[Cell(c, to)] = Ramp[Cell(c, from)];
  Shape[Cell(c, to)] = Shape[Cell(c, from)];
  ChanActive[Cell(c, to)] = ChanActive[Cell(c, from)];
}

static void ResetCell(int c, int r) {
  Volume[Cell(c, r)] = 0.0f;
  Ramp[Cell(c, r)] = 0.0f;
  Shape[Cell(c, r)] = 1.0f;
  Offset[Cell(c, r)] = 0.0f;
  ChanActive[Cell(c, r)] = 0;
}

// A row's in-use flag and time, and its cue name when the row moves (a
// propagated row is a copy: its cue stays with the original).
static void CopyRow(int from, int to, bool cue) {
  IndexActiveArray[to] = IndexActiveArray[from];
  IndexMin[to] = IndexMin[from];
  IndexSec[to] = IndexSec[from];
  IndexMsec[to] = IndexMsec[from];
  if (cue) memcpy(CueNameBuffer[to], CueNameBuffer[from], CUE_LEN);
}

// Shows the moved rows and the operation's report; the operation is one
// step, named as its menu item.
static void RowRefresh(const char* format, int r, const char* what) {
  UpdateVolumes();
  UpdateOffset();
  UpdateRamp();
  UpdateShape();
  UpdateIndexActive();
  UpdateChannelActive();
  UpdateTime();
  UpdateCueName();
  snprintf(tbuffer, TBUF_LEN, format, r + 1);
  ShowStatus();
  Edited(what);
}

// Rows r..510 move down one; the old row 511 is lost and row r starts empty.
void InsertIndex() {
  int r = CurrentRow();
  for (int c = 0; c < NUM_SLOTS; c++) {
    for (int j = NUM_ROWS - 1; j > r; j--) CopyCell(c, j - 1, j);
    ResetCell(c, r);
  }
  for (int j = NUM_ROWS - 1; j > r; j--) CopyRow(j - 1, j, true);
  IndexActiveArray[r] = 0;
  IndexMin[r] = IndexSec[r] = IndexMsec[r] = 0.0f;
  memset(CueNameBuffer[r], 0, CUE_LEN);
  RowRefresh("Inserted new index %i", r, "Insert Index");
}

// Rows r+1..511 move up one; row 511 keeps its contents.
void RemoveIndex() {
  int r = CurrentRow();
  ClearStatus();
  for (int c = 0; c < NUM_SLOTS; c++)
    for (int j = r; j < NUM_ROWS - 1; j++) CopyCell(c, j + 1, j);
  for (int j = r; j < NUM_ROWS - 1; j++) CopyRow(j + 1, j, true);
  RowRefresh("Removed index %i", r, "Remove Index");
}

// Row r is copied onto row r + 1, for source rows up to 509 only.
void Propagate() {
  int r = CurrentRow();
  if (r <= 509) {
    for (int c = 0; c < NUM_SLOTS; c++) CopyCell(c, r, r + 1);
    CopyRow(r, r + 1, false);
  }
  RowRefresh("Propagated index %i forward", r, "Propagate Index");
}
