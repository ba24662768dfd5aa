// The manager's prompts for the headless program. A manual operation that has someone to
// ask (the terminal, or the client on the control channel) brings prompts bound to its
// questioner; everything else, the worker's Z reports from command files included,
// follows the headless policy.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "app/cli/options.h"
#include "app/cli/questioner.h"
#include "app/shell/operation_runner.h"
#include "jobs/prompts.h"
#include "platform/clock.h"

namespace meridox::cli {

class OperatorPrompts final : public jobs::TPrompts {
 public:
  // `busy` receives the lock's busy notice when there is no questioner; `bound`, when
  // given, answers every question.
  OperatorPrompts(platform::Clock& clock, std::function<void(const std::string&)> busy,
                  std::chrono::milliseconds tick = jobs::TEndDailyDialogModel::kTimerInterval,
                  std::chrono::milliseconds dialog_limit = jobs::TEndDailyDialogModel::kOpenLimit,
                  Questioner* bound = nullptr);

  bool ConfirmPrintNow() override;
  bool ShowEndDailyConfirm(jobs::TEndDailyEcr& ecr) override;
  void ShowBusyNotice() override;

 private:
  platform::Clock& clock_;
  std::function<void(const std::string&)> busy_;
  std::chrono::milliseconds tick_;
  std::chrono::milliseconds dialog_limit_;
  Questioner* bound_;
  jobs::THeadlessPrompts headless_;
};

// Runs a manual operation through `runner`, its questions asked of `questioner` (null:
// the program's own prompts), with the terminal dialog's `tick` and `dialog_limit`. Both
// programs use it for the control channel's clients, the headless one for its terminal.
app::TOperationOutcome RunAsked(
    app::TOperationRunner& runner, Command operation, Questioner* questioner,
    platform::Clock& clock,
    std::chrono::milliseconds tick = jobs::TEndDailyDialogModel::kTimerInterval,
    std::chrono::milliseconds dialog_limit = jobs::TEndDailyDialogModel::kOpenLimit);

}  // namespace meridox::cli
