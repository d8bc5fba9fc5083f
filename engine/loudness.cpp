#include "loudness.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "model/model.h"

static const char kNoMemory[] = "cannot measure the loudness: out of memory";

// ---------------------------------------------------------------- the meter

typedef LoudnessMeter::V4d V4d;
static const double kGateLufs = -70, kBinLu = 0.01;

static double Lufs(double energy) {
  return energy > 0 ? -0.691 + 10 * std::log10(energy) : -HUGE_VAL;
}

// One frame of one side through the two stages (transposed direct form II,
// state s: the shelf's two, then the high pass's two).
static FX_INLINE double KStep(const BiquadCoefs* k, double* s, double x) {
  const double u = k[0].b0 * x + s[0];
  s[0] = k[0].b1 * x - k[0].a1 * u + s[1];
  s[1] = k[0].b2 * x - k[0].a2 * u;
  const double y = k[1].b0 * u + s[2];
  s[2] = k[1].b1 * u - k[1].a1 * y + s[3];
  s[3] = k[1].b2 * u - k[1].a2 * y;
  return y;
}

// The summed squares of the weighted frames of both sides: four frames a
// step, the state after them and their outputs being linear in the state
// before and their inputs (the matrices a, b, c, d); the frames left over,
// one at a time.
static FX_INLINE double KRun(LoudnessMeter* m, const float* l, const float* r, int n) {
  V4d sl, sr, acc = {0, 0, 0, 0};
  std::memcpy(&sl, m->state[0], sizeof sl);
  std::memcpy(&sr, m->state[1], sizeof sr);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const V4d xl = __builtin_convertvector(Load4(l + i), V4d);
    const V4d xr = __builtin_convertvector(Load4(r + i), V4d);
    const V4d il = (xl[0] * m->b[0] + xl[1] * m->b[1]) + (xl[2] * m->b[2] + xl[3] * m->b[3]);
    const V4d ir = (xr[0] * m->b[0] + xr[1] * m->b[1]) + (xr[2] * m->b[2] + xr[3] * m->b[3]);
    const V4d yl = ((sl[0] * m->c[0] + sl[1] * m->c[1]) + (sl[2] * m->c[2] + sl[3] * m->c[3])) +
                   ((xl[0] * m->d[0] + xl[1] * m->d[1]) + (xl[2] * m->d[2] + xl[3] * m->d[3]));
    const V4d yr = ((sr[0] * m->c[0] + sr[1] * m->c[1]) + (sr[2] * m->c[2] + sr[3] * m->c[3])) +
                   ((xr[0] * m->d[0] + xr[1] * m->d[1]) + (xr[2] * m->d[2] + xr[3] * m->d[3]));
    sl = ((sl[0] * m->a[0] + sl[1] * m->a[1]) + (sl[2] * m->a[2] + sl[3] * m->a[3])) + il;
    sr = ((sr[0] * m->a[0] + sr[1] * m->a[1]) + (sr[2] * m->a[2] + sr[3] * m->a[3])) + ir;
    acc += yl * yl + yr * yr;
  }
  std::memcpy(m->state[0], &sl, sizeof sl);
  std::memcpy(m->state[1], &sr, sizeof sr);
  double sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
  for (; i < n; i++) {
    const double yl = KStep(m->k, m->state[0], l[i]), yr = KStep(m->k, m->state[1], r[i]);
    sum += yl * yl + yr * yr;
  }
  return sum;
}

static double KRunPlain(LoudnessMeter* m, const float* l, const float* r, int n) {
  return KRun(m, l, r, n);
}
FX_TARGET_FMA static double KRunFma(LoudnessMeter* m, const float* l, const float* r, int n) {
  return KRun(m, l, r, n);
}

void LoudnessMeter::Init(double rate, bool keepHistory) {
  // The two stages of the K weighting at this rate: a high shelf of +4 dB
  // from about 1.7 kHz and a high pass at about 38 Hz.
  const double kPi = 3.14159265358979323846;
  double K = std::tan(kPi * 1681.974450955533 / rate), q = 0.7071752369554196;
  const double vh = std::pow(10.0, 3.999843853973347 / 20), vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1 + K / q + K * K;
  k[0] = {(vh + vb * K / q + K * K) / a0, 2 * (K * K - vh) / a0, (vh - vb * K / q + K * K) / a0,
          2 * (K * K - 1) / a0, (1 - K / q + K * K) / a0};
  K = std::tan(kPi * 38.13547087602444 / rate), q = 0.5003270373238773;
  a0 = 1 + K / q + K * K;
  k[1] = {1, -2, 1, 2 * (K * K - 1) / a0, (1 - K / q + K * K) / a0};
  // Four steps from each state variable alone, then from each input alone.
  for (int j = 0; j < 8; j++) {
    double s[4] = {}, y[4];
    if (j < 4) s[j] = 1;
    for (int t = 0; t < 4; t++) y[t] = KStep(k, s, j - 4 == t ? 1.0 : 0.0);
    V4d* state = j < 4 ? &a[j] : &b[j - 4];
    V4d* out = j < 4 ? &c[j] : &d[j - 4];
    std::memcpy(state, s, sizeof s);
    std::memcpy(out, y, sizeof y);
  }
  run = CpuHasFma() ? KRunFma : KRunPlain;
  std::memset(state, 0, sizeof state);
  blockFrames = std::max(1, int(std::lround(rate / 10)));
  inBlock = 0;
  blockSum = 0;
  std::fill(recent, recent + kShortBlocks, 0.0);
  blocks = 0;
  history = keepHistory;
  for (Histogram* h : {&gating, &shortTerm}) {
    h->count.assign(history ? kBins : 0, 0);
    h->energy.assign(history ? kBins : 0, 0.0);
  }
}

void LoudnessMeter::Add(const float* left, const float* right, int n) {
  while (n > 0) {
    const int k = std::min(n, blockFrames - inBlock);
    blockSum += run(this, left, right, k);
    left += k, right += k, n -= k, inBlock += k;
    if (inBlock == blockFrames) EndBlock();
  }
}

static void Count(LoudnessMeter::Histogram* h, double energy) {
  const double lufs = Lufs(energy);
  if (!(lufs > kGateLufs)) return;  // under the absolute gate, or not a number
  const int bin = int(std::min<double>(LoudnessMeter::kBins - 1, (lufs - kGateLufs) / kBinLu));
  h->count[bin]++;
  h->energy[bin] += energy;
}

// The sum of the last k blocks' energies (silence before the first).
static double Recent(const LoudnessMeter& m, int k) {
  double sum = 0;
  for (int j = 1; j <= k && j <= m.blocks; j++) sum += m.recent[(m.blocks - j) % LoudnessMeter::kShortBlocks];
  return sum;
}

void LoudnessMeter::EndBlock() {
  recent[blocks % kShortBlocks] = blockSum / blockFrames;
  blocks++;
  blockSum = 0;
  inBlock = 0;
  if (!history) return;
  if (blocks >= 4) Count(&gating, Recent(*this, 4) / 4);
  // The 3 s windows overlap by 2 s, as libebur128's do.
  if (blocks >= kShortBlocks && (blocks - kShortBlocks) % 10 == 0)
    Count(&shortTerm, Recent(*this, kShortBlocks) / kShortBlocks);
}

double LoudnessMeter::Momentary() const { return Lufs(Recent(*this, 4) / 4); }

// The first bin at or above a level (bins hold [level, level + kBinLu)).
static int BinOf(double lufs) {
  return std::max(0, std::min<int>(LoudnessMeter::kBins, int(std::ceil((lufs - kGateLufs) / kBinLu - 1e-9))));
}

// The mean energy of the bins from first on, and their count.
static double MeanFrom(const LoudnessMeter::Histogram& h, int first, long long* count) {
  double energy = 0;
  *count = 0;
  for (int i = first; i < int(h.count.size()); i++) *count += h.count[i], energy += h.energy[i];
  return *count ? energy / double(*count) : 0;
}

// Blocks over the absolute gate and within 10 LU of their mean.
double LoudnessMeter::Integrated() const {
  long long n = 0;
  const double all = MeanFrom(gating, 0, &n);
  if (!n) return -HUGE_VAL;
  return Lufs(MeanFrom(gating, BinOf(Lufs(all) - 10), &n));
}

// The spread between the 10th and the 95th percentiles of the short-term
// loudness over the absolute gate and within 20 LU of its mean.
double LoudnessMeter::Range() const {
  long long n = 0;
  const double all = MeanFrom(shortTerm, 0, &n);
  if (!n) return 0;
  const int first = BinOf(Lufs(all) - 20);
  MeanFrom(shortTerm, first, &n);
  if (!n) return 0;
  double at[2] = {0, 0};
  const double ranks[2] = {std::round(double(n - 1) * 0.10), std::round(double(n - 1) * 0.95)};
  long long seen = 0;
  int p = 0;
  for (int i = first; i < kBins && p < 2; i++) {
    seen += shortTerm.count[i];
    while (p < 2 && double(seen) > ranks[p]) at[p++] = kGateLufs + (i + 0.5) * kBinLu;
  }
  return at[1] - at[0];
}

// ------------------------------------------------------------ the sink

// A mono output is measured as what it is played as: the same signal on two
// loudspeakers (as loud as the stereo mix whose two sides are equal).
bool LoudnessSink::Begin(const RenderFacts& facts, std::string* error) {
  figures = LoudnessFigures();
  channels = facts.channels == 1 ? 1 : 2;
  try {
    meter.Init(facts.rate, true);
    levels.Init(0);
  } catch (const std::bad_alloc&) {
    *error = kNoMemory;
    return false;
  }
  truePeak = 0;
  spent = 0;
  return true;
}

// The processor time of the calling thread.
static double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

bool LoudnessSink::Block(const float* left, const float* right, int n, long long,
                         std::string* error) {
  if (channels == 1) right = left;
  const double began = ThreadSeconds();
  struct Spent {
    double* total;
    double began;
    ~Spent() { *total += ThreadSeconds() - began; }
  } spending{&spent, began};
  try {
    DenormalGuard guard;  // the filter's state decays through silence
    meter.Add(left, right, n);
    MeasurePeak(left, right, n);
  } catch (const std::bad_alloc&) {
    *error = kNoMemory;
    return false;
  }
  return true;
}

void LoudnessSink::MeasurePeak(const float* left, const float* right, int n) {
  for (int i = 0; i < n; i += FX_BLOCK) {
    const int k = std::min(int(FX_BLOCK), n - i);
    truePeak = std::max(truePeak, levels.Peak(left + i, right + i, k, truePeak, scratch));
  }
}

bool LoudnessSink::Finish(std::string* error) {
  // The levels of the last frames come TruePeakLevels::AHEAD frames late.
  const float tail[TruePeakLevels::TAPS] = {};
  try {
    MeasurePeak(tail, tail, TruePeakLevels::TAPS);
  } catch (const std::bad_alloc&) {
    *error = kNoMemory;
    return false;
  }
  const double integrated = meter.Integrated(), range = meter.Range();
  figures.measured = true;
  figures.integrated = std::isfinite(integrated) ? integrated : -HUGE_VAL;  // silence: -inf
  figures.range = std::isfinite(range) ? range : 0;
  figures.truePeak = truePeak;
  figures.seconds = spent;
  return true;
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


double NormalisedCeiling() { return HeldLoudness(2, LoudnessArray[2]) - kCeilingRoom; }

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
    const double top = NormalisedCeiling();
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
