/*
 * Keeps one log of sealed records on disk. ReadAll splits the file at line ends and hands each
 * line to OpenRecord. Append writes through a DurableAppendFile that it opens on first use.
 * Rewrite swaps the whole file in one atomic write. The count of appends is raised after each
 * successful Append and reset only after a successful Rewrite.
 */
#include "jobs/record_file.h"

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "jobs/command_file.h"
#include "jobs/record_line.h"
#include "platform/atomic_file.h"
#include "platform/os_error.h"
#include "platform/utf8_path.h"

namespace meridox::jobs {

namespace fs = std::filesystem;

std::vector<std::vector<std::string>> TRecordFile::ReadAll() const {
  std::vector<std::vector<std::string>> records;
  std::error_code error;
  // A missing file, or one whose existence cannot be checked, yields no records rather than an
  // error.
  if (!fs::exists(platform::PathFromUtf8(file_name_), error))
    return records;
  std::string bytes;
  try {
    bytes = ReadFileBytes(file_name_);
  } catch (const std::exception&) {
    return records;
  }
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos)
      break;  // a record without its line end was torn by a crash
    // A line that fails its checksum is dropped, and reading goes on with the next line.
    if (auto fields = OpenRecord(std::string_view(bytes).substr(start, end - start)))
      records.push_back(std::move(*fields));
    start = end + 1;
  }
  return records;
}

void TRecordFile::Append(const std::string& sealed, bool durable) {
  if (!out_.IsOpen()) {
    if (const std::error_code error = out_.Open(platform::PathFromUtf8(file_name_)))
      throw std::runtime_error("Cannot open file \"" + file_name_ + "\". " +
                               platform::OsErrorText(error));
  }
  std::error_code error = out_.Append(sealed);
  if (!error && durable)
    error = out_.Sync();
  if (error) {
    // Reopened for the next record: a partial one fails its checksum and is skipped.
    out_.Close();
    throw std::runtime_error("Cannot write file \"" + file_name_ + "\". " +
                             platform::OsErrorText(error));
  }
  // Counts calls, not records: one sealed string may hold several lines.
  ++appended_since_rewrite_;
}

void TRecordFile::Rewrite(const std::string& sealed) {
  // Closing first makes the next Append reopen the file by name, so it writes to the replaced
  // file.
  out_.Close();
  const fs::path target = platform::PathFromUtf8(file_name_);
  if (target.has_parent_path()) {
    std::error_code ignored;
    // Errors are ignored here; if the directory is still missing, the atomic write fails and
    // reports it.
    fs::create_directories(target.parent_path(), ignored);
  }
  if (const std::error_code error = platform::WriteFileAtomically(target, sealed))
    throw std::runtime_error("Cannot write file \"" + file_name_ + "\". " +
                             platform::OsErrorText(error));
  appended_since_rewrite_ = 0;
}

}  // namespace meridox::jobs
