// An append-only file of sealed records (record_line.h): read back whole at start, added to
// record by record, and compacted by replacing it in one step. The execution journal and
// the store of submitted jobs keep their state in one each.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/durable_file.h"

namespace meridox::jobs {

class TRecordFile {
 public:
  explicit TRecordFile(std::string file_name) : file_name_(std::move(file_name)) {}

  const std::string& FileName() const { return file_name_; }

  // Every intact record in file order; one torn by a crash or damaged is skipped. Nothing
  // when the file is missing or cannot be read.
  std::vector<std::vector<std::string>> ReadAll() const;
  // Appends sealed records: they have reached the system when this returns (they survive
  // a kill), with `durable` the disk too (a power cut). Throws std::runtime_error with the
  // system's reason.
  void Append(const std::string& sealed, bool durable);
  // Replaces the whole file by these sealed records at once (a temporary, then a rename);
  // a failure leaves the old file and throws.
  void Rewrite(const std::string& sealed);
  std::size_t AppendedSinceRewrite() const { return appended_since_rewrite_; }

 private:
  std::string file_name_;
  platform::DurableAppendFile out_;
  std::size_t appended_since_rewrite_ = 0;
};

}  // namespace meridox::jobs
