// Deleting old files from the watched folder at start-up, with a record of each file so
// the shop can see afterwards what was thrown away.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace meridox::app {

struct TClearedFile {
  std::filesystem::path path;
  std::uintmax_t size = 0;
  std::chrono::system_clock::time_point modified{};
  bool deleted = false;
  std::string error;  // the system's text when !deleted
};

struct TClearReport {
  std::vector<TClearedFile> files;  // in the order they were met
  std::size_t Deleted() const;
  std::size_t Kept() const { return files.size() - Deleted(); }
};

// Deletes every file below `folder`, whatever its name, keeping the folders themselves.
// Files that cannot be deleted are left and reported; a missing folder is nothing to do.
// `keep`, when given, is left alone and not reported: the bridge's own lock in the folder.
TClearReport ClearFolder(const std::filesystem::path& folder,
                         const std::filesystem::path& keep = {});

// The log line of one file: its name, size and modification time (local), and for a file
// left behind why.
std::string ClearedFileLogLine(const TClearedFile& file);

}  // namespace meridox::app
