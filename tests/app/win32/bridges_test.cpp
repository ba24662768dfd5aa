// The tray program and the headless bridge keep each other out: one bridge per program
// folder (the tray program serves the control channel, so `meridox-cli.exe x-report` is
// carried out by it) and one per watched folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/shell/watch_lock.h"
#include "child_process.h"
#include "config/ini_config.h"
#include "gui_fixture.h"
#include "log/messages.h"
#include "log/shop_texts.h"
#include "platform/utf8_path.h"
#include "simulator.h"
#include "temp_dir.h"

namespace meridox::app::win32::testing {
namespace {

using namespace std::chrono_literals;
using meridox::testing::ChildProcess;
using meridox::testing::ProgramPath;
using meridox::testing::ReadFileText;

// Starts the simulator and a tray window whose System section points at it and at a watched
// temporary folder.
class TrayAndCli : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = sim_.StartTcp();
    ASSERT_NE(port_, 0) << sim_.LastError();
    // The section names a Host, so the harness keeps it and only appends its own Api section.
    gui_ = std::make_unique<GuiHarness>(
        "ConnKind=1\r\nHost=127.0.0.1\r\nPort=" + std::to_string(port_) +
        "\r\nSourceDataPath=" + watched_.Utf8WithSlash() + "\r\n");
  }
  // Releases the window before the simulator, a member declared earlier, is destroyed.
  void TearDown() override { gui_.reset(); }

  // Runs the headless program to its end, handling this thread's messages meanwhile.
  int RunCli(const std::vector<std::string>& args, const std::filesystem::path& output) {
    // The tray window lives on this thread, so messages are pumped while the child runs, letting
    // the window answer what the child sends it. Returns -1 when the child cannot start or has not
    // ended within 60 s.
    std::string error;
    auto child =
        ChildProcess::Start(ProgramPath(meridox::testing::kBridgeProgram), args, output, &error);
    EXPECT_NE(child, nullptr) << error;
    if (child == nullptr)
      return -1;
    int code = -1;
    // Wait with 0 ms only polls; PumpUntil repeats it between waits of up to 10 ms for messages.
    EXPECT_TRUE(PumpUntil([&] { return child->Wait(0ms, code); }, 60s));
    return code;
  }

  meridox::testing::TempDir watched_;
  meridox::testing::TempDir out_;
  ecrsim::Simulator sim_;
  std::uint16_t port_ = 0;
  std::unique_ptr<GuiHarness> gui_;
};

// The command-line x-report is carried out by the tray program over its own link.
TEST_F(TrayAndCli, AManualOperationOfTheCliIsCarriedOutByTheTrayProgram) {
  const std::string home = gui_->Home().Utf8WithSlash();
  const int code = RunCli({"x-report", "--home", home}, out_.path() / "x.out");
  EXPECT_EQ(code, 0) << ReadFileText(out_.path() / "x.out");
  EXPECT_NE(ReadFileText(out_.path() / "x.out").find("OK"), std::string::npos);
  ASSERT_EQ(sim_.RequestsOf(30009).size(), 1u);
  // Through the tray program's own link: one connection only.
  EXPECT_EQ(sim_.Connections(), 1u);
  // The lock is given back afterward.
  EXPECT_EQ(gui_->Window().Manager()->Locker(), 0);
}

// A second bridge for the same program folder ends with code 1 and sends nothing.
TEST_F(TrayAndCli, RunBesideTheTrayProgramIsRefused) {
  const std::string home = gui_->Home().Utf8WithSlash();
  const int code = RunCli({"run", "--home", home}, out_.path() / "run.out");
  EXPECT_EQ(code, 1);
  EXPECT_NE(ReadFileText(out_.path() / "run.out").find("App is already running!"),
            std::string::npos)
      << ReadFileText(out_.path() / "run.out");
  EXPECT_TRUE(sim_.Requests().empty());
}

// A different program folder, so only the watched folder's lock can refuse this bridge.
TEST_F(TrayAndCli, ASecondBridgeOnTheWatchedFolderIsRefused) {
  // Another program folder, the same watched folder.
  meridox::testing::TempDir other;
  {
    // The config is written through TIniConfig's setters, pointing at the simulator and at the
    // tray program's watched folder.
    TIniConfig config(other.Utf8WithSlash() + "Config.ini");
    config.ReadConfig();
    config.SetConnKind(1);
    config.SetHost("127.0.0.1");
    config.SetPort(port_);
    config.SetSourceDataPath(watched_.Utf8WithSlash());
    config.WriteConfig();
  }
  const int code = RunCli({"run", "--home", other.Utf8WithSlash()}, out_.path() / "other.out");
  EXPECT_EQ(code, 1);
  const std::string text = ReadFileText(out_.path() / "other.out");
  // The refusal names the watched folder and contains "MERIDOX".
  EXPECT_NE(text.find(watched_.Utf8WithSlash()), std::string::npos) << text;
  EXPECT_NE(text.find("MERIDOX"), std::string::npos) << text;
}

// The test holds the watched folder's lock as another bridge would. The tray program then shows
// one message quoting the folder twice, watches nothing (ReceiptsDir is empty) and keeps its
// window visible.
TEST(TrayWatchedFolder, ATrayProgramOnAFolderAnotherBridgeWatchesWatchesNothing) {
  meridox::testing::TempDir watched;
  std::string refusal;
  // held must live until the test ends for the lock to stay taken.
  const auto held = LockWatchedFolder(watched.Utf8WithSlash(), refusal);
  ASSERT_NE(held, nullptr) << refusal;
  GuiHarness gui("ConnKind=1\r\nHost=127.0.0.1\r\nPort=9100\r\nSourceDataPath=" +
                 watched.Utf8WithSlash() + "\r\n");
  ASSERT_EQ(gui.boxes.shown.size(), 1u);
  EXPECT_EQ(gui.boxes.shown[0].text,
            msg::Format(msg::sFolderWatched, watched.Utf8WithSlash().c_str(),
                        watched.Utf8WithSlash().c_str()));
  EXPECT_EQ(gui.Window().Manager()->ReceiptsDir(), "");
  EXPECT_TRUE(IsWindowVisible(gui.Window().Handle()));
}

// With ClearFiles=1, a file in a folder another bridge holds is left in place, and no balloon is
// shown.
TEST(TrayWatchedFolder, ClearingAtStartLeavesTheFilesOfTheBridgeThatWatchesTheFolder) {
  meridox::testing::TempDir watched;
  std::string refusal;
  const auto held = LockWatchedFolder(watched.Utf8WithSlash(), refusal);
  ASSERT_NE(held, nullptr) << refusal;
  // A command file the other bridge has still to send.
  std::ofstream(watched.path() / "r1.txt", std::ios::binary) << "SL/COLA//2/1,20/1\r\n";
  GuiHarness gui("ClearFiles=1\r\nConnKind=1\r\nHost=127.0.0.1\r\nPort=9100\r\nSourceDataPath=" +
                 watched.Utf8WithSlash() + "\r\n");
  ASSERT_EQ(gui.boxes.shown.size(), 1u);
  EXPECT_EQ(gui.boxes.shown[0].text,
            msg::Format(msg::sFolderWatched, watched.Utf8WithSlash().c_str(),
                        watched.Utf8WithSlash().c_str()));
  EXPECT_TRUE(std::filesystem::exists(watched.path() / "r1.txt"));
  EXPECT_TRUE(gui.tray.balloons.empty());
}

// With the folder free, clearing at start removes the old file but not the program's own lock. The
// single balloon reports one file cleared and no error.
TEST(TrayWatchedFolder, ClearingAtStartSparesTheProgramsOwnLock) {
  meridox::testing::TempDir watched;
  std::ofstream(watched.path() / "old.txt", std::ios::binary) << "QQ\r\n";
  // No Host here, so the harness adds its COM250 host.
  GuiHarness gui("ClearFiles=1\r\nSourceDataPath=" + watched.Utf8WithSlash() + "\r\n");
  EXPECT_TRUE(gui.boxes.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(watched.path() / "old.txt"));
  // One file cleared, none left behind: the lock is not counted as a file not deleted.
  ASSERT_EQ(gui.tray.balloons.size(), 1u);
  EXPECT_FALSE(gui.tray.balloons[0].error);
  EXPECT_EQ(gui.tray.balloons[0].text, msg::Format(msg::sFilesCleared, 1));
  EXPECT_EQ(gui.Window().Manager()->ReceiptsDir(), watched.Utf8WithSlash());
}

}  // namespace
}  // namespace meridox::app::win32::testing
