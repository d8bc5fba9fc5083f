// The engine's progress and summary lines as the editor reads them, and the
// status texts it makes of a render's outcome (no engine run here).
#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "enginetalk/enginetalk.h"
#include "testlib.h"

namespace {

// The path holds ": " and a space. The status text keeps only "Take 2: final.wav" and rounds the
// 0.18 s render time to 0.2.
const char kSummary[] =
    "mixes/Take 2: final.wav: 9.500 s, 48000 Hz, 2 ch, 24 bit, peak -8.31 dBFS, 0 clipped, "
    "rendered in 0.18 s (52.5x realtime)";
// A normalised render, with a warning.
const char kLoudSummary[] =
    "Demo.wav: 9.500 s, 48000 Hz, 2 ch, 24 bit, peak -4.67 dBFS, true peak -1.00 dBTP, -14.00 LUFS, "
    "range 4.44 LU, 0 clipped, normalised by +4.36 dB, limited by up to 3.37 dB, loudness target "
    "-8.0 LUFS not met, rendered in 0.30 s (31.5x realtime)";

TEST(MixRun, ProgressLinesWholeAndInPieces) {
  // Only "progress" with one space and a whole number from 0 to 100, or exactly "done", is
  // accepted. Extra spaces, decimals, case changes, trailing characters and binary bytes give
  // PROGRESS_NONE.
  struct { const char* line; int want; } cases[] = {
    {"progress 0", 0}, {"progress 37", 37}, {"progress 100", 100}, {"done", PROGRESS_DONE},
    {"progress 101", PROGRESS_NONE}, {"progress -1", PROGRESS_NONE}, {"progress 3.5", PROGRESS_NONE},
    {"progress  5", PROGRESS_NONE}, {"progress 5 ", PROGRESS_NONE}, {"progress", PROGRESS_NONE},
    {"progress nan", PROGRESS_NONE}, {"Progress 5", PROGRESS_NONE}, {"done!", PROGRESS_NONE},
    {"", PROGRESS_NONE}, {"\x01\xff garbage", PROGRESS_NONE},
  };
  for (auto& c : cases) EXPECT_EQ(c.want, ParseProgressLine(c.line)) << c.line;

  // Lines cut anywhere, CR LF ends, and a runaway line bounded.
  LineSplitter split;
  std::vector<std::string> got;
  // The pieces cut a line mid-word and mid-number, one ends in CR LF (the CR is dropped), and one
  // is empty. "tail" has no newline, so it stays in partial and is not returned.
  for (const char* piece : {"progr", "ess 4", "0\npro", "gress 50\r\n", "", "done\n", "tail"})
    for (std::string& line : split.Feed(piece, strlen(piece))) got.push_back(line);
  EXPECT_EQ((std::vector<std::string>{"progress 40", "progress 50", "done"}), got);
  EXPECT_EQ("tail", split.partial);
  // A line three times the limit, with no newline, comes back as one line cut to kMaxLine. The
  // rest of it is dropped, so the following "progress 7" still arrives whole as the second line.
  std::string flood(3 * LineSplitter::kMaxLine, 'x');
  flood += "\nprogress 7\n";
  got = split.Feed(flood.data(), flood.size());
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(LineSplitter::kMaxLine, got[0].size());
  EXPECT_EQ(7, ParseProgressLine(got[1]));
}

// Every field read, in one text per line; "-" for a line that is no summary.
// Later fields the editor does not know are warnings; missing fields keep
// their unknown values; silence has a peak of -inf; the path may hold ": ".
TEST(MixRun, SummaryLines) {
  // Fields are path, length, rate, channels, bits, peak, clipped and render time, then loudness
  // fields, then unknown items joined by ';'. Missing fields show as 0 Hz, 0 ch, 0 bit, -1 clipped
  // and -1 s.
  struct { std::string line; const char* fields; } cases[] = {
    {kSummary, "mixes/Take 2: final.wav|9.5 s|48000 Hz|2 ch|24 bit|peak -8.31|0 clipped|0.18 s|"},
    {std::string(kSummary) + ", 12 non-finite samples replaced, odd",
     "mixes/Take 2: final.wav|9.5 s|48000 Hz|2 ch|24 bit|peak -8.31|0 clipped|0.18 s|"
     "12 non-finite samples replaced;odd;"},
    {"out.wav: 1.25 s, peak -inf dBFS", "out.wav|1.25 s|0 Hz|0 ch|0 bit|peak -inf|-1 clipped|-1 s|"},
    {"", "-"}, {"out.wav", "-"}, {"out.wav: ", "-"}, {": 1.0 s", "-"}, {"out.wav: 1.0", "-"},
    {"out.wav: -1 s", "-"}, {"out.wav: nan s", "-"}, {"rendering Mix: 37%", "-"},
    {"vorlax4: audio/a.wav: No such file or directory", "-"},
    {kLoudSummary, "Demo.wav|9.5 s|48000 Hz|2 ch|24 bit|peak -4.67|0 clipped|0.3 s|tp -1|-14 LUFS|"
                   "range 4.44|gain 4.36|limited 3.37|loudness target -8.0 LUFS not met;"},
    {"out.wav: 1.0 s, peak -inf dBFS, true peak -inf dBTP, -inf LUFS, range 0.00 LU, range -1 LU",
     "out.wav|1 s|0 Hz|0 ch|0 bit|peak -inf|-1 clipped|-1 s|tp -inf|-inf LUFS|range 0|range -1 LU;"},
  };
  for (auto& c : cases) EXPECT_EQ(c.fields, SummaryFields(c.line)) << c.line;
}

// Every outcome names /opt/v4/vorlax4, the command that the failure texts quote.
EngineOutcome Exited(int code, const std::string& out, const std::string& err) {
  EngineOutcome o;
  o.command = "/opt/v4/vorlax4";
  o.waitStatus = code << 8;  // as waitpid reports an exit
  o.out = out;
  o.err = err;
  return o;
}

TEST(MixRun, StatusTexts) {
  std::string clipped = std::string(kSummary);
  // Swaps the nine characters "0 clipped" for "1234 clipped", which must make the status lead with
  // "CLIPPED: 1234 samples" and set the warning.
  clipped.replace(clipped.find("0 clipped"), 9, "1234 clipped");
  EngineOutcome cancelled = Exited(2, "", "vorlax4: render cancelled\n");
  cancelled.cancelled = true;
  // Cancel was asked for, but the engine exited 0 with a summary, so the status still reports the
  // finished render.
  EngineOutcome cancelledLate = Exited(0, std::string(kSummary) + "\n", "");
  cancelledLate.cancelled = true;
  EngineOutcome signalled = Exited(0, "", "");
  // A raw wait status that holds only a signal number reads as the process ended by that signal,
  // here 11.
  signalled.waitStatus = SIGSEGV;
  EngineOutcome killed = signalled;
  // A process killed with SIGKILL after a cancel reads as cancelled, not as a signal failure.
  killed.waitStatus = SIGKILL;
  killed.cancelled = true;
  EngineOutcome missing = Exited(0, "", "");
  // startError stands for a failed start. ENOENT asks for "Path to Vorlax4", a bare command name
  // adds the search path, and EACCES gives the system's reason.
  missing.startError = ENOENT;
  EngineOutcome searched = missing;
  searched.command = "vorlax4";
  searched.searchPath = "/usr/local/bin:/usr/bin";
  EngineOutcome denied = missing;
  denied.startError = EACCES;
  struct { EngineOutcome o; const char* status; bool warning; } cases[] = {
    {Exited(0, std::string("warming up\n") + kSummary + "\n", ""),
     "Mix Complete: Take 2: final.wav, 9.5 s, peak -8.31 dBFS, rendered in 0.2 s", false},
    {Exited(0, clipped + ", 3 non-finite samples replaced\n", "vorlax4: warning: 1234 samples clipped\n"),
     "Mix Complete: CLIPPED: 1234 samples, 3 non-finite samples replaced, Take 2: final.wav, "
     "9.5 s, peak -8.31 dBFS, rendered in 0.2 s", true},
    {Exited(0, "out.wav: 312.46 s\n", ""), "Mix Complete: out.wav, 5:12.4", false},
    {Exited(0, "", ""), "Mix Complete", false},
    {Exited(2, "", "vorlax4: audio/vocal.wav (channel 4): No such file or directory\r\n"
                   "vorlax4: b.wav: 44100 Hz, not 48000 Hz\nvorlax4: nothing rendered\n"),
     "Mix failed: audio/vocal.wav (channel 4): No such file or directory", false},
    {Exited(2, "", "\rrendering Mix: 3%\rrendering Mix: 7%\nout.wav: disk full\n"),
     "Mix failed: out.wav: disk full", false},
    {Exited(3, "", ""), "Mix failed: /opt/v4/vorlax4 exit status 3", false},
    {signalled, "Mix failed: /opt/v4/vorlax4 ended by signal 11", false},
    {cancelled, "Mix cancelled", false},
    {killed, "Mix cancelled", false},
    {cancelledLate, "Mix Complete: Take 2: final.wav, 9.5 s, peak -8.31 dBFS, rendered in 0.2 s", false},
    {missing, "Mix failed: /opt/v4/vorlax4 not found; set \"Path to Vorlax4\" in Preferences", false},
    {searched, "Mix failed: vorlax4 not found in the search path (/usr/local/bin:/usr/bin); "
               "set \"Path to Vorlax4\" in Preferences", false},
    {denied, "Mix failed: /opt/v4/vorlax4 could not be started: Permission denied", false},
    {Exited(0, "out.wav: 2.0 s, 32 bit float, 2 over full scale, 1 source resampled to 48000 Hz, "
               "3 stems written\nstem: out - Reverb.wav\n", ""),
     "Mix Complete: 2 over full scale, 1 source resampled to 48000 Hz, out.wav, 2.0 s, 3 stems", true},
  };
  for (auto& c : cases) {
    // Starts warning at the opposite of the expected value, so an outcome for which MixStatusText
    // never sets the flag fails the next check.
    bool warning = !c.warning;
    EXPECT_EQ(c.status, MixStatusText(c.o, &warning)) << c.o.out << c.o.err;
    EXPECT_EQ(c.warning, warning) << c.status;
  }

  // The loudness, short in the status line (after the warnings, name and
  // length) and in words in the report.
  EngineOutcome loud = Exited(0, std::string(kLoudSummary) + "\n", "");
  bool warning = false;
  // Loudness figures are rounded to one decimal (+4.36 becomes +4.4) and come after the warning,
  // the name and the length.
  EXPECT_EQ("Mix Complete: loudness target -8.0 LUFS not met, Demo.wav, 9.5 s, -14.0 LUFS, "
            "-1.0 dBTP, normalised by +4.4 dB, limited by up to 3.4 dB, peak -4.67 dBFS, "
            "rendered in 0.3 s", MixStatusText(loud, &warning));
  EXPECT_TRUE(warning);
  // The report is the status line, a blank line, a sentence on loudness, and everything the engine
  // printed on stdout under "vorlax4 wrote:".
  EXPECT_EQ(MixStatusText(loud, &warning) + "\n\nLoudness: integrated loudness -14.0 LUFS, "
            "loudness range 4.4 LU, true peak -1.0 dBTP, normalised by +4.4 dB, limited by up to "
            "3.4 dB.\n\nvorlax4 wrote:\n" + kLoudSummary + "\n", MixReportText(loud));

  // The report: every reason as printed, and where a missing engine was
  // looked for.
  EXPECT_EQ(MixReportText(cases[4].o),
            std::string(cases[4].status) + "\n\nvorlax4 said:\n"
            "vorlax4: audio/vocal.wav (channel 4): No such file or directory\n"
            "vorlax4: b.wav: 44100 Hz, not 48000 Hz\nvorlax4: nothing rendered\n");
  // cases[12] is the searched outcome. Its report lists each directory of the search path, split
  // at ':', on its own indented line.
  EXPECT_EQ(MixReportText(searched),
            std::string(cases[12].status) + "\n\nLooked for vorlax4 in these directories (the "
            "search path):\n  /usr/local/bin\n  /usr/bin\n\"Path to Vorlax4\" in Preferences "
            "sets the directory that holds vorlax4.\n");
  // A delivery's report names the stems written.
  EXPECT_NE(std::string::npos, MixReportText(cases[14].o).find("wrote:\nout.wav: 2.0 s, 32 bit float, "
            "2 over full scale, 1 source resampled to 48000 Hz, 3 stems written\nstem: out - Reverb.wav\n"));
}

TEST(MixRun, MixingText) {
  // A negative percentage leaves the percentage out. Seconds are truncated, so 65.9 shows 1:05,
  // and an hour or more adds a field, so 3661 shows 1:01:01.
  EXPECT_EQ("Mixing: 0:00 elapsed", MixingText(-1, 0.4));
  EXPECT_EQ("Mixing: 37%, 1:05 elapsed", MixingText(37, 65.9));
  EXPECT_EQ("Mixing: 100%, 1:01:01 elapsed", MixingText(100, 3661));
}

// The Launch Command split into words without a shell, the path last; the
// file a render wrote, only when it rendered.
TEST(MixRun, LaunchWordsAndTheRenderedOutput) {
  // Words split on spaces and tabs; quotes group, a backslash escapes a space, and "$HOME;rm"
  // stays one literal word. The output path is appended last, but a blank command gives no words
  // at all.
  const struct {
    const char* command;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"vlc", {"vlc", "/m/Mix.wav"}},
      {" audacity  --flag\tx ", {"audacity", "--flag", "x", "/m/Mix.wav"}},
      {"'/opt/My Player/play' \"a b\" c\\ d $HOME;rm", {"/opt/My Player/play", "a b", "c d", "$HOME;rm", "/m/Mix.wav"}},
      {"x'y z'w \"\"", {"xy zw", "", "/m/Mix.wav"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.words, LaunchWords(c.command, "/m/Mix.wav")) << c.command;

  // RenderedOutput skips the "note" line and takes the path before the summary's ": ", keeping the
  // space in "A b.wav".
  EngineOutcome o;
  o.out = "note\nout/A b.wav: 2.000 s, 48000 Hz, 2 ch, 24 bit, peak -1.00 dBFS, 0 clipped, "
          "rendered in 0.10 s (20.0x realtime)\n";
  EXPECT_EQ("out/A b.wav", RenderedOutput(o));
  o.waitStatus = 2 << 8;  // exit status 2: nothing rendered
  EXPECT_EQ("", RenderedOutput(o));
}

}  // namespace
