// Playback. The caller's thread prepares every render (PrepareRender reads
// the model there, where it is edited, so no render ever reads a table that
// changes under it) and hands it over as a job: a render thread runs it into
// the job's ring, and the audio thread, which owns the device, plays the
// jobs one after the other on one stream of frames. A job takes over at its
// stream frame: a restart after an edit crossfades from the job it replaces,
// a loop pass follows the pass before it. Jobs reach the audio thread
// through a queue of its own and go back by a flag (retired), after which
// the caller's thread frees them: nothing is shared under a lock.
#include "play.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "engine.h"
#include "loudness.h"
#include "levels/levels.h"
#include "model/model.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kBlockFrames = 1024;     // the render's block: 21 ms at 48 kHz
const double kPreroll = 0.5;       // seconds a later start runs its effects ahead
const double kRingSeconds = 1.0;   // how far a render may run ahead
const double kMargin = 0.1;        // a restart plays this far after what the device holds
const double kFadeSeconds = 0.005; // the crossfade of a restart
const double kRestartGap = 0.05;   // restarts are at least this far apart
const int kLatencyUs = 50000;      // the device's buffer
const double kLoopAhead = 1.0;     // the next loop pass is queued this far ahead

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// One render on its way to the device: its ring of stereo frames, filled
// by its own thread (the render's sink) and read by the audio thread.
struct Job : RenderSink {
  PreparedRender* render = nullptr;
  int rate = 0;
  long long from = 0, end = 0;  // the mix's frames it plays
  long long streamAt = 0;       // the stream frame its first frame plays at
  bool fadeIn = false;          // crossfades from the job it replaces
  long long cap = 0;
  std::vector<float> ring;
  std::atomic<long long> produced{0}, consumed{0};
  std::atomic<bool> cancel{false}, done{false}, retired{false};
  std::string error;            // why the render failed; set before done
  std::thread thread;

  bool Begin(const RenderFacts&, std::string*) override { return true; }
  bool Block(const float* left, const float* right, int n, long long, std::string*) override {
    for (int i = 0; i < n;) {
      long long p = produced.load(std::memory_order_relaxed), room;
      while ((room = cap - (p - consumed.load(std::memory_order_acquire))) <= 0) {
        if (cancel.load()) return false;
        Pause();
      }
      const int m = int(std::min<long long>(n - i, room));
      for (int k = 0; k < m; k++) {
        size_t at = size_t((p + k) % cap) * 2;
        ring[at] = left[i + k];
        ring[at + 1] = right[i + k];
      }
      produced.store(p + m, std::memory_order_release);
      i += m;
    }
    return true;
  }
  bool Finish(std::string*) override { return true; }
  void Abort() override {}
};

void RunJob(Job* job) {
  RenderReport report;
  std::vector<std::string> errors;
  PreparedRender* render = job->render;
  job->render = nullptr;
  if (RunPreparedRender(render, &report, &errors) != EXIT_RENDERED && !job->cancel.load() &&
      !errors.empty())
    job->error = errors.back();
  job->done.store(true, std::memory_order_release);
}

// A job's place on the stream, as the caller's thread planned it.
struct Span {
  long long streamAt, from, end;
};

struct Player {
  // Set by Start, read by both threads while playing.
  snd_pcm_t* pcm = nullptr;
  snd_pcm_format_t format = SND_PCM_FORMAT_FLOAT_LE;
  int rate = 0;
  snd_pcm_uframes_t period = 0, buffer = 0;
  Clock::time_point started;
  std::string device;

  // The audio thread's, published.
  std::thread audio;
  std::atomic<bool> stop{false}, ended{false}, failed{false};
  std::string failure;  // set before failed
  std::atomic<long long> written{0}, heard{0}, underruns{0}, firstBlockNs{-1};
  std::atomic<float> peak[2];
  std::atomic<double> momentary{-HUGE_VAL};  // LUFS, the last 400 ms written

  // The queue of jobs to the audio thread (one writer, one reader).
  enum { QUEUE = 64 };
  Job* queue[QUEUE] = {};
  std::atomic<unsigned> queueIn{0}, queueOut{0};

  // The caller's thread's.
  bool playing = false;
  std::vector<Job*> jobs;      // every job not yet freed
  std::vector<Span> plan;      // the jobs that will play, in stream order
  bool loop = false;
  double loopFrom = 0;         // seconds
  double gainDb = 0;           // a normalised mix's output gain and limiter
  bool limited = false;
  bool dirty = false;
  Clock::time_point lastRestart;
  std::string jobError;
};
Player P;

// --- The audio thread ---

void Retire(Job* j) {
  if (!j) return;
  j->cancel.store(true);
  j->retired.store(true, std::memory_order_release);
}

// Takes the jobs queued: a job replaces every job waiting to play at or
// after its stream frame.
void Receive(std::vector<Job*>* later) {
  unsigned out = P.queueOut.load(std::memory_order_relaxed);
  while (out != P.queueIn.load(std::memory_order_acquire)) {
    Job* j = P.queue[out % Player::QUEUE];
    P.queueOut.store(++out, std::memory_order_release);
    auto keep = std::remove_if(later->begin(), later->end(), [j](Job* k) {
      if (k->streamAt < j->streamAt) return false;
      Retire(k);
      return true;
    });
    later->erase(keep, later->end());
    later->push_back(j);
  }
}

// Copies up to n frames of job j from stream frame t into dst: fewer when
// the job ends first, -1 when playback stops while waiting. Sets waited
// when the frames were not there yet.
int Take(Job* j, long long t, float* dst, int n, bool* waited) {
  const long long want = t - j->streamAt;
  for (;;) {
    const bool done = j->done.load(std::memory_order_acquire);
    const long long p = j->produced.load(std::memory_order_acquire);
    long long c = j->consumed.load(std::memory_order_relaxed);
    if (c < want) {  // frames that play no more (the job started late)
      c = std::min(want, p);
      j->consumed.store(c, std::memory_order_release);
    }
    if (c > want) return 0;  // never: a job is read in order
    if (c == want && (p - c >= n || done)) {
      const int m = int(std::min<long long>(n, p - c));
      for (int k = 0; k < m; k++) {
        size_t at = size_t((c + k) % j->cap) * 2;
        dst[2 * k] = j->ring[at];
        dst[2 * k + 1] = j->ring[at + 1];
      }
      j->consumed.store(c + m, std::memory_order_release);
      return m;
    }
    if (done) return 0;
    if (P.stop.load()) return -1;
    *waited = true;
    Pause();
  }
}

template <class T>
void Convert(const float* x, T* out, int n, double scale) {
  for (int i = 0; i < n; i++) {
    double v = std::max(-1.0, std::min(1.0, double(x[i]))) * scale;
    out[i] = T(std::lrint(std::min(scale - 1, v)));
  }
}

// Writes n stereo frames; false, with the failure published, when the
// device fails beyond recovery.
bool Write(const float* x, int n, std::vector<char>* bytes) {
  const void* data = x;
  if (P.format == SND_PCM_FORMAT_S32_LE) {
    bytes->resize(size_t(n) * 2 * 4);
    Convert(x, reinterpret_cast<int32_t*>(bytes->data()), 2 * n, 2147483648.0);
    data = bytes->data();
  } else if (P.format == SND_PCM_FORMAT_S16_LE) {
    bytes->resize(size_t(n) * 2 * 2);
    Convert(x, reinterpret_cast<int16_t*>(bytes->data()), 2 * n, 32768.0);
    data = bytes->data();
  }
  const size_t frameBytes = P.format == SND_PCM_FORMAT_S16_LE ? 4 : 8;
  for (int done = 0; done < n && !P.stop.load();) {
    snd_pcm_sframes_t r = snd_pcm_writei(P.pcm, static_cast<const char*>(data) + done * frameBytes,
                                         snd_pcm_uframes_t(n - done));
    if (r == -EAGAIN) continue;
    if (r < 0) {
      if (r == -EPIPE) P.underruns++;
      int e = snd_pcm_recover(P.pcm, int(r), 1);
      if (e < 0) {
        P.failure = P.device + ": " + snd_strerror(e);
        P.failed.store(true, std::memory_order_release);
        return false;
      }
      continue;
    }
    done += int(r);
  }
  return true;
}

void PublishPeaks(const float* x, int n) {
  for (int c = 0; c < 2; c++) {
    float m = 0;
    for (int i = 0; i < n; i++) m = std::max(m, std::fabs(x[2 * i + c]));
    float old = P.peak[c].load();
    while (m > old && !P.peak[c].compare_exchange_weak(old, m)) {}
  }
}

// The momentary loudness of what goes to the device.
struct PlayMeter {
  LoudnessMeter meter;
  std::vector<float> l, r;
  void Init(int frames) {
    meter.Init(P.rate, false);
    l.resize(size_t(frames)), r.resize(size_t(frames));
  }
  void Add(const float* x, int n) {
    for (int i = 0; i < n; i++) l[i] = x[2 * i], r[i] = x[2 * i + 1];
    meter.Add(l.data(), r.data(), n);
    P.momentary.store(meter.Momentary(), std::memory_order_relaxed);
  }
};

void AudioMain() {
  DenormalGuard guard;
  const int n = int(P.period);
  PlayMeter meter;
  meter.Init(n);
  const int fadeFrames = std::max(1, int(kFadeSeconds * P.rate));
  std::vector<float> out(size_t(n) * 2), old(size_t(n) * 2);
  std::vector<char> bytes;
  std::vector<Job*> later;
  Job* cur = nullptr;
  Job* fading = nullptr;
  int faded = 0;  // frames of the crossfade done
  long long s = 0;
  // Where the device is: anchored at each write to what it says it holds
  // (a device that takes frames as fast as they come is held to the clock).
  Clock::time_point anchor = Clock::now();
  long long anchorFrame = 0;
  bool end = false;
  while (!P.stop.load() && !end) {
    bool waited = false;
    int i = 0;
    while (i < n) {
      const long long t = s + i;
      Receive(&later);
      while (!later.empty() && later.front()->streamAt <= t) {
        Job* j = later.front();
        later.erase(later.begin());
        Retire(fading);
        fading = nullptr;
        if (j->fadeIn && cur) fading = cur, faded = 0;
        else Retire(cur);
        cur = j;
      }
      const long long until = later.empty() ? LLONG_MAX : later.front()->streamAt;
      const int m = int(std::min<long long>(n - i, until - t));
      float* dst = out.data() + 2 * i;
      int got = cur ? Take(cur, t, dst, m, &waited) : 0;
      if (got < 0) break;
      std::fill(dst + 2 * got, dst + 2 * m, 0.0f);
      if (fading) {
        const int f = std::min(got, fadeFrames - faded);
        int had = Take(fading, t, old.data(), f, &waited);
        if (had < 0) break;
        std::fill(old.data() + 2 * had, old.data() + 2 * f, 0.0f);
        for (int k = 0; k < f; k++) {
          const float w = float(faded + k + 1) / float(fadeFrames + 1);
          dst[2 * k] = dst[2 * k] * w + old[2 * k] * (1 - w);
          dst[2 * k + 1] = dst[2 * k + 1] * w + old[2 * k + 1] * (1 - w);
        }
        faded += f;
        if (faded >= fadeFrames) Retire(fading), fading = nullptr;
      }
      if (got < m && later.empty()) {  // the last job ended: play what is left
        i += got;
        end = true;
        break;
      }
      i += m;
    }
    if (P.stop.load()) break;
    if (i > 0) {
      PublishPeaks(out.data(), i);
      meter.Add(out.data(), i);
      // A block that came after the device had played all it held is late.
      const double ahead = double(s - anchorFrame) -
                           std::chrono::duration<double>(Clock::now() - anchor).count() * P.rate;
      if (waited && s > 0 && ahead < 0) P.underruns++;
      if (!Write(out.data(), i, &bytes)) break;
      if (s == 0)
        P.firstBlockNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 Clock::now() - P.started).count());
      s += i;
      P.written.store(s, std::memory_order_release);
      snd_pcm_sframes_t delay = 0;
      if (snd_pcm_delay(P.pcm, &delay) == 0 && delay > 0) {
        anchor = Clock::now();
        anchorFrame = s - delay;
      }
      // Held to the clock: no further ahead than the device's buffer.
      for (;;) {
        double played = double(anchorFrame) +
                        std::chrono::duration<double>(Clock::now() - anchor).count() * P.rate;
        P.heard.store(std::max(0LL, std::min(s, (long long)played)), std::memory_order_release);
        if (s - played <= double(P.buffer) || P.stop.load()) break;
        Pause();
      }
    }
  }
  if (end && !P.stop.load()) snd_pcm_drain(P.pcm);
  Retire(cur);
  Retire(fading);
  for (Job* j : later) Retire(j);
  P.ended.store(true, std::memory_order_release);
}

// --- The caller's thread ---

double Seconds(const float* t) { return t[0] * 60.0 + t[1] + t[2] / 1000.0; }

// Prepares a render from second from, to play at stream frame streamAt,
// and hands it to a thread of its own. Null with the reason.
Job* MakeJob(double from, long long streamAt, bool fadeIn, std::string* error) {
  std::unique_ptr<Job> job(new Job);
  RenderOptions options;
  options.writeFile = false;
  options.measure = false;    // playback meters its own peaks; a normalised
  options.normalise = false;  // mix plays with the gain its file render had
  options.outputGainDb = P.gainDb;
  if (P.limited) options.outputCeilingDb = NormalisedCeiling();
  options.sinks.push_back(job.get());
  options.from = from;
  options.preroll = from > 0 ? kPreroll : -1;
  options.blockFrames = kBlockFrames;
  options.cancel = &job->cancel;
  std::vector<std::string> errors;
  job->render = PrepareRender(options, &errors);
  if (!job->render) {
    *error = errors.empty() ? "the render could not start" : errors.back();
    return nullptr;
  }
  const RenderFacts& facts = PreparedFacts(job->render);
  if (P.rate && facts.rate != P.rate) {
    FreePreparedRender(job->render);
    *error = "the sources' sample rate changed: play again";
    return nullptr;
  }
  job->rate = facts.rate;
  job->from = facts.start;
  job->end = facts.end;
  job->streamAt = streamAt;
  job->fadeIn = fadeIn;
  job->cap = std::max<long long>(4 * kBlockFrames, (long long)(kRingSeconds * facts.rate));
  try {
    job->ring.assign(size_t(job->cap) * 2, 0.0f);
    job->thread = std::thread(RunJob, job.get());
  } catch (const std::exception& e) {
    FreePreparedRender(job->render);
    *error = std::string("cannot start the render: ") + e.what();
    return nullptr;
  }
  return job.release();
}

// Queues a job for the audio thread; its span replaces those it overlaps.
bool Queue(Job* j) {
  unsigned in = P.queueIn.load(std::memory_order_relaxed);
  if (in - P.queueOut.load(std::memory_order_acquire) >= Player::QUEUE) return false;
  P.jobs.push_back(j);
  P.queue[in % Player::QUEUE] = j;
  P.queueIn.store(in + 1, std::memory_order_release);
  while (!P.plan.empty() && P.plan.back().streamAt >= j->streamAt) P.plan.pop_back();
  P.plan.push_back({j->streamAt, j->from, j->end});
  return true;
}

// The span that plays at stream frame s.
const Span* SpanAt(long long s) {
  const Span* found = nullptr;
  for (const Span& sp : P.plan)
    if (sp.streamAt <= s) found = &sp;
  return found;
}

void FreeJob(Job* j) {
  j->cancel.store(true);
  if (j->thread.joinable()) j->thread.join();
  if (j->render) FreePreparedRender(j->render);
  delete j;
}

// Frees the jobs the audio thread is done with, keeping the first error.
void Reap(bool all) {
  auto keep = std::remove_if(P.jobs.begin(), P.jobs.end(), [all](Job* j) {
    if (!all && !(j->retired.load(std::memory_order_acquire) && j->done.load())) {
      if (j->done.load(std::memory_order_acquire) && !j->error.empty() && P.jobError.empty())
        P.jobError = j->error;
      return false;
    }
    FreeJob(j);
    return true;
  });
  P.jobs.erase(keep, P.jobs.end());
}

void Silence(const char*, int, const char*, int, const char*, ...) {}

bool OpenDevice(const std::string& device, int rate, std::string* error) {
  snd_lib_error_set_handler(Silence);
  P.device = device;
  int e = snd_pcm_open(&P.pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (e == 0) {
    snd_pcm_nonblock(P.pcm, 0);
    e = -EINVAL;
    for (snd_pcm_format_t f : {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S16_LE}) {
      e = snd_pcm_set_params(P.pcm, f, SND_PCM_ACCESS_RW_INTERLEAVED, 2, unsigned(rate), 1,
                             kLatencyUs);
      if (e == 0) {
        P.format = f;
        break;
      }
    }
    if (e == 0) e = snd_pcm_get_params(P.pcm, &P.buffer, &P.period);
    if (e == 0 && (P.period == 0 || P.period > 65536)) e = -EINVAL;
  }
  if (e < 0) {
    *error = "cannot play on \"" + device + "\": " + snd_strerror(e);
    if (P.pcm) snd_pcm_close(P.pcm);
    P.pcm = nullptr;
    return false;
  }
  return true;
}

}  // namespace

std::string PlayDeviceName(const char* name) {
  return name && name[0] ? std::string(name) : std::string("default");
}

bool Playing() { return P.playing; }

bool PlayStart(double from, const std::string& device, std::string* error) {
  PlayStop();
  P.started = Clock::now();
  P.loop = PreviewOn == 1;
  if (P.loop) {
    P.loopFrom = Seconds(PreviewArray);
    const double length = PreviewArray[3];
    if (from < P.loopFrom || (length > 0 && from >= P.loopFrom + length)) from = P.loopFrom;
  }
  Job* first = MakeJob(std::max(0.0, from), 0, false, error);
  if (!first) return false;
  P.rate = first->rate;  // the device runs at the render's rate
  if (!OpenDevice(device, P.rate, error)) {
    FreeJob(first);
    P.rate = 0;
    return false;
  }
  P.stop = false;
  P.ended = false;
  P.failed = false;
  P.failure.clear();
  P.written = 0;
  P.heard = 0;
  P.underruns = 0;
  P.firstBlockNs = -1;
  P.peak[0] = P.peak[1] = 0;
  P.momentary = -HUGE_VAL;
  P.plan.clear();
  P.jobError.clear();
  P.dirty = false;
  P.lastRestart = Clock::now();
  Queue(first);
  P.playing = true;
  try {
    P.audio = std::thread(AudioMain);
  } catch (const std::exception& e) {
    PlayStop();
    *error = std::string("cannot start the audio thread: ") + e.what();
    return false;
  }
  return true;
}

void PlayStop() {
  if (!P.playing) return;
  P.stop = true;
  if (P.audio.joinable()) P.audio.join();
  snd_pcm_drop(P.pcm);
  snd_pcm_close(P.pcm);
  P.pcm = nullptr;
  // Jobs queued and never taken.
  while (P.queueOut.load() != P.queueIn.load()) P.queueOut++;
  Reap(true);
  P.plan.clear();
  P.playing = false;
  P.rate = 0;
}

void PlayNormalised(double gainDb, bool limited) {
  P.gainDb = std::isfinite(gainDb) ? gainDb : 0;
  P.limited = limited;
}

void PlayEdited() {
  if (P.playing) P.dirty = true;
}

bool PlayTick(PlayStatus* status, std::string* error) {
  *status = PlayStatus();
  if (!P.playing) return true;
  const long long written = P.written.load(std::memory_order_acquire);
  const auto now = Clock::now();
  std::string why;
  // A restart at the play position from the model as it is now.
  if (P.dirty && now - P.lastRestart >= std::chrono::duration<double>(kRestartGap)) {
    const long long s = written + (long long)(kMargin * P.rate);
    const Span* sp = SpanAt(s);
    if (sp && sp->from + (s - sp->streamAt) < sp->end) {
      Job* j = MakeJob(double(sp->from + (s - sp->streamAt)) / P.rate, s, true, &why);
      if (j && !Queue(j)) FreeJob(j), j = nullptr;
      if (j) P.dirty = false, P.lastRestart = now;
    } else {
      P.dirty = false;
    }
  }
  // The next pass of the loop, queued ahead.
  if (why.empty() && P.loop && !P.plan.empty()) {
    const Span last = P.plan.back();
    const long long next = last.streamAt + (last.end - last.from);
    if (next - written < (long long)(kLoopAhead * P.rate)) {
      Job* j = MakeJob(P.loopFrom, next, false, &why);
      if (j && !Queue(j)) FreeJob(j);
    }
  }
  Reap(false);
  if (why.empty() && !P.jobError.empty()) why = P.jobError;
  if (why.empty() && P.failed.load(std::memory_order_acquire)) why = P.failure;
  const long long heard = P.heard.load(std::memory_order_acquire);
  // The spans that played out are forgotten (a loop adds one a pass).
  while (P.plan.size() > 1 && P.plan[1].streamAt <= heard) P.plan.erase(P.plan.begin());
  const Span* sp = SpanAt(heard);
  status->playing = true;
  status->seconds = sp ? double(std::min(sp->end, sp->from + (heard - sp->streamAt))) / P.rate : 0;
  for (int c = 0; c < 2; c++) status->peak[c] = P.peak[c].exchange(0.0f);
  status->momentary = P.momentary.load(std::memory_order_relaxed);
  status->underruns = P.underruns.load();
  const long long first = P.firstBlockNs.load();
  status->firstBlock = first < 0 ? -1 : first / 1e9;
  if (!why.empty() || P.ended.load(std::memory_order_acquire)) {
    PlayStop();
    status->playing = false;
    if (!why.empty()) {
      *error = why;
      return false;
    }
  }
  return true;
}

std::vector<std::string> PlayDevices() {
  std::vector<std::string> names{"default"};
  void** hints = nullptr;
  snd_lib_error_set_handler(Silence);
  if (snd_device_name_hint(-1, "pcm", &hints) < 0) return names;
  for (void** h = hints; *h; h++) {
    char* name = snd_device_name_get_hint(*h, "NAME");
    char* io = snd_device_name_get_hint(*h, "IOID");
    if (name && (!io || strcmp(io, "Output") == 0) &&
        std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
    free(name);
    free(io);
  }
  snd_device_name_free_hint(hints);
  return names;
}
