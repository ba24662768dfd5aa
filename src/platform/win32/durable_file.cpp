/*
 * A Windows append-only file: Open creates or opens it for appending, Append writes all bytes in
 * chunks, and Sync forces them to disk.
 */
#include <windows.h>

#include "platform/durable_file.h"

namespace meridox::platform {

namespace {

std::error_code Last() {
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

HANDLE AsHandle(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

}  // namespace

DurableAppendFile::~DurableAppendFile() {
  Close();
}

std::error_code DurableAppendFile::Open(const std::filesystem::path& file) {
  Close();
  // FILE_APPEND_DATA makes every write land at the end; other handles may read or delete the file
  // but not write it, and OPEN_ALWAYS creates a missing file.
  HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return Last();
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  return {};
}

void DurableAppendFile::Close() {
  if (handle_ != kClosed)
    CloseHandle(AsHandle(handle_));
  handle_ = kClosed;
}

std::error_code DurableAppendFile::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x100000 ? 0x100000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    // WriteFile may take less than asked; the rest is retried, and a call that writes nothing is
    // an error.
    if (!WriteFile(AsHandle(handle_), bytes.data(), chunk, &written, nullptr) || written == 0)
      return Last();
    bytes.remove_prefix(written);
  }
  return {};
}

std::error_code DurableAppendFile::Sync() {
  if (!FlushFileBuffers(AsHandle(handle_)))
    return Last();
  return {};
}

}  // namespace meridox::platform
