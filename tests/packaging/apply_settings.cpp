// apply_settings.exe: does what a shop does on the first start of an installed MERIDOX.exe.
// It finds the program's window, chooses Ethernet with the given address and port and the
// given watched folder, presses Apply and confirms the message box; MERIDOX.exe then writes
// Config.ini beside itself and restarts. Used by the MSI test under wine.
//   apply_settings.exe HOST PORT FOLDER
// Prints the message box's text; exit 0 once the first process has ended, 1 on a failure.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/win32/resource_ids.h"

namespace {

constexpr DWORD kWaitMs = 60000;

// WM_GETTEXT: GetWindowText does not ask a control of another process for its text.
std::wstring Text(HWND window) {
  wchar_t buffer[1024] = {};
  SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

void Print(const char* what, const std::wstring& text) {
  char utf8[4096] = {};
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8, sizeof utf8 - 1, nullptr, nullptr);
  std::printf("apply_settings: %s%s\n", what, utf8);
  std::fflush(stdout);
}

bool Fail(const char* why) {
  std::printf("apply_settings: %s\n", why);
  return false;
}

template <typename Found>
bool WaitFor(Found found) {
  for (DWORD waited = 0; waited < kWaitMs; waited += 100) {
    if (found())
      return true;
    Sleep(100);
  }
  return false;
}

struct BoxSearch {
  DWORD process = 0;
  HWND box = nullptr;
};

// A visible message box of the program's process.
BOOL CALLBACK FindBox(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<BoxSearch*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t cls[64] = {};
  GetClassNameW(window, cls, 64);
  if (process == search->process && IsWindowVisible(window) && std::wstring(cls) == L"#32770") {
    search->box = window;
    return FALSE;
  }
  return TRUE;
}

// Typed as a shop types, one character at a time: the address box's mask sees every step.
bool SetField(HWND main, int id, const std::wstring& value) {
  HWND field = GetDlgItem(main, id);
  if (field == nullptr)
    return false;
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  for (wchar_t c : value)
    SendMessageW(field, WM_CHAR, c, 0);
  if (Text(field) == value)
    return true;
  Print(("field " + std::to_string(id) + " refused the value, it holds: ").c_str(), Text(field));
  return false;
}

bool Run(const std::wstring& host, const std::wstring& port, const std::wstring& folder) {
  HWND main = nullptr;
  if (!WaitFor([&] {
        main = FindWindowW(L"MeridoxMainWindow", nullptr);
        return main != nullptr && IsWindowVisible(main);
      }))
    return Fail("no visible MERIDOX window");
  Print("window ", Text(main));
  DWORD process = 0;
  GetWindowThreadProcessId(main, &process);
  HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, process);
  if (handle == nullptr)
    return Fail("cannot open the program's process");

  // Ethernet as a click would choose it: the panel enables the address and port fields.
  HWND ethernet = GetDlgItem(main, IDC_RB_ETHERNET);
  if (ethernet == nullptr)
    return Fail("no Ethernet choice");
  SendMessageW(GetDlgItem(main, IDC_RB_SERIAL), BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageW(ethernet, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(main, WM_COMMAND, MAKEWPARAM(IDC_RB_ETHERNET, BN_CLICKED),
               reinterpret_cast<LPARAM>(ethernet));
  if (!SetField(main, IDC_IP_ADDRESS, host) || !SetField(main, IDC_PORT, port) ||
      !SetField(main, IDC_PATH, folder))
    return Fail("a settings field did not take its value");

  // Apply shows its message box from inside the click: post the click, answer the box.
  HWND apply = GetDlgItem(main, IDC_APPLY);
  PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDC_APPLY, BN_CLICKED),
               reinterpret_cast<LPARAM>(apply));
  BoxSearch search{process, nullptr};
  if (!WaitFor([&] {
        search.box = nullptr;
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        return search.box != nullptr;
      }))
    return Fail("Apply showed no message box");
  HWND message = GetDlgItem(search.box, 0xFFFF);
  Print("box ", message != nullptr ? Text(message) : Text(search.box));
  PostMessageW(search.box, WM_COMMAND, IDOK, 0);
  const bool ended = WaitForSingleObject(handle, kWaitMs) == WAIT_OBJECT_0;
  CloseHandle(handle);
  return ended ? true : Fail("the program did not end for its restart");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::printf("usage: apply_settings HOST PORT FOLDER\n");
    return 2;
  }
  return Run(argv[1], argv[2], argv[3]) ? 0 : 1;
}
