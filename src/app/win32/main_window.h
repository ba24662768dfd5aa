// The main window: a band of large buttons (operations, About, General) over the settings
// panel and a status bar, the tray icon with its menu and balloons, the job manager's
// start and end, the manual operations and Apply.
#pragma once

#include <windows.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/shell/operation_runner.h"
#include "app/shell/program_api.h"
#include "app/shell/prompt_router.h"
#include "app/shell/start_checks.h"
#include "app/shell/tray_view.h"
#include "app/win32/end_daily_window.h"
#include "app/win32/settings_panel.h"
#include "app/win32/ui_services.h"
#include "jobs/manager.h"
#include "platform/folder_lock.h"
#include "platform/run_key.h"

namespace meridox {
class TLogger;
class TIniConfig;
namespace codec {
class TccEncode;
}
}  // namespace meridox

namespace meridox::cli {
class ControlServer;
}

namespace meridox::app::win32 {

class TWindowBridge;

struct TTrayAppOptions {
  TIniConfig* Config = nullptr;              // null: GetConfig()
  platform::RunKeyStore* RunKeys = nullptr;  // null: the registry
  TMessageBoxes* Boxes = nullptr;            // null: MessageBoxW
  TTrayIcon* Tray = nullptr;                 // null: the shell's notification area
  TRestarter Restart;                        // empty: start again and end this process
  TSettingsPanel::TPortLister Ports;         // empty: the system's serial ports
  platform::Clock* Clock = nullptr;          // null: the system clock
  jobs::TManagerOptions ManagerOptions;
  std::string LogDir;                    // empty: AppPath() + "Log\"
  std::filesystem::path ExecutablePath;  // empty: the running program
  TEndDailyWindowOptions DialogOptions;  // Clock and Boxes default to the above
  TStartCheckHooks StartChecks;          // empty: the system's serial ports
};

enum class TRibbonButton {
  rbCheckConn,
  rbCloseReceipt,
  rbAllVoid,
  rbXReport,
  rbZReport,
  rbAbout,
  rbApply,
  rbClose
};

class TMainWindow {
 public:
  static constexpr int kClientWidth = 856;
  static constexpr int kClientHeight = 522;

  explicit TMainWindow(TTrayAppOptions options = {});
  ~TMainWindow();
  TMainWindow(const TMainWindow&) = delete;
  TMainWindow& operator=(const TMainWindow&) = delete;

  // Creates the window and runs the start-up sequence (services, settings, manager,
  // worker); the window shows only when no watched folder is configured.
  bool Create();
  HWND Handle() const { return window_; }
  HWND Button(TRibbonButton button) const;

  TSettingsPanel& Settings() { return settings_; }
  jobs::TManager* Manager() { return manager_.get(); }
  // The manual operations (null before Create).
  TOperationRunner* Operations() { return runner_.get(); }
  // The local HTTP API (null before Create and when the start's settings were refused).
  const TProgramApi* Api() const { return api_.get(); }
  TIniConfig& Config() { return config_; }
  // A manual operation or Apply is running (the buttons are disabled meanwhile).
  bool OperationRunning() const { return operation_running_; }
  // Ends the program without the closing question, once a running operation is done:
  // for stop requests from outside (the control channel, an installer). Any thread.
  void RequestStop();
  // Reads the bridge's state and updates the tray icon's look and tooltip and the status
  // bar; the window's timer calls it twice a second.
  void RefreshState();
  TTrayLook TrayLook() const { return look_; }
  std::string StatusText() const;

  // Milliseconds between two looks at the bridge's state.
  static constexpr unsigned kStateTimerMs = 500;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);

  // The folder of Config.ini: the program folder whose lock and control channel this
  // window holds.
  std::filesystem::path ProgramFolder() const;
  void StartControlChannel();
  // Before the worker starts, as the headless bridge does.
  void StartApi();
  void CreateControls();
  void FormCreate();
  void FormDestroy();
  // Ends the program now, or once the running operation is done.
  void EndWhenIdle();
  void WMManagerNotify(const wchar_t* text, LPARAM kind);
  void ShowFromTray();
  void ShowTrayMenu();
  void OnCommand(int id, int code, HWND child);
  void RunOperation(int id);
  void OperationDone();
  void EnableOperationButtons(bool enable);
  bool ConfirmClose();
  void ClearOldFiles();
  void BtnApplyClick();
  void PaintRibbon(HDC dc);
  int Box(std::string_view text, UINT flags = MB_OK | MB_ICONINFORMATION);

  TTrayAppOptions options_;
  TIniConfig& config_;
  TMessageBoxes& boxes_;
  std::unique_ptr<TTrayIcon> own_tray_;
  TTrayIcon& tray_;
  std::unique_ptr<platform::RunKeyStore> own_run_keys_;
  platform::RunKeyStore& run_keys_;
  TSettingsPanel settings_;
  HWND window_ = nullptr;
  HWND tooltip_ = nullptr;
  UINT taskbar_created_ = 0;
  std::unique_ptr<TLogger> logger_;
  std::unique_ptr<codec::TccEncode> codec_;
  std::unique_ptr<TWindowBridge> bridge_;
  std::unique_ptr<TPromptRouter> router_;
  std::unique_ptr<jobs::TManager> manager_;
  std::unique_ptr<TOperationRunner> runner_;
  std::unique_ptr<TProgramApi> api_;
  std::unique_ptr<platform::FolderLock> program_lock_;
  std::unique_ptr<platform::FolderLock> watch_lock_;
  std::unique_ptr<cli::ControlServer> control_;
  bool operation_running_ = false;
  bool close_pending_ = false;
  bool closing_ = false;
  bool asking_close_ = false;
  // The manual operation runs on its own thread, so the window stays responsive.
  std::thread operation_;
  int running_id_ = 0;
  // Written by the operation's thread, read once it has been joined.
  TOperationOutcome outcome_;
  // The tray icon's looks (owned) and what it shows now.
  std::array<HICON, 3> look_icons_{};
  TTrayLook look_ = TTrayLook::tlReady;
  std::string tip_;
};

// A second start: brings the running program's window to the front. False when no
// window of the program was found.
bool ShowRunningWindow();

}  // namespace meridox::app::win32
