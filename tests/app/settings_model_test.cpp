/*
 * Tests the settings panel's model. LoadSettingsForm fills a TSettingsForm from a Config.ini read
 * through TIniConfig, using the list of serial ports present. CheckSettings validates a form
 * control by control and either names the first bad control with its message, or returns the
 * settings to keep. StoreSettings writes those settings into a TIniConfig. The conversions from
 * list items to encodings and from text to port and baud rate are tested on their own with edge
 * inputs.
 */
#include "app/shell/settings_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/utf8_path.h"
#include "temp_dir.h"

namespace meridox::app {
namespace {

// Serial port list given to the loader; the configured Host's position in it becomes
// portNameIndex.
const std::vector<std::string> kPorts = {"COM1", "COM3", "COM10"};

// One configuration and the control values it must produce.
struct LoadCase {
  std::string name;
  std::string ini;  // body of section "System"
  std::int32_t connType;
  std::string ipAddress;
  std::string portText;
  // The index fields use -1 for no selection.
  int portNameIndex;
  int baudRateIndex;
  std::string inEncoding;
  std::string outEncoding;
  int decimalIndex;
  bool clearFiles;
  bool startWithWindows;
};

class LoadSettingsTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadSettingsTest, FillsTheControlsFromTheConfiguration) {
  const LoadCase& c = GetParam();
  testing::TempDir dir;
  const auto file = dir.path() / "Config.ini";
  // The temporary stream is flushed and closed at the end of this statement, before the file is
  // read.
  std::ofstream(file, std::ios::binary) << "[System]\r\n" << c.ini;
  TIniConfig config(platform::Utf8FromPath(file));
  config.ReadConfig();

  const TSettingsForm form = LoadSettingsForm(config, kPorts);
  EXPECT_EQ(form.connType, c.connType);
  EXPECT_EQ(form.ipAddress, c.ipAddress);
  EXPECT_EQ(form.portText, c.portText);
  EXPECT_EQ(form.portNameIndex, c.portNameIndex);
  EXPECT_EQ(form.baudRateIndex, c.baudRateIndex);
  EXPECT_EQ(form.inEncoding, c.inEncoding);
  EXPECT_EQ(form.outEncoding, c.outEncoding);
  EXPECT_EQ(form.decimalIndex, c.decimalIndex);
  EXPECT_EQ(form.clearFiles, c.clearFiles);
  EXPECT_EQ(form.startWithWindows, c.startWithWindows);
}

// From the cases: with no keys the loader selects COM1 and the first rate. Host "com10" matches
// "COM10" at index 2, ignoring case. Rate 115200 is item 4, while 4800 and an absent port select
// nothing. ConnKind 2 keeps the Ethernet values and leaves no port selected. An unknown input
// encoding gives an empty name, yet "737" is kept. DecimalType 7 selects nothing, and "utf-8"
// loads as "UTF-8".
INSTANTIATE_TEST_SUITE_P(
    Configurations, LoadSettingsTest,
    ::testing::Values(
        // No file content: serial COM1 at 9600, default encodings, comma.
        LoadCase{"Defaults", "", 0, "", "", 0, 0, "Default", "Default", 0, false, false},
        LoadCase{"SerialKnownPort",
                 "ConnKind=0\r\nHost=com10\r\nPort=115200\r\nInEncodingName=ascii\r\n"
                 "OutEncodingName=1253\r\nDecimalType=1\r\nClearFiles=1\r\nBootWithWindow=1\r\n",
                 0, "", "", 2, 4, "ASCII", "1253", 1, true, true},
        // A port that is not plugged in and a rate not in the list select nothing.
        LoadCase{"SerialUnknownPortAndRate", "ConnKind=0\r\nHost=COM7\r\nPort=4800\r\n", 0, "", "",
                 -1, -1, "Default", "Default", 0, false, false},
        // Any kind but 0 is Ethernet; the list boxes keep their initial items.
        LoadCase{"EthernetKind2", "ConnKind=2\r\nHost=127.0.0.1\r\nPort=9100\r\n", 2, "127.0.0.1",
                 "9100", -1, 0, "Default", "Default", 0, false, false},
        LoadCase{"UnknownEncodingAndDecimal",
                 "InEncodingName=UTF-16\r\nOutEncodingName=737\r\nDecimalType=7\r\n", 0, "", "", 0,
                 0, "", "737", -1, false, false},
        // The sixth item, whatever the case of its stored name.
        LoadCase{"Utf8", "InEncodingName=utf-8\r\nOutEncodingName=UTF-8\r\n", 0, "", "", 0, 0,
                 "UTF-8", "UTF-8", 0, false, false}),
    [](const auto& param_info) { return param_info.param.name; });

// Items 0 to 5 each map to one encoding, with UTF-8 last; -1 and 6, outside the list, give the
// system default.
TEST(EncodingForItemTest, MapsTheItemsAndFallsBackToTheSystemDefault) {
  EXPECT_EQ(EncodingForItem(0), jobs::TTextEncodingKind::teDefault);
  EXPECT_EQ(EncodingForItem(1), jobs::TTextEncodingKind::teASCII);
  EXPECT_EQ(EncodingForItem(2), jobs::TTextEncodingKind::te437);
  EXPECT_EQ(EncodingForItem(3), jobs::TTextEncodingKind::te737);
  EXPECT_EQ(EncodingForItem(4), jobs::TTextEncodingKind::te1253);
  EXPECT_EQ(EncodingForItem(-1), jobs::TTextEncodingKind::teDefault);
  EXPECT_EQ(EncodingForItem(5), jobs::TTextEncodingKind::teUTF8);
  EXPECT_EQ(EncodingForItem(6), jobs::TTextEncodingKind::teDefault);
}

// One text and what each reader makes of it.
struct NumberCase {
  std::string text;
  std::int32_t port;
  std::int32_t baud;
};

class NumberTextTest : public ::testing::TestWithParam<NumberCase> {};

// Both readers are fed the same text, so each case pins the port and the baud rate together.
TEST_P(NumberTextTest, ReadsPortAndBaudRate) {
  EXPECT_EQ(PortFromNumberText(GetParam().text), GetParam().port) << GetParam().text;
  EXPECT_EQ(BaudFromText(GetParam().text), GetParam().baud) << GetParam().text;
}

// The port reader cuts a fraction toward zero ("-3.5" gives -3), takes 0 for no number, and clamps
// to the int32 range ("1e12" gives 2147483647). The baud reader takes only whole numbers that fit,
// else 9600. "-2147483648" fits and is kept by both.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberTextTest,
    ::testing::Values(NumberCase{"9100", 9100, 9100}, NumberCase{"9100.9", 9100, 9600},
                      NumberCase{"-3.5", -3, 9600}, NumberCase{"abc", 0, 9600},
                      NumberCase{"", 0, 9600}, NumberCase{"1e12", 2147483647, 9600},
                      NumberCase{"99999999999", 2147483647, 9600},
                      NumberCase{"-2147483648", -2147483647 - 1, -2147483647 - 1}));

// The panel's state in which every check passes; each case spoils one control.
TSettingsForm GoodEthernet(const std::string& path) {
  // Encodings, decimal symbol and the rest keep the form's defaults, which must pass the checks
  // for each case to fail only on what it spoils.
  TSettingsForm form;
  form.connType = 1;
  form.ipAddress = "127.0.0.1";
  form.portText = "9100";
  form.path = path;
  return form;
}

// One spoiled control and the message and focus its check must give.
struct CheckCase {
  std::string name;
  // A plain function pointer, so each case's lambda must capture nothing. The port name is passed
  // apart because the check receives it apart from the form.
  void (*spoil)(TSettingsForm&, std::string& portName);
  std::string message;
  TSettingsControl focus;
};

class CheckSettingsTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckSettingsTest, FailsWithItsMessageAndFocus) {
  testing::TempDir dir;
  TSettingsForm form = GoodEthernet(dir.Utf8WithSlash() + "watch");
  // The serial port name checked along with the form; the Ethernet cases ignore it.
  std::string portName = "COM3";
  GetParam().spoil(form, portName);
  const TApplyCheck check = CheckSettings(form, portName);
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.message, GetParam().message);
  EXPECT_EQ(check.focus, GetParam().focus);
}

// Several cases also spoil a later control, so the message shows the checks stop at the first
// failure. The order is IP address, port, serial port name, baud rate, input encoding, output
// encoding, path and decimal symbol.
INSTANTIATE_TEST_SUITE_P(
    Checks, CheckSettingsTest,
    ::testing::Values(
        // An empty address stops before the port is looked at.
        CheckCase{"IPEmpty",
                  [](TSettingsForm& f, std::string&) { f.ipAddress = "", f.portText = ""; },
                  "Διεύθυνση (IP) Αδειάζω!", TSettingsControl::scIPAddress},
        CheckCase{"IPHalfTyped", [](TSettingsForm& f, std::string&) { f.ipAddress = "10.0"; },
                  "Διεύθυνση (IP) Σφάλμα εισόδου!", TSettingsControl::scIPAddress},
        CheckCase{"PortEmpty", [](TSettingsForm& f, std::string&) { f.portText = "", f.path = ""; },
                  "Θύρα (port) Αδειάζω!", TSettingsControl::scPort},
        // Serial: the Ethernet boxes no longer count.
        CheckCase{"PortNameEmpty",
                  [](TSettingsForm& f, std::string& p) {
                    // Serial connection: the empty IP address is not looked at, and the port name
                    // fails before the empty baud rate.
                    f.connType = 0, f.ipAddress = "", p = "", f.baudRateIndex = -1;
                  },
                  "Θύρα επικοινωνίας Αδειάζω!", TSettingsControl::scPortNames},
        CheckCase{"BaudRateEmpty",
                  [](TSettingsForm& f, std::string&) { f.connType = 0, f.baudRateIndex = -1; },
                  "Ταχύτητα επικοινωνίας Αδειάζω!", TSettingsControl::scBaudRate},
        CheckCase{"InEncodingEmpty",
                  [](TSettingsForm& f, std::string&) { f.inEncoding = "", f.outEncoding = ""; },
                  "Input Encoding Empty!", TSettingsControl::scInEncoding},
        CheckCase{"OutEncodingEmpty",
                  [](TSettingsForm& f, std::string&) { f.outEncoding = "", f.path = ""; },
                  "Output Encoding Empty!", TSettingsControl::scOutEncoding},
        CheckCase{"PathEmpty",
                  [](TSettingsForm& f, std::string&) { f.path = "", f.decimalIndex = -1; },
                  "Διαδρομή ανίχνευσης Empty!", TSettingsControl::scPath},
        CheckCase{"PathUnderAFile",
                  [](TSettingsForm& f, std::string&) {
                    // A file now sits where the folder would go, so no folder can be made beneath
                    // it.
                    std::ofstream(platform::PathFromUtf8(f.path)) << "a file, not a folder";
                    f.path += "/sub";
                  },
                  "Διαδρομή ανίχνευσης Σφάλμα εισόδου!", TSettingsControl::scPath},
        CheckCase{"DecimalEmpty", [](TSettingsForm& f, std::string&) { f.decimalIndex = -1; },
                  "Decimal Symbol Empty!", TSettingsControl::scDecimalSymbol}),
    [](const auto& param_info) { return param_info.param.name; });

// A valid serial form passes, the missing folders are made, and the form's choices come back as
// settings.
TEST(CheckSettingsTest, SerialSuccessCreatesTheFolderAndTakesTheValues) {
  testing::TempDir dir;
  TSettingsForm form;
  form.connType = 0;
  form.baudRateIndex = 2;
  form.inEncoding = "437";
  form.outEncoding = "ASCII";
  form.path = dir.Utf8WithSlash() + "new/deeper";
  form.decimalIndex = 1;
  form.clearFiles = true;
  form.startWithWindows = true;
  // For a serial link, the port name given here becomes the host.
  const TApplyCheck check = CheckSettings(form, "COM3");
  ASSERT_TRUE(check.ok) << check.message;
  EXPECT_TRUE(std::filesystem::is_directory(platform::PathFromUtf8(form.path)));
  EXPECT_EQ(check.settings.connKind, 0);
  EXPECT_EQ(check.settings.host, "COM3");
  // Baud rate item 2 becomes 38400.
  EXPECT_EQ(check.settings.port, 38400);
  EXPECT_EQ(check.settings.inEncodingName, "437");
  EXPECT_EQ(check.settings.outEncodingName, "ASCII");
  EXPECT_EQ(check.settings.sourceDataPath, form.path);
  EXPECT_EQ(check.settings.decimalType, 1);
  EXPECT_TRUE(check.settings.clearFiles);
  EXPECT_TRUE(check.settings.bootWithWindow);
}

// A fractional port is cut to a whole number, and the values survive a write and a fresh read of
// the file.
TEST(CheckSettingsTest, EthernetPortCutsTheFractionAndStoresIntoTheFile) {
  testing::TempDir dir;
  TSettingsForm form = GoodEthernet(dir.Utf8WithSlash() + "watch");
  form.portText = "9100.75";
  // The serial port name plays no part for Ethernet.
  const TApplyCheck check = CheckSettings(form, "");
  ASSERT_TRUE(check.ok) << check.message;
  EXPECT_EQ(check.settings.port, 9100);

  // The block ends the writing config before a new TIniConfig reads the file back.
  const std::string file = dir.Utf8WithSlash() + "Config.ini";
  {
    TIniConfig config(file);
    config.ReadConfig();
    StoreSettings(check.settings, config);
    config.WriteConfig();
  }
  TIniConfig reread(file);
  reread.ReadConfig();
  // The connection kind read back is the form's 1.
  EXPECT_EQ(reread.ConnKind(), 1);
  EXPECT_EQ(reread.Host(), "127.0.0.1");
  EXPECT_EQ(reread.Port(), 9100);
  EXPECT_EQ(reread.SourceDataPath(), form.path);
  // The answer root has no control and keeps its configured value.
  EXPECT_EQ(reread.AnswerPath().empty(), false);
}

}  // namespace
}  // namespace meridox::app
