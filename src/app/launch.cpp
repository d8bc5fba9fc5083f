// After a successful Mix: the Launch Command opens the render, started
// without a shell with the output's path as its last argument and not
// waited for (a child starts it and ends at once, so nothing is left to
// reap and the editor goes on).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "engine.h"
#include "enginetalk/enginetalk.h"
#include "files/files.h"
#include "model/model.h"

// Starts words[0] (looked up on the search path when it has no "/") with
// the words as its arguments. 0, or the errno of why it did not start.
static int StartDetached(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  fflush(stdout);
  fflush(stderr);
  pid_t child = fork();
  if (child == 0) {
    pid_t launched = fork();
    if (launched == 0) {
      setsid();
      execvp(argv[0], argv.data());
    }
    int e = errno;
    if (launched < 0 || launched == 0) {
      ssize_t ignored = write(report[1], &e, sizeof e);
      (void)ignored;
    }
    _exit(0);
  }
  int e = child < 0 ? errno : 0;
  close(report[1]);
  ssize_t got = 0;
  if (child > 0) {
    while ((got = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close(report[0]);
  return child < 0 || got == (ssize_t)sizeof e ? e : 0;
}

void LaunchAfterMix(const EngineOutcome& outcome) {
  std::string output = RenderedOutput(outcome);
  if (output.empty()) output = DefaultOutputPath();
  if (output[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) output = std::string(cwd) + "/" + output;
  }
  std::vector<std::string> words = LaunchWords(LaunchCommand, output);
  if (words.empty()) return;
  int e = StartDetached(words);
  std::string note = e ? "Launch Command " + words[0] + " not started: " + strerror(e)
                       : "opened with " + words[0];
  AppendStatus(Escaped(note).c_str());
  if (e) printf("%s\n", Escaped(note).c_str());
}
