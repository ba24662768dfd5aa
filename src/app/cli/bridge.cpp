/*
 * Sets up a bridge without a window from the program folder: Open reads Config.ini, refuses
 * unusable settings, then builds the logger, codec, console notices, prompts, router, manager and
 * operation runner in the order each needs the one before. StartWorker and StopWorker run the
 * manager's worker; RunOperation runs a manual operation through the runner.
 */
#include "app/cli/bridge.h"

#include <exception>

#include "app/shell/manager_setup.h"
#include "app/shell/start_checks.h"
#include "codec/field_codec.h"
#include "config/ini_config.h"
#include "log/logger.h"
#include "log/messages.h"
#include "platform/app_folder.h"

namespace meridox::cli {

void ConsoleNotices::Notify(jobs::TNoticeKind kind, std::string_view text,
                            std::chrono::milliseconds /*time_out*/) {
  const std::string_view title =
      kind == jobs::TNoticeKind::nkError ? msg::sError : msg::sInformation;
  // One notice, one line: an ECR text with a line break must not split it.
  std::string line = std::string(title) + ": ";
  // A run of line breaks such as "\r\n" becomes one space: "A\r\nB" prints as "A B".
  bool in_break = false;
  for (char c : text) {
    const bool is_break = c == '\r' || c == '\n';
    if (is_break && !in_break)
      line += ' ';
    if (!is_break)
      line += c;
    in_break = is_break;
  }
  console_.Line(line);
}

Bridge::Bridge(std::string home, ConsoleLines& console, BridgeTuning tuning, platform::Clock& clock)
    : home_(platform::WithTrailingDelimiter(home)),
      console_(console),
      tuning_(std::move(tuning)),
      clock_(clock) {}

Bridge::~Bridge() {
  // Stops the worker before the members it uses (manager, router, prompts, logger) are destroyed.
  StopWorker();
}

bool Bridge::Open(std::string& error) {
  try {
    // The path is set and the single config released before reading, so the read comes from this
    // bridge's folder.
    SetAppPath(home_);
    FreeConfig();  // bind the single instance to this folder
    TIniConfig& config = GetConfig();
    config.ReadConfig();
    // A bridge that cannot reach its ECR or folder is refused now, not left watching.
    if (const auto refusal = app::CheckStartSettings(config)) {
      error = *refusal;
      return false;
    }

    logger_ = std::make_unique<TLogger>(home_ + "Log", TLogShower{}, clock_);
    codec_ = std::make_unique<codec::TccEncode>();
    notices_ = std::make_unique<ConsoleNotices>(console_);
    prompts_ = std::make_unique<OperatorPrompts>(
        clock_,
        [this](const std::string& text) { console_.Line(std::string(msg::sError) + ": " + text); },
        tuning_.dialog_tick, tuning_.dialog_limit);
    router_ = std::make_unique<app::TPromptRouter>(*prompts_);

    jobs::TManagerServices services;
    services.Codec = codec_.get();
    services.Logger = logger_.get();
    services.Config = &config;
    services.Notices = notices_.get();
    services.Prompts = router_.get();
    services.Clock = &clock_;
    // An empty journal path in the tuning falls back to Jobs.journal in the program folder.
    jobs::TManagerOptions options = tuning_.manager;
    if (options.JournalFile.empty())
      options.JournalFile = home_ + "Jobs.journal";
    manager_ = std::make_unique<jobs::TManager>(services, options);
    runner_ = std::make_unique<app::TOperationRunner>(*manager_, router_.get());
    app::ConfigureManager(*manager_, config);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

std::string Bridge::WatchedFolder() const {
  return GetConfig().SourceDataPath();
}

void Bridge::StartWorker() {
  // Does nothing before a successful Open or when already started, so calling it twice starts one
  // worker.
  if (!manager_ || started_)
    return;
  manager_->Start();
  started_ = true;
}

void Bridge::StopWorker() {
  if (!manager_ || !started_)
    return;
  // Terminate asks the worker to end and WaitFor blocks until it has, so started_ is cleared only
  // once it is gone.
  manager_->Terminate();
  manager_->WaitFor();
  started_ = false;
}

bool Bridge::RunOperation(Command operation, Questioner* questioner, std::string& text) {
  const app::TOperationOutcome outcome =
      RunAsked(*runner_, operation, questioner, clock_, tuning_.dialog_tick, tuning_.dialog_limit);
  text = outcome.Message;
  return outcome.Ok;
}

}  // namespace meridox::cli
