/*
 * Local control channel over a Unix stream socket named meridox.sock in the program folder.
 * ListenLocal binds and listens there and returns a SocketServer, whose Accept waits with poll and
 * wraps each client in a SocketStream; ConnectLocal connects to the same path. Streams read with a
 * timeout and write in full, and the server removes the socket file when destroyed.
 */
#include "platform/local_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include "platform/os_error.h"

namespace meridox::platform {
namespace {

constexpr const char* kSocketName = "meridox.sock";

bool MakeAddress(const std::filesystem::path& folder, sockaddr_un& address, std::string* error) {
  const std::string path = (folder / kSocketName).string();
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The path and its terminating NUL must fit in sun_path, hence >=.
  if (path.size() >= sizeof address.sun_path) {
    if (error)
      *error = "program folder path too long for a control socket: " + path;
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Retries after a signal with the full timeout again; true only when the descriptor is ready,
// false on timeout or poll failure.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (n < 0 && errno == EINTR)
      continue;
    return n > 0;
  }
}

class SocketStream final : public LocalStream {
 public:
  explicit SocketStream(int fd) : fd_(fd) {}
  ~SocketStream() override { ::close(fd_); }

  size_t ReadSome(char* buffer, size_t capacity, std::chrono::milliseconds timeout) override {
    if (!WaitFor(fd_, POLLIN, timeout))
      return 0;
    const ssize_t n = ::recv(fd_, buffer, capacity, 0);
    // A timeout, a closed peer and an error all give 0.
    return n > 0 ? static_cast<size_t>(n) : 0;
  }

  bool WriteAll(std::string_view data) override {
    size_t sent = 0;
    while (sent < data.size()) {
      // MSG_NOSIGNAL turns a peer that has gone into a failed send instead of a SIGPIPE that ends
      // the process.
      const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

class SocketServer final : public LocalServer {
 public:
  SocketServer(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~SocketServer() override {
    ::close(fd_);
    ::unlink(path_.c_str());
  }

  std::unique_ptr<LocalStream> Accept(std::chrono::milliseconds timeout) override {
    if (!WaitFor(fd_, POLLIN, timeout))
      return nullptr;
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
      return nullptr;
    return std::make_unique<SocketStream>(client);
  }

 private:
  int fd_;
  std::string path_;
};

// A socket for the channel of the program folder, its address filled in; -1 with the
// reason in error.
int NewChannelSocket(const std::filesystem::path& folder, sockaddr_un& address,
                     std::string* error) {
  if (!MakeAddress(folder, address, error))
    return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 && error)
    *error = LastOsErrorText();
  return fd;
}

}  // namespace

std::unique_ptr<LocalServer> ListenLocal(const std::filesystem::path& folder, std::string* error) {
  sockaddr_un address;
  const int fd = NewChannelSocket(folder, address, error);
  if (fd < 0)
    return nullptr;
  ::unlink(address.sun_path);  // a socket left by a process that died
  // The backlog of 4 bounds the connections waiting for Accept.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0) {
    if (error)
      *error = LastOsErrorText();
    ::close(fd);
    return nullptr;
  }
  // The path is kept so the destructor can unlink it.
  return std::make_unique<SocketServer>(fd, address.sun_path);
}

std::unique_ptr<LocalStream> ConnectLocal(const std::filesystem::path& folder, std::string* error) {
  sockaddr_un address;
  const int fd = NewChannelSocket(folder, address, error);
  if (fd < 0)
    return nullptr;
  // Fails when no socket is bound at the path or nobody listens on it.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (error)
      *error = LastOsErrorText();
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<SocketStream>(fd);
}

}  // namespace meridox::platform
