/*
 * Checks at start that the configured link and watched folder can work, returning a refusal that
 * names the key and the value at the first check that fails. Host text is split on dots into
 * labels. If all labels are numeric they must form an IPv4 address; otherwise every label must be
 * a valid host-name label. On serial, the hook is asked whether the port exists, or the platform
 * when no hook is set.
 */
#include "app/shell/start_checks.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "config/ini_config.h"
#include "log/messages.h"
#include "platform/serial_port.h"
#include "platform/utf8_path.h"

namespace meridox::app {
namespace {

// There is always at least one label. "a..b" gives an empty middle label and a trailing dot gives
// an empty last one; both the digit test and IsHostLabel refuse an empty label.
std::vector<std::string> Labels(const std::string& host) {
  std::vector<std::string> labels(1);
  for (char c : host) {
    if (c == '.')
      labels.emplace_back();
    else
      labels.back() += c;
  }
  return labels;
}

bool AllDigits(const std::string& text) {
  if (text.empty())
    return false;
  for (char c : text)
    if (std::isdigit(static_cast<unsigned char>(c)) == 0)
      return false;
  return true;
}

// The three-digit bound is tested before stoi, so stoi never sees a long number; "010" passes as
// 10.
bool IsIPv4(const std::vector<std::string>& labels) {
  if (labels.size() != 4)
    return false;
  for (const std::string& label : labels)
    if (!AllDigits(label) || label.size() > 3 || std::stoi(label) > 255)
      return false;
  return true;
}

bool IsHostLabel(const std::string& label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
    return false;
  for (char c : label)
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-')
      return false;
  return true;
}

std::string Refused(std::string_view key, const std::string& value, std::string_view why) {
  return msg::Format(msg::sSettingRefused, std::string(key).c_str(), value.c_str(),
                     std::string(why).c_str());
}

}  // namespace

// The 253-character bound applies to the whole text, dots included.
bool IsIPv4OrHostName(const std::string& host) {
  if (host.empty() || host.size() > 253)
    return false;
  const std::vector<std::string> labels = Labels(host);
  bool all_numeric = true;
  for (const std::string& label : labels)
    all_numeric = all_numeric && AllDigits(label);
  // Numbers only: an address, so 300.1.1.1 or 10.1 is a mistyped one, not a name.
  if (all_numeric)
    return IsIPv4(labels);
  for (const std::string& label : labels)
    if (!IsHostLabel(label))
      return false;
  return true;
}

std::optional<std::string> CheckStartSettings(const TIniConfig& config,
                                              const TStartCheckHooks& hooks) {
  const std::string host = config.Host();
  const std::int32_t port = config.Port();
  if (config.ConnKind() != 0) {
    if (port < 1 || port > 65535)
      return Refused("Port", std::to_string(port), msg::sWhyTcpPort);
    if (!IsIPv4OrHostName(host))
      return Refused("Host", host, msg::sWhyHost);
  } else {
    const bool exists = hooks.PortExists ? hooks.PortExists(host) : platform::PortExists(host);
    if (host.empty() || !exists)
      return Refused("Host", host, msg::sWhySerialPort);
    // Any positive baud passes, custom rates too; only values below 1 are refused.
    if (port < 1)
      return Refused("Port", std::to_string(port), msg::sWhyBaudRate);
  }
  // An empty folder setting skips this check. A missing folder is created here, so a passing check
  // can still have written to disk. Only the final is_directory result decides.
  const std::string folder = config.SourceDataPath();
  if (!folder.empty()) {
    std::error_code error;
    const std::filesystem::path path = platform::PathFromUtf8(folder);
    std::filesystem::create_directories(path, error);
    if (!std::filesystem::is_directory(path, error))
      return Refused("SourceDataPath", folder, msg::sWhyFolder);
  }
  return std::nullopt;
}

}  // namespace meridox::app
