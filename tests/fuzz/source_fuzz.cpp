// Feeds any bytes, as a channel's wave file, through the engine: the checks
// that open a source, both decoders (which must read the same samples), and
// a short render with every effect and both reverbs on.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "model/model.h"
#include "sources.h"

static std::string WorkDir() {
  char tmpl[] = "/tmp/orvane-source-fuzz-XXXXXX";
  char shm[] = "/dev/shm/orvane-source-fuzz-XXXXXX";
  const char* dir = mkdtemp(shm);
  if (!dir) dir = mkdtemp(tmpl);
  if (!dir) abort();
  return dir;
}

// Frames 0..n of every source through one decoder, as read in blocks.
static std::vector<float> Decode(bool plain, size_t n) {
  ForcePlainDecode(plain);
  std::vector<Source> sources;
  std::vector<std::string> errors;
  int rate = 0;
  std::vector<float> all;
  if (!OpenSources(&sources, &rate, &errors)) return all;
  std::vector<float> l(1000), r(1000);
  for (Source& s : sources)
    for (size_t k = 0; k < n; k += 1000) {
      if (!ReadSource(&s, (long long)k, 1000, l.data(), s.channels == 2 ? r.data() : nullptr)) break;
      all.insert(all.end(), l.begin(), l.end());
      if (s.channels == 2) all.insert(all.end(), r.begin(), r.end());
    }
  CloseSources(&sources);
  ForcePlainDecode(false);
  return all;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = WorkDir();
  const std::string in = dir + "/in", out = dir + "/out.wav";
  FILE* f = fopen(in.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  ClearInternalArrays();
  HeadTailArray[0] = HeadTailArray[1] = 0;
  CopyField(NameBuffer[1], NAME_LEN, in.c_str());
  std::vector<float> plain = Decode(true, 4000), fast = Decode(false, 4000);
  if (plain.size() != fast.size() ||
      (!plain.empty() && memcmp(plain.data(), fast.data(), plain.size() * sizeof(float)) != 0)) {
    fprintf(stderr, "the two decoders read different samples\n");
    abort();
  }

  for (int fx = 0; fx < NUM_EFFECTS; fx++) Effects[fx].table[1 * REC] = 1;
  PreviewOn = 1;
  PreviewArray[3] = 0.02f;
  RenderOptions o;
  o.output = out;
  o.threads = 1;
  o.blockFrames = 1024;
  o.progress = false;
  RenderReport report;
  std::vector<std::string> errors;
  RenderModel(o, &report, &errors);
  unlink(out.c_str());
  return 0;
}
