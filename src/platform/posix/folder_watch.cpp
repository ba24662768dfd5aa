/*
 * Linux folder watch on inotify: WatchFolder opens the inotify descriptor, adds the folder and
 * makes an eventfd, and InotifyWatch's thread polls both, turning each inotify record into a
 * FolderEvent for the handler. Destroying the watch writes to the eventfd, which ends the thread;
 * only then are both descriptors closed.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/folder_watch.h"

namespace meridox::platform {

namespace {

class InotifyWatch : public FolderWatch {
 public:
  InotifyWatch(int inotify, int stop, Handler handler)
      : inotify_(inotify), stop_(stop), handler_(std::move(handler)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~InotifyWatch() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stop_, &one, sizeof one);
    // Joined before the descriptors are closed, so the thread never polls or reads a closed
    // descriptor.
    thread_.join();
    close(inotify_);
    close(stop_);
  }

 private:
  void Run() {
    alignas(inotify_event) std::array<char, 16384> buffer{};
    while (true) {
      std::array<pollfd, 2> fds{{{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}}};
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR)
          continue;
        return;
      }
      // A stop request wins over pending events, which are then not delivered.
      if ((fds[1].revents & POLLIN) != 0)
        return;
      const ssize_t got = read(inotify_, buffer.data(), buffer.size());
      if (got <= 0) {
        // A read that finds nothing gives EAGAIN and polls again; any other failure, or no data,
        // ends the thread and no further events arrive.
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
          continue;
        return;
      }
      for (std::size_t pos = 0; pos + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
        inotify_event header;
        // Records vary in length: a header, then len bytes of name padded with NULs; copying the
        // header avoids reading a misaligned one.
        std::memcpy(&header, buffer.data() + pos, sizeof header);
        const std::size_t size = sizeof(inotify_event) + header.len;
        if (pos + size > static_cast<std::size_t>(got))
          break;
        FolderEvent event;
        // The watch itself is gone or events were lost: reported as kOverflow, without a name.
        if ((header.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
          event.kind = FolderEvent::Kind::kOverflow;
        } else {
          event.kind = (header.mask & IN_CLOSE_WRITE) != 0 ? FolderEvent::Kind::kWritten
                                                           : FolderEvent::Kind::kMovedIn;
          const char* name = buffer.data() + pos + sizeof(inotify_event);
          event.name.assign(name, strnlen(name, header.len));
        }
        handler_(event);
        pos += size;
      }
    }
  }

  int inotify_;
  int stop_;
  Handler handler_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<FolderWatch> WatchFolder(const std::string& folder_utf8,
                                         FolderWatch::Handler handler, std::error_code& error) {
  error.clear();
  // IN_NONBLOCK lets a read after poll return instead of hanging, where the stop request could not
  // be seen.
  const int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify < 0) {
    error = std::error_code(errno, std::generic_category());
    return nullptr;
  }
  // Closed after writing, or renamed in: the two ways a finished file arrives.
  if (inotify_add_watch(inotify, folder_utf8.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) <
      0) {
    error = std::error_code(errno, std::generic_category());
    close(inotify);
    return nullptr;
  }
  const int stop = eventfd(0, EFD_CLOEXEC);
  if (stop < 0) {
    error = std::error_code(errno, std::generic_category());
    close(inotify);
    return nullptr;
  }
  return std::make_unique<InotifyWatch>(inotify, stop, std::move(handler));
}

}  // namespace meridox::platform
