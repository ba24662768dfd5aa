/*
 * Formats the log lines for handled command files and manual operations. A TFileRun counts a
 * file's non-blank lines and its confirmed lines, and times it from BeginFileRun to
 * LogHandledFile, which logs it and resets it. EncodingHintLogLine flags bytes read with a
 * single-byte encoding that look like UTF-8. TEcrChangeLog turns link logging off for its lifetime
 * while the ECR is already known silent, logs only changes in whether the ECR answers, and turns
 * logging back on when destroyed.
 */
#include "jobs/job_log.h"

#include "jobs/bridge_state.h"
#include "jobs/command_file.h"
#include "link/hecr_link.h"
#include "log/logger.h"
#include "log/messages.h"

namespace meridox::jobs {

std::string HandledFileLogLine(std::string_view path, const TFileRun& run, const TResult& result,
                               std::chrono::steady_clock::time_point now) {
  // Any code other than rcSuccess is logged as an error followed by its message.
  const std::string outcome = result.Code == TRetCode::rcSuccess
                                  ? std::string(msg::sOK)
                                  : std::string(msg::sError) + ": " + result.Msg;
  // A run never started, or already reset, reports 0 ms.
  const long long ms =
      run.Running ? std::chrono::duration_cast<std::chrono::milliseconds>(now - run.Started).count()
                  : 0;
  return msg::Format("Handle File[%s] Lines %d/%d Confirmed, %s, %lld ms",
                     std::string(path).c_str(), run.Confirmed, run.Lines, outcome.c_str(), ms);
}

std::string ManualOperationLogLine(std::string_view operation, bool ok, std::string_view message) {
  const std::string outcome =
      ok ? std::string(msg::sOK) : std::string(msg::sError) + ": " + std::string(message);
  return msg::Format("Manual Operation[%s] %s", std::string(operation).c_str(), outcome.c_str());
}

std::string EncodingHintLogLine(std::string_view path, std::string_view bytes,
                                const TTextEncoding& encoding) {
  // A multi-byte encoding or bytes that do not look like UTF-8 give an empty string, which
  // BeginFileRun takes as no hint.
  if (!encoding.IsSingleByte() || !LooksLikeUtf8(bytes))
    return {};
  return msg::Format("File[%s] Looks Like UTF-8, Read As %s", std::string(path).c_str(),
                     std::string(encoding.Name()).c_str());
}

TFileRun BeginFileRun(TLogger* logger, std::string_view path, std::string_view bytes,
                      const std::vector<std::string>& lines, const TTextEncoding& encoding,
                      std::chrono::steady_clock::time_point now) {
  const std::string hint = EncodingHintLogLine(path, bytes, encoding);
  if (!hint.empty())
    LogTo(logger, hint, llInfor);
  TFileRun run;
  run.Started = now;
  run.Running = true;
  for (const std::string& line : lines)
    run.Lines += IsBlankLine(line) ? 0 : 1;
  return run;
}

void LogHandledFile(TLogger* logger, std::string_view path, const TResult& result,
                    std::chrono::steady_clock::time_point now, TFileRun& run) {
  LogTo(logger, HandledFileLogLine(path, run, result, now), llInfor);
  // The reset clears Running, so a later line without BeginFileRun reads 0/0 and 0 ms.
  run = TFileRun{};
}

TEcrChangeLog::TEcrChangeLog(link::THecrLink& link, const TBridgeState& state, TLogger* logger)
    : link_(link), logger_(logger), was_silent_(state.EcrKnownSilent()) {
  link_.SetLogging(!was_silent_);
}

TEcrChangeLog::~TEcrChangeLog() {
  // Logging is switched back on whatever the constructor set.
  link_.SetLogging(true);
}

void TEcrChangeLog::Answered() {
  // Logs only when the ECR answers after being known silent; Silent likewise logs only the first
  // fall into silence.
  if (was_silent_)
    LogTo(logger_, "ECR Answering Again", llInfor);
}

void TEcrChangeLog::Silent(std::string_view reason) {
  if (!was_silent_)
    LogTo(logger_, "ECR Not Answering, " + std::string(reason), llError);
}

}  // namespace meridox::jobs
