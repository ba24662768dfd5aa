/*
 * Win32 versions of the UI services: message boxes, the shell tray icon, the restarter, UTF-8 and
 * wide text conversion, window text, cached fonts, window centring, a tray icon with a coloured
 * dot, and waiting without blocking the message loop. SystemBoxes installs a thread-local CBT hook
 * only while MessageBoxW runs. When the box activates, BoxHook calls WidenForCaption, which asks
 * CaptionWidth how wide the caption needs the box to be. Fonts are created on first request and
 * kept for the rest of the process. WaitHandlingMessages runs the wait on a second thread while
 * PumpPendingMessages keeps this thread's windows responsive.
 */
#include "app/win32/ui_services.h"

#include <shellapi.h>

#include <cwchar>
#include <map>
#include <mutex>
#include <thread>

#include "platform/process_start.h"
#include "platform/win32/wide_text.h"

namespace meridox::app::win32 {
namespace {

// The width a window needs to show its whole caption: the text in the caption font, the
// icon, the close box and the frame.
int CaptionWidth(HWND window) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
    return 0;
  const int length = GetWindowTextLengthW(window);
  // One extra character leaves room for the terminator; a negative or zero length gives an empty
  // caption.
  std::wstring caption(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
  GetWindowTextW(window, caption.data(), length + 1);
  caption.resize(static_cast<size_t>(length > 0 ? length : 0));
  HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  DeleteObject(font);
  // For example, a 200 px caption, an 18 px caption button and a 3 px frame give 200 + 54 + 12 +
  // 24 = 290.
  return size.cx + 3 * metrics.iCaptionWidth + 4 * GetSystemMetrics(SM_CXFIXEDFRAME) + 24;
}

// Widens a message box whose caption does not fit, moving its buttons to stay centred
// and stretching its text.
void WidenForCaption(HWND box) {
  RECT outer{};
  GetWindowRect(box, &outer);
  const int width = outer.right - outer.left;
  const int needed = CaptionWidth(box);
  if (needed <= width)
    return;
  // For example, a 300 px box that needs 360 grows by 60: its buttons move 30 px right, and the
  // box moves 30 px left, so they stay centred.
  const int grow = needed - width;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[16] = {};
    GetClassNameW(child, cls, 16);
    RECT rect{};
    GetWindowRect(child, &rect);
    // GetWindowRect gives screen coordinates, but SetWindowPos on a child expects the box's client
    // coordinates.
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&rect), 2);
    if (_wcsicmp(cls, L"Button") == 0)
      SetWindowPos(child, nullptr, rect.left + grow / 2, rect.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    else if (_wcsicmp(cls, L"Static") == 0 && rect.right - rect.left > 40)
      SetWindowPos(child, nullptr, 0, 0, rect.right - rect.left + grow, rect.bottom - rect.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetWindowPos(box, nullptr, outer.left - grow / 2, outer.top, needed, outer.bottom - outer.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The hook is installed for the calling thread only, so each thread keeps its own handle.
thread_local HHOOK box_hook = nullptr;

LRESULT CALLBACK BoxHook(int code, WPARAM wparam, LPARAM lparam) {
  // For HCBT_ACTIVATE, wparam is the window about to be activated.
  if (code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wparam);
    wchar_t cls[8] = {};
    // The message box's own dialog class; once per box.
    if (GetClassNameW(window, cls, 8) > 0 && wcscmp(cls, L"#32770") == 0 &&
        GetPropW(window, L"MeridoxWidened") == nullptr) {
      // The property marks the box, so a later activation of the same box does not widen it a
      // second time.
      SetPropW(window, L"MeridoxWidened", reinterpret_cast<HANDLE>(1));
      WidenForCaption(window);
    }
  }
  // The hook ends with CallNextHookEx on every code, so any other hooks still see the event.
  return CallNextHookEx(box_hook, code, wparam, lparam);
}

class SystemBoxes final : public TMessageBoxes {
 public:
  int Show(HWND owner, std::string_view text, std::string_view caption, UINT flags) override {
    // This is true only when this call installed the hook; a box shown while another is open
    // reuses the outer hook and leaves its removal to that outer call.
    const bool hooked = box_hook == nullptr;
    if (hooked)
      box_hook = SetWindowsHookExW(WH_CBT, &BoxHook, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxW(owner, W(text).c_str(), W(caption).c_str(), flags);
    // If SetWindowsHookExW failed, box_hook stays null and the box is shown unwidened.
    if (hooked && box_hook != nullptr) {
      UnhookWindowsHookEx(box_hook);
      box_hook = nullptr;
    }
    return answer;
  }
};

// Copies as much of `text` as fits, always terminated.
template <size_t N>
void CopyTruncated(wchar_t (&target)[N], const std::wstring& text) {
  const size_t count = text.size() < N - 1 ? text.size() : N - 1;
  wmemcpy(target, text.data(), count);
  target[count] = L'\0';
}

// A single icon with uID 1; data_ keeps the fields that identify it, which later modify and delete
// calls need.
class ShellTray final : public TTrayIcon {
 public:
  // The destructor removes the icon, so it does not stay in the notification area after its owner
  // is gone.
  ~ShellTray() override { Remove(); }
  bool Add(HWND window, UINT callbackMessage, HICON icon, std::string_view tip) override {
    data_ = NOTIFYICONDATAW{};
    data_.cbSize = sizeof(data_);
    data_.hWnd = window;
    data_.uID = 1;
    data_.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    data_.uCallbackMessage = callbackMessage;
    data_.hIcon = icon;
    CopyTruncated(data_.szTip, W(tip));
    // Update, ShowBalloon and Remove do nothing unless this NIM_ADD succeeded.
    added_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
    return added_;
  }
  bool Update(HICON icon, std::string_view tip) override {
    if (!added_)
      return false;
    // Only the icon and tip change on modify; the flags are restored afterwards, so data_ stays as
    // Add left it.
    data_.uFlags = NIF_ICON | NIF_TIP;
    data_.hIcon = icon;
    CopyTruncated(data_.szTip, W(tip));
    const bool ok = Shell_NotifyIconW(NIM_MODIFY, &data_) != FALSE;
    data_.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    return ok;
  }
  bool ShowBalloon(std::string_view title, std::string_view text, bool error) override {
    if (!added_)
      return false;
    // The balloon's fields go into a copy, so data_ never carries balloon text into later modify
    // calls.
    NOTIFYICONDATAW balloon = data_;
    balloon.uFlags = NIF_INFO;
    CopyTruncated(balloon.szInfoTitle, W(title));
    CopyTruncated(balloon.szInfo, W(text));
    balloon.dwInfoFlags = error ? NIIF_ERROR : NIIF_INFO;
    return Shell_NotifyIconW(NIM_MODIFY, &balloon) != FALSE;
  }
  void Remove() override {
    if (added_)
      Shell_NotifyIconW(NIM_DELETE, &data_);
    added_ = false;
  }

 private:
  NOTIFYICONDATAW data_{};
  bool added_ = false;
};

}  // namespace

TMessageBoxes& SystemMessageBoxes() {
  // A function-local static: one instance, created on the first call.
  static SystemBoxes boxes;
  return boxes;
}

std::unique_ptr<TTrayIcon> CreateShellTrayIcon() {
  return std::make_unique<ShellTray>();
}

// If the start fails, the restarter returns false and StartProcess fills the error; on success,
// ExitProcess ends this process and the call never returns.
TRestarter SystemRestarter() {
  return [](const std::filesystem::path& exe, const std::vector<std::string>& args,
            std::string* error) {
    if (!platform::StartProcess(exe, args, error))
      return false;
    ExitProcess(0);
  };
}

std::wstring W(std::string_view utf8) {
  return platform::win32::Wide(utf8);
}
std::string U8(std::wstring_view wide) {
  return platform::win32::Narrow(wide);
}

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0)
    return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  // The text is resized to the count actually copied, because the text can shrink between the
  // length query and the copy.
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return U8(text);
}

void SetWindowTextU8(HWND window, std::string_view text) {
  SetWindowTextW(window, W(text).c_str());
}

namespace {

LOGFONTW MessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
    return metrics.lfMessageFont;
  // This fallback applies only when the system metrics cannot be read.
  LOGFONTW font{};
  font.lfHeight = -12;
  wcscpy(font.lfFaceName, L"Tahoma");
  return font;
}

}  // namespace

HFONT UiFont() {
  // The font is created once, on the first call, and is never deleted.
  static HFONT font = [] {
    LOGFONTW log = MessageFont();
    return CreateFontIndirectW(&log);
  }();
  return font;
}

HFONT UiBoldFont(int pointSize) {
  // There is one font per point size, created under the mutex so threads never create duplicates.
  // A size of zero or less keeps the message font's height. For example, 12 pt at 96 dpi gives an
  // lfHeight of -MulDiv(12, 96, 72) = -16.
  static std::mutex mutex;
  static std::map<int, HFONT> fonts;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = fonts.find(pointSize);
  if (found != fonts.end())
    return found->second;
  LOGFONTW log = MessageFont();
  log.lfWeight = FW_BOLD;
  if (pointSize > 0) {
    HDC screen = GetDC(nullptr);
    log.lfHeight = -MulDiv(pointSize, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
  }
  HFONT font = CreateFontIndirectW(&log);
  fonts[pointSize] = font;
  return font;
}

void SetClientSizeCentred(HWND window, int width, int height) {
  RECT rect{0, 0, width, height};
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  // The client size grows to the outer size that the window's style, menu and extended style need.
  AdjustWindowRectEx(&rect, style, GetMenu(window) != nullptr, ex_style);
  const int outer_width = rect.right - rect.left;
  const int outer_height = rect.bottom - rect.top;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // For example, a 1920x1040 work area and an 872x561 window give x = 524 and y = 239.
  const int x = work.left + ((work.right - work.left) - outer_width) / 2;
  const int y = work.top + ((work.bottom - work.top) - outer_height) / 2;
  SetWindowPos(window, nullptr, x, y, outer_width, outer_height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns a new icon that the caller must destroy; if CreateIconIndirect fails, it returns a copy
// of base instead.
HICON IconWithDot(HICON base, COLORREF colour) {
  const int size = GetSystemMetrics(SM_CXSMICON) > 0 ? GetSystemMetrics(SM_CXSMICON) : 16;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP colour_bits = CreateCompatibleBitmap(screen, size, size);
  HBITMAP mask_bits = CreateBitmap(size, size, 1, 1, nullptr);
  HDC mask_dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, colour_bits);
  HGDIOBJ old_mask = SelectObject(mask_dc, mask_bits);
  // Draw the icon's colour and mask parts, then a dot opaque in both.
  RECT all{0, 0, size, size};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  DrawIconEx(dc, 0, 0, base, size, size, 0, nullptr, DI_IMAGE);
  FillRect(mask_dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawIconEx(mask_dc, 0, 0, base, size, size, 0, nullptr, DI_MASK);
  // The dot's diameter is 5/8 of the icon's size, set in the bottom-right corner: a 16 px icon
  // gets a 10 px dot spanning 6 to 16.
  const int dot = size * 5 / 8;
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(WHITE_PEN));
  Ellipse(dc, size - dot, size - dot, size, size);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(brush);
  // Black in the mask makes the dot opaque, even where the base icon was transparent.
  HGDIOBJ old_mask_brush = SelectObject(mask_dc, GetStockObject(BLACK_BRUSH));
  HGDIOBJ old_mask_pen = SelectObject(mask_dc, GetStockObject(BLACK_PEN));
  Ellipse(mask_dc, size - dot, size - dot, size, size);
  SelectObject(mask_dc, old_mask_pen);
  SelectObject(mask_dc, old_mask_brush);
  SelectObject(dc, old);
  SelectObject(mask_dc, old_mask);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour_bits;
  info.hbmMask = mask_bits;
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect makes its own copies of the bitmaps, so they can be freed here.
  DeleteObject(colour_bits);
  DeleteObject(mask_bits);
  DeleteDC(dc);
  DeleteDC(mask_dc);
  ReleaseDC(nullptr, screen);
  return icon != nullptr ? icon : CopyIcon(base);
}

void WaitHandlingMessages(const std::function<void()>& wait) {
  // A manual-reset event that the waiter sets once the wait is over.
  HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread waiter([&wait, ended] {
    wait();
    if (ended != nullptr)
      SetEvent(ended);
  });
  // Woken by the end or by a message; without an event, the join below simply blocks.
  while (ended != nullptr && MsgWaitForMultipleObjectsEx(1, &ended, INFINITE, QS_ALLINPUT,
                                                         MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0 + 1)
    PumpPendingMessages();
  // The join comes before the return, so the waiter's reference to wait stays valid.
  waiter.join();
  if (ended != nullptr)
    CloseHandle(ended);
}

void PumpPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // A WM_QUIT is posted again and pumping stops, so the main GetMessageW loop sees the quit and
    // ends.
    if (message.message == WM_QUIT) {
      // Leave the quit for the main loop.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace meridox::app::win32
