#include "loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "model/model.h"

static const int kModes = EBUR128_MODE_I | EBUR128_MODE_LRA;

static const char kNoMemory[] = "cannot measure the loudness: out of memory";

LoudnessSink::~LoudnessSink() { Abort(); }

// A mono output is measured as what it is played as: the same signal on two
// loudspeakers (as loud as the stereo mix whose two sides are equal).
bool LoudnessSink::Begin(const RenderFacts& facts, std::string* error) {
  Abort();
  figures = LoudnessFigures();
  channels = facts.channels == 1 ? 1 : 2;
  state = ebur128_init(unsigned(channels), (unsigned long)facts.rate, kModes);
  if (!state) {
    *error = kNoMemory;
    return false;
  }
  if (channels == 1) ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
  levels.Init(0);
  truePeak = 0;
  closing = failed = false;
  worker = std::thread([this] { Measure(); });
  return true;
}

// The meter's thread: measures the blocks in order until Stop.
void LoudnessSink::Measure() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    changed.wait(lock, [this] { return closing || !queue.empty(); });
    if (queue.empty()) return;
    std::vector<float> block = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    const size_t n = block.size() / size_t(2 * channels);
    bool ok = ebur128_add_frames_float(state, block.data(), n) == EBUR128_SUCCESS;
    // The true peak of the two sides, which follow the interleaved frames.
    MeasurePeak(block.data() + n * channels, block.data() + n * (2 * channels - 1), int(n));
    lock.lock();
    failed |= !ok;
    spare.push_back(std::move(block));
    changed.notify_all();
  }
}

bool LoudnessSink::Block(const float* left, const float* right, int n, long long,
                         std::string* error) {
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait(lock, [this] { return queue.size() < kQueued; });
  if (failed) {
    *error = kNoMemory;
    return false;
  }
  std::vector<float> block;
  if (!spare.empty()) block = std::move(spare.back()), spare.pop_back();
  lock.unlock();
  // The interleaved frames for libebur128, then the sides for the peak.
  block.resize(size_t(n) * channels * 2);
  if (channels == 1) std::copy(left, left + n, block.begin());
  else
    for (int i = 0; i < n; i++) block[2 * i] = left[i], block[2 * i + 1] = right[i];
  std::copy(left, left + n, block.begin() + n * channels);
  if (channels == 2) std::copy(right, right + n, block.begin() + 3 * n);
  lock.lock();
  queue.push_back(std::move(block));
  changed.notify_all();
  return true;
}

void LoudnessSink::MeasurePeak(const float* left, const float* right, int n) {
  scratch.resize(16);
  for (int i = 0; i < n; i += FX_BLOCK) {
    const int k = std::min(int(FX_BLOCK), n - i);
    truePeak = std::max(truePeak, levels.Peak(left + i, right + i, k, truePeak, scratch.data()));
  }
}

// Waits for the meter to measure what it holds (Finish) or to drop it
// (Abort, with the queue emptied first).
void LoudnessSink::Stop() {
  if (!worker.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    closing = true;
  }
  changed.notify_all();
  worker.join();
}

bool LoudnessSink::Finish(std::string* error) {
  Stop();
  // The levels of the last frames come TruePeakLevels::AHEAD frames late.
  const float tail[TruePeakLevels::TAPS] = {};
  MeasurePeak(tail, tail, TruePeakLevels::TAPS);
  double integrated = -HUGE_VAL, range = 0, peak = truePeak;
  bool ok = !failed && ebur128_loudness_global(state, &integrated) == EBUR128_SUCCESS &&
            ebur128_loudness_range(state, &range) == EBUR128_SUCCESS;
  Abort();
  if (!ok) {
    *error = "cannot measure the loudness";
    return false;
  }
  figures.measured = true;
  figures.integrated = std::isfinite(integrated) ? integrated : -HUGE_VAL;  // silence: -inf
  figures.range = std::isfinite(range) ? range : 0;
  figures.truePeak = peak;
  return true;
}

void LoudnessSink::Abort() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    queue.clear();
  }
  Stop();
  if (state) ebur128_destroy(&state);
  state = nullptr;
  spare.clear();
}

// The loudness target is met when the measure is within kTolerance of it;
// the measuring passes stop at kTolerance / 2 so that the file, rendered
// again exactly as measured, is well within.
static const double kTolerance = 0.1;
enum { kPasses = 5 };
// The output's true peak is held this much under the ceiling (dB), the room
// for its rounding and dither.
static const double kCeilingRoom = 0.01;

static double Db(double linear) { return linear > 0 ? 20 * std::log10(linear) : -HUGE_VAL; }

// "%.2f" of a level in dB, "-inf" for silence.
static std::string DbText(double db) {
  char text[32];
  if (std::isfinite(db)) snprintf(text, sizeof text, "%.2f", db);
  else snprintf(text, sizeof text, "-inf");
  return text;
}

std::string LoudnessFields(const RenderReport& r) {
  const LoudnessFigures& f = r.loudness;
  if (!f.measured) return "";
  char range[32];
  snprintf(range, sizeof range, "%.2f", f.range);
  return ", true peak " + DbText(Db(f.truePeak)) + " dBTP, " + DbText(f.integrated) +
         " LUFS, range " + range + " LU";
}

// What the normalisation did, and where it fell short (a warning for the
// editor: a field it does not know).
static std::vector<std::string> NormalisationNotes(const RenderReport& r) {
  std::vector<std::string> notes;
  const LoudnessFigures& f = r.loudness;
  char text[96];
  if (!std::isfinite(f.integrated)) notes.push_back("nothing to normalise: the mix is silent");
  if (std::isfinite(f.integrated) && std::fabs(f.integrated - r.target) > kTolerance) {
    snprintf(text, sizeof text, "loudness target %.1f LUFS not met", r.target);
    notes.push_back(text);
  }
  if (Db(f.truePeak) > r.ceiling + 1e-6) {
    snprintf(text, sizeof text, "true-peak ceiling %.1f dBTP exceeded", r.ceiling);
    notes.push_back(text);
  }
  return notes;
}

std::string NormalisationFields(const RenderReport& r) {
  char text[96] = "";
  if (r.normalised) snprintf(text, sizeof text, ", normalised by %+.2f dB", r.gainDb);
  std::string fields = text;
  if (r.limitedDb >= 0.005) {
    snprintf(text, sizeof text, ", limited by up to %.2f dB", r.limitedDb);
    fields += text;
  }
  if (r.normalised)
    for (const std::string& note : NormalisationNotes(r)) fields += ", " + note;
  return fields;
}


int RenderNormalised(const RenderOptions& options, RenderReport* report,
                     std::vector<std::string>* errors) {
  auto began = std::chrono::steady_clock::now();
  const double target = HeldLoudness(1, LoudnessArray[1]);
  const double ceiling = HeldLoudness(2, LoudnessArray[2]);
  // The measuring passes: no file and none of the caller's sinks.
  RenderOptions pass = options;
  pass.normalise = false;
  pass.measure = true;
  pass.writeFile = false;
  pass.sinks.clear();
  pass.percentFrom = 0;
  pass.percentTo = 40;
  RenderReport m;
  int status = RenderModel(pass, &m, errors);
  if (status != EXIT_RENDERED) return status;
  double gain = 0, limit = HUGE_VAL;
  const double loudness = m.loudness.integrated;
  if (std::isfinite(loudness)) {
    // A gain moves blocks across the gates (the loudness is not quite
    // scaled by it) and, where it would break the ceiling, calls for the
    // limiter, which lowers the loudness: measured again with them, the
    // gain is corrected by what is missing, and the limiter brought in or
    // its threshold lowered by any excess, until the measure meets both.
    const double top = ceiling - kCeilingRoom;
    gain = target - loudness;
    if (Db(m.loudness.truePeak) + gain > top) limit = top;
    for (int k = 0; k < kPasses; k++) {
      pass.outputGainDb = gain;
      pass.outputCeilingDb = limit;
      pass.percentFrom = 40 + 4 * k;
      pass.percentTo = 44 + 4 * k;
      status = RenderModel(pass, &m, errors);
      if (status != EXIT_RENDERED) return status;
      const double miss = target - m.loudness.integrated, over = Db(m.loudness.truePeak) - top;
      if (std::fabs(miss) <= kTolerance / 2 && over <= 0) break;
      if (std::isfinite(miss)) gain += miss;
      if (over > 0) limit = std::isfinite(limit) ? limit - over - 0.01 : top;
    }
  }
  RenderOptions last = options;
  last.normalise = false;
  last.measure = true;
  last.outputGainDb = gain;
  last.outputCeilingDb = limit;
  last.percentFrom = 60;
  status = RenderModel(last, report, errors);
  if (status != EXIT_RENDERED) return status;
  report->normalised = true;
  report->target = target;
  report->ceiling = ceiling;
  for (const std::string& note : NormalisationNotes(*report)) report->warnings.push_back(note);
  report->seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return EXIT_RENDERED;
}
