// The API as a program runs it beside its worker: section "Api" of Config.ini, the token
// made at the first start, the job store attached to the worker, and the server. Nothing
// here may keep the folder from being served: every failure is said once (a notice and a
// log line) and the program goes on without the API.
#pragma once

#include <memory>
#include <string>

#include "api/api_server.h"
#include "platform/clock.h"

namespace meridox {
class TLogger;
class TIniConfig;
namespace jobs {
class TManager;
class TJobStore;
class TNoticeSink;
}  // namespace jobs
}  // namespace meridox

namespace meridox::api {

class TExchangeMetrics;

struct TApiHostServices {
  jobs::TManager* Manager = nullptr;  // required
  TIniConfig* Config = nullptr;       // required
  TLogger* Logger = nullptr;
  jobs::TNoticeSink* Notices = nullptr;
  TOperationHandler Operations;
  std::string Version;
  std::string Home;                  // the program folder: the job file lives there
  std::string WatchedFolder;         // for the status
  platform::Clock* Clock = nullptr;  // null: the system clock
};

class TApiHost {
 public:
  explicit TApiHost(TApiHostServices services);
  // Stops serving and detaches the store from the manager (whose worker must have ended).
  ~TApiHost();
  TApiHost(const TApiHost&) = delete;
  TApiHost& operator=(const TApiHost&) = delete;

  // Before the worker starts. Never throws.
  void Start();
  // Ends serving; the store stays attached until destruction.
  void Stop();

  bool Serving() const { return server_ != nullptr; }
  // "http://127.0.0.1:8787/" once serving, else empty.
  std::string Address() const;

 private:
  void Say(const std::string& text, bool error);

  TApiHostServices services_;
  std::unique_ptr<jobs::TJobStore> store_;
  std::unique_ptr<TExchangeMetrics> exchanges_;
  std::unique_ptr<TApiServer> server_;
  std::string address_;
};

// A random token of 32 hexadecimal digits.
std::string MakeApiToken();

}  // namespace meridox::api
