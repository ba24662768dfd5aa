/*
 * Dispatches the command line: version and help print text, run starts a long-lived bridge, demo
 * runs the demo, and every other command runs one manual operation. A running bridge is recognised
 * by the lock file in the program folder; a manual operation is first sent to that bridge over its
 * control channel and only runs in this process when it can take the lock itself.
 */
#include "app/cli/cli_main.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/cli/bridge.h"
#include "app/cli/control.h"
#include "app/cli/demo.h"
#include "app/cli/options.h"
#include "app/cli/questioner.h"
#include "app/shell/program_api.h"
#include "app/shell/watch_lock.h"
#include "config/ini_config.h"
#include "platform/app_folder.h"
#include "platform/console.h"
#include "platform/folder_lock.h"
#include "platform/stop_request.h"
#include "platform/utf8_path.h"

namespace meridox::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kLockName = app::kProgramLockName;
constexpr std::string_view kAlreadyRunning = "App is already running!";

// An empty home option means the executable's folder; either way the result ends with a delimiter,
// so file names can be appended.
std::string HomeFolder(const Options& options) {
  return platform::WithTrailingDelimiter(options.home.empty() ? platform::ExecutableFolder()
                                                              : options.home);
}

bool EnsureFolder(const std::string& home, std::ostream& err) {
  std::error_code error;
  fs::create_directories(platform::PathFromUtf8(home), error);
  if (error) {
    err << "cannot use the program folder " << home << ": " << error.message() << '\n';
    return false;
  }
  return true;
}

// Answers the operator's questions with the headless policy, showing what happens.
class PolicyQuestioner final : public Questioner {
 public:
  explicit PolicyQuestioner(ConsoleLines& console) : console_(console) {}
  // Prints the question with the policy's answer appended, then returns that answer, so a
  // non-interactive run shows each decision.
  bool AskYesNo(std::string_view question, bool fallback) override {
    console_.Line(std::string(question) + (fallback ? " yes" : " no"));
    return fallback;
  }
  void Say(std::string_view text) override { console_.Line(text); }

 private:
  ConsoleLines& console_;
};

int RunBridge(const Options& options, std::ostream& out, std::ostream& err) {
  const std::string home = HomeFolder(options);
  if (!EnsureFolder(home, err))
    return 1;
  std::string error;
  // The lock object lives to the end of the function, keeping a second bridge or a local manual
  // operation off this folder while it runs.
  const auto lock = platform::TryLockFile(platform::PathFromUtf8(home) / kLockName, &error);
  if (!lock) {
    err << kAlreadyRunning << '\n';
    return 1;
  }
  ConsoleLines console(out);
  Bridge bridge(home, console);
  if (!bridge.Open(error)) {
    err << error << '\n';
    return 1;
  }
  std::unique_ptr<platform::FolderLock> watch_lock;
  if (!bridge.WatchedFolder().empty()) {
    watch_lock = app::LockWatchedFolder(bridge.WatchedFolder(), error);
    if (!watch_lock) {
      err << error << '\n';
      return 1;
    }
  }
  // Failing to start the control channel is reported but not fatal: the bridge still works the
  // folder and the API, only manual commands cannot reach it.
  ControlServer control(bridge);
  if (!control.Start(error))
    console.Line("Error: no control channel, manual operations cannot reach this bridge: " + error);
  if (bridge.WatchedFolder().empty()) {
    console.Line("Information: no watched folder is set (SourceDataPath in " + home +
                 "Config.ini): the bridge does not scan for command files");
  } else {
    console.Line("Information: watching " + bridge.WatchedFolder());
  }
  app::TProgramApiParts api_parts;
  api_parts.Manager = &bridge.Manager();
  api_parts.Config = &GetConfig();
  api_parts.Operations = &bridge.Operations();
  api_parts.Logger = bridge.Logger();
  api_parts.Notices = bridge.Notices();
  api_parts.Home = home;
  api_parts.WatchedFolder = bridge.WatchedFolder();
  app::TProgramApi api(api_parts);
  api.Start();
  if (api.Serving())
    console.Line("Information: API at " + api.Address());
  // The worker starts after the API is up and runs until a stop is requested; WaitForStop is
  // polled once a second until then.
  bridge.StartWorker();
  while (!platform::WaitForStop(1s)) {
  }
  // Shutdown goes in reverse: the API and control channel stop taking requests before the worker
  // is terminated.
  api.Stop();
  control.Stop();
  bridge.StopWorker();
  return 0;
}

int RunManual(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
  const std::string home = HomeFolder(options);
  if (!EnsureFolder(home, err))
    return 1;
  ConsoleLines console(out);
  TerminalQuestioner terminal(in, out);
  PolicyQuestioner policy(console);
  // A terminal asks the operator; piped or redirected input gets the headless policy instead.
  Questioner& questioner = platform::StdinIsInteractive() ? static_cast<Questioner&>(terminal)
                                                          : static_cast<Questioner&>(policy);
  const fs::path folder = platform::PathFromUtf8(home);
  std::string text;
  // A bridge that is starting may hold the lock a moment before it listens.
  for (int attempt = 0; attempt < 10; ++attempt) {
    switch (RunRemoteOperation(folder, options.command, questioner, text)) {
      case RemoteOutcome::kSucceeded:
        out << text << '\n';
        return 0;
      case RemoteOutcome::kFailed:
        out << text << '\n';
        return 1;
      case RemoteOutcome::kNoBridge:
        break;
    }
    std::string error;
    // No bridge answered: taking the lock means none runs, so the operation runs here under that
    // lock; failing to take it means a bridge holds the folder but is not listening yet.
    const auto lock = platform::TryLockFile(folder / kLockName, &error);
    if (lock) {
      Bridge bridge(home, console);
      if (!bridge.Open(error)) {
        err << error << '\n';
        return 1;
      }
      const bool ok = bridge.RunOperation(options.command, &questioner, text);
      out << text << '\n';
      return ok ? 0 : 1;
    }
    // Ten attempts 300 ms apart give a starting bridge about three seconds to open its control
    // channel.
    std::this_thread::sleep_for(300ms);
  }
  err << "the bridge on " << home << " holds the ECR but does not answer; try again\n";
  return 1;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err) {
  const ParseResult parsed = ParseArguments(args);
  // Bad arguments exit with 2 and the usage text, apart from the 0 or 1 of the commands
  // themselves.
  if (!parsed.ok) {
    err << "meridox: " << parsed.error << "\n\n" << UsageText();
    return 2;
  }
  const Options& options = parsed.options;
  switch (options.command) {
    case Command::kVersion:
      out << kVersionText << '\n';
      return 0;
    case Command::kHelp:
      out << UsageText();
      return 0;
    case Command::kRun:
      return RunBridge(options, out, err);
    case Command::kDemo: {
      DemoOptions demo;
      demo.keep = options.keep;
      return RunDemo(demo, out, err);
    }
    default:
      return RunManual(options, in, out, err);
  }
}

}  // namespace meridox::cli
