// The journal of executed command files survives restarts and torn writes.
#include "jobs/execution_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/utf8_path.h"
#include "temp_dir.h"

namespace meridox::jobs {
namespace {

// The case's own name in the test's name.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& tested) {
  // Gives the generated test its case's name, so each name must be usable in a test name.
  return tested.param.name;
}

namespace fs = std::filesystem;

// Size 10 and modification time 1234567 are fixed, so only path and hash tell identities apart;
// Find needs every field to match.
TFileIdentity Id(const std::string& path, std::uint64_t hash = 42) {
  return TFileIdentity{path, 10, 1234567, hash};
}

class JournalTest : public ::testing::Test {
 protected:
  // The journal file sits in the per-test temporary folder, so each test starts with no journal.
  std::string FileName() const { return dir_.Utf8WithSlash() + "Jobs.journal"; }
  testing::TempDir dir_;
};

TEST_F(JournalTest, EveryStateSurvivesARestart) {
  {
    TExecutionJournal journal(FileName());
    // The path contains a tab, the same character that separates fields in a record, to check that
    // it still reads back intact.
    journal.Begin(Id("/in/run\tning.txt"));
    journal.LineAccepted("/in/run\tning.txt", 3);
    journal.Begin(Id("/in/fin.txt"));
    journal.LineAccepted("/in/fin.txt", 1);
    // The message carries CR LF and a percent sign; both must come back unchanged after the
    // restart.
    journal.Finish("/in/fin.txt", TResult{TRetCode::rcECRError, "Send Data Error\r\n50%"});
    journal.Begin(Id("/in/ans.txt"));
    journal.Finish("/in/ans.txt", TResult{TRetCode::rcSuccess, ""});
    journal.Answered("/in/ans.txt");
    journal.Begin(Id("/in/gone.txt"));
    journal.Remove("/in/gone.txt");
  }
  TExecutionJournal journal(FileName());
  // Three entries remain (running, finished and answered); gone.txt was begun and then removed.
  EXPECT_EQ(journal.Count(), 3u);
  const auto running = journal.Find(Id("/in/run\tning.txt"));
  ASSERT_TRUE(running.has_value());
  EXPECT_EQ(running->State, TJournalState::jsRunning);
  EXPECT_EQ(running->LastLine, 3);
  const auto fin = journal.Find(Id("/in/fin.txt"));
  ASSERT_TRUE(fin.has_value());
  EXPECT_EQ(fin->State, TJournalState::jsFinished);
  EXPECT_EQ(fin->Result.Code, TRetCode::rcECRError);
  EXPECT_EQ(fin->Result.Msg, "Send Data Error\r\n50%");
  const auto ans = journal.Find(Id("/in/ans.txt"));
  ASSERT_TRUE(ans.has_value());
  EXPECT_EQ(ans->State, TJournalState::jsAnswered);
  EXPECT_FALSE(journal.Find(Id("/in/gone.txt")).has_value());
}

// Where the answer is being put, kept from the appended records and again from the
// rewritten file: after a kill it tells whether the answer is already out.
TEST_F(JournalTest, TheAnswersPlaceSurvivesRestartsAndTheRewrite) {
  {
    TExecutionJournal journal(FileName());
    journal.Begin(Id("/in/pay.txt"));
    journal.Answering("/in/pay.txt", "/out/too-early.Ans");  // not finished: not kept
    journal.Finish("/in/pay.txt", TResult{TRetCode::rcSuccess, ""});
    journal.Answering("/in/pay.txt", "/out/pay_1.Ans");
  }
  for (int restart = 1; restart <= 2; ++restart) {
    TExecutionJournal journal(FileName());
    const auto pay = journal.Find(Id("/in/pay.txt"));
    ASSERT_TRUE(pay.has_value()) << restart;
    EXPECT_EQ(pay->State, TJournalState::jsFinished) << restart;
    EXPECT_EQ(pay->AnswerPath, "/out/pay_1.Ans") << restart;
  }
}

// The line in flight: recorded before it goes out, cleared by its confirmation, kept by a
// restart and by the rewrite that drops finished entries.
struct IntentCase {
  const char* name;
  // Each step is a kind and a line number, replayed in order against the one journaled path.
  std::vector<std::pair<char, int>> steps;  // 'S' sending, 'L' accepted
  // Expected last confirmed line; 0 means none is confirmed yet.
  int last_line;
  // Expected line still in flight; 0 means nothing is in flight, because a confirmation clears it.
  int sending_line;
};

class JournalIntentTest : public JournalTest, public ::testing::WithParamInterface<IntentCase> {};

TEST_P(JournalIntentTest, TheLineInFlightSurvivesARestart) {
  const std::string path = "/in/intent.txt";
  {
    TExecutionJournal journal(FileName());
    journal.Begin(Id(path));
    // For ThirdInFlightAfterABlankLine: S1 then L1 gives last 1 and sending 0, S3 then L3 gives
    // last 3 and sending 0, and S5 leaves last 3 with sending 5.
    for (const auto& [kind, line] : GetParam().steps) {
      if (kind == 'S')
        journal.Sending(path, line);
      else
        journal.LineAccepted(path, line);
    }
    const auto live = journal.Find(Id(path));
    ASSERT_TRUE(live.has_value());
    EXPECT_EQ(live->LastLine, GetParam().last_line);
    EXPECT_EQ(live->SendingLine, GetParam().sending_line);
  }
  for (int restart = 0; restart < 2; ++restart) {  // the second reads the rewritten file
    TExecutionJournal journal(FileName());
    const auto entry = journal.Find(Id(path));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->State, TJournalState::jsRunning);
    EXPECT_EQ(entry->LastLine, GetParam().last_line);
    EXPECT_EQ(entry->SendingLine, GetParam().sending_line);
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, JournalIntentTest,
                         ::testing::Values(IntentCase{"NothingSent", {}, 0, 0},
                                           IntentCase{"FirstInFlight", {{'S', 1}}, 0, 1},
                                           IntentCase{"FirstConfirmed", {{'S', 1}, {'L', 1}}, 1, 0},
                                           IntentCase{
                                               "ThirdInFlightAfterABlankLine",
                                               {{'S', 1}, {'L', 1}, {'S', 3}, {'L', 3}, {'S', 5}},
                                               3,
                                               5}),
                         CaseName<IntentCase>);

TEST_F(JournalTest, AFileLeftForTheOperatorStaysLeft) {
  {
    TExecutionJournal journal(FileName());
    journal.Begin(Id("/in/changed.txt"));
    journal.Finish("/in/changed.txt", TResult{TRetCode::rcSuccess, ""});
    // Left is recorded after Finish; other.txt is only begun, so it must not show up among the
    // left paths.
    journal.Left("/in/changed.txt");
    journal.Begin(Id("/in/other.txt"));
  }
  TExecutionJournal journal(FileName());
  EXPECT_EQ(journal.LeftPaths(), std::vector<std::string>{"/in/changed.txt"});
  const auto entry = journal.Find(Id("/in/changed.txt"));
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->State, TJournalState::jsLeft);
  // Removing the entry also clears its left mark.
  journal.Remove("/in/changed.txt");
  EXPECT_TRUE(journal.LeftPaths().empty());
}

TEST_F(JournalTest, AnotherFileUnderTheSameNameIsNotTheJournaledOne) {
  TExecutionJournal journal(FileName());
  journal.Begin(Id("/in/a.txt", 1));
  EXPECT_TRUE(journal.Find(Id("/in/a.txt", 1)).has_value());
  // Same path, size and time but a different hash: the journaled entry does not match.
  EXPECT_FALSE(journal.Find(Id("/in/a.txt", 2)).has_value());
  TFileIdentity other_size = Id("/in/a.txt", 1);
  // Only the size differs, and that alone is enough for no match.
  other_size.Size = 11;
  EXPECT_FALSE(journal.Find(other_size).has_value());
}

TEST_F(JournalTest, TornOrDamagedRecordsAreIgnored) {
  {
    TExecutionJournal journal(FileName());
    journal.Begin(Id("/in/a.txt"));
    journal.LineAccepted("/in/a.txt", 2);
  }
  {
    // Opened in binary append mode, so the records below land after the valid ones, byte for byte
    // as written.
    std::ofstream out(platform::PathFromUtf8(FileName()), std::ios::binary | std::ios::app);
    out << "L\t/in/a.txt\t7\t00000000\n";  // wrong checksum
    out << "L\t/in/a.txt\t9";              // torn: no checksum, no line end
  }
  TExecutionJournal journal(FileName());
  const auto entry = journal.Find(Id("/in/a.txt"));
  ASSERT_TRUE(entry.has_value());
  // Both appended records are rejected, so the line stays at the 2 from the valid record.
  EXPECT_EQ(entry->LastLine, 2);
}

TEST_F(JournalTest, ManyFinishedFilesDoNotGrowTheFile) {
  {
    TExecutionJournal journal(FileName());
    journal.Begin(Id("/in/open.txt"));
    // A thousand begin, finish and remove cycles; the file stays under 32 KiB only if removed
    // entries do not pile up in it.
    for (int i = 0; i < 1000; ++i) {
      const std::string path = "/in/f" + std::to_string(i) + ".txt";
      journal.Begin(Id(path));
      journal.Finish(path, TResult{TRetCode::rcSuccess, ""});
      journal.Remove(path);
    }
    EXPECT_LT(fs::file_size(platform::PathFromUtf8(FileName())), 32u * 1024u);
  }
  TExecutionJournal reopened(FileName());
  // Only the still-open entry survives the reopen; all thousand finished files are gone.
  EXPECT_EQ(reopened.Count(), 1u);
  EXPECT_TRUE(reopened.Find(Id("/in/open.txt")).has_value());
}

TEST_F(JournalTest, IdentityFollowsTheBytes) {
  const std::string path = dir_.Utf8WithSlash() + "a.txt";
  std::ofstream(platform::PathFromUtf8(path)) << "SL";
  // The identity comes from the content passed in, not from the disk: the file holds "SL" (2
  // bytes), yet Size is 4, the length of "SL/1".
  const TFileIdentity a = IdentityOf(path, "SL/1");
  EXPECT_EQ(a.Size, 4u);
  EXPECT_EQ(a, IdentityOf(path, "SL/1"));
  EXPECT_NE(a.Hash, IdentityOf(path, "SL/2").Hash);
  // The modification time is taken from the real file, so it is not zero.
  EXPECT_NE(a.ModifiedTime, 0);
}

TEST_F(JournalTest, UnwritableJournalFailsLoudly) {
  const std::string blocked = dir_.Utf8WithSlash() + "dir";
  fs::create_directory(platform::PathFromUtf8(blocked));
  // The path names a directory, which cannot be opened as the journal file; the constructor must
  // throw and not carry on.
  EXPECT_THROW(TExecutionJournal journal(blocked), std::runtime_error);
}

}  // namespace
}  // namespace meridox::jobs
