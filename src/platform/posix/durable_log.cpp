/*
 * POSIX side of DurableLog: the descriptor lives in a Handle made by the constructor, so handle_
 * is never null, and -1 marks a closed log.
 */
#include "platform/durable_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace meridox::platform {

struct DurableLog::Handle {
  int fd = -1;
};

DurableLog::DurableLog() : handle_(std::make_unique<Handle>()) {}

DurableLog::~DurableLog() {
  Close();
}

std::error_code DurableLog::Open(const std::filesystem::path& file) {
  Close();
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return std::error_code(errno, std::generic_category());
  handle_->fd = fd;
  return {};
}

void DurableLog::Close() {
  if (handle_->fd >= 0)
    close(handle_->fd);
  handle_->fd = -1;
}

bool DurableLog::IsOpen() const {
  return handle_->fd >= 0;
}

std::error_code DurableLog::Append(std::string_view bytes, bool sync) {
  if (handle_->fd < 0)
    return std::make_error_code(std::errc::bad_file_descriptor);
  // write may take only part of the bytes or be interrupted by a signal; the loop resumes after
  // what was taken until all are written.
  while (!bytes.empty()) {
    const ssize_t done = write(handle_->fd, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR)
        continue;
      return std::error_code(errno, std::generic_category());
    }
    bytes.remove_prefix(static_cast<size_t>(done));
  }
  // Flushed once, after the last byte.
  if (sync && fdatasync(handle_->fd) != 0)
    return std::error_code(errno, std::generic_category());
  return {};
}

}  // namespace meridox::platform
