// A status query left unanswered in its short wait is asked once more with a long one:
// a slow ECR's printed receipt is answered "OK", a fast ECR sees the same requests as
// ever, and a silent one leaves the file waiting.
#include <gtest/gtest.h>

#include <filesystem>

#include "jobs_fixture.h"
#include "platform/utf8_path.h"

namespace meridox::jobs::testing {
namespace {

constexpr std::uint32_t kStatus = 20000;

struct SlowStatusCase {
  std::string name;
  std::string file;
  std::chrono::milliseconds first_wait;
  int slow_query;  // which status query (1-based) answers late; 0: none
  std::size_t status_queries;
};

// The first status query goes before the file, the second after its payment, close or void.
// The link counts a TCP wait in polls, each at least a 10 ms slice of the socket: under
// sanitizers on two busy cores an undelayed answer can take longer than 50 ms, and under
// wine a slice lasts two to three times its length (250 ms of polls took over 750 ms). So
// the short wait is 100 ms of polls and the late answer comes after a full second.
const SlowStatusCase kSlowCases[] = {
    {"FastEcrIsAskedOncePerCheck", "SL/COLA//1/1,00/1\r\nCR/1/1,00\r\n", 500ms, 0, 2},
    {"SlowBeforeTheFile", "SL/COLA//1/1,00/1\r\nCR/1/1,00\r\n", 100ms, 1, 3},
    {"SlowAfterThePayment", "SL/COLA//1/1,00/1\r\nCR/1/1,00\r\n", 100ms, 2, 3},
    {"SlowAfterTheClose", "SL/COLA//1/1,00/1\r\nCR/1/0,50\r\nER/\r\n", 100ms, 3, 4},
    {"SlowAfterTheVoid", "SL/COLA//1/1,00/1\r\nCL/\r\n", 100ms, 2, 3},
};

// The late answer: well beyond the short wait, well within the second.
constexpr int kLateAnswerMs = 1000;

class SlowStatus : public JobsTest, public ::testing::WithParamInterface<SlowStatusCase> {};

TEST_P(SlowStatus, ALateStatusAnswerIsAskedOnceMoreAndTheFileAnsweredOK) {
  const SlowStatusCase& c = GetParam();
  TManagerOptions options = FastOptions();
  options.StatusTimeOut = c.first_wait;
  options.StatusRetryTimeOut = 3000ms;
  auto manager = MakeManager(options);
  if (c.slow_query > 0)
    sim_.AddFault({.kind = ecrsim::FaultKind::kDelay,
                   .command_id = kStatus,
                   .nth = c.slow_query,
                   .times = 1,
                   .delay_ms = kLateAnswerMs});
  PutFile("slow.txt", c.file);
  Pass(*manager);
  EXPECT_EQ(AnswersOf("slow"), std::vector<std::string>{"OK\r\n"});
  EXPECT_EQ(Sent(kStatus).size(), c.status_queries);
}

INSTANTIATE_TEST_SUITE_P(Queries, SlowStatus, ::testing::ValuesIn(kSlowCases),
                         [](const auto& p) { return p.param.name; });

TEST_F(JobsTest, ASilentEcrIsAskedTwiceAndTheFileWaits) {
  TManagerOptions options = FastOptions();
  options.StatusTimeOut = 50ms;
  options.StatusRetryTimeOut = 300ms;
  auto manager = MakeManager(options);
  sim_.AddFault(
      {.kind = ecrsim::FaultKind::kNoAnswer, .command_id = kStatus, .times = ecrsim::kForever});
  const std::string path = PutFile("wait.txt", "SL/COLA//1/1,00/1\r\n");
  Pass(*manager);
  EXPECT_EQ(Sent(kStatus).size(), 2u);
  EXPECT_TRUE(Sent(10000).empty() && Sent(10001).empty());
  EXPECT_TRUE(AnswerFiles().empty());
  EXPECT_TRUE(std::filesystem::exists(platform::PathFromUtf8(path)));
}

TEST_F(JobsTest, AStatusThatReportsAnErrorIsNotAskedAgain) {
  TManagerOptions options = FastOptions();
  options.StatusRetryTimeOut = 1000ms;
  auto manager = MakeManager(options);
  sim_.SetStatusWord(8, 1, "ΤΕΛΟΣ ΧΑΡΤΙΟΥ");
  TResult r;
  manager->CheckEcrStatus(r);
  EXPECT_EQ(r.Code, TRetCode::rcECRError);
  EXPECT_EQ(r.Msg, "ΤΕΛΟΣ ΧΑΡΤΙΟΥ");
  EXPECT_EQ(Sent(kStatus).size(), 1u);
}

TEST_F(JobsTest, WithoutASecondWaitAnUnansweredStatusFailsAtOnce) {
  TManagerOptions options = FastOptions();
  options.StatusTimeOut = 50ms;
  options.StatusRetryTimeOut = 0ms;
  auto manager = MakeManager(options);
  sim_.AddFault({.kind = ecrsim::FaultKind::kDelay,
                 .command_id = kStatus,
                 .nth = 1,
                 .times = 1,
                 .delay_ms = 200});
  TResult r;
  manager->CheckEcrStatus(r);
  EXPECT_EQ(r.Code, TRetCode::rcECRError);
  EXPECT_EQ(Sent(kStatus).size(), 1u);
}

}  // namespace
}  // namespace meridox::jobs::testing
