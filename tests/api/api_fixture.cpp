#include "api_fixture.h"

#include <regex>
#include <thread>

#include "app/cli/control.h"
#include "config/ini_config.h"
#include "platform/atomic_file.h"
#include "platform/utf8_path.h"

namespace meridox::api::testing {

namespace fs = std::filesystem;

BridgeUnderTest::BridgeUnderTest(std::uint16_t ecr_port, int api_port) {
  fs::create_directories(Watched());
  TIniConfig config(platform::Utf8FromPath(dir_.path() / "Config.ini"));
  config.ReadConfig();
  config.SetConnKind(1);
  config.SetHost("127.0.0.1");
  config.SetPort(ecr_port);
  config.SetSourceDataPath(platform::Utf8FromPath(Watched()));
  config.SetAnswerPath(platform::Utf8FromPath(Answers()));
  config.SetDecimalType(0);
  config.SetInEncodingName("1253");
  config.SetOutEncodingName("1253");
  config.WriteConfig();
  std::string text = meridox::testing::ReadFileText(dir_.path() / "Config.ini");
  text += "[Api]\r\nEnabled=1\r\nBind=127.0.0.1\r\nPort=" + std::to_string(api_port) +
          "\r\nToken=" + kToken + "\r\nAllowOrigins=" + kListedOrigin + ", http://127.0.0.1:1\r\n";
  EXPECT_FALSE(platform::WriteFileAtomically(dir_.path() / "Config.ini", text));
}

void BridgeUnderTest::UseEcrPort(std::uint16_t ecr_port) const {
  // The rewrite keeps the [Api] section as it is.
  TIniConfig config(platform::Utf8FromPath(dir_.path() / "Config.ini"));
  config.ReadConfig();
  config.SetPort(ecr_port);
  config.WriteConfig();
}

BridgeUnderTest::~BridgeUnderTest() {
  Stop();
}

std::string BridgeUnderTest::Output() const {
  return meridox::testing::ReadFileText(dir_.path() / ("run" + std::to_string(starts_) + ".out"));
}

bool BridgeUnderTest::Start(bool expect_api) {
  ++starts_;
  const fs::path output = dir_.path() / ("run" + std::to_string(starts_) + ".out");
  std::string error;
  child_ = meridox::testing::ChildProcess::Start(
      meridox::testing::ProgramPath(meridox::testing::kBridgeProgram),
      {"run", "--home", platform::Utf8FromPath(dir_.path())}, output, &error);
  if (!child_) {
    ADD_FAILURE() << error;
    return false;
  }
  if (!expect_api) {
    const bool watching = meridox::testing::WaitForText(output, "watching", 60s);
    EXPECT_TRUE(watching) << Output();
    return watching;
  }
  if (!meridox::testing::WaitForText(output, "API at http://127.0.0.1:", 60s)) {
    ADD_FAILURE() << "the API did not start:\n" << Output();
    return false;
  }
  std::smatch match;
  const std::string text = Output();
  if (!std::regex_search(text, match, std::regex("API at http://127\\.0\\.0\\.1:([0-9]+)/"))) {
    ADD_FAILURE() << text;
    return false;
  }
  api_port_ = std::stoi(match[1].str());
  return true;
}

void BridgeUnderTest::Kill() {
  if (!child_)
    return;
  child_->Kill();
  int code = 0;
  child_->Wait(20s, code);
  child_.reset();
}

void BridgeUnderTest::Stop() {
  if (!child_)
    return;
  if (meridox::testing::kStopBySignal)
    child_->RequestStop();
  else
    cli::RequestRemoteStop(dir_.path());
  int code = 0;
  if (!child_->Wait(30s, code))
    child_->Kill();
  child_.reset();
}

namespace {

HttpReply Convert(const httplib::Result& result) {
  HttpReply reply;
  if (!result)
    return reply;
  reply.status = result->status;
  reply.headers = result->headers;
  reply.text = result->body;
  reply.body = json::parse(result->body, nullptr, false);
  return reply;
}

httplib::Headers WithToken(bool with_token, const httplib::Headers& extra) {
  httplib::Headers headers = extra;
  if (with_token)
    headers.emplace("Authorization", std::string("Bearer ") + kToken);
  return headers;
}

std::unique_ptr<httplib::Client> ClientFor(int port) {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
  client->set_connection_timeout(10s);
  client->set_read_timeout(90s);
  client->set_write_timeout(30s);
  client->set_tcp_nodelay(true);
  return client;
}

}  // namespace

HttpReply BridgeUnderTest::Get(const std::string& path, bool with_token,
                               const httplib::Headers& extra) const {
  return Convert(ClientFor(api_port_)->Get(path, WithToken(with_token, extra)));
}

HttpReply BridgeUnderTest::Post(const std::string& path, const std::string& body, bool with_token,
                                const httplib::Headers& extra) const {
  return Convert(
      ClientFor(api_port_)->Post(path, WithToken(with_token, extra), body, "application/json"));
}

HttpReply BridgeUnderTest::Options(const std::string& path, const httplib::Headers& headers) const {
  return Convert(ClientFor(api_port_)->Options(path, headers));
}

HttpReply BridgeUnderTest::Submit(const std::string& id, const std::vector<std::string>& lines,
                                  int wait_seconds) const {
  const std::string path =
      "/api/v1/jobs" + (wait_seconds > 0 ? "?wait=" + std::to_string(wait_seconds) : "");
  return Post(path, json{{"id", id}, {"lines", lines}}.dump());
}

void BridgeUnderTest::DropFile(const std::string& name, const std::string& text) const {
  EXPECT_FALSE(platform::WriteFileAtomically(Watched() / name, text));
}

std::vector<fs::path> BridgeUnderTest::AnswerFiles() const {
  std::vector<fs::path> found;
  std::error_code error;
  if (!fs::exists(Answers(), error))
    return found;
  for (const auto& entry : fs::recursive_directory_iterator(Answers(), error))
    if (entry.path().extension() == ".Ans")
      found.push_back(entry.path());
  return found;
}

std::vector<std::vector<std::uint8_t>> Payloads(const std::vector<ecrsim::ReceivedRequest>& all) {
  std::vector<std::vector<std::uint8_t>> out;
  for (const auto& request : all)
    if (request.command_id != kStatusId)
      out.push_back(request.payload);
  return out;
}

}  // namespace meridox::api::testing
