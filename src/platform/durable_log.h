// An append-only file kept open, whose records can be forced onto the disk before the
// caller answers anyone: a power cut after the flush cannot take them back.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace meridox::platform {

class DurableLog {
 public:
  DurableLog();
  ~DurableLog();
  DurableLog(const DurableLog&) = delete;
  DurableLog& operator=(const DurableLog&) = delete;

  // Opens (creating when missing) for appending; closes a file opened before.
  std::error_code Open(const std::filesystem::path& file);
  void Close();
  bool IsOpen() const;
  // Writes all bytes at the end; with `sync` they are on the disk when this returns.
  std::error_code Append(std::string_view bytes, bool sync);

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

}  // namespace meridox::platform
