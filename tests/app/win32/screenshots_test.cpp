// Not a test: the scenes scripts/screenshots.sh photographs (disabled unless asked for).
// Each scene saves the screen as a BMP into the folder MERIDOX_SCREENSHOT_DIR names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "app/win32/about_box.h"
#include "app/win32/end_daily_window.h"
#include "app/win32/resource_ids.h"
#include "gui_fixture.h"
#include "link/hecr_link.h"
#include "simulator.h"
#include "temp_dir.h"

namespace meridox::app::win32::testing {
namespace {

using namespace std::chrono_literals;

// Empty when the variable is unset; the scene asserts on this before it writes anything.
std::string ShotDir() {
  const char* dir = std::getenv("MERIDOX_SCREENSHOT_DIR");
  return dir != nullptr ? dir : "";
}

// The whole screen as a 24-bit BMP.
bool SaveScreen(const std::string& name) {
  // Pumps for 300 ms with a condition that never holds, so pending paints reach the screen before
  // it is copied.
  PumpUntil([] { return false; }, 300ms);
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A positive height gives a bottom-up DIB, the row order a BMP file stores, so the bits can be
  // written out as they are.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  // Makes sure the BitBlt has reached the section's bits before they are read below.
  GdiFlush();
  // Each 24-bit row is padded to a multiple of 4 bytes: a screen 1366 pixels wide needs 4098 bytes
  // per row, which rounds up to 4100.
  const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
  const DWORD image_size = stride * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  // The BMP file type marker.
  file.bfType = 0x4D42;
  // The pixels start right after the two headers; 24-bit BI_RGB has no colour table, so none is
  // written.
  file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
  file.bfSize = file.bfOffBits + image_size;
  std::ofstream out(ShotDir() + "\\" + name + ".bmp", std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof(file));
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof(info.bmiHeader));
  out.write(static_cast<const char*>(bits), image_size);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return out.good();
}

// Answers every query with the same fixed status and count and accepts Select and Cancel, so the
// end-of-day dialog shows the same content each run, with no register link.
class ShotEcr : public jobs::TEndDailyEcr {
 public:
  bool Query(std::chrono::milliseconds, int& status, int& count) override {
    status = 1;
    count = 3;
    return true;
  }
  bool Select() override { return true; }
  bool Cancel() override { return true; }
};

// A thread timer's callback gets no user data, so the shot name and the answer reach it through
// these globals; each use sets them before it starts the timer.
std::string g_box_shot;

int g_box_answer = IDOK;

void CALLBACK ShootAndCloseBox(HWND, UINT, UINT_PTR timer, DWORD) {
  // #32770 is the dialog class that message boxes use; until such a window exists the callback
  // returns, and the timer fires again 200 ms later.
  HWND box = FindWindowW(L"#32770", nullptr);
  if (box == nullptr)
    return;
  // Killed before the capture because SaveScreen pumps messages, and a WM_TIMER handled there
  // would run this callback again for the same box.
  KillTimer(nullptr, timer);
  SaveScreen(g_box_shot);
  // A WM_COMMAND carrying a button id ends the modal box as if that button had been pressed.
  PostMessageW(box, WM_COMMAND, g_box_answer, 0);
}

// The scripted boxes show a real message box, photographed and answered `answer`.
void ShootBoxes(GuiHarness& gui, HWND window, const std::string& shot, int answer) {
  // The lambda copies its arguments, so it stays valid after this function returns; the result of
  // the real box is thrown away, so the harness still answers from `answers`.
  gui.boxes.onShow = [window, shot, answer](const ShownBox& box) {
    g_box_shot = shot;
    g_box_answer = answer;
    // A timer with a null window fires from the message box's own modal loop, which is what lets
    // the callback photograph the box and close it.
    SetTimer(nullptr, 0, 200, &ShootAndCloseBox);
    SystemMessageBoxes().Show(window, box.text, box.caption, box.flags);
  };
}

TEST(Screenshots, DISABLED_Scenes) {
  ASSERT_FALSE(ShotDir().empty());
  {
    GuiHarness gui(
        "ConnKind=0\r\nHost=COM250\r\nPort=9600\r\nInEncodingName=1253\r\n"
        "OutEncodingName=1253\r\n");
    HWND window = gui.Window().Handle();
    SetForegroundWindow(window);
    EXPECT_TRUE(SaveScreen("main_window"));

    // Ethernet with no address: Apply's first check, in a real message box.
    HWND ip = GetDlgItem(window, IDC_IP_ADDRESS);
    // Sets the check states first, then sends the click, because the window reacts to the
    // BN_CLICKED notice and not to a change in the check state.
    SendMessageW(GetDlgItem(window, IDC_RB_SERIAL), BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(GetDlgItem(window, IDC_RB_ETHERNET), BM_SETCHECK, BST_CHECKED, 0);
    gui.Click(GetDlgItem(window, IDC_RB_ETHERNET));
    SetWindowTextW(ip, L"");
    SetWindowTextW(GetDlgItem(window, IDC_PORT), L"9100");
    g_box_shot = "settings_validation";
    // Like ShootBoxes, but g_box_answer is left at IDOK, so the box is closed with OK.
    gui.boxes.onShow = [window](const ShownBox& box) {
      SetTimer(nullptr, 0, 200, &ShootAndCloseBox);
      SystemMessageBoxes().Show(window, box.text, box.caption, box.flags);
    };
    gui.Click(gui.Window().Button(TRibbonButton::rbApply));
    // Apply's first check refuses the empty address, so exactly one box is shown.
    EXPECT_EQ(gui.boxes.shown.size(), 1u);

    TAboutOptions about;
    // Capturing and closing from OnShown lets ShowAbout return with no user input.
    about.OnShown = [](HWND dialog) {
      SaveScreen("about");
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
    ShowAbout(window, "MERIDOX[1.0.0.5]", about);

    ShotEcr ecr;
    TEndDailyWindowOptions options;
    options.Tick = 200ms;
    int updates = 0;
    options.OnUpdate = [&updates](HWND dialog) {
      // Waits for the second update, so the answer from ShotEcr has been shown at least once
      // before the photo.
      if (++updates == 2) {
        SaveScreen("end_of_day");
        PostMessageW(dialog, WM_CLOSE, 0, 0);
      }
    };
    ShowEndDailyConfirm(window, ecr, options);
  }
  {
    // The bridge's states as the status bar tells them.
    meridox::testing::TempDir watch;
    GuiHarness gui("SourceDataPath=" + watch.Utf8WithSlash() + "\r\nInEncodingName=UTF-8\r\n");
    // With the worker stopped, the state below is set only by these scripted calls.
    gui.Window().Manager()->SetStoped(true);
    HWND window = gui.Window().Handle();
    // A watched folder starts the window hidden; the tray double-click shows it for the photos.
    SendMessageW(window, gui.tray.callback, 1, WM_LBUTTONDBLCLK);
    jobs::TBridgeState& state = gui.Window().Manager()->State();
    const auto now = std::chrono::system_clock::now();
    state.EcrAnswered(now);
    state.FileHandled({watch.Utf8WithSlash() + "order17.txt", now - 40s, true, ""});
    gui.Window().RefreshState();
    EXPECT_TRUE(SaveScreen("state_ready"));
    state.EcrSilent("Lost Connection");
    state.SetWaiting(2, now - 20s);
    gui.Window().RefreshState();
    EXPECT_TRUE(SaveScreen("state_ecr_silent"));
    state.EcrAnswered(now);
    state.SetWaiting(3, now - 95s);
    gui.Window().RefreshState();
    EXPECT_TRUE(SaveScreen("state_files_waiting"));
    // No files are waiting any more, so the closing question is the only thing left for the next
    // scene.
    state.SetWaiting(0, std::nullopt);

    // Leaving while receipts are being sent: the question, answered No.
    ShootBoxes(gui, window, "closing_question", IDNO);
    // The harness's answer is No as well, so leaving is declined and the handle must still be set
    // afterwards.
    gui.boxes.answers = {IDNO};
    PostMessageW(window, WM_CLOSE, 0, 0);
    PumpUntil([&] { return !gui.boxes.shown.empty(); }, 5s);
    EXPECT_NE(gui.Window().Handle(), nullptr);
  }
  {
    // An X report against a register that does not answer: the window goes on.
    ecrsim::Simulator sim;
    const std::uint16_t port = sim.StartTcp();
    // A register that never answers keeps the X report running long enough to photograph it while
    // it runs.
    sim.AddFault({.kind = ecrsim::FaultKind::kNoAnswer, .times = ecrsim::kForever});
    GuiHarness gui("ConnKind=1\r\nHost=127.0.0.1\r\nPort=" + std::to_string(port) + "\r\n",
                   [](TTrayAppOptions& options) {
                     options.ManagerOptions.PrintTimeOut = 1500ms;
                     options.ManagerOptions.PrintRetryCount = 1;
                   });
    HWND window = gui.Window().Handle();
    SetForegroundWindow(window);
    // The short timeout and single retry let the failed report end within the 30 s pump below.
    gui.Window().Manager()->Link().SetTimeOut(1500);
    gui.Window().Manager()->Link().SetRetrycnt(1);
    gui.Click(gui.Window().Button(TRibbonButton::rbXReport));
    PumpUntil([] { return false; }, 600ms);
    EXPECT_TRUE(SaveScreen("operation_running"));
    // Answers No to whatever question the failed report asks before it ends.
    gui.boxes.answers = {IDNO};
    PumpUntil([&] { return !gui.Window().OperationRunning(); }, 30s);
  }
  // Written last, so done.txt exists only when every scene before it has run.
  std::ofstream(ShotDir() + "\\done.txt") << "done";
}

}  // namespace
}  // namespace meridox::app::win32::testing
