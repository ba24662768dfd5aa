#include "jobs/job_runner.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "jobs/command_file.h"
#include "jobs/execution_journal.h"
#include "jobs/job_store.h"
#include "jobs/manager.h"
#include "log/messages.h"
#include "packing/command.h"
#include "platform/utf8_path.h"

namespace meridox::jobs {

namespace fs = std::filesystem;

namespace {

// Set while the worker runs a submitted job, so that the folder's observer leaves the
// job's own outcome alone.
thread_local bool tl_running_job = false;

std::optional<TWallTime> ModifiedAt(const std::string& path) {
  std::error_code error;
  const auto stamp = fs::last_write_time(platform::PathFromUtf8(path), error);
  if (error)
    return std::nullopt;
  return std::chrono::time_point_cast<TWallTime::duration>(
      fs::file_time_type::clock::to_sys(stamp));
}

// When the oldest command file now in the folder was written; nullopt when none waits.
std::optional<TWallTime> OldestWaitingFile(const std::string& folder) {
  if (folder.empty())
    return std::nullopt;
  std::vector<std::string> list;
  ListFiles(folder, "*.txt", list);
  std::optional<TWallTime> oldest;
  for (const std::string& path : list) {
    const std::optional<TWallTime> at = ModifiedAt(path);
    if (at.has_value() && (!oldest.has_value() || *at < *oldest))
      oldest = at;
  }
  return oldest;
}

// Runs one job's lines as HandleFile runs a file's. False when the ECR stopped answering.
bool RunJob(TManager& manager, TJobStore& store, const TJob& job) {
  TResult result;
  manager.CheckEcrStatus(result);
  if (result.Code != TRetCode::rcSuccess)
    return false;  // the job waits for the ECR; nothing of it went out
  // On the disk before the first line goes out, or nothing goes out.
  store.MarkRunning(job.Id);
  tl_running_job = true;
  struct Reset {
    ~Reset() { tl_running_job = false; }
  } reset;
  for (std::size_t i = 0; i < job.Lines.size(); ++i) {
    if (IsBlankLine(job.Lines[i]))
      continue;
    const packing::TCommandData command =
        packing::TCommand::FetchCommand(job.Lines[i], manager.LineDelimiter());
    store.Sending(job.Id, static_cast<int>(i + 1));
    manager.ExecuteCommand(command, result);
    if (result.Code != TRetCode::rcSuccess)
      break;
    store.LineConfirmed(job.Id, static_cast<int>(i + 1));
  }
  const bool ok = result.Code == TRetCode::rcSuccess;
  store.Finish(job.Id, ok, result.Msg);
  const std::string name = "api:" + job.Id;
  manager.State().FileHandled(
      {name, std::chrono::system_clock::now(), ok, ok ? std::string() : result.Msg});
  if (ok)
    manager.Notify(TNoticeKind::nkInformation,
                   msg::Format("Handle Job[%s] %s", job.Id.c_str(), std::string(msg::sOK).c_str()));
  else
    manager.Notify(TNoticeKind::nkError,
                   msg::Format("Handle Job[%s] Error:\r\n%s", job.Id.c_str(), result.Msg.c_str()));
  return result.Code != TRetCode::rcECRError;
}

// Runs queued jobs that arrived before `before` (all when nullopt). False when the ECR
// stopped answering.
bool RunQueued(TManager& manager, TJobStore& store, std::optional<TWallTime> before) {
  // Bounded: each turn takes one job out of the queue, and at most the queue's limit wait.
  for (std::size_t turn = 0; turn <= store.Limits().MaxWaiting; ++turn) {
    if (manager.Terminated())
      return false;
    const std::optional<TJob> job = store.NextQueued(before);
    if (!job.has_value())
      return true;
    try {
      if (!RunJob(manager, store, *job))
        return false;
    } catch (const std::exception& e) {
      // The store refused a record: what is known stays on the disk, and a job caught
      // running is reported interrupted at the next start, never sent again.
      manager.Notify(TNoticeKind::nkError,
                     msg::Format("Handle Job[%s] Error:\r\n%s", job->Id.c_str(), e.what()));
      return false;
    }
  }
  return true;
}

// Lists a command file from the bytes the worker read: the file is still held (Windows
// lets no one else read it then), and a large file is not read twice. A file refused for
// its size was never read and comes with none.
void RecordFolderFile(TManager& manager, TJobStore& store, const TFileOutcome& outcome,
                      std::string_view bytes) {
  TFolderOutcome folder;
  folder.File = platform::Utf8FromPath(platform::PathFromUtf8(outcome.Path).filename());
  folder.FinishedAt = outcome.FinishedAt;
  folder.ReceivedAt = ModifiedAt(outcome.Path).value_or(outcome.FinishedAt);
  folder.Ok = outcome.Ok;
  folder.Message = outcome.Message;
  const std::vector<std::string> lines = DecodeLines(bytes, manager.InEncoding());
  int last_line = 0;
  if (!outcome.Ok && !bytes.empty()) {
    if (const auto entry = manager.Journal().Find(IdentityOf(outcome.Path, bytes)))
      last_line = entry->LastLine;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsBlankLine(lines[i]))
      continue;
    ++folder.LineCount;
    if (outcome.Ok || static_cast<int>(i) < last_line)
      ++folder.ConfirmedLines;
  }
  folder.Answer = outcome.Ok ? SuccessAnswer() : FailureAnswer(lines, outcome.Message);
  store.RecordFolder(folder);
}

}  // namespace

bool HasQueuedJobs(const TJobStore* store) {
  return store != nullptr && store->Waiting() != 0;
}

void RunPassWithJobs(TManager& manager, TJobStore* store,
                     const std::function<void()>& folder_pass) {
  if (store == nullptr) {
    if (folder_pass)
      folder_pass();
    return;
  }
  const std::optional<TWallTime> oldest =
      folder_pass ? OldestWaitingFile(manager.ReceiptsDir()) : std::nullopt;
  if (!RunQueued(manager, *store, oldest))
    return;
  if (folder_pass)
    folder_pass();
  RunQueued(manager, *store, std::nullopt);
}

void AttachJobStore(TManager& manager, TJobStore& store) {
  store.SetWakeUp([&manager] { manager.Wake(); });
  manager.State().SetFileObserver(
      [&manager, &store](const TFileOutcome& outcome, std::string_view bytes) {
        if (tl_running_job)
          return;
        try {
          RecordFolderFile(manager, store, outcome, bytes);
        } catch (const std::exception&) {
          // The listing misses this file; its answer file is written all the same.
        }
      });
  manager.SetJobStore(&store);
  // The setup pauses a worker without a folder, there being nothing to scan; with jobs to
  // serve it runs (an empty folder name is still never scanned: WatchesFolder).
  manager.SetStoped(false);
}

}  // namespace meridox::jobs
