#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/durable_file.h"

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
  while (!bytes.empty()) {
    const ssize_t done = write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR)
        continue;
      return Errno();
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return {};
}

std::error_code DurableAppendFile::Sync() {
  if (fdatasync(static_cast<int>(handle_)) != 0)
    return Errno();
  return {};
}

}  // namespace meridox::platform
