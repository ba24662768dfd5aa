/*
 * Serves the HTTP API with cpp-httplib. The constructor parses the allowed origins and registers
 * every route on Impl; Start binds and runs the listen loop on its own thread; Stop sets a flag,
 * stops the server and joins that thread. Every request first passes PreRouting, which adds CORS
 * headers for listed origins, answers preflight OPTIONS itself and refuses guarded paths that lack
 * the right bearer token. Job routes go through the job store (submit, find, list, wait), status
 * and metrics read the bridge snapshot, and every error reply carries the same JSON error body.
 */
#include "api/api_server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "api/exchange_metrics.h"
#include "api/job_json.h"
#include "api/metrics_text.h"
#include "api/status_page.h"
#include "jobs/bridge_state.h"
#include "jobs/job_store.h"
#include "platform/listen_socket.h"
#include "platform/os_error.h"

namespace meridox::api {

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kJson = "application/json; charset=utf-8";
// Enough threads that clients holding a reply (?wait) do not block the status page.
constexpr std::size_t kServerThreads = 32;
// Sent as Retry-After with the 503 for a full queue.
constexpr int kRetryAfterSeconds = 5;

std::string Dump(const json& j) {
  // An ECR text that is not valid UTF-8 must not make the reply fail.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Every JSON reply goes through Dump, so invalid UTF-8 is replaced rather than thrown.
void Reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(Dump(body), kJson);
}

// Error replies share one body shape built by ErrorBody from a code and a message.
void Error(httplib::Response& res, int status, std::string_view code, std::string_view message) {
  res.status = status;
  res.set_content(ErrorBody(code, message), kJson);
}

// Splits on commas and trims spaces only, not tabs, dropping empty items. For example, " a.com ,
// ,b.com" gives {"a.com", "b.com"}, and empty text gives none. The <= also lets the loop look at
// the text after a final comma.
std::vector<std::string> SplitOrigins(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos)
      comma = text.size();
    std::string_view item = text.substr(start, comma - start);
    while (!item.empty() && item.front() == ' ')
      item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ')
      item.remove_suffix(1);
    if (!item.empty())
      out.emplace_back(item);
    start = comma + 1;
  }
  return out;
}

// Only /metrics and the /api/v1/ paths other than health are guarded. The status page "/" needs no
// token.
bool NeedsToken(const std::string& path) {
  if (path == "/metrics")
    return true;
  return path.rfind("/api/v1/", 0) == 0 && path != "/api/v1/health";
}

// The whole text must be a number. "10s", "" and "+5" fail, and so does a value too large for int.
std::optional<int> ParseInt(const std::string& text) {
  int value = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || p != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Why the lines are refused; empty when they are fine.
std::string CheckLines(const json& body, std::vector<std::string>& lines) {
  const auto it = body.find("lines");
  if (it == body.end())
    return "lines is missing";
  if (!it->is_array())
    return "lines must be an array of strings";
  if (it->empty())
    return "lines is empty";
  if (it->size() > kMaxJobLines)
    return "more than " + std::to_string(kMaxJobLines) + " lines";
  lines.reserve(it->size());
  for (const json& line : *it) {
    if (!line.is_string())
      return "lines must be an array of strings";
    const std::string& text = line.get_ref<const std::string&>();
    // A line break inside a line would make two lines of a command file.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return "a line holds a line break or a NUL character";
    lines.push_back(text);
  }
  return {};
}

// The three end states. Anything else is still waiting or running and is answered with 202.
bool IsFinished(const jobs::TJob& job) {
  return job.State == jobs::TJobState::jsDone || job.State == jobs::TJobState::jsFailed ||
         job.State == jobs::TJobState::jsInterrupted;
}

}  // namespace

// A length difference sets diff to 1 at the start, and the shorter text is read as zeros past its
// end. For example, "abc" against "abcd" still loops four times and returns false.
bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  // Every byte of the longer text is looked at whatever the difference.
  const std::size_t n = std::max(a.size(), b.size());
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff = static_cast<unsigned char>(diff | (x ^ y));
  }
  return diff == 0;
}

bool IsLoopbackAddress(std::string_view address) {
  return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

struct TApiServer::Impl {
  TApiSettings settings;
  TApiServices services;
  std::vector<std::string> origins;
  httplib::Server server;
  std::thread thread;
  // Set by Stop and read by WaitForJob, which lets held ?wait replies end early.
  std::atomic<bool> stopping{false};
  // 0 until Start binds, and again after a failed bind.
  int port = 0;

  // The header must be "Bearer " with a case-sensitive scheme, followed by at least one character.
  // "Bearer " alone is refused before any comparison.
  bool Authorized(const httplib::Request& req) const {
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view kBearer = "Bearer ";
    if (header.size() <= kBearer.size() || header.compare(0, kBearer.size(), kBearer) != 0)
      return false;
    return ConstantTimeEqual(std::string_view(header).substr(kBearer.size()), settings.Token);
  }

  // A request without an Origin header is never treated as allowed.
  bool OriginAllowed(const std::string& origin) const {
    return !origin.empty() && std::find(origins.begin(), origins.end(), origin) != origins.end();
  }

  // OPTIONS is answered before the token check, so a browser's preflight, which carries no token,
  // can succeed. The CORS headers are added first, so even a 401 to an allowed origin can be read
  // by the page.
  httplib::Server::HandlerResponse PreRouting(const httplib::Request& req, httplib::Response& res) {
    const std::string origin = req.get_header_value("Origin");
    const bool allowed = OriginAllowed(origin);
    if (allowed) {
      res.set_header("Access-Control-Allow-Origin", origin);
      res.set_header("Vary", "Origin");
    }
    if (req.method == "OPTIONS") {
      if (!allowed) {
        Error(res, 403, "origin_not_allowed", "this origin is not in AllowOrigins");
        return httplib::Server::HandlerResponse::Handled;
      }
      res.status = 204;
      res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
      res.set_header("Access-Control-Max-Age", "600");
      if (req.get_header_value("Access-Control-Request-Private-Network") == "true")
        res.set_header("Access-Control-Allow-Private-Network", "true");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (NeedsToken(req.path) && !Authorized(req)) {
      res.set_header("WWW-Authenticate", "Bearer");
      // The body, if any, is not read: the connection cannot be used again.
      res.set_header("Connection", "close");
      Error(res, 401, "unauthorized", "missing or wrong bearer token");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  }

  // Waits in slices so that Stop need not wait for a long ?wait.
  std::optional<jobs::TJob> WaitForJob(const std::string& id, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::optional<jobs::TJob> job = services.Store->Find(id);
    while (job.has_value() && !IsFinished(*job) && !stopping.load()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left <= 0ms)
        break;
      job = services.Store->WaitFinished(id, std::min<std::chrono::milliseconds>(left, 200ms));
    }
    return job;
  }

  // Checks run in order: wait, JSON, id, lines. The first fault answers 400, and nothing is
  // submitted until all pass. Without wait the reply holds the state at submission.
  void PostJob(const httplib::Request& req, httplib::Response& res) {
    int wait = 0;
    if (req.has_param("wait")) {
      const auto value = ParseInt(req.get_param_value("wait"));
      // The bound is kMaxWaitSeconds. The message text states it for the client.
      if (!value || *value < 0 || *value > kMaxWaitSeconds) {
        Error(res, 400, "bad_wait", "wait must be a whole number of seconds from 0 to 60");
        return;
      }
      wait = *value;
    }
    // Parsing without exceptions marks bad JSON as discarded instead of throwing.
    const json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
      Error(res, 400, "bad_json", "the body must be a JSON object");
      return;
    }
    const auto id = body.find("id");
    if (id == body.end() || !id->is_string() ||
        !jobs::IsValidJobId(id->get_ref<const std::string&>())) {
      Error(res, 400, "bad_id", "id must be 1 to 64 characters of A-Z a-z 0-9 . _ -");
      return;
    }
    std::vector<std::string> lines;
    if (const std::string why = CheckLines(body, lines); !why.empty()) {
      Error(res, 400, "bad_lines", why);
      return;
    }
    const std::string& job_id = id->get_ref<const std::string&>();
    const jobs::TSubmitResult result = services.Store->Submit(job_id, lines);
    // An existing job is answered like a newly accepted one, with that job's current state. Only a
    // different set of lines under the same id is a conflict.
    switch (result.Outcome) {
      case jobs::TSubmitOutcome::soConflict:
        Error(res, 409, "id_conflict", "a job with this id exists with other lines");
        return;
      case jobs::TSubmitOutcome::soQueueFull:
        res.set_header("Retry-After", std::to_string(kRetryAfterSeconds));
        Error(res, 503, "queue_full", "too many jobs are waiting; try again later");
        return;
      case jobs::TSubmitOutcome::soNotStored:
        Error(res, 500, "not_stored", "the job could not be stored: " + result.Error);
        return;
      case jobs::TSubmitOutcome::soAccepted:
      case jobs::TSubmitOutcome::soExisting:
        break;
    }
    std::optional<jobs::TJob> job = result.Job;
    if (wait > 0)
      job = WaitForJob(job_id, wait);
    // Falls back to the job from Submit, which the dereference below relies on for the two
    // outcomes that reach here.
    if (!job.has_value())
      job = result.Job;
    Reply(res, IsFinished(*job) ? 200 : 202, JobJson(*job));
  }

  void GetJob(const httplib::Request& req, httplib::Response& res) {
    // The id comes from the path's single segment and is not checked with IsValidJobId. Any
    // unknown id gets 404.
    const std::optional<jobs::TJob> job = services.Store->Find(req.matches[1].str());
    if (!job.has_value()) {
      Error(res, 404, "not_found", "no job with this id");
      return;
    }
    Reply(res, 200, JobJson(*job));
  }

  void ListJobs(const httplib::Request& req, httplib::Response& res) {
    std::size_t limit = kDefaultListLimit;
    if (req.has_param("limit")) {
      const auto value = ParseInt(req.get_param_value("limit"));
      // Values below 1 are refused, but values above kMaxListLimit are clamped rather than
      // refused. For example, limit=900 lists kMaxListLimit jobs.
      if (!value || *value < 1) {
        Error(res, 400, "bad_limit", "limit must be a whole number from 1 to 500");
        return;
      }
      limit = std::min<std::size_t>(static_cast<std::size_t>(*value), kMaxListLimit);
    }
    json list = json::array();
    for (const jobs::TJob& job : services.Store->Latest(limit))
      list.push_back(JobJson(job));
    Reply(res, 200, json{{"jobs", list}});
  }

  void Status(httplib::Response& res) {
    const jobs::TBridgeSnapshot state = services.State->Snapshot();
    json ecr;
    // Reachable is true only when the snapshot holds true. lastAnswerAt is null until some answer
    // has been recorded.
    ecr["reachable"] = state.EcrReachable == true;
    ecr["lastAnswerAt"] =
        state.LastAnswerAt ? json(IsoLocalTime(*state.LastAnswerAt)) : json(nullptr);
    ecr["lastError"] = state.LastError;
    json body;
    body["version"] = services.Version;
    body["ecr"] = ecr;
    body["queue"] = json{{"waiting", services.Store->Waiting()}};
    body["folder"] = json{{"watched", services.WatchedFolder}, {"waiting", state.WaitingFiles}};
    // runningOperation appears in the body only while an operation runs.
    if (!state.RunningOperation.empty())
      body["runningOperation"] = state.RunningOperation;
    Reply(res, 200, body);
  }

  void Operation(const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1].str();
    // Unknown names get 404 even when no handler exists. A known name without a handler gets 503,
    // and a handler's outcome is always a 200 whose ok field carries success.
    if (std::find(kOperationNames.begin(), kOperationNames.end(), name) == kOperationNames.end()) {
      Error(res, 404, "not_found", "no such operation");
      return;
    }
    if (!services.Operations) {
      Error(res, 503, "unavailable", "operations are not available in this program");
      return;
    }
    const TOperationOutcome outcome = services.Operations(name);
    Reply(res, 200, json{{"ok", outcome.Ok}, {"message", outcome.Message}});
  }

  void Metrics(httplib::Response& res) {
    TMetricsInput input;
    input.Jobs = services.Store->Counts();
    // Without exchange metrics, the metrics text is built from the other inputs only.
    if (services.Exchanges != nullptr)
      input.Exchanges = services.Exchanges->Snapshot();
    input.Bridge = services.State->Snapshot();
    input.QueueLength = services.Store->Waiting();
    res.status = 200;
    // The content type is the Prometheus text exposition format.
    res.set_content(MetricsText(input), "text/plain; version=0.0.4; charset=utf-8");
  }

  // Called once from the constructor, before Start binds. The pool of kServerThreads serves held
  // ?wait replies and other requests side by side.
  void Routes() {
    server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    server.set_payload_max_length(kMaxBodyBytes);
    // A connection carries at most 1000 requests before the server closes it.
    server.set_keep_alive_max_count(1000);
    // Small replies go out at once instead of waiting for the client's acknowledgement.
    server.set_tcp_nodelay(true);
    server.set_socket_options([](socket_t socket) {
      platform::MakeListenerExclusive(static_cast<std::intptr_t>(socket));
    });
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      return PreRouting(req, res);
    });
    // Only empty bodies are filled, so a body already set by Error in a handler is kept. A 404
    // here is an unknown route, and a 413 is a body over the payload limit.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
          if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
          switch (res.status) {
            case 404:
              Error(res, 404, "not_found", "no such resource");
              break;
            case 413:
              Error(res, 413, "too_large", "the body is larger than 1 MiB");
              break;
            default:
              Error(res, res.status, "bad_request", "the request cannot be served");
              break;
          }
          return httplib::Server::HandlerResponse::Handled;
        }));
    // A thrown std::exception becomes a 500 with its text; anything else keeps "internal error".
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
          std::string what = "internal error";
          try {
            if (error)
              std::rethrow_exception(error);
          } catch (const std::exception& e) {
            what = e.what();
          } catch (...) {
          }
          Error(res, 500, "internal", what);
        });
    // Health needs no token, so it can be probed without credentials.
    server.Get("/api/v1/health", [](const httplib::Request&, httplib::Response& res) {
      Reply(res, 200, json{{"status", "ok"}});
    });
    server.Post("/api/v1/jobs",
                [this](const httplib::Request& req, httplib::Response& res) { PostJob(req, res); });
    server.Get("/api/v1/jobs",
               [this](const httplib::Request& req, httplib::Response& res) { ListJobs(req, res); });
    // The pattern takes exactly one path segment as the id.
    server.Get(R"(/api/v1/jobs/([^/]+))",
               [this](const httplib::Request& req, httplib::Response& res) { GetJob(req, res); });
    server.Get("/api/v1/status",
               [this](const httplib::Request&, httplib::Response& res) { Status(res); });
    server.Post(
        R"(/api/v1/operations/([^/]+))",
        [this](const httplib::Request& req, httplib::Response& res) { Operation(req, res); });
    server.Get("/metrics",
               [this](const httplib::Request&, httplib::Response& res) { Metrics(res); });
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      // no-store keeps browsers from showing a stale copy of the page.
      res.set_header("Cache-Control", "no-store");
      res.set_content(std::string(StatusPageHtml()), "text/html; charset=utf-8");
    });
  }
};

TApiServer::TApiServer(TApiSettings settings, TApiServices services)
    : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
  impl_->services = std::move(services);
  // settings are moved in first because SplitOrigins reads them from impl_.
  impl_->origins = SplitOrigins(impl_->settings.AllowOrigins);
  impl_->Routes();
}

TApiServer::~TApiServer() {
  Stop();
}

// With port 0 the system picks the port, and bind_to_any_port returns it (not above 0 on failure);
// an explicit port is recorded as given. The listen loop runs on its own thread, so Port() is
// valid as soon as this returns true.
bool TApiServer::Start(std::string& error) {
  const std::string& host = impl_->settings.Bind;
  bool bound = false;
  if (impl_->settings.Port == 0) {
    impl_->port = impl_->server.bind_to_any_port(host);
    bound = impl_->port > 0;
  } else {
    bound = impl_->server.bind_to_port(host, impl_->settings.Port);
    impl_->port = impl_->settings.Port;
  }
  if (!bound) {
    const std::error_code code = platform::LastOsError();
    // Uses the OS error text when there is one, otherwise a fixed sentence.
    error = code ? platform::OsErrorText(code) : std::string("the address cannot be used");
    impl_->port = 0;
    return false;
  }
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  return true;
}

void TApiServer::Stop() {
  // The flag is set before the server stops, so handlers inside WaitForJob leave within one 200 ms
  // slice. join then waits for the listen loop to return, and a second call finds nothing to join.
  impl_->stopping.store(true);
  impl_->server.stop();
  if (impl_->thread.joinable())
    impl_->thread.join();
}

// 0 until bound, and after a failed Start.
int TApiServer::Port() const {
  return impl_->port;
}

}  // namespace meridox::api
