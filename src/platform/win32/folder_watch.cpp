/*
 * Watches one Windows folder with asynchronous ReadDirectoryChangesW. WatchFolder opens the folder
 * and two manual-reset events; the watch arms a request, then runs a thread that waits for either
 * a change or the stop event. Each completed request is parsed into moved-in or written events for
 * the handler and then re-armed, while a failed or empty result is reported as an overflow. The
 * handler runs on the watch thread. The destructor signals stop, joins the thread and only then
 * closes the handles that thread used.
 */
#include <windows.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <thread>

#include "platform/folder_watch.h"
#include "platform/win32/wide_text.h"

namespace meridox::platform {

namespace {

std::error_code Last() {
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

class DirectoryChangesWatch : public FolderWatch {
 public:
  DirectoryChangesWatch(HANDLE folder, HANDLE changed, HANDLE stop, Handler handler)
      : folder_(folder), changed_(changed), stop_(stop), handler_(std::move(handler)) {
    // Armed before the constructor returns: a file created right after the watch is made
    // must not fall between the start and the first request for changes.
    armed_ = Arm();
    thread_ = std::thread([this] { Run(); });
  }
  // Stop is signalled and the thread joined before any handle closes, since Run still uses them
  // until it returns.
  ~DirectoryChangesWatch() override {
    SetEvent(stop_);
    thread_.join();
    CloseHandle(folder_);
    CloseHandle(changed_);
    CloseHandle(stop_);
  }

 private:
  bool Arm() {
    overlapped_ = {};
    overlapped_.hEvent = changed_;
    // Names and sizes and write times: Windows has no close-after-write event, so a file
    // being written is noticed and its writer's sharing decides when it is taken.
    return ReadDirectoryChangesW(folder_, buffer_.data(), static_cast<DWORD>(buffer_.size()), FALSE,
                                 FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                                     FILE_NOTIFY_CHANGE_LAST_WRITE,
                                 nullptr, &overlapped_, nullptr) != FALSE;
  }

  void Run() {
    // Without a first request no change could arrive, so the handler is told of an overflow at
    // once.
    if (!armed_) {
      handler_({FolderEvent::Kind::kOverflow, {}});
      return;
    }
    const std::array<HANDLE, 2> handles{changed_, stop_};
    while (true) {
      const DWORD which = WaitForMultipleObjects(2, handles.data(), FALSE, INFINITE);
      // Index 1 is the stop event; it, or a failed wait, ends the loop.
      if (which != WAIT_OBJECT_0)
        break;
      DWORD got = 0;
      if (!GetOverlappedResult(folder_, &overlapped_, &got, FALSE) || got == 0) {
        handler_({FolderEvent::Kind::kOverflow, {}});  // the buffer overflowed
      } else {
        Dispatch(got);
      }
      if (!Arm()) {
        handler_({FolderEvent::Kind::kOverflow, {}});
        return;
      }
    }
    // The pending request is cancelled and awaited so the system writes no more into buffer_ or
    // overlapped_ after the thread ends.
    CancelIoEx(folder_, &overlapped_);
    DWORD ignored = 0;
    GetOverlappedResult(folder_, &overlapped_, &ignored, TRUE);
  }

  void Dispatch(DWORD got) {
    std::size_t pos = 0;
    // Entries are walked by NextEntryOffset; each record is copied out rather than cast, and its
    // name is used only if it lies wholly within the bytes returned.
    while (pos + sizeof(FILE_NOTIFY_INFORMATION) <= got) {
      FILE_NOTIFY_INFORMATION info;
      std::memcpy(&info, buffer_.data() + pos, sizeof info);
      const std::size_t name_offset = offsetof(FILE_NOTIFY_INFORMATION, FileName);
      const std::size_t chars = info.FileNameLength / sizeof(wchar_t);
      if (pos + name_offset + info.FileNameLength <= got) {
        std::wstring name(chars, L'\0');
        std::memcpy(name.data(), buffer_.data() + pos + name_offset, chars * sizeof(wchar_t));
        FolderEvent event;
        event.name = win32::Narrow(name);
        switch (info.Action) {
          case FILE_ACTION_ADDED:
          case FILE_ACTION_RENAMED_NEW_NAME:
            event.kind = FolderEvent::Kind::kMovedIn;
            handler_(event);
            break;
          case FILE_ACTION_MODIFIED:
            event.kind = FolderEvent::Kind::kWritten;
            handler_(event);
            break;
          // Removals and the old name of a rename produce no event.
          default:
            break;
        }
      }
      if (info.NextEntryOffset == 0)
        break;
      pos += info.NextEntryOffset;
    }
  }

  HANDLE folder_;
  HANDLE changed_;
  HANDLE stop_;
  Handler handler_;
  OVERLAPPED overlapped_{};
  bool armed_ = false;
  alignas(DWORD) std::array<char, 32768> buffer_{};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<FolderWatch> WatchFolder(const std::string& folder_utf8,
                                         FolderWatch::Handler handler, std::error_code& error) {
  error.clear();
  HANDLE folder =
      CreateFileW(win32::Wide(folder_utf8).c_str(), FILE_LIST_DIRECTORY,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    error = Last();
    return nullptr;
  }
  HANDLE changed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (changed == nullptr || stop == nullptr) {
    error = Last();
    if (changed != nullptr)
      CloseHandle(changed);
    if (stop != nullptr)
      CloseHandle(stop);
    CloseHandle(folder);
    return nullptr;
  }
  return std::make_unique<DirectoryChangesWatch>(folder, changed, stop, std::move(handler));
}

}  // namespace meridox::platform
