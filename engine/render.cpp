// The render: a pipeline of stages over one render state. OpenStage opens
// the sources (each is decoded block by block in its strip), PlanStage fixes
// the levels, the length and the range written, StripStage and MixStage
// build the channel strips, the submixes, the reverbs and the master. Then,
// block by block, the strips run and are summed into buses, and the master
// stage (MasterBlock) runs the submixes, the reverbs and the master and
// hands the finished block of float frames to the sinks: the output file
// first, the loudness meter, then those the caller added. A new output is a
// new sink.
//
// Look-ahead of the effect chains is compensated by stages: every channel
// chain is padded to the largest channel latency (dc), every submix chain to
// the largest submix latency (dg), and whatever skips the submix stage (the
// directly routed channels and the channels' sends) is delayed by dg. A
// sample read at position p is thus heard at the master's input at p - dc -
// dg and leaves the master at p - dc - dg - dm: the render runs that much
// past the end (flushing the chains) and the output starts that much later.
// Each stage applies its fader at its own time, so automation stays aligned.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <atomic>
#include <memory>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "engine.h"
#include "files/files.h"
#include "fx.h"
#include "levels/levels.h"
#include "loudness.h"
#include "model/model.h"
#include "output.h"
#include "sources.h"
#include "workers.h"

// A fixed delay of one side.
struct Delay {
  std::vector<float> ring;
  size_t pos = 0;
  void Init(int frames) {
    ring.assign(size_t(frames > 0 ? frames : 0), 0.0f);
    pos = 0;
  }
  void Run(float* x, int n) {
    if (ring.empty()) return;
    for (int i = 0; i < n; i++) {
      float y = ring[pos];
      ring[pos] = x[i];
      x[i] = y;
      if (++pos == ring.size()) pos = 0;
    }
  }
};

// Bus indices in the per-worker sums: the directly routed pair, the pair of
// each submix, the two send buses.
enum { BUS_DIRECT = 0, BUS_GROUP = 2, BUS_REV = 2 + 2 * NUM_GROUPS, BUS_TREV, NUM_BUSES };

// An input channel that can sound.
struct Strip {
  Source* src = nullptr;
  bool mono = false;          // a mono source, panned by the pan law
  FxChain* fx = nullptr;
  Delay padL, padR;
  int pad = 0;
  const Level* levels[1 + NUM_VCAS];
  int nlevels = 0;
  float panL = 1, panR = 1;
  float rev = 0, trev = 0;    // send gains, 0 when off
  bool direct = false;        // to the master (assigned to no submix)
  int dests[NUM_GROUPS];      // audible submixes it feeds (0-based)
  int ndests = 0;
  int stemBus = -1;           // the bus pair of its stem, when it has one
  std::vector<float> L, R, gain;
  bool constant = false;      // the last block's gain is gain[0] throughout
  bool sounds = false;        // the last block gives its buses something
  bool failed = false;
};

// A stem: a file beside the mix fed from a tap (a bus pair of a channel, a
// submix where it enters the master, a reverb's return), sample-aligned with
// the master's input.
struct Stem {
  FileSink sink;
  std::vector<float> L, R;
  Delay dL, dR;               // a channel's: the submix stage's delay
};

// A submix that receives at least one channel.
struct Group {
  int g = 0;                  // 1..8
  FxChain* fx = nullptr;
  Delay padL, padR;
  Level level;
  float balL = 1, balR = 1;
  float rev = 0, trev = 0;
  std::vector<float> gain;
  Stem* stem = nullptr;
};

static float DbGain(float db) { return float(std::pow(10.0, db / 20.0)); }

// Balance: p < 0 lowers the right side, p > 0 the left.
static void Balance(float pan, float* l, float* r) {
  float p = std::max(-100.0f, std::min(100.0f, pan));
  *l = p > 0 ? (100 - p) / 100 : 1.0f;
  *r = p < 0 ? (100 + p) / 100 : 1.0f;
}

// Gains of a mono source at pan p under pan law law dB: cos and sin of the
// pan angle raised to law / 3, so that 3 dB is constant power, 6 dB gains
// that sum to 1, and a centred source is lowered by law dB (3.0103 exactly
// for the nominal 3).
static void PanLaw(float pan, float law, float* l, float* r) {
  float p = std::max(-100.0f, std::min(100.0f, pan));
  if (!(law > 0)) return Balance(p, l, r);
  double k = std::min(6.0f, law) / 3.0;
  double theta = (p + 100.0) / 200.0 * M_PI / 2;
  *l = p >= 100 ? 0.0f : float(std::pow(std::cos(theta), k));
  *r = p <= -100 ? 0.0f : float(std::pow(std::sin(theta), k));
}

// The send gain of slot's record in table, 0 when the send is off.
static float SendGain(const float* table, int slot) {
  return table[slot * REC] == 1.0f ? DbGain(table[slot * REC + 1]) : 0.0f;
}

std::string DefaultOutputPath() {
  std::string name = MixName[0] ? MixName : "mixFilename";
  std::replace(name.begin(), name.end(), '/', '_');
  std::string dir = MixDirName;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + name + (FormatStore == FORMAT_FLAC ? ".flac" : ".wav");
}

std::string SummaryLine(const RenderReport& r) {
  char peak[32], line[256];
  if (r.peak > 0) snprintf(peak, sizeof peak, "%.2f", 20 * std::log10(r.peak));
  else snprintf(peak, sizeof peak, "-inf");
  double length = r.rate ? double(r.frames) / r.rate : 0;
  snprintf(line, sizeof line, ": %.3f s, %d Hz, %d ch, %d bit%s, peak %s dBFS", length, r.rate,
           r.channels, r.bits, r.bits == 32 ? " float" : "", peak);
  std::string summary = r.output + line + LoudnessFields(r);
  snprintf(line, sizeof line, ", %lld clipped", r.clipped);
  summary += line + NormalisationFields(r);
  snprintf(line, sizeof line, ", rendered in %.2f s (%.1fx realtime)", r.seconds,
           r.seconds > 0 ? length / r.seconds : 0.0);
  summary += line;
  // What a delivery adds: samples kept over full scale (float), sources
  // resampled, stems written.
  if (r.over > 0) summary += ", " + std::to_string(r.over) + " over full scale";
  int resampled = 0;
  for (const std::string& w : r.warnings) resampled += w.find(": resampled from ") != std::string::npos;
  if (resampled)
    summary += ", " + std::to_string(resampled) + (resampled == 1 ? " source" : " sources") +
               " resampled to " + std::to_string(r.rate) + " Hz";
  if (!r.stems.empty()) summary += ", " + std::to_string(r.stems.size()) + " stems written";
  if (r.nonFinite > 0) summary += ", " + std::to_string(r.nonFinite) + " non-finite samples replaced";
  return summary;
}

// Runs one block of a strip: source, effects, pad and the fader's gains.
// k0 is the block's first position.
static void RunStrip(Strip* s, long long k0, int n, long long dc) {
  float* L = s->L.data();
  float* R = s->R.data();
  s->sounds = false;
  if (!s->fx && k0 >= s->src->frames + s->pad) return;  // long over: silence
  if (!ReadSource(s->src, k0, n, L, s->mono ? nullptr : R)) {
    s->failed = true;
    return;
  }
  if (s->fx) {
    if (s->mono) memcpy(R, L, size_t(n) * sizeof(float));
    FxChainProcess(s->fx, L, R, n);
  }
  s->padL.Run(L, n);
  if (!s->mono) s->padR.Run(R, n);
  s->constant = LevelGains(s->levels, s->nlevels, k0 - dc, n, s->gain.data());
  s->sounds = !s->constant || s->gain[0] != 0;
}

// Adds frames [a, b) of a strip to its buses: panned to the submixes or
// the master, and to the sends (after fader and mute, before pan, the mean
// of the two sides). gain(i) is the fader's gain of frame i.
template <class Gain>
static void AddStrip(const Strip& s, float* const* bus, int a, int b, Gain gain) {
  const float* L = s.L.data();
  const float* R = s.mono ? L : s.R.data();
  const float pl = s.panL, pr = s.panR;
  int nd = s.direct ? 1 : s.ndests;
  for (int d = 0; d < nd; d++) {
    int k = s.direct ? BUS_DIRECT : BUS_GROUP + 2 * s.dests[d];
    float* outL = bus[k];
    float* outR = bus[k + 1];
    for (int i = a; i < b; i++) {
      outL[i] += L[i] * (gain(i) * pl);
      outR[i] += R[i] * (gain(i) * pr);
    }
  }
  if (s.stemBus >= 0) {  // the channel alone, as it goes on
    float* outL = bus[s.stemBus];
    float* outR = bus[s.stemBus + 1];
    for (int i = a; i < b; i++) {
      outL[i] = L[i] * (gain(i) * pl);
      outR[i] = R[i] * (gain(i) * pr);
    }
  }
  if (s.rev != 0 || s.trev != 0) {
    float* rev = bus[BUS_REV];
    float* trev = bus[BUS_TREV];
    for (int i = a; i < b; i++) {
      float x = (s.mono ? L[i] : 0.5f * (L[i] + R[i])) * gain(i);
      rev[i] += x * s.rev;
      trev[i] += x * s.trev;
    }
  }
}

// Adds frames [a, b) of every strip that sounds to its buses, strip after
// strip in channel order: the sums do not depend on how the frames are
// shared out among threads.
static void SumStrips(const std::vector<Strip>& strips, float* const* bus, int a, int b) {
  for (const Strip& s : strips) {
    if (!s.sounds) continue;
    const float* g = s.gain.data();
    if (s.constant) {
      const float c = g[0];
      AddStrip(s, bus, a, b, [c](int) { return c; });
    } else {
      AddStrip(s, bus, a, b, [g](int i) { return g[i]; });
    }
  }
}

// The state of one render, which its stages fill in turn and the blocks
// then run over.
struct RenderState {
  const RenderOptions* options = nullptr;
  std::vector<std::string>* errors = nullptr;
  size_t errorsBefore = 0;  // the list may carry earlier errors
  std::vector<std::string> warnings;  // for the report

  // The sources and the effects: released however the render ends.
  std::vector<Source> sources;
  std::vector<FxChain*> chains;
  std::vector<ReverbUnit*> reverbs;

  // The plan: the rate, the levels of every slot, the range written.
  double fs = 0;
  std::vector<Level> levels;
  RenderFacts facts;

  // The strips, the submixes, the reverbs and the master, and the
  // look-ahead of the stages (see the top of this file).
  int B = 0;                 // frames per block
  std::vector<Strip> strips;
  bool groupUsed[NUM_GROUPS] = {};
  std::vector<Group> groups;
  FxChain* masterFx = nullptr;
  ReverbUnit* reverb = nullptr;
  ReverbUnit* tapReverb = nullptr;
  int dc = 0, dg = 0, dm = 0;
  long long D = 0;
  Delay directL, directR, chanRev, chanTrev;
  Level masterLevel;
  float masterBalL = 1, masterBalR = 1;
  // The output's gain and true-peak limiter (normalisation), after the
  // master; the limiter's look-ahead dl delays the output further.
  float outGain = 1;
  FxChain* outLimiter = nullptr;
  int dl = 0;
  long long pBegin = 0, pEnd = 0;  // the positions the strips read

  // Two sets of buses: the strips sum block b into one while the master
  // stage runs block b - 1 from the other.
  std::vector<float> busStore[2];
  std::vector<float*> buses[2];
  long long blockP0[2] = {0, 0};
  int blockN[2] = {0, 0};
  std::vector<int> busesUsed;  // only these are cleared and summed
  std::vector<float> mL, mR, gL, gR, rev, trev, mGain;  // the master stage's

  // The sinks: the file (when written) first, the meter (when measuring),
  // then the caller's. Those in [closed, begun) have begun and still await
  // their Finish or Abort.
  FileSink file;
  LoudnessSink loudness;
  std::vector<RenderSink*> sinks;
  // The stems (after the caller's sinks): the channels' with a bus pair
  // each from numBuses on, the submixes', the reverbs' (Reverb, Tap Reverb).
  std::vector<std::unique_ptr<Stem>> stems;
  std::vector<Stem*> channelStems;
  Stem* reverbStem[2] = {nullptr, nullptr};
  int numBuses = NUM_BUSES;
  size_t begun = 0, closed = 0;
  std::atomic<bool> failed{false};
  std::string sinkError;  // why a sink stopped the render (set by Deliver)

  // Progress.
  bool tty = false;
  int shown = -1;
  std::string title;

  ~RenderState();
};

static FxChain* Keep(RenderState* st, FxChain* c) {
  if (c) st->chains.push_back(c);
  return c;
}
static ReverbUnit* Keep(RenderState* st, ReverbUnit* u) {
  if (u) st->reverbs.push_back(u);
  return u;
}

static void AbortSinks(RenderState* st) {
  while (st->closed < st->begun) st->sinks[st->closed++]->Abort();
}

RenderState::~RenderState() {
  AbortSinks(this);
  for (FxChain* c : chains) FxChainDestroy(c);
  for (ReverbUnit* u : reverbs) ReverbDestroy(u);
  CloseSources(&sources);
}

static bool Cancelled(const RenderState* st) {
  return st->options->cancel && st->options->cancel->load();
}
// Setup is bounded, and a cancel is honoured between its steps too.
static bool Stop(RenderState* st) {
  if (!Cancelled(st)) return false;
  st->errors->push_back("render cancelled");
  return true;
}

// Opens every source, checked before any audio is read; the rate: the one
// the preferences name, else the one most sources share. Sources at another
// rate are resampled to it.
static bool OpenStage(RenderState* st) {
  int rate = 0;
  if (!OpenSources(&st->sources, &rate, st->errors) || Stop(st)) return false;
  if (rate <= 0) rate = 48000;  // no source: silence at the common studio rate
  if (RateStore != 0) {
    if (RateStore < kMinRate || RateStore > kMaxRate) {
      st->errors->push_back("prefs.txt: output rate " + std::to_string(RateStore) +
                            " Hz; it must be " + std::to_string(kMinRate) + " to " +
                            std::to_string(kMaxRate) + " Hz");
      return false;
    }
    rate = RateStore;
  }
  if (!ResampleSources(&st->sources, rate, &st->warnings, st->errors)) return false;
  for (Source& s : st->sources) s.seek = st->options->preroll >= 0;
  st->facts.rate = rate;
  st->fs = rate;
  return true;
}

// The levels of every slot, the length, head, tail and the range written,
// the output's format, and the checks of the output file.
static bool PlanStage(RenderState* st) {
  const double fs = st->fs;
  std::vector<std::string>* errors = st->errors;
  st->levels.resize(NUM_SLOTS);
  double autoEnd = 0;
  for (int c = 0; c < NUM_SLOTS; c++) {
    st->levels[c] = BuildLevel(c, fs);
    autoEnd = std::max(autoEnd, LevelEndFrame(st->levels[c]));
  }
  long long longest = 0;
  for (const Source& s : st->sources) longest = std::max(longest, s.frames);
  // Times far beyond any WAV file are held at 1e12 frames (the size check
  // below then refuses them) so that no conversion overflows.
  auto Frames = [&](double seconds) {
    double f = seconds * fs;
    return std::isfinite(f) && f > 0 ? (long long)std::llround(std::min(f, 1e12)) : 0LL;
  };
  const long long mixFrames =
      std::max(longest, (long long)std::ceil(std::min(autoEnd, 1e12))) + Frames(HeadTailArray[1]);
  long long head = Frames(HeadTailArray[0]);
  long long start = 0, end = mixFrames;
  auto Seconds = [](const float* t) { return t[0] * 60.0 + t[1] + t[2] / 1000.0; };
  char why[256];
  if (PreviewOn == 1) {
    start = Frames(Seconds(PreviewArray));
    if (PreviewArray[3] > 0) end = std::min(mixFrames, start + Frames(PreviewArray[3]));
    if (start >= mixFrames) {
      snprintf(why, sizeof why, "prefs.txt: the preview starts at %.3f s, not before the end "
               "of the mix (%.3f s)", start / fs, mixFrames / fs);
      errors->push_back(why);
    }
  } else if (st->options->from < 0 && (Seconds(XinArray) != 0 || Seconds(XoutArray) != 0)) {
    start = Frames(Seconds(XinArray));
    if (Seconds(XoutArray) != 0) end = std::min(mixFrames, Frames(Seconds(XoutArray)));
    if (start >= end) {
      snprintf(why, sizeof why, "prefs.txt: the range from Xin %.3f s to Xout %.3f s holds "
               "nothing of the mix (%.3f s long)", Seconds(XinArray), Seconds(XoutArray),
               mixFrames / fs);
      errors->push_back(why);
    }
  }
  // Playback: from the frame asked for to the preview's end or the mix's,
  // with no head.
  if (st->options->from >= 0) {
    start = Frames(st->options->from);
    head = 0;
    if (start >= end) {
      snprintf(why, sizeof why, "nothing to play from %.3f s: the %s ends at %.3f s",
               start / fs, PreviewOn == 1 ? "preview" : "mix", end / fs);
      errors->push_back(why);
    }
  }
  if (start > end) end = start;
  RenderFacts& f = st->facts;
  f.channels = monoOn == 1 ? 1 : 2;
  f.bits = OutbitsStore == 16 ? 16 : OutbitsStore == 32 ? 32 : 24;
  f.format = FormatStore == FORMAT_FLAC ? FORMAT_FLAC : FORMAT_WAV;
  if (f.format == FORMAT_FLAC && f.bits == 32) {
    f.bits = 24;
    st->warnings.push_back("prefs.txt: FLAC holds no 32-bit float; the output is 24-bit");
  }
  f.head = head;
  f.start = start;
  f.end = end;
  f.frames = head + end - start;
  if (st->options->writeFile) {
    const std::string& path = st->file.path;
    CheckOutputIsNoSource(st->sources, path, errors);
    // RF64 has room for any length; a day is the bound of a mix.
    if (double(f.frames) > 86400.0 * fs)
      errors->push_back(path + ": the mix is too long (more than 24 hours)");
  }
  return errors->size() == st->errorsBefore && !Stop(st);
}

// The input channels that can sound, after solo and mute, with their
// routing, levels, pan, sends and effect chains.
static void StripStage(RenderState* st) {
  bool inSolo = false, subSolo = false;
  for (int n = 1; n <= NUM_INPUTS; n++) inSolo |= SoloArray[n] == 1;
  for (int g = 1; g <= NUM_GROUPS; g++) subSolo |= SoloArray[GroupSlot(g)] == 1;
  auto GroupAudible = [&](int g) {
    return MuteArray[GroupSlot(g)] != 1 && (!subSolo || SoloArray[GroupSlot(g)] == 1);
  };
  const int B = st->B;
  st->strips.reserve(st->sources.size());
  for (Source& src : st->sources) {
    int n = src.channel;
    if (MuteArray[n] == 1 || (inSolo && SoloArray[n] != 1)) continue;
    const int* asn = &SubAsn[(n - 1) * 8];
    bool assigned = false, feedsSoloed = false;
    Strip s;
    for (int g = 1; g <= NUM_GROUPS; g++) {
      if (asn[g - 1] != 1) continue;
      assigned = true;
      feedsSoloed |= SoloArray[GroupSlot(g)] == 1;
      if (GroupAudible(g)) s.dests[s.ndests++] = g - 1, st->groupUsed[g - 1] = true;
    }
    // A submix solo silences the directly routed channels and the channels
    // that feed no soloed submix, sends included.
    if (subSolo && !feedsSoloed) continue;
    s.src = &src;
    s.mono = src.channels == 1;
    s.direct = !assigned;
    int slots[1 + NUM_VCAS];
    s.nlevels = ChannelLevelSlots(n, slots);
    for (int j = 0; j < s.nlevels; j++) s.levels[j] = &st->levels[slots[j]];
    if (s.mono) PanLaw(Pan[n], PanlawStore, &s.panL, &s.panR);
    else Balance(Pan[n], &s.panL, &s.panR);
    s.rev = SendGain(Prev, n);
    s.trev = SendGain(Ptrev, n);
    s.L.resize(B);
    s.R.resize(B);
    s.gain.resize(B);
    st->strips.push_back(std::move(s));
  }
  for (Strip& s : st->strips) {
    s.fx = Keep(st, FxChainCreate(s.src->channel, st->fs));
    if (s.fx) st->dc = std::max(st->dc, FxChainLatency(s.fx));
  }
}

// The submixes that receive a channel, the master's chain, the pads that
// align every stage, the reverbs that something feeds, and the positions
// the render runs over.
static void MixStage(RenderState* st) {
  const double fs = st->fs;
  for (int g = 1; g <= NUM_GROUPS; g++) {
    if (!st->groupUsed[g - 1]) continue;
    Group grp;
    grp.g = g;
    grp.fx = Keep(st, FxChainCreate(GroupSlot(g), fs));
    if (grp.fx) st->dg = std::max(st->dg, FxChainLatency(grp.fx));
    grp.level = st->levels[GroupSlot(g)];
    Balance(Pan[GroupSlot(g)], &grp.balL, &grp.balR);
    grp.rev = SendGain(Prev, GroupSlot(g));
    grp.trev = SendGain(Ptrev, GroupSlot(g));
    grp.gain.resize(st->B);
    st->groups.push_back(std::move(grp));
  }
  st->masterFx = Keep(st, FxChainCreate(0, fs));
  if (st->masterFx) st->dm = FxChainLatency(st->masterFx);
  bool anyChain = st->masterFx != nullptr;
  for (Strip& s : st->strips) {
    s.pad = st->dc - (s.fx ? FxChainLatency(s.fx) : 0);
    s.padL.Init(s.pad);
    s.padR.Init(s.mono ? 0 : s.pad);
    anyChain |= s.fx != nullptr;
  }
  for (Group& grp : st->groups) {
    int pad = st->dg - (grp.fx ? FxChainLatency(grp.fx) : 0);
    grp.padL.Init(pad);
    grp.padR.Init(pad);
    anyChain |= grp.fx != nullptr;
  }
  // The reverbs run only when a send that can sound feeds them.
  bool revUsed = false, trevUsed = false;
  for (const Strip& s : st->strips) revUsed |= s.rev != 0, trevUsed |= s.trev != 0;
  for (const Group& grp : st->groups) revUsed |= grp.rev != 0, trevUsed |= grp.trev != 0;
  st->reverb = revUsed ? Keep(st, ReverbCreate(fs)) : nullptr;
  st->tapReverb = trevUsed ? Keep(st, TapReverbCreate(fs)) : nullptr;
  st->D = (long long)st->dc + st->dg + st->dm;
  st->directL.Init(st->dg), st->directR.Init(st->dg);
  st->chanRev.Init(st->dg), st->chanTrev.Init(st->dg);
  st->masterLevel = st->levels[0];
  Balance(Pan[0], &st->masterBalL, &st->masterBalR);
  const RenderOptions& o = *st->options;
  const double gain = std::isfinite(o.outputGainDb) ? o.outputGainDb : 0;
  st->outGain = DbGain(float(std::max(-144.0, std::min(144.0, gain))));
  if (std::isfinite(o.outputCeilingDb))
    st->outLimiter = Keep(st, FxLimiterCreate(o.outputCeilingDb, fs));
  st->dl = FxChainLatency(st->outLimiter);
  // Anything with a state runs from time 0 so that a range is an exact slice
  // of the full render; without one the render starts at the range.
  // A resampled source is a stream from its start too.
  bool resampled = false;
  for (const Source& src : st->sources) resampled |= src.soxr != nullptr;
  const bool stateful = anyChain || st->reverb || st->tapReverb || st->outLimiter || resampled;
  st->pBegin = stateful ? 0 : st->facts.start;
  // A playback that starts later may pre-roll a shorter way instead.
  if (stateful && st->options->preroll >= 0)
    st->pBegin = std::max(0LL, st->facts.start - (long long)std::llround(st->options->preroll * st->fs));
  st->pEnd = st->facts.end + st->D + st->dl;
}

// A name made safe for a file name: no "/", no control characters, not
// empty nor a dot name.
static std::string SafeName(std::string name) {
  for (char& c : name)
    if (c == '/' || (unsigned char)c < 0x20 || c == 0x7f) c = '_';
  if (name.empty() || name == "." || name == "..") name = "_" + name;
  return name;
}

// The stems the preferences ask for: every input channel (STEMS_CHANNELS)
// or every submix in use and every channel routed to none (STEMS_SUBMIXES),
// then the return of each reverb that runs; each to "MixName - NAME" beside
// the mix. A channel is named by its wave file without folder and
// extension; a name used twice gets " (2)", " (3)", ...
static bool StemStage(RenderState* st) {
  if (StemsStore == STEMS_NONE || !st->options->writeFile) return true;
  const std::string& out = st->file.path;
  size_t slash = out.rfind('/'), dot = out.rfind('.');
  const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? out.substr(0, dot) : out;
  const std::string ext = FormatStore == FORMAT_FLAC ? ".flac" : ".wav";
  std::vector<std::string> used;
  auto Add = [&](std::string name) {
    name = SafeName(name);
    std::string unique = name;
    for (int k = 2; std::count(used.begin(), used.end(), unique); k++)
      unique = name + " (" + std::to_string(k) + ")";
    used.push_back(unique);
    st->stems.emplace_back(new Stem);
    Stem* stem = st->stems.back().get();
    stem->sink.path = base + " - " + unique + ext;
    stem->sink.dither = st->file.dither;
    stem->sink.description = std::string(MixName) + " - " + unique;
    stem->sink.tap = true;
    stem->L.resize(st->B), stem->R.resize(st->B);
    CheckOutputIsNoSource(st->sources, stem->sink.path, st->errors);
    return stem;
  };
  for (Strip& s : st->strips) {
    if (StemsStore != STEMS_CHANNELS && !s.direct) continue;
    std::string name = s.src->path.substr(s.src->path.rfind('/') + 1);
    size_t e = name.rfind('.');
    if (e != std::string::npos && e > 0) name.resize(e);
    Stem* stem = Add(name);
    stem->dL.Init(st->dg), stem->dR.Init(st->dg);
    s.stemBus = st->numBuses;
    st->numBuses += 2;
    st->channelStems.push_back(stem);
  }
  if (StemsStore == STEMS_SUBMIXES)
    for (Group& grp : st->groups) grp.stem = Add(NameBuffer[GroupSlot(grp.g)]);
  if (st->reverb) st->reverbStem[0] = Add("Reverb");
  if (st->tapReverb) st->reverbStem[1] = Add("Tap Reverb");
  return st->errors->size() == st->errorsBefore;
}

// Hands n frames from position on to every sink in order. False, with the
// error in sinkError, when one of them stops the render.
static bool Deliver(RenderState* st, const float* left, const float* right, int n,
                    long long position) {
  for (RenderSink* s : st->sinks)
    if (!s->Block(left, right, n, position, &st->sinkError)) {
      if (st->sinkError.empty()) st->sinkError = "render cancelled";
      return false;
    }
  return true;
}

// Begins every sink and hands them the head's silence.
static bool BeginSinks(RenderState* st) {
  if (st->options->writeFile) st->sinks.push_back(&st->file);
  if (st->options->measure) st->sinks.push_back(&st->loudness);
  st->sinks.insert(st->sinks.end(), st->options->sinks.begin(), st->options->sinks.end());
  for (auto& stem : st->stems) st->sinks.push_back(&stem->sink);
  for (RenderSink* s : st->sinks) {
    std::string error;
    if (!s->Begin(st->facts, &error)) {
      st->errors->push_back(error.empty() ? "render cancelled" : error);
      return false;
    }
    st->begun++;
  }
  const long long head = st->facts.head;
  std::vector<float> silence(size_t(std::min<long long>(st->B, head)), 0.0f);
  for (auto& stem : st->stems) stem->sink.tapL = stem->sink.tapR = silence.data();
  for (long long k = 0; k < head; k += st->B)
    if (!Deliver(st, silence.data(), silence.data(), int(std::min<long long>(st->B, head - k)),
                 k - head)) {
      st->errors->push_back(st->sinkError);
      return false;
    }
  return true;
}

// The master stage of block b: the submixes, the reverbs and the master,
// then the block's frames inside the range to the sinks, and the progress.
static void MasterBlock(RenderState* st, long long b) {
  if (st->failed) return;
  const long long p0 = st->blockP0[b & 1];
  const int n = st->blockN[b & 1];
  float* const* S = st->buses[b & 1].data();
  float* mL = st->mL.data();
  float* mR = st->mR.data();
  float* gL = st->gL.data();
  float* gR = st->gR.data();
  float* rev = st->rev.data();
  float* trev = st->trev.data();
  // The directly routed channels and the channels' sends skip the submix
  // stage: they wait for it. (Stems of the directly routed channels would
  // each need a bus pair of their own, summed like BUS_DIRECT and taken here
  // after the same delay.)
  memcpy(mL, S[BUS_DIRECT], size_t(n) * sizeof(float));
  memcpy(mR, S[BUS_DIRECT + 1], size_t(n) * sizeof(float));
  memcpy(rev, S[BUS_REV], size_t(n) * sizeof(float));
  memcpy(trev, S[BUS_TREV], size_t(n) * sizeof(float));
  st->directL.Run(mL, n), st->directR.Run(mR, n);
  st->chanRev.Run(rev, n), st->chanTrev.Run(trev, n);
  for (Group& grp : st->groups) {
    memcpy(gL, S[BUS_GROUP + 2 * (grp.g - 1)], size_t(n) * sizeof(float));
    memcpy(gR, S[BUS_GROUP + 2 * (grp.g - 1) + 1], size_t(n) * sizeof(float));
    if (grp.fx) FxChainProcess(grp.fx, gL, gR, n);
    grp.padL.Run(gL, n), grp.padR.Run(gR, n);
    const Level* lv = &grp.level;
    float* g = grp.gain.data();
    if (LevelGains(&lv, 1, p0 - st->dc - st->dg, n, g))
      for (int i = 1; i < n; i++) g[i] = g[0];
    // The submix enters the master as l * balL, r * balR: its stem is
    // taken here, after its fader, mute and balance.
    for (int i = 0; i < n; i++) {
      float l = gL[i] * g[i], r = gR[i] * g[i];
      float x = 0.5f * (l + r);
      rev[i] += x * grp.rev;
      trev[i] += x * grp.trev;
      mL[i] += l * grp.balL;
      mR[i] += r * grp.balR;
    }
    if (grp.stem)
      for (int i = 0; i < n; i++) {
        grp.stem->L[i] = gL[i] * g[i] * grp.balL;
        grp.stem->R[i] = gR[i] * g[i] * grp.balR;
      }
  }
  // A channel's stem waits for the submix stage as the direct sum does.
  for (size_t k = 0; k < st->channelStems.size(); k++) {
    Stem* stem = st->channelStems[k];
    const int bus = NUM_BUSES + 2 * int(k);
    memcpy(stem->L.data(), S[bus], size_t(n) * sizeof(float));
    memcpy(stem->R.data(), S[bus + 1], size_t(n) * sizeof(float));
    stem->dL.Run(stem->L.data(), n), stem->dR.Run(stem->R.data(), n);
  }
  // The reverbs add their returns into the master; a return with a stem is
  // made in the stem's buffer first, then added.
  ReverbUnit* const units[2] = {st->reverb, st->tapReverb};
  const float* const sends[2] = {rev, trev};
  for (int u = 0; u < 2; u++) {
    Stem* stem = st->reverbStem[u];
    if (!units[u]) continue;
    if (!stem) {
      ReverbProcess(units[u], sends[u], mL, mR, n);
      continue;
    }
    std::fill(stem->L.begin(), stem->L.begin() + n, 0.0f);
    std::fill(stem->R.begin(), stem->R.begin() + n, 0.0f);
    ReverbProcess(units[u], sends[u], stem->L.data(), stem->R.data(), n);
    for (int i = 0; i < n; i++) mL[i] += stem->L[i], mR[i] += stem->R[i];
  }
  if (st->masterFx) FxChainProcess(st->masterFx, mL, mR, n);
  const Level* ml = &st->masterLevel;
  float* g = st->mGain.data();
  if (LevelGains(&ml, 1, p0 - st->D, n, g))
    for (int i = 1; i < n; i++) g[i] = g[0];
  const float balL = st->masterBalL, balR = st->masterBalR;
  for (int i = 0; i < n; i++) {
    mL[i] *= g[i] * balL;
    mR[i] *= g[i] * balR;
  }
  // The output's gain and limiter.
  if (st->outGain != 1)
    for (int i = 0; i < n; i++) mL[i] *= st->outGain, mR[i] *= st->outGain;
  if (st->outLimiter) FxChainProcess(st->outLimiter, mL, mR, n);
  // The frames of this block that fall inside [start, end), folded to mono
  // when the output is mono, to the sinks.
  const long long t0 = p0 - st->D - st->dl;
  const long long from = std::max(t0, st->facts.start), to = std::min(t0 + n, st->facts.end);
  if (from < to) {
    float* left = mL + (from - t0);
    float* right = mR + (from - t0);
    const int m = int(to - from);
    if (st->facts.channels == 1) {
      for (int i = 0; i < m; i++) left[i] = 0.5f * (left[i] + right[i]);
      right = left;
    }
    for (auto& stem : st->stems) {
      float* l = stem->L.data() + (from - t0);
      float* r = stem->R.data() + (from - t0);
      if (st->facts.channels == 1)
        for (int i = 0; i < m; i++) l[i] = 0.5f * (l[i] + r[i]);
      stem->sink.tapL = l;
      stem->sink.tapR = st->facts.channels == 1 ? l : r;
    }
    if (!Deliver(st, left, right, m, from)) {
      st->failed = true;
      return;
    }
  }
  // The block is done.
  const RenderOptions& o = *st->options;
  int pct = o.percentFrom + int((o.percentTo - o.percentFrom) * double(p0 + n - st->pBegin) /
                                double(st->pEnd - st->pBegin));
  if (st->options->percent) st->options->percent->store(pct);
  if (st->tty && pct != st->shown) {
    st->shown = pct;
    fprintf(stderr, "\rrendering %s: %d%%", st->title.c_str(), pct);
    fflush(stderr);
  }
}

// The blocks. For each the pool runs the strips (each reading and decoding
// its own source), then sums them into the buses; meanwhile the master
// stage runs the previous block from the other set of buses. Every sample
// is computed the same way whatever the number of threads. False with the
// error when a source or a sink failed.
static bool RunBlocks(RenderState* st, std::string* error) {
  const int B = st->B;
  int nthreads = st->options->threads > 0 ? st->options->threads
                                          : int(std::thread::hardware_concurrency());
  nthreads = std::max(1, std::min(nthreads, 64));
  const bool pipelined = nthreads > 1;
  nthreads = std::max(1, std::min(nthreads, int(st->strips.size())));
  for (int h = 0; h < 2; h++) {
    st->busStore[h].assign(size_t(st->numBuses) * B, 0.0f);
    for (int k = 0; k < st->numBuses; k++) st->buses[h].push_back(st->busStore[h].data() + size_t(k) * B);
  }
  st->busesUsed = {BUS_DIRECT, BUS_DIRECT + 1, BUS_REV, BUS_TREV};
  for (int k = NUM_BUSES; k < st->numBuses; k++) st->busesUsed.push_back(k);
  for (const Group& grp : st->groups)
    st->busesUsed.push_back(BUS_GROUP + 2 * (grp.g - 1)),
        st->busesUsed.push_back(BUS_GROUP + 2 * (grp.g - 1) + 1);
  for (std::vector<float>* v : {&st->mL, &st->mR, &st->gL, &st->gR, &st->rev, &st->trev, &st->mGain})
    v->resize(B);
  std::vector<Strip>& strips = st->strips;
  const long long dc = st->dc;

  bool ok = true;
  Workers workers;
  WorkersStart(&workers, nthreads);
  MasterStage master;
  if (pipelined) MasterStageStart(&master, [st](long long b) { MasterBlock(st, b); });
  std::unique_ptr<std::atomic<int>[]> nextStrip(new std::atomic<int>[nthreads]);
  long long b = 0;
  for (long long p0 = st->pBegin; p0 < st->pEnd && ok && !st->failed && !Cancelled(st);
       p0 += B, b++) {
    const int n = int(std::min<long long>(B, st->pEnd - p0));
    for (int w = 0; w < nthreads; w++) nextStrip[w] = 0;
    WorkersRun(&workers, [&](int w) {
      // Its own strips first (w, w + nthreads, ...), whose states stay in
      // its core's cache from block to block, then what is left of the
      // others'.
      const int ns = int(strips.size());
      for (int k = 0; k < nthreads; k++) {
        const int v = (w + k) % nthreads;
        for (int j; (j = nextStrip[v]++ * nthreads + v) < ns;) RunStrip(&strips[j], p0, n, dc);
      }
    });
    for (Strip& s : strips)
      if (s.failed && ok) {
        *error = s.src->error;
        ok = false;
      }
    if (!ok) break;
    // The buses of block b were last read by the master stage at block b - 2.
    if (pipelined) MasterStageWait(&master, b - 1);
    st->blockP0[b & 1] = p0;
    st->blockN[b & 1] = n;
    float* const* bus = st->buses[b & 1].data();
    const int slice = (n + nthreads - 1) / nthreads;
    WorkersRun(&workers, [&](int w) {
      int a = std::min(n, w * slice), e = std::min(n, a + slice);
      for (int k : st->busesUsed) std::fill(bus[k] + a, bus[k] + e, 0.0f);
      SumStrips(strips, bus, a, e);
    });
    if (pipelined) MasterStageSubmit(&master);
    else MasterBlock(st, b);
  }
  if (pipelined) MasterStageWait(&master, b);
  if (st->failed) {
    ok = false;
    *error = st->sinkError;
  }
  return ok;
}

// Finishes every sink in order; one that fails leaves the rest to
// AbortSinks.
static bool FinishSinks(RenderState* st, std::string* error) {
  while (st->closed < st->begun)
    if (!st->sinks[st->closed++]->Finish(error)) return false;
  return true;
}

// A render set up and waiting to run: its options and its state.
struct PreparedRender {
  RenderOptions options;
  RenderState state;
  std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
};

// The stages up to the blocks, reading the model (the caller's thread).
static PreparedRender* Prepare(const RenderOptions& options, std::vector<std::string>* errors) {
  std::unique_ptr<PreparedRender> prepared(new PreparedRender);
  prepared->options = options;
  RenderState* st = &prepared->state;
  st->options = &prepared->options;
  st->errors = errors;
  st->errorsBefore = errors->size();
  st->B = std::max(16, std::min(65536, options.blockFrames));
  st->file.path = options.output.empty() ? DefaultOutputPath() : options.output;
  st->file.dither = DitherBits;
  if (!OpenStage(st) || !PlanStage(st)) return nullptr;
  StripStage(st);
  MixStage(st);
  if (!StemStage(st)) return nullptr;
  st->title = Escaped(MixName[0] ? MixName : "mixFilename");
  if (Stop(st)) return nullptr;
  return prepared.release();
}

// The sinks and the blocks, reading nothing of the model (any thread).
static int Run(PreparedRender* prepared, RenderReport* report,
               std::vector<std::string>* errors) {
  std::unique_ptr<PreparedRender> owned(prepared);
  const RenderOptions& options = prepared->options;
  RenderState* st = &prepared->state;
  st->errors = errors;
  st->errorsBefore = errors->size();
  if (!BeginSinks(st)) return EXIT_NOT_RENDERED;
  st->tty = options.progress && isatty(2);
  std::string error;
  bool ok = RunBlocks(st, &error);
  if (st->tty && st->shown >= 0) fputs("\n", stderr);
  if (ok && Cancelled(st)) ok = false, error = "render cancelled";
  if (ok) ok = FinishSinks(st, &error);
  AbortSinks(st);
  report->warnings = st->warnings;
  ReportNonFinite(st->sources, report);
  if (!st->file.out.note.empty()) report->warnings.push_back(st->file.out.note);
  for (auto& stem : st->stems)
    if (!stem->sink.out.note.empty()) report->warnings.push_back(stem->sink.out.note);
  if (!ok) {
    errors->push_back(error);
    return EXIT_NOT_RENDERED;
  }
  const RenderFacts& f = st->facts;
  report->rate = f.rate;
  report->channels = f.channels;
  report->bits = f.bits;
  report->frames = f.frames;
  if (options.writeFile) {
    report->output = st->file.path;
    report->frames = st->file.out.frames;
    report->peak = st->file.out.peak / FullScale(f.bits);
    (f.bits == 32 ? report->over : report->clipped) = st->file.out.clipped;
    for (auto& stem : st->stems) report->stems.push_back(stem->sink.path);
  }
  if (options.measure) report->loudness = st->loudness.figures;
  report->gainDb = options.outputGainDb;
  if (st->outLimiter) report->limitedDb = FxLimiterDeepestDb(st->outLimiter);
  report->seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - prepared->began).count();
  return EXIT_RENDERED;
}

// A render that cannot get memory or a thread stops like any failed one:
// every sink begun is aborted (the temporary output goes) and the previous
// output stays.
template <class F>
static auto Guarded(std::vector<std::string>* errors, F f, decltype(f()) failed) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    errors->push_back("out of memory: the render needs more memory than it could get");
  } catch (const std::system_error& e) {
    errors->push_back(std::string("cannot start a thread: ") + e.what());
  } catch (const std::exception& e) {
    errors->push_back(std::string("the render failed: ") + e.what());
  }
  return failed;
}

int RenderModel(const RenderOptions& options, RenderReport* report,
                std::vector<std::string>* errors) {
  *report = RenderReport();
  if (options.normalise && LoudnessArray[0] == 1) return RenderNormalised(options, report, errors);
  return Guarded(errors, [&] {
    PreparedRender* prepared = Prepare(options, errors);
    return prepared ? Run(prepared, report, errors) : int(EXIT_NOT_RENDERED);
  }, int(EXIT_NOT_RENDERED));
}

PreparedRender* PrepareRender(const RenderOptions& options, std::vector<std::string>* errors) {
  return Guarded(errors, [&] { return Prepare(options, errors); }, (PreparedRender*)nullptr);
}

int RunPreparedRender(PreparedRender* render, RenderReport* report,
                      std::vector<std::string>* errors) {
  *report = RenderReport();
  return Guarded(errors, [&] { return Run(render, report, errors); }, int(EXIT_NOT_RENDERED));
}

const RenderFacts& PreparedFacts(const PreparedRender* render) { return render->state.facts; }

void FreePreparedRender(PreparedRender* render) { delete render; }
