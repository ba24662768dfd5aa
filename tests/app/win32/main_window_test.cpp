/*
 * Drives the main window through GuiHarness: how it starts with or without a watched folder and
 * API, the ribbon's captions and left-to-right order, worker notices turned into tray balloons
 * across threads, hiding to the tray and showing again, the Exit button, settings that cannot be
 * used at start, and the single-instance mutex. Each window case builds its own harness over a
 * fresh program folder and reads the results back from the recording tray and the scripted boxes.
 * PumpUntil is used wherever the window reacts to a posted message rather than a sent one, so the
 * check waits until this thread has handled it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/shell/ui_texts.h"
#include "app/win32/window_bridge.h"
#include "gui_fixture.h"
#include "platform/single_instance.h"

namespace meridox::app::win32::testing {
namespace {

// One start configuration; `api` defaults to true, so a case that leaves it out writes no [Api]
// section and the API stays on.
struct StartCase {
  std::string name;
  bool watchedFolder;
  bool api = true;  // [Api] Enabled
};

class MainWindowStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(MainWindowStartTest, ShowsOnlyWithoutAWatchedFolderAndAddsTheTrayIcon) {
  meridox::testing::TempDir watch;
  // With a folder the section points SourceDataPath at a fresh temporary folder; without one the
  // section is empty, or only turns the API off.
  std::string section =
      GetParam().watchedFolder ? "SourceDataPath=" + watch.Utf8WithSlash() + "\r\n" : "";
  if (!GetParam().api)
    section += "[Api]\r\nEnabled=0\r\n";
  GuiHarness gui(section);
  HWND window = gui.Window().Handle();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(IsWindowVisible(window) != FALSE, !GetParam().watchedFolder);
  EXPECT_TRUE(gui.tray.added);
  EXPECT_NE(gui.tray.icon, nullptr);
  EXPECT_EQ(gui.tray.window, window);
  // The title over what the bridge is doing.
  EXPECT_EQ(gui.tray.tip, GetParam().watchedFolder
                              ? "MERIDOX[1.0.0.5]\nΈτοιμο: οι αποδείξεις στέλνονται"
                              : "MERIDOX[1.0.0.5]\nΧωρίς Διαδρομή ανίχνευσης");
  EXPECT_EQ(WindowText(window), "MERIDOX[1.0.0.5]");
  ASSERT_NE(gui.Window().Manager(), nullptr);
  // Without a folder the worker never scans; it is started stopped unless it serves the
  // API's jobs.
  EXPECT_EQ(gui.Window().Manager()->ReceiptsDir().empty(), !GetParam().watchedFolder);
  EXPECT_EQ(gui.Window().Manager()->Stoped(), !GetParam().watchedFolder && !GetParam().api);
  EXPECT_EQ(gui.Window().Api()->Serving(), GetParam().api);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right - client.left, 856);
  EXPECT_EQ(client.bottom - client.top, 522);
}

// The third value leaves `api` at its default of true, so it covers a worker with no folder that
// is kept running only for the API; the lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Starts, MainWindowStartTest,
                         ::testing::Values(StartCase{"WithFolder", true},
                                           StartCase{"WithoutFolder", false, false},
                                           StartCase{"WithoutFolderServingTheApi", false}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(MainWindowTest, RibbonButtonsCarryTheirCaptionsInOrder) {
  GuiHarness gui("");
  const std::pair<TRibbonButton, std::string_view> buttons[] = {
      {TRibbonButton::rbCheckConn, "Έλεγχος επικοινωνίας"},
      {TRibbonButton::rbCloseReceipt, "Κλείσιμο Απόδειξης"},
      {TRibbonButton::rbAllVoid, "Ακύρωση Απόδειξης"},
      {TRibbonButton::rbXReport, "Αναφορά Χ"},
      {TRibbonButton::rbZReport, "Αναφορά Ζ"},
      {TRibbonButton::rbAbout, "About"},
      {TRibbonButton::rbApply, "Αποδοχή-Απόκρυψη"},
      {TRibbonButton::rbClose, "Έξοδος"},
  };
  // Starting at -1 lets a first button at x 0 pass; after that each left edge must be greater than
  // the one before, so the array's order must match the order on screen.
  int last_x = -1;
  for (const auto& [button, caption] : buttons) {
    HWND handle = gui.Window().Button(button);
    ASSERT_NE(handle, nullptr) << caption;
    EXPECT_EQ(WindowText(handle), caption);
    RECT rect{};
    GetWindowRect(handle, &rect);
    EXPECT_GT(rect.left, last_x) << caption;
    last_x = rect.left;
  }
}

struct NoticeCase {
  std::string name;
  jobs::TNoticeKind kind;
  std::string title;
};

class NoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeTest, AWorkerNoticeBecomesABalloonWithItsTitle) {
  GuiHarness gui("");
  // A path, a CR LF and a non-ASCII tail, so the check shows the balloon gets the text unchanged.
  const std::string text = "Handle File[C:\\in\\a.txt] Error:\r\nΣφάλμα";
  // From another thread, as the worker sends it.
  std::thread worker([&] { gui.Window().Manager()->Notify(GetParam().kind, text); });
  // The notice reaches the window as a message, so the balloon appears only once this thread's
  // pump handles it; the join comes after the pump, so the test is not waiting on the worker
  // before its message has been handled.
  EXPECT_TRUE(PumpUntil([&] { return !gui.tray.balloons.empty(); }));
  worker.join();
  ASSERT_EQ(gui.tray.balloons.size(), 1u);
  EXPECT_EQ(gui.tray.balloons[0].title, GetParam().title);
  EXPECT_EQ(gui.tray.balloons[0].text, text);
  EXPECT_EQ(gui.tray.balloons[0].error, GetParam().kind == jobs::TNoticeKind::nkError);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NoticeTest,
    ::testing::Values(NoticeCase{"Error", jobs::TNoticeKind::nkError, "Error"},
                      NoticeCase{"Information", jobs::TNoticeKind::nkInformation, "Information"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(MainWindowTest, MinimiseHidesAndTrayDoubleClickShowsAgain) {
  GuiHarness gui("");
  HWND window = gui.Window().Handle();
  ASSERT_TRUE(IsWindowVisible(window));
  // SendMessageW runs the handler before it returns, so visibility can be checked at once with no
  // pumping.
  SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(IsWindowVisible(window));
  // Copies the tray's callback, with the mouse event carried in lParam the way tray notifications
  // carry it.
  SendMessageW(window, gui.tray.callback, 1, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(IsWindowVisible(window));
}

TEST(MainWindowTest, ExitButtonEndsTheWorkerAndRemovesTheIcon) {
  GuiHarness gui("");
  gui.Click(gui.Window().Button(TRibbonButton::rbClose));
  // Exit closes the window through posted messages, so the handle only becomes null after pumping;
  // the null Manager() afterwards shows the worker was released.
  EXPECT_TRUE(PumpUntil([&] { return gui.Window().Handle() == nullptr; }));
  EXPECT_FALSE(gui.tray.added);
  EXPECT_EQ(gui.Window().Manager(), nullptr);
}

// A start whose settings cannot be used: `section` comes before a valid SourceDataPath, so only
// the setting named in `named` is wrong.
struct RefusedStart {
  const char* name;
  std::string section;
  std::string named;  // "Key=value" the message names
};

class RefusedStartTest : public ::testing::TestWithParam<RefusedStart> {};

TEST_P(RefusedStartTest, ImpossibleSettingsAreShownAndNothingIsWatched) {
  meridox::testing::TempDir watch;
  GuiHarness gui(GetParam().section + "SourceDataPath=" + watch.Utf8WithSlash() + "\r\n",
                 [](TTrayAppOptions& options) {
                   // Only COM3 counts as present, so COM9 in the serial case is absent whatever
                   // ports the machine really has.
                   options.StartChecks.PortExists = [](const std::string& name) {
                     return name == "COM3";
                   };
                 });
  ASSERT_EQ(gui.boxes.shown.size(), 1u);
  EXPECT_NE(gui.boxes.shown[0].text.find(GetParam().named), std::string::npos)
      << gui.boxes.shown[0].text;
  // The window shows so that the operator can fix the settings; the worker scans nothing.
  EXPECT_TRUE(IsWindowVisible(gui.Window().Handle()));
  ASSERT_NE(gui.Window().Manager(), nullptr);
  // The receipts folder is empty even though SourceDataPath was set, which shows the refused start
  // keeps the worker from watching it.
  EXPECT_EQ(gui.Window().Manager()->ReceiptsDir(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedStartTest,
    ::testing::Values(
        RefusedStart{"TcpPort", "ConnKind=1\r\nHost=127.0.0.1\r\nPort=99999\r\n", "Port=99999"},
        RefusedStart{"Address", "ConnKind=1\r\nHost=300.1.1.1\r\nPort=9100\r\n", "Host=300.1.1.1"},
        RefusedStart{"SerialPort", "ConnKind=0\r\nHost=COM9\r\nPort=9600\r\n", "Host=COM9"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Both are created under one name in the same process and kept until the test ends, so the first
// is still open when the second is made and must report that the name already existed.
TEST(InstanceMutexTest, ASecondOpenOfTheNameSeesTheFirst) {
  const auto first = platform::CreateInstanceMutex("MERIDOX-test-instance");
  EXPECT_FALSE(first->AlreadyExisted());
  const auto second = platform::CreateInstanceMutex("MERIDOX-test-instance");
  EXPECT_TRUE(second->AlreadyExisted());
}

}  // namespace
}  // namespace meridox::app::win32::testing
