// The cache of resampled sources. A source resampled from its first frame
// to its last is kept, as the float frames the resampler gave, in
// $XDG_CACHE_HOME/orvane/resampled (~/.cache when unset), so that the
// renders after the first read them instead of resampling again: the next
// Mix, the measuring passes of a normalisation, playback anywhere in it.
// What comes out is the same, bit for bit.
//
// A file is named by a hash of what it was made from (the source file's
// device, inode, size and times of change, the two rates, the channels and
// the resampler's version and setting) and begins with that text, which is
// checked with the file's owner and size before it is used. It is written
// under a name of its own, synced and renamed when complete; a render that
// ends or seeks before that removes it. The cache stays under kCacheBytes,
// the files used longest ago removed first, and is not written where the
// disk would be left with less than twice the file free.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "sources.h"

static const long long kCacheBytes = 4LL << 30;
static const long long kFlushBytes = 8LL << 20;  // written back as it comes
enum { kHeader = 512 };  // the key, then zeros
static const char kMagic[] = "orvane resampled 1\n";

// The folder, made when missing (0700); "" when there is none to use: no
// home, or a folder that is not the user's own or that others may write.
static std::string CacheDir() {
  const char* c = getenv("XDG_CACHE_HOME");
  const char* h = getenv("HOME");
  std::string base;
  if (c && c[0] == '/') base = c;
  else if (h && h[0] == '/') base = std::string(h) + "/.cache";
  else return "";
  std::string dir = base;
  for (const char* part : {"/orvane", "/resampled"}) {
    mkdir(base.c_str(), 0700);
    dir += part;
    mkdir(dir.c_str(), 0700);
  }
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 022))
    return "";
  return dir;
}

static std::string Key(const Source& s) {
  char key[kHeader];
  snprintf(key, sizeof key, "%s%llu %llu %lld %lld.%09ld %lld.%09ld %d %d %d %s vhq\n", kMagic,
           s.dev, s.ino, s.size, (long long)s.mtime.tv_sec, s.mtime.tv_nsec, (long long)s.ctime.tv_sec,
           s.ctime.tv_nsec,
           s.fileRate, s.rate, s.channels, soxr_version());
  return key;
}

static std::string FileName(const std::string& key) {
  unsigned long long h = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char ch : key) h = (h ^ ch) * 1099511628211ULL;
  char name[32];
  snprintf(name, sizeof name, "%016llx.f32", h);
  return name;
}

static long long DataBytes(const Source& s) { return s.frames * s.channels * (long long)sizeof(float); }

bool OpenCached(Source* s) {
  const std::string dir = CacheDir();
  if (dir.empty()) return false;
  const std::string key = Key(*s);
  const int fd = open((dir + "/" + FileName(key)).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  char head[kHeader];
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      st.st_size == kHeader + DataBytes(*s) && pread(fd, head, kHeader, 0) == kHeader &&
      memcmp(head, key.data(), key.size()) == 0) {
    futimens(fd, nullptr);  // used now: the last to go
    s->cached = fd;
    return true;
  }
  close(fd);
  return false;
}

bool ReadCached(Source* s, long long k, int n, float* left, float* right) {
  for (int i = 0; i < n; i++) {
    left[i] = 0;
    if (right) right[i] = 0;
  }
  const long long from = std::max(0LL, k), to = std::min(s->frames, k + n);
  if (from >= to) return true;
  const size_t frame = sizeof(float) * s->channels;
  if (s->buffer.size() < size_t(to - from) * s->channels) s->buffer.resize(size_t(to - from) * s->channels);
  const ssize_t want = ssize_t(size_t(to - from) * frame);
  if (pread(s->cached, s->buffer.data(), size_t(want), off_t(kHeader + from * (long long)frame)) != want) {
    s->failed = true;
    s->error = s->path + ": cannot read its resampled frames from the cache";
    return false;
  }
  const float* b = s->buffer.data();
  for (long long i = 0; i < to - from; i++) {
    float l = b[i * s->channels], r = s->channels == 2 ? b[i * 2 + 1] : l;
    // A file that is not what was written may hold anything.
    if (!std::isfinite(l)) l = 0;
    if (!std::isfinite(r)) r = 0;
    left[from - k + i] = l;
    if (right) right[from - k + i] = r;
  }
  return true;
}

// Makes room for bytes more: partial files more than an hour old go, then
// the files used longest ago until the cache and bytes fit under
// kCacheBytes. False when they cannot.
static bool MakeRoom(const std::string& dir, long long bytes) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  struct Entry {
    std::string path;
    time_t used;
    long long size;
  };
  std::vector<Entry> files;
  long long total = 0;
  const time_t now = time(nullptr);
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name, path = dir + "/" + name;
    struct stat st;
    if (name[0] == '.' || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (name.find(".part-") != std::string::npos) {
      if (now - st.st_mtime > 3600) unlink(path.c_str());
      continue;
    }
    files.push_back({path, st.st_mtime, (long long)st.st_size});
    total += st.st_size;
  }
  closedir(d);
  std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
  for (const Entry& f : files) {
    if (total + bytes <= kCacheBytes) break;
    if (unlink(f.path.c_str()) == 0) total -= f.size;
  }
  return total + bytes <= kCacheBytes;
}

// A source's stream is at its first frame: a file to keep it in is begun.
void BeginCaching(Source* s) {
  static std::atomic<unsigned> serial{0};
  const std::string dir = CacheDir();
  const long long bytes = kHeader + DataBytes(*s);
  if (dir.empty() || !MakeRoom(dir, bytes)) return;
  struct statvfs fs;
  if (statvfs(dir.c_str(), &fs) != 0 || (long long)(fs.f_bavail * fs.f_frsize) < 2 * bytes) return;
  const std::string key = Key(*s);
  char part[64];
  snprintf(part, sizeof part, ".part-%d-%u", int(getpid()), serial++);
  s->cachePath = dir + "/" + FileName(key);
  s->cachePart = s->cachePath + part;
  s->cacheOut = open(s->cachePart.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  char head[kHeader] = {};
  memcpy(head, key.data(), key.size());
  if (s->cacheOut >= 0 && write(s->cacheOut, head, kHeader) != kHeader) DropCaching(s);
  s->cacheWritten = 0;
}

void DropCaching(Source* s) {
  if (s->cacheOut < 0) return;
  close(s->cacheOut);
  unlink(s->cachePart.c_str());
  s->cacheOut = -1;
}

void CacheFrames(Source* s, long long k, int n, const float* left, const float* right) {
  if (s->cacheOut < 0) return;
  if (k != s->cacheWritten) return DropCaching(s);  // not the stream in order
  n = int(std::min<long long>(n, s->frames - k));
  if (n > 0) {
    std::vector<float>& x = s->cacheFrames;
    x.resize(size_t(n) * s->channels);
    for (int i = 0; i < n; i++) {
      x[size_t(i) * s->channels] = left[i];
      if (s->channels == 2) x[size_t(i) * 2 + 1] = right[i];
    }
    const ssize_t bytes = ssize_t(x.size() * sizeof(float));
    if (write(s->cacheOut, x.data(), size_t(bytes)) != bytes) return DropCaching(s);
    // The disk starts on what is written while the render goes on, so
    // that the sync at the end has little left to wait for.
    const long long frame = sizeof(float) * s->channels, at = kHeader + s->cacheWritten * frame;
    if ((at + bytes) / kFlushBytes != at / kFlushBytes)
      sync_file_range(s->cacheOut, 0, 0, SYNC_FILE_RANGE_WRITE);
    s->cacheWritten += n;
  }
  if (s->cacheWritten < s->frames) return;
  // Complete: on the disk before it takes the name readers look for.
  const bool ok = fdatasync(s->cacheOut) == 0;
  if (close(s->cacheOut) != 0 || !ok || rename(s->cachePart.c_str(), s->cachePath.c_str()) != 0)
    unlink(s->cachePart.c_str());
  s->cacheOut = -1;
}
