/*
 * Maps the manual operations to their words and titles through one table, and runs them on the
 * manager. Run wraps each call in a prompt-routing scope (when both a router and prompts are
 * present) and in a RunningOperation that names the operation in the bridge's state. Execute then
 * calls the manager and turns its result into an outcome.
 */
#include "app/shell/operation_runner.h"

#include <memory>

#include "app/shell/prompt_router.h"
#include "jobs/manager.h"
#include "log/messages.h"
#include "packing/packed_data.h"

namespace meridox::app {
namespace {

struct OperationNames {
  TManualOperation operation;
  std::string_view word;
  std::string_view title;
};

constexpr OperationNames kNames[] = {
    {TManualOperation::moCheck, "check", "Connection"},
    {TManualOperation::moCloseReceipt, "close-receipt", "Close Receipt"},
    {TManualOperation::moVoid, "void", "All Void"},
    {TManualOperation::moXReport, "x-report", "X Report"},
    {TManualOperation::moZReport, "z-report", "Z Report"},
};

const OperationNames& NamesOf(TManualOperation operation) {
  for (const OperationNames& names : kNames) {
    if (names.operation == operation)
      return names;
  }
  // Unreachable for the five listed values; any other value gets the check entry's names.
  return kNames[0];
}

TOperationOutcome FromResult(const jobs::TResult& result) {
  const bool ok = result.Code == jobs::TRetCode::rcSuccess;
  // A failure carries the manager's own message; a success always reads OK.
  return {ok, ok ? std::string(msg::sOK) : result.Msg};
}

TOperationOutcome FromFlag(bool ok) {
  // A report yields only a flag, so its failure reads with the generic error text.
  return {ok, std::string(ok ? msg::sOK : msg::sError)};
}

// The bridge's state names the operation while it runs, also when it ends by exception.
class RunningOperation {
 public:
  RunningOperation(jobs::TBridgeState& state, std::string_view title) : state_(state) {
    state_.SetRunningOperation(std::string(title));
  }
  ~RunningOperation() { state_.SetRunningOperation({}); }
  RunningOperation(const RunningOperation&) = delete;
  RunningOperation& operator=(const RunningOperation&) = delete;

 private:
  jobs::TBridgeState& state_;
};

}  // namespace

std::string_view OperationWord(TManualOperation operation) {
  return NamesOf(operation).word;
}

std::string_view OperationTitle(TManualOperation operation) {
  return NamesOf(operation).title;
}

std::optional<TManualOperation> OperationFromWord(std::string_view word) {
  for (const OperationNames& names : kNames) {
    if (names.word == word)
      return names.operation;
  }
  return std::nullopt;
}

TOperationOutcome TOperationRunner::Run(std::string_view word, jobs::TPrompts* prompts) {
  const std::optional<TManualOperation> operation = OperationFromWord(word);
  if (!operation.has_value())
    return {false, "unknown operation: " + std::string(word)};
  return Run(*operation, prompts);
}

TOperationOutcome TOperationRunner::Run(TManualOperation operation, jobs::TPrompts* prompts) {
  std::unique_ptr<TPromptRouter::Scope> scope;
  // Without a router or prompts, the manager's own prompts answer.
  if (router_ != nullptr && prompts != nullptr)
    scope = std::make_unique<TPromptRouter::Scope>(*router_, *prompts);
  // Declared after scope, so it is destroyed first: the state drops the operation's name before
  // the prompts stop being routed.
  RunningOperation running(manager_.State(), OperationTitle(operation));
  return Execute(operation);
}

TOperationOutcome TOperationRunner::Execute(TManualOperation operation) {
  switch (operation) {
    case TManualOperation::moCheck:
      return FromResult(manager_.Connect(true));
    case TManualOperation::moCloseReceipt:
      return FromResult(manager_.CloseReceipt());
    case TManualOperation::moVoid:
      return FromResult(manager_.AllVoid());
    case TManualOperation::moXReport:
      return FromFlag(manager_.PrintReport(packing::TUploadReportMode::umXDailyReport, true));
    case TManualOperation::moZReport:
      return FromFlag(manager_.PrintReport(packing::TUploadReportMode::umZDailyReport, true));
  }
  // Reached only for a value outside the enumerators.
  return {false, std::string(msg::sError)};
}

}  // namespace meridox::app
