/*
 * Designs biquad sections and runs a cascade of up to five of them over stereo blocks, left and
 * right side by side in one two-lane double vector, and computes true-peak levels from the two
 * sides' sample buffers. A level is the largest magnitude among a frame's samples and the three
 * points interpolated between it and the next frame, optionally raised by a margin on how far each
 * point strays from the straight line between those samples. The filter state lives in the
 * BiquadCascade and is read at the start of each run and stored back at the end, so consecutive
 * blocks join without a seam. Each runner is one template compiled twice, once plain and once for
 * AVX2 and FMA, so that every operation is built for the target it lands in.
 */
#include "fx_dsp.h"

// The result is normalised by a0. The frequency is held between 1 Hz and 0.45 of the rate, so at
// 48000 a request for 30000 Hz becomes 21600 Hz.
BiquadCoefs DesignBiquad(BiquadType type, double freq, double q, double gainDb, double rate) {
  const double kPi = 3.14159265358979323846;
  double top = 0.45 * rate;
  // Written as a negated comparison so that a frequency that is not a number also becomes 1 Hz.
  if (!(freq >= 1.0)) freq = 1.0;
  if (freq > top) freq = top;
  double w0 = 2.0 * kPi * freq / rate;
  double cs = std::cos(w0), sn = std::sin(w0);
  double alpha = sn / (2.0 * q);
  // The amplitude is the square root of the linear gain. At 0 dB, a is 1, and the peak and shelf
  // sections then have numerator equal to denominator, which is unity.
  double a = std::pow(10.0, gainDb / 40.0);
  double sq = 2.0 * std::sqrt(a) * alpha;
  double b0, b1, b2, a0, a1, a2;
  switch (type) {
    case BQ_HIGHPASS:
      b0 = (1.0 + cs) / 2.0; b1 = -(1.0 + cs); b2 = b0;
      a0 = 1.0 + alpha; a1 = -2.0 * cs; a2 = 1.0 - alpha;
      break;
    case BQ_LOWPASS:
      b0 = (1.0 - cs) / 2.0; b1 = 1.0 - cs; b2 = b0;
      a0 = 1.0 + alpha; a1 = -2.0 * cs; a2 = 1.0 - alpha;
      break;
    case BQ_LOWSHELF:
      b0 = a * ((a + 1.0) - (a - 1.0) * cs + sq);
      b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cs);
      b2 = a * ((a + 1.0) - (a - 1.0) * cs - sq);
      a0 = (a + 1.0) + (a - 1.0) * cs + sq;
      a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cs);
      a2 = (a + 1.0) + (a - 1.0) * cs - sq;
      break;
    case BQ_HIGHSHELF:
      b0 = a * ((a + 1.0) + (a - 1.0) * cs + sq);
      b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cs);
      b2 = a * ((a + 1.0) + (a - 1.0) * cs - sq);
      a0 = (a + 1.0) - (a - 1.0) * cs + sq;
      a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cs);
      a2 = (a + 1.0) - (a - 1.0) * cs - sq;
      break;
    default:  // BQ_PEAK
      b0 = 1.0 + alpha * a; b1 = -2.0 * cs; b2 = 1.0 - alpha * a;
      a0 = 1.0 + alpha / a; a1 = -2.0 * cs; a2 = 1.0 - alpha / a;
      break;
  }
  BiquadCoefs c = {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
  return c;
}

typedef double V2 __attribute__((vector_size(16)));  // left, right

// Direct form I with the sections sharing their histories: h[k] holds the
// last two outputs of section k (h[0] the last two inputs), so section k + 1
// reads its input history from h[k]. The recursive terms are added last to
// keep the loop-carried path short.
template <int K>
static FX_INLINE void RunSections(BiquadCascade* bq, float* l, float* r, int n) {
  // Holds K + 1 histories because each section's last two outputs are also the next section's
  // input history.
  V2 h1[K + 1], h2[K + 1];
  for (int k = 0; k <= K; k++) {
    h1[k] = V2{bq->h[k][0][0], bq->h[k][0][1]};
    h2[k] = V2{bq->h[k][1][0], bq->h[k][1][1]};
  }
  V2 b0[K], b1[K], b2[K], a1[K], a2[K];
  for (int k = 0; k < K; k++) {
    const BiquadCoefs& c = bq->c[k];
    b0[k] = V2{c.b0, c.b0};
    b1[k] = V2{c.b1, c.b1};
    b2[k] = V2{c.b2, c.b2};
    a1[k] = V2{c.a1, c.a1};
    a2[k] = V2{c.a2, c.a2};
  }
  for (int i = 0; i < n; i++) {
    V2 x = {l[i], r[i]};
#pragma GCC unroll 5
    for (int k = 0; k < K; k++) {
      // Computed before the shift because it needs the old h1[k] and h2[k]. h2[k + 1] and, in the
      // next line, h1[k + 1] still hold this section's earlier outputs, since section k + 1 only
      // shifts them on its own turn.
      V2 t = b1[k] * h1[k] + b2[k] * h2[k] - a2[k] * h2[k + 1];
      h2[k] = h1[k];
      h1[k] = x;
      x = b0[k] * x + (t - a1[k] * h1[k + 1]);
    }
    // The last section's output has no following section to shift it, so it is stored here for the
    // next frame.
    h2[K] = h1[K];
    h1[K] = x;
    l[i] = (float)x[0];
    r[i] = (float)x[1];
  }
  for (int k = 0; k <= K; k++) {
    bq->h[k][0][0] = h1[k][0];
    bq->h[k][0][1] = h1[k][1];
    bq->h[k][1][0] = h2[k][0];
    bq->h[k][1][1] = h2[k][1];
  }
}

// A count of zero leaves the block untouched. Counts above five run as five sections.
static FX_INLINE void RunCascade(BiquadCascade* bq, float* l, float* r, int n) {
  switch (bq->count) {
    case 0: break;
    case 1: RunSections<1>(bq, l, r, n); break;
    case 2: RunSections<2>(bq, l, r, n); break;
    case 3: RunSections<3>(bq, l, r, n); break;
    case 4: RunSections<4>(bq, l, r, n); break;
    default: RunSections<5>(bq, l, r, n); break;
  }
}

void BiquadCascade::Run(float* l, float* r, int n) { RunCascade(this, l, r, n); }
FX_TARGET_FMA void BiquadCascade::RunFma(float* l, float* r, int n) { RunCascade(this, l, r, n); }

typedef float V8 __attribute__((vector_size(32)));
typedef int32_t V8i __attribute__((vector_size(32)));

// The levels W frames at a time in vectors V (each history frame loaded
// once for the three phases), the frames left over one by one. Written
// without helper functions, so that every operation is compiled for the
// build it lands in.
template <typename V, typename Vi, bool Margin>
static FX_INLINE void TruePeakRun(const TruePeakLevels* tp, int from, int to, float* level) {
  // W is four frames for V4 and eight for V8.
  enum { W = sizeof(V) / sizeof(float), TAPS = TruePeakLevels::TAPS };
  const float* a = tp->bl.data();
  const float* b = tp->br.data();
  const float k = tp->margin;
  // With this offset, a[i + s] and a[i + s + 1] are the two samples around the interpolated
  // points. The filter taps a[i .. i + TAPS) span both sides of them.
  const int s = TAPS - 1 - TruePeakLevels::AHEAD;  // frame i - AHEAD in the buffers
#define TP_LOAD(v, p) std::memcpy(&(v), (p), sizeof(V))
// The absolute value clears the sign bit. The maximum picks lanes bitwise through the comparison's
// all-ones mask.
#define TP_ABS(v) ((V)((Vi)(v) & 0x7fffffff))
#define TP_MAX(x, y) ((V)((((Vi)((x) > (y))) & (Vi)(x)) | (~((Vi)((x) > (y))) & (Vi)(y))))
  int i = from;
  for (; i + W <= to; i += W) {
    V ya[3] = {}, yb[3] = {}, xa, xb, a0, a1, b0, b1;
    for (int t = 0; t < TAPS; t++) {
      TP_LOAD(xa, a + i + t);
      TP_LOAD(xb, b + i + t);
      for (int p = 0; p < 3; p++) ya[p] += tp->c[p][t] * xa, yb[p] += tp->c[p][t] * xb;
    }
    TP_LOAD(a0, a + i + s);
    TP_LOAD(a1, a + i + s + 1);
    TP_LOAD(b0, b + i + s);
    TP_LOAD(b1, b + i + s + 1);
    V m = TP_MAX(TP_ABS(a0), TP_ABS(b0));
    for (int p = 0; p < 3; p++) {
      V ma = TP_ABS(ya[p]), mb = TP_ABS(yb[p]);
      if (Margin) {
        // The points lie at a quarter, a half and three quarters of the way between the two
        // samples.
        const float f = 0.25f * (p + 1);
        const V da = ya[p] - (a0 + f * (a1 - a0)), db = yb[p] - (b0 + f * (b1 - b0));
        ma += k * TP_ABS(da), mb += k * TP_ABS(db);
      }
      m = TP_MAX(m, ma);
      m = TP_MAX(m, mb);
    }
    // Levels are written relative to from, so level[0] belongs to frame from.
    std::memcpy(level + i - from, &m, sizeof m);
  }
#undef TP_LOAD
#undef TP_ABS
#undef TP_MAX
  // The frames left over when fewer than W remain are done one at a time.
  for (; i < to; i++) {
    const float a0 = a[i + s], a1 = a[i + s + 1];
    const float b0 = b[i + s], b1 = b[i + s + 1];
    float m = std::max(std::fabs(a0), std::fabs(b0));
    for (int p = 0; p < 3; p++) {
      float ya = 0, yb = 0;
      for (int t = 0; t < TAPS; t++) ya += tp->c[p][t] * a[i + t], yb += tp->c[p][t] * b[i + t];
      const float f = 0.25f * (p + 1);
      float da = ya - (a0 + f * (a1 - a0)), db = yb - (b0 + f * (b1 - b0));
      m = std::max(m, std::fabs(ya) + k * std::fabs(da));
      m = std::max(m, std::fabs(yb) + k * std::fabs(db));
    }
    level[i - from] = m;
  }
}

// The builds, with a margin and without (a meter's).
void TruePeakLevels::LevelsPlain(const TruePeakLevels* t, int from, int to, float* level) {
  TruePeakRun<V4, V4i, true>(t, from, to, level);
}
FX_TARGET_FMA void TruePeakLevels::LevelsFma(const TruePeakLevels* t, int from, int to,
                                             float* level) {
  TruePeakRun<V8, V8i, true>(t, from, to, level);
}
void TruePeakLevels::PeaksPlain(const TruePeakLevels* t, int from, int to, float* level) {
  TruePeakRun<V4, V4i, false>(t, from, to, level);
}
FX_TARGET_FMA void TruePeakLevels::PeaksFma(const TruePeakLevels* t, int from, int to,
                                            float* level) {
  TruePeakRun<V8, V8i, false>(t, from, to, level);
}
