#include "jobs/manager.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>

#include "codec/field_codec.h"
#include "config/ini_config.h"
#include "jobs/command_file.h"
#include "jobs/ecr_turn.h"
#include "jobs/end_daily.h"
#include "jobs/execution_journal.h"
#include "jobs/job_log.h"
#include "jobs/job_runner.h"
#include "link/command_ids.h"
#include "link/ecr_answers.h"
#include "link/hecr_link.h"
#include "link/link_errors.h"
#include "log/logger.h"
#include "log/messages.h"
#include "packing/command.h"
#include "packing/packer.h"
#include "platform/app_folder.h"
#include "platform/file_names.h"
#include "platform/folder_watch.h"
#include "platform/os_error.h"
#include "platform/taken_file.h"
#include "platform/utf8_path.h"

namespace meridox::jobs {

namespace fs = std::filesystem;
using packing::TCommandKind;

namespace {

const std::string& EcrID() {
  static const std::string id(kJobsEcrID);
  return id;
}

std::string Joined(std::string_view operation) {
  return msg::ErrorText(operation);
}

std::string OrDefault(const std::string& text, std::string_view fallback) {
  return text.empty() ? std::string(fallback) : text;
}

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(platform::PathFromUtf8(path), error);
}

// What the kind of a request that is sent as packed changes: the operation its failure
// names, and whether the ECR's status is read after it (paying, closing or voiding a
// receipt may leave data for the host or an error to report).
struct TSendRule {
  std::string_view Operation;
  bool CheckStatus = false;
};

TSendRule SendRuleOf(TCommandKind kind) {
  switch (kind) {
    case TCommandKind::ckPayment:
    case TCommandKind::ckCloseReceipt:
    case TCommandKind::ckAllVoid:
      return {msg::sSendData, true};
    case TCommandKind::ckConnect:
      return {msg::sConnection, false};
    case TCommandKind::ckDisConnect:
      return {msg::sDisconnection, false};
    default:
      return {msg::sSendData, false};
  }
}

// A manual operation takes its turn at the ECR; otherwise the caller already has it.
TEcrTurn::TTake TurnFor(bool bManual) {
  return bManual ? TEcrTurn::TTake::ttTake : TEcrTurn::TTake::ttAlreadyHeld;
}

}  // namespace

TManager::TManager(const TManagerServices& services, TManagerOptions options)
    : FServices(services),
      FOptions(std::move(options)),
      FClock(services.Clock != nullptr ? *services.Clock : platform::SystemClock()),
      FConfig(services.Config != nullptr ? *services.Config : GetConfig()),
      FOwnPrompts(services.Prompts == nullptr ? std::make_unique<THeadlessPrompts>(FClock)
                                              : nullptr),
      FPrompts(services.Prompts != nullptr ? *services.Prompts : *FOwnPrompts) {
  if (services.Codec == nullptr)
    throw std::invalid_argument("TManager needs the field codec");
  FPacker = std::make_unique<packing::TPacker>(*services.Codec);
  // The link's time-outs run on the manager's clock, so that a test moving one moves both.
  FLink = std::make_unique<link::THecrLink>(services.Logger, FClock);
  link::TConnParams params;
  GetConnParams(params);
  FLink->ConnParams = params;
  if (FOptions.JournalFile.empty())
    FOptions.JournalFile = AppPath() + "Jobs.journal";
}

TManager::~TManager() {
  if (FThread.joinable()) {
    Terminate();
    FThread.join();
  }
}

void TManager::Log(const std::string& text, int level) {
  LogTo(FServices.Logger, text, static_cast<TLogLevel>(level));
}

TExecutionJournal& TManager::Journal() {
  if (!FJournal)
    FJournal = std::make_unique<TExecutionJournal>(FOptions.JournalFile);
  return *FJournal;
}

// ---- thread

void TManager::Start() {
  if (FThread.joinable())
    return;
  FThread = std::thread([this] { Execute(); });
}

void TManager::Terminate() {
  {
    std::lock_guard<std::mutex> lock(FEventMutex);
    FTerminateSignalled = true;
  }
  FEvent.notify_all();
  FTerminated.store(true);
}

void TManager::WaitFor() {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
    FThread.join();
}

void TManager::Wake() {
  {
    std::lock_guard<std::mutex> lock(FEventMutex);
    FWakeSignalled = true;
  }
  FEvent.notify_all();
}

std::string TManager::CurrentAnswerFolder() const {
  std::lock_guard<std::mutex> lock(FFolderMutex);
  return FAnswerFolder;
}

void TManager::OnFolderEvent(const platform::FolderEvent& event) {
  if (event.kind != platform::FolderEvent::Kind::kOverflow) {
    if (!MatchesMask(event.name, "*.txt"))
      return;
    std::lock_guard<std::mutex> lock(FWatchMutex);
    FClosedNames.insert(event.name);
  }
  Wake();
}

void TManager::StartWatch() {
  if (!FOptions.WatchFolder)
    return;
  std::error_code error;
  FWatch = platform::WatchFolder(
      FReceiptsDir, [this](const platform::FolderEvent& event) { OnFolderEvent(event); }, error);
  if (!FWatch) {
    Log(msg::Format(msg::sCannotWatchFolder, FReceiptsDir.c_str(),
                    platform::OsErrorText(error).c_str(),
                    static_cast<int>(FOptions.Period.count())),
        llError);
    return;
  }
  // Files already there were closed before anyone could tell.
  std::vector<std::string> list;
  ListFiles(FReceiptsDir, "*.txt", list);
  for (const std::string& path : list)
    FPresentAtStart.insert(path);
}

void TManager::Execute() {
  try {
    const std::string folder = AnswerFolderOf(FAnswerDir, FClock.LocalNow());
    {
      std::lock_guard<std::mutex> lock(FFolderMutex);
      FAnswerFolder = folder;
    }
    if (!FAnswerDir.empty()) {
      std::error_code ignored;
      fs::create_directories(platform::PathFromUtf8(folder), ignored);
      // An answer a kill caught before its rename is no answer: it goes.
      std::vector<std::string> stale;
      ListFiles(folder, "*.Ans" + std::string(kAnswerTempSuffix), stale);
      for (const std::string& temp : stale)
        fs::remove(platform::PathFromUtf8(temp), ignored);
    }
    if (WatchesFolder())
      StartWatch();
    while (true) {
      bool signalled = false;
      {
        std::unique_lock<std::mutex> lock(FEventMutex);
        const std::chrono::milliseconds wait =
            FRecheckSoon ? std::min(FOptions.Period, FOptions.InUseRecheck) : FOptions.Period;
        FEvent.wait_for(lock, wait, [this] { return FTerminateSignalled || FWakeSignalled; });
        signalled = FTerminateSignalled;
        FTerminateSignalled = false;  // auto-reset
        FWakeSignalled = false;
      }
      if (signalled)
        break;
      if (FStoped.load() || FLocker.load() != 0)
        continue;
      if (FTerminated.load())
        break;
      // A worker without a folder never scans, whatever the pause flag says; submitted jobs
      // still run.
      const bool scan = WatchesFolder();
      if (!scan && !HasQueuedJobs(FJobStore))
        continue;
      // Taken with one compare-and-swap, so that the worker and a manual Lock can never
      // both see 0 and both go on.
      std::int32_t idle = 0;
      if (!FLocker.compare_exchange_strong(idle, 1))
        continue;
      try {
        std::function<void()> folder_pass;
        if (scan)
          folder_pass = [&] { ScanFiles(folder); };
        RunPassWithJobs(*this, FJobStore, folder_pass);
      } catch (const std::exception& e) {
        Log(e.what(), llError);
      } catch (...) {
        Log(std::string(msg::sError), llError);
      }
      FLocker.fetch_sub(1);
    }
    FWatch.reset();
    DisConnnect(false);
  } catch (const std::exception& e) {
    Log(e.what(), llError);
  } catch (...) {
    Log(std::string(msg::sError), llError);
  }
}

// ---- properties

void TManager::SetAnswerDir(const std::string& value) {
  FAnswerDir = value.empty() ? std::string() : platform::WithTrailingDelimiter(value);
  if (!FAnswerDir.empty()) {
    std::error_code ignored;
    fs::create_directories(platform::PathFromUtf8(FAnswerDir), ignored);
  }
}

packing::TDecimalType TManager::DecimalType() const {
  return FPacker->DecimalType();
}

void TManager::SetDecimalType(packing::TDecimalType value) {
  FPacker->SetDecimalType(value);
}

void TManager::GetConnParams(link::TConnParams& Params) const {
  if (FConfig.ConnKind() == 0) {
    Params.Mode = link::TConnMode::cmCOM;
    Params.PortName = FConfig.Host();
    Params.BaudRate = FConfig.Port();
  } else {
    Params.Mode = link::TConnMode::cmTCPClient;
    Params.Host = FConfig.Host();
    Params.Port = FConfig.Port();
  }
}

void TManager::Notify(TNoticeKind Kind, const std::string& Text) {
  if (FServices.Notices != nullptr)
    FServices.Notices->Notify(Kind, Text, FOptions.NoticeTimeOut);
}

// ---- the folder pass

void TManager::UpdateWaiting(const std::vector<std::string>& list) {
  std::size_t count = 0;
  std::optional<TWallTime> oldest;
  for (const std::string& path : list) {
    std::error_code error;
    const auto stamp = fs::last_write_time(platform::PathFromUtf8(path), error);
    if (error)
      continue;  // gone, or not a file the pass would take
    ++count;
    const TWallTime since =
        std::chrono::time_point_cast<TWallTime::duration>(std::chrono::file_clock::to_sys(stamp));
    if (!oldest.has_value() || since < *oldest)
      oldest = since;
  }
  FState.SetWaiting(count, oldest);
}

void TManager::ScanFiles(const std::string& AnswerFolder) {
  std::vector<std::string> list;
  ListFiles(FReceiptsDir, "*.txt", list);
  FRecheckSoon = false;
  UpdateWaiting(list);
  // A file left for the operator is forgotten once the operator has taken it away.
  try {
    for (const std::string& left : Journal().LeftPaths())
      if (std::find(list.begin(), list.end(), left) == list.end())
        Journal().Remove(left);
  } catch (const std::exception& e) {
    Log(e.what(), llError);  // each file says it again below
  }
  for (auto it = FUndeletableReported.begin(); it != FUndeletableReported.end();)
    it = std::find(list.begin(), list.end(), *it) == list.end() ? FUndeletableReported.erase(it)
                                                                : std::next(it);
  TResult result;
  for (const std::string& path : list) {
    // A stop request ends the pass between files: those not started stay for the next run.
    if (FTerminated.load())
      break;
    if (!IsRegularFile(path))
      continue;
    try {
      if (HandleListed(path, AnswerFolder, result) == TFileStep::fsEndPass)
        break;
    } catch (const std::exception& e) {
      Log(msg::Format("Handle File[%s] Error, %s", path.c_str(), e.what()), llInfor);
      Notify(TNoticeKind::nkError,
             msg::Format("Handle File[%s] Error:\r\n%s", path.c_str(), e.what()));
    }
  }
  ListFiles(FReceiptsDir, "*.txt", list);
  UpdateWaiting(list);
}

TManager::TFileStep TManager::HandleListed(const std::string& path, const std::string& AnswerFolder,
                                           TResult& result) {
  if (Journal().Contains(path)) {
    const std::vector<std::string> left = Journal().LeftPaths();
    if (std::find(left.begin(), left.end(), path) != left.end())
      return TFileStep::fsNext;  // reported when it was found changed
  }
  std::unique_ptr<platform::TakenFile> taken;
  std::error_code error;
  switch (platform::TakeFile(path, taken, error, FOptions.UseReadLease)) {
    case platform::TakeStatus::kGone:
      return TFileStep::fsNext;
    case platform::TakeStatus::kInUse:
      // Its writer is not done: a later look, without a word.
      FRecheckSoon = true;
      return TFileStep::fsNext;
    case platform::TakeStatus::kFailed:
      throw std::runtime_error("Cannot open file \"" + path + "\". " +
                               platform::OsErrorText(error));
    case platform::TakeStatus::kTaken:
      break;
  }
  if (!taken->WritersExcluded() && !Settled(path, *taken)) {
    FRecheckSoon = true;
    return TFileStep::fsNext;
  }
  FSeen.erase(path);
  const std::string answer_path = AnswerFolder + AnswerNameFor(path);
  std::string bytes;
  if (taken->Size() <= FOptions.MaxFileSize) {
    if (const std::error_code read_error = taken->ReadAll(bytes))
      throw std::runtime_error("Cannot read file \"" + path + "\". " +
                               platform::OsErrorText(read_error));
  }
  if (taken->Size() > FOptions.MaxFileSize || bytes.size() > FOptions.MaxFileSize) {
    // Never read into memory, never sent: the failure answer says why.
    TResult too_large;
    too_large.Code = TRetCode::rcError;
    too_large.Msg = std::string(msg::sCommandFileTooLarge);
    Log(msg::Format("Handle File[%s] %s", path.c_str(), too_large.Msg.c_str()), llError);
    Answer(path, answer_path, too_large, std::string(), *taken);
    PauseAfterFile();
    return TFileStep::fsNext;
  }
  // A file that has reached the ECR before is answered from the journal, never sent
  // again; this needs no ECR.
  if (ResolveJournaled(path, answer_path, bytes, *taken))
    return TFileStep::fsNext;
  CheckEcrStatus(result);
  if (result.Code == TRetCode::rcError)
    return TFileStep::fsNext;
  if (result.Code == TRetCode::rcECRError)
    return TFileStep::fsEndPass;
  RunLines(path, bytes, result);
  Answer(path, answer_path, result, bytes, *taken);
  if (result.Code == TRetCode::rcECRError)
    return TFileStep::fsEndPass;
  PauseAfterFile();
  return TFileStep::fsNext;
}

void TManager::PauseAfterFile() {
  // A stop request does not wait for it: the pass ends before the next file anyway.
  if (!FTerminated.load())
    FClock.SleepFor(FOptions.FilePause);
}

bool TManager::Settled(const std::string& path, const platform::TakenFile& taken) {
  if (!FWeakRuleLogged) {
    FWeakRuleLogged = true;
    Log(msg::Format(msg::sWeakerWriterCheck, path.c_str()), llInfor);
  }
  const auto now = FClock.Monotonic();
  const auto seen = FSeen.find(path);
  if (seen == FSeen.end() || seen->second.Size != taken.Size() ||
      seen->second.ModifiedTime != taken.ModifiedTime()) {
    FSeen[path] = {taken.Size(), taken.ModifiedTime(), now};
    return false;
  }
  if (now - seen->second.Since < FOptions.SettleTime)
    return false;
  // With notifications, a file still open for writing has not been closed yet.
  if (!FWatch || FPresentAtStart.count(path) != 0)
    return true;
  std::lock_guard<std::mutex> lock(FWatchMutex);
  return FClosedNames.count(std::string(BaseName(path))) != 0;
}

std::string TManager::AnswerNameFor(const std::string& path) {
  const platform::LocalTime at = FClock.LocalNow();
  std::string name = AnswerFileName(path, at);
  const std::string second = name.substr(name.size() - 10);
  if (second != FAnswerSecond) {
    FAnswerSecond = second;
    FAnswerNames.clear();
  }
  const std::string command(BaseName(path));
  for (const auto& [answer, owner] : FAnswerNames) {
    // x.txt and x.TXT are two files where names are case-sensitive: two answers.
    if (platform::SameFileName(answer, name) && !platform::SameFileName(owner, command)) {
      name = AnswerFileName(path, at, "_" + ExtensionOf(path));
      break;
    }
  }
  FAnswerNames[name] = command;
  return name;
}

void TManager::Answer(const std::string& path, const std::string& answer_path,
                      const TResult& result, const std::string& bytes, platform::TakenFile& taken) {
  const bool ok = result.Code == TRetCode::rcSuccess;
  const bool journaled = Journal().Contains(path);
  // Named before it is put in place, so that a kill right after cannot answer it twice.
  if (journaled)
    Journal().Answering(path, answer_path);
  FState.FileHandled({path, FClock.Now(), ok, ok ? std::string() : result.Msg}, bytes);
  LogHandledFile(FServices.Logger, path, result, FClock.Monotonic(), FFileRun);
  if (result.Code == TRetCode::rcSuccess) {
    Notify(TNoticeKind::nkInformation,
           msg::Format("Handle File[%s] %s", path.c_str(), std::string(msg::sOK).c_str()));
    SaveFile(answer_path, SuccessAnswer(), FOutEncoding);
  } else {
    Notify(TNoticeKind::nkError,
           msg::Format("Handle File[%s] Error:\r\n%s", path.c_str(), result.Msg.c_str()));
    SaveFile(answer_path, FailureAnswer(DecodeLines(bytes, FInEncoding), result.Msg), FOutEncoding);
  }
  LineStep(TLineStep::lsFileAnswered, 0);
  if (journaled)
    Journal().Answered(path);
  Dispose(path, taken, journaled);
}

void TManager::Dispose(const std::string& path, platform::TakenFile& taken, bool journaled) {
  if (!taken.Unchanged()) {
    // Someone wrote to it after it was read: what was sent is not what it holds now.
    ReportFileError(path, std::string(msg::sCommandFileChanged));
    if (journaled)
      Journal().Left(path);
    return;
  }
  // The next file under this name must be closed by its writer anew (forgotten before the
  // deletion, so that a new file's event cannot be lost in between).
  FPresentAtStart.erase(path);
  {
    std::lock_guard<std::mutex> lock(FWatchMutex);
    FClosedNames.erase(std::string(BaseName(path)));
  }
  std::error_code error;
  bool removed = false;
  if (FOptions.RemoveFile) {
    taken.Release();
    removed = FOptions.RemoveFile(path);
    if (!removed)
      error = std::make_error_code(std::errc::permission_denied);
  } else {
    error = taken.Delete();
    removed = !error;
  }
  if (removed) {
    FUndeletableReported.erase(path);
    if (journaled)
      Journal().Remove(path);
    return;
  }
  // Kept by the journal as answered: never sent again; said once per file.
  if (FUndeletableReported.insert(path).second)
    ReportFileError(
        path, msg::Format(msg::sCannotDeleteCommandFile, platform::OsErrorText(error).c_str()));
}

void TManager::ReportFileError(const std::string& path, const std::string& text) {
  Log(msg::Format("Handle File[%s] %s", path.c_str(), text.c_str()), llError);
  Notify(TNoticeKind::nkError,
         msg::Format("Handle File[%s] Error:\r\n%s", path.c_str(), text.c_str()));
}

bool TManager::ResolveJournaled(const std::string& path, const std::string& answer_path,
                                const std::string& bytes, platform::TakenFile& taken) {
  if (!Journal().Contains(path))
    return false;
  const std::optional<TJournalEntry> entry = Journal().Find(IdentityOf(path, bytes));
  if (!entry.has_value()) {
    // Another file has been put under the same name: it is new work.
    Journal().Remove(path);
    return false;
  }
  TResult result = entry->Result;
  switch (entry->State) {
    case TJournalState::jsAnswered:
      Dispose(path, taken, true);
      return true;
    case TJournalState::jsLeft:
      return true;
    case TJournalState::jsRunning:
      result.Code = TRetCode::rcError;
      // A line handed to the link without its answer may be on the receipt: say so.
      result.Msg = entry->SendingLine > entry->LastLine
                       ? msg::Format(msg::sProcessingInterruptedInFlight, entry->LastLine,
                                     entry->SendingLine)
                       : msg::Format(msg::sProcessingInterrupted, entry->LastLine);
      Log(msg::Format("Handle File[%s] %s", path.c_str(), result.Msg.c_str()), llError);
      Journal().Finish(path, result);
      break;
    case TJournalState::jsFinished:
      if (!entry->AnswerPath.empty() && IsRegularFile(entry->AnswerPath)) {
        // A kill came between putting the answer in place and noting it: the POS has it.
        Log(msg::Format("Handle File[%s] Answer Already Written[%s]", path.c_str(),
                        entry->AnswerPath.c_str()),
            llInfor);
        Journal().Answered(path);
        Dispose(path, taken, true);
        return true;
      }
      break;
  }
  Answer(path, answer_path, result, bytes, taken);
  PauseAfterFile();
  return true;
}

void TManager::LineStep(TLineStep step, int line) {
  if (FOptions.OnLineStep)
    FOptions.OnLineStep(step, line);
}

void TManager::HandleFile(const std::string& FileName, TResult& result) {
  RunLines(FileName, ReadFileBytes(FileName), result);
}

void TManager::RunLines(const std::string& FileName, const std::string& bytes, TResult& result) {
  const std::vector<std::string> lines = DecodeLines(bytes, FInEncoding);
  FFileRun =
      BeginFileRun(FServices.Logger, FileName, bytes, lines, FInEncoding, FClock.Monotonic());
  bool journaled = false;
  bool accepted = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsBlankLine(lines[i]))
      continue;
    if (!journaled) {
      // On the disk itself before the first line goes out, or nothing goes out.
      Journal().Begin(IdentityOf(FileName, bytes));
      journaled = true;
    }
    const int line = static_cast<int>(i + 1);
    const packing::TCommandData command = packing::TCommand::FetchCommand(lines[i], FLineDelimiter);
    // Recorded before the link sees it, so that a crash can name the line in flight.
    Journal().Sending(FileName, line);
    LineStep(TLineStep::lsIntentRecorded, line);
    ExecuteCommand(command, result);
    if (result.Code != TRetCode::rcSuccess)
      break;
    LineStep(TLineStep::lsAnswered, line);
    Journal().LineAccepted(FileName, line);
    ++FFileRun.Confirmed;
    LineStep(TLineStep::lsConfirmed, line);
    accepted = true;
  }
  if (accepted && result.Code != TRetCode::rcSuccess && FVoidOnError)
    VoidAfterFailure(result);
  if (journaled)
    Journal().Finish(FileName, result);
}

void TManager::VoidAfterFailure(TResult& result) {
  // Once, whatever it answers: the next file must not join a receipt this one left open.
  TResult voided;
  ExecuteCommand(packing::TCommandData{TCommandKind::ckAllVoid, {}}, voided);
  if (voided.Code == TRetCode::rcSuccess)
    result.Msg += "; " + std::string(msg::sReceiptVoided);
  else
    result.Msg += "; " + Joined(msg::sAllVoid) + ": " + voided.Msg;
  Log(msg::Format("%s %s", std::string(msg::sAllVoid).c_str(), result.Msg.c_str()), llInfor);
}

// ---- one command

void TManager::ExecuteCommand(const packing::TCommandData& CommandData, TResult& R) {
  R.Code = TRetCode::rcError;
  try {
    if (CommandData.Kind == TCommandKind::ckUnSupport) {
      R.Msg = std::string(msg::sUnSupportCommand);
      return;
    }
    packing::TPackedDatas datas;
    if (!FPacker->PackData(CommandData, datas)) {
      R.Msg = std::string(msg::sPackDataError);
      return;
    }
    for (std::size_t i = 0; i < datas.size(); ++i) {
      const packing::TPackedData& packed = datas[i];
      if (!FLink->Active())
        FLink->Open();
      switch (CommandData.Kind) {
        case TCommandKind::ckClerk: {
          // The login sends the clerk itself; its outcome does not end the command.
          std::int32_t clerk = 0;
          std::int32_t password = 0;
          FPacker->ReadClerkLogin(packed, clerk, password);
          R = Login(clerk, password, false);
          break;
        }
        case TCommandKind::ckZReport:
        case TCommandKind::ckXReport:
          // The packed request only stands for the report, which the manager prints itself.
          if (!PrintReport(CommandData.Kind == TCommandKind::ckZReport
                               ? packing::TUploadReportMode::umZDailyReport
                               : packing::TUploadReportMode::umXDailyReport,
                           false)) {
            R.Code = TRetCode::rcError;
            R.Msg = Joined(msg::sPrintReport);
            return;
          }
          break;
        default: {
          const TSendRule rule = SendRuleOf(CommandData.Kind);
          std::vector<std::uint8_t> buf = packed.Data;
          if (!FLink->SendBuffer(static_cast<std::int32_t>(packed.Command), buf,
                                 static_cast<std::int32_t>(i),
                                 static_cast<std::int32_t>(buf.size()), EcrID())) {
            R.Code = TRetCode::rcECRError;
            R.Msg = OrDefault(FLink->ErrMsg(), Joined(rule.Operation));
            return;
          }
          if (rule.CheckStatus) {
            CheckEcrStatus(R);
            if (R.Code != TRetCode::rcSuccess)
              return;
          }
          break;
        }
      }
    }
    R.Code = TRetCode::rcSuccess;
  } catch (const std::exception& e) {
    R.Msg = e.what();
  }
}

// ---- the status check

void TManager::CheckEcrStatus(TResult& R) {
  try {
    std::int32_t flags = 0;
    GetEcrStatus(flags, R);
    if (R.Code != TRetCode::rcSuccess)
      return;
    // Reconnect before the receipt's content is read, so that it is read on the connection
    // the register asked for.
    if ((flags & link::kStatusReadPluReport) != 0) {
      ReadPendingData(0, R);
      if (R.Code != TRetCode::rcSuccess)
        return;
    }
    if ((flags & link::kStatusReconnect) != 0) {
      R = Connect(false);
      if (R.Code != TRetCode::rcSuccess)
        return;
    }
    if ((flags & link::kStatusReadReceipt) != 0) {
      ReadPendingData(1, R);
      if (R.Code != TRetCode::rcSuccess)
        return;
    }
    R.Code = TRetCode::rcSuccess;
  } catch (const std::exception& e) {
    Log(msg::Format("%s %s:%s", std::string(msg::sCheckEcrStatus).c_str(),
                    std::string(msg::sError).c_str(), e.what()),
        llError);
  }
}

void TManager::GetEcrStatus(std::int32_t& Flags, TResult& R) {
  Flags = 0;
  R.Code = TRetCode::rcError;
  try {
    std::vector<std::uint8_t> buf;
    TEcrChangeLog change_log(*FLink, FState, FServices.Logger);
    const auto query = [&](std::chrono::milliseconds time_out) {
      buf.clear();
      return FLink->SendBuffer(link::kCmdStatus, buf, 0, 0,
                               static_cast<std::int32_t>(time_out.count()), 1, EcrID());
    };
    bool ok = query(FOptions.StatusTimeOut);
    // Only silence earns the second query: a refusal or a lost connection is an answer.
    if (!ok && FLink->ErrCode() == link::kLinkRetryComplete &&
        FOptions.StatusRetryTimeOut.count() > 0)
      ok = query(FOptions.StatusRetryTimeOut);
    const std::optional<link::TEcrStatusWord> word =
        ok ? link::ReadStatusWord(link::AnswerData(buf, FLink->ArgsRevLen()), *FServices.Codec)
           : std::nullopt;
    if (word) {
      change_log.Answered();
      NoteEcrAnswer(true, {});
      R.Code = TRetCode::rcSuccess;
      Flags = word->Flags;
      if ((Flags & link::kStatusError) != 0) {
        R.Code = TRetCode::rcECRError;
        R.Msg = word->ErrorText;
      }
    } else {
      R.Code = TRetCode::rcECRError;
      R.Msg = OrDefault(FLink->ErrMsg(), msg::sGetEcrStatusError);
      change_log.Silent(R.Msg);
      NoteEcrAnswer(false, R.Msg);
    }
  } catch (const std::exception& e) {
    R.Msg = e.what();
  }
}

void TManager::NoteEcrAnswer(bool answered, const std::string& reason) {
  if (answered) {
    // Back only after it was found silent: the first answer of a run is no news.
    const bool was_silent = FState.EcrKnownSilent();
    if (FState.EcrAnswered(FClock.Now()) && was_silent)
      Notify(TNoticeKind::nkInformation, std::string(msg::sEcrBack));
  } else if (FState.EcrSilent(reason)) {
    Notify(TNoticeKind::nkError, msg::Format(msg::sEcrSilent, reason.c_str()));
  }
}

void TManager::ReadPendingData(std::uint8_t Which, TResult& R) {
  R.Code = TRetCode::rcError;
  R.Msg.clear();
  // Only 0 (PLU report) and 1 (receipt content) name something to drain; any other
  // selector has nothing pending.
  if (Which > 1) {
    R.Code = TRetCode::rcSuccess;
    return;
  }
  try {
    std::vector<std::uint8_t> stream;
    ReadAllPackets(Which == 0 ? link::kCmdReadPluReport : link::kCmdReadReceipt, stream, R);
  } catch (const std::exception& e) {
    R.Msg = msg::Format("%s %s: %s", std::string(msg::sCheckEcrStatus).c_str(),
                        std::string(msg::sError).c_str(), e.what());
  }
}

void TManager::ReadAllPackets(std::uint32_t CommandID, std::vector<std::uint8_t>& Stream,
                              TResult& R) {
  R.Code = TRetCode::rcError;
  R.Msg.clear();
  FLink->ResetPackNum(0);
  const std::int32_t saved = FLink->TimeOut();
  struct Restore {
    link::THecrLink& link;
    std::int32_t time_out;
    ~Restore() { link.SetTimeOut(time_out); }
  } restore{*FLink, saved};
  try {
    FLink->SetTimeOut(static_cast<std::int32_t>(FOptions.ReadAllTimeOut.count()));
    Stream.clear();
    std::int32_t n = 0;
    while (!FTerminated.load()) {
      std::vector<std::uint8_t> buf;
      if (!FLink->SendBuffer(static_cast<std::int32_t>(CommandID), buf, n, 0, EcrID())) {
        R.Code = TRetCode::rcECRError;
        R.Msg = std::string(msg::sReadReceipt) + " " + OrDefault(FLink->ErrMsg(), msg::sError);
        return;
      }
      const std::span<const std::uint8_t> data = link::AnswerData(buf, FLink->ArgsRevLen());
      if (data.empty())
        break;
      ++n;
      Stream.insert(Stream.end(), data.begin(), data.end());
      // A device that never sends the empty closing answer is not read forever.
      if (static_cast<std::size_t>(n) >= FOptions.MaxReadPackets ||
          Stream.size() >= FOptions.MaxReadBytes) {
        R.Code = TRetCode::rcECRError;
        R.Msg = Joined(msg::sReadReceipt);
        return;
      }
    }
    R.Code = TRetCode::rcSuccess;
  } catch (const std::exception& e) {
    R.Msg = std::string(msg::sReadReceipt) + " " + e.what();
  }
}

// ---- the lock

bool TManager::WaitIdle() {
  for (int check = 0; check < FOptions.LockChecks; ++check) {
    std::int32_t idle = 0;
    if (FLocker.compare_exchange_strong(idle, 1))
      return true;
    FClock.SleepFor(FOptions.LockCheckInterval);
    if (FMessagePump)
      FMessagePump();
  }
  return false;
}

bool TManager::Lock() {
  try {
    FStoped.store(true);
    if (WaitIdle()) {
      FLockHolder.store(std::this_thread::get_id());
      return true;
    }
    FPrompts.ShowBusyNotice();
    return false;
  } catch (...) {
    return false;
  }
}

void TManager::UnLock() {
  // Only the count this thread raised is given back: a refused Lock leaves the worker's,
  // or that of another manual operation, alone.
  std::thread::id holder = std::this_thread::get_id();
  if (!FLockHolder.compare_exchange_strong(holder, std::thread::id{})) {
    // Another manual operation still holds the ECR: the worker stays paused for it.
    if (holder == std::thread::id{})
      FStoped.store(false);
    return;
  }
  FStoped.store(false);
  FLocker.fetch_sub(1);
  if (HasQueuedJobs(FJobStore))
    Wake();  // jobs submitted meanwhile need not wait for the period
}

// ---- ECR operations

TResult TManager::Connect(bool bManual) {
  TResult R;
  const TEcrTurn turn(*this, TurnFor(bManual));
  if (!turn.Granted())
    R.Msg = Joined(msg::sConnectingEcr);
  else
    ExecuteCommand(packing::TCommandData{TCommandKind::ckConnect, {}}, R);
  return R;
}

TResult TManager::DisConnnect(bool bManual) {
  TResult R;
  const TEcrTurn turn(*this, TurnFor(bManual));
  if (!turn.Granted())
    R.Msg = Joined(msg::sDisconnectingEcr);
  else
    ExecuteCommand(packing::TCommandData{TCommandKind::ckDisConnect, {}}, R);
  return R;
}

TResult TManager::AllVoid() {
  TResult R;
  const TEcrTurn turn(*this);
  if (!turn.Granted())
    R.Msg = Joined(msg::sAllVoid);
  else
    ExecuteCommand(packing::TCommandData{TCommandKind::ckAllVoid, {}}, R);
  return R;
}

TResult TManager::CloseReceipt() {
  TResult R;
  const TEcrTurn turn(*this);
  if (!turn.Granted())
    R.Msg = Joined(msg::sCloseReceipt);
  else
    ExecuteCommand(packing::TCommandData{TCommandKind::ckCloseReceipt, {}}, R);
  return R;
}

TResult TManager::Login(std::int32_t AClerkID, std::int32_t APassWord, bool bManual) {
  TResult R;
  const TEcrTurn turn(*this, TurnFor(bManual));
  if (!turn.Granted()) {
    R.Msg = Joined(msg::sLogin);
    return R;
  }
  try {
    FConfig.SetLastClerkID(AClerkID);
    FConfig.SetLastClerkPassWord(APassWord);
    try {
      FConfig.WriteConfig();
    } catch (const std::exception& e) {
      // The remembered clerk is a convenience for the next start; the login goes on.
      Log(e.what(), llError);
    }
    const std::int32_t password = APassWord != 0 ? APassWord : FConfig.GetPassWord(AClerkID);
    packing::TPackedData packed;
    if (!FPacker->PackClerkLogin(AClerkID, password, packed)) {
      R.Msg = Joined(msg::sLogin);
    } else {
      std::vector<std::uint8_t> buf = packed.Data;
      if (!FLink->SendBuffer(link::kCmdClerk, buf, 0, static_cast<std::int32_t>(buf.size()),
                             EcrID())) {
        R.Code = TRetCode::rcECRError;
        R.Msg = OrDefault(FLink->ErrMsg(), Joined(msg::sLogin));
      } else {
        CheckEcrStatus(R);
      }
    }
  } catch (const std::exception& e) {
    R.Msg = e.what();
  }
  return R;
}

bool TManager::PrintEcrReport(const std::string& code) {
  packing::TPackedData packed;
  if (!FPacker->PackPrintReportData(code, packed))
    return false;
  std::vector<std::uint8_t> buf = std::move(packed.Data);
  return FLink->SendBuffer(
      static_cast<std::int32_t>(packed.Command), buf, 0, static_cast<std::int32_t>(buf.size()),
      static_cast<std::int32_t>(FOptions.PrintTimeOut.count()), FOptions.PrintRetryCount, EcrID());
}

bool TManager::PrintReport(packing::TUploadReportMode Mode, bool bManual) {
  const bool z = Mode == packing::TUploadReportMode::umZDailyReport;
  if (!z && Mode != packing::TUploadReportMode::umXDailyReport)
    return false;
  const std::string code(z ? link::kReportZ : link::kReportX);
  bool result = false;
  const TEcrTurn turn(*this, TurnFor(bManual));
  if (!turn.Granted())
    return false;
  try {
    TLinkEndDailyEcr ecr(*FLink);
    bool print = true;
    if (z) {
      link::TEcrProperties properties;
      if (!link::GetEcrProperties(*FLink, properties)) {
        print = false;
      } else if (properties.Status == 0 && !FPrompts.ConfirmPrintNow()) {
        print = false;
        result = true;  // declined: nothing printed, not a failure
      } else {
        int status = 0;
        int count = 0;
        QueryEndDaily(*FLink, static_cast<std::int32_t>(FOptions.EndDailyQueryTimeOut.count()),
                      status, count);
        if (status == 1 && count <= FOptions.EndDailyMaxAttempts &&
            !FPrompts.ShowEndDailyConfirm(ecr))
          print = false;
      }
    }
    if (print) {
      if (PrintEcrReport(code))
        result = z ? FPrompts.ShowEndDailyConfirm(ecr) : true;
    }
  } catch (...) {
    result = false;
  }
  return result;
}

}  // namespace meridox::jobs
