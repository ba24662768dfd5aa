// The tray program serves the local HTTP API while it runs, as the headless bridge does:
// the window against the simulated register over TCP, an HTTP client of the test's own.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "api/api_messages.h"
#include "gui_fixture.h"
#include "log/messages.h"
#include "meridox_version.h"
#include "platform/utf8_path.h"
#include "simulator.h"
#include "temp_dir.h"

namespace meridox::app::win32::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

constexpr std::uint32_t kStatusId = 20000;
constexpr std::uint32_t kConnectId = 10000;
constexpr std::uint32_t kReportId = 30009;

const std::vector<std::string> kReceipt{"SL/COLA//2/1,20/1", "SL/WATER//1/0,50/1",
                                        "SL/BREAD//1/1,10/1", "SL/SALT//1/0,30/1", "CR/1/4,30"};

struct Reply {
  int status = 0;  // 0: no answer
  json body;
  std::string text;
};

// The window against the register, watching a folder of its own, its API on a free port.
class TrayApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_port_ = sim_.StartTcp();
    ASSERT_NE(sim_port_, 0) << sim_.LastError();
  }
  void TearDown() override { gui_.reset(); }

  // `api`: a whole [Api] section, empty for the harness's own (any free port).
  void Open(const std::string& api = {}) {
    gui_ = std::make_unique<GuiHarness>(
        "ConnKind=1\r\nHost=127.0.0.1\r\nPort=" + std::to_string(sim_port_) +
        "\r\nSourceDataPath=" + watch_.Utf8WithSlash() +
        "\r\nAnswerPath=" + answers_.Utf8WithSlash() + "\r\n" + api);
    ASSERT_NE(gui_->Window().Api(), nullptr);
  }

  int ApiPort() const {
    std::smatch match;
    const std::string address = gui_->Window().Api()->Address();
    if (!std::regex_match(address, match, std::regex(R"(http://127\.0\.0\.1:([0-9]+)/)")))
      return 0;
    return std::stoi(match[1].str());
  }

  // The request runs beside this thread, which handles the window's messages meanwhile
  // (the worker's notices reach the window while a job runs).
  Reply Send(const std::string& method, const std::string& path, bool with_token = true,
             const std::string& body = {}) {
    const int port = ApiPort();
    auto request = std::async(std::launch::async, [=] {
      httplib::Client client("127.0.0.1", port);
      client.set_connection_timeout(10s);
      client.set_read_timeout(90s);
      httplib::Headers headers;
      if (with_token)
        headers.emplace("Authorization", std::string("Bearer ") + kGuiApiToken);
      return method == "GET" ? client.Get(path, headers)
                             : client.Post(path, headers, body, "application/json");
    });
    EXPECT_TRUE(PumpUntil([&] { return request.wait_for(0s) == std::future_status::ready; }, 120s));
    const httplib::Result result = request.get();
    Reply reply;
    if (!result)
      return reply;
    reply.status = result->status;
    reply.text = result->body;
    reply.body = json::parse(result->body, nullptr, false);
    return reply;
  }

  Reply SubmitReceipt(const std::string& id) {
    return Send("POST", "/api/v1/jobs?wait=10", true, json{{"id", id}, {"lines", kReceipt}}.dump());
  }

  std::vector<std::filesystem::path> AnswerFiles() const {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(answers_.path(), error))
      if (entry.path().extension() == ".Ans")
        found.push_back(entry.path());
    return found;
  }

  ecrsim::Simulator sim_;
  std::uint16_t sim_port_ = 0;
  meridox::testing::TempDir watch_;
  meridox::testing::TempDir answers_;
  std::unique_ptr<GuiHarness> gui_;
};

struct AccessCase {
  const char* name;
  std::string path;
  bool with_token;
  int status;
};

TEST_F(TrayApiTest, HealthIsOpenAndEverythingElseNeedsTheToken) {
  Open();
  ASSERT_TRUE(gui_->Window().Api()->Serving()) << gui_->LogText();
  const std::vector<AccessCase> cases = {
      {"health without the token", "/api/v1/health", false, 200},
      {"status with the token", "/api/v1/status", true, 200},
      {"status without the token", "/api/v1/status", false, 401},
      {"jobs without the token", "/api/v1/jobs", false, 401},
      {"metrics without the token", "/metrics", false, 401},
  };
  for (const AccessCase& c : cases) {
    const Reply reply = Send("GET", c.path, c.with_token);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.text;
  }
  EXPECT_EQ(Send("GET", "/api/v1/health", false).body["status"], "ok");
  const Reply status = Send("GET", "/api/v1/status");
  EXPECT_EQ(status.body["version"], MERIDOX_VERSION_TEXT) << status.text;
  EXPECT_EQ(status.body["folder"]["watched"], watch_.Utf8WithSlash()) << status.text;
  EXPECT_TRUE(status.body["ecr"]["reachable"].is_boolean()) << status.text;
  // The address is written down where the shop can find it.
  EXPECT_NE(gui_->LogText().find("API at " + gui_->Window().Api()->Address()), std::string::npos);
}

TEST_F(TrayApiTest, AReceiptJobEndsDoneAndItsLinesReachTheRegister) {
  Open();
  ASSERT_TRUE(gui_->Window().Api()->Serving()) << gui_->LogText();
  const Reply reply = SubmitReceipt("tray-1");
  ASSERT_EQ(reply.status, 200) << reply.text;
  EXPECT_EQ(reply.body["state"], "done") << reply.text;
  EXPECT_EQ(reply.body["source"], "api");
  EXPECT_EQ(reply.body["confirmedLines"], 5) << reply.text;
  EXPECT_EQ(reply.body["answer"], "OK") << reply.text;
  // Each item once, in the order of the job.
  std::string sent;
  for (const ecrsim::ReceivedRequest& request : sim_.Requests())
    if (request.command_id != kStatusId)
      sent += std::string(request.payload.begin(), request.payload.end()) + '\n';
  std::size_t from = 0;
  for (const char* item : {"COLA", "WATER", "BREAD", "SALT"}) {
    const std::size_t at = sent.find(item, from);
    ASSERT_NE(at, std::string::npos) << item << " missing from:\n" << sent;
    EXPECT_EQ(sent.find(item, at + 1), std::string::npos) << item << " twice";
    from = at;
  }
  // No dialog of the window took part.
  EXPECT_TRUE(gui_->boxes.shown.empty());
  // Asked again, the finished job answers without running a second time.
  const std::size_t requests = sim_.Requests().size();
  const Reply again = Send("GET", "/api/v1/jobs/tray-1");
  EXPECT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.body["state"], "done") << again.text;
  EXPECT_EQ(sim_.Requests().size(), requests);
}

struct OperationCase {
  const char* operation;
  std::uint32_t command_id;  // a request the register must have received
};

// The API's operations run through the window's own runner, but ask the window nothing:
// the Z report's questions get the headless answers.
TEST_F(TrayApiTest, OperationsAnswerOkAndAskTheWindowNothing) {
  Open();
  ASSERT_TRUE(gui_->Window().Api()->Serving()) << gui_->LogText();
  const std::vector<OperationCase> cases = {{"check", kConnectId}, {"z-report", kReportId}};
  for (const OperationCase& c : cases) {
    sim_.ClearJournal();
    const Reply reply = Send("POST", std::string("/api/v1/operations/") + c.operation);
    ASSERT_EQ(reply.status, 200) << c.operation << ": " << reply.text;
    EXPECT_EQ(reply.body["ok"], true) << c.operation << ": " << reply.text;
    EXPECT_EQ(reply.body["message"], "OK") << c.operation;
    EXPECT_FALSE(sim_.RequestsOf(c.command_id).empty()) << c.operation;
    EXPECT_EQ(gui_->boxes.shown.size(), 0u) << c.operation;
  }
}

// The port is taken: the window says so once, names the address and the reason in its
// log, and goes on answering the folder.
TEST_F(TrayApiTest, ATakenPortIsSaidOnceAndTheFolderIsStillServed) {
  httplib::Server squatter;
  const int taken = squatter.bind_to_any_port("127.0.0.1");
  ASSERT_GT(taken, 0);
  Open("[Api]\r\nPort=" + std::to_string(taken) + "\r\nToken=" + kGuiApiToken + "\r\n");
  EXPECT_FALSE(gui_->Window().Api()->Serving());
  std::ofstream(watch_.path() / "still.txt", std::ios::binary)
      << "SL/STILL//1/1,00/1\r\nCR/1/1,00\r\n";
  ASSERT_TRUE(PumpUntil([&] { return AnswerFiles().size() == 1; }, 60s)) << gui_->LogText();

  const std::string address = "http://127.0.0.1:" + std::to_string(taken) + "/";
  const std::string said = meridox::msg::Format(api::msg::sApiNotStarted, address.c_str(), "");
  const std::string prefix = said.substr(0, said.find(address) + address.size() + 2);
  const auto about_api =
      std::count_if(gui_->tray.balloons.begin(), gui_->tray.balloons.end(),
                    [&](const Balloon& balloon) { return balloon.text.rfind(prefix, 0) == 0; });
  EXPECT_EQ(about_api, 1);
  for (const Balloon& balloon : gui_->tray.balloons)
    if (balloon.text.rfind(prefix, 0) == 0) {
      EXPECT_TRUE(balloon.error);
      // The system's reason follows the address.
      EXPECT_GT(balloon.text.size(), said.size()) << balloon.text;
    }
  const std::string log = gui_->LogText();
  EXPECT_NE(log.find(address), std::string::npos) << log;
  EXPECT_EQ(log.find("API at"), std::string::npos) << log;
}

}  // namespace
}  // namespace meridox::app::win32::testing
