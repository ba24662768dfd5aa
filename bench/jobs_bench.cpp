// The job manager against the simulated register answering at once over loopback TCP:
// from a 20-line receipt file appearing in the watched folder to its answer file, split
// into the wait for the worker's next pass (3000 ms period) and the processing; and the
// processing alone, as lines per second. Pick-up: from a complete file dropped into the
// folder to its first request and to its answer, median and max, for 1- and 20-line files,
// with the period only (before) and with the folder watch (after); the idle worker's CPU
// share; the cost of the journal's records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec/field_codec.h"
#include "config/ini_config.h"
#include "jobs/command_file.h"
#include "jobs/execution_journal.h"
#include "jobs/manager.h"
#include "link/hecr_link.h"
#include "platform/utf8_path.h"
#include "simulator.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using meridox::TIniConfig;
using meridox::ecrsim::Simulator;
using meridox::jobs::TManager;
using meridox::jobs::TManagerOptions;
using meridox::jobs::TManagerServices;

constexpr int kLines = 20;

// 18 sales, a free text and the payment.
std::string Receipt() {
  std::string text;
  for (int i = 0; i < 18; ++i)
    text += "SL/ITEM " + std::to_string(i) + "//1/1,00/1\r\n";
  text += "CM/THANK YOU/SEE YOU/SOON\r\n";
  text += "CR/1/18,00\r\n";
  return text;
}

// A folder with a watched subfolder, answers and settings for one benchmark.
struct Bench {
  Bench() {
    std::random_device random;
    root = fs::temp_directory_path() / ("meridox-jobs-bench-" + std::to_string(random()));
    fs::create_directories(root / "in");
    port = sim.StartTcp();
    std::ofstream(root / "Config.ini", std::ios::binary)
        << "[System]\r\nConnKind=1\r\nHost=127.0.0.1\r\nPort=" << port << "\r\n";
    config = std::make_unique<TIniConfig>(meridox::platform::Utf8FromPath(root / "Config.ini"));
    config->ReadConfig();
  }
  ~Bench() {
    manager.reset();
    sim.Stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void Make(TManagerOptions options) {
    options.JournalFile = meridox::platform::Utf8FromPath(root / "Jobs.journal");
    TManagerServices services;
    services.Codec = &codec;
    services.Config = config.get();
    manager = std::make_unique<TManager>(services, options);
    manager->SetReceiptsDir(meridox::platform::Utf8FromPath(root / "in"));
    manager->SetAnswerDir(meridox::platform::Utf8FromPath(root / "answers"));
  }
  bool AnswerExists() const {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root / "answers", error), end; !error && it != end;
         it.increment(error))
      if (it->is_regular_file())
        return true;
    return false;
  }
  void ClearAnswers() const {
    std::error_code ignored;
    for (fs::directory_iterator it(root / "answers", ignored), end; !ignored && it != end;
         it.increment(ignored))
      for (const auto& file : fs::directory_iterator(it->path()))
        fs::remove(file.path(), ignored);
  }
  void PutReceipt(const std::string& text = Receipt()) const {
    const fs::path temp = root / "receipt.tmp";
    std::ofstream(temp, std::ios::binary) << text;
    fs::rename(temp, root / "in" / "receipt.txt");  // appears at once, complete
  }
  // When the register received the first request since its journal was cleared.
  std::optional<std::chrono::system_clock::time_point> FirstRequest() const {
    for (const auto& entry : sim.JournalEntries())
      if (entry.direction == meridox::ecrsim::Direction::kReceived)
        return entry.time;
    return std::nullopt;
  }

  fs::path root;
  Simulator sim;
  std::uint16_t port = 0;
  std::unique_ptr<TIniConfig> config;
  meridox::codec::TccEncode codec;
  std::unique_ptr<TManager> manager;
};

// The running worker with the real period: wall time from the file appearing to its
// answer, and the share of it spent waiting for the pass (until the status query that
// starts the file arrives at the register).
void BM_ReceiptFileToAnswer(benchmark::State& state) {
  Bench bench;
  if (bench.port == 0) {
    state.SkipWithError("no simulator");
    return;
  }
  bench.Make(TManagerOptions{});
  bench.manager->Start();
  double wait_total = 0;
  double processing_total = 0;
  // Files arrive at any moment of the worker's period, not in step with it.
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> phase_ms(0, 2999);
  for (auto _ : state) {
    bench.ClearAnswers();
    bench.sim.ClearJournal();
    const auto appeared = std::chrono::system_clock::now();
    bench.PutReceipt();
    while (!bench.AnswerExists())
      std::this_thread::sleep_for(200us);
    const auto answered = std::chrono::system_clock::now();
    // The pass begins with the status query before the file: the register's journal
    // stamps its arrival.
    auto started = answered;
    for (const auto& entry : bench.sim.JournalEntries()) {
      if (entry.direction == meridox::ecrsim::Direction::kReceived) {
        started = entry.time;
        break;
      }
    }
    const double total = std::chrono::duration<double>(answered - appeared).count();
    wait_total += std::chrono::duration<double>(started - appeared).count();
    processing_total += std::chrono::duration<double>(answered - started).count();
    state.SetIterationTime(total);
    // Past the pause after the file, then a random point of the next period.
    std::this_thread::sleep_for(600ms + std::chrono::milliseconds(phase_ms(random)));
  }
  bench.manager->Terminate();
  bench.manager->WaitFor();
  const double n = static_cast<double>(state.iterations());
  state.counters["wait_ms"] = 1000.0 * wait_total / n;
  state.counters["processing_ms"] = 1000.0 * processing_total / n;
}
BENCHMARK(BM_ReceiptFileToAnswer)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

// One pass over the folder holding the receipt, without the worker: the processing alone.
void BM_ProcessReceipt(benchmark::State& state) {
  Bench bench;
  if (bench.port == 0) {
    state.SkipWithError("no simulator");
    return;
  }
  TManagerOptions options;
  options.FilePause = 0ms;
  bench.Make(options);
  const std::string folder =
      bench.manager->AnswerDir() + "bench" + static_cast<char>(fs::path::preferred_separator);
  for (auto _ : state) {
    state.PauseTiming();
    bench.PutReceipt();
    state.ResumeTiming();
    bench.manager->ScanFiles(folder);
  }
  if (!bench.AnswerExists())
    state.SkipWithError("no answer written");
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ProcessReceipt)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double Max(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// A complete file dropped (renamed in) while the worker waits: to the first request on the
// wire (the status query that starts the file) and to the answer. Arg 0: lines (1 or 20);
// arg 1: 1 with the folder watch, 0 with the period alone (as before it).
void BM_DropToPickUp(benchmark::State& state) {
  Bench bench;
  if (bench.port == 0) {
    state.SkipWithError("no simulator");
    return;
  }
  const bool watch = state.range(1) != 0;
  TManagerOptions options;
  options.WatchFolder = watch;
  bench.Make(options);
  bench.manager->Start();
  const std::string text = state.range(0) == 1 ? std::string("CR/1/1,00\r\n") : Receipt();
  std::vector<double> to_request;
  std::vector<double> to_answer;
  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> phase_ms(0, 2999);
  std::this_thread::sleep_for(200ms);
  for (auto _ : state) {
    bench.ClearAnswers();
    bench.sim.ClearJournal();
    const auto dropped = std::chrono::system_clock::now();
    bench.PutReceipt(text);
    while (!bench.AnswerExists())
      std::this_thread::sleep_for(100us);
    const auto answered = std::chrono::system_clock::now();
    const auto started = bench.FirstRequest().value_or(answered);
    to_request.push_back(std::chrono::duration<double, std::milli>(started - dropped).count());
    to_answer.push_back(std::chrono::duration<double, std::milli>(answered - dropped).count());
    state.SetIterationTime(std::chrono::duration<double>(answered - dropped).count());
    // Past the pause after the file; with the period alone, files arrive at any moment
    // of it.
    std::this_thread::sleep_for(600ms + (watch ? std::chrono::milliseconds(phase_ms(random) % 100)
                                               : std::chrono::milliseconds(phase_ms(random))));
  }
  bench.manager->Terminate();
  bench.manager->WaitFor();
  state.counters["to_request_median_ms"] = Median(to_request);
  state.counters["to_request_max_ms"] = Max(to_request);
  state.counters["to_answer_median_ms"] = Median(to_answer);
  state.counters["to_answer_max_ms"] = Max(to_answer);
}
BENCHMARK(BM_DropToPickUp)
    ->ArgsProduct({{1, 20}, {0, 1}})
    ->ArgNames({"lines", "watch"})
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

// The idle worker's share of one core over 20 s (the whole process: the simulator idles
// too). Arg: 1 with the folder watch, 0 with the period alone.
void BM_IdleWorkerCpu(benchmark::State& state) {
  Bench bench;
  if (bench.port == 0) {
    state.SkipWithError("no simulator");
    return;
  }
  TManagerOptions options;
  options.WatchFolder = state.range(0) != 0;
  bench.Make(options);
  bench.manager->Start();
  std::this_thread::sleep_for(500ms);
  double share = 0;
  for (auto _ : state) {
    const std::clock_t cpu = std::clock();
    const auto wall = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(20s);
    const double used = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    share = 100.0 * used /
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  }
  bench.manager->Terminate();
  bench.manager->WaitFor();
  state.counters["cpu_percent"] = share;
}
BENCHMARK(BM_IdleWorkerCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The journal's records: the one that starts a file reaches the disk itself (fsync), the
// per-line ones (intent and confirmation) are written to the system only.
void BM_JournalRecords(benchmark::State& state) {
  const bool per_line = state.range(0) != 0;
  std::random_device device;
  const fs::path root =
      fs::temp_directory_path() / ("meridox-journal-bench-" + std::to_string(device()));
  fs::create_directories(root);
  {
    meridox::jobs::TExecutionJournal journal(
        meridox::platform::Utf8FromPath(root / "Jobs.journal"));
    meridox::jobs::TFileIdentity id{"/in/receipt.txt", 100, 1, 7};
    journal.Begin(id);
    int line = 0;
    for (auto _ : state) {
      if (per_line) {
        ++line;
        journal.Sending(id.Path, line);
        journal.LineAccepted(id.Path, line);
      } else {
        ++id.Hash;
        journal.Begin(id);
      }
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_JournalRecords)->ArgName("per_line")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
