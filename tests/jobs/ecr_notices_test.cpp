// The shop hears once that the ECR stopped answering while files wait, and once that it
// answers again; not on every pass.
#include <gtest/gtest.h>

#include "jobs_fixture.h"
#include "log/messages.h"

namespace meridox::jobs::testing {
namespace {

// Command id that the simulator's no-answer faults below are bound to; the tests treat its silence
// as the ECR going quiet.
constexpr std::uint32_t kStatus = 20000;

// Keeps, in their original order, the notices whose text contains part; an empty part matches
// every notice.
std::vector<Notice> Containing(const std::vector<Notice>& notices, std::string_view part) {
  std::vector<Notice> out;
  for (const Notice& n : notices)
    if (n.text.find(part) != std::string::npos)
      out.push_back(n);
  return out;
}

TEST_F(JobsTest, EcrGoneAndBackAreNoticedOnceEach) {
  TManagerOptions options = FastOptions();
  options.StatusTimeOut = 50ms;
  options.StatusRetryTimeOut = 100ms;
  auto manager = MakeManager(options);
  // A first answer is no news.
  PutFile("first.txt", "SL/COLA//1/1,00/1\r\nCR/1/1,00\r\n");
  Pass(*manager);
  ASSERT_EQ(AnswersOf("first"), std::vector<std::string>{"OK\r\n"});
  EXPECT_TRUE(Containing(notices_.Notices(), msg::sEcrBack).empty());

  sim_.AddFault(
      {.kind = ecrsim::FaultKind::kNoAnswer, .command_id = kStatus, .times = ecrsim::kForever});
  PutFile("waits.txt", "SL/COLA//1/1,00/1\r\nCR/1/1,00\r\n");
  // Three passes with the ECR silent show that seeing the silence repeatedly still yields only the
  // single notice checked below.
  for (int pass = 0; pass < 3; ++pass)
    Pass(*manager);
  // The part of the silent message before its "%s" placeholder, so the match works whatever reason
  // was filled in.
  const std::string gone_prefix(msg::sEcrSilent.substr(0, msg::sEcrSilent.find("%s")));
  const auto gone = Containing(notices_.Notices(), gone_prefix);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].kind, TNoticeKind::nkError);
  // With the reason: the link's message for an exchange without an answer.
  EXPECT_EQ(gone[0].text,
            msg::Format(msg::sEcrSilent, std::string(msg::sSendDataRetryComplete).c_str()));
  EXPECT_EQ(manager->State().Snapshot().EcrReachable, false);
  EXPECT_TRUE(AnswersOf("waits").empty());

  sim_.ClearFaults();
  // After the fault is cleared, these passes answer the waiting file and should produce exactly
  // one comeback notice.
  Pass(*manager);
  Pass(*manager);
  EXPECT_EQ(AnswersOf("waits"), std::vector<std::string>{"OK\r\n"});
  const auto back = Containing(notices_.Notices(), msg::sEcrBack);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].kind, TNoticeKind::nkInformation);
  // The recovery does not repeat the earlier silent notice; it still counts once.
  EXPECT_EQ(Containing(notices_.Notices(), gone_prefix).size(), 1u);
}

TEST_F(JobsTest, AnEcrSilentFromTheStartIsNoticedOnce) {
  TManagerOptions options = FastOptions();
  options.StatusTimeOut = 50ms;
  options.StatusRetryTimeOut = 100ms;
  auto manager = MakeManager(options);
  sim_.AddFault(
      {.kind = ecrsim::FaultKind::kNoAnswer, .command_id = kStatus, .times = ecrsim::kForever});
  PutFile("waits.txt", "SL/COLA//1/1,00/1\r\n");
  // The ECR never answers here, so the state goes from unknown to silent; that first change is
  // noticed once over two passes.
  Pass(*manager);
  Pass(*manager);
  const std::string gone_prefix(msg::sEcrSilent.substr(0, msg::sEcrSilent.find("%s")));
  EXPECT_EQ(Containing(notices_.Notices(), gone_prefix).size(), 1u);
}

}  // namespace
}  // namespace meridox::jobs::testing
