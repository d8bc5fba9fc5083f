// Versions: every store keeps the mix files it replaces, the last
// KEPT_VERSIONS of each, in .orvane/versions of the mix folder, named by the
// date and time the replaced file was written; "Recall Previous Version..."
// brings one of them back into the model.
#include "app.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Return_Button.H>

#include "../files/files.h"
#include "../files/text.h"
#include "../model/model.h"

const char* const VERSIONS_DIR = ".orvane/versions";

// A mix file: its MixFile bit, its name, the stem and extension of its versions.
static const struct MixFileName {
  int file;
  const char* name;
  const char* stem;
} kFiles[] = {{IN_FADERS, "faders.txt", "faders."},
              {IN_TRACKS, "tracks.txt", "tracks."},
              {IN_PREFS, "prefs.txt", "prefs."}};

// stem + "YYYY-MM-DD_HH-MM-SS" + optional "_N" + ".txt"
static bool IsVersionOf(const MixFileName& f, const char* name) {
  size_t n = strlen(name), s = strlen(f.stem);
  if (n < s + 19 + 4 || strncmp(name, f.stem, s) != 0 || strcmp(name + n - 4, ".txt") != 0)
    return false;
  static const char shape[] = "0000-00-00_00-00-00";
  for (size_t i = 0; i < 19; i++) {
    char c = name[s + i];
    if (shape[i] == '0' ? (c < '0' || c > '9') : c != shape[i]) return false;
  }
  const char* rest = name + s + 19;
  if (rest == name + n - 4) return true;
  if (*rest++ != '_' || rest == name + n - 4) return false;
  for (; rest < name + n - 4; rest++)
    if (*rest < '0' || *rest > '9') return false;
  return true;
}

static const MixFileName* Find(int file) {
  for (const MixFileName& f : kFiles)
    if (f.file == file) return &f;
  return nullptr;
}

std::vector<std::string> ListVersions(int file) {
  std::vector<std::string> out;
  const MixFileName* f = Find(file);
  DIR* d = f ? opendir(VERSIONS_DIR) : nullptr;
  if (!d) return out;
  while (struct dirent* e = readdir(d))
    if (IsVersionOf(*f, e->d_name)) out.push_back(e->d_name);
  closedir(d);
  // By the time, then by the number of a name taken twice in one second.
  size_t at = strlen(f->stem) + 19;
  auto Key = [at](const std::string& n) {
    return std::make_pair(n.substr(0, at), atoi(n.c_str() + at + (n[at] == '_')));
  };
  std::sort(out.begin(), out.end(),
            [&](const std::string& a, const std::string& b) { return Key(a) < Key(b); });
  return out;
}

static std::string InVersions(const std::string& name) {
  return std::string(VERSIONS_DIR) + "/" + name;
}

// Keeps the file as a version; false with the reason when it could not.
static bool Keep(const MixFileName& f, std::string* why) {
  struct stat st;
  std::string text;
  if (stat(f.name, &st) != 0) return true;  // nothing replaced
  if (ReadWholeFile(f.name, &text, why) <= 0) return false;
  if (!MakeOwnFolder(".orvane", why) || !MakeOwnFolder(VERSIONS_DIR, why)) return false;
  RemoveDeadTemps(VERSIONS_DIR);
  std::vector<std::string> kept = ListVersions(f.file);
  std::string newest;
  if (!kept.empty() && ReadWholeFile(InVersions(kept.back()).c_str(), &newest, why) > 0 &&
      newest == text)
    return true;
  char stamp[32];
  struct tm at;
  localtime_r(&st.st_mtim.tv_sec, &at);
  strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &at);
  // A second version of the same second is numbered after the last one
  // (a number freed by the rotation is not taken again).
  std::string name = std::string(f.stem) + stamp, base = name + ".txt";
  int last = 0;
  for (const std::string& k : kept)
    if (k.compare(0, name.size(), name) == 0)
      last = std::max(last, std::max(1, atoi(k.c_str() + name.size() + 1)));
  name = last ? name + "_" + std::to_string(last + 1) + ".txt" : base;
  if (!SafeWriteFile(InVersions(name).c_str(), text, why)) return false;
  kept = ListVersions(f.file);
  for (size_t i = 0; i + KEPT_VERSIONS < kept.size(); i++) unlink(InVersions(kept[i]).c_str());
  return true;
}

// What could not be kept is added to the status line once the store has
// shown its own report.
static std::string not_kept;
static void ShowNotKept(void*) {
  if (not_kept.empty() || !TextResponse) return;
  std::string line = std::string(TextResponse->value()) + "; " + not_kept;
  not_kept.clear();
  CopyField(tbuffer, TBUF_LEN, line.c_str());
  ShowStatusWarning();
}

void KeepVersions(int files) {
  std::string failed;
  for (const MixFileName& f : kFiles) {
    std::string why;
    if ((f.file & files) && !Keep(f, &why))
      failed += (failed.empty() ? "" : ", ") + std::string(f.name) + " (" + why + ")";
  }
  if (failed.empty()) return;
  not_kept = "no version kept of " + failed;
  Fl::add_timeout(0, ShowNotKept);
}

// --- Recall Previous Version... -------------------------------------------------

static int PickWithDialog(const char* title, const char* const* items, int count) {
  Fl_Double_Window w(420, 300, title);
  Fl_Hold_Browser list(10, 10, 400, 245);
  for (int i = 0; i < count; i++) list.add(items[i]);
  if (count > 0) list.select(1);
  Fl_Button cancel(230, 265, 80, 25, "Cancel");
  Fl_Return_Button recall(320, 265, 90, 25, "Recall");
  w.end();
  w.set_modal();
  int picked = -2;  // -2: still open
  static int* answer;
  answer = &picked;
  cancel.callback([](Fl_Widget*, void*) { *answer = -1; });
  recall.callback([](Fl_Widget* b, void*) {
    auto* l = static_cast<Fl_Hold_Browser*>(b->parent()->child(0));
    *answer = l->value() - 1;
  });
  list.callback([](Fl_Widget* b, void*) {
    if (Fl::event_clicks()) *answer = static_cast<Fl_Hold_Browser*>(b)->value() - 1;
  });
  w.callback([](Fl_Widget*, void*) { *answer = -1; });
  w.show();
  while (picked == -2 && w.shown()) Fl::wait();
  return picked < 0 ? -1 : picked;
}
int (*PickFromList)(const char* title, const char* const* items, int count) = PickWithDialog;

namespace {
struct Version {
  std::string when;  // "YYYY-MM-DD_HH-MM-SS" as in the name, to sort by
  int number;        // of a name taken twice in one second
  const MixFileName* file;
  std::string name;
  std::string label;  // "faders.txt of 2026-12-13 14:02:05"
};
}  // namespace

void RecallPreviousVersion() {
  std::vector<Version> all;
  for (const MixFileName& f : kFiles)
    for (const std::string& name : ListVersions(f.file)) {
      std::string when = name.substr(strlen(f.stem), 19);
      int number = atoi(name.c_str() + strlen(f.stem) + 20);
      std::string shown = when.substr(0, 10) + " " + when.substr(11, 8);
      std::replace(shown.begin() + 11, shown.end(), '-', ':');
      if (number) shown += " (" + std::to_string(number) + ")";
      all.push_back({when, number, &f, name, std::string(f.name) + " of " + shown});
    }
  if (all.empty()) {
    CopyField(tbuffer, TBUF_LEN, "No previous version is kept in this folder");
    ShowStatus();
    return;
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const Version& a, const Version& b) {
                     return std::tie(a.when, a.number) > std::tie(b.when, b.number);
                   });
  std::vector<const char*> items;
  for (const Version& v : all) items.push_back(v.label.c_str());
  int picked = PickFromList("Recall Previous Version", items.data(), (int)items.size());
  if (picked < 0 || picked >= (int)all.size()) return;
  const Version& v = all[picked];
  if (Unsaved()) {
    std::string q = "The mix has changes that were not stored.\nRecall " + v.label +
                    " over them? Undo brings them back.";
    if (AskUser("Unsaved changes", q.c_str(), "Cancel", "Recall it", nullptr) != 1) return;
  }
  std::string text, why;
  if (ReadWholeFile(InVersions(v.name).c_str(), &text, &why) <= 0) {
    snprintf(tbuffer, TBUF_LEN, "%s could not be read: %s; nothing was changed", v.label.c_str(),
             why.empty() ? "it is gone" : why.c_str());
    ShowStatus();
    return;
  }
  ClearReadCuts();
  if (v.file->file == IN_FADERS) ParseFaderText(text.data(), text.size());
  if (v.file->file == IN_TRACKS) ParseTracksText(text.data(), text.size());
  if (v.file->file == IN_PREFS) {
    ParsePrefsText(text.data(), text.size());
    PathRecalled();
  }
  Edited("Recall Previous Version");
  std::string line = "Recalled " + v.label;
  std::string cuts = ReadCutsReport();
  if (!cuts.empty()) line = cuts + "; " + line;
  CopyField(tbuffer, TBUF_LEN, line.c_str());
  UpdateGUI();
}
