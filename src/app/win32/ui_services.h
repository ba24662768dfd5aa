// The tray program's contact points with the desktop, behind small interfaces so tests can
// answer message boxes, watch the tray icon and catch the restart without relaunching.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace meridox::app::win32 {

class TMessageBoxes {
 public:
  virtual ~TMessageBoxes() = default;
  // Texts are UTF-8; returns the button pressed (IDOK, IDCANCEL, ...).
  virtual int Show(HWND owner, std::string_view text, std::string_view caption, UINT flags) = 0;
};

// MessageBoxW, widened when needed so that the whole caption shows.
TMessageBoxes& SystemMessageBoxes();

class TTrayIcon {
 public:
  virtual ~TTrayIcon() = default;
  // Shows the icon; mouse events arrive at `window` as `callbackMessage`.
  virtual bool Add(HWND window, UINT callbackMessage, HICON icon, std::string_view tip) = 0;
  // Changes the icon and the tooltip of an added icon.
  virtual bool Update(HICON icon, std::string_view tip) = 0;
  // A balloon with the platform's default display time; error selects the error icon.
  virtual bool ShowBalloon(std::string_view title, std::string_view text, bool error) = 0;
  virtual void Remove() = 0;
};

// Shell_NotifyIcon.
std::unique_ptr<TTrayIcon> CreateShellTrayIcon();

// Starts the program again; the real one ends the process when the start succeeded and
// returns only on failure (false, with the system's text).
using TRestarter = std::function<bool(const std::filesystem::path& exe,
                                      const std::vector<std::string>& args, std::string* error)>;
TRestarter SystemRestarter();

// UTF-16 for the window functions.
std::wstring W(std::string_view utf8);
std::string U8(std::wstring_view wide);
std::string WindowText(HWND window);
void SetWindowTextU8(HWND window, std::string_view text);

// The system's message font, and bold or larger variants of it; owned by the process.
HFONT UiFont();
HFONT UiBoldFont(int pointSize = 0);

// Resizes a window so its client area is exactly width x height and centres it on the
// screen's work area.
void SetClientSizeCentred(HWND window, int width, int height);

// A copy of `base` with a coloured dot in its lower right corner (the tray icon's looks).
// The caller destroys it (DestroyIcon).
HICON IconWithDot(HICON base, COLORREF colour);

// Handles pending messages of the calling thread (the lock's wait, the shutdown's wait).
void PumpPendingMessages();

// Runs `wait` on a thread of its own and handles the calling thread's messages until it
// has returned: for waits on work that may need this thread meanwhile (a notice, a prompt).
void WaitHandlingMessages(const std::function<void()>& wait);

}  // namespace meridox::app::win32
