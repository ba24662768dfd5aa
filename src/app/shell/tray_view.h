// What the tray icon and the status bar say, from a snapshot of the bridge's state: one
// of three looks with its Greek tooltip, and the status line (last file, waiting files).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "jobs/bridge_state.h"

namespace meridox::app {

enum class TTrayLook {
  tlReady,
  tlEcrSilent,    // the last status query found the ECR silent or failing
  tlFilesWaiting  // a command file has waited longer than kWaitingTooLong
};

inline constexpr std::chrono::minutes kWaitingTooLong{1};

struct TTrayView {
  TTrayLook look = TTrayLook::tlReady;
  std::string tip;     // title, line break, the state in Greek
  std::string status;  // the status bar's text
};

// `watching`: a watched folder is set. `runningCaption`: the window's caption of the
// manual operation in progress, empty when none.
TTrayView ViewOf(const jobs::TBridgeSnapshot& state, jobs::TWallTime now, bool watching,
                 std::string_view title, std::string_view runningCaption = {});

}  // namespace meridox::app
