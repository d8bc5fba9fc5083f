// The recovery journal and the versions on the real windows, headless: a
// journal written after edits brings back the lost session byte for byte
// (model and stored state) over a reset model; journals that are damaged,
// of another folder, older than the mix files or declined are never
// applied and are set aside; what ends the unsaved state removes the
// journal; stores keep ten versions of each file, one of which can be
// recalled as one undo step.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <gtest/gtest.h>

#include "app/app.h"
#include "faders/faders.h"
#include "model/model.h"
#include "testlib.h"

namespace {

void Fresh() {
  FreshSession();
  static bool journal = (StartJournal(), true);  // as at start, in a folder without one
  (void)journal;
}

void Volume2(double v) {
  TimeIndex->value(3);
  TimeIndex->do_callback();
  vol2->value(v);
  vol2->do_callback();
}

// Edits, a store of all, more edits: the journal on disk, the session it holds.
SessionBytes EditAndJournal() {
  Fresh();
  Volume2(-6);
  SaveAll();
  Volume2(-12);
  name1->value("kick.wav");
  name1->do_callback();
  FlushJournal();
  SessionBytes s;
  CopySession(&s);
  return s;
}

TEST(Journal, RecoversTheLostSessionExactly) {
  ScopedWorkDir dir;
  SessionBytes lost = EditAndJournal();
  ASSERT_TRUE(FileExists(JOURNAL_FILE));
  Fresh();  // the editor started again: a reset model
  SessionBytes reset;
  CopySession(&reset);
  test_answer = 1;  // Enter: "Recover"
  ASSERT_TRUE(OfferRecovery());
  EXPECT_EQ(last_question.rfind("Recover unsaved changes from ", 0), 0u);
  EXPECT_EQ(last_question.size(), 35u) << last_question;  // "... from 14:02?"
  SessionBytes now;
  CopySession(&now);
  EXPECT_TRUE(now.model == lost.model && now.stored == lost.stored && now.files == lost.files);
  EXPECT_STREQ(ControlWindow->label(), "Orvane - MixFilename *");
  EXPECT_EQ(std::string(name1->value()), "kick.wav");
  // The files are as the lost editor left them: Store All does not ask.
  questions_asked = 0;
  SaveAll();
  EXPECT_EQ(questions_asked, 0);
  EXPECT_FALSE(Unsaved());
  UndoEdit();  // the store made no step: the recovery is undone
  CopySession(&now);
  EXPECT_TRUE(now.model == reset.model);
  FlushJournal();
}

// Journals that are never applied, and where they go.
TEST(Journal, RefusedJournalsAreSetAside) {
  const struct {
    const char* kind;
    std::function<void()> spoil;
    int answer;
    const char* aside;
    const char* status;  // the status line begins so, or null
  } cases[] = {
    {"flipped byte", [] { std::string b = ReadFileBytes(JOURNAL_FILE); b[b.size() / 2] ^= 1;
                          WriteFileBytes(JOURNAL_FILE, b); },
     1, JOURNAL_UNREADABLE, "The recovery journal could not be read (its checksum does not match"},
    {"cut short", [] { std::string b = ReadFileBytes(JOURNAL_FILE);
                       WriteFileBytes(JOURNAL_FILE, b.substr(0, b.size() - 100)); },
     1, JOURNAL_UNREADABLE, "The recovery journal could not be read ("},
    {"empty", [] { WriteFileBytes(JOURNAL_FILE, ""); }, 1, JOURNAL_UNREADABLE,
     "The recovery journal could not be read (not a recovery journal): set aside as .orvane/journal.unreadable"},
    {"another folder", [] { std::string b = ReadFileBytes(JOURNAL_FILE);
                            mkdir("copy", 0777), mkdir("copy/.orvane", 0777);
                            WriteFileBytes("copy/.orvane/journal", b);
                            EXPECT_EQ(chdir("copy"), 0); },
     1, JOURNAL_ASIDE, nullptr},
    {"older than the mix", [] { WriteFileBytes("prefs.txt", ReadFileBytes("prefs.txt")); },
     1, JOURNAL_ASIDE, nullptr},
    {"declined", [] {}, 0, JOURNAL_ASIDE, "Unsaved changes from "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ScopedWorkDir dir;
    EditAndJournal();
    c.spoil();
    Fresh();
    SessionBytes reset, now;
    CopySession(&reset);
    test_answer = c.answer;
    EXPECT_FALSE(OfferRecovery());
    CopySession(&now);
    EXPECT_TRUE(now.model == reset.model);
    EXPECT_EQ(UndoSteps(), 0u);
    EXPECT_FALSE(FileExists(JOURNAL_FILE));
    EXPECT_TRUE(FileExists(c.aside));
    if (c.status) {
      EXPECT_EQ(std::string(TextResponse->value()).rfind(c.status, 0), 0u);
    }
    if (c.aside == JOURNAL_ASIDE) {  // kept until the next store
      test_answer = 2;
      SaveAll();
      EXPECT_FALSE(FileExists(JOURNAL_ASIDE));
    }
    FlushJournal();
  }
}

// A text that runs past its field is refused, though its checksum matches.
TEST(Journal, UnterminatedTextIsRefused) {
  ScopedWorkDir dir;
  Fresh();
  char kept[NAME_LEN];
  memcpy(kept, MixName, NAME_LEN);
  memset(MixName, 'x', NAME_LEN);  // only copied into the journal, never shown
  JournalNow();
  memcpy(MixName, kept, NAME_LEN);
  FlushJournal();
  Fresh();
  EXPECT_FALSE(OfferRecovery());
  EXPECT_NE(std::string(TextResponse->value()).find("not terminated"), std::string::npos);
  EXPECT_TRUE(FileExists(JOURNAL_UNREADABLE));
}

TEST(Journal, GoesWhenNothingIsUnsaved) {
  const struct { const char* kind; std::function<void()> end; } cases[] = {
    {"Store All", [] { SaveAll(); }},
    {"Recall All", [] { RecallAll(); }},
    {"undo to the stored state", [] { UndoEdit(), UndoEdit(), UndoEdit(); }},
    {"Quit without storing", [] { test_answer = 2; EXPECT_TRUE(MayQuit()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ScopedWorkDir dir;
    EditAndJournal();
    Volume2(-3);
    FlushJournal();
    ASSERT_TRUE(FileExists(JOURNAL_FILE));
    c.end();
    FlushJournal();
    EXPECT_FALSE(FileExists(JOURNAL_FILE));
  }
}

TEST(Versions, RotateAtTenAndRecallOne) {
  ScopedWorkDir dir;
  Fresh();
  SaveAll();
  std::vector<std::string> stored = {ReadFileBytes("faders.txt")};
  for (int i = 1; i <= 12; i++) {
    pan2->value(-i);
    pan2->do_callback();
    SaveAll();
    stored.push_back(ReadFileBytes("faders.txt"));
  }
  // Twelve replaced, the last ten kept: those stored with pan -2 to -11.
  std::vector<std::string> faders = ListVersions(IN_FADERS);
  ASSERT_EQ(faders.size(), 10u);
  EXPECT_EQ(ReadFileBytes(std::string(VERSIONS_DIR) + "/" + faders.front()), stored[2]);
  EXPECT_EQ(ReadFileBytes(std::string(VERSIONS_DIR) + "/" + faders.back()), stored[11]);
  EXPECT_EQ(ListVersions(IN_PREFS).size(), 1u);  // the same bytes are kept once
  PickFromList = [](const char*, const char* const* items, int count) {
    for (int i = 0; i < count; i++)  // newest first
      if (strncmp(items[i], "faders.txt of ", 14) == 0) return i;
    return -1;
  };
  pan2->value(-40);
  pan2->do_callback();
  questions_asked = 0;
  test_answer = 1;
  RecallPreviousVersion();
  EXPECT_EQ(questions_asked, 1);  // changes were unsaved
  EXPECT_EQ(pan2->value(), -11);
  EXPECT_TRUE(Unsaved());
  EXPECT_EQ(ReadFileBytes("faders.txt"), stored[12]);
  UndoEdit();
  EXPECT_EQ(pan2->value(), -40);
  FlushJournal();
}

}  // namespace
