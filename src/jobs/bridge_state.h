// What the bridge is doing now, for whoever shows it: the tray icon and status bar, the
// headless program, the API's status. The worker writes it; readers take a snapshot, so
// no reader ever holds up the worker.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace meridox::jobs {

using TWallTime = std::chrono::system_clock::time_point;

// The outcome of the last command file (or job) the worker finished.
struct TFileOutcome {
  std::string Path;
  TWallTime FinishedAt{};
  bool Ok = false;
  std::string Message;  // empty when Ok
};

struct TBridgeSnapshot {
  // Unknown until the first status exchange.
  std::optional<bool> EcrReachable;
  std::optional<TWallTime> LastAnswerAt;
  // Why the ECR was last found silent or failing; kept after it answers again.
  std::string LastError;
  std::optional<TFileOutcome> LastFile;
  // Command files waiting in the watched folder at the last look, and since when the
  // oldest of them has waited.
  std::size_t WaitingFiles = 0;
  std::optional<TWallTime> OldestWaitingSince;
  // The manual operation in progress (its catalogue name), empty when none.
  std::string RunningOperation;
};

class TBridgeState {
 public:
  TBridgeSnapshot Snapshot() const;
  // Whether the ECR was last found silent (false while unknown), without copying the rest
  // for each status query.
  bool EcrKnownSilent() const;

  // The ECR answered a request. True when this changes a silent (or unknown) ECR to a
  // reachable one, so the caller can say so once.
  bool EcrAnswered(TWallTime at);
  // The ECR did not answer or reported a failure. True when this changes a reachable (or
  // unknown) ECR to a silent one.
  bool EcrSilent(const std::string& reason);

  // bytes: what the worker read of the file (empty when it was not read), handed to the
  // observer only: the worker still holds the file, and Windows lets no one read it then.
  void FileHandled(TFileOutcome outcome, std::string_view bytes = {});
  // Called on the worker's thread after each FileHandled (set before the worker starts).
  void SetFileObserver(std::function<void(const TFileOutcome&, std::string_view)> observer);
  void SetWaiting(std::size_t count, std::optional<TWallTime> oldest_since);
  void SetRunningOperation(std::string name);

 private:
  mutable std::mutex FMutex;
  TBridgeSnapshot FState;
  std::function<void(const TFileOutcome&, std::string_view)> FFileObserver;
};

}  // namespace meridox::jobs
