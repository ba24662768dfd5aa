// The running bridge's control channel: other `meridox` processes hand it their manual
// operation so that the ECR is only ever used by the process that holds it. One request
// per connection, as lines:
//   client: OP <word>                       (check, close-receipt, void, x-report, z-report)
//   bridge: SAY <text>                      (information for the operator, any number)
//   bridge: ASK <question>  client: YES|NO  (the operator's answer)
//   bridge: DONE <0|1> <text>               (1 success; "OK" or the failure message)
// and "STOP", which ends the bridge as SIGTERM does.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/cli/bridge.h"
#include "app/cli/options.h"
#include "app/cli/questioner.h"
#include "platform/local_channel.h"

namespace meridox::cli {

class ControlServer {
 public:
  // Carries out one manual operation for a client, its questions going to `questioner`;
  // "OK" or the failure message in `text`. Runs on the server's thread.
  using OperationHandler =
      std::function<bool(Command operation, Questioner& questioner, std::string& text)>;

  explicit ControlServer(Bridge& bridge);
  // For any program that holds the folder's lock (the tray program too).
  ControlServer(std::filesystem::path folder, OperationHandler handler)
      : folder_(std::move(folder)), handler_(std::move(handler)) {}
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Listens for the bridge's folder and serves requests on a thread of its own.
  bool Start(std::string& error);
  void Stop();

 private:
  void Serve();
  void Handle(platform::LocalStream& stream);

  std::filesystem::path folder_;
  OperationHandler handler_;
  std::unique_ptr<platform::LocalServer> server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

enum class RemoteOutcome { kNoBridge, kSucceeded, kFailed };

// Hands the operation to the bridge running on `home`, relaying its questions to `local`.
RemoteOutcome RunRemoteOperation(const std::filesystem::path& home, Command operation,
                                 Questioner& local, std::string& text);

// Asks the bridge running on `home` to stop; false when none answered.
bool RequestRemoteStop(const std::filesystem::path& home);

}  // namespace meridox::cli
