// Jobs submitted by id with their lines (the API's), and the folder's command files as
// they were answered, kept on disk so that a point-of-sale program can always learn what
// became of a request: after a lost reply, a crash or a restart.
//
// A job is on the disk before Submit returns: accepted means it runs once, also after a
// kill. Before its first line goes out a job is marked running on the disk; a job found
// running at the next start is never sent again but reported interrupted, with the last
// line the ECR confirmed (and the line in flight, when one was sent without its answer).
//
// Append-only records with their own checksums (a torn record is ignored), rewritten in
// one step at start and when the file has grown well past its live content. Finished jobs
// are kept for the age limit or the count limit, whichever leaves fewer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jobs/bridge_state.h"
#include "jobs/record_file.h"
#include "platform/clock.h"

namespace meridox::jobs {

enum class TJobState : std::uint8_t { jsQueued, jsRunning, jsDone, jsFailed, jsInterrupted };
enum class TJobSource : std::uint8_t { jsApi, jsFolder };

std::string_view JobStateName(TJobState state);

struct TJob {
  std::string Id;
  TJobSource Source = TJobSource::jsApi;
  std::string File;                // a folder job's command file name; empty for the API's
  std::vector<std::string> Lines;  // the submitted lines (folder jobs keep none)
  int LineCount = 0;               // the lines that are not blank
  int ConfirmedLines = 0;          // of those, the ones the ECR accepted
  int LastLine = 0;                // 1-based index of the last accepted line, 0 for none
  int SendingLine = 0;             // 1-based index of the last line handed to the link
  TJobState State = TJobState::jsQueued;
  std::string Message;  // empty when done
  std::string Answer;   // the text an answer file would hold; empty until finished
  TWallTime ReceivedAt{};
  std::optional<TWallTime> FinishedAt;
  std::uint64_t Sequence = 0;  // arrival order
};

struct TJobStoreLimits {
  std::size_t MaxJobs = 100000;
  std::chrono::hours MaxAge{24 * 30};
  std::size_t MaxWaiting = 1000;
};

enum class TSubmitOutcome : std::uint8_t {
  soAccepted,   // new, on the disk, queued
  soExisting,   // the same id with the same lines: the job as it is
  soConflict,   // the same id with other lines
  soQueueFull,  // too many jobs wait
  soNotStored,  // the disk refused: nothing was accepted
};

struct TSubmitResult {
  TSubmitOutcome Outcome = TSubmitOutcome::soNotStored;
  TJob Job;
  std::string Error;  // soNotStored: the system's reason
};

// A folder command file as the worker answered it.
struct TFolderOutcome {
  std::string File;  // the name, without the folder
  TWallTime ReceivedAt{};
  TWallTime FinishedAt{};
  bool Ok = false;
  std::string Message;
  std::string Answer;
  int LineCount = 0;
  int ConfirmedLines = 0;
};

// What the worker has done since the store was opened (for metrics).
struct TJobCounts {
  // Finished jobs by source and end state.
  std::map<std::pair<TJobSource, TJobState>, std::uint64_t> Finished;
  // Lines the ECR accepted, of jobs and folder files.
  std::uint64_t LinesSent = 0;
};

// Whether an id is acceptable: 1 to 64 characters of A-Z a-z 0-9 . _ -
bool IsValidJobId(std::string_view id);

class TJobStore {
 public:
  // Loads the file (UTF-8 path), which need not exist. Throws std::runtime_error when it
  // cannot be written.
  TJobStore(std::string file_name, platform::Clock& clock, TJobStoreLimits limits = {});
  ~TJobStore();
  TJobStore(const TJobStore&) = delete;
  TJobStore& operator=(const TJobStore&) = delete;

  const std::string& FileName() const { return file_.FileName(); }
  const TJobStoreLimits& Limits() const { return limits_; }

  // Called after every accepted job, outside the store's lock (the worker's wake-up).
  void SetWakeUp(std::function<void()> wake_up);

  // ---- the submitting side (any thread)
  TSubmitResult Submit(const std::string& id, const std::vector<std::string>& lines);
  std::optional<TJob> Find(const std::string& id) const;
  // Newest first.
  std::vector<TJob> Latest(std::size_t limit) const;
  std::size_t Waiting() const;
  TJobCounts Counts() const;
  // Blocks until the job has ended or the time is up; the job as it is then.
  std::optional<TJob> WaitFinished(const std::string& id, std::chrono::milliseconds time_out) const;

  // ---- the worker's side
  // The oldest queued job, when it arrived before `before` (any when nullopt).
  std::optional<TJob> NextQueued(std::optional<TWallTime> before) const;
  // On the disk before it returns (throws std::runtime_error otherwise).
  void MarkRunning(const std::string& id);
  // Before the line goes to the link, so that a crash can name the line in flight.
  void Sending(const std::string& id, int line);
  void LineConfirmed(const std::string& id, int line);
  void Finish(const std::string& id, bool ok, const std::string& message);
  void RecordFolder(const TFolderOutcome& outcome);

 private:
  void Load();
  void Apply(const std::vector<std::string>& fields);
  void Rewrite();
  void Prune();
  void Forget(std::map<std::string, TJob>::iterator it);
  std::string RecordsOf(const TJob& job) const;
  void Index(TJob job);

  TRecordFile file_;
  platform::Clock& clock_;
  TJobStoreLimits limits_;
  std::function<void()> wake_up_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, TJob> jobs_;
  // By arrival: when received, then the order of recording.
  std::map<std::pair<std::int64_t, std::uint64_t>, std::string> by_arrival_;
  std::deque<std::string> queued_;
  std::uint64_t next_sequence_ = 1;
  TJobCounts counts_;
};

}  // namespace meridox::jobs
