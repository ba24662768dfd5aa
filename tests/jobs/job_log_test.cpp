// The support log: one line per handled command file, the UTF-8 hint, the ECR's silence
// on change only; and UTF-8 command files end to end against the simulated ECR.
#include "jobs/job_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "jobs/command_file.h"
#include "jobs_fixture.h"
#include "log/logger.h"
#include "packing/command.h"
#include "packing/packer.h"
#include "platform/app_folder.h"
#include "platform/utf8_path.h"

namespace meridox::jobs::testing {
namespace {

using std::chrono::steady_clock;

struct FileLineCase {
  const char* name;
  TFileRun run;
  TResult result;
  std::chrono::milliseconds took;
  std::string expected;
};

class HandledFileLine : public ::testing::TestWithParam<FileLineCase> {};

TEST_P(HandledFileLine, SaysPathLinesOutcomeAndDuration) {
  const FileLineCase& c = GetParam();
  TFileRun run = c.run;
  const steady_clock::time_point start{std::chrono::seconds(100)};
  run.Started = start;
  EXPECT_EQ(HandledFileLogLine("C:\\pos\\a.txt", run, c.result, start + c.took), c.expected);
}

// Built in a function and passed by ValuesIn: mingw's optimiser otherwise takes the
// aggregate copies inside Values() for reads of uninitialised strings.
std::vector<FileLineCase> FileLineCases() {
  std::vector<FileLineCase> cases;
  cases.push_back({"ok",
                   {{}, true, 3, 3},
                   TResult{TRetCode::rcSuccess, std::string()},
                   std::chrono::milliseconds(412),
                   "Handle File[C:\\pos\\a.txt] Lines 3/3 Confirmed, OK, 412 ms"});
  cases.push_back(
      {"refused",
       {{}, true, 3, 1},
       TResult{TRetCode::rcECRError, "Lost Connection"},
       std::chrono::milliseconds(96),
       "Handle File[C:\\pos\\a.txt] Lines 1/3 Confirmed, Error: Lost Connection, 96 ms"});
  // Answered from the journal: nothing ran now.
  cases.push_back({"journaled",
                   {{}, false, 0, 0},
                   TResult{TRetCode::rcError, "Processing Interrupted"},
                   std::chrono::milliseconds(5),
                   "Handle File[C:\\pos\\a.txt] Lines 0/0 Confirmed, Error: Processing "
                   "Interrupted, 0 ms"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, HandledFileLine, ::testing::ValuesIn(FileLineCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ManualOperationLine, SaysWhichOutcomeAndMessage) {
  EXPECT_EQ(ManualOperationLogLine("X Report", true, "OK"), "Manual Operation[X Report] OK");
  EXPECT_EQ(ManualOperationLogLine("Close Receipt", false, "Lost Connection"),
            "Manual Operation[Close Receipt] Error: Lost Connection");
}

struct HintCase {
  const char* name;
  TTextEncodingKind encoding;
  std::string bytes;
  bool hint;
};

class EncodingHint : public ::testing::TestWithParam<HintCase> {};

TEST_P(EncodingHint, OnlyForUtf8ReadWithASingleByteCodePage) {
  const HintCase& c = GetParam();
  const std::string line = EncodingHintLogLine("a.txt", c.bytes, TTextEncoding(c.encoding));
  if (c.hint)
    EXPECT_EQ(line, "File[a.txt] Looks Like UTF-8, Read As " +
                        std::string(TTextEncoding(c.encoding).Name()));
  else
    EXPECT_EQ(line, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodingHint,
    ::testing::Values(
        HintCase{"utf8_as_1253", TTextEncodingKind::te1253, "SL/\xCE\x93\xCE\x91", true},
        HintCase{"utf8_as_737", TTextEncodingKind::te737, "SL/\xCE\x93\xCE\x91", true},
        HintCase{"utf8_as_utf8", TTextEncodingKind::teUTF8, "SL/\xCE\x93\xCE\x91", false},
        HintCase{"1253_as_1253", TTextEncodingKind::te1253, "SL/\xC3\xC1", false},
        HintCase{"ascii_as_1253", TTextEncodingKind::te1253, "SL/COLA", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A manager whose log is captured line by line.
class SupportLog : public JobsTest {
 protected:
  void SetUp() override {
    JobsTest::SetUp();
    logger_ = std::make_unique<TLogger>(
        platform::Utf8FromPath(dir_.path() / "log"), [this](std::string_view text, TLogLevel) {
          // "yyyy/mm/dd hh:nn:ss.zzz message": the message after the second blank.
          const std::string line(text);
          lines_.push_back(line.substr(line.find(' ', line.find(' ') + 1) + 1));
        });
  }
  std::unique_ptr<TManager> MakeLoggedManager() {
    TManagerServices services = Services();
    services.Logger = logger_.get();
    return MakeManager(FastOptions(), services);
  }
  std::string PutBytes(const std::string& name, const std::string& bytes) {
    const std::string path = in_ + platform::kPathDelimiter + name;
    std::ofstream(platform::PathFromUtf8(path), std::ios::binary) << bytes;
    return path;
  }
  std::vector<std::string> Matching(std::string_view start) const {
    std::vector<std::string> out;
    for (const std::string& line : lines_)
      if (line.rfind(start, 0) == 0)
        out.push_back(line);
    return out;
  }

  std::unique_ptr<TLogger> logger_;
  std::vector<std::string> lines_;
};

TEST_F(SupportLog, EachHandledFileGetsOneLineWithItsOutcome) {
  sim_.AddFault({.kind = ecrsim::FaultKind::kRefuse, .command_id = 10004, .text = "NO PAPER"});
  auto manager = MakeLoggedManager();
  const std::string path = PutFile("bad.txt", "SL/COLA//2/1,20/1\r\nCR/1/3,20\r\n");
  Pass(*manager);
  const auto handled = Matching("Handle File[" + path + "] ");
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_NE(handled[0].find("] Lines 0/2 Confirmed, Error: NO PAPER, "), std::string::npos)
      << handled[0];
  EXPECT_TRUE(handled[0].ends_with(" ms"));

  sim_.ClearFaults();
  const std::string good = PutFile("good.txt", "SL/COLA//2/1,20/1\r\n\r\nCR/1/2,40\r\n");
  Pass(*manager);
  const auto ok = Matching("Handle File[" + good + "] ");
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_NE(ok[0].find("] Lines 2/2 Confirmed, OK, "), std::string::npos) << ok[0];
}

TEST_F(SupportLog, ASilentEcrIsLoggedWhenItFallsSilentAndWhenItAnswersAgain) {
  auto manager = MakeLoggedManager();
  PutFile("wait.txt", "SL/COLA//2/1,20/1\r\n");
  Pass(*manager);  // the first look: the ECR answers
  PutFile("wait2.txt", "SL/COLA//2/1,20/1\r\n");
  sim_.Stop();
  Pass(*manager);
  const std::size_t after_first_failure = lines_.size();
  for (int pass = 0; pass < 3; ++pass)
    Pass(*manager);
  EXPECT_EQ(Matching("ECR Not Answering, ").size(), 1u);
  // Nothing more while it stays silent: no line per pass.
  EXPECT_EQ(lines_.size(), after_first_failure) << ::testing::PrintToString(lines_);
  const std::size_t before_restart = lines_.size();
  ASSERT_NE(sim_.StartTcp(port_), 0) << sim_.LastError();
  Pass(*manager);
  EXPECT_EQ(Matching("ECR Answering Again").size(), 1u);
  EXPECT_GT(lines_.size(), before_restart);
}

struct Utf8FileCase {
  const char* name;
  std::string prefix;  // a byte-order mark or nothing
};

class Utf8Files : public SupportLog, public ::testing::WithParamInterface<Utf8FileCase> {};

// ΓΑΛΑ 1,00 and a payment: the ECR must receive the Greek letters, not what their UTF-8
// bytes would be in a code page.
const std::vector<std::string> kGreekLines = {"SL/\xCE\x93\xCE\x91\xCE\x9B\xCE\x91//1/1,00/1",
                                              "CR/1/1,00"};

TEST_P(Utf8Files, ReachTheEcrAsTheSameGreekLetters) {
  auto manager = MakeLoggedManager();
  manager->SetInEncoding(TTextEncoding(TTextEncodingKind::teUTF8));
  PutBytes("gala.txt", GetParam().prefix + kGreekLines[0] + "\r\n" + kGreekLines[1] + "\r\n");
  Pass(*manager);
  packing::TPacker packer(codec_);
  packing::TPackedDatas expected;
  ASSERT_TRUE(packer.PackData(packing::TCommand::FetchCommand(kGreekLines[0], "/"), expected));
  // The sale is the first request of its kind (the payment may share the command).
  const auto sales = Sent(expected[0].Command);
  ASSERT_FALSE(sales.empty());
  EXPECT_EQ(sales[0].payload, expected[0].Data);
  EXPECT_EQ(AnswersOf("gala"), std::vector<std::string>{"OK\r\n"});
  EXPECT_TRUE(Matching("File[").empty());
}

INSTANTIATE_TEST_SUITE_P(Marks, Utf8Files,
                         ::testing::Values(Utf8FileCase{"without_mark", ""},
                                           Utf8FileCase{"with_mark", "\xEF\xBB\xBF"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SupportLog, AUtf8FileReadAsACodePageIsSaidOnce) {
  auto manager = MakeLoggedManager();
  const std::string path = PutBytes("gala.txt", kGreekLines[0] + "\r\n" + kGreekLines[1] + "\r\n");
  Pass(*manager);
  EXPECT_EQ(Matching("File[" + path + "] Looks Like UTF-8, Read As 1253").size(), 1u);
  // Read as 1253 the ECR gets other letters: exactly what the hint is for.
  packing::TPacker packer(codec_);
  packing::TPackedDatas expected;
  ASSERT_TRUE(packer.PackData(packing::TCommand::FetchCommand(kGreekLines[0], "/"), expected));
  // The sale is the first request of its kind (the payment may share the command).
  const auto sales = Sent(expected[0].Command);
  ASSERT_FALSE(sales.empty());
  EXPECT_NE(sales[0].payload, expected[0].Data);
}

}  // namespace
}  // namespace meridox::jobs::testing
