// The record formats of faders.txt that name a channel: one row a keyword,
// walked by the writer (which prints them) and the reader (which scans them).
// The effects' rows are made from the model's table of effects.
#ifndef ORVANE_FILES_RECORDS_H
#define ORVANE_FILES_RECORDS_H

#include "../model/model.h"

enum RecordKind {
  EFFECT,  // an effect record of 8 floats; out-of-range channels go to slot 135
  SEND,    // a reverb send record; out-of-range channels are ignored
  PAN,     // Pan of the slot
  POINT    // Volume of the slot at the current row
};

struct RecordFormat {
  const char* keyword;
  RecordKind kind;
  float* table;
  int count;            // used slots of the record, on flag included (effects)
  char channel[64];     // "%i" is the input channel
  char group[64];       // "%i" is the submix number
  char master[64];
};

// Rows 0..NUM_EFFECTS - 1 are the effects (FX_COMP ...), then the pan and
// the volume point.
enum { R_PAN = NUM_EFFECTS, R_VOL, NUM_RECORDS };
const RecordFormat& Record(int r);

// The effect records of one channel in the order they are written: input
// channels and submixes, and the master.
const int* ChannelOrder();
const int* MasterOrder();
// The reader's channel scans, in order: the effects and, at its place, the pan.
enum { NUM_SCAN_RECORDS = NUM_EFFECTS + 1, PAN_SCAN = 10 };
const int* ScanOrder();

#endif
