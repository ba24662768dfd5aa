#include "jobs/job_store.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "jobs/command_file.h"
#include "jobs/record_line.h"
#include "log/messages.h"

namespace meridox::jobs {

namespace {

// Folder jobs get ids no submitted job can have (':' is not allowed there).
constexpr std::string_view kFolderIdPrefix = "folder:";

// Millisecond precision is what the file keeps, so the by_arrival_ key is always recomputed
// through this function; Index and Forget must agree on it.
std::int64_t ToMillis(TWallTime at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// Inverse of ToMillis; a time read back from the file carries no sub-millisecond part.
TWallTime FromMillis(std::int64_t ms) {
  return TWallTime(std::chrono::duration_cast<TWallTime::duration>(std::chrono::milliseconds(ms)));
}

// Counts non-blank lines among the first up_to. For lines "A", "", "B" and up_to 3 it gives 2, so
// a 1-based LastLine of 3 means two confirmed lines.
int NonBlankCount(const std::vector<std::string>& lines, std::size_t up_to) {
  int count = 0;
  for (std::size_t i = 0; i < lines.size() && i < up_to; ++i)
    if (!IsBlankLine(lines[i]))
      ++count;
  return count;
}

// Queued and running are the only unfinished states; Prune never drops those, and WaitFinished
// waits only on them.
bool IsFinished(TJobState state) {
  return state == TJobState::jsDone || state == TJobState::jsFailed ||
         state == TJobState::jsInterrupted;
}

// A submitted job's answer, as an answer file of the same lines would hold it.
std::string AnswerOf(const TJob& job) {
  return job.State == TJobState::jsDone ? SuccessAnswer() : FailureAnswer(job.Lines, job.Message);
}

}  // namespace

std::string_view JobStateName(TJobState state) {
  switch (state) {
    case TJobState::jsQueued:
      return "queued";
    case TJobState::jsRunning:
      return "running";
    case TJobState::jsDone:
      return "done";
    case TJobState::jsFailed:
      return "failed";
    case TJobState::jsInterrupted:
      return "interrupted";
  }
  // Reached only for a value outside the enum, such as a bad integer cast.
  return "failed";
}

// ':' is outside this set, so no valid id can collide with a "folder:" id.
bool IsValidJobId(std::string_view id) {
  if (id.empty() || id.size() > 64)
    return false;
  for (const char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok)
      return false;
  }
  return true;
}

TJobStore::TJobStore(std::string file_name, platform::Clock& clock, TJobStoreLimits limits)
    : file_(std::move(file_name)), clock_(clock), limits_(limits) {
  // Replay first, then prune, then rewrite, so the compact file holds only kept jobs. The
  // interrupted E records below are appended after that rewrite.
  Load();
  Prune();
  Rewrite();
  // Jobs a crash or kill caught while their lines went out are never sent again.
  for (auto& [id, job] : jobs_) {
    if (job.State != TJobState::jsRunning)
      continue;
    job.State = TJobState::jsInterrupted;
    // A line handed to the link without its answer may be on the receipt: say so.
    job.Message =
        job.SendingLine > job.LastLine
            ? msg::Format(msg::sProcessingInterruptedInFlight, job.LastLine, job.SendingLine)
            : msg::Format(msg::sProcessingInterrupted, job.LastLine);
    job.FinishedAt = clock_.Now();
    job.Answer = AnswerOf(job);
    // counts_ starts at zero on each open, so jobs interrupted by the last run are counted here.
    ++counts_.Finished[{job.Source, job.State}];
    file_.Append(SealRecord({"E", id, std::to_string(static_cast<int>(job.State)),
                             std::to_string(ToMillis(*job.FinishedAt)), job.Message}),
                 true);
  }
}

TJobStore::~TJobStore() = default;

void TJobStore::SetWakeUp(std::function<void()> wake_up) {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_up_ = std::move(wake_up);
}

void TJobStore::Load() {
  // Records apply in file order. Apply skips malformed ones and ones with an unknown kind.
  for (const std::vector<std::string>& record : file_.ReadAll())
    Apply(record);
  // queued_ is rebuilt in arrival order, whatever order the records had in the file.
  for (const auto& [key, id] : by_arrival_)
    if (jobs_.at(id).State == TJobState::jsQueued)
      queued_.push_back(id);
}

void TJobStore::Index(TJob job) {
  // The sequence breaks ties between jobs received in the same millisecond. On a reload, jobs are
  // renumbered in replay order.
  job.Sequence = next_sequence_++;
  by_arrival_[{ToMillis(job.ReceivedAt), job.Sequence}] = job.Id;
  const std::string id = job.Id;
  jobs_[id] = std::move(job);
}

// f[0] is the kind and f[1] the id. Q and D create a job, and a repeated id keeps the first. Every
// other kind changes an existing job only when its exact field count matches; for example, an S
// record must have exactly 2 fields.
void TJobStore::Apply(const std::vector<std::string>& f) {
  if (f.size() < 2)
    return;
  const std::string& id = f[1];
  if (f[0] == "Q" && f.size() >= 3) {
    std::int64_t received = 0;
    if (!ParseField(f[2], received) || jobs_.count(id) != 0)
      return;
    TJob job;
    job.Id = id;
    // Every field after the received time is a line, so a job with no lines is possible.
    job.Lines.assign(f.begin() + 3, f.end());
    job.LineCount = NonBlankCount(job.Lines, job.Lines.size());
    job.ReceivedAt = FromMillis(received);
    Index(std::move(job));
    return;
  }
  if (f[0] == "D" && f.size() == 10) {
    TJob job;
    job.Id = id;
    job.Source = TJobSource::jsFolder;
    job.File = f[2];
    std::int64_t received = 0;
    std::int64_t finished = 0;
    int ok = 0;
    if (!ParseField(f[3], received) || !ParseField(f[4], finished) || !ParseField(f[5], ok) ||
        !ParseField(f[6], job.LineCount) || !ParseField(f[7], job.ConfirmedLines) ||
        jobs_.count(id) != 0)
      return;
    job.ReceivedAt = FromMillis(received);
    job.FinishedAt = FromMillis(finished);
    // A D record keeps only an ok flag, so a folder job reloads as done or failed.
    job.State = ok != 0 ? TJobState::jsDone : TJobState::jsFailed;
    job.Message = f[8];
    job.Answer = f[9];
    Index(std::move(job));
    return;
  }
  const auto it = jobs_.find(id);
  if (it == jobs_.end())
    return;
  TJob& job = it->second;
  if (f[0] == "S" && f.size() == 2) {
    job.State = TJobState::jsRunning;
  } else if (f[0] == "I" && f.size() == 3) {
    int line = 0;
    if (ParseField(f[2], line) && line >= 0)
      job.SendingLine = line;
  } else if (f[0] == "C" && f.size() == 3) {
    int line = 0;
    if (ParseField(f[2], line) && line >= 0) {
      job.LastLine = line;
      // ConfirmedLines is derived from the stored lines rather than stored itself.
      job.ConfirmedLines = NonBlankCount(job.Lines, static_cast<std::size_t>(line));
    }
  } else if (f[0] == "E" && f.size() == 5) {
    int state = 0;
    std::int64_t finished = 0;
    // Only the finished states, done through interrupted, are accepted; any other number drops the
    // record.
    if (!ParseField(f[2], state) || !ParseField(f[3], finished) ||
        state < static_cast<int>(TJobState::jsDone) ||
        state > static_cast<int>(TJobState::jsInterrupted))
      return;
    job.State = static_cast<TJobState>(state);
    job.FinishedAt = FromMillis(finished);
    job.Message = f[4];
    // An API job's answer is rebuilt from its lines and message, while a D record carries its
    // answer as text.
    job.Answer = AnswerOf(job);
  }
}

std::string TJobStore::RecordsOf(const TJob& job) const {
  if (job.Source == TJobSource::jsFolder) {
    return SealRecord({"D", job.Id, job.File, std::to_string(ToMillis(job.ReceivedAt)),
                       std::to_string(job.FinishedAt ? ToMillis(*job.FinishedAt) : 0),
                       job.State == TJobState::jsDone ? "1" : "0", std::to_string(job.LineCount),
                       std::to_string(job.ConfirmedLines), job.Message, job.Answer});
  }
  std::vector<std::string> fields{"Q", job.Id, std::to_string(ToMillis(job.ReceivedAt))};
  fields.insert(fields.end(), job.Lines.begin(), job.Lines.end());
  std::string out = SealRecord(fields);
  if (job.State != TJobState::jsQueued)
    out += SealRecord({"S", job.Id});
  if (job.SendingLine != 0)
    out += SealRecord({"I", job.Id, std::to_string(job.SendingLine)});
  if (job.LastLine != 0)
    out += SealRecord({"C", job.Id, std::to_string(job.LastLine)});
  if (IsFinished(job.State))
    out +=
        SealRecord({"E", job.Id, std::to_string(static_cast<int>(job.State)),
                    std::to_string(job.FinishedAt ? ToMillis(*job.FinishedAt) : 0), job.Message});
  return out;
}

// Writes the records in arrival order, so forgotten jobs disappear from the file.
void TJobStore::Rewrite() {
  std::string records;
  for (const auto& [key, id] : by_arrival_)
    records += RecordsOf(jobs_.at(id));
  file_.Rewrite(records);
}

void TJobStore::Forget(std::map<std::string, TJob>::iterator it) {
  by_arrival_.erase({ToMillis(it->second.ReceivedAt), it->second.Sequence});
  jobs_.erase(it);
}

// Walks oldest first and stops at the first job that is neither too old nor over the count. For
// example, with MaxJobs 3, five jobs, and the oldest still queued, the queued job is skipped and
// the next two finished ones go.
void TJobStore::Prune() {
  const TWallTime oldest_kept = clock_.Now() - limits_.MaxAge;
  // Oldest first; jobs that still have to run are never dropped.
  for (auto it = by_arrival_.begin(); it != by_arrival_.end();) {
    const auto job = jobs_.find(it->second);
    // Re-evaluated on each step because Forget shrinks jobs_.
    const bool over_count = jobs_.size() > limits_.MaxJobs;
    const bool too_old = job->second.ReceivedAt < oldest_kept;
    if (!over_count && !too_old)
      break;
    // The iterator advances before Forget erases the by_arrival_ entry it points at.
    ++it;
    if (IsFinished(job->second.State))
      Forget(job);
  }
}

// An existing id answers without touching the disk. The waiting limit counts only queued jobs, not
// running ones.
TSubmitResult TJobStore::Submit(const std::string& id, const std::vector<std::string>& lines) {
  TSubmitResult result;
  std::function<void()> wake_up;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = jobs_.find(id);
    if (it != jobs_.end()) {
      result.Job = it->second;
      // A folder job under the same id, or any difference in the lines, is a conflict.
      result.Outcome = it->second.Source == TJobSource::jsApi && it->second.Lines == lines
                           ? TSubmitOutcome::soExisting
                           : TSubmitOutcome::soConflict;
      return result;
    }
    if (queued_.size() >= limits_.MaxWaiting) {
      result.Outcome = TSubmitOutcome::soQueueFull;
      return result;
    }
    TJob job;
    job.Id = id;
    job.Lines = lines;
    job.LineCount = NonBlankCount(lines, lines.size());
    job.ReceivedAt = clock_.Now();
    std::vector<std::string> fields{"Q", id, std::to_string(ToMillis(job.ReceivedAt))};
    fields.insert(fields.end(), lines.begin(), lines.end());
    try {
      // Appended before the job enters the maps, so a refused write leaves nothing behind and the
      // result keeps its default soNotStored outcome with the error text.
      file_.Append(SealRecord(fields), true);
    } catch (const std::exception& e) {
      result.Error = e.what();
      return result;
    }
    Index(job);
    queued_.push_back(id);
    result.Job = jobs_.at(id);
    result.Outcome = TSubmitOutcome::soAccepted;
    Prune();
    // The file is rewritten once appends since the last rewrite pass twice the job count plus
    // 1024; with 10 jobs, that means past 1044.
    if (file_.AppendedSinceRewrite() > 2 * jobs_.size() + 1024) {
      try {
        Rewrite();
      } catch (const std::exception&) {
        // Only shortens the file; the appended records stay valid.
      }
    }
    // The callback is copied under the lock and called after its release, so it may call back into
    // the store without deadlocking on mutex_.
    wake_up = wake_up_;
  }
  if (wake_up)
    wake_up();
  return result;
}

std::optional<TJob> TJobStore::Find(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = jobs_.find(id);
  if (it == jobs_.end())
    return std::nullopt;
  return it->second;
}

std::vector<TJob> TJobStore::Latest(std::size_t limit) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<TJob> out;
  // Walking by_arrival_ backwards yields newest first; a limit of 0 gives an empty list.
  for (auto it = by_arrival_.rbegin(); it != by_arrival_.rend() && out.size() < limit; ++it)
    out.push_back(jobs_.at(it->second));
  return out;
}

TJobCounts TJobStore::Counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

std::size_t TJobStore::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queued_.size();
}

std::optional<TJob> TJobStore::WaitFinished(const std::string& id,
                                            std::chrono::milliseconds time_out) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Also true once the job is gone, for example when pruned, and then nullopt is returned. On a
  // timeout, the job is returned as it stands, possibly still unfinished.
  const auto finished = [&] {
    const auto it = jobs_.find(id);
    return it == jobs_.end() || IsFinished(it->second.State);
  };
  changed_.wait_for(lock, time_out, finished);
  const auto it = jobs_.find(id);
  if (it == jobs_.end())
    return std::nullopt;
  return it->second;
}

std::optional<TJob> TJobStore::NextQueued(std::optional<TWallTime> before) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queued_.empty())
    return std::nullopt;
  const TJob& job = jobs_.at(queued_.front());
  // Only the front is looked at. A front received at or after `before` yields nothing, even if a
  // later queued job would qualify.
  if (before.has_value() && !(job.ReceivedAt < *before))
    return std::nullopt;
  return job;
}

void TJobStore::MarkRunning(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = jobs_.find(id);
  // A job that is running or finished cannot be started again.
  if (it == jobs_.end() || it->second.State != TJobState::jsQueued)
    throw std::runtime_error("job " + id + " is not waiting");
  // The S record goes out before the state changes, so a failed append leaves the job queued.
  file_.Append(SealRecord({"S", id}), true);
  it->second.State = TJobState::jsRunning;
  for (auto q = queued_.begin(); q != queued_.end(); ++q) {
    if (*q == id) {
      queued_.erase(q);
      break;
    }
  }
  changed_.notify_all();
}

void TJobStore::Sending(const std::string& id, int line) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = jobs_.find(id);
  if (it == jobs_.end())
    return;
  // Recorded before the line reaches the link. After a crash, a SendingLine greater than LastLine
  // names the line in flight.
  file_.Append(SealRecord({"I", id, std::to_string(line)}), false);
  it->second.SendingLine = line;
}

void TJobStore::LineConfirmed(const std::string& id, int line) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = jobs_.find(id);
  if (it == jobs_.end())
    return;
  // Flushed to the system, which keeps it over a kill of this process.
  file_.Append(SealRecord({"C", id, std::to_string(line)}), false);
  it->second.LastLine = line;
  // Each confirmation adds one line to the metric, including repeated calls for the same line.
  ++counts_.LinesSent;
  it->second.ConfirmedLines = NonBlankCount(it->second.Lines, static_cast<std::size_t>(line));
}

void TJobStore::Finish(const std::string& id, bool ok, const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = jobs_.find(id);
  if (it == jobs_.end())
    return;
  TJob& job = it->second;
  const TWallTime now = clock_.Now();
  const TJobState state = ok ? TJobState::jsDone : TJobState::jsFailed;
  // A done job keeps an empty message, whatever text was passed in.
  const std::string text = ok ? std::string() : message;
  file_.Append(SealRecord({"E", id, std::to_string(static_cast<int>(state)),
                           std::to_string(ToMillis(now)), text}),
               true);
  job.State = state;
  job.Message = text;
  job.FinishedAt = now;
  job.Answer = AnswerOf(job);
  ++counts_.Finished[{job.Source, job.State}];
  changed_.notify_all();
}

void TJobStore::RecordFolder(const TFolderOutcome& outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  TJob job;
  // Ids from before a restart stay taken: numbers are not reused.
  std::uint64_t number = next_sequence_;
  while (jobs_.count(std::string(kFolderIdPrefix) + std::to_string(number)) != 0)
    ++number;
  job.Id = std::string(kFolderIdPrefix) + std::to_string(number);
  job.Source = TJobSource::jsFolder;
  job.File = outcome.File;
  job.LineCount = outcome.LineCount;
  job.ConfirmedLines = outcome.ConfirmedLines;
  job.State = outcome.Ok ? TJobState::jsDone : TJobState::jsFailed;
  job.Message = outcome.Ok ? std::string() : outcome.Message;
  job.Answer = outcome.Answer;
  job.ReceivedAt = outcome.ReceivedAt;
  job.FinishedAt = outcome.FinishedAt;
  // The folder's own answer file is what counts; this copy is for the listing only.
  file_.Append(RecordsOf(job), false);
  ++counts_.Finished[{job.Source, job.State}];
  // A negative confirmed count adds nothing.
  counts_.LinesSent += static_cast<std::uint64_t>(std::max(0, job.ConfirmedLines));
  Index(std::move(job));
  Prune();
  changed_.notify_all();
}

}  // namespace meridox::jobs
