// The headless bridge as a separate process serving the API on loopback, with the ECR
// simulator over loopback TCP, and an HTTP client of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "eventually.h"
#include "simulator.h"
#include "temp_dir.h"

namespace meridox::api::testing {

using namespace std::chrono_literals;
using json = nlohmann::json;
using meridox::testing::Eventually;

inline constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
inline constexpr const char* kListedOrigin = "http://127.0.0.1:5173";
inline constexpr std::uint32_t kStatusId = 20000;

struct HttpReply {
  int status = 0;  // 0: no answer
  json body;
  httplib::Headers headers;
  std::string text;
};

// One bridge process in its own folder.
class BridgeUnderTest {
 public:
  // `ecr_port`: where the bridge finds the ECR. `api_port`: 0 for any free one.
  BridgeUnderTest(std::uint16_t ecr_port, int api_port = 0);
  ~BridgeUnderTest();

  // Starts `meridox run` and waits until the API serves (or, with `expect_api` false,
  // until the folder is watched). False with the output in the failure message.
  bool Start(bool expect_api = true);
  void Kill();
  void Stop();
  // Points the bridge (stopped) at another ECR port for its next start.
  void UseEcrPort(std::uint16_t ecr_port) const;

  std::filesystem::path Home() const { return dir_.path(); }
  std::filesystem::path Watched() const { return dir_.path() / "in"; }
  std::filesystem::path Answers() const { return dir_.path() / "Answer"; }
  std::string Output() const;
  int ApiPort() const { return api_port_; }

  HttpReply Get(const std::string& path, bool with_token = true,
                const httplib::Headers& extra = {}) const;
  HttpReply Post(const std::string& path, const std::string& body, bool with_token = true,
                 const httplib::Headers& extra = {}) const;
  HttpReply Options(const std::string& path, const httplib::Headers& headers) const;
  // POST /api/v1/jobs with the id and lines.
  HttpReply Submit(const std::string& id, const std::vector<std::string>& lines,
                   int wait_seconds = 0) const;

  // Drops a command file into the watched folder, whole.
  void DropFile(const std::string& name, const std::string& text) const;
  std::vector<std::filesystem::path> AnswerFiles() const;

 private:
  meridox::testing::TempDir dir_;
  std::unique_ptr<meridox::testing::ChildProcess> child_;
  int api_port_ = 0;
  int starts_ = 0;
};

// The payloads of requests other than the status query, from the simulator, in order.
std::vector<std::vector<std::uint8_t>> Payloads(const std::vector<ecrsim::ReceivedRequest>& all);

}  // namespace meridox::api::testing
