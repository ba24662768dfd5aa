/*
 * Takes the lock file inside the watched folder and, on failure, builds the shop's refusal
 * message, passing the folder to both placeholders.
 */
#include "app/shell/watch_lock.h"

#include "log/messages.h"
#include "platform/utf8_path.h"

namespace meridox::app {

std::unique_ptr<platform::FolderLock> LockWatchedFolder(const std::string& folder,
                                                        std::string& refusal) {
  std::string error;
  auto lock = platform::TryLockFile(platform::PathFromUtf8(folder) / kWatchLockName, &error);
  if (!lock)
    refusal = msg::Format(msg::sFolderWatched, folder.c_str(), folder.c_str());
  return lock;
}

}  // namespace meridox::app
