#include "app/win32/main_window.h"

#include <commctrl.h>

#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include "app/cli/control.h"
#include "app/cli/operator_prompts.h"
#include "app/shell/autostart.h"
#include "app/shell/clear_folder.h"
#include "app/shell/manager_setup.h"
#include "app/shell/settings_model.h"
#include "app/shell/tray_view.h"
#include "app/shell/ui_texts.h"
#include "app/shell/watch_lock.h"
#include "app/win32/about_box.h"
#include "app/win32/resource_ids.h"
#include "app/win32/window_bridge.h"
#include "codec/field_codec.h"
#include "config/ini_config.h"
#include "jobs/ecr_turn.h"
#include "jobs/job_log.h"
#include "link/hecr_link.h"
#include "log/logger.h"
#include "log/messages.h"
#include "log/shop_texts.h"
#include "packing/command_data.h"
#include "packing/packed_data.h"
#include "platform/app_folder.h"
#include "platform/process_start.h"
#include "platform/serial_port_names.h"
#include "platform/utf8_path.h"

namespace meridox::app::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"MeridoxMainWindow";
constexpr UINT WM_TRAY_ICON = WM_APP + 2;
// Posted by the operation's thread when it has ended.
constexpr UINT WM_OPERATION_DONE = WM_APP + 3;
// Posted by a second start: show the window.
constexpr UINT WM_SHOW_RUNNING = WM_APP + 4;
// Posted by RequestStop: end without asking.
constexpr UINT WM_STOP_REQUESTED = WM_APP + 5;
constexpr UINT_PTR kStateTimer = 1;
constexpr int kRibbonHeight = 104;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 70;

struct ButtonSpec {
  TRibbonButton button;
  int id;
  std::string_view caption;
  int x;
};

constexpr ButtonSpec kButtons[] = {
    {TRibbonButton::rbCheckConn, IDC_CHECK_CONN, text::kCheckConn, 8},
    {TRibbonButton::rbCloseReceipt, IDC_CLOSE_RECEIPT, text::kCloseReceipt, 96},
    {TRibbonButton::rbAllVoid, IDC_ALL_VOID, text::kAllVoid, 184},
    {TRibbonButton::rbXReport, IDC_X_REPORT, text::kXReport, 272},
    {TRibbonButton::rbZReport, IDC_Z_REPORT, text::kZReport, 360},
    {TRibbonButton::rbAbout, IDC_ABOUT, text::kAbout, 460},
    {TRibbonButton::rbApply, IDC_APPLY, text::kApply, 560},
    {TRibbonButton::rbClose, IDC_CLOSE, text::kExit, 648},
};

struct GroupSpec {
  std::string_view caption;
  int left;
  int right;
};

constexpr GroupSpec kGroups[] = {
    {text::kGroupOperations, 4, 448},
    {text::kGroupAbout, 456, 548},
    {text::kGroupGeneral, 556, 736},
};

// The five buttons that reach the ECR and Apply wait for a running operation; About and
// Exit stay usable.
bool WaitsForOperation(int id) {
  return id != IDC_ABOUT && id != IDC_CLOSE;
}

std::string_view CaptionOf(int id) {
  for (const ButtonSpec& spec : kButtons)
    if (spec.id == id)
      return spec.caption;
  return {};
}

TManualOperation OperationOf(int id) {
  switch (id) {
    case IDC_CLOSE_RECEIPT:
      return TManualOperation::moCloseReceipt;
    case IDC_ALL_VOID:
      return TManualOperation::moVoid;
    case IDC_X_REPORT:
      return TManualOperation::moXReport;
    case IDC_Z_REPORT:
      return TManualOperation::moZReport;
    default:
      return TManualOperation::moCheck;
  }
}

HICON AppIcon() {
  HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MERIDOX));
  return icon != nullptr ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

platform::RunKeyStore* OwnRunKeysIfNeeded(const TTrayAppOptions& options,
                                          std::unique_ptr<platform::RunKeyStore>& own) {
  if (options.RunKeys != nullptr)
    return options.RunKeys;
  own = platform::SystemRunKeyStore();
  return own.get();
}

TTrayIcon* OwnTrayIfNeeded(const TTrayAppOptions& options, std::unique_ptr<TTrayIcon>& own) {
  if (options.Tray != nullptr)
    return options.Tray;
  own = CreateShellTrayIcon();
  return own.get();
}

TAppliedSettings Snapshot(const TIniConfig& config) {
  TAppliedSettings s;
  s.connKind = config.ConnKind();
  s.host = config.Host();
  s.port = config.Port();
  s.inEncodingName = config.InEncodingName();
  s.outEncodingName = config.OutEncodingName();
  s.sourceDataPath = config.SourceDataPath();
  s.decimalType = config.DecimalType();
  s.clearFiles = config.ClearFiles();
  s.bootWithWindow = config.BootWithWindow();
  return s;
}

}  // namespace

TMainWindow::TMainWindow(TTrayAppOptions options)
    : options_(std::move(options)),
      config_(options_.Config != nullptr ? *options_.Config : GetConfig()),
      boxes_(options_.Boxes != nullptr ? *options_.Boxes : SystemMessageBoxes()),
      tray_(*OwnTrayIfNeeded(options_, own_tray_)),
      run_keys_(*OwnRunKeysIfNeeded(options_, own_run_keys_)),
      settings_(options_.Ports ? options_.Ports
                               : TSettingsPanel::TPortLister(&platform::ListSerialPortNames)) {}

TMainWindow::~TMainWindow() {
  if (window_ != nullptr) {
    FormDestroy();
    DestroyWindow(window_);
  }
}

HWND TMainWindow::Button(TRibbonButton button) const {
  for (const ButtonSpec& spec : kButtons) {
    if (spec.button == button)
      return GetDlgItem(window_, spec.id);
  }
  return nullptr;
}

bool TMainWindow::Create() {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof(controls),
                                  ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = &TMainWindow::WindowProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hIcon = AppIcon();
    cls.hIconSm = AppIcon();
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    cls.lpszClassName = kWindowClass;
    return RegisterClassExW(&cls) != 0;
  }();
  if (!registered)
    return false;
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  window_ =
      CreateWindowExW(0, kWindowClass, W(text::kAppTitle).c_str(), style, CW_USEDEFAULT,
                      CW_USEDEFAULT, 872, 560, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window_ == nullptr)
    return false;
  // One bridge per program folder, the headless one included: both write the same
  // journal and would open a second link to the ECR.
  // After Apply the old process may still hold it for a moment while it ends.
  std::string error;
  for (int attempt = 0; attempt < 30 && !program_lock_; ++attempt) {
    program_lock_ = platform::TryLockFile(ProgramFolder() / kProgramLockName, &error);
    if (!program_lock_)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!program_lock_) {
    Box(text::kAlreadyRunning);
    DestroyWindow(window_);
    return false;
  }
  SetClientSizeCentred(window_, kClientWidth, kClientHeight);
  CreateControls();
  FormCreate();
  return true;
}

std::filesystem::path TMainWindow::ProgramFolder() const {
  return platform::PathFromUtf8(config_.FileName()).parent_path();
}

void TMainWindow::StartControlChannel() {
  // `meridox-cli.exe z-report` beside this program is carried out here, under the
  // manager's lock, its questions asked on the client's terminal.
  platform::Clock& clock = options_.Clock != nullptr ? *options_.Clock : platform::SystemClock();
  control_ = std::make_unique<cli::ControlServer>(
      ProgramFolder(),
      [this, &clock](cli::Command operation, cli::Questioner& questioner, std::string& text) {
        const TOperationOutcome outcome = cli::RunAsked(*runner_, operation, &questioner, clock);
        text = outcome.Message;
        return outcome.Ok;
      });
  std::string error;
  if (!control_->Start(error)) {
    LogTo(logger_.get(), "no control channel, manual operations cannot reach this bridge: " + error,
          llError);
    control_.reset();
  }
}

void TMainWindow::StartApi() {
  TProgramApiParts parts;
  parts.Manager = manager_.get();
  parts.Config = &config_;
  parts.Operations = runner_.get();
  parts.Logger = logger_.get();
  parts.Notices = bridge_.get();
  parts.Home = platform::WithTrailingDelimiter(platform::Utf8FromPath(ProgramFolder()));
  parts.WatchedFolder = config_.SourceDataPath();
  parts.Clock = options_.Clock;
  api_ = std::make_unique<TProgramApi>(parts);
  api_->Start();
}

void TMainWindow::CreateControls() {
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                             nullptr, nullptr, nullptr);
  for (const ButtonSpec& spec : kButtons) {
    const std::wstring caption = W(spec.caption);
    HWND button =
        CreateWindowExW(0, L"BUTTON", caption.c_str(),
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE, spec.x,
                        6, kButtonWidth, kButtonHeight, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)), nullptr, nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), TRUE);
    // The caption doubles as the hint.
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(button);
    tool.lpszText = const_cast<wchar_t*>(caption.c_str());
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  settings_.Create(window_, kRibbonHeight + 12);
  HWND status = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                window_, reinterpret_cast<HMENU>(IDC_STATUS_BAR), nullptr, nullptr);
  // One part over the whole width, which says what the bridge is doing.
  int whole = -1;
  SendMessageW(status, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&whole));
}

void TMainWindow::FormCreate() {
  tray_.Add(window_, WM_TRAY_ICON, AppIcon(), text::kAppTitle);
  SetWindowTextU8(window_, text::kAppTitle);
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  try {
    logger_ = std::make_unique<TLogger>(
        options_.LogDir.empty() ? AppPath() + "Log\\" : options_.LogDir, TLogShower{},
        options_.Clock != nullptr ? *options_.Clock : platform::SystemClock());
  } catch (const std::exception& error) {
    // The program still bridges without its log.
    Box(error.what(), MB_OK | MB_ICONERROR);
  }
  codec_ = std::make_unique<codec::TccEncode>();
  settings_.FillPortNames();
  config_.ReadConfig();
  settings_.Load(LoadSettingsForm(config_, settings_.PortNames()));
  // Settings that cannot work, or a folder another bridge watches, are refused: no folder
  // is watched until Apply brings settings that can, and the window shows so that the
  // operator can fix them. Only a folder this program has locked is cleared: the files
  // another bridge is still to send are not ours to throw away.
  std::optional<std::string> refusal = CheckStartSettings(config_, options_.StartChecks);
  if (!refusal.has_value() && !config_.SourceDataPath().empty()) {
    std::string why;
    watch_lock_ = LockWatchedFolder(config_.SourceDataPath(), why);
    if (!watch_lock_)
      refusal = why;
  }
  if (!refusal.has_value())
    ClearOldFiles();
  if (refusal.has_value())
    Box(*refusal);

  TEndDailyWindowOptions dialog = options_.DialogOptions;
  if (dialog.Clock == nullptr)
    dialog.Clock = options_.Clock;
  if (dialog.Boxes == nullptr)
    dialog.Boxes = &boxes_;
  bridge_ = std::make_unique<TWindowBridge>(window_, boxes_, dialog);
  router_ = std::make_unique<TPromptRouter>(*bridge_);
  jobs::TManagerServices services;
  services.Codec = codec_.get();
  services.Logger = logger_.get();
  services.Config = &config_;
  services.Notices = bridge_.get();
  services.Prompts = router_.get();
  services.Clock = options_.Clock;
  manager_ = std::make_unique<jobs::TManager>(services, options_.ManagerOptions);
  runner_ = std::make_unique<TOperationRunner>(*manager_, router_.get());
  try {
    ConfigureManager(*manager_, config_);
  } catch (const std::exception& failure) {
    Box(failure.what(), MB_OK | MB_ICONERROR);
  }
  if (refusal.has_value()) {
    manager_->SetReceiptsDir({});
    manager_->SetStoped(true);
  }
  manager_->SetMessagePump(&PumpPendingMessages);
  // Settings that cannot work start no API either, as they start no headless bridge.
  if (!refusal.has_value())
    StartApi();
  manager_->Start();
  look_icons_[static_cast<int>(TTrayLook::tlReady)] = CopyIcon(AppIcon());
  look_icons_[static_cast<int>(TTrayLook::tlEcrSilent)] = IconWithDot(AppIcon(), RGB(220, 40, 40));
  look_icons_[static_cast<int>(TTrayLook::tlFilesWaiting)] =
      IconWithDot(AppIcon(), RGB(240, 170, 0));
  RefreshState();
  SetTimer(window_, kStateTimer, kStateTimerMs, nullptr);
  StartControlChannel();
  if (config_.SourceDataPath().empty() || refusal.has_value())
    ShowWindow(window_, SW_SHOW);
}

void TMainWindow::ClearOldFiles() {
  if (!config_.ClearFiles() || config_.SourceDataPath().empty())
    return;
  const std::filesystem::path watched = platform::PathFromUtf8(config_.SourceDataPath());
  // What the setting throws away is written down, so the shop can see it afterwards.
  const TClearReport report = ClearFolder(watched, watched / kWatchLockName);
  for (const TClearedFile& file : report.files)
    LogTo(logger_.get(), ClearedFileLogLine(file), file.deleted ? llInfor : llError);
  if (report.files.empty())
    return;
  std::string text = msg::Format(msg::sFilesCleared, static_cast<int>(report.Deleted()));
  if (report.Kept() > 0)
    text += "\r\n" + msg::Format(msg::sFilesNotCleared, static_cast<int>(report.Kept()));
  tray_.ShowBalloon(report.Kept() > 0 ? msg::sError : msg::sInformation, text, report.Kept() > 0);
}

void TMainWindow::RefreshState() {
  if (manager_ == nullptr || window_ == nullptr)
    return;
  const TTrayView view = ViewOf(manager_->State().Snapshot(), std::chrono::system_clock::now(),
                                !config_.SourceDataPath().empty(), text::kAppTitle,
                                operation_running_ ? CaptionOf(running_id_) : std::string_view());
  if (view.look != look_ || view.tip != tip_) {
    look_ = view.look;
    tip_ = view.tip;
    HICON icon = look_icons_[static_cast<int>(look_)];
    tray_.Update(icon != nullptr ? icon : AppIcon(), tip_);
  }
  if (StatusText() != view.status)
    SendMessageW(GetDlgItem(window_, IDC_STATUS_BAR), SB_SETTEXTW, 0,
                 reinterpret_cast<LPARAM>(W(view.status).c_str()));
}

std::string TMainWindow::StatusText() const {
  HWND status = GetDlgItem(window_, IDC_STATUS_BAR);
  const LRESULT length = SendMessageW(status, SB_GETTEXTLENGTHW, 0, 0);
  std::wstring text(static_cast<size_t>(LOWORD(length)) + 1, L'\0');
  SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
  text.resize(wcslen(text.c_str()));
  return U8(text);
}

void TMainWindow::FormDestroy() {
  if (closing_)
    return;
  closing_ = true;
  KillTimer(window_, kStateTimer);
  ShowWindow(window_, SW_HIDE);
  // No more operations from other processes; one in progress ends first.
  control_.reset();
  if (manager_ != nullptr && operation_.joinable()) {
    // Only a window torn down without Exit's question gets here with an operation still
    // running: its exchange ends with the current attempt (its questions still come here).
    manager_->Link().Abort();
    WaitHandlingMessages([this] { operation_.join(); });
  }
  // No more API requests either; one in progress may still send this thread a notice.
  if (api_ != nullptr)
    WaitHandlingMessages([this] { api_->Stop(); });
  if (manager_ != nullptr) {
    manager_->Terminate();
    // The worker may still need this thread for a notice or a prompt.
    WaitHandlingMessages([this] { manager_->WaitFor(); });
  }
  api_.reset();
  runner_.reset();
  manager_.reset();
  router_.reset();
  bridge_.reset();
  codec_.reset();
  logger_.reset();
  watch_lock_.reset();
  program_lock_.reset();
  tray_.Remove();
  for (HICON& icon : look_icons_) {
    if (icon != nullptr)
      DestroyIcon(icon);
    icon = nullptr;
  }
}

int TMainWindow::Box(std::string_view text, UINT flags) {
  return boxes_.Show(window_, text, text::kAppTitle, flags);
}

LRESULT CALLBACK TMainWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TMainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || self->window_ == nullptr)
    return DefWindowProcW(window, message, wparam, lparam);
  return self->OnMessage(message, wparam, lparam);
}

LRESULT TMainWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MANAGER_NOTIFY:
      WMManagerNotify(reinterpret_cast<const wchar_t*>(wparam), lparam);
      return 1;
    case WM_RUN_ON_UI:
      return TWindowBridge::RunRequest(lparam);
    case WM_OPERATION_DONE:
      OperationDone();
      return 0;
    case WM_SHOW_RUNNING:
      ShowFromTray();
      return 0;
    case WM_STOP_REQUESTED:
      EndWhenIdle();
      return 0;
    case WM_TIMER:
      if (wparam == kStateTimer) {
        RefreshState();
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (operation_running_ && LOWORD(lparam) == HTCLIENT) {
        // Busy, but still answering: Exit and About can be clicked.
        SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
        return TRUE;
      }
      break;
    case WM_TRAY_ICON:
      if (lparam == WM_LBUTTONDBLCLK)
        ShowFromTray();
      else if (lparam == WM_RBUTTONUP || lparam == WM_CONTEXTMENU)
        ShowTrayMenu();
      return 0;
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == SC_MINIMIZE) {
        // Minimised means gone to the tray, off the task bar too.
        ShowWindow(window_, SW_HIDE);
        return 0;
      }
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      RECT rect{0, 0, kClientWidth, kClientHeight};
      AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
      info->ptMinTrackSize = {rect.right - rect.left, rect.bottom - rect.top};
      info->ptMaxTrackSize = info->ptMinTrackSize;
      return 0;
    }
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      HBRUSH brush =
          settings_.OnCtlColor(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
      if (brush != nullptr)
        return reinterpret_cast<LRESULT>(brush);
      break;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window_, &paint);
      PaintRibbon(dc);
      EndPaint(window_, &paint);
      return 0;
    }
    case WM_CLOSE:
      if (close_pending_ || asking_close_)
        return 0;
      asking_close_ = true;
      if (!ConfirmClose()) {
        asking_close_ = false;
        return 0;
      }
      asking_close_ = false;
      EndWhenIdle();
      return 0;
    case WM_DESTROY:
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      if (taskbar_created_ != 0 && message == taskbar_created_) {
        // The shell restarted: put the icon back.
        tray_.Remove();
        tray_.Add(window_, WM_TRAY_ICON, AppIcon(), text::kAppTitle);
        return 0;
      }
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

void TMainWindow::EndWhenIdle() {
  if (operation_running_) {
    // Ends once the running operation has given the ECR back.
    close_pending_ = true;
    return;
  }
  FormDestroy();
  DestroyWindow(window_);
}

void TMainWindow::RequestStop() {
  if (window_ != nullptr)
    PostMessageW(window_, WM_STOP_REQUESTED, 0, 0);
}

bool TMainWindow::ConfirmClose() {
  // Asked from the tray menu too, with the window hidden: in front of other programs.
  const UINT flags = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SETFOREGROUND;
  if (operation_running_) {
    const std::string question =
        msg::Format(msg::sQuitAfterOperation, std::string(CaptionOf(running_id_)).c_str());
    return Box(question, flags) == IDYES;
  }
  // The point-of-sale program goes on writing files nobody would send: leaving is asked.
  if (!config_.SourceDataPath().empty())
    return Box(msg::sQuitStopsReceipts, flags) == IDYES;
  return true;
}

void TMainWindow::PaintRibbon(HDC dc) {
  RECT band{0, 0, kClientWidth, kRibbonHeight};
  HBRUSH background = CreateSolidBrush(RGB(248, 249, 251));
  FillRect(dc, &band, background);
  DeleteObject(background);
  HPEN line = CreatePen(PS_SOLID, 1, RGB(200, 204, 212));
  HGDIOBJ old_pen = SelectObject(dc, line);
  MoveToEx(dc, 0, kRibbonHeight - 1, nullptr);
  LineTo(dc, kClientWidth, kRibbonHeight - 1);
  HGDIOBJ old_font = SelectObject(dc, UiFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(80, 84, 96));
  for (const GroupSpec& group : kGroups) {
    MoveToEx(dc, group.right + 3, 8, nullptr);
    LineTo(dc, group.right + 3, kRibbonHeight - 8);
    RECT caption{group.left, 80, group.right, kRibbonHeight - 4};
    const std::wstring wide = W(group.caption);
    DrawTextW(dc, wide.c_str(), -1, &caption, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  }
  SelectObject(dc, old_font);
  SelectObject(dc, old_pen);
  DeleteObject(line);
}

void TMainWindow::WMManagerNotify(const wchar_t* text, LPARAM kind) {
  const std::string copy = text != nullptr ? U8(text) : std::string();
  tray_.ShowBalloon(kind == 1 ? msg::sError : msg::sInformation, copy, kind == 1);
}

void TMainWindow::ShowFromTray() {
  ShowWindow(window_, SW_SHOW);
  ShowWindow(window_, SW_RESTORE);
  SetForegroundWindow(window_);
}

void TMainWindow::ShowTrayMenu() {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, IDM_SETTING, W(text::kTraySettings).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_CLOSE, W(text::kExit).c_str());
  POINT at;
  GetCursorPos(&at);
  // Without this the menu would not close when the operator clicks elsewhere.
  SetForegroundWindow(window_);
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr);
  PostMessageW(window_, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

void TMainWindow::OnCommand(int id, int code, HWND child) {
  if (closing_)
    return;
  switch (id) {
    case IDM_SETTING:
      ShowFromTray();
      return;
    case IDM_CLOSE:
    case IDC_CLOSE:
      PostMessageW(window_, WM_CLOSE, 0, 0);
      return;
    case IDC_ABOUT:
      if (code == BN_CLICKED)
        ShowAbout(window_, text::kAppTitle);
      return;
    case IDC_CHECK_CONN:
    case IDC_CLOSE_RECEIPT:
    case IDC_ALL_VOID:
    case IDC_X_REPORT:
    case IDC_Z_REPORT:
    case IDC_APPLY:
      if (code == BN_CLICKED)
        RunOperation(id);
      return;
    default:
      settings_.OnCommand(id, code, child);
      return;
  }
}

void TMainWindow::EnableOperationButtons(bool enable) {
  for (const ButtonSpec& spec : kButtons)
    if (WaitsForOperation(spec.id))
      EnableWindow(GetDlgItem(window_, spec.id), enable ? TRUE : FALSE);
}

void TMainWindow::RunOperation(int id) {
  // A second operation started meanwhile would take turns with the first on the same
  // lock, so the buttons wait for this one.
  if (operation_running_ || manager_ == nullptr)
    return;
  operation_running_ = true;
  running_id_ = id;
  EnableOperationButtons(false);
  if (id == IDC_APPLY) {
    // Apply ends the process on success; its lock wait handles messages.
    BtnApplyClick();
    EnableOperationButtons(true);
    operation_running_ = false;
    running_id_ = 0;
    if (close_pending_)
      EndWhenIdle();
    return;
  }
  RefreshState();
  SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
  // The exchange may take minutes with an ECR that does not answer (the link's time-outs):
  // it runs on a thread of its own, and the window goes on painting and answering.
  // Questions the operation asks come back to this thread through the bridge.
  operation_ = std::thread([this, id] {
    try {
      outcome_ = runner_->Run(OperationOf(id));
    } catch (const std::exception& failure) {
      outcome_ = {false, failure.what()};
    }
    PostMessageW(window_, WM_OPERATION_DONE, 0, 0);
  });
}

void TMainWindow::OperationDone() {
  // A window being torn down joins the thread itself.
  if (closing_ || !operation_.joinable())
    return;
  // Joined, the thread's outcome is this thread's to read.
  operation_.join();
  const bool ok = outcome_.Ok;
  const std::string& message = outcome_.Message;
  LogTo(logger_.get(),
        jobs::ManualOperationLogLine(OperationTitle(OperationOf(running_id_)), ok, message),
        llInfor);
  // Exit was asked for meanwhile: the outcome still shows before the program ends.
  Box(message, MB_OK | (ok ? MB_ICONINFORMATION : MB_ICONERROR));
  EnableOperationButtons(true);
  operation_running_ = false;
  running_id_ = 0;
  RefreshState();
  if (close_pending_)
    EndWhenIdle();
}

void TMainWindow::BtnApplyClick() {
  const TApplyCheck check = CheckSettings(settings_.Read(), settings_.PortNameText());
  if (!check.ok) {
    Box(check.message, MB_OK | MB_ICONERROR);
    settings_.Focus(check.focus);
    return;
  }
  // A restart must not cut a command file short: wait for a pass in progress (bounded by
  // the lock's wait) and keep the worker from starting another.
  const jobs::TEcrTurn turn(*manager_);
  if (!turn.Granted())
    return;
  const std::filesystem::path exe =
      options_.ExecutablePath.empty() ? platform::CurrentExecutablePath() : options_.ExecutablePath;
  const TAutoStartResult autostart =
      SetAutoStart(run_keys_, check.settings.bootWithWindow, platform::Utf8FromPath(exe));
  if (!autostart.ok) {
    Box(autostart.error, MB_OK | MB_ICONERROR);
    return;
  }
  const TAppliedSettings previous = Snapshot(config_);
  StoreSettings(check.settings, config_);
  try {
    config_.WriteConfig();
  } catch (const std::exception& error) {
    // The login writes the whole configuration later: it must not save refused values.
    StoreSettings(previous, config_);
    Box(error.what(), MB_OK | MB_ICONERROR);
    return;
  }
  Box(msg::Format(text::kApplyDone, std::string(msg::sOK).c_str(),
                  std::string(msg::sAppWillRestart).c_str()));
  const TRestarter restart = options_.Restart ? options_.Restart : SystemRestarter();
  std::string error;
  if (!restart(exe, {std::string(text::kRestartArgument)}, &error))
    Box(error, MB_OK | MB_ICONERROR);
}

bool ShowRunningWindow() {
  HWND running = FindWindowW(kWindowClass, nullptr);
  if (running == nullptr)
    return false;
  // The running program may take the foreground only when this one lets it.
  DWORD process = 0;
  GetWindowThreadProcessId(running, &process);
  AllowSetForegroundWindow(process);
  return PostMessageW(running, WM_SHOW_RUNNING, 0, 0) != FALSE;
}

}  // namespace meridox::app::win32
