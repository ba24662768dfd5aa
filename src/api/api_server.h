// The local HTTP/JSON API beside the watched folder: jobs by id, the bridge's status, the
// five manual operations, metrics and a status page. It is one more way in to the same
// worker; nothing here talks to the ECR.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "config/ini_config.h"

namespace meridox::jobs {
class TJobStore;
class TBridgeState;
}  // namespace meridox::jobs

namespace meridox::api {

class TExchangeMetrics;

struct TOperationOutcome {
  bool Ok = false;
  std::string Message;
};

// The operations as the API names them.
inline constexpr std::array<std::string_view, 5> kOperationNames{"check", "close-receipt", "void",
                                                                 "x-report", "z-report"};

// Runs one manual operation by its API name, through the manager's lock.
using TOperationHandler = std::function<TOperationOutcome(std::string_view name)>;

struct TApiServices {
  jobs::TJobStore* Store = nullptr;             // required
  const jobs::TBridgeState* State = nullptr;    // required
  const TExchangeMetrics* Exchanges = nullptr;  // null: no exchange metrics
  TOperationHandler Operations;                 // empty: operations answer 503
  std::string Version;
  std::string WatchedFolder;
};

// Request limits.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
inline constexpr std::size_t kMaxJobLines = 10000;
inline constexpr int kMaxWaitSeconds = 60;
inline constexpr std::size_t kDefaultListLimit = 50;
inline constexpr std::size_t kMaxListLimit = 500;

class TApiServer {
 public:
  // Port 0 in the settings: any free port (Port() tells which).
  TApiServer(TApiSettings settings, TApiServices services);
  ~TApiServer();
  TApiServer(const TApiServer&) = delete;
  TApiServer& operator=(const TApiServer&) = delete;

  // Binds and serves on its own threads; false with the system's reason in `error`.
  bool Start(std::string& error);
  // Ends serving; requests holding a reply (?wait) end at once.
  void Stop();
  int Port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Equal in time independent of where the texts differ (the bearer token).
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// Whether the address is a loopback one ("127.x.x.x", "::1", "localhost").
bool IsLoopbackAddress(std::string_view address);

}  // namespace meridox::api
