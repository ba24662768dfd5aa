/*
 * Tests TOperationRunner against a TCP simulator. Each test builds a TManager from a temporary
 * Config.ini that points at the simulator, runs a manual operation by word or by enum value, and
 * checks three things: the outcome, the requests the simulator logged, and that the manager's lock
 * was given back. Questions reach prompts through a TPromptRouter whose default target is the
 * program's CountingPrompts. A run may pass prompts of its own, and TPromptRouter::Scope binds
 * prompts to the calling thread only. Setup order is fixed: simulator, then config file, then
 * manager. Teardown releases the manager before the simulator stops.
 */
#include "app/shell/operation_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/shell/prompt_router.h"
#include "codec/field_codec.h"
#include "config/ini_config.h"
#include "jobs/manager.h"
#include "link/hecr_link.h"
#include "log/messages.h"
#include "packing/command.h"
#include "platform/utf8_path.h"
#include "simulator.h"
#include "temp_dir.h"

namespace meridox::app {
namespace {

using namespace std::chrono_literals;

// Answers "Print Now?" as told and records who was asked, and what the bridge's state
// said was running at that moment.
class CountingPrompts final : public jobs::TPrompts {
 public:
  // The manager is reached through a pointer to a pointer so the prompts can be built before any
  // manager exists and still read it later. The fixture passes &raw_, which SetUp fills. With
  // nullptr, running_when_asked stays empty.
  explicit CountingPrompts(bool print_now, jobs::TManager** manager = nullptr)
      : print_now_(print_now), manager_(manager) {}
  // Counts the question and, when a manager is reachable, copies the operation the bridge reports
  // as running at that instant; then gives the fixed answer.
  bool ConfirmPrintNow() override {
    ++print_now_asked;
    if (manager_ != nullptr && *manager_ != nullptr)
      running_when_asked = (*manager_)->State().Snapshot().RunningOperation;
    return print_now_;
  }
  // Counts the dialog and always confirms.
  bool ShowEndDailyConfirm(jobs::TEndDailyEcr&) override {
    ++dialogs;
    return true;
  }
  void ShowBusyNotice() override { ++busy; }

  // The counters are atomic because the router may call these prompts from a thread other than the
  // test's, as the last test does.
  std::atomic<int> print_now_asked{0};
  std::atomic<int> dialogs{0};
  std::atomic<int> busy{0};
  std::string running_when_asked;

 private:
  bool print_now_;
  jobs::TManager** manager_;
};

// Builds a TManager talking over TCP to the simulator, with the router as its prompts service.
class OperationRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // StartTcp yields 0 when the simulator could not listen; LastError then says why.
    port_ = sim_.StartTcp();
    ASSERT_NE(port_, 0) << sim_.LastError();
    const std::string file = dir_.Utf8WithSlash() + "Config.ini";
    {
      std::ofstream ini(platform::PathFromUtf8(file), std::ios::binary);
      // Binary mode writes the \r\n line ends as given; ConnKind=1 selects the Ethernet link to
      // the simulator's port.
      ini << "[System]\r\nConnKind=1\r\nHost=127.0.0.1\r\nPort=" << port_ << "\r\n";
    }
    config_ = std::make_unique<TIniConfig>(file);
    config_->ReadConfig();
    jobs::TManagerServices services;
    services.Codec = &codec_;
    services.Config = config_.get();
    services.Prompts = &router_;
    jobs::TManagerOptions options;
    options.JournalFile = dir_.Utf8WithSlash() + "Jobs.journal";
    options.StatusTimeOut = 500ms;  // sanitizer builds are slow; the simulator answers at once
    options.PrintTimeOut = 2000ms;
    manager_ = std::make_unique<jobs::TManager>(services, options);
    // A short link timeout and a single retry bound how long a refused request can hold up a test.
    manager_->Link().SetTimeOut(1000);
    manager_->Link().SetRetrycnt(1);
    // Only now does the program prompts' manager pointer lead somewhere, so questions asked from
    // here on can read the bridge's state.
    raw_ = manager_.get();
  }
  void TearDown() override {
    // The manager, whose link talks to the simulator, is released before the simulator stops.
    manager_.reset();
    sim_.Stop();
  }

  meridox::testing::TempDir dir_;
  ecrsim::Simulator sim_;
  std::uint16_t port_ = 0;
  std::unique_ptr<TIniConfig> config_;
  codec::TccEncode codec_;
  jobs::TManager* raw_ = nullptr;
  // Declared before router_, which is built from it, so it exists when the router is constructed.
  CountingPrompts program_prompts_{true, &raw_};
  TPromptRouter router_{program_prompts_};
  std::unique_ptr<jobs::TManager> manager_;
};

struct OperationCase {
  std::string word;
  std::uint32_t command_id;         // the request the operation sends to the simulator
  std::vector<std::string> before;  // command lines that set the register up first
};

// close-receipt and void first send lines that put the register in a state to accept them. The
// cases expect both of those operations to send request 10004, and both reports to send 30009.
const OperationCase kOperationCases[] = {
    {"check", 10000, {}},
    {"close-receipt", 10004, {"SL/COLA//1/1,00/1", "CR/1/0,50"}},
    {"void", 10004, {"SL/COLA//1/1,00/1"}},
    {"x-report", 30009, {}},
    {"z-report", 30009, {}},
};

class EachOperation : public OperationRunnerTest,
                      public ::testing::WithParamInterface<OperationCase> {};

TEST_P(EachOperation, RunsByWordThroughTheLockAndAnswersOK) {
  const OperationCase& c = GetParam();
  for (const std::string& line : c.before) {
    jobs::TResult r;
    // Each setup line is parsed with "/" as separator and executed directly, without the runner; a
    // failed line ends the case.
    manager_->ExecuteCommand(packing::TCommand::FetchCommand(line, "/"), r);
    ASSERT_EQ(r.Code, jobs::TRetCode::rcSuccess) << line << ": " << r.Msg;
  }
  // Forgets the setup's requests, so the check on command_id below sees only what the runner sent.
  sim_.ClearJournal();
  TOperationRunner runner(*manager_, &router_);
  const TOperationOutcome outcome = runner.Run(c.word);
  EXPECT_TRUE(outcome.Ok) << outcome.Message;
  EXPECT_EQ(outcome.Message, msg::sOK);
  EXPECT_FALSE(sim_.RequestsOf(c.command_id).empty()) << c.word;
  // The lock was taken and given back: the worker may scan again.
  EXPECT_EQ(manager_->Locker(), 0);
  // The manager must not be left stopped after a manual operation.
  EXPECT_FALSE(manager_->Stoped());
  EXPECT_EQ(manager_->State().Snapshot().RunningOperation, "");
  // The word maps to an operation and back to the same word.
  ASSERT_TRUE(OperationFromWord(c.word).has_value());
  EXPECT_EQ(OperationWord(*OperationFromWord(c.word)), c.word);
}

// Test names may not hold hyphens, so they are dropped; for example, "close-receipt" becomes
// "closereceipt".
INSTANTIATE_TEST_SUITE_P(Words, EachOperation, ::testing::ValuesIn(kOperationCases),
                         [](const auto& p) {
                           std::string name;
                           for (char ch : p.param.word)
                             if (ch != '-')
                               name += ch;
                           return name;
                         });

TEST_F(OperationRunnerTest, AnUnknownWordFailsWithoutTouchingTheEcr) {
  TOperationRunner runner(*manager_, &router_);
  const TOperationOutcome outcome = runner.Run("print-everything");
  EXPECT_FALSE(outcome.Ok);
  // The refusal quotes the word it did not know.
  EXPECT_EQ(outcome.Message, "unknown operation: print-everything");
  EXPECT_TRUE(sim_.Requests().empty());
  // "run" is a command-line word, not an operation.
  EXPECT_FALSE(OperationFromWord("run").has_value());
}

TEST_F(OperationRunnerTest, AReportNotPrintedAnswersError) {
  // Every 30009 request is refused, so the report never prints and the runner reports sError.
  sim_.AddFault(
      {.kind = ecrsim::FaultKind::kRefuse, .command_id = 30009, .times = ecrsim::kForever});
  TOperationRunner runner(*manager_, &router_);
  const TOperationOutcome outcome = runner.Run(TManualOperation::moXReport);
  EXPECT_FALSE(outcome.Ok);
  EXPECT_EQ(outcome.Message, msg::sError);
}

// The Z report is the only operation in these tests whose question is counted.
TEST_F(OperationRunnerTest, TheOperationsOwnPromptsAnswerItsQuestions) {
  // An empty day: the Z report asks "Print Now?"; the operation's prompts say no.
  CountingPrompts own(false, &raw_);
  TOperationRunner runner(*manager_, &router_);
  // Passing own as the second argument routes this run's questions to it instead of the program's
  // prompts.
  const TOperationOutcome outcome = runner.Run(TManualOperation::moZReport, &own);
  EXPECT_TRUE(outcome.Ok) << outcome.Message;  // declined: nothing printed, no failure
  EXPECT_EQ(own.print_now_asked.load(), 1);
  // The running operation is already set to "Z Report" when the question is asked.
  EXPECT_EQ(own.running_when_asked, "Z Report");
  EXPECT_EQ(program_prompts_.print_now_asked.load(), 0);
  // Declining means the 30009 request is never sent.
  EXPECT_TRUE(sim_.RequestsOf(30009).empty());
}

// The program's prompts answer yes, so exactly one 30009 request goes out.
TEST_F(OperationRunnerTest, WithoutOwnPromptsTheProgramsPromptsAnswer) {
  TOperationRunner runner(*manager_, &router_);
  const TOperationOutcome outcome = runner.Run(TManualOperation::moZReport);
  EXPECT_TRUE(outcome.Ok) << outcome.Message;
  EXPECT_EQ(program_prompts_.print_now_asked.load(), 1);
  EXPECT_EQ(program_prompts_.running_when_asked, "Z Report");
  EXPECT_EQ(sim_.RequestsOf(30009).size(), 1u);
}

TEST_F(OperationRunnerTest, AnOperationsPromptsDoNotAnswerAnotherThread) {
  // No manager pointer: only the answer and the count matter here.
  CountingPrompts own(false);
  // The scope binds own to this thread for as long as the scope lives, here to the test's end.
  TPromptRouter::Scope scope(router_, own);
  bool other = false;
  // Asked from another thread, the router falls back to the program's prompts, which answer yes.
  std::thread([&] { other = router_.ConfirmPrintNow(); }).join();
  EXPECT_TRUE(other);  // the program's prompts (the worker's thread) answered yes
  EXPECT_EQ(program_prompts_.print_now_asked.load(), 1);
  // On the scope's own thread, own answers, and it says no.
  EXPECT_FALSE(router_.ConfirmPrintNow());
  EXPECT_EQ(own.print_now_asked.load(), 1);
}

}  // namespace
}  // namespace meridox::app
