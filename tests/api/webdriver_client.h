// A small WebDriver client: Debian's chromedriver on a loopback port it picks, driving a
// headless Chromium with a profile of its own, over plain HTTP and JSON.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace meridox::api::testing {

// Where scripts/setup.sh puts them (Debian's chromium and chromium-driver).
inline constexpr const char* kChromeDriverProgram = "/usr/bin/chromedriver";
inline constexpr const char* kChromiumProgram = "/usr/bin/chromium";

class WebDriver {
 public:
  // Null with `error` set when the driver or the browser is missing or does not start.
  static std::unique_ptr<WebDriver> Start(int width, int height, std::string* error);
  ~WebDriver();  // ends the browser session and the driver
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  bool Navigate(const std::string& url);
  // The element the CSS selector finds first; "" when none.
  std::string Find(const std::string& css);
  bool Click(const std::string& element);
  bool Type(const std::string& element, const std::string& text);
  // The text as the browser renders it ("" for a hidden element).
  std::string Text(const std::string& element);
  // Find and Text in one: "" when there is no such element.
  std::string TextOf(const std::string& css);
  // Runs the script in the page (its `arguments` are `args`) and returns its value.
  nlohmann::json Execute(const std::string& script,
                         const nlohmann::json& args = nlohmann::json::array());
  // The visible part of the page as PNG.
  std::vector<std::uint8_t> Screenshot();

  // What went wrong in the latest failed call, for failure messages.
  const std::string& LastError() const { return last_error_; }

 private:
  WebDriver() = default;
  // One WebDriver command: true with the answer's "value", or false with last_error_ set.
  bool Command(const std::string& method, const std::string& path, const nlohmann::json& body,
               nlohmann::json* value = nullptr);
  bool Stop();

  meridox::testing::TempDir dir_;  // the driver's output and the browser's profile
  std::unique_ptr<meridox::testing::ChildProcess> driver_;
  int port_ = 0;
  std::string session_;
  std::string last_error_;
};

// The bytes of base64 text (WebDriver's screenshots); empty on a character outside it.
std::vector<std::uint8_t> DecodeBase64(const std::string& text);

}  // namespace meridox::api::testing
