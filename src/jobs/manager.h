// The job manager: the worker thread that watches the command folder, runs each command
// file's lines against the ECR and writes one answer per file, and the ECR operations the
// main window's buttons call. It owns the packer and the link; every exchange with the ECR
// goes through this one object, the worker and a manual operation taking turns through
// the busy count (Lock/UnLock).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "jobs/bridge_state.h"
#include "jobs/job_log.h"
#include "jobs/notice_sink.h"
#include "jobs/prompts.h"
#include "jobs/result.h"
#include "jobs/text_encoding.h"
#include "packing/command_data.h"
#include "packing/packed_data.h"
#include "platform/clock.h"

namespace meridox {
class TLogger;
class TIniConfig;
namespace codec {
class TccEncode;
}
namespace packing {
class TPacker;
}
namespace link {
class THecrLink;
struct TConnParams;
}  // namespace link
}  // namespace meridox

namespace meridox::platform {
class FolderWatch;
struct FolderEvent;
class TakenFile;
}  // namespace meridox::platform

namespace meridox::jobs {

class TExecutionJournal;
class TJobStore;

// The steps of one line's exchange and of the file's answer, for tests that stop the
// program at each of them.
enum class TLineStep {
  lsIntentRecorded,  // the journal holds the line about to be sent; not yet on the link
  lsAnswered,        // the ECR accepted it; the journal does not know yet
  lsConfirmed,       // the journal holds the acceptance
  lsFileAnswered,    // the answer file is in place; the journal does not know yet (line 0)
};

// The ECR id every request of the job processing carries.
inline constexpr std::string_view kJobsEcrID = "907158";

struct TManagerOptions {
  // Time between passes when idle; the wait ends at once on Terminate, and on a change in
  // the watched folder. The period stays as the safety net for lost notifications.
  std::chrono::milliseconds Period{3000};
  // Whether changes in the watched folder wake the worker (tests turn it off to stand in
  // for a share without notifications).
  bool WatchFolder = true;
  // The wait after a pass that left a file its writer still held, or one not yet settled
  // (Windows tells no close of a written file).
  std::chrono::milliseconds InUseRecheck{250};
  // Command files larger than this are not read: they get the failure answer.
  std::uint64_t MaxFileSize = 4u * 1024u * 1024u;
  // False: judge a file finished by the weaker rule (no change for SettleTime after its
  // writer closed it), as where the system refuses the read lease.
  bool UseReadLease = true;
  std::chrono::milliseconds SettleTime{1000};
  // Pause after every answered file before the next one of the same pass.
  std::chrono::milliseconds FilePause{500};
  // How long a notice may hold up the worker.
  std::chrono::milliseconds NoticeTimeOut{1000};
  // Lock's wait for the worker: checks and their distance (about 5 s).
  int LockChecks = 501;
  std::chrono::milliseconds LockCheckInterval{10};
  // Time-outs of the status query (one attempt) and of multi-packet reads.
  std::chrono::milliseconds StatusTimeOut{50};
  // A status query left unanswered is asked once more, waiting this long (one attempt): a
  // slow ECR or line (a status exchange alone takes about 40 ms at 9600 baud) must not
  // turn a printed receipt into an error. Zero: no second query.
  std::chrono::milliseconds StatusRetryTimeOut{1000};
  std::chrono::milliseconds ReadAllTimeOut{15000};
  // A device that never sends the empty closing answer must not be read forever.
  std::size_t MaxReadPackets = 100000;
  std::size_t MaxReadBytes = 64u * 1024u * 1024u;
  // Time-out before a Z report's end-of-day query, and its admitted attempt count.
  std::chrono::milliseconds EndDailyQueryTimeOut{500};
  int EndDailyMaxAttempts = 10;
  // The print request: time-out per attempt and attempts.
  std::chrono::milliseconds PrintTimeOut{300000};
  int PrintRetryCount = 3;
  // The journal of executed command files (UTF-8 path); empty: "Jobs.journal" in AppPath().
  std::string JournalFile;
  // Deletes a handled command file; false when it stays. Empty: the file system's own
  // (tests stand in for a file the point-of-sale software still holds open).
  std::function<bool(const std::string&)> RemoveFile;
  // Called at each step of every line's exchange (line: 1-based in the file).
  std::function<void(TLineStep, int)> OnLineStep;
};

struct TManagerServices {
  const codec::TccEncode* Codec = nullptr;  // required; shared, not owned
  TLogger* Logger = nullptr;                // may be null: nothing is logged
  TIniConfig* Config = nullptr;             // null: GetConfig()
  TNoticeSink* Notices = nullptr;           // may be null: notices are dropped
  TPrompts* Prompts = nullptr;              // null: the headless policy
  // null: the system clock. It also times the link's waits and the lock's: a fake clock
  // that only its own SleepFor moves ends a supplied socket's wait at once and never a
  // serial line's, so a test of those modes moves it itself (a TCP client's wait blocks on
  // the socket for real slices).
  platform::Clock* Clock = nullptr;
};

class TManager {
 public:
  // The thread is created but not started (Start). The link gets its connection
  // parameters from the configuration (GetConnParams).
  explicit TManager(const TManagerServices& services, TManagerOptions options = {});
  // Terminates and joins a running worker first.
  ~TManager();
  TManager(const TManager&) = delete;
  TManager& operator=(const TManager&) = delete;

  // ---- thread
  void Start();
  // Cuts the worker's wait short; a pass in progress is finished first (a multi-packet
  // read stops early).
  void Terminate();
  // Blocks until the worker has ended (returns at once when it never started).
  void WaitFor();
  bool Terminated() const { return FTerminated.load(); }
  // Starts a pass now instead of at the end of the period (a file arrived, a job was
  // submitted). A pass in progress is followed by another one.
  void Wake();
  // Submitted jobs run in the worker's passes beside the folder's files, in arrival order
  // (AttachJobStore sets this; set before Start). Null: folder files only.
  void SetJobStore(TJobStore* store) { FJobStore = store; }

  // ---- properties (set before Start; they do not change while the worker runs)
  std::string LineDelimiter() const { return FLineDelimiter; }
  void SetLineDelimiter(std::string value) { FLineDelimiter = std::move(value); }
  std::string ReceiptsDir() const { return FReceiptsDir; }
  void SetReceiptsDir(std::string value) { FReceiptsDir = std::move(value); }
  // The worker scans a folder only when one is set; this alone says so, the pause flag
  // (Stoped) does not.
  bool WatchesFolder() const { return !FReceiptsDir.empty(); }
  std::string AnswerDir() const { return FAnswerDir; }
  // Adds a trailing path delimiter and creates the folder with its parents.
  void SetAnswerDir(const std::string& value);
  packing::TDecimalType DecimalType() const;
  void SetDecimalType(packing::TDecimalType value);
  TTextEncoding InEncoding() const { return FInEncoding; }
  void SetInEncoding(TTextEncoding value) { FInEncoding = value; }
  TTextEncoding OutEncoding() const { return FOutEncoding; }
  void SetOutEncoding(TTextEncoding value) { FOutEncoding = value; }
  // A file that fails after some of its lines were accepted voids the open receipt.
  bool VoidOnError() const { return FVoidOnError; }
  void SetVoidOnError(bool value) { FVoidOnError = value; }
  // Paused: while set the worker starts no pass. Lock sets it and UnLock clears it; the
  // setup also starts a worker without a folder paused, there being nothing to scan.
  bool Stoped() const { return FStoped.load(); }
  void SetStoped(bool value) { FStoped.store(value); }
  // The busy count: 1 while a pass runs or a manual operation holds the lock.
  int Locker() const { return FLocker.load(); }
  // The dated folder of the current worker run (empty before the worker started).
  std::string CurrentAnswerFolder() const;

  // Handles the calling thread's pending window messages while Lock waits (Windows).
  void SetMessagePump(std::function<void()> pump) { FMessagePump = std::move(pump); }

  // ---- ECR operations. bManual: take the lock first and give it back at the end;
  // false: the caller already has the ECR to itself.
  // Lock and UnLock bracket one manual operation; callers hold them through a TEcrTurn,
  // which gives the turn back however the operation ends.
  bool Lock();
  void UnLock();
  TResult Connect(bool bManual);
  TResult DisConnnect(bool bManual);
  TResult AllVoid();
  TResult CloseReceipt();
  TResult Login(std::int32_t AClerkID, std::int32_t APassWord, bool bManual);
  bool PrintReport(packing::TUploadReportMode Mode, bool bManual);

  // ---- the steps of a pass, for the headless program's single runs and for tests.
  // One pass over the watched folder, answers into AnswerFolder.
  void ScanFiles(const std::string& AnswerFolder);
  // Runs the lines of one command file (journaled); result is not reset on entry.
  void HandleFile(const std::string& FileName, TResult& result);
  // The same for the file's content as read.
  void RunLines(const std::string& FileName, const std::string& bytes, TResult& result);
  void ExecuteCommand(const packing::TCommandData& CommandData, TResult& R);
  void CheckEcrStatus(TResult& R);
  void GetEcrStatus(std::int32_t& Flags, TResult& R);
  void ReadPendingData(std::uint8_t Which, TResult& R);
  void ReadAllPackets(std::uint32_t CommandID, std::vector<std::uint8_t>& Stream, TResult& R);
  void GetConnParams(link::TConnParams& Params) const;

  // Shows the notice through the sink, bounded by the notice time-out.
  void Notify(TNoticeKind Kind, const std::string& Text);

  link::THecrLink& Link() { return *FLink; }
  packing::TPacker& Packer() { return *FPacker; }
  TExecutionJournal& Journal();
  // What the worker is doing, for the window, the headless program and the API.
  TBridgeState& State() { return FState; }
  const TManagerOptions& Options() const { return FOptions; }
  const TBridgeState& State() const { return FState; }

 private:
  void Execute();
  bool WaitIdle();
  bool PrintEcrReport(const std::string& code);
  // Records whether the ECR answered a status query; the shop hears of each change once:
  // that it stopped answering (with why) and that it answers again.
  void NoteEcrAnswer(bool answered, const std::string& reason);
  // Voids the receipt a failed file left open (VoidOnError) and appends the outcome to the
  // file's failure message.
  void VoidAfterFailure(TResult& result);
  // Answers a file the journal knows from an earlier pass or run without sending it
  // again. False when the journal has no entry for this very file.
  bool ResolveJournaled(const std::string& path, const std::string& answer_path,
                        const std::string& bytes, platform::TakenFile& taken);
  void Answer(const std::string& path, const std::string& answer_path, const TResult& result,
              const std::string& bytes, platform::TakenFile& taken);
  // Deletes the answered file, or says why it stays.
  void Dispose(const std::string& path, platform::TakenFile& taken, bool journaled);
  // Logs and shows what became of a file that was answered but not deleted.
  void ReportFileError(const std::string& path, const std::string& text);
  void Log(const std::string& text, int level);
  // What became of one listed file: go on with the next, or end the pass.
  enum class TFileStep { fsNext, fsEndPass };
  TFileStep HandleListed(const std::string& path, const std::string& AnswerFolder, TResult& result);
  // FilePause after an answered file.
  void PauseAfterFile();
  // The weaker rule: the file was closed by its writer and has not changed for SettleTime.
  bool Settled(const std::string& path, const platform::TakenFile& taken);
  std::string AnswerNameFor(const std::string& path);
  void StartWatch();
  void OnFolderEvent(const platform::FolderEvent& event);
  void UpdateWaiting(const std::vector<std::string>& list);
  void LineStep(TLineStep step, int line);

  TManagerServices FServices;
  TManagerOptions FOptions;
  platform::Clock& FClock;
  TIniConfig& FConfig;
  std::unique_ptr<THeadlessPrompts> FOwnPrompts;
  TPrompts& FPrompts;

  std::atomic<std::int32_t> FLocker{0};
  std::atomic<bool> FStoped{false};  // paused; the no-folder state is WatchesFolder
  std::atomic<bool> FTerminated{false};
  // The thread of the manual operation that holds the busy count it raised in Lock (none:
  // the worker's or nobody's). Manual operations may come from the window and the control
  // channel at once: a refused Lock's UnLock must not give back another thread's count.
  std::atomic<std::thread::id> FLockHolder{};

  std::mutex FEventMutex;
  std::condition_variable FEvent;
  bool FTerminateSignalled = false;  // the auto-reset terminate event, under FEventMutex
  bool FWakeSignalled = false;       // under FEventMutex

  // The folder watch and what it has told (names closed after writing or moved in).
  std::unique_ptr<platform::FolderWatch> FWatch;  // worker-only; null: no notifications
  std::mutex FWatchMutex;
  std::set<std::string> FClosedNames;  // under FWatchMutex
  std::set<std::string> FPresentAtStart;
  // Worker-only state of the passes.
  bool FRecheckSoon = false;
  bool FWeakRuleLogged = false;
  struct TSeenFile {
    std::uint64_t Size = 0;
    std::int64_t ModifiedTime = 0;
    std::chrono::steady_clock::time_point Since{};
  };
  std::map<std::string, TSeenFile> FSeen;
  std::set<std::string> FUndeletableReported;
  // Answer names given out in the current second, with the command file names they answer.
  std::string FAnswerSecond;
  std::map<std::string, std::string> FAnswerNames;
  TJobStore* FJobStore = nullptr;

  std::string FReceiptsDir;
  TTextEncoding FInEncoding{TTextEncodingKind::teDefault};
  std::string FLineDelimiter = "/";
  std::string FAnswerDir;
  TTextEncoding FOutEncoding{TTextEncodingKind::teDefault};
  bool FVoidOnError = false;
  std::unique_ptr<packing::TPacker> FPacker;
  std::unique_ptr<link::THecrLink> FLink;
  std::unique_ptr<TExecutionJournal> FJournal;
  std::function<void()> FMessagePump;
  TBridgeState FState;
  // The command file being handled, for its log line.
  TFileRun FFileRun;

  mutable std::mutex FFolderMutex;
  std::string FAnswerFolder;
  std::thread FThread;
};

}  // namespace meridox::jobs
