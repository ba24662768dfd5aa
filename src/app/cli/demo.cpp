/*
 * Runs a self-contained demonstration. It starts an ECR simulator on a local TCP port, creates a
 * fresh temporary program folder whose Config.ini points at that simulator, and opens a Bridge
 * whose worker answers sample command files. DropSamples writes the samples one at a time into the
 * watched folder and waits for each answer. RunDemo then prints the answer files and the
 * simulator's paper roll. With keep set the bridge runs on until a stop request; otherwise the
 * folder is deleted afterwards.
 */
#include "app/cli/demo.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <system_error>
#include <thread>

#include "config/ini_config.h"
#include "jobs/command_file.h"
#include "jobs/text_encoding.h"
#include "platform/atomic_file.h"
#include "platform/stop_request.h"
#include "platform/utf8_path.h"
#include "simulator.h"

namespace meridox::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct SampleFile {
  const char* name;
  const char* text;  // UTF-8; written in code page 1253 as the demo's POS would
};

// Amounts with "." (DecimalType 1). The third file pays with no receipt open: the ECR
// refuses it, and the answer file shows how a failure reads.
constexpr SampleFile kSamples[] = {
    {"1-receipt.txt",
     "SL/\xCE\x9A\xCE\x91\xCE\xA6\xCE\x95\xCE\xA3 \xCE\x95\xCE\x9B\xCE\x9B\xCE\x97\xCE\x9D\xCE\x99"
     "\xCE\x9A\xCE\x9F\xCE\xA3//2/1.80/1\r\n"
     "SL/\xCE\xA4\xCE\xA5\xCE\xA1\xCE\x9F\xCE\xA0\xCE\x99\xCE\xA4\xCE\x91/5201234567890/1/2.50/"
     "2\r\n"
     "SL/\xCE\x9D\xCE\x95\xCE\xA1\xCE\x9F 500ml//3/0.50/1\r\n"
     "TE/0.30\r\n"
     "CR/1/10.00\r\n"},
    {"2-refund.txt",
     "SL/\xCE\xA7\xCE\xA5\xCE\x9C\xCE\x9F\xCE\xA3 \xCE\xA0\xCE\x9F\xCE\xA1\xCE\xA4\xCE\x9F\xCE\x9A"
     "\xCE\x91\xCE\x9B\xCE\x99//2/3.00/1\r\n"
     "RF/\xCE\xA7\xCE\xA5\xCE\x9C\xCE\x9F\xCE\xA3 \xCE\xA0\xCE\x9F\xCE\xA1\xCE\xA4\xCE\x9F\xCE\x9A"
     "\xCE\x91\xCE\x9B\xCE\x99//1/3.00/1\r\n"
     "CR/1/3.00\r\n"},
    {"3-failing.txt", "CR/1/5.00\r\n"},
};

// The samples' code page, the same as the In and Out encodings written to the demo's settings;
// answers are decoded with it too.
const jobs::TTextEncoding kFileEncoding(jobs::TTextEncodingKind::te1253);

// The clock's tick count names the folder, so runs started at different moments get separate
// folders; creating in also creates the folder itself.
fs::path MakeDemoFolder() {
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  fs::path folder = fs::temp_directory_path() / ("meridox-demo-" + std::to_string(stamp));
  fs::create_directories(folder / "in");
  return folder;
}

// Finds .Ans files at any depth and sorts them by path for a stable printout. The error_code
// overloads make a missing or unreadable folder yield fewer files instead of throwing.
std::vector<fs::path> AnswerFiles(const fs::path& root) {
  std::vector<fs::path> found;
  std::error_code error;
  if (!fs::exists(root, error))
    return found;
  for (const auto& entry : fs::recursive_directory_iterator(root, error))
    if (entry.is_regular_file(error) && entry.path().extension() == ".Ans")
      found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

// The demo's Config.ini: the simulator over TCP, code page 1253, amounts with ".".
bool WriteDemoSettings(const fs::path& home, std::uint16_t port, std::ostream& err) {
  TIniConfig config(platform::Utf8FromPath(home / "Config.ini"));
  config.ReadConfig();
  config.SetConnKind(1);
  config.SetHost("127.0.0.1");
  config.SetPort(port);
  config.SetInEncodingName("1253");
  config.SetOutEncodingName("1253");
  config.SetSourceDataPath(platform::Utf8FromPath(home / "in"));
  config.SetAnswerPath(platform::Utf8FromPath(home / "Answer"));
  config.SetDecimalType(1);
  try {
    config.WriteConfig();
  } catch (const std::exception& e) {
    err << "demo: " << e.what() << '\n';
    return false;
  }
  return true;
}

// One file after the other, so the story reads in order: a receipt, a refund, a failure.
bool DropSamples(const fs::path& watched, const fs::path& answers, std::chrono::seconds answer_wait,
                 std::ostream& err) {
  // One deadline covers all samples, not one each. For example, with an answer_wait of 30 s, a
  // first answer after 25 s leaves 5 s for the other two.
  const auto deadline = std::chrono::steady_clock::now() + answer_wait;
  size_t dropped = 0;
  for (const SampleFile& sample : kSamples) {
    // The POS's file appears whole: the bridge must never see half a command file.
    if (platform::WriteFileAtomically(watched / sample.name, kFileEncoding.Encode(sample.text))) {
      err << "demo: cannot write " << sample.name << '\n';
      return false;
    }
    ++dropped;
    // Waits until there are at least as many answers as files dropped. A timeout or stop request
    // ends the wait without an error; RunDemo counts the answers afterwards.
    while (AnswerFiles(answers).size() < dropped && std::chrono::steady_clock::now() < deadline &&
           !platform::StopRequested())
      std::this_thread::sleep_for(100ms);
  }
  return true;
}

void PrintAnswers(const std::vector<fs::path>& found, std::ostream& out) {
  out << "\n--- answer files ---\n";
  for (const fs::path& file : found) {
    out << "[" << file.filename().string() << "]\n";
    try {
      // A file that cannot be read or decoded shows the exception's text in place of its content.
      out << kFileEncoding.Decode(jobs::ReadFileBytes(platform::Utf8FromPath(file))) << "\n";
    } catch (const std::exception& e) {
      out << e.what() << "\n";
    }
  }
}

}  // namespace

int RunDemo(const DemoOptions& options, std::ostream& out, std::ostream& err) {
  ecrsim::Simulator simulator;
  // The simulator is given 0 and reports the port it listens on; 0 back means it did not start.
  const std::uint16_t port = simulator.StartTcp(0);
  if (port == 0) {
    err << "demo: the ECR simulator did not start: " << simulator.LastError() << '\n';
    return 1;
  }
  const fs::path home = MakeDemoFolder();
  const fs::path watched = home / "in";
  const fs::path answers = home / "Answer";
  if (!WriteDemoSettings(home, port, err))
    return 1;
  out << "MERIDOX demo: ECR simulator on 127.0.0.1:" << port << ", program folder "
      << platform::Utf8FromPath(home) << "\n\n";

  ConsoleLines console(out);
  Bridge bridge(platform::Utf8FromPath(home), console, options.tuning);
  std::string error;
  if (!bridge.Open(error)) {
    err << "demo: " << error << '\n';
    return 1;
  }
  bridge.StartWorker();
  if (!DropSamples(watched, answers, options.answer_wait, err))
    return 1;
  const size_t expected = std::size(kSamples);
  // Taken before the keep loop, so answers to files dropped by hand later do not change the exit
  // code.
  const auto found = AnswerFiles(answers);
  PrintAnswers(found, out);
  out << "--- paper roll ---\n" << simulator.Paper().Text() << "--- end ---\n";

  if (options.keep) {
    out << "\nThe bridge keeps running. Drop command files into\n  "
        << platform::Utf8FromPath(watched)
        << "\n(code page 1253, amounts with '.'); answers appear under\n  "
        << platform::Utf8FromPath(answers) << "\nStop with Ctrl+C.\n"
        << std::flush;
    // Waits in one-second steps until a stop request arrives.
    while (!platform::WaitForStop(1s)) {
    }
  }
  // The worker stops before the folder it watches is removed.
  bridge.StopWorker();
  if (!options.keep) {
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
  // Example: with three samples and two answer files the message reads "only 2 of 3", and the exit
  // code is 1.
  if (found.size() < expected) {
    err << "demo: only " << found.size() << " of " << expected << " files were answered\n";
    return 1;
  }
  return 0;
}

}  // namespace meridox::cli
