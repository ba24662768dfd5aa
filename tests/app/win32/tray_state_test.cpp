// The tray program as a shop uses it: an operation that never ends does not freeze the
// window, the tray icon tells the bridge's state, clearing at start is written down, the
// support log lines, leaving on purpose and the second start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/shell/ui_texts.h"
#include "app/win32/resource_ids.h"
#include "app/win32/tray_app.h"
#include "gui_fixture.h"
#include "link/hecr_link.h"
#include "log/shop_texts.h"
#include "simulator.h"

namespace meridox::app::win32::testing {
namespace {

using namespace std::chrono_literals;

// Reads the real Win32 enabled state of the ribbon button's control. The BOOL from IsWindowEnabled
// is compared with FALSE to turn it into a bool.
bool Enabled(GuiHarness& gui, TRibbonButton button) {
  return IsWindowEnabled(gui.Window().Button(button)) != FALSE;
}

// These buttons must be disabled while an operation runs and enabled again after it. Close and
// About are left out because they are checked to stay enabled.
constexpr TRibbonButton kWaitingButtons[] = {
    TRibbonButton::rbCheckConn, TRibbonButton::rbCloseReceipt, TRibbonButton::rbAllVoid,
    TRibbonButton::rbXReport,   TRibbonButton::rbZReport,      TRibbonButton::rbApply};

// The register is there (TCP on 127.0.0.1) but answers nothing.
class SilentEcrTest : public ::testing::Test {
 protected:
  // Starts the simulator on TCP and makes it answer nothing. The harness then connects to it over
  // TCP (ConnKind=1), with the manager's print timeout and retry count shortened.
  void SetUp() override {
    port_ = sim_.StartTcp();
    ASSERT_NE(port_, 0) << sim_.LastError();
    // kForever means every request goes unanswered, so an operation ends only once its attempts
    // run out.
    sim_.AddFault({.kind = ecrsim::FaultKind::kNoAnswer, .times = ecrsim::kForever});
    gui_ = std::make_unique<GuiHarness>(
        "ConnKind=1\r\nHost=127.0.0.1\r\nPort=" + std::to_string(port_) + "\r\n",
        [](TTrayAppOptions& options) {
          options.ManagerOptions.PrintTimeOut = 1500ms;
          options.ManagerOptions.PrintRetryCount = 2;
        });
    // Short attempts: the test needs the operation to last a few seconds, not minutes.
    gui_->Window().Manager()->Link().SetTimeOut(1500);
    gui_->Window().Manager()->Link().SetRetrycnt(2);
  }
  // The harness is reset first, so the window closes while the simulator is still listening.
  void TearDown() override { gui_.reset(); }

  ecrsim::Simulator sim_;
  std::uint16_t port_ = 0;
  std::unique_ptr<GuiHarness> gui_;
};

TEST_F(SilentEcrTest, TheWindowKeepsAnsweringWhileAnOperationWaitsForTheEcr) {
  GuiHarness& gui = *gui_;
  HWND window = gui.Window().Handle();
  // Click returns while the exchange is still going on. The checks below run against the live
  // window in the middle of the operation.
  gui.Click(gui.Window().Button(TRibbonButton::rbCheckConn));
  // The click came back while the exchange still runs.
  ASSERT_TRUE(gui.Window().OperationRunning());
  for (const TRibbonButton button : kWaitingButtons)
    EXPECT_FALSE(Enabled(gui, button));
  EXPECT_TRUE(Enabled(gui, TRibbonButton::rbClose));
  EXPECT_TRUE(Enabled(gui, TRibbonButton::rbAbout));
  // rfind(prefix, 0) == 0 is a starts-with test, so extra text after the prefix is allowed.
  EXPECT_EQ(gui.Window().StatusText().rfind("Σε εξέλιξη: Έλεγχος επικοινωνίας...", 0), 0u)
      << gui.Window().StatusText();

  // A paint is handled: nothing stays invalid.
  InvalidateRect(window, nullptr, TRUE);
  EXPECT_TRUE(PumpUntil(
      [&] {
        RECT dirty{};
        // GetUpdateRect returns FALSE only when no region is invalid. This passes only after the
        // pumped loop has handled WM_PAINT, which shows the window is not blocked by the exchange.
        return GetUpdateRect(window, &dirty, FALSE) == FALSE;
      },
      2s));
  // The state timer runs: a change of the bridge's state reaches the status bar.
  gui.Window().Manager()->State().SetWaiting(3, std::chrono::system_clock::now());
  EXPECT_TRUE(PumpUntil(
      [&] { return gui.Window().StatusText().find("Σε αναμονή: 3") != std::string::npos; }, 2s));
  ASSERT_TRUE(gui.Window().OperationRunning());

  // Exit asks whether to stop after the operation; No keeps the program.
  gui.boxes.answers = {IDNO};
  gui.Click(gui.Window().Button(TRibbonButton::rbClose));
  EXPECT_TRUE(PumpUntil([&] { return !gui.boxes.shown.empty(); }, 2s));
  ASSERT_FALSE(gui.boxes.shown.empty());
  EXPECT_EQ(gui.boxes.shown[0].text,
            "Εκτελείται: Έλεγχος επικοινωνίας.\r\nΈξοδος μόλις τελειώσει;");
  // Both bits are masked, so other flags such as the default button do not affect the check.
  EXPECT_EQ(gui.boxes.shown[0].flags & (MB_YESNO | MB_ICONQUESTION), MB_YESNO | MB_ICONQUESTION);

  // The operation ends with its failure; the buttons come back.
  ASSERT_TRUE(PumpUntil([&] { return !gui.Window().OperationRunning(); }, 60s));
  // Exactly two boxes appear: the exit question, then the operation's failure. The failure text is
  // then looked for in the "Manual Operation[Connection] Error: " log line.
  ASSERT_EQ(gui.boxes.shown.size(), 2u);
  EXPECT_NE(gui.boxes.shown[1].text, "OK");
  EXPECT_EQ(gui.boxes.shown[1].flags & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
  for (const TRibbonButton button : kWaitingButtons)
    EXPECT_TRUE(Enabled(gui, button));
  // Answering No kept the program, so the window still exists after the operation ends.
  EXPECT_NE(gui.Window().Handle(), nullptr);
  EXPECT_NE(gui.LogText().find("Manual Operation[Connection] Error: " + gui.boxes.shown[1].text),
            std::string::npos);
}

TEST_F(SilentEcrTest, YesAtExitEndsTheProgramOnceTheOperationIsDone) {
  GuiHarness& gui = *gui_;
  // The X report is started and, while it runs, Exit is answered Yes.
  gui.Click(gui.Window().Button(TRibbonButton::rbXReport));
  ASSERT_TRUE(gui.Window().OperationRunning());
  gui.boxes.answers = {IDYES};
  gui.Click(gui.Window().Button(TRibbonButton::rbClose));
  EXPECT_TRUE(PumpUntil([&] { return !gui.boxes.shown.empty(); }, 2s));
  // Still there: the report's exchange is not cut short.
  EXPECT_NE(gui.Window().Handle(), nullptr);
  // The 60 s limit leaves room for every timed-out attempt before the window closes itself.
  EXPECT_TRUE(PumpUntil([&] { return gui.Window().Handle() == nullptr; }, 60s));
  ASSERT_EQ(gui.boxes.shown.size(), 2u);
  // The failed report's box reads "Error". Afterwards the tray icon must have been removed.
  EXPECT_EQ(gui.boxes.shown[1].text, "Error");
  EXPECT_FALSE(gui.tray.added);
}

// Each case holds a named change to the bridge state, the tray look it must produce, and the text
// that both the tooltip (after the caption line) and the status bar start with.
struct LookCase {
  std::string name;
  std::function<void(jobs::TBridgeState&)> set;
  TTrayLook look;
  std::string said;
};

class TrayLookTest : public ::testing::TestWithParam<LookCase> {};

TEST_P(TrayLookTest, TheIconAndItsTooltipFollowTheStateAndComeBack) {
  meridox::testing::TempDir watch;
  GuiHarness gui("SourceDataPath=" + watch.Utf8WithSlash() + "\r\n");
  // The state is set by hand here: the worker must not look meanwhile.
  gui.Window().Manager()->SetStoped(true);
  jobs::TBridgeState& state = gui.Window().Manager()->State();
  gui.Window().RefreshState();
  // This handle is kept so the test can later prove the icon changed and then came back.
  const HICON ready_icon = gui.tray.icon;
  EXPECT_EQ(gui.Window().TrayLook(), TTrayLook::tlReady);
  EXPECT_EQ(gui.tray.tip, "MERIDOX[1.0.0.5]\nΈτοιμο: οι αποδείξεις στέλνονται");

  // The change is applied to the live state. The window's timer must notice it within 3 s.
  GetParam().set(state);
  // The window's timer notices it.
  EXPECT_TRUE(PumpUntil([&] { return gui.Window().TrayLook() == GetParam().look; }, 3s));
  EXPECT_EQ(gui.tray.tip, "MERIDOX[1.0.0.5]\n" + GetParam().said);
  EXPECT_NE(gui.tray.icon, ready_icon);
  EXPECT_EQ(gui.Window().StatusText().rfind(GetParam().said, 0), 0u) << gui.Window().StatusText();

  // And back.
  state.EcrAnswered(std::chrono::system_clock::now());
  // Marking the register as answered and setting zero waiting files with no time clears both
  // conditions, so the look returns to tlReady with the same icon handle.
  state.SetWaiting(0, std::nullopt);
  EXPECT_TRUE(PumpUntil([&] { return gui.Window().TrayLook() == TTrayLook::tlReady; }, 3s));
  EXPECT_EQ(gui.tray.icon, ready_icon);
  EXPECT_EQ(gui.tray.tip, "MERIDOX[1.0.0.5]\nΈτοιμο: οι αποδείξεις στέλνονται");
}

INSTANTIATE_TEST_SUITE_P(
    Looks, TrayLookTest,
    ::testing::Values(LookCase{"EcrGone",
                               [](jobs::TBridgeState& s) { s.EcrSilent("Lost Connection"); },
                               TTrayLook::tlEcrSilent, "Η ταμειακή δεν απαντά"},
                      LookCase{"FilesWaiting",
                               [](jobs::TBridgeState& s) {
                                 // The register answered just now, so only the waiting files can
                                 // decide the look. There are two of them, the oldest dated 90 s
                                 // back.
                                 s.EcrAnswered(std::chrono::system_clock::now());
                                 s.SetWaiting(2, std::chrono::system_clock::now() - 90s);
                               },
                               TTrayLook::tlFilesWaiting, "Αρχεία σε αναμονή πάνω από 1 λεπτό: 2"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(StatusBarTest, ShowsTheLastHandledFileAndTheWaitingCount) {
  meridox::testing::TempDir watch;
  GuiHarness gui("SourceDataPath=" + watch.Utf8WithSlash() + "\r\n");
  gui.Window().Manager()->SetStoped(true);
  jobs::TBridgeState& state = gui.Window().Manager()->State();
  // The record's false flag and reason must appear as " order17.txt Error: Lost Connection". The
  // status bar shows only the file name, not the folder in front of it.
  state.FileHandled({watch.Utf8WithSlash() + "order17.txt", std::chrono::system_clock::now(), false,
                     "Lost Connection"});
  state.SetWaiting(1, std::chrono::system_clock::now());
  EXPECT_TRUE(PumpUntil(
      [&] {
        const std::string status = gui.Window().StatusText();
        return status.find(" order17.txt Error: Lost Connection") != std::string::npos &&
               status.find("Σε αναμονή: 1") != std::string::npos;
      },
      3s))
      << gui.Window().StatusText();
  EXPECT_NE(gui.Window().StatusText().find("Τελευταίο αρχείο: "), std::string::npos);
}

// With ClearFiles=1, start-up deletes the watched folder's files, subfolders included. Each file
// is logged with its size. fresh.txt is 19 bytes (17 characters plus CRLF), old.Ans is 4, and
// held.dat is empty.
TEST(ClearAtStartTest, EachFileIsLoggedAndOneNoticeCountsThem) {
  meridox::testing::TempDir watch;
  std::filesystem::create_directories(watch.path() / "sub");
  std::ofstream(watch.path() / "fresh.txt", std::ios::binary) << "SL/COLA//2/1,20/1\r\n";
  std::ofstream(watch.path() / "sub" / "old.Ans", std::ios::binary) << "OK\r\n";
  // Held open without sharing deletion: the system refuses to delete it.
  HANDLE held =
      CreateFileW((watch.path() / "held.dat").wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  {
    GuiHarness gui("ClearFiles=1\r\nSourceDataPath=" + watch.Utf8WithSlash() + "\r\n");
    const std::string log = gui.LogText();
    const std::string root = watch.Utf8WithSlash();
    EXPECT_NE(log.find("Clear File[" + root + "fresh.txt] Deleted, Size 19, Modified "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Clear File[" + root + "sub\\old.Ans] Deleted, Size 4, Modified "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("<Error>] Clear File[" + root + "held.dat] Not Deleted, Size 0, Modified "),
              std::string::npos)
        << log;
    // One notice counts the results: two files deleted (fresh.txt and old.Ans) and one refused.
    // The refusal makes it an error balloon.
    ASSERT_EQ(gui.tray.balloons.size(), 1u);
    EXPECT_TRUE(gui.tray.balloons[0].error);
    EXPECT_EQ(gui.tray.balloons[0].text,
              "Σβήστηκαν 2 παλιά αρχεία από τη Διαδρομή ανίχνευσης\r\n"
              "1 αρχεία δεν σβήστηκαν (δείτε το αρχείο καταγραφής)");
  }
  CloseHandle(held);
  EXPECT_FALSE(std::filesystem::exists(watch.path() / "fresh.txt"));
  EXPECT_TRUE(std::filesystem::exists(watch.path() / "held.dat"));
}

// The fields say whether a folder is watched, whether Exit or the close box is used, the scripted
// answer, whether the question must appear, and whether the window must end.
struct CloseCase {
  std::string name;
  bool watched;
  bool byButton;  // Έξοδος, or the title bar's close box
  int answer;
  bool asked;
  bool ends;
};

class CloseQuestionTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseQuestionTest, LeavingWithAWatchedFolderIsAsked) {
  const CloseCase& c = GetParam();
  meridox::testing::TempDir watch;
  // With no folder the configuration is empty, so nothing is being sent.
  GuiHarness gui(c.watched ? "SourceDataPath=" + watch.Utf8WithSlash() + "\r\n" : "");
  gui.boxes.answers = {c.answer};
  if (c.byButton)
    gui.Click(gui.Window().Button(TRibbonButton::rbClose));
  else
    PostMessageW(gui.Window().Handle(), WM_CLOSE, 0, 0);
  // Handled once the window has gone or has asked (the scripted answer comes at once).
  EXPECT_TRUE(
      PumpUntil([&] { return gui.Window().Handle() == nullptr || !gui.boxes.shown.empty(); }, 10s));
  EXPECT_EQ(gui.Window().Handle() == nullptr, c.ends);
  ASSERT_EQ(gui.boxes.shown.size(), c.asked ? 1u : 0u);
  if (c.asked) {
    EXPECT_EQ(gui.boxes.shown[0].text,
              "Με την έξοδο σταματά η αποστολή αποδείξεων στην ταμειακή.\r\nΈξοδος;");
    EXPECT_EQ(gui.boxes.shown[0].caption, "MERIDOX[1.0.0.5]");
    EXPECT_EQ(gui.boxes.shown[0].flags & MB_YESNO, static_cast<UINT>(MB_YESNO));
  }
  // When the program stays, the manager must still be running and the tray icon still present.
  if (!c.ends) {
    // Still sending receipts.
    EXPECT_FALSE(gui.Window().Manager()->Stoped());
    EXPECT_TRUE(gui.tray.added);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseQuestionTest,
                         ::testing::Values(CloseCase{"ExitYes", true, true, IDYES, true, true},
                                           CloseCase{"ExitNo", true, true, IDNO, true, false},
                                           CloseCase{"CloseBoxYes", true, false, IDYES, true, true},
                                           CloseCase{"CloseBoxNo", true, false, IDNO, true, false},
                                           // Nothing is being sent: nothing to ask.
                                           CloseCase{"NoFolder", false, true, IDNO, false, true}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(CloseQuestionTest, AStopRequestFromOutsideEndsWithoutAsking) {
  meridox::testing::TempDir watch;
  GuiHarness gui("SourceDataPath=" + watch.Utf8WithSlash() + "\r\n");
  gui.boxes.answers = {IDNO};
  // RequestStop closes the window even though an IDNO answer is scripted, because no box is shown.
  gui.Window().RequestStop();
  EXPECT_TRUE(PumpUntil([&] { return gui.Window().Handle() == nullptr; }, 10s));
  EXPECT_TRUE(gui.boxes.shown.empty());
}

TEST(CloseQuestionTest, MinimiseStillHidesToTheTrayWithoutAsking) {
  meridox::testing::TempDir watch;
  GuiHarness gui("SourceDataPath=" + watch.Utf8WithSlash() + "\r\n");
  HWND window = gui.Window().Handle();
  // The tray callback message with WM_LBUTTONDBLCLK as lParam stands for a double-click on the
  // icon and shows the window. SC_MINIMIZE then hides it again.
  SendMessageW(window, gui.tray.callback, 1, WM_LBUTTONDBLCLK);
  ASSERT_TRUE(IsWindowVisible(window));
  SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(gui.boxes.shown.empty());
  EXPECT_NE(gui.Window().Handle(), nullptr);
}

TEST(SecondStartTest, SaysItRunsAndBringsTheRunningWindowForward) {
  meridox::testing::TempDir watch;
  GuiHarness gui("SourceDataPath=" + watch.Utf8WithSlash() + "\r\n");
  HWND window = gui.Window().Handle();
  ASSERT_FALSE(IsWindowVisible(window));
  ScriptedBoxes second;
  // A separate box script records what the refused second start says. The hidden first window must
  // then become visible.
  RefuseSecondStart(second);
  ASSERT_EQ(second.shown.size(), 1u);
  EXPECT_EQ(second.shown[0].text, "App is already running!");
  EXPECT_EQ(second.shown[0].caption, "Info");
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(window) != FALSE; }, 3s));
}

struct BoxLook {
  int width = 0;
  int captionWidth = 0;
  bool icon = false;
};
// This is global because a TIMERPROC set on no window gets no user pointer. MeasureAndCloseBox
// fills it.
BoxLook g_box;

// The timer fires inside the message box's modal loop. Until a dialog-class window with this
// caption exists, it returns and waits for the next tick.
void CALLBACK MeasureAndCloseBox(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = FindWindowW(L"#32770", L"MERIDOX[1.0.0.5]");
  if (box == nullptr)
    return;
  KillTimer(nullptr, timer);
  RECT rect{};
  GetWindowRect(box, &rect);
  g_box.width = rect.right - rect.left;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
  HDC dc = GetDC(box);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, L"MERIDOX[1.0.0.5]", 16, &size);
  SelectObject(dc, old);
  ReleaseDC(box, dc);
  DeleteObject(font);
  g_box.captionWidth = size.cx;
  // Any child static control with the SS_ICON type marks the icon as present.
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT))
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
      g_box.icon = true;
  // Posting IDOK closes the box, which lets Show return so the test can go on.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

TEST(MessageBoxTest, AShortMessageStillShowsTheWholeTitleAndItsIcon) {
  for (const UINT icon : {MB_ICONINFORMATION, MB_ICONERROR}) {
    g_box = {};
    // A thread timer with no window fires every 100 ms. The first call that finds the box measures
    // it and kills the timer.
    SetTimer(nullptr, 0, 100, &MeasureAndCloseBox);
    SystemMessageBoxes().Show(nullptr, "OK", "MERIDOX[1.0.0.5]", MB_OK | icon);
    // The title, the close box and the frame fit.
    EXPECT_GT(g_box.width, g_box.captionWidth + GetSystemMetrics(SM_CXSIZE) +
                               2 * GetSystemMetrics(SM_CXFIXEDFRAME));
    EXPECT_GT(g_box.captionWidth, 0);
    EXPECT_TRUE(g_box.icon);
  }
}

}  // namespace
}  // namespace meridox::app::win32::testing
