/*
 * Writes a whole buffer through a caller-chosen call, retrying EINTR, continuing short writes and
 * polling the descriptor for room when it would block; PlainWrite and SocketSend supply the call.
 */
#include "platform/posix/write_all.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace meridox::platform::posix {

WriteAllResult WriteAll(int fd, std::span<const std::uint8_t> data, const WriteCall& write,
                        std::chrono::milliseconds block_wait) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      int ready = 0;
      do {
        // Each blocked call gets a fresh wait of block_wait; a negative value makes poll wait
        // without limit.
        ready = ::poll(&p, 1, static_cast<int>(block_wait.count()));
      } while (ready < 0 && errno == EINTR);
      if (ready == 0)
        return WriteAllResult::kTimedOut;
      if (ready < 0)
        return WriteAllResult::kFailed;
      continue;
    }
    // A call that wrote zero bytes, or an error other than EINTR or EAGAIN, ends here.
    return WriteAllResult::kFailed;
  }
  return WriteAllResult::kDone;
}

WriteCall PlainWrite(int fd) {
  return [fd](const std::uint8_t* data, std::size_t size) { return ::write(fd, data, size); };
}

WriteCall SocketSend(int fd) {
  return [fd](const std::uint8_t* data, std::size_t size) {
    return ::send(fd, data, size, MSG_NOSIGNAL);
  };
}

}  // namespace meridox::platform::posix
