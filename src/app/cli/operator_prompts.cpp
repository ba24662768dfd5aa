/*
 * Implements the manager's prompts for the headless program. With a bound Questioner, every
 * question and notice goes to it; otherwise a THeadlessPrompts built on the same clock and dialog
 * limit answers. RunAsked wraps a questioner in such prompts and runs one manual operation through
 * the runner.
 */
#include "app/cli/operator_prompts.h"

#include <memory>

#include "log/messages.h"

namespace meridox::cli {

// The headless fallback gets an empty busy callback, because ShowBusyNotice delivers the busy
// notice itself.
OperatorPrompts::OperatorPrompts(platform::Clock& clock,
                                 std::function<void(const std::string&)> busy,
                                 std::chrono::milliseconds tick,
                                 std::chrono::milliseconds dialog_limit, Questioner* bound)
    : clock_(clock),
      busy_(std::move(busy)),
      tick_(tick),
      dialog_limit_(dialog_limit),
      bound_(bound),
      headless_(clock, {}, dialog_limit, tick) {}

bool OperatorPrompts::ConfirmPrintNow() {
  if (!bound_)
    return headless_.ConfirmPrintNow();
  // Yes is the fallback when the questioner cannot get an answer.
  return bound_->AskYesNo(msg::sPrintNow, true);
}

bool OperatorPrompts::ShowEndDailyConfirm(jobs::TEndDailyEcr& ecr) {
  Questioner* questioner = bound_;
  if (!questioner)
    return headless_.ShowEndDailyConfirm(ecr);
  // The dialog on a terminal: the same model as the window, the operator's choice asked
  // once when the ECR offers the transfer, the attempt count shown as it changes.
  jobs::TEndDailyDialogModel model(
      ecr, clock_, [questioner](const std::string& text) { questioner->Say(text); }, dialog_limit_);
  model.Open();
  std::string shown;
  bool asked = false;
  while (!model.Closed()) {
    if (model.AttemptText() != shown) {
      shown = model.AttemptText();
      questioner->Say(shown);
    }
    // Asked at most once. The continue re-checks Closed right after the click, skipping the sleep.
    if (model.YesEnabled() && !asked) {
      asked = true;
      const std::string question = jobs::TEndDailyDialogModel::MessageText() + " (" +
                                   std::string(msg::sSelect) + "/" + std::string(msg::sCancel) +
                                   ")";
      if (questioner->AskYesNo(question, true))
        model.SelectClick();
      else
        model.CancelClick();
      continue;
    }
    // Each pass without a click sleeps one tick on the clock and then drives the model's timer;
    // attempt text changes are said on the next pass.
    clock_.SleepFor(tick_);
    model.TimerTick();
  }
  return model.Result() == jobs::TDialogResult::drOK;
}

void OperatorPrompts::ShowBusyNotice() {
  const std::string text(msg::sEcrBusy);
  // Tries the bound questioner first, then the busy callback; with neither, the notice is dropped.
  if (bound_)
    bound_->Say(text);
  else if (busy_)
    busy_(text);
}

app::TOperationOutcome RunAsked(app::TOperationRunner& runner, Command operation,
                                Questioner* questioner, platform::Clock& clock,
                                std::chrono::milliseconds tick,
                                std::chrono::milliseconds dialog_limit) {
  const auto manual = app::OperationFromWord(CommandWord(operation));
  // A command that maps to no manual operation fails here without reaching the runner.
  if (!manual.has_value())
    return {false, "not a manual operation"};
  // Stays null without a questioner, so the runner's own prompts answer; otherwise it lives until
  // Run returns.
  std::unique_ptr<OperatorPrompts> asked;
  if (questioner)
    asked = std::make_unique<OperatorPrompts>(clock, nullptr, tick, dialog_limit, questioner);
  return runner.Run(*manual, asked.get());
}

}  // namespace meridox::cli
