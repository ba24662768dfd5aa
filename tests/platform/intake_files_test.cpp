// The platform pieces of taking command files: the folder watch, taking a file only when
// its writer is done, the durable journal file and the limits of file names.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "case_name.h"
#include "on_windows.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"
#include "platform/folder_watch.h"
#include "platform/taken_file.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"

namespace meridox::platform {
namespace {

namespace fs = std::filesystem;
using meridox::testing::CaseName;
using meridox::testing::kOnWindows;
using namespace std::chrono_literals;

// Collects the events that the watch callback delivers, possibly from another thread. The mutex
// guards the vector, and the condition variable wakes a waiting test when an event is added.
class EventLog {
 public:
  // The lock is released before notify_all, so a woken waiter does not wake only to block on the
  // mutex again.
  void Add(const FolderEvent& event) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(event);
    }
    changed_.notify_all();
  }
  // Waits for an event about the name (or an overflow); a bound, not a timing target.
  bool WaitFor(const std::string& name, FolderEvent::Kind kind) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate rescans every event on each wake, so an event that arrived before WaitFor was
    // called still counts. The result is false only after 20 seconds pass without a matching name
    // and kind.
    return changed_.wait_for(lock, 20s, [&] {
      for (const FolderEvent& e : events_)
        if (e.name == name && e.kind == kind)
          return true;
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<FolderEvent> events_;
};

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// and closed when Write returns. Binary mode keeps the "\r\n" endings byte for byte.
void Write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

struct WatchCase {
  const char* name;
  bool renamed;  // written elsewhere and renamed in, or written in place
  // The event kind that the watch must report for this case.
  FolderEvent::Kind kind;
};

class FolderWatchTest : public ::testing::TestWithParam<WatchCase> {};

TEST_P(FolderWatchTest, TellsOfAFileThatArrives) {
  testing::TempDir dir;
  fs::create_directory(dir.path() / "in");
  EventLog log;
  std::error_code error;
  // The watch is declared after the log, so it is destroyed first and its callback never outlives
  // the log it writes to.
  auto watch = WatchFolder(
      Utf8FromPath(dir.path() / "in"), [&log](const FolderEvent& e) { log.Add(e); }, error);
  ASSERT_NE(watch, nullptr) << error.message();
  const std::string name = "\xCE\xB1-order.txt";  // a Greek letter: names travel as UTF-8
  if (GetParam().renamed) {
    // The staging file sits beside "in" in the same temporary folder, so the rename stays on one
    // file system and the file appears under its final name already complete.
    Write(dir.path() / "staging.tmp", "QQ/\r\n");
    fs::rename(dir.path() / "staging.tmp", dir.path() / "in" / PathFromUtf8(name));
  } else {
    Write(dir.path() / "in" / PathFromUtf8(name), "QQ/\r\n");
  }
  EXPECT_TRUE(log.WaitFor(name, GetParam().kind));
}

// A file written in place is expected as kMovedIn on Windows and as kWritten elsewhere. A file
// renamed in is expected as kMovedIn on both.
INSTANTIATE_TEST_SUITE_P(Arrivals, FolderWatchTest,
                         ::testing::Values(WatchCase{"WrittenAndClosed", false,
                                                     kOnWindows ? FolderEvent::Kind::kMovedIn
                                                                : FolderEvent::Kind::kWritten},
                                           WatchCase{"RenamedIn", true,
                                                     FolderEvent::Kind::kMovedIn}),
                         CaseName<WatchCase>);

TEST(FolderWatch, AMissingFolderIsRefusedWithTheSystemsReason) {
  testing::TempDir dir;
  std::error_code error;
  EXPECT_EQ(WatchFolder(
                Utf8FromPath(dir.path() / "none"), [](const FolderEvent&) {}, error),
            nullptr);
  EXPECT_TRUE(error);
}

// While the writer's scope holds the file open, TakeFile must answer kInUse and leave taken null.
// The line written after that refused attempt must still be in the bytes read later, which shows
// that the refused take did not cut the file short.
TEST(TakenFile, AFileIsNotTakenWhileAWriterHoldsIt) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "open.txt";
  std::unique_ptr<TakenFile> taken;
  std::error_code error;
  {
    std::ofstream writer(file, std::ios::binary);
    writer << "SL/A//1/1,00/1\r\n" << std::flush;
    EXPECT_EQ(TakeFile(Utf8FromPath(file), taken, error), TakeStatus::kInUse);
    EXPECT_EQ(taken, nullptr);
    writer << "CR/1/1,00\r\n";
  }
  ASSERT_EQ(TakeFile(Utf8FromPath(file), taken, error), TakeStatus::kTaken) << error.message();
  EXPECT_TRUE(taken->WritersExcluded());
  std::string bytes;
  // ReadAll and Delete report success as false, as the ASSERT_FALSE calls show. The file's absence
  // is checked only after taken is released.
  ASSERT_FALSE(taken->ReadAll(bytes));
  EXPECT_EQ(bytes, "SL/A//1/1,00/1\r\nCR/1/1,00\r\n");
  EXPECT_EQ(taken->Size(), bytes.size());
  EXPECT_TRUE(taken->Unchanged());
  ASSERT_FALSE(taken->Delete());
  taken.reset();
  EXPECT_FALSE(fs::exists(file));
}

TEST(TakenFile, WritersAreKeptOutOrTheChangeIsSeen) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "held.txt";
  Write(file, "QQ/\r\n");
  std::unique_ptr<TakenFile> taken;
  std::error_code error;
  ASSERT_EQ(TakeFile(Utf8FromPath(file), taken, error), TakeStatus::kTaken) << error.message();
  std::string bytes;
  ASSERT_FALSE(taken->ReadAll(bytes));
  std::ofstream writer(file, std::ios::binary | std::ios::app);
  if (kOnWindows) {
    // The handle denies writers until the file is answered and deleted.
    EXPECT_FALSE(writer.is_open());
    EXPECT_TRUE(taken->Unchanged());
  } else {
    // Linux gives the lease back after the read; a write after it is noticed.
    ASSERT_TRUE(writer.is_open());
    writer << "SL/LATE//1/1,00/1\r\n" << std::flush;
    EXPECT_FALSE(taken->Unchanged());
  }
}

// The replacement has the same bytes as the original, "QQ/\r\n", so Unchanged must tell that a
// different file now has the name and cannot rely on comparing contents alone.
TEST(TakenFile, AFileReplacedUnderItsNameIsNotTheTakenOne) {
  if (kOnWindows)
    GTEST_SKIP() << "the held handle keeps renames over the file out";
  testing::TempDir dir;
  const fs::path file = dir.path() / "same.txt";
  Write(file, "QQ/\r\n");
  std::unique_ptr<TakenFile> taken;
  std::error_code error;
  ASSERT_EQ(TakeFile(Utf8FromPath(file), taken, error), TakeStatus::kTaken);
  std::string bytes;
  ASSERT_FALSE(taken->ReadAll(bytes));
  Write(dir.path() / "new.tmp", "QQ/\r\n");
  fs::rename(dir.path() / "new.tmp", file);
  EXPECT_FALSE(taken->Unchanged());
}

TEST(TakenFile, MissingFilesAndFoldersAreGoneNotFailed) {
  testing::TempDir dir;
  fs::create_directory(dir.path() / "folder.txt");
  std::unique_ptr<TakenFile> taken;
  std::error_code error;
  EXPECT_EQ(TakeFile(Utf8FromPath(dir.path() / "none.txt"), taken, error), TakeStatus::kGone);
  // A folder under the name may give any status except kTaken, and taken must stay null.
  EXPECT_NE(TakeFile(Utf8FromPath(dir.path() / "folder.txt"), taken, error), TakeStatus::kTaken);
  EXPECT_EQ(taken, nullptr);
}

// Open appends to what is already there ("old\n" is kept). A false result from Open, Append or
// Sync means success, while opening inside a missing folder returns a true error.
TEST(DurableAppendFile, RecordsAppendAndSyncInOrder) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "journal";
  Write(file, "old\n");
  DurableAppendFile out;
  ASSERT_FALSE(out.Open(file));
  ASSERT_FALSE(out.Append("first\n"));
  ASSERT_FALSE(out.Sync());
  ASSERT_FALSE(out.Append("second\n"));
  // Readable by others before it is closed: a kill loses nothing written.
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses keep the declaration from being parsed as a function declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "old\nfirst\nsecond\n");
  out.Close();
  EXPECT_FALSE(out.IsOpen());
  EXPECT_TRUE(out.Open(dir.path() / "no" / "folder"));
}

struct NameCase {
  std::string name;
  std::size_t linux_length;
  std::size_t windows_length;
};

class FileNameLengthTest : public ::testing::TestWithParam<NameCase> {};

// In each case the Linux column equals the byte count of the name.
TEST_P(FileNameLengthTest, CountsAsTheSystemDoes) {
  EXPECT_EQ(FileNameLength(GetParam().name),
            kOnWindows ? GetParam().windows_length : GetParam().linux_length);
}

INSTANTIATE_TEST_SUITE_P(Names, FileNameLengthTest,
                         ::testing::Values(NameCase{"a.txt", 5, 5},
                                           NameCase{"\xCE\xB1\xCE\xB2", 4, 2},
                                           NameCase{"\xF0\x9F\x98\x80", 4, 2},
                                           NameCase{"\xE2\x82\xAC", 3, 1}));

TEST(FileNames, LetterCaseMattersOnLinuxOnly) {
  EXPECT_TRUE(SameFileName("x.txt", "x.txt"));
  // The expected result is kOnWindows itself, so a difference only in letter case is the same name
  // on Windows and a different one elsewhere.
  EXPECT_EQ(SameFileName("x.txt", "x.TXT"), kOnWindows);
  EXPECT_FALSE(SameFileName("x.txt", "y.txt"));
}

}  // namespace
}  // namespace meridox::platform
