/*
 * Tests ConfigureManager, which copies a TIniConfig's "System" settings into a jobs::TManager.
 * These settings are the in/out text encodings, the decimal type, the line delimiter, and the
 * watched and answer folders. WriteConfig writes and reads a Config.ini, and NewManager builds a
 * manager over that config with its journal in the same temp folder. Each parameterised case then
 * checks the resulting manager state. A last test shows that a config with no source folder leaves
 * the worker stopped.
 */
#include "app/shell/manager_setup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "codec/field_codec.h"
#include "config/ini_config.h"
#include "jobs/manager.h"
#include "platform/app_folder.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"

namespace meridox::app {
namespace {

using jobs::TTextEncodingKind;

struct SetupCase {
  std::string name;
  std::string ini;  // body of section "System" after the folders
  TTextEncodingKind in;
  TTextEncodingKind out;
  packing::TDecimalType decimal;
};

// The window once mapped the encoding boxes' items, the headless bridge the names; both
// now read the same names through one function.
const SetupCase kSetupCases[] = {
    {"Defaults", "", TTextEncodingKind::teDefault, TTextEncodingKind::teDefault,
     packing::TDecimalType::dtComma},
    {"NamesAnyCase", "InEncodingName=ascii\r\nOutEncodingName=DEFAULT\r\nDecimalType=1\r\n",
     TTextEncodingKind::teASCII, TTextEncodingKind::teDefault, packing::TDecimalType::dtDot},
    {"CodePages", "InEncodingName=737\r\nOutEncodingName=1253\r\n", TTextEncodingKind::te737,
     TTextEncodingKind::te1253, packing::TDecimalType::dtComma},
    {"Page437", "InEncodingName=437\r\nOutEncodingName=437\r\n", TTextEncodingKind::te437,
     TTextEncodingKind::te437, packing::TDecimalType::dtComma},
    {"Utf8", "InEncodingName=utf-8\r\nOutEncodingName=UTF-8\r\n", TTextEncodingKind::teUTF8,
     TTextEncodingKind::teUTF8, packing::TDecimalType::dtComma},
    {"UnknownNamesAreTheDefault",
     "InEncodingName=utf8\r\nOutEncodingName=1252\r\nDecimalType=7\r\n",
     TTextEncodingKind::teDefault, TTextEncodingKind::teDefault, packing::TDecimalType::dtComma},
};

// The cases show that names match in any case, that "437", "737", "1253" and "utf-8" are
// recognised, and that unknown names such as "utf8" or "1252" fall back to the default.
// DecimalType 1 gives a dot, while 7 or no value gives a comma.
class ConfigureManagerTest : public ::testing::TestWithParam<SetupCase> {};

std::unique_ptr<TIniConfig> WriteConfig(const meridox::testing::TempDir& dir,
                                        const std::string& body) {
  const std::string file = dir.Utf8WithSlash() + "Config.ini";
  {
    std::ofstream ini(platform::PathFromUtf8(file), std::ios::binary);
    // Binary mode keeps the CRLF line ends exactly as written.
    ini << "[System]\r\nConnKind=1\r\nHost=127.0.0.1\r\nPort=1\r\n" << body;
  }
  auto config = std::make_unique<TIniConfig>(file);
  config->ReadConfig();
  return config;
}

// A manager over `config`, its journal in `dir`.
std::unique_ptr<jobs::TManager> NewManager(const meridox::testing::TempDir& dir, TIniConfig& config,
                                           codec::TccEncode& codec) {
  // Only the codec and config services are filled in; the codec is borrowed and must outlive the
  // manager.
  jobs::TManagerServices services;
  services.Codec = &codec;
  services.Config = &config;
  jobs::TManagerOptions options;
  options.JournalFile = dir.Utf8WithSlash() + "Jobs.journal";
  return std::make_unique<jobs::TManager>(services, options);
}

TEST_P(ConfigureManagerTest, SetsWhatTheSettingsSay) {
  const SetupCase& c = GetParam();
  meridox::testing::TempDir dir;
  const std::string in = dir.Utf8WithSlash() + "in";
  const std::string answers = dir.Utf8WithSlash() + "answers";
  auto config =
      WriteConfig(dir, "SourceDataPath=" + in + "\r\nAnswerPath=" + answers + "\r\n" + c.ini);
  codec::TccEncode codec;
  const auto made = NewManager(dir, *config, codec);
  jobs::TManager& manager = *made;
  // The manager is first stopped and given ";" as its delimiter, so the checks below prove
  // ConfigureManager changes both.
  manager.SetStoped(true);
  manager.SetLineDelimiter(";");

  ConfigureManager(manager, *config);

  EXPECT_EQ(manager.InEncoding().Kind(), c.in);
  EXPECT_EQ(manager.OutEncoding().Kind(), c.out);
  EXPECT_EQ(manager.DecimalType(), c.decimal);
  // The delimiter ends up "/" in every case, since no case's settings name one.
  EXPECT_EQ(manager.LineDelimiter(), "/");
  EXPECT_EQ(manager.ReceiptsDir(), in);
  // The source folder comes back exactly as written, but the answer folder gains a trailing path
  // delimiter.
  EXPECT_EQ(manager.AnswerDir(), answers + platform::kPathDelimiter);
  // ConfigureManager also creates the answer folder on disk.
  EXPECT_TRUE(std::filesystem::is_directory(platform::PathFromUtf8(answers)));
  EXPECT_FALSE(manager.Stoped());
}

INSTANTIATE_TEST_SUITE_P(Settings, ConfigureManagerTest, ::testing::ValuesIn(kSetupCases),
                         [](const auto& p) { return p.param.name; });

TEST(ConfigureManager, WithoutAWatchedFolderTheWorkerStaysStopped) {
  meridox::testing::TempDir dir;
  // Only AnswerPath is set, so there is no SourceDataPath.
  auto config = WriteConfig(dir, "AnswerPath=" + dir.Utf8WithSlash() + "answers\r\n");
  codec::TccEncode codec;
  const auto made = NewManager(dir, *config, codec);
  jobs::TManager& manager = *made;

  ConfigureManager(manager, *config);

  // With no watched folder, the manager reports itself stopped after configuration and its
  // receipts folder is empty.
  EXPECT_TRUE(manager.Stoped());
  EXPECT_EQ(manager.ReceiptsDir(), "");
}

}  // namespace
}  // namespace meridox::app
