// Change notification for one folder, so that the worker looks at a command file the
// moment its writer is done instead of at its next period.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace meridox::platform {

struct FolderEvent {
  enum class Kind {
    kWritten,   // a file was closed after writing (Linux) or written (Windows)
    kMovedIn,   // a file was renamed into the folder or created there
    kOverflow,  // events were lost: anything may have changed
  };
  Kind kind = Kind::kOverflow;
  std::string name;  // the entry's name, UTF-8, without the folder; empty for kOverflow
};

// Watches until destroyed. The handler runs on the watch's own thread and must be quick.
class FolderWatch {
 public:
  using Handler = std::function<void(const FolderEvent&)>;
  virtual ~FolderWatch() = default;
};

// Null with the system's error when the folder cannot be watched (a missing folder, a
// network share without notifications, no watches left).
std::unique_ptr<FolderWatch> WatchFolder(const std::string& folder_utf8,
                                         FolderWatch::Handler handler, std::error_code& error);

}  // namespace meridox::platform
