// One bridge per watched folder: two bridges with different program folders on the same
// watched folder could both take the same command file. The lock is a file in the watched
// folder whose name the "*.txt" mask never matches, held while the bridge runs and
// released by the system if the process dies.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/folder_lock.h"

namespace meridox::app {

inline constexpr std::string_view kWatchLockName = "meridox.watch.lock";
// One bridge per program folder (the tray program or `meridox run`): the lock on this file
// in the program folder.
inline constexpr std::string_view kProgramLockName = "meridox.lock";

// Null when another bridge watches `folder` (or the lock cannot be taken); `refusal` then
// holds the message for the shop, naming the folder.
std::unique_ptr<platform::FolderLock> LockWatchedFolder(const std::string& folder,
                                                        std::string& refusal);

}  // namespace meridox::app
