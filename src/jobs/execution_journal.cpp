/*
 * Keeps a map from command-file path to its journal entry and mirrors each change as a sealed
 * record appended through TRecordFile. At construction every stored record is replayed through
 * Apply in file order, then the file is rewritten from the map alone. Each public update appends
 * first and touches the map only after the append returns, so a throwing append leaves the map
 * unchanged. StateRecords turns an entry back into the records Apply rebuilds it from. Remove
 * rewrites the file once enough records have been appended since the last rewrite.
 */
#include "jobs/execution_journal.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "jobs/record_line.h"
#include "platform/utf8_path.h"

namespace meridox::jobs {

namespace fs = std::filesystem;

namespace {

// Finished entries are dropped from the file after this many appended records.
constexpr std::size_t kRewriteAfterRecords = 256;

// The hash is XOR then multiply over every byte. It is part of TFileIdentity, so a file with the
// same path, size and time but different content is a different file.
std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char ch : bytes) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string BeginRecord(const TFileIdentity& id) {
  // The field order must match what Apply parses from fields 2 to 4 of a "B" record.
  return SealRecord({"B", id.Path, std::to_string(id.Size), std::to_string(id.ModifiedTime),
                     std::to_string(id.Hash)});
}

std::string StateRecords(const TJournalEntry& e) {
  const std::string& path = e.Identity.Path;
  // Records follow the order Apply needs: B creates the entry, F comes before W because Apply
  // takes W only once the entry is finished, and A comes before K.
  std::string out = BeginRecord(e.Identity);
  // Zero means none and is left out, which matches the default Apply starts from.
  if (e.LastLine != 0)
    out += SealRecord({"L", path, std::to_string(e.LastLine)});
  if (e.SendingLine != 0)
    out += SealRecord({"S", path, std::to_string(e.SendingLine)});
  if (e.State != TJournalState::jsRunning)
    out += SealRecord({"F", path, std::to_string(static_cast<int>(e.Result.Code)), e.Result.Msg});
  if (e.State == TJournalState::jsFinished && !e.AnswerPath.empty())
    out += SealRecord({"W", path, e.AnswerPath});
  if (e.State == TJournalState::jsAnswered || e.State == TJournalState::jsLeft)
    out += SealRecord({"A", path});
  if (e.State == TJournalState::jsLeft)
    out += SealRecord({"K", path});
  return out;
}

}  // namespace

TFileIdentity IdentityOf(const std::string& path, std::string_view bytes) {
  TFileIdentity id;
  id.Path = path;
  id.Size = bytes.size();
  std::error_code error;
  const auto stamp = fs::last_write_time(platform::PathFromUtf8(path), error);
  // An unreadable time is stored as 0. The count is in the file clock's own units, so it compares
  // only with values taken the same way.
  id.ModifiedTime = error ? 0 : static_cast<std::int64_t>(stamp.time_since_epoch().count());
  id.Hash = Fnv1a64(bytes);
  return id;
}

TExecutionJournal::TExecutionJournal(std::string file_name) : file_(std::move(file_name)) {
  // Later records override earlier ones for the same path, and a B record starts that path's entry
  // afresh.
  for (const std::vector<std::string>& record : file_.ReadAll())
    Apply(record);
  // The immediate rewrite drops removed entries and records that were torn or ignored; if it
  // fails, the constructor throws.
  Rewrite();
}

TExecutionJournal::~TExecutionJournal() = default;

void TExecutionJournal::Apply(const std::vector<std::string>& f) {
  // Records lacking a kind and a path are skipped, as are those with the wrong field count or
  // numbers that do not parse.
  if (f.size() < 2)
    return;
  const std::string& path = f[1];
  if (f[0] == "B" && f.size() == 5) {
    TJournalEntry entry;
    entry.Identity.Path = path;
    if (!ParseField(f[2], entry.Identity.Size) || !ParseField(f[3], entry.Identity.ModifiedTime) ||
        !ParseField(f[4], entry.Identity.Hash))
      return;
    entries_[path] = entry;
    return;
  }
  const auto it = entries_.find(path);
  // Any other record for a path with no entry, for example one after its R, is ignored.
  if (it == entries_.end())
    return;
  if (f[0] == "L" && f.size() == 3) {
    int line = 0;
    if (ParseField(f[2], line)) {
      it->second.LastLine = line;
      // Accepting the line in flight clears it, as LineAccepted does.
      if (it->second.SendingLine == line)
        it->second.SendingLine = 0;
    }
  } else if (f[0] == "S" && f.size() == 3) {
    int line = 0;
    if (ParseField(f[2], line))
      it->second.SendingLine = line;
  } else if (f[0] == "K" && f.size() == 2) {
    it->second.State = TJournalState::jsLeft;
  } else if (f[0] == "F" && f.size() == 4) {
    int code = 0;
    // Codes outside 0 to 2 drop the record, leaving the entry's state unchanged.
    if (!ParseField(f[2], code) || code < 0 || code > 2)
      return;
    it->second.State = TJournalState::jsFinished;
    it->second.Result.Code = static_cast<TRetCode>(code);
    it->second.Result.Msg = f[3];
  } else if (f[0] == "W" && f.size() == 3) {
    if (it->second.State == TJournalState::jsFinished)
      it->second.AnswerPath = f[2];
  } else if (f[0] == "A" && f.size() == 2) {
    it->second.State = TJournalState::jsAnswered;
  } else if (f[0] == "R" && f.size() == 2) {
    entries_.erase(it);
  }
}

std::optional<TJournalEntry> TExecutionJournal::Find(const TFileIdentity& identity) const {
  const auto it = entries_.find(identity.Path);
  // Path and full identity must both agree, so a file changed since its record gives no entry even
  // though Contains finds the path.
  if (it == entries_.end() || !(it->second.Identity == identity))
    return std::nullopt;
  return it->second;
}

std::vector<std::string> TExecutionJournal::LeftPaths() const {
  std::vector<std::string> paths;
  for (const auto& [path, entry] : entries_)
    if (entry.State == TJournalState::jsLeft)
      paths.push_back(path);
  return paths;
}

void TExecutionJournal::Rewrite() {
  std::string records;
  for (const auto& [path, entry] : entries_)
    records += StateRecords(entry);
  file_.Rewrite(records);
}

void TExecutionJournal::Begin(const TFileIdentity& identity) {
  TJournalEntry entry;
  entry.Identity = identity;
  // Begin is the only update that passes true to Append.
  file_.Append(BeginRecord(identity), true);
  entries_[identity.Path] = entry;
}

void TExecutionJournal::Sending(const std::string& path, int line) {
  const auto it = entries_.find(path);
  if (it == entries_.end())
    return;
  file_.Append(SealRecord({"S", path, std::to_string(line)}), false);
  it->second.SendingLine = line;
}

void TExecutionJournal::LineAccepted(const std::string& path, int line) {
  const auto it = entries_.find(path);
  if (it == entries_.end())
    return;
  file_.Append(SealRecord({"L", path, std::to_string(line)}), false);
  it->second.LastLine = line;
  if (it->second.SendingLine == line)
    it->second.SendingLine = 0;
}

void TExecutionJournal::Finish(const std::string& path, const TResult& result) {
  const auto it = entries_.find(path);
  if (it == entries_.end())
    return;
  file_.Append(SealRecord({"F", path, std::to_string(static_cast<int>(result.Code)), result.Msg}),
               false);
  it->second.State = TJournalState::jsFinished;
  it->second.Result = result;
}

void TExecutionJournal::Answering(const std::string& path, const std::string& answer_path) {
  const auto it = entries_.find(path);
  // Ignored unless the entry is finished, the same rule Apply keeps for W.
  if (it == entries_.end() || it->second.State != TJournalState::jsFinished)
    return;
  file_.Append(SealRecord({"W", path, answer_path}), false);
  it->second.AnswerPath = answer_path;
}

void TExecutionJournal::Answered(const std::string& path) {
  const auto it = entries_.find(path);
  if (it == entries_.end())
    return;
  file_.Append(SealRecord({"A", path}), false);
  it->second.State = TJournalState::jsAnswered;
}

void TExecutionJournal::Left(const std::string& path) {
  const auto it = entries_.find(path);
  if (it == entries_.end())
    return;
  // An A record is added when the entry was not yet answered, so the file always shows the answer
  // before K.
  if (it->second.State != TJournalState::jsAnswered)
    file_.Append(SealRecord({"A", path}), false);
  file_.Append(SealRecord({"K", path}), false);
  it->second.State = TJournalState::jsLeft;
}

void TExecutionJournal::Remove(const std::string& path) {
  const auto it = entries_.find(path);
  if (it == entries_.end())
    return;
  file_.Append(SealRecord({"R", path}), false);
  entries_.erase(it);
  // At 256 records appended since the last rewrite, the file is rewritten from the map, which no
  // longer holds the removed entry.
  if (file_.AppendedSinceRewrite() >= kRewriteAfterRecords) {
    // Only shortens the file; the appended records stay valid when this fails.
    try {
      Rewrite();
    } catch (const std::exception&) {
    }
  }
}

}  // namespace meridox::jobs
