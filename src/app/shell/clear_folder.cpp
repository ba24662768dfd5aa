/*
 * Walks a folder tree depth first, removing each file it meets, leaving every folder, and
 * recording one TClearedFile for each file tried. ClearFolder normalizes keep once so that
 * ClearInto can compare it lexically with each entry. ClearedFileLogLine formats one record for
 * the log.
 */
#include "app/shell/clear_folder.h"

#include <system_error>

#include "log/messages.h"
#include "platform/clock.h"
#include "platform/utf8_path.h"

namespace meridox::app {
namespace {

std::chrono::system_clock::time_point WallTime(std::filesystem::file_time_type stamp) {
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(stamp));
}

void ClearInto(const std::filesystem::path& folder, const std::filesystem::path& keep,
               TClearReport& report) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    return;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code entry_error;
    // A link to a folder is removed as a link; what it points to is not ours to clear.
    if (entry.is_directory(entry_error) && !entry.is_symlink(entry_error)) {
      ClearInto(entry.path(), keep, report);
      continue;
    }
    // The match is purely lexical: keep must be spelled the way the folder's entries are (both
    // absolute, say), or the file is removed like any other.
    if (!keep.empty() && entry.path().lexically_normal() == keep)
      continue;
    TClearedFile file;
    file.path = entry.path();
    std::error_code info_error;
    const std::uintmax_t size = entry.file_size(info_error);
    // An unreadable size is recorded as 0, and an unreadable time leaves modified at the clock's
    // epoch.
    file.size = info_error ? 0 : size;
    const auto stamp = entry.last_write_time(info_error);
    if (!info_error)
      file.modified = WallTime(stamp);
    std::error_code remove_error;
    // remove returns false with no error when the file is already gone; that counts as not deleted
    // and gets the generic error text.
    file.deleted = std::filesystem::remove(entry.path(), remove_error) && !remove_error;
    if (!file.deleted)
      file.error = remove_error ? remove_error.message() : std::string(msg::sError);
    report.files.push_back(std::move(file));
  }
}

}  // namespace

// Kept is derived from this count, so each file counts as exactly one of the two.
std::size_t TClearReport::Deleted() const {
  std::size_t count = 0;
  for (const TClearedFile& file : files)
    count += file.deleted ? 1 : 0;
  return count;
}

TClearReport ClearFolder(const std::filesystem::path& folder, const std::filesystem::path& keep) {
  TClearReport report;
  ClearInto(folder, keep.empty() ? keep : keep.lexically_normal(), report);
  return report;
}

std::string ClearedFileLogLine(const TClearedFile& file) {
  const platform::LocalTime t = platform::ToLocalTime(file.modified);
  const std::string when = msg::Format("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                                       t.hour, t.minute, t.second);
  const std::string name = platform::Utf8FromPath(file.path);
  const auto size = static_cast<unsigned long long>(file.size);
  // A kept file reads like "Clear File[a.txt] Not Deleted, Size 120, Modified <local time>,
  // <reason>".
  if (file.deleted)
    return msg::Format("Clear File[%s] Deleted, Size %llu, Modified %s", name.c_str(), size,
                       when.c_str());
  return msg::Format("Clear File[%s] Not Deleted, Size %llu, Modified %s, %s", name.c_str(), size,
                     when.c_str(), file.error.c_str());
}

}  // namespace meridox::app
