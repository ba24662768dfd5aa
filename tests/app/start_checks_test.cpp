/*
 * Tests CheckStartSettings, which looks over the System section at program start and returns
 * nothing when the program can run, or a message naming the offending key, its value and a reason.
 * Each case writes a Config.ini with its own SourceDataPath and passes a PortExists hook for which
 * only COM3 exists. The expected text is built with msg::Format from sSettingRefused. A last test
 * passes no hooks, so the system's own port check decides.
 */
#include "app/shell/start_checks.h"

#include <gtest/gtest.h>

#include <fstream>

#include "config/ini_config.h"
#include "log/messages.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"

namespace meridox::app {
namespace {

// One System section, the folder state to prepare, and the refusal it must cause.
struct StartCase {
  std::string name;
  std::string system;    // section "System" without SourceDataPath
  std::string folder;    // "" none, "new" a missing folder, "file" a path that is a file
  std::string refused;   // "" accepted, else the "Key=value" the message names
  // Viewed text of one of the msg reason constants.
  std::string_view why;  // the reason's text
};

// From the cases: an Ethernet port must lie in 1 to 65535, and ConnKind 2 is checked as Ethernet.
// The host may be a name or a full dotted address in range, but not empty or with a blank. A
// serial link needs a port the hook knows and any rate above zero. The folder is created when
// missing and refused when the path is a file.
const StartCase kStartCases[] = {
    {"EthernetOk", "ConnKind=1\r\nHost=127.0.0.1\r\nPort=9100\r\n", "", "", {}},
    {"HostName", "ConnKind=1\r\nHost=ecr-1.shop.lan\r\nPort=1\r\n", "", "", {}},
    {"HighestPort", "ConnKind=2\r\nHost=localhost\r\nPort=65535\r\n", "", "", {}},
    {"PortTooHigh", "ConnKind=1\r\nHost=127.0.0.1\r\nPort=99999\r\n", "", "Port=99999",
     msg::sWhyTcpPort},
    {"PortZero", "ConnKind=1\r\nHost=127.0.0.1\r\nPort=0\r\n", "", "Port=0", msg::sWhyTcpPort},
    {"PortNegative", "ConnKind=1\r\nHost=127.0.0.1\r\nPort=-1\r\n", "", "Port=-1",
     msg::sWhyTcpPort},
    {"AddressOutOfRange", "ConnKind=1\r\nHost=300.1.1.1\r\nPort=9100\r\n", "", "Host=300.1.1.1",
     msg::sWhyHost},
    {"AddressTooShort", "ConnKind=1\r\nHost=10.1\r\nPort=9100\r\n", "", "Host=10.1", msg::sWhyHost},
    {"HostEmpty", "ConnKind=1\r\nHost=\r\nPort=9100\r\n", "", "Host=", msg::sWhyHost},
    {"HostWithBlank", "ConnKind=1\r\nHost=my ecr\r\nPort=9100\r\n", "", "Host=my ecr",
     msg::sWhyHost},
    {"SerialOk", "ConnKind=0\r\nHost=COM3\r\nPort=9600\r\n", "", "", {}},
    {"SerialCustomRate", "ConnKind=0\r\nHost=COM3\r\nPort=250000\r\n", "", "", {}},
    {"Serial115200", "ConnKind=0\r\nHost=COM3\r\nPort=115200\r\n", "", "", {}},
    {"SerialMissingPort", "ConnKind=0\r\nHost=COM9\r\nPort=9600\r\n", "", "Host=COM9",
     msg::sWhySerialPort},
    {"SerialRateZero", "ConnKind=0\r\nHost=COM3\r\nPort=0\r\n", "", "Port=0", msg::sWhyBaudRate},
    {"FolderCreated", "ConnKind=1\r\nHost=127.0.0.1\r\nPort=9100\r\n", "new", "", {}},
    {"FolderIsAFile", "ConnKind=1\r\nHost=127.0.0.1\r\nPort=9100\r\n", "file", "SourceDataPath",
     msg::sWhyFolder},
};

class StartChecks : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartChecks, RefusesWhatCannotWorkNamingKeyAndValue) {
  const StartCase& c = GetParam();
  meridox::testing::TempDir dir;
  std::string folder;
  // Two levels deep, so accepting it means the missing parent is made too.
  if (c.folder == "new")
    folder = dir.Utf8WithSlash() + "a" + "/b";
  if (c.folder == "file") {
    folder = dir.Utf8WithSlash() + "taken";
    // A file takes the folder's path.
    std::ofstream(platform::PathFromUtf8(folder)) << "x";
  }
  const std::string file = dir.Utf8WithSlash() + "Config.ini";
  std::ofstream(platform::PathFromUtf8(file), std::ios::binary)
      << "[System]\r\n"
      << c.system << "SourceDataPath=" << folder << "\r\n";
  TIniConfig config(file);
  config.ReadConfig();
  TStartCheckHooks hooks;
  // Only COM3 exists, which makes COM9 missing.
  hooks.PortExists = [](const std::string& name) { return name == "COM3"; };

  const std::optional<std::string> refusal = CheckStartSettings(config, hooks);

  if (c.refused.empty()) {
    EXPECT_FALSE(refusal.has_value()) << *refusal;
    if (!folder.empty()) {
      EXPECT_TRUE(std::filesystem::is_directory(platform::PathFromUtf8(folder)));
    }
    return;
  }
  ASSERT_TRUE(refusal.has_value());
  const std::string named = c.refused == "SourceDataPath" ? "SourceDataPath=" + folder : c.refused;
  // The expected message splits the named text at its first "="; "Host=my ecr" gives key "Host"
  // and value "my ecr", and "Host=" gives an empty value.
  EXPECT_EQ(*refusal,
            msg::Format(msg::sSettingRefused, named.substr(0, named.find('=')).c_str(),
                        named.substr(named.find('=') + 1).c_str(), std::string(c.why).c_str()));
  // The key and value also appear together in the message as written in the file.
  EXPECT_NE(refusal->find(named), std::string::npos) << *refusal;
}

INSTANTIATE_TEST_SUITE_P(Settings, StartChecks, ::testing::ValuesIn(kStartCases),
                         [](const auto& p) { return p.param.name; });

// The serial host is a path in an empty temporary folder, so the default port check cannot find
// it.
TEST(StartChecks, TheSystemsOwnPortCheckRefusesAPortThatIsNotThere) {
  meridox::testing::TempDir dir;
  const std::string file = dir.Utf8WithSlash() + "Config.ini";
  const std::string port = dir.Utf8WithSlash() + "no-such-port";
  std::ofstream(platform::PathFromUtf8(file), std::ios::binary)
      << "[System]\r\nConnKind=0\r\nHost=" << port << "\r\nPort=9600\r\n";
  TIniConfig config(file);
  config.ReadConfig();
  const auto refusal = CheckStartSettings(config);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_NE(refusal->find("Host=" + port), std::string::npos);
}

}  // namespace
}  // namespace meridox::app
