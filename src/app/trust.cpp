// The render engine Mix runs is a program the user trusts: the one installed
// beside the editor, or one named by a "Path to Vorlax4" the user typed. A
// Path that came in a mix folder's own prefs.txt and names a program inside
// that folder, or one that belongs to neither the user nor root, is a
// stranger's program: it runs only once the user has said yes for that
// folder. The yes is kept with the user, not with the mix (a file in the
// folder could be forged by whoever sent it): one line "FOLDER\tPROGRAM" a
// folder in $XDG_STATE_HOME/orvane/trusted-engines (~/.local/state when
// unset).
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app.h"
#include "../files/files.h"
#include "../model/model.h"

namespace {

// The Path the last recall of prefs.txt read: while Path is still that,
// it came with the mix folder, not from the user's hand.
std::string recalledPath;
bool pathRecalled = false;

std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? buf : "";
}

std::string StateDirectory() {
  const char* state = getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/orvane";
  const char* home = getenv("HOME");
  return std::string(home && home[0] ? home : "/") + "/.local/state/orvane";
}

std::string TrustFile() { return StateDirectory() + "/trusted-engines"; }

bool Remembered(const std::string& line) {
  std::string text, why;
  if (ReadWholeFile(TrustFile().c_str(), &text, &why) <= 0) return false;
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

void Remember(const std::string& line) {
  std::string text, why;
  ReadWholeFile(TrustFile().c_str(), &text, &why);
  std::string dir = StateDirectory();
  for (size_t at = 1; (at = dir.find('/', at)) != std::string::npos; at++)
    mkdir(dir.substr(0, at).c_str(), 0700);
  mkdir(dir.c_str(), 0700);
  if (!SafeWriteFile(TrustFile().c_str(), text + line + "\n", &why))
    fprintf(stderr, "orvane: %s: %s\n", Escaped(TrustFile()).c_str(), Escaped(why).c_str());
}

}  // namespace

void PathRecalled() {
  recalledPath = Path;
  pathRecalled = true;
}

bool MayRunEngine(const std::string& command) {
  if (!Path[0] || !pathRecalled || recalledPath != Path) return true;
  std::string program = RealPath(command), folder = RealPath(".");
  struct stat st;
  if (program.empty() || folder.empty() || stat(program.c_str(), &st) != 0) return true;
  bool inside = program.compare(0, folder.size() + 1, folder + "/") == 0;
  bool foreign = st.st_uid != geteuid() && st.st_uid != 0;
  if (!inside && !foreign) return true;
  std::string line = folder + "\t" + program;
  if (line.find('\n') != std::string::npos) return false;  // never written, never matched
  if (Remembered(line)) return true;
  std::string question = "This mix asks to run " + Escaped(command) +
                         (inside ? ", which came with it" : ", which belongs to another user") +
                         ".\nRun it now and for this folder from now on?";
  if (AskUser("Run a program of this mix?", question.c_str(), "Cancel", "Run it", nullptr) != 1)
    return false;
  Remember(line);
  return true;
}
