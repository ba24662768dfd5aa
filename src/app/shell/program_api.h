// The local HTTP API as both programs run it beside their worker, wired once so that the
// window and the headless bridge cannot drift apart: the manager's services and settings,
// and the manual operations through the programs' shared runner, so an API call waits for
// the same lock as a button. Their questions get the headless answers: nobody sits at an
// API client to answer a dialog.
#pragma once

#include <memory>
#include <string>

#include "api/api_host.h"
#include "platform/clock.h"

namespace meridox {
class TLogger;
class TIniConfig;
namespace jobs {
class TManager;
class TNoticeSink;
class THeadlessPrompts;
}  // namespace jobs
}  // namespace meridox

namespace meridox::app {

class TOperationRunner;

struct TProgramApiParts {
  jobs::TManager* Manager = nullptr;       // required
  TIniConfig* Config = nullptr;            // required
  TOperationRunner* Operations = nullptr;  // required
  TLogger* Logger = nullptr;
  jobs::TNoticeSink* Notices = nullptr;
  std::string Home;                  // the program folder, with its trailing delimiter
  std::string WatchedFolder;         // empty when none is set
  platform::Clock* Clock = nullptr;  // null: the system clock
};

class TProgramApi {
 public:
  explicit TProgramApi(const TProgramApiParts& parts);
  // Detaches the API from the manager, whose worker must have ended.
  ~TProgramApi();
  TProgramApi(const TProgramApi&) = delete;
  TProgramApi& operator=(const TProgramApi&) = delete;

  // Before the worker starts; a failure is said once (notice and log line) and the
  // program goes on without the API.
  void Start() { host_.Start(); }
  // Before the worker ends: no request reaches the manager afterwards.
  void Stop() { host_.Stop(); }

  bool Serving() const { return host_.Serving(); }
  // "http://127.0.0.1:8787/" while serving, else empty.
  std::string Address() const { return host_.Address(); }

 private:
  // Declared before the host: its operations answer with these until the host is gone.
  std::unique_ptr<jobs::THeadlessPrompts> prompts_;
  api::TApiHost host_;
};

}  // namespace meridox::app
