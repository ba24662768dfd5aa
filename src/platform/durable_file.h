// An append-only file kept open, whose records can be pushed to the disk itself when a
// power cut must not lose them (fsync / FlushFileBuffers).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace meridox::platform {

class DurableAppendFile {
 public:
  DurableAppendFile() = default;
  ~DurableAppendFile();
  DurableAppendFile(const DurableAppendFile&) = delete;
  DurableAppendFile& operator=(const DurableAppendFile&) = delete;

  // Opens for appending, creating the file when missing.
  std::error_code Open(const std::filesystem::path& file);
  bool IsOpen() const { return handle_ != kClosed; }
  void Close();
  // Written to the system (it survives the program's kill) when this returns.
  std::error_code Append(std::string_view bytes);
  // On the disk (it survives a power cut) when this returns.
  std::error_code Sync();

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
};

}  // namespace meridox::platform
