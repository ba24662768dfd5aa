/*
 * Runs the API beside the worker. Start reads the Api section, makes and saves a token when none
 * is set, opens the job store in the program folder, hooks exchange metrics onto the link and
 * attaches the store to the manager, then starts the server. Every failure along that path goes
 * through Say, and Start returns without throwing. Stop ends only the server; the destructor also
 * undoes the hooks on the manager once a store exists.
 */
#include "api/api_host.h"

#include <exception>
#include <random>

#include "api/api_messages.h"
#include "api/exchange_metrics.h"
#include "config/ini_config.h"
#include "jobs/job_runner.h"
#include "jobs/job_store.h"
#include "jobs/manager.h"
#include "jobs/notice_sink.h"
#include "log/logger.h"
#include "log/messages.h"

namespace meridox::api {

// Each random_device value yields 8 hex digits, lowest nibble first, and four values fill the 32.
// For example, 0x1234abcd gives "dcba4321".
std::string MakeApiToken() {
  std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  while (token.size() < 32) {
    const unsigned value = device();
    for (int shift = 0; shift < 32 && token.size() < 32; shift += 4)
      token += kHex[(value >> shift) & 0xFu];
  }
  return token;
}

TApiHost::TApiHost(TApiHostServices services) : services_(std::move(services)) {}

// The server is stopped before the hooks are cleared. The hooks are undone only when store_
// exists, which Start creates before setting any of them.
TApiHost::~TApiHost() {
  Stop();
  if (store_ && services_.Manager != nullptr) {
    services_.Manager->SetJobStore(nullptr);
    services_.Manager->State().SetFileObserver(nullptr);
    services_.Manager->Link().SetOnExchange(nullptr);
  }
}

// Each message goes to the log and, when a sink exists, also to the shop as a one-second notice.
void TApiHost::Say(const std::string& text, bool error) {
  LogTo(services_.Logger, text, error ? llError : llInfor);
  if (services_.Notices != nullptr)
    services_.Notices->Notify(error ? jobs::TNoticeKind::nkError : jobs::TNoticeKind::nkInformation,
                              text, std::chrono::milliseconds(1000));
}

std::string TApiHost::Address() const {
  return address_;
}

void TApiHost::Start() {
  // A second call does nothing once a store exists. Without a manager or a config it does nothing
  // at all.
  if (store_ || services_.Manager == nullptr || services_.Config == nullptr)
    return;
  try {
    TApiSettings settings = services_.Config->ReadApi();
    if (!settings.Enabled) {
      LogTo(services_.Logger, msg::sApiDisabled, llInfor);
      return;
    }
    if (settings.Token.empty()) {
      // If saving fails, the generated token still serves this run; the failure is said as an
      // error.
      settings.Token = MakeApiToken();
      try {
        services_.Config->WriteApiToken(settings.Token);
      } catch (const std::exception& e) {
        Say(meridox::msg::Format(msg::sApiTokenNotSaved, e.what()), true);
      }
    }
    const std::string store_file = services_.Home + "Api.jobs";
    platform::Clock& clock =
        services_.Clock != nullptr ? *services_.Clock : platform::SystemClock();
    try {
      // A store that cannot be opened returns before any hook is set, so the manager is left as it
      // was.
      store_ = std::make_unique<jobs::TJobStore>(store_file, clock);
    } catch (const std::exception& e) {
      Say(meridox::msg::Format(msg::sApiStoreFailed, store_file.c_str(), e.what()), true);
      return;
    }
    exchanges_ = std::make_unique<TExchangeMetrics>();
    // The lambda keeps a plain pointer into exchanges_, which the host owns; the destructor clears
    // the hook.
    services_.Manager->Link().SetOnExchange(
        [metrics = exchanges_.get()](const link::TExchangeRecord& r) { metrics->Record(r); });
    // Attached whether or not the server starts: jobs accepted before a restart still run.
    jobs::AttachJobStore(*services_.Manager, *store_);

    TApiServices api;
    api.Store = store_.get();
    api.State = &services_.Manager->State();
    api.Exchanges = exchanges_.get();
    api.Operations = services_.Operations;
    api.Version = services_.Version;
    api.WatchedFolder = services_.WatchedFolder;
    auto server = std::make_unique<TApiServer>(settings, std::move(api));
    const std::string host =
        settings.Bind.find(':') != std::string::npos ? "[" + settings.Bind + "]" : settings.Bind;
    std::string error;
    // On failure the store stays attached but server_ stays empty, so Serving() is false and
    // Address() is empty.
    if (!server->Start(error)) {
      const std::string where = "http://" + host + ":" + std::to_string(settings.Port) + "/";
      Say(meridox::msg::Format(msg::sApiNotStarted, where.c_str(), error.c_str()), true);
      return;
    }
    // The address uses the port actually bound, which differs from the settings when they ask for
    // port 0.
    address_ = "http://" + host + ":" + std::to_string(server->Port()) + "/";
    server_ = std::move(server);
    if (!IsLoopbackAddress(settings.Bind))
      LogTo(services_.Logger, meridox::msg::Format(msg::sApiOutsideLoopback, address_.c_str()),
            llWarning);
    LogTo(services_.Logger, meridox::msg::Format(msg::sApiServing, address_.c_str()), llInfor);
  } catch (const std::exception& e) {
    // Catches anything thrown earlier, for example by ReadApi, and reports it with "-" for the
    // address.
    Say(meridox::msg::Format(msg::sApiNotStarted, "-", e.what()), true);
  }
}

// Calling this again is harmless; resetting server_ makes Serving() false.
void TApiHost::Stop() {
  if (server_)
    server_->Stop();
  server_.reset();
}

}  // namespace meridox::api
