// The manual operations on the ECR (the window's buttons, `meridox <operation>`, the
// control channel, the API) in one place: each takes the manager's lock, so it never runs
// beside a pass of the worker, and ends in an outcome the caller shows as it likes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace meridox::jobs {
class TManager;
class TPrompts;
}  // namespace meridox::jobs

namespace meridox::app {

class TPromptRouter;

enum class TManualOperation { moCheck, moCloseReceipt, moVoid, moXReport, moZReport };

inline constexpr std::array<TManualOperation, 5> kManualOperations = {
    TManualOperation::moCheck, TManualOperation::moCloseReceipt, TManualOperation::moVoid,
    TManualOperation::moXReport, TManualOperation::moZReport};

// The operation's word on command lines, the control channel and the API: "check",
// "close-receipt", "void", "x-report", "z-report".
std::string_view OperationWord(TManualOperation operation);
std::optional<TManualOperation> OperationFromWord(std::string_view word);
// The operation's name in the bridge's state while it runs ("Close Receipt", ...).
std::string_view OperationTitle(TManualOperation operation);

struct TOperationOutcome {
  bool Ok = false;
  // "OK", or what failed: the manager's failure message, "Error" for a report not printed.
  std::string Message;
};

class TOperationRunner {
 public:
  // `router`: the manager's prompts, when operations are to bring their own (may be null:
  // the manager's prompts answer every operation).
  explicit TOperationRunner(jobs::TManager& manager, TPromptRouter* router = nullptr)
      : manager_(manager), router_(router) {}

  // Runs the operation on the calling thread through the manager's lock; `prompts` answer
  // its questions ("Print Now?", the end-of-day transfer, the busy notice) when given and
  // the runner has a router. Blocks until the operation has ended.
  TOperationOutcome Run(TManualOperation operation, jobs::TPrompts* prompts = nullptr);
  // The same by word; an unknown word fails without touching the ECR.
  TOperationOutcome Run(std::string_view word, jobs::TPrompts* prompts = nullptr);

 private:
  TOperationOutcome Execute(TManualOperation operation);

  jobs::TManager& manager_;
  TPromptRouter* router_;
};

}  // namespace meridox::app
