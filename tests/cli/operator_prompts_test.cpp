/*
 * Tests OperatorPrompts in its two modes. Without a Questioner it decides alone: it confirms
 * printing, selects the end-of-day transfer and passes busy notices to its callback. With a
 * Questioner it asks the operator yes/no and reports the ECR's attempt count through Say.
 * ScriptedEcr and ScriptedQuestioner are fakes that count every call, so each test can check which
 * ECR actions the prompts took. The end-of-day waiting runs on a FakeClock, which is how the
 * give-up test can measure a five-minute limit without waiting five real minutes.
 */
#include "app/cli/operator_prompts.h"

#include <gtest/gtest.h>

#include <deque>

#include "app/shell/prompt_router.h"
#include "log/messages.h"

namespace meridox::cli {
namespace {

using namespace std::chrono_literals;

// An ECR whose end-of-day answers follow a script: the status changes to 2 a number of
// queries after Select.
class ScriptedEcr final : public jobs::TEndDailyEcr {
 public:
  int status = 1;
  int count = 3;
  int done_after_select = 2;
  int selects = 0;
  int cancels = 0;
  int queries = 0;
  // Status turns to 2 only after Select: with the default done_after_select of 2, the second query
  // after Select is the first to report 2. The count is reported as 3 on every query.
  bool Query(std::chrono::milliseconds, int& s, int& c) override {
    ++queries;
    if (selects > 0 && --done_after_select <= 0)
      status = 2;
    s = status;
    c = count;
    return true;
  }
  bool Select() override {
    ++selects;
    return true;
  }
  // Dropping status to 0 stops a later query from offering the transfer again.
  bool Cancel() override {
    ++cancels;
    status = 0;
    return true;
  }
};

class ScriptedQuestioner final : public Questioner {
 public:
  std::deque<bool> answers;
  std::vector<std::string> asked;
  std::vector<std::string> said;
  // Scripted answers are used in order. Once they run out, the caller's fallback is returned, so
  // an unscripted question gets the prompts' own default. Every question is recorded, answered or
  // not.
  bool AskYesNo(std::string_view question, bool fallback) override {
    asked.emplace_back(question);
    if (answers.empty())
      return fallback;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void Say(std::string_view text) override { said.emplace_back(text); }
};

TEST(OperatorPrompts, WithoutQuestionerTheHeadlessPolicyDecides) {
  platform::FakeClock clock;
  std::vector<std::string> busy;
  // No questioner is given, so the 1000 ms tick and the 5 min limit only matter to the ECR dialog.
  // The lambda collects busy notices.
  OperatorPrompts prompts(
      clock, [&](const std::string& text) { busy.push_back(text); }, 1000ms, 5min);
  EXPECT_TRUE(prompts.ConfirmPrintNow());
  ScriptedEcr ecr;
  // Headless, the dialog selects the transfer without asking anyone.
  EXPECT_TRUE(prompts.ShowEndDailyConfirm(ecr));
  EXPECT_EQ(ecr.selects, 1);
  prompts.ShowBusyNotice();
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(busy[0], msg::sEcrBusy);
}

TEST(OperatorPrompts, QuestionerAnswersPrintNowOnItsThreadOnly) {
  platform::FakeClock clock;
  OperatorPrompts program(clock, {});
  // As both programs hand them to the manager: the operation's prompts through the router.
  app::TPromptRouter prompts(program);
  ScriptedQuestioner questioner;
  questioner.answers = {false};
  {
    OperatorPrompts asked(clock, {}, jobs::TEndDailyDialogModel::kTimerInterval,
                          jobs::TEndDailyDialogModel::kOpenLimit, &questioner);
    app::TPromptRouter::Scope scope(prompts, asked);
    EXPECT_FALSE(prompts.ConfirmPrintNow());
    bool other_thread = false;
    // A second thread is outside the scope, so it gets the headless default of true even though
    // the questioner would have said no.
    std::thread([&] { other_thread = prompts.ConfirmPrintNow(); }).join();
    EXPECT_TRUE(other_thread);  // the worker's own prompts stay headless
  }
  ASSERT_EQ(questioner.asked.size(), 1u);
  EXPECT_EQ(questioner.asked[0], msg::sPrintNow);
  EXPECT_TRUE(prompts.ConfirmPrintNow());  // the scope has ended
}

TEST(OperatorPrompts, TerminalDialogSelectsOnTheOperatorsWordAndShowsTheAttempts) {
  platform::FakeClock clock;
  ScriptedQuestioner questioner;
  questioner.answers = {true};
  OperatorPrompts prompts(clock, {}, 1000ms, 5min, &questioner);
  ScriptedEcr ecr;
  EXPECT_TRUE(prompts.ShowEndDailyConfirm(ecr));
  EXPECT_EQ(ecr.selects, 1);
  EXPECT_EQ(ecr.cancels, 0);
  EXPECT_EQ(questioner.asked.size(), 1u);
  ASSERT_FALSE(questioner.said.empty());
  // The first thing said is the attempt text built from the count the ECR reports (3).
  EXPECT_EQ(questioner.said[0], msg::FormatTransferAttempt(3));
}

TEST(OperatorPrompts, TerminalDialogCancelsOnNo) {
  platform::FakeClock clock;
  ScriptedQuestioner questioner;
  questioner.answers = {false};
  OperatorPrompts prompts(clock, {}, 1000ms, 5min, &questioner);
  ScriptedEcr ecr;
  EXPECT_FALSE(prompts.ShowEndDailyConfirm(ecr));
  EXPECT_EQ(ecr.selects, 0);
  EXPECT_EQ(ecr.cancels, 1);
}

TEST(OperatorPrompts, TerminalDialogGivesUpAfterItsLimit) {
  platform::FakeClock clock;
  ScriptedQuestioner questioner;
  OperatorPrompts prompts(clock, {}, 1000ms, 5min, &questioner);
  ScriptedEcr ecr;
  // With status 0 there is never anything to ask. The dialog runs out its 5 min limit on the fake
  // clock and stops within 5 s after it.
  ecr.status = 0;  // the ECR never offers the transfer
  const auto start = clock.Monotonic();
  EXPECT_FALSE(prompts.ShowEndDailyConfirm(ecr));
  EXPECT_TRUE(questioner.asked.empty());
  EXPECT_GE(clock.Monotonic() - start, 5min);
  EXPECT_LT(clock.Monotonic() - start, 5min + 5s);
}

}  // namespace
}  // namespace meridox::cli
