/*
 * A Windows append-only log: Open creates or reopens the file, and Append writes every byte at its
 * end and, when asked, flushes it to disk before returning. Close may be repeated.
 */
#include <windows.h>

#include "platform/durable_log.h"

namespace meridox::platform {

namespace {

std::error_code Last() {
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace

// Holds the Windows handle; INVALID_HANDLE_VALUE marks the log closed.
struct DurableLog::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
};

DurableLog::DurableLog() : handle_(std::make_unique<Handle>()) {}

DurableLog::~DurableLog() {
  Close();
}

std::error_code DurableLog::Open(const std::filesystem::path& file) {
  Close();
  // Shared for deleting too, so that the file can be replaced by its compacted copy.
  HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return Last();
  handle_->file = handle;
  return {};
}

void DurableLog::Close() {
  if (handle_->file != INVALID_HANDLE_VALUE)
    CloseHandle(handle_->file);
  handle_->file = INVALID_HANDLE_VALUE;
}

bool DurableLog::IsOpen() const {
  return handle_->file != INVALID_HANDLE_VALUE;
}

std::error_code DurableLog::Append(std::string_view bytes, bool sync) {
  // A closed log yields bad_file_descriptor rather than calling WriteFile.
  if (handle_->file == INVALID_HANDLE_VALUE)
    return std::make_error_code(std::errc::bad_file_descriptor);
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    // A partial write is continued; zero bytes written is treated as failure.
    if (!WriteFile(handle_->file, bytes.data(), chunk, &written, nullptr) || written == 0)
      return Last();
    bytes.remove_prefix(written);
  }
  // With sync false, the bytes may still sit in the system's cache when this returns.
  if (sync && !FlushFileBuffers(handle_->file))
    return Last();
  return {};
}

}  // namespace meridox::platform
