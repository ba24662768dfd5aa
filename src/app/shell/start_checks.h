// Settings that cannot work are refused when a bridge starts, with a message that names
// the key and its value, instead of a bridge that watches its folder and never answers.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace meridox {
class TIniConfig;
}

namespace meridox::app {

struct TStartCheckHooks {
  // Whether a serial port of this name is there now; empty: the system's answer.
  std::function<bool(const std::string&)> PortExists;
};

// Nothing when the settings can work; otherwise the message for the shop (Greek, then the
// same in English), naming the key and the value. Creates a missing watched folder.
// Ethernet: "Port" a TCP port 1-65535, "Host" an IPv4 address or a host name; serial:
// "Host" an existing port, "Port" a positive baud rate (115200 and custom rates included);
// "SourceDataPath" an existing or creatable folder (empty: no folder, not an error).
std::optional<std::string> CheckStartSettings(const TIniConfig& config,
                                              const TStartCheckHooks& hooks = {});

// "192.168.1.20" or "ecr-1.shop.lan": four numbers 0-255, or letters, digits and inner
// hyphens in dot-separated labels of at most 63 characters, one of them not all digits.
bool IsIPv4OrHostName(const std::string& host);

}  // namespace meridox::app
