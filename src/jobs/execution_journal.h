// A record of which command files have reached the ECR, kept across passes and restarts,
// so that no command file's lines are ever sent twice: a file whose answer could not be
// written, that could not be deleted, or whose processing a crash interrupted is answered
// from the journal instead of being run again.
//
// Append-only text, one record per line with its own checksum; a record torn by a crash
// fails its checksum and is ignored. The file is rewritten in one step (temporary and
// replace) at start and from time to time to drop finished entries.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/record_file.h"
#include "jobs/result.h"

namespace meridox::jobs {

// What makes a command file the same file: its path, size, modification time and bytes.
struct TFileIdentity {
  std::string Path;
  std::uint64_t Size = 0;
  std::int64_t ModifiedTime = 0;
  std::uint64_t Hash = 0;

  bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file at path whose content is bytes (as read for execution).
TFileIdentity IdentityOf(const std::string& path, std::string_view bytes);

enum class TJournalState : std::uint8_t {
  jsRunning,   // lines are being sent; LastLine is the last the ECR accepted
  jsFinished,  // all lines ran (or the first failure stopped them); Result is the answer's
  jsAnswered,  // the answer is written; only the deletion is missing
  jsLeft,      // answered, but changed after it was read: left for the operator, never run
};

struct TJournalEntry {
  TFileIdentity Identity;
  TJournalState State = TJournalState::jsRunning;
  int LastLine = 0;  // 1-based line number in the file; 0 when none was accepted
  // The line handed to the link and not yet confirmed (its outcome is unknown after a
  // crash); 0 when none is in flight.
  int SendingLine = 0;
  TResult Result;
  // Where the answer is being put (jsFinished): once that file exists the answer is out,
  // even when a kill came before the jsAnswered record.
  std::string AnswerPath;
};

class TExecutionJournal {
 public:
  // Loads the journal file (UTF-8 path), which need not exist yet. Throws
  // std::runtime_error when it exists but cannot be rewritten.
  explicit TExecutionJournal(std::string file_name);
  ~TExecutionJournal();
  TExecutionJournal(const TExecutionJournal&) = delete;
  TExecutionJournal& operator=(const TExecutionJournal&) = delete;

  const std::string& FileName() const { return file_.FileName(); }

  // The entry for this file, when the journal has one for exactly this identity.
  std::optional<TJournalEntry> Find(const TFileIdentity& identity) const;
  // Whether any entry is kept under this path (whatever the file's identity now).
  bool Contains(const std::string& path) const { return entries_.count(path) != 0; }
  std::size_t Count() const { return entries_.size(); }

  // Paths of the files left for the operator (jsLeft).
  std::vector<std::string> LeftPaths() const;

  // Each of these has reached the system when it returns (it survives a kill), or throws
  // std::runtime_error. Begin also reaches the disk itself (it survives a power cut), so
  // that a started file can never run again from its first line.
  void Begin(const TFileIdentity& identity);
  // Written before the line goes to the link.
  void Sending(const std::string& path, int line);
  void LineAccepted(const std::string& path, int line);
  void Finish(const std::string& path, const TResult& result);
  // Written before the answer file is put in place under answer_path.
  void Answering(const std::string& path, const std::string& answer_path);
  void Answered(const std::string& path);
  void Left(const std::string& path);
  void Remove(const std::string& path);

 private:
  void Rewrite();
  void Apply(const std::vector<std::string>& fields);

  TRecordFile file_;
  std::map<std::string, TJournalEntry> entries_;
};

}  // namespace meridox::jobs
