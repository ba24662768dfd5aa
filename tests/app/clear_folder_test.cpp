/*
 * Tests ClearFolder, which deletes every file anywhere below a root folder but keeps the folders
 * themselves and anything outside the root. It returns a report with one entry per file: path,
 * size, modification time and whether the delete succeeded. An optional second path names one file
 * that stays and is left out of the report. The last tests check ClearedFileLogLine's text for a
 * deleted file and for a kept one.
 */
#include "app/shell/clear_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>

#include "temp_dir.h"

namespace meridox::app {
namespace {

void Touch(const std::filesystem::path& file) {
  // One byte, so every file exists with content.
  std::ofstream(file) << "x";
}

TEST(ClearFolderTest, DeletesEveryFileBelowAndKeepsTheFolders) {
  testing::TempDir dir;
  const auto root = dir.path() / "watch";
  std::filesystem::create_directories(root / "Answer" / "260101");
  Touch(root / "a.txt");
  Touch(root / "b.Ans");
  Touch(root / "noext");
  Touch(root / "Answer" / "260101" / "a_120000.Ans");
  // A sibling of the root, to prove that nothing outside it is touched.
  Touch(dir.path() / "outside.txt");

  const TClearReport report = ClearFolder(root);

  // The nested answer file counts too, making four; the outside file is not reported.
  EXPECT_EQ(report.files.size(), 4u);
  EXPECT_EQ(report.Deleted(), 4u);
  EXPECT_EQ(report.Kept(), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(root / "Answer" / "260101"));
  EXPECT_TRUE(std::filesystem::is_empty(root / "Answer" / "260101"));
  EXPECT_FALSE(std::filesystem::exists(root / "a.txt"));
  EXPECT_FALSE(std::filesystem::exists(root / "b.Ans"));
  EXPECT_FALSE(std::filesystem::exists(root / "noext"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "outside.txt"));
}

TEST(ClearFolderTest, MissingFolderIsNothingToDo) {
  testing::TempDir dir;
  EXPECT_TRUE(ClearFolder(dir.path() / "absent").files.empty());
  // A missing root gives an empty report and is not created.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "absent"));
}

TEST(ClearFolderTest, TheKeptFileStaysAndIsNotReported) {
  testing::TempDir dir;
  const auto root = dir.path() / "watch";
  std::filesystem::create_directories(root / "sub");
  Touch(root / "meridox.watch.lock");
  Touch(root / "a.txt");
  // The kept path is matched in full, so this same-named file deeper down is still deleted.
  Touch(root / "sub" / "meridox.watch.lock");  // only the named file is kept

  const TClearReport report = ClearFolder(root, root / "meridox.watch.lock");

  ASSERT_EQ(report.files.size(), 2u);
  EXPECT_EQ(report.Deleted(), 2u);
  EXPECT_TRUE(std::filesystem::exists(root / "meridox.watch.lock"));
  EXPECT_FALSE(std::filesystem::exists(root / "a.txt"));
  EXPECT_FALSE(std::filesystem::exists(root / "sub" / "meridox.watch.lock"));
}

TEST(ClearFolderTest, RecordsEachFileWithItsSizeAndTime) {
  testing::TempDir dir;
  // Binary mode keeps the CRLF as written, so the file is 17 characters plus 2, which is 19 bytes.
  std::ofstream(dir.path() / "sale.txt", std::ios::binary) << "SL/COLA//2/1,20/1\r\n";
  // The stamp is set 30 hours back so that it cannot be mistaken for "just written".
  const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
  std::filesystem::last_write_time(dir.path() / "sale.txt", stamp);
  const TClearReport report = ClearFolder(dir.path());
  ASSERT_EQ(report.files.size(), 1u);
  const TClearedFile& file = report.files[0];
  EXPECT_EQ(file.path, dir.path() / "sale.txt");
  EXPECT_EQ(file.size, 19u);
  EXPECT_TRUE(file.deleted);
  const auto expected = std::chrono::file_clock::to_sys(stamp);
  // The report holds system_clock time, so the file-clock stamp is converted before comparing,
  // with 2 seconds of slack for timestamp resolution.
  EXPECT_LT(std::chrono::abs(file.modified - expected), std::chrono::seconds(2));
}

struct LogLineCase {
  const char* name;
  bool deleted;
  std::string error;
  std::string expected;
};

class ClearedFileLogLineTest : public ::testing::TestWithParam<LogLineCase> {};

TEST_P(ClearedFileLogLineTest, NamesTheFileItsSizeAndTime) {
  TClearedFile file;
  file.path = std::filesystem::path("watch") / "a.txt";
  file.size = 42;
  // Built from local calendar fields, so the line reads the same in every time zone.
  std::tm local{};
  local.tm_year = 2026 - 1900;
  // tm months count from 0, so 11 is December. tm_isdst of -1 lets mktime decide on daylight
  // saving.
  local.tm_mon = 11;
  local.tm_mday = 12;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 7;
  local.tm_isdst = -1;
  file.modified = std::chrono::system_clock::from_time_t(std::mktime(&local));
  file.deleted = GetParam().deleted;
  file.error = GetParam().error;
  // The path is built with the platform's separator, matching how the line prints it on Windows
  // and elsewhere.
  const std::string name = (std::filesystem::path("watch") / "a.txt").string();
  EXPECT_EQ(ClearedFileLogLine(file), "Clear File[" + name + "] " + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClearedFileLogLineTest,
    ::testing::Values(
        LogLineCase{"deleted", true, "", "Deleted, Size 42, Modified 2026-12-12 09:05:07"},
        LogLineCase{"kept", false, "Access denied",
                    "Not Deleted, Size 42, Modified 2026-12-12 09:05:07, Access denied"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace meridox::app
