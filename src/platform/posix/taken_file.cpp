#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

#include "platform/taken_file.h"

namespace meridox::platform {

namespace {

std::error_code Errno() {
  return std::error_code(errno, std::generic_category());
}

std::int64_t Nanoseconds(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A writer opening a leased file makes the kernel signal the lease holder (SIGIO), whose
// default action ends the process; the lease is short, so the signal is not needed.
void IgnoreLeaseBreakSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
      signal(SIGIO, SIG_IGN);
  });
}

}  // namespace

struct TakenFile::Impl {
  std::string path;
  int fd = -1;
  bool leased = false;
  struct stat taken {};

  ~Impl() {
    if (fd >= 0) {
      if (leased)
        fcntl(fd, F_SETLEASE, F_UNLCK);
      close(fd);
    }
  }
};

TakenFile::TakenFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TakenFile::~TakenFile() = default;

bool TakenFile::WritersExcluded() const {
  return impl_->leased;
}

std::uint64_t TakenFile::Size() const {
  return static_cast<std::uint64_t>(impl_->taken.st_size);
}

std::int64_t TakenFile::ModifiedTime() const {
  return Nanoseconds(impl_->taken);
}

std::error_code TakenFile::ReadAll(std::string& bytes) {
  bytes.clear();
  struct stat now {};
  if (fstat(impl_->fd, &now) != 0)
    return Errno();
  bytes.resize(static_cast<std::size_t>(now.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        pread(impl_->fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return Errno();
    }
    if (got == 0)
      break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  if (impl_->leased) {
    fcntl(impl_->fd, F_SETLEASE, F_UNLCK);
    impl_->leased = false;
    impl_->taken = now;
  }
  return {};
}

bool TakenFile::Unchanged() const {
  struct stat held {};
  struct stat named {};
  if (fstat(impl_->fd, &held) != 0 || stat(impl_->path.c_str(), &named) != 0)
    return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
         held.st_size == impl_->taken.st_size && Nanoseconds(held) == Nanoseconds(impl_->taken);
}

std::error_code TakenFile::Delete() {
  if (unlink(impl_->path.c_str()) != 0)
    return Errno();
  return {};
}

void TakenFile::Release() {
  if (impl_->fd >= 0) {
    if (impl_->leased)
      fcntl(impl_->fd, F_SETLEASE, F_UNLCK);
    close(impl_->fd);
  }
  impl_->fd = -1;
  impl_->leased = false;
}

TakeStatus TakeFile(const std::string& path_utf8, std::unique_ptr<TakenFile>& file,
                    std::error_code& error, bool ask_lease) {
  file.reset();
  error.clear();
  auto impl = std::make_unique<TakenFile::Impl>();
  impl->path = path_utf8;
  // Non-blocking, so that a named pipe under a command file's name cannot hold us up.
  impl->fd = open(path_utf8.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (impl->fd < 0) {
    error = Errno();
    return error == std::errc::no_such_file_or_directory ? TakeStatus::kGone : TakeStatus::kFailed;
  }
  if (fstat(impl->fd, &impl->taken) != 0) {
    error = Errno();
    return TakeStatus::kFailed;
  }
  if (!S_ISREG(impl->taken.st_mode))
    return TakeStatus::kGone;
  IgnoreLeaseBreakSignal();
  // A read lease is refused with EAGAIN while any descriptor has the file open for writing.
  if (ask_lease) {
    if (fcntl(impl->fd, F_SETLEASE, F_RDLCK) == 0)
      impl->leased = true;
    else if (errno == EAGAIN || errno == EBUSY)
      return TakeStatus::kInUse;
  }
  // Otherwise (not the owner and no CAP_LEASE, or a file system without leases) the
  // caller's weaker rule decides.
  file = std::make_unique<TakenFile>(std::move(impl));
  return TakeStatus::kTaken;
}

}  // namespace meridox::platform
