// Writing a whole buffer to a POSIX descriptor: the one place that retries a call a signal
// interrupted (EINTR), continues after a short write and waits when the descriptor would
// block (EAGAIN), so every writer of the program does it alike.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace meridox::platform::posix {

// One write call: the bytes written, or -1 with errno set. ::write, ::send, or a test's.
using WriteCall = std::function<ssize_t(const std::uint8_t* data, std::size_t size)>;

enum class WriteAllResult {
  kDone,
  kTimedOut,  // the descriptor took nothing for `block_wait`
  kFailed,    // a call failed (errno tells why) or wrote nothing
};

// Writes every byte of `data` through `write`. When a call would block, waits up to
// `block_wait` for `fd` to take more.
WriteAllResult WriteAll(int fd, std::span<const std::uint8_t> data, const WriteCall& write,
                        std::chrono::milliseconds block_wait);

// ::write on `fd`.
WriteCall PlainWrite(int fd);
// ::send on a socket, without SIGPIPE when the peer has gone.
WriteCall SocketSend(int fd);

}  // namespace meridox::platform::posix
