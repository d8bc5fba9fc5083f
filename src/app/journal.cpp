// The recovery journal: what the editor holds unsaved, on disk within two
// seconds of the edit, so that a crash, a kill or a power cut loses nothing.
//
// It lives in the mix folder, as .orvane/journal: beside the files it
// completes, on the same file system (the rename that puts it in place is
// atomic there), copied, backed up and removed with the folder, and found
// without any key. A copied folder carries its journal along, so the
// journal names the real path of the folder it was written for and is
// offered only there.
//
// The journal is the whole session as bytes, native (it is read back by the
// same editor on the same machine):
//   "ORVANE-JOURNAL\n" u32 version
//   i64 time of the copy, i64 pid of the writer
//   u32 length + the folder's real path
//   u32 table count, u64 size of every table (the layout it was written by)
//   u64 length + the model (the tables in their order)
//   u64 length + what the session knew of the three files
//   u64 runs + the stored state as runs {u64 offset, u64 length, bytes}
//     where it differs from the model
//   u64 FNV-1a of everything before it.
// A journal that fails any check, or whose texts are not terminated within
// their fields, is refused whole.
//
// An edit arms a timer (one write a second at most); the timer copies the
// session on the editor's thread (a memcpy) and hands the copy to the
// writer thread, which builds the file and writes it the safe way.
#include "app.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include <FL/Fl.H>

#include "../files/files.h"
#include "../files/text.h"
#include "../model/model.h"

const char* const JOURNAL_FILE = ".orvane/journal";
const char* const JOURNAL_ASIDE = ".orvane/journal.declined";
const char* const JOURNAL_UNREADABLE = ".orvane/journal.unreadable";
static const char kOwnFolder[] = ".orvane";
static const char kMagic[] = "ORVANE-JOURNAL\n";
static const uint32_t kVersion = 1;
static const double kDelay = 1.0;  // seconds from an edit to the copy

// --- The folder ---------------------------------------------------------------

std::string FolderRealPath() {
  char buf[PATH_MAX];
  return realpath(".", buf) ? buf : "";
}

bool MakeOwnFolder(const char* path, std::string* why) {
  if (mkdir(path, 0777) != 0 && errno != EEXIST) {
    *why = strerror(errno);
    return false;
  }
  struct stat st;
  if (lstat(path, &st) != 0) {
    *why = strerror(errno);
    return false;
  }
  // Never write through a folder planted by someone else.
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    *why = std::string(path) + " is not a folder of this user";
    return false;
  }
  return true;
}

// Temporary files .NAME.PID.N.tmp of saves in dir whose writer is gone (a
// kill in the middle of a save leaves one).
void RemoveDeadTemps(const char* dir) {
  DIR* d = opendir(dir);
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() < 8 || n[0] != '.' || n.compare(n.size() - 4, 4, ".tmp") != 0) continue;
    size_t counter = n.rfind('.', n.size() - 5);
    size_t pid_at = counter == std::string::npos || counter == 0 ? std::string::npos
                                                                 : n.rfind('.', counter - 1);
    if (pid_at == std::string::npos) continue;
    long pid = atol(n.c_str() + pid_at + 1);
    if (pid <= 0 || pid > INT_MAX || pid == (long)getpid()) continue;
    if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
    unlink((std::string(dir) + "/" + n).c_str());
  }
  closedir(d);
}

// --- The file's bytes ---------------------------------------------------------

static uint64_t Fnv(const char* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++) h = (h ^ (unsigned char)p[i]) * 1099511628211ull;
  return h;
}

template <typename T>
static void Put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
static void PutBytes(std::string& out, const std::string& bytes) {
  Put<uint64_t>(out, bytes.size());
  out += bytes;
}

static std::string BuildJournal(const SessionBytes& s, int64_t when, int64_t pid,
                                const std::string& folder) {
  std::string out;
  out.reserve(s.model.size() + s.files.size() + folder.size() + 1024);
  out.append(kMagic, sizeof kMagic - 1);
  Put(out, kVersion);
  Put(out, when);
  Put(out, pid);
  Put<uint32_t>(out, (uint32_t)folder.size());
  out += folder;
  Put<uint32_t>(out, NUM_MODEL_TABLES);
  for (const ModelTable& t : ModelTables) Put<uint64_t>(out, t.size);
  PutBytes(out, s.model);
  PutBytes(out, s.files);
  // The stored state where it differs from the model: usually nothing.
  std::string runs;
  uint64_t count = 0;
  const size_t n = s.model.size();
  for (size_t i = 0; i < n && s.stored.size() == n;) {
    if (s.stored[i] == s.model[i]) { i++; continue; }
    size_t end = i + 1;
    while (end < n && s.stored[end] != s.model[end]) end++;
    Put<uint64_t>(runs, i);
    Put<uint64_t>(runs, end - i);
    runs.append(s.stored, i, end - i);
    count++;
    i = end;
  }
  Put(out, count);
  out += runs;
  Put(out, Fnv(out.data(), out.size()));
  return out;
}

// Reads what BuildJournal wrote, every step checked against the bytes left.
struct Reader {
  const std::string& in;
  size_t at = 0;
  bool ok = true;
  bool Take(void* to, size_t n) {
    if (!ok || n > in.size() - at) return ok = false;
    memcpy(to, in.data() + at, n);
    at += n;
    return true;
  }
  template <typename T>
  T Get() {
    T v{};
    Take(&v, sizeof v);
    return v;
  }
  std::string Bytes(uint64_t n) {
    if (!ok || n > in.size() - at) return ok = false, std::string();
    at += n;
    return in.substr(at - n, n);
  }
};

// The text tables of the model, each field terminated within its length.
static const struct { const void* data; size_t size, field; } kTexts[] = {
  {CueNameBuffer, sizeof CueNameBuffer, CUE_LEN}, {NameBuffer, sizeof NameBuffer, NAME_LEN},
  {MixName, NAME_LEN, NAME_LEN},    {DeviceName, DEVICE_LEN, DEVICE_LEN},
  {Path, PATH_LEN, PATH_LEN},       {WavDirName, PATH_LEN, PATH_LEN},
  {MixDirName, PATH_LEN, PATH_LEN}, {LaunchCommand, PATH_LEN, PATH_LEN}};

static bool TextsTerminated(const std::string& model) {
  size_t at = 0;
  for (const ModelTable& t : ModelTables) {
    for (const auto& text : kTexts) {
      const char* base = static_cast<const char*>(text.data);
      const char* p = static_cast<const char*>(t.data);
      if (p < base || p >= base + text.size) continue;
      for (size_t f = 0; f < t.size; f += text.field)
        if (!memchr(&model[at + f], 0, std::min(text.field, t.size - f))) return false;
    }
    at += t.size;
  }
  return true;
}

// False with the reason when the bytes are not a whole journal of this
// editor; nothing of them is used then.
static bool ParseJournal(const std::string& in, SessionBytes* s, int64_t* when, int64_t* pid,
                         std::string* folder, const char** why) {
  *why = "not a recovery journal";
  if (in.size() < sizeof kMagic + 8 || in.compare(0, sizeof kMagic - 1, kMagic) != 0)
    return false;
  uint64_t sum;
  memcpy(&sum, in.data() + in.size() - 8, 8);
  *why = "its checksum does not match: it is damaged";
  if (Fnv(in.data(), in.size() - 8) != sum) return false;
  Reader r{in};
  r.at = sizeof kMagic - 1;
  *why = "written by another version of the editor";
  if (r.Get<uint32_t>() != kVersion) return false;
  *when = r.Get<int64_t>();
  *pid = r.Get<int64_t>();
  *folder = r.Bytes(r.Get<uint32_t>());
  if (r.Get<uint32_t>() != NUM_MODEL_TABLES) return false;
  for (const ModelTable& t : ModelTables)
    if (r.Get<uint64_t>() != t.size) return false;
  *why = "it is damaged";
  s->model = r.Bytes(r.Get<uint64_t>());
  s->files = r.Bytes(r.Get<uint64_t>());
  if (!r.ok || s->model.size() != ModelSize()) return false;
  s->stored = s->model;
  for (uint64_t runs = r.Get<uint64_t>(); r.ok && runs > 0; runs--) {
    uint64_t offset = r.Get<uint64_t>(), n = r.Get<uint64_t>();
    if (offset > s->stored.size() || n > s->stored.size() - offset) return false;
    r.Take(&s->stored[offset], n);
  }
  if (!r.ok || r.at != in.size() - 8) return false;
  *why = "a text in it is not terminated";
  return TextsTerminated(s->model);
}

// --- The writer thread ----------------------------------------------------------

namespace {

struct Task {
  bool write;       // false: remove the journal
  SessionBytes s;
  int64_t when;
  std::string folder;  // its real path
};

// Never destroyed: the writer may still run while the program exits.
struct Writer {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Task> tasks;
  bool busy = false;
  bool started = false;
  std::string error;    // why the last write failed; "" when it did not
  SessionBytes spare;   // a copy's buffers, reused
};
Writer& W() {
  static Writer* w = new Writer;
  return *w;
}

void Perform(Task& t, std::string* why) {
  if (!t.write) {
    if (unlink(JOURNAL_FILE) != 0 && errno != ENOENT) *why = strerror(errno);
    return;
  }
  if (!MakeOwnFolder(kOwnFolder, why)) return;
  std::string bytes = BuildJournal(t.s, t.when, getpid(), t.folder);
  SafeWriteFile(JOURNAL_FILE, bytes, why);
}

void Work() {
  std::unique_lock<std::mutex> lock(W().mu);
  for (;;) {
    W().cv.wait(lock, [] { return !W().tasks.empty(); });
    Task t = std::move(W().tasks.front());
    W().tasks.pop_front();
    W().busy = true;
    lock.unlock();
    std::string why;
    Perform(t, &why);
    lock.lock();
    W().busy = false;
    W().error = why;
    if (t.write) W().spare = std::move(t.s);
    W().cv.notify_all();
  }
}

// A write replaces a write that has not begun; a removal drops them.
void Hand(Task t) {
  std::lock_guard<std::mutex> lock(W().mu);
  if (!W().started) {
    W().started = true;
    std::thread(Work).detach();
  }
  while (!W().tasks.empty() && W().tasks.back().write) {
    W().spare = std::move(W().tasks.back().s);
    W().tasks.pop_back();
  }
  W().tasks.push_back(std::move(t));
  W().cv.notify_all();
}

bool listening = false;   // StartJournal ran
bool armed = false;       // the timer will copy the session
bool on_disk = false;     // a journal of this run may be on disk
std::string reported;     // the failure the status line shows

bool Idle() {
  std::lock_guard<std::mutex> lock(W().mu);
  return W().tasks.empty() && !W().busy;
}

// A failure shows once in the status line, until the journal is written.
void Report() {
  std::string error;
  {
    std::lock_guard<std::mutex> lock(W().mu);
    error = W().error;
  }
  if (error == reported) return;
  reported = error;
  if (error.empty()) return;
  snprintf(tbuffer, TBUF_LEN, "Recovery journal not written: %s", error.c_str());
  ShowStatusWarning();
}

void CheckWriter(void*) {
  if (!Idle()) return Fl::repeat_timeout(0.25, CheckWriter);
  Report();
}

void Timer(void*) { JournalNow(); }

void Remove() {
  Fl::remove_timeout(Timer);
  armed = false;
  on_disk = false;
  Hand(Task{false, SessionBytes(), 0, ""});
}

// Every edit: the journal follows what is unsaved.
void Follow() {
  if (!listening) return;
  if (!Unsaved()) {
    Fl::remove_timeout(Timer);
    armed = false;
    if (on_disk) Remove();
    return;
  }
  if (armed) return;
  armed = true;
  Fl::add_timeout(kDelay, Timer);
}

void Heard(const EditNotice& notice) {
  if (notice.model) Follow();
}

// Moves a journal out of the way under another name.
void SetAside(const char* as) { rename(JOURNAL_FILE, as); }

std::string ClockTime(int64_t when) {
  time_t t = (time_t)when, now = time(nullptr);
  struct tm at, today;
  localtime_r(&t, &at);
  localtime_r(&now, &today);
  char text[32];
  strftime(text, sizeof text,
           at.tm_year == today.tm_year && at.tm_yday == today.tm_yday ? "%H:%M" : "%Y-%m-%d %H:%M",
           &at);
  return text;
}

// The writer of the journal is an editor that still runs (in this folder:
// the journal is its own).
bool WriterRuns(int64_t pid) {
  if (pid <= 0 || pid > INT_MAX || pid == getpid() || kill((pid_t)pid, 0) != 0) return false;
  // The process's name, as /proc gives it (a file of no size).
  char comm[16] = {0};
  int fd = open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = read(fd, comm, sizeof comm - 1);
  close(fd);
  return n > 0 && strcmp(comm, "orvane\n") == 0;
}

bool NewerThanMixFiles(const struct stat& journal) {
  for (const char* name : {"faders.txt", "tracks.txt", "prefs.txt"}) {
    struct stat st;
    if (stat(name, &st) != 0) continue;
    if (st.st_mtim.tv_sec > journal.st_mtim.tv_sec ||
        (st.st_mtim.tv_sec == journal.st_mtim.tv_sec &&
         st.st_mtim.tv_nsec >= journal.st_mtim.tv_nsec))
      return false;
  }
  return true;
}

}  // namespace

void JournalNow() {
  armed = false;
  if (!Unsaved()) {
    if (on_disk) Remove();
    return;
  }
  Task t{true, SessionBytes(), (int64_t)time(nullptr), FolderRealPath()};
  {
    std::lock_guard<std::mutex> lock(W().mu);
    t.s = std::move(W().spare);
  }
  CopySession(&t.s);
  on_disk = true;
  Hand(std::move(t));
  Fl::remove_timeout(CheckWriter);
  Fl::add_timeout(0.25, CheckWriter);
}

void FlushJournal() {
  if (armed) JournalNow();
  {
    std::unique_lock<std::mutex> lock(W().mu);
    W().cv.wait(lock, [] { return W().tasks.empty() && !W().busy; });
  }
  Report();
}

void DropJournal() {
  Remove();
  FlushJournal();
}

void JournalStored(int files) {
  if (files) unlink(JOURNAL_ASIDE);
  Follow();
}

bool OfferRecovery() {
  struct stat st;
  if (lstat(JOURNAL_FILE, &st) != 0) return false;
  std::string bytes, folder, error;
  SessionBytes s;
  int64_t when = 0, pid = 0;
  const char* why = "it is not a file of this user";
  bool whole = S_ISREG(st.st_mode) && st.st_uid == geteuid();
  if (whole && ReadWholeFile(JOURNAL_FILE, &bytes, &error) <= 0) {
    whole = false;
    why = error.empty() ? "it is gone" : error.c_str();
  }
  if (whole) whole = ParseJournal(bytes, &s, &when, &pid, &folder, &why);
  if (!whole) {
    SetAside(JOURNAL_UNREADABLE);
    snprintf(tbuffer, TBUF_LEN, "The recovery journal could not be read (%s): set aside as %s",
             why, JOURNAL_UNREADABLE);
    ShowStatusWarning();
    return false;
  }
  if (WriterRuns(pid)) return false;
  // Written for another folder (this one is a copy), or older than what
  // was stored since: not offered, but not lost before the next store.
  if (folder != FolderRealPath() || !NewerThanMixFiles(st)) {
    SetAside(JOURNAL_ASIDE);
    return false;
  }
  std::string at = ClockTime(when);
  std::string question = "Recover unsaved changes from " + at + "?";
  if (AskUser("Recover unsaved changes", question.c_str(), "Not now", "Recover", nullptr) != 1) {
    SetAside(JOURNAL_ASIDE);
    snprintf(tbuffer, TBUF_LEN, "Unsaved changes from %s kept aside as %s until the next store",
             at.c_str(), JOURNAL_ASIDE);
    ShowStatus();
    return false;
  }
  if (!RestoreSession(s, "Recover unsaved changes")) return false;
  // A recovered Path may have come with the folder's prefs.txt: it runs
  // only as such a Path does.
  PathRecalled();
  on_disk = true;
  snprintf(tbuffer, TBUF_LEN, "Recovered unsaved changes from %s", at.c_str());
  UpdateGUI();
  return true;
}

void StartJournal() {
  RemoveDeadTemps(kOwnFolder);
  OfferRecovery();
  if (!listening) ListenToEdits(Heard);
  listening = true;
  Follow();
}
