// The log lines a support call reads to answer "what happened to my receipt?": one per
// handled command file and one per manual operation, beside the link's frames.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/result.h"
#include "jobs/text_encoding.h"

namespace meridox {
class TLogger;
namespace link {
class THecrLink;
}
}  // namespace meridox

namespace meridox::jobs {

// One command file on its way through the worker, for its log line.
struct TFileRun {
  std::chrono::steady_clock::time_point Started{};
  bool Running = false;
  int Lines = 0;      // command lines (blank lines not counted)
  int Confirmed = 0;  // lines the ECR accepted
};

// "Handle File[C:\pos\a.txt] Lines 3/3 Confirmed, OK, 412 ms" or
// "Handle File[...] Lines 1/3 Confirmed, Error: <message>, 96 ms". A file answered from
// the journal, without a run now, reads "Lines 0/0 Confirmed, ..., 0 ms".
std::string HandledFileLogLine(std::string_view path, const TFileRun& run, const TResult& result,
                               std::chrono::steady_clock::time_point now);

// "Manual Operation[X Report] OK" or "Manual Operation[Close Receipt] Error: <message>".
std::string ManualOperationLogLine(std::string_view operation, bool ok, std::string_view message);

// "File[C:\pos\a.txt] Looks Like UTF-8, Read As 1253"; empty when the bytes are what the
// encoding reads them as (a multi-byte encoding, or bytes that are not UTF-8).
std::string EncodingHintLogLine(std::string_view path, std::string_view bytes,
                                const TTextEncoding& encoding);

// The start of a file's run: logs the encoding hint once (logger may be null) and returns
// the record its lines are counted in.
TFileRun BeginFileRun(TLogger* logger, std::string_view path, std::string_view bytes,
                      const std::vector<std::string>& lines, const TTextEncoding& encoding,
                      std::chrono::steady_clock::time_point now);

// Logs the file's line at llInfor and clears the record for the next file.
void LogHandledFile(TLogger* logger, std::string_view path, const TResult& result,
                    std::chrono::steady_clock::time_point now, TFileRun& run);

class TBridgeState;

// Around one status query: an ECR already known to be silent is asked without the link
// logging the same failure again, and the log says when the ECR falls silent ("ECR Not
// Answering, <reason>") and when it answers again ("ECR Answering Again"), once each.
class TEcrChangeLog {
 public:
  TEcrChangeLog(link::THecrLink& link, const TBridgeState& state, TLogger* logger);
  ~TEcrChangeLog();
  TEcrChangeLog(const TEcrChangeLog&) = delete;
  TEcrChangeLog& operator=(const TEcrChangeLog&) = delete;

  // Call before the state learns of the answer or the silence.
  void Answered();
  void Silent(std::string_view reason);

 private:
  link::THecrLink& link_;
  TLogger* logger_;
  bool was_silent_;
};

}  // namespace meridox::jobs
