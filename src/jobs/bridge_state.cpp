/*
 * Guards one TBridgeSnapshot with a mutex: the worker's setters change single fields under it, and
 * readers copy the whole struct out through Snapshot. The reachability setters report transitions,
 * so callers announce a change once instead of on every request.
 */
#include "jobs/bridge_state.h"

#include <utility>

namespace meridox::jobs {

TBridgeSnapshot TBridgeState::Snapshot() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FState;
}

bool TBridgeState::EcrKnownSilent() const {
  std::lock_guard<std::mutex> lock(FMutex);
  // An unknown state (nullopt) compares unequal to false, so this is true only after EcrSilent.
  return FState.EcrReachable == false;
}

bool TBridgeState::EcrAnswered(TWallTime at) {
  std::lock_guard<std::mutex> lock(FMutex);
  // Unknown and silent both count as a change here; LastError is left as it was.
  const bool changed = FState.EcrReachable != true;
  FState.EcrReachable = true;
  FState.LastAnswerAt = at;
  return changed;
}

bool TBridgeState::EcrSilent(const std::string& reason) {
  std::lock_guard<std::mutex> lock(FMutex);
  const bool changed = FState.EcrReachable != false;
  FState.EcrReachable = false;
  FState.LastError = reason;
  return changed;
}

void TBridgeState::FileHandled(TFileOutcome outcome, std::string_view bytes) {
  std::function<void(const TFileOutcome&, std::string_view)> observer;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FState.LastFile = outcome;
    // The observer is copied under the lock and called outside it, so it may call Snapshot without
    // deadlocking on FMutex.
    observer = FFileObserver;
  }
  if (observer)
    observer(outcome, bytes);
}

void TBridgeState::SetFileObserver(
    std::function<void(const TFileOutcome&, std::string_view)> observer) {
  std::lock_guard<std::mutex> lock(FMutex);
  FFileObserver = std::move(observer);
}

void TBridgeState::SetWaiting(std::size_t count, std::optional<TWallTime> oldest_since) {
  std::lock_guard<std::mutex> lock(FMutex);
  FState.WaitingFiles = count;
  FState.OldestWaitingSince = oldest_since;
}

void TBridgeState::SetRunningOperation(std::string name) {
  std::lock_guard<std::mutex> lock(FMutex);
  FState.RunningOperation = std::move(name);
}

}  // namespace meridox::jobs
