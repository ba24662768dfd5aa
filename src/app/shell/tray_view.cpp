/*
 * Builds the tray icon's look and tooltip, and the status bar's line, from one bridge snapshot. A
 * silent ECR outranks files that have waited too long, which outrank the plain ready or
 * not-watching state. A running manual operation replaces both the state and the last-file parts
 * of the status line.
 */
#include "app/shell/tray_view.h"

#include "log/messages.h"
#include "log/shop_texts.h"
#include "platform/clock.h"

namespace meridox::app {
namespace {

// The name without its folder: the status bar is short.
std::string FileNameOf(const std::string& path) {
  // Either slash separates, so C:\in\a.txt gives a.txt; a path with no slash is returned whole.
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LastFileText(const jobs::TBridgeSnapshot& state) {
  if (!state.LastFile.has_value())
    return std::string(msg::sStatusNoFileYet);
  const jobs::TFileOutcome& file = *state.LastFile;
  const platform::LocalTime t = platform::ToLocalTime(file.FinishedAt);
  const std::string when = msg::Format("%02d:%02d:%02d", t.hour, t.minute, t.second);
  const std::string outcome =
      file.Ok ? std::string(msg::sOK) : std::string(msg::sError) + ": " + file.Message;
  return msg::Format(msg::sStatusLastFile, when.c_str(), FileNameOf(file.Path).c_str(),
                     outcome.c_str());
}

}  // namespace

TTrayView ViewOf(const jobs::TBridgeSnapshot& state, jobs::TWallTime now, bool watching,
                 std::string_view title, std::string_view runningCaption) {
  TTrayView view;
  // The wait counts as long only when a start time is known and strictly more than kWaitingTooLong
  // has passed, so exactly 60 seconds still reads as ready.
  const bool waiting_long = state.WaitingFiles > 0 && state.OldestWaitingSince.has_value() &&
                            now - *state.OldestWaitingSince > kWaitingTooLong;
  std::string said;
  if (state.EcrReachable == false) {
    view.look = TTrayLook::tlEcrSilent;
    said = std::string(msg::sStateEcrSilent);
  } else if (waiting_long) {
    view.look = TTrayLook::tlFilesWaiting;
    said = msg::Format(msg::sStateFilesWaiting, static_cast<int>(state.WaitingFiles));
  } else {
    said = std::string(watching ? msg::sStateReady : msg::sStateNotWatching);
  }
  // The tooltip's look and text change only in the first two branches; otherwise the look stays
  // tlReady.
  view.tip = std::string(title) + "\n" + said;
  const std::string waiting =
      msg::Format(msg::sStatusWaiting, static_cast<int>(state.WaitingFiles));
  if (!runningCaption.empty())
    view.status =
        msg::Format(msg::sStatusRunning, std::string(runningCaption).c_str()) + "  |  " + waiting;
  else
    view.status = said + "  |  " + LastFileText(state) + "  |  " + waiting;
  return view;
}

}  // namespace meridox::app
