/*
 * POSIX side of DurableAppendFile: Open gets an append-only descriptor, Append writes all bytes
 * through it, and Sync pushes them to the disk; Open and the destructor close any descriptor held
 * before.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/durable_file.h"
#include "platform/posix/write_all.h"

namespace meridox::platform {

namespace {

std::error_code Errno() {
  return std::error_code(errno, std::generic_category());
}

}  // namespace

DurableAppendFile::~DurableAppendFile() {
  Close();
}

std::error_code DurableAppendFile::Open(const std::filesystem::path& file) {
  Close();
  // O_APPEND puts every write at the current end; O_CLOEXEC keeps the descriptor out of child
  // processes.
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return Errno();
  handle_ = fd;
  return {};
}

void DurableAppendFile::Close() {
  if (handle_ != kClosed)
    close(static_cast<int>(handle_));
  handle_ = kClosed;
}

std::error_code DurableAppendFile::Append(std::string_view bytes) {
  const int fd = static_cast<int>(handle_);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // A regular file never blocks, so no wait is given. errno is cleared first: a write
  // that takes nothing fails without setting it.
  errno = 0;
  if (posix::WriteAll(fd, {data, bytes.size()}, posix::PlainWrite(fd),
                      std::chrono::milliseconds(0)) != posix::WriteAllResult::kDone)
    return errno != 0 ? Errno() : std::make_error_code(std::errc::io_error);
  return {};
}

std::error_code DurableAppendFile::Sync() {
  // fdatasync flushes the data and the metadata needed to read it back, such as the size.
  if (fdatasync(static_cast<int>(handle_)) != 0)
    return Errno();
  return {};
}

}  // namespace meridox::platform
