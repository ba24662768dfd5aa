#include <windows.h>

#include "platform/taken_file.h"
#include "platform/win32/wide_text.h"

namespace meridox::platform {

namespace {

std::error_code Last() {
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

bool Stamp(HANDLE file, std::uint64_t& size, std::int64_t& time) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info))
    return false;
  size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  time = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  return true;
}

}  // namespace

struct TakenFile::Impl {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::uint64_t size = 0;
  std::int64_t time = 0;

  ~Impl() {
    if (handle != INVALID_HANDLE_VALUE)
      CloseHandle(handle);
  }
};

TakenFile::TakenFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TakenFile::~TakenFile() = default;

bool TakenFile::WritersExcluded() const {
  return true;
}

std::uint64_t TakenFile::Size() const {
  return impl_->size;
}

std::int64_t TakenFile::ModifiedTime() const {
  return impl_->time;
}

std::error_code TakenFile::ReadAll(std::string& bytes) {
  bytes.clear();
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(impl_->handle, start, nullptr, FILE_BEGIN))
    return Last();
  bytes.resize(static_cast<std::size_t>(impl_->size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const DWORD chunk = left > 0x100000 ? 0x100000 : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!ReadFile(impl_->handle, bytes.data() + done, chunk, &got, nullptr))
      return Last();
    if (got == 0)
      break;
    done += got;
  }
  bytes.resize(done);
  return {};
}

bool TakenFile::Unchanged() const {
  // Nobody can write while the handle denies it; the check stays for symmetry with Linux.
  std::uint64_t size = 0;
  std::int64_t time = 0;
  return Stamp(impl_->handle, size, time) && size == impl_->size && time == impl_->time;
}

std::error_code TakenFile::Delete() {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(impl_->handle, FileDispositionInfo, &disposition,
                                  sizeof disposition))
    return Last();
  return {};
}

void TakenFile::Release() {
  if (impl_->handle != INVALID_HANDLE_VALUE)
    CloseHandle(impl_->handle);
  impl_->handle = INVALID_HANDLE_VALUE;
}

TakeStatus TakeFile(const std::string& path_utf8, std::unique_ptr<TakenFile>& file,
                    std::error_code& error, bool ask_lease) {
  (void)ask_lease;  // no leases here: the sharing rule is the system's own
  file.reset();
  error.clear();
  auto impl = std::make_unique<TakenFile::Impl>();
  // Readers may share; writers may not: a sharing violation means the writer still has it.
  // The handle keeps writers (and renames over it) out until the file is answered and
  // deleted.
  impl->handle =
      CreateFileW(win32::Wide(path_utf8).c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (impl->handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    error = std::error_code(static_cast<int>(code), std::system_category());
    switch (code) {
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return TakeStatus::kInUse;
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return TakeStatus::kGone;
      default:
        return TakeStatus::kFailed;
    }
  }
  if (GetFileType(impl->handle) != FILE_TYPE_DISK)
    return TakeStatus::kGone;
  if (!Stamp(impl->handle, impl->size, impl->time)) {
    error = Last();
    return TakeStatus::kFailed;
  }
  file = std::make_unique<TakenFile>(std::move(impl));
  return TakeStatus::kTaken;
}

}  // namespace meridox::platform
