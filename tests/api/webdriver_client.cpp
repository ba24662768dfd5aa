/*
 * Drives a headless Chromium through the chromedriver program by sending WebDriver commands as
 * HTTP requests with JSON bodies. Start checks that both programs exist, launches chromedriver on
 * a port it picks, reads that port from the driver's output and opens one browser session. Every
 * later call goes through Command, which needs port_ and usually session_ to be set. Find returns
 * an element id, and Click, Type and Text take that id. Stop, which the destructor calls, deletes
 * the session and then ends the driver process.
 */
#include "webdriver_client.h"

#include <httplib.h>

#include <chrono>
#include <regex>

namespace meridox::api::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The key under which WebDriver hands out an element.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

std::string Describe(const httplib::Result& result) {
  // A falsy Result means no HTTP reply came at all, so there is no status or body to show.
  if (!result)
    return "no answer from chromedriver (" + httplib::to_string(result.error()) + ")";
  return "chromedriver answered " + std::to_string(result->status) + ": " + result->body;
}

}  // namespace

std::unique_ptr<WebDriver> WebDriver::Start(int width, int height, std::string* error) {
  // Both paths are checked before anything is started, so a missing program costs no child
  // process.
  for (const char* program : {kChromeDriverProgram, kChromiumProgram})
    if (!fs::exists(program)) {
      *error = std::string(program) +
               " is missing: run scripts/setup.sh (it installs Debian's chromium and "
               "chromium-driver)";
      return nullptr;
    }
  // Any early return below destroys this object, and its destructor's Stop ends a driver that was
  // already launched.
  std::unique_ptr<WebDriver> driver(new WebDriver());
  const fs::path output = driver->dir_.path() / "chromedriver.out";
  // Port 0: the driver takes a free one and says which. Without an allow-list of addresses
  // it listens on loopback only (an allow-list would open it to every interface).
  driver->driver_ =
      meridox::testing::ChildProcess::Start(kChromeDriverProgram, {"--port=0"}, output, error);
  if (!driver->driver_)
    return nullptr;
  if (!meridox::testing::WaitForText(output, "started successfully on port", 60s)) {
    *error = "chromedriver did not start:\n" + meridox::testing::ReadFileText(output);
    return nullptr;
  }
  std::smatch match;
  const std::string said = meridox::testing::ReadFileText(output);
  // WaitForText only said the phrase appeared, so the whole output is read again to capture the
  // digits after it.
  if (!std::regex_search(said, match, std::regex("started successfully on port ([0-9]+)"))) {
    *error = "chromedriver did not name its port:\n" + said;
    return nullptr;
  }
  driver->port_ = std::stoi(match[1].str());

  // Headless as root (no sandbox), with a profile of its own that goes with the test.
  const json args = {"--headless=new",
                     "--no-sandbox",
                     "--disable-gpu",
                     "--disable-dev-shm-usage",
                     "--no-first-run",
                     "--no-default-browser-check",
                     "--lang=el-GR",
                     "--user-data-dir=" + (driver->dir_.path() / "profile").string(),
                     "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
  const json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"browserName", "chrome"},
          {"goog:chromeOptions", {{"binary", kChromiumProgram}, {"args", args}}}}}}}};
  json session;
  // The new-session reply's "value" carries the id that every later path embeds.
  if (!driver->Command("POST", "/session", capabilities, &session) ||
      !session.contains("sessionId")) {
    *error = "chromium did not start: " + driver->last_error_ + "\n" +
             meridox::testing::ReadFileText(output);
    return nullptr;
  }
  driver->session_ = session["sessionId"].get<std::string>();
  return driver;
}

WebDriver::~WebDriver() {
  Stop();
}

bool WebDriver::Stop() {
  // Once driver_ is reset, a second Stop (for example from the destructor) does nothing and
  // reports true.
  if (!driver_)
    return true;
  bool ended = true;
  if (!session_.empty())
    ended = Command("DELETE", "/session/" + session_, json::object());
  session_.clear();
  driver_->RequestStop();
  int code = 0;
  // The driver gets up to 20 seconds to exit on its own before it is killed.
  if (!driver_->Wait(20s, code))
    driver_->Kill();
  driver_.reset();
  // The result only reflects the session delete; the process is ended either way.
  return ended;
}

bool WebDriver::Command(const std::string& method, const std::string& path, const json& body,
                        json* value) {
  // A fresh client per command, always on loopback at the port Start parsed.
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(10s);
  client.set_read_timeout(120s);  // starting the browser under the sanitizers is slow
  client.set_write_timeout(30s);
  const std::string text = body.dump();
  // GET and DELETE send no body, so `body` only matters for POST.
  httplib::Result result = method == "GET" ? client.Get(path)
                           : method == "DELETE"
                               ? client.Delete(path)
                               : client.Post(path, text, "application/json; charset=utf-8");
  // Any status other than 200 counts as failure, including WebDriver's own error replies.
  if (!result || result->status != 200) {
    last_error_ = method + " " + path + ": " + Describe(result);
    return false;
  }
  // Parsing with exceptions off yields a discarded value on bad JSON instead of throwing.
  const json answer = json::parse(result->body, nullptr, false);
  if (answer.is_discarded() || !answer.contains("value")) {
    last_error_ = method + " " + path + ": not a WebDriver answer: " + result->body;
    return false;
  }
  if (value != nullptr)
    *value = answer["value"];
  return true;
}

bool WebDriver::Navigate(const std::string& url) {
  return Command("POST", "/session/" + session_ + "/url", {{"url", url}});
}

std::string WebDriver::Find(const std::string& css) {
  json element;
  if (!Command("POST", "/session/" + session_ + "/element",
               {{"using", "css selector"}, {"value", css}}, &element))
    return "";
  // A reply without the element key leaves "" as the id, which Click, Type and Text then turn into
  // a plain failure.
  if (!element.is_object() || !element.contains(kElementKey)) {
    last_error_ = "no element for " + css + ": " + element.dump();
    return "";
  }
  return element[kElementKey].get<std::string>();
}

bool WebDriver::Click(const std::string& element) {
  // An empty id from a failed Find short-circuits here, and no request is sent.
  return !element.empty() &&
         Command("POST", "/session/" + session_ + "/element/" + element + "/click", json::object());
}

bool WebDriver::Type(const std::string& element, const std::string& text) {
  return !element.empty() &&
         Command("POST", "/session/" + session_ + "/element/" + element + "/value",
                 {{"text", text}});
}

std::string WebDriver::Text(const std::string& element) {
  json text;
  if (element.empty() ||
      !Command("GET", "/session/" + session_ + "/element/" + element + "/text", json::object(),
               &text) ||
      !text.is_string())
    return "";
  return text.get<std::string>();
}

std::string WebDriver::TextOf(const std::string& css) {
  return Text(Find(css));
}

// A failed command returns JSON null, so a caller comparing the result with true or false sees no
// match.
json WebDriver::Execute(const std::string& script, const json& args) {
  json value;
  if (!Command("POST", "/session/" + session_ + "/execute/sync",
               {{"script", script}, {"args", args}}, &value))
    return nullptr;
  return value;
}

std::vector<std::uint8_t> WebDriver::Screenshot() {
  json picture;
  if (!Command("GET", "/session/" + session_ + "/screenshot", json::object(), &picture) ||
      !picture.is_string())
    return {};
  // The screenshot arrives as a base64 string in "value".
  return DecodeBase64(picture.get<std::string>());
}

std::vector<std::uint8_t> DecodeBase64(const std::string& text) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  // Each character adds 6 bits, and a byte is emitted whenever 8 or more are pending. For example,
  // four characters give 24 bits and so three bytes. Two characters followed by '=' give 12 bits,
  // so one byte is emitted and the 4 leftover bits are dropped.
  for (const char c : text) {
    if (c == '=')
      break;
    if (c == '\n' || c == '\r')
      continue;
    const std::size_t digit = kAlphabet.find(c);
    if (digit == std::string_view::npos)
      return {};
    // Old high bits shifted out of the 32-bit word never matter, since at most 13 pending bits are
    // read.
    bits = (bits << 6) | static_cast<std::uint32_t>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
    }
  }
  return bytes;
}

}  // namespace meridox::api::testing
