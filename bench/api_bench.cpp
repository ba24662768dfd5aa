// The API against the worker and the simulated register answering at once over loopback:
// a 5-line receipt posted with ?wait=10 to its reply (median and max over 200 jobs); the
// status requests per second 8 clients get while jobs run; and the jobs' lines per second
// with and without that load.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "api/api_server.h"
#include "codec/field_codec.h"
#include "config/ini_config.h"
#include "jobs/job_runner.h"
#include "jobs/job_store.h"
#include "jobs/manager.h"
#include "platform/utf8_path.h"
#include "simulator.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// The same token goes into the server's settings and into every client's bearer header, so each
// request to a token-guarded path passes the check.
constexpr const char* kToken = "benchbenchbenchbenchbenchbench12";

// Builds the whole stack for one run: a temporary folder, the simulator on a TCP port, a
// Config.ini that points the link at it, the manager with its journal, a job store attached to the
// manager, and the API server on a port the system picks.
struct Bench {
  Bench() {
    std::random_device random;
    // The random suffix keeps two runs from sharing a folder and its journal and job files.
    root = fs::temp_directory_path() / ("meridox-api-bench-" + std::to_string(random()));
    fs::create_directories(root);
    // A port of 0 means the simulator did not start; it makes ok false below.
    port = sim.StartTcp();
    // The file must be written before TIniConfig reads it; the settings name the loopback host and
    // the simulator's port.
    std::ofstream(root / "Config.ini", std::ios::binary)
        << "[System]\r\nConnKind=1\r\nHost=127.0.0.1\r\nPort=" << port << "\r\n";
    config =
        std::make_unique<meridox::TIniConfig>(meridox::platform::Utf8FromPath(root / "Config.ini"));
    config->ReadConfig();
    meridox::jobs::TManagerOptions options;
    options.JournalFile = meridox::platform::Utf8FromPath(root / "Jobs.journal");
    meridox::jobs::TManagerServices services;
    services.Codec = &codec;
    services.Config = config.get();
    manager = std::make_unique<meridox::jobs::TManager>(services, options);
    store = std::make_unique<meridox::jobs::TJobStore>(
        meridox::platform::Utf8FromPath(root / "Api.jobs"), meridox::platform::SystemClock());
    // The store is attached before manager->Start below, in the same order as TApiHost::Start, so
    // posted jobs reach the worker.
    meridox::jobs::AttachJobStore(*manager, *store);
    meridox::TApiSettings settings;
    // Port 0 makes TApiServer::Start bind to any free port; Client() reads the chosen one through
    // server->Port().
    settings.Port = 0;
    settings.Token = kToken;
    meridox::api::TApiServices api;
    api.Store = store.get();
    api.State = &manager->State();
    api.Version = "bench";
    server = std::make_unique<meridox::api::TApiServer>(settings, api);
    std::string error;
    // The server's error text is dropped; ok only says whether both the simulator and the server
    // came up. The manager starts either way.
    ok = port != 0 && server->Start(error);
    manager->Start();
  }
  // The server stops first, so no handler touches the store or the state while the manager ends.
  // The manager is terminated, waited for and destroyed before the store that was attached to it.
  ~Bench() {
    server->Stop();
    manager->Terminate();
    manager->WaitFor();
    manager.reset();
    store.reset();
    sim.Stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // Each call makes its own keep-alive connection. The 60 s read timeout is longer than ?wait=10,
  // so a held reply does not time out on the client.
  std::unique_ptr<httplib::Client> Client() const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
    client->set_tcp_nodelay(true);
    client->set_keep_alive(true);
    client->set_read_timeout(60s);
    client->set_bearer_token_auth(kToken);
    return client;
  }
  // Builds a body that passes PostJob's checks: four SL sales and one CR line, five in all, which
  // matches the 5 lines counted per job below.
  static std::string Receipt(const std::string& id) {
    return nlohmann::json{{"id", id},
                          {"lines",
                           {"SL/COLA//2/1,20/1", "SL/WATER//1/0,50/1", "SL/BREAD//1/1,10/1",
                            "SL/SALT//1/0,30/1", "CR/1/4,30"}}}
        .dump();
  }

  fs::path root;
  meridox::ecrsim::Simulator sim;
  std::uint16_t port = 0;
  std::unique_ptr<meridox::TIniConfig> config;
  meridox::codec::TccEncode codec;
  std::unique_ptr<meridox::jobs::TManager> manager;
  std::unique_ptr<meridox::jobs::TJobStore> store;
  std::unique_ptr<meridox::api::TApiServer> server;
  bool ok = false;
  // Gives each post a new id, so every post is a new job rather than one already in the store.
  int next_id = 0;
};

// One POST ?wait=10 per iteration; the counters give the median and the max.
void BM_PostReceiptWaitToReply(benchmark::State& state) {
  // A fresh stack per benchmark, so no jobs or journal carry over from another one.
  Bench bench;
  if (!bench.ok) {
    state.SkipWithError("no server or simulator");
    return;
  }
  auto client = bench.Client();
  std::vector<double> ms;
  // With manual time, each iteration counts only the round trip measured around the POST.
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto result =
        client->Post("/api/v1/jobs?wait=10", Bench::Receipt("r" + std::to_string(bench.next_id++)),
                     "application/json");
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // A 202 means the job had not finished within the 10 s wait; that, a non-200 status or a
    // failed request ends the benchmark.
    if (!result || result->status != 200) {
      state.SkipWithError("a job did not finish");
      return;
    }
    ms.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000.0);
  }
  // After sorting, ms[size / 2] is the median. For 200 values it is index 100, the upper of the
  // two middle ones.
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_PostReceiptWaitToReply)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Jobs posted back to back by 4 clients for 3 s, with state.range(0) clients asking the status
// at the same time: lines per second of the jobs and status requests per second.
void BM_JobsWithStatusLoad(benchmark::State& state) {
  Bench bench;
  if (!bench.ok) {
    state.SkipWithError("no server or simulator");
    return;
  }
  // 0 gives the jobs alone; 8 adds the status load.
  const int status_clients = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<long> lines{0};
    std::atomic<long> statuses{0};
    std::atomic<int> ids{0};
    std::vector<std::thread> threads;
    // Four job threads, each with its own client. They share the atomic ids, so their ids never
    // repeat.
    for (int i = 0; i < 4; ++i)
      threads.emplace_back([&] {
        auto client = bench.Client();
        while (!stop.load()) {
          const auto result = client->Post("/api/v1/jobs?wait=10",
                                           Bench::Receipt("j" + std::to_string(ids.fetch_add(1))),
                                           "application/json");
          // Only finished jobs count, each for its 5 lines.
          if (result && result->status == 200)
            lines += 5;
        }
      });
    // Status clients poll as fast as their replies come back; only 200 replies are counted.
    for (int i = 0; i < status_clients; ++i)
      threads.emplace_back([&] {
        auto client = bench.Client();
        while (!stop.load())
          if (const auto result = client->Get("/api/v1/status"); result && result->status == 200)
            ++statuses;
      });
    const auto start = Clock::now();
    std::this_thread::sleep_for(3s);
    // After the flag is set, join still waits for each request in flight, possibly a held ?wait
    // reply. The measured seconds therefore include that time and can exceed 3.
    stop.store(true);
    for (auto& thread : threads)
      thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["job_lines_per_s"] = static_cast<double>(lines.load()) / seconds;
    state.counters["status_per_s"] = static_cast<double>(statuses.load()) / seconds;
  }
}
// A single 3 s iteration per argument: 0 status clients as the baseline, then 8.
BENCHMARK(BM_JobsWithStatusLoad)->Arg(0)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// Google Benchmark's own main runs every registered benchmark.
BENCHMARK_MAIN();
