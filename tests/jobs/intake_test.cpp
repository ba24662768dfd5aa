// Taking command files: never before their writer is done, at once when it is, and the
// answers, names, limits and stops around that.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "jobs/command_file.h"
#include "jobs/execution_journal.h"
#include "jobs_fixture.h"
#include "log/messages.h"
#include "platform/app_folder.h"
#include "platform/utf8_path.h"

namespace meridox::jobs::testing {
namespace {

namespace fs = std::filesystem;

// Five sales and the payment: six lines, each one data request.
const std::vector<std::string> kLines = {"SL/A//1/1,00/1", "SL/B//1/1,00/1", "SL/C//1/1,00/1",
                                         "SL/D//1/1,00/1", "SL/E//1/1,00/1", "CR/1/5,00"};

// True when any notice contains text as a substring.
bool HasText(const std::vector<Notice>& notices, const std::string& text) {
  for (const Notice& n : notices)
    if (n.text.find(text) != std::string::npos)
      return true;
  return false;
}

// Counts notices containing text, one per notice even if the text appears in it more than once.
std::size_t CountText(const std::vector<Notice>& notices, const std::string& text) {
  std::size_t count = 0;
  for (const Notice& n : notices)
    count += n.text.find(text) != std::string::npos ? 1 : 0;
  return count;
}

// ---- writers driven by the test

enum class Writer { kBurstsFlushed, kBurstsUnflushed, kLineAtATime, kCreateThenWrite, kRename };

struct WriterCase {
  const char* name;
  Writer writer;
  bool weaker_rule;  // the check used where the system refuses the read lease
};

class IntakeWriters : public JobsTest, public ::testing::WithParamInterface<WriterCase> {
 protected:
  // Writes the receipt the way the case says, with real pauses while the file is open;
  // checks after each pause that the worker has not taken it.
  void WriteReceipt(const std::string& stem, bool& taken_early) {
    // The receipt goes straight into the watched input folder under the given stem with ".txt".
    const fs::path file = platform::PathFromUtf8(In() + platform::kPathDelimiter + stem + ".txt");
    // Sleeps while the file is still open, then sets taken_early if the file has been answered or
    // any command line sent.
    const auto pause = [&] {
      std::this_thread::sleep_for(300ms);
      if (!AnswersOf(stem).empty() || !Sent(10004).empty())
        taken_early = true;
    };
    const auto line = [](std::size_t i) { return kLines[i] + "\r\n"; };
    switch (GetParam().writer) {
      case Writer::kBurstsFlushed:
      case Writer::kBurstsUnflushed: {
        std::ofstream out(file, std::ios::binary);
        for (std::size_t i = 0; i < kLines.size(); ++i) {
          out << line(i);
          // With i % 3 == 2 the pauses come after the third and sixth lines: two bursts of three,
          // the second pause before the stream closes.
          if (i % 3 == 2) {
            // Only the flushed variant pushes the burst to disk; the unflushed one leaves bytes in
            // the stream buffer, so the file may look partial.
            if (GetParam().writer == Writer::kBurstsFlushed)
              out.flush();
            pause();
          }
        }
        break;
      }
      case Writer::kLineAtATime: {
        std::ofstream out(file, std::ios::binary);
        for (std::size_t i = 0; i < kLines.size(); ++i) {
          out << line(i) << std::flush;
          // Every line is flushed, then a 100 ms gap follows while the file is still open.
          std::this_thread::sleep_for(100ms);
          if (!AnswersOf(stem).empty() || !Sent(10004).empty())
            taken_early = true;
        }
        break;
      }
      case Writer::kCreateThenWrite: {
        std::ofstream out(file, std::ios::binary);
        // The empty file exists and stays open for a whole pause before any line is written.
        pause();
        for (std::size_t i = 0; i < kLines.size(); ++i)
          out << line(i);
        break;
      }
      case Writer::kRename: {
        // Written complete under a name without ".txt", then renamed, so the command file appears
        // whole at once.
        const fs::path temp = file.parent_path() / "receipt.part";
        {
          std::ofstream out(temp, std::ios::binary);
          for (std::size_t i = 0; i < kLines.size(); ++i)
            out << line(i);
        }
        pause();
        fs::rename(temp, file);
        break;
      }
    }
  }
};

TEST_P(IntakeWriters, NoFileIsTakenBeforeItsWriterIsDoneAndEveryLineGoesOnce) {
  TManagerOptions options = FastOptions();
  // The weaker-rule cases turn off the read lease and rely on the check used where the lease is
  // refused.
  options.UseReadLease = !GetParam().weaker_rule;
  options.SettleTime = 50ms;
  auto manager = MakeManager(options);
  manager->Start();
  std::this_thread::sleep_for(100ms);  // the worker waits
  for (int file = 0; file < 2; ++file) {
    // Resets what the simulator has recorded, so Sent(10004) counts only this file's lines.
    sim_.ClearJournal();
    const std::string name = "receipt" + std::to_string(file);
    bool taken_early = false;
    WriteReceipt(name, taken_early);
    EXPECT_FALSE(taken_early);
    ASSERT_TRUE(Eventually([&] { return AnswersOf(name).size() == 1; }));
    EXPECT_EQ(AnswersOf(name)[0], "OK\r\n");
    // Each of the six lines is sent exactly once: none is lost and none is repeated.
    EXPECT_EQ(Sent(10004).size(), kLines.size());
  }
  manager->Terminate();
  manager->WaitFor();
  // Both command files are taken away after being answered, leaving the input folder empty.
  EXPECT_TRUE(fs::is_empty(platform::PathFromUtf8(In())));
}

INSTANTIATE_TEST_SUITE_P(
    Writers, IntakeWriters,
    ::testing::Values(WriterCase{"BurstsFlushed", Writer::kBurstsFlushed, false},
                      WriterCase{"BurstsUnflushed", Writer::kBurstsUnflushed, false},
                      WriterCase{"LineAtATime", Writer::kLineAtATime, false},
                      WriterCase{"CreateThenWrite", Writer::kCreateThenWrite, false},
                      WriterCase{"WriteThenRename", Writer::kRename, false},
                      WriterCase{"BurstsFlushedWeakerRule", Writer::kBurstsFlushed, true},
                      WriterCase{"LineAtATimeWeakerRule", Writer::kLineAtATime, true},
                      WriterCase{"WriteThenRenameWeakerRule", Writer::kRename, true}),
    CaseName<WriterCase>);

using Intake = JobsTest;

// ---- notifications

struct WakeCase {
  const char* name;
  bool watch;
  std::chrono::milliseconds period;
};

class IntakeWake : public JobsTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(IntakeWake, AFileIsPickedUpByTheNotificationOrByThePeriod) {
  TManagerOptions options = FastOptions();
  // Watching with an hour period means only the notification can pick the file up in time; the
  // second case has no notification and a 50 ms period.
  options.WatchFolder = GetParam().watch;
  options.Period = GetParam().period;
  auto manager = MakeManager(options);
  manager->Start();
  std::this_thread::sleep_for(100ms);
  PutFile("wake.txt", "SL/A//1/1,00/1\r\nCR/1/1,00\r\n");
  EXPECT_TRUE(Eventually([&] { return AnswersOf("wake").size() == 1; }));
  manager->Terminate();
  manager->WaitFor();
}

INSTANTIATE_TEST_SUITE_P(Wakes, IntakeWake,
                         ::testing::Values(WakeCase{"NotificationWithAnHourPeriod", true, 3600s},
                                           WakeCase{"NotificationsLostThePeriodStays", false,
                                                    50ms}),
                         CaseName<WakeCase>);

TEST_F(Intake, WakeStartsAPassAtOnce) {
  TManagerOptions options = FastOptions();
  // No folder watch and an hour period, so the file is ignored until Wake is called.
  options.WatchFolder = false;
  options.Period = 3600s;
  auto manager = MakeManager(options);
  manager->Start();
  PutFile("woken.txt", "QQ/\r\n");
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(AnswersOf("woken").empty());
  manager->Wake();
  EXPECT_TRUE(Eventually([&] { return AnswersOf("woken").size() == 1; }));
  manager->Terminate();
  manager->WaitFor();
}

// ---- the weaker rule on the injected clock

TEST_F(Intake, TheWeakerRuleWaitsForOneUnchangedSecond) {
  if (kOnWindows)
    GTEST_SKIP() << "Windows always has its sharing rule";
  platform::FakeClock clock(std::chrono::system_clock::now());
  TManagerOptions options = FastOptions();
  options.UseReadLease = false;
  TManagerServices services = Services();
  services.Clock = &clock;
  auto manager = MakeManager(options, services);
  // The answer folder that the fake clock's local time selects, passed to each ScanFiles call.
  const std::string folder = AnswerFolderOf(manager->AnswerDir(), clock.LocalNow());
  const std::string path = PutFile("slow.txt", "SL/A//1/1,00/1\r\n");
  manager->ScanFiles(folder);  // first look
  // 999 ms unchanged is not yet a full second, so nothing is sent.
  clock.Advance(999ms);
  manager->ScanFiles(folder);
  EXPECT_TRUE(Sent(10004).empty());
  // Changed in between: the second starts again.
  PutFile("slow.txt", "SL/A//1/1,00/1\r\nCR/1/1,00\r\n");
  clock.Advance(1ms);
  manager->ScanFiles(folder);
  clock.Advance(999ms);
  manager->ScanFiles(folder);
  EXPECT_TRUE(Sent(10004).empty());
  EXPECT_TRUE(Exists(path));
  // Now 1000 ms have passed without a change since the look that saw the rewrite, so both lines go
  // and the file is removed.
  clock.Advance(1ms);
  manager->ScanFiles(folder);
  EXPECT_EQ(Sent(10004).size(), 2u);  // the sale and the payment
  EXPECT_FALSE(Exists(path));
}

// ---- answers

TEST_F(Intake, AFullDiskLeavesNoPartialAnswerAndTheRetrySendsNothingAgain) {
  if (kOnWindows)
    GTEST_SKIP() << "needs a small file system of its own (tmpfs)";
  auto manager = MakeManager();
  const std::string folder =
      AnswerFolderOf(manager->AnswerDir(), platform::SystemClock().LocalNow());
  const fs::path mount = platform::PathFromUtf8(folder);
  fs::create_directories(mount);
  const std::string command =
      "mount -t tmpfs -o size=16k tmpfs '" + mount.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  // Unmounts lazily when the scope ends, including when a failed ASSERT returns early.
  struct Unmount {
    fs::path at;
    ~Unmount() { std::system(("umount -l '" + at.string() + "'").c_str()); }
  } unmount{mount};
  {
    std::ofstream filler(mount / "filler", std::ios::binary);
    const std::string block(1024, 'x');
    // Writes 1 KiB blocks until the stream fails or 64 KiB are written, leaving the small file
    // system full.
    for (int i = 0; i < 64 && filler; ++i)
      filler << block << std::flush;
  }
  // A failure answer is longer than what is left.
  const std::string path = PutFile("full.txt", "SL/A//1/1,00/1\r\nZZ/UNKNOWN\r\n");
  Pass(*manager);
  Pass(*manager);
  EXPECT_TRUE(Exists(path));
  for (const auto& entry : fs::directory_iterator(mount))
    EXPECT_EQ(entry.path().filename(), "filler") << "a partial answer or its temporary";
  EXPECT_TRUE(
      HasText(notices_.Notices(), std::error_code(ENOSPC, std::generic_category()).message()));
  // Only the sale reached the ECR; the failed answer write did not cause a resend.
  EXPECT_EQ(Sent(10004).size(), 1u);

  // Once space is freed, the next pass writes the answer from what was recorded, and the count of
  // sent lines stays at 1.
  fs::remove(mount / "filler");
  Pass(*manager);
  EXPECT_FALSE(Exists(path));
  ASSERT_EQ(AnswersOf("full").size(), 1u);
  // The answer repeats the unknown line followed by two blank lines and then the error text.
  EXPECT_NE(AnswersOf("full")[0].find("ZZ/UNKNOWN\r\n\r\n\r\nError:"), std::string::npos)
      << AnswersOf("full")[0];
  EXPECT_EQ(Sent(10004).size(), 1u);
}

TEST_F(Intake, AnAnswerCaughtBeforeItsRenameIsNoAnswer) {
  TManagerOptions options = FastOptions();
  options.Period = 3600s;
  auto manager = MakeManager(options);
  const std::string folder =
      AnswerFolderOf(manager->AnswerDir(), platform::SystemClock().LocalNow());
  fs::create_directories(platform::PathFromUtf8(folder));
  // What a kill between the write and the rename leaves: a temporary, never an answer.
  const std::string temp = folder + "killed_101010.Ans" + std::string(kAnswerTempSuffix);
  std::ofstream(platform::PathFromUtf8(temp), std::ios::binary) << "O";
  EXPECT_TRUE(AnswersOf("killed").empty());
  manager->Start();
  // Started with an hour period, the worker still removes the leftover temporary on its own.
  EXPECT_TRUE(Eventually([&] { return !Exists(temp); }));
  manager->Terminate();
  manager->WaitFor();
  EXPECT_TRUE(AnswerFiles().empty());
}

TEST_F(Intake, ALongNameIsAnsweredUnderAShortenedStem) {
  // On Windows a name near 255 units puts the whole path past 260 characters, where the
  // test cannot even create the command file without the long-path prefix.
  if (kOnWindows)
    GTEST_SKIP() << "a 255-unit name does not fit in a 260-character path";
  auto manager = MakeManager();
  // 125 Greek letters: 250 bytes, so the answer name (11 bytes more) is past the limit.
  std::string stem;
  for (int i = 0; i < 125; ++i)
    stem += "\xCE\xB1";
  const std::string path = PutFile(stem + ".txt", "SL/A//1/1,00/1\r\nCR/1/1,00\r\n");
  ASSERT_TRUE(Exists(path));
  Pass(*manager);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(Sent(10004).size(), 2u);
  const auto files = AnswerFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string name = platform::Utf8FromPath(files[0].filename());
  // Drops the 11 bytes that the answer name adds after the stem.
  const std::string kept = name.substr(0, name.size() - 11);
  EXPECT_EQ(stem.rfind(kept, 0), 0u) << "the start of the stem is kept";
  EXPECT_LT(kept.size(), stem.size());
  // Each letter is two bytes, so an even length means no letter was cut in half.
  EXPECT_EQ(kept.size() % 2, 0u) << "whole characters";
  // The journal entry is gone once the answer is written and the file removed.
  EXPECT_EQ(manager->Journal().Count(), 0u);
}

TEST_F(Intake, AnUndeletableFileIsReportedOnceAndNeverSentAgain) {
  std::atomic<bool> held{true};
  TManagerOptions options = FastOptions();
  // Removal fails while held is true, just as for a file that cannot be deleted.
  options.RemoveFile = [&held](const std::string& file) {
    return !held.load() && fs::remove(platform::PathFromUtf8(file));
  };
  auto manager = MakeManager(options);
  const std::string path = PutFile("stuck.txt", "SL/A//1/1,00/1\r\nCR/1/1,00\r\n");
  for (int i = 0; i < 4; ++i)
    Pass(*manager);
  EXPECT_TRUE(Exists(path));
  EXPECT_EQ(Sent(10004).size(), 2u);
  const std::string said = msg::Format(msg::sCannotDeleteCommandFile, "");
  EXPECT_EQ(CountText(notices_.Notices(), said), 1u);
  held = false;
  // Once released, the file is removed without its lines being sent again.
  Pass(*manager);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(Sent(10004).size(), 2u);
}

TEST_F(Intake, AFileOverTheLimitIsAnsweredUnreadAndNothingIsSent) {
  auto manager = MakeManager();
  const std::string path = PutFile("huge.txt", "SL/A//1/1,00/1\r\n");
  // Sparse: blank lines as far as the file system is concerned, no memory in the test.
  fs::resize_file(platform::PathFromUtf8(path), 4u * 1024u * 1024u + 1u);
  // A small file in the same pass shows that the oversized one does not stop the others.
  const std::string small = PutFile("small.txt", "SL/B//1/1,00/1\r\n");
  Pass(*manager);
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(small));
  EXPECT_EQ(AnswersOf("huge"),
            std::vector<std::string>{FailureAnswer({}, msg::sCommandFileTooLarge) + "\r\n"});
  EXPECT_EQ(Sent(10004).size(), 1u);  // the small one's
  EXPECT_TRUE(HasText(notices_.Notices(), std::string(msg::sCommandFileTooLarge)));
}

TEST_F(Intake, AStopEndsThePassAfterTheFileInProgress) {
  TManagerOptions options = FastOptions();
  TManager* running = nullptr;
  int confirmed = 0;
  options.OnLineStep = [&running, &confirmed](TLineStep step, int line) {
    // The third file's second line (3 + 3 + 2): the stop comes in the middle of a file.
    if (step == TLineStep::lsConfirmed && ++confirmed == 8 && line == 2 && running != nullptr)
      running->Terminate();
  };
  auto manager = MakeManager(options);
  running = manager.get();
  std::vector<std::string> paths;
  // Twenty files of three lines each; the stop comes during the third file.
  for (int i = 0; i < 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "b%02d.txt", i);
    paths.push_back(PutFile(name, "SL/A//1/1,00/1\r\nSL/B//1/1,00/1\r\nCR/1/2,00\r\n"));
  }
  manager->Start();
  manager->WaitFor();
  std::size_t answered = 0;
  std::size_t untouched = 0;
  for (const std::string& path : paths) {
    if (Exists(path))
      ++untouched;
    else
      ++answered;
  }
  // Two whole files plus the third, which is finished after the stop; the other seventeen are left
  // untouched.
  EXPECT_EQ(answered, 3u);
  EXPECT_EQ(untouched, 17u);
  EXPECT_EQ(AnswerFiles().size(), 3u);
  EXPECT_EQ(Sent(10004).size(), 3 * answered);
  EXPECT_EQ(manager->Journal().Count(), 0u);
  EXPECT_EQ(SentIds().back(), 10001u);  // then the disconnect, as before
}

TEST_F(Intake, NamesDifferingInCaseGetTwoAnswers) {
  if (kOnWindows)
    GTEST_SKIP() << "one file on Windows";
  auto manager = MakeManager();
  PutFile("x.txt", "SL/A//1/1,00/1\r\n");
  PutFile("x.TXT", "SL/B//1/1,00/1\r\n");
  Pass(*manager);
  EXPECT_EQ(Sent(10004).size(), 2u);
  EXPECT_EQ(AnswerFiles().size(), 2u);
}

TEST_F(Intake, AFileChangedAfterItWasReadIsLeftAndNotRunAgain) {
  if (kOnWindows)
    GTEST_SKIP() << "writers are kept out while the file is held";
  TManagerOptions options = FastOptions();
  std::string path;
  options.OnLineStep = [&path](TLineStep step, int line) {
    // Appends a line after the file was read but before its first line is sent, so the file on
    // disk no longer matches what is being run.
    if (step == TLineStep::lsIntentRecorded && line == 1)
      std::ofstream(platform::PathFromUtf8(path), std::ios::binary | std::ios::app)
          << "SL/LATE//1/1,00/1\r\n";
  };
  auto manager = MakeManager(options);
  path = PutFile("changed.txt", "SL/A//1/1,00/1\r\nCR/1/1,00\r\n");
  Pass(*manager);
  Pass(*manager);
  EXPECT_TRUE(Exists(path));
  EXPECT_EQ(Sent(10004).size(), 2u);  // as read: the sale and the payment, once
  EXPECT_EQ(CountText(notices_.Notices(), std::string(msg::sCommandFileChanged)), 1u);
  // The file stays recorded as left for the operator rather than being run again.
  EXPECT_EQ(manager->Journal().LeftPaths(), std::vector<std::string>{path});
  // Once the operator has taken it away, the name is free for new work.
  fs::remove(platform::PathFromUtf8(path));
  Pass(*manager);
  // With the file gone, its left entry is dropped and the journal is empty.
  EXPECT_EQ(manager->Journal().Count(), 0u);
}

TEST_F(Intake, ThePassTellsHowManyFilesWait) {
  auto manager = MakeManager();
  const std::string path = PutFile("waiting.txt", "QQ/\r\n");
  // An open appending writer keeps the file from being taken, so the pass counts it as waiting.
  std::ofstream writer(platform::PathFromUtf8(path), std::ios::binary | std::ios::app);
  const auto before = std::chrono::system_clock::now();
  Pass(*manager);
  TBridgeSnapshot state = manager->State().Snapshot();
  EXPECT_EQ(state.WaitingFiles, 1u);
  ASSERT_TRUE(state.OldestWaitingSince.has_value());
  EXPECT_LE(*state.OldestWaitingSince, before + 1s);
  // Closing the writer lets the next pass take the file, and the waiting count drops to zero.
  writer.close();
  Pass(*manager);
  state = manager->State().Snapshot();
  EXPECT_EQ(state.WaitingFiles, 0u);
  EXPECT_FALSE(state.OldestWaitingSince.has_value());
}

}  // namespace
}  // namespace meridox::jobs::testing
