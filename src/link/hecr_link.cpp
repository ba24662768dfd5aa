#include "link/hecr_link.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

#include "codec/field_codec.h"
#include "link/frame_scanner.h"
#include "link/link_errors.h"
#include "link/link_transport.h"
#include "log/messages.h"
#include "platform/network.h"
#include "platform/serial_port.h"

namespace meridox::link {

namespace {

constexpr std::uint32_t kStatusQueryCommand = 0xE000;
// A refusal's payload may lead with this byte before the ECR's text.
constexpr std::uint8_t kRefusalMarker = 0xFE;

std::string ExceptionText(const std::exception& e) {
  return e.what();
}

std::string LostConnectionText() {
  return std::string(LinkErrorText(kLinkLostConnection));
}

}  // namespace

std::uint8_t BaudRateCode(std::int32_t rate) {
  for (const TBaudRateEntry& entry : kBaudRates) {
    if (entry.Rate == rate)
      return entry.Code;
  }
  return 1;
}

THecrLink::THecrLink(TLogger* logger, platform::Clock& clock)
    : FLogger(logger), FClock(clock), FProtocal(&FCommands) {
  InitCommands(FCommands);
}

THecrLink::~THecrLink() {
  Close();
}

void THecrLink::Log(const std::string& text, TLogLevel level) {
  if (FLogging)
    LogTo(FLogger, text, level);
}

void THecrLink::DoError(std::int32_t code, const std::string& msg) {
  FErrCode = code;
  FErrMsg = msg;
  // The retry notice is recorded only; the final failure is logged.
  if (code != kLinkRetryNotice)
    Log(msg::Format(std::string(msg::sErrorID) + ",%s", code, msg.c_str()), llError);
}

void THecrLink::Fail(std::int32_t code) {
  DoError(code, std::string(LinkErrorText(code)));
}

void THecrLink::DoOnLine(TEventArgs& args) {
  if (FOnline)
    FOnline(*this, args);
}

void THecrLink::PumpMessages() {
  if (FMessagePump)
    FMessagePump();
}

// ---------------------------------------------------------------------------------------
// Opening and closing.

bool THecrLink::Open() {
  if (FActive.load())
    return true;
  try {
    FActive = false;
    FTerminated = false;
    FErrCode = 0;
    FProtocal.SetFChkCrc(FCheckcrc);
    FProtocal.SetFChkSum(FChecksum);
    OpenTransport();
  } catch (const std::exception& e) {
    FActive = false;
    DoError(kLinkOpenError, ExceptionText(e));
  }
  return FActive.load();
}

bool THecrLink::Reachable() {
  const TConnParams& p = ConnParams;
  if (p.Mode == TConnMode::cmCOM)
    return platform::PortExists(p.PortName);
  if (!FTransport->NeedsNetwork() || platform::IsLoopbackHost(p.Host))
    return true;  // a register or simulator on this machine needs no network
  return FNetworkCheck ? FNetworkCheck() : platform::NetworkAvailable();
}

void THecrLink::OpenTransport() {
  if (FTransport == nullptr || !FTransport->Serves(ConnParams.Mode))
    FTransport = detail::MakeTransport(ConnParams.Mode);
  if (!Reachable()) {
    Fail(kLinkLostConnection);
    return;
  }
  try {
    FActive = FTransport->Open(ConnParams);
  } catch (const detail::TConnectFailure& e) {
    // The system's reason (refused, timed out, unknown host) tells the shop what to fix.
    DoError(kLinkCannotConnect,
            msg::Format(msg::sCannotConnectHost, ConnParams.Host.c_str(), ConnParams.Port) + "," +
                ExceptionText(e));
  }
}

void THecrLink::Close() {
  FErrCode = 0;
  try {
    Abort();
    if (FTransport != nullptr)
      FTransport->Close();
    FActive = false;
  } catch (const std::exception& e) {
    FErrCode = kLinkError;
    FErrMsg = ExceptionText(e);
  }
}

void THecrLink::Abort() {
  DoAbort();
}

void THecrLink::DoAbort() {
  FTerminated = true;
}

// ---------------------------------------------------------------------------------------
// Receive path.

bool THecrLink::ReceiveData(std::span<const std::uint8_t> chunk) {
  FStream.insert(FStream.end(), chunk.begin(), chunk.end());
  return CheckStream();
}

bool THecrLink::CheckStream() {
  // Frames are taken one at a time from the front: bytes after an accepted frame stay
  // for the next look, and garbage or a frame of another exchange is dropped by itself
  // instead of taking the rest of the stream with it.
  while (!FStream.empty()) {
    const TScanResult scan = ScanFrame(FProtocal, FStream, FEventArgs.Buffer);
    if (scan.Kind == TScanKind::skNeedMore)
      return false;
    const std::size_t used = std::min(std::max<std::size_t>(scan.Used, 1), FStream.size());
    FStream.erase(FStream.begin(), FStream.begin() + static_cast<std::ptrdiff_t>(used));
    if (FProtocal.Command() != kStatusQueryCommand)
      Log(FProtocal.Logstring(), llInfor);
    if (scan.Kind == TScanKind::skDrop)
      continue;
    const TEcrCommand* command = FCommands.FindByCommand(FProtocal.Command());
    if (command == nullptr)
      continue;  // well formed but unknown: consumed, the wait goes on
    FProtocal.SetStatus(command->Status());
    FEventArgs.FProtocal = &FProtocal;
    if (command->Status() == TCommandStatus::csReadReceipt ||
        command->Status() == TCommandStatus::csOnline) {
      DoOnLine(FEventArgs);
      // A frame the ECR sends of its own accord is not the answer to a request: taking
      // it as one would report success and lose the real answer (a refusal perhaps).
      if (FAwaitingAnswer && FProtocal.Command() != FProtocal.bCommand())
        continue;
    }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Writing and waiting.

bool THecrLink::NextAttempt(int& attempts, const TWriteArgs& args, bool report,
                            bool failed_on_its_own) {
  ++attempts;
  if (attempts >= args.Retry) {
    // A last attempt that failed on a write or read error has recorded what failed; only
    // an attempt that went unanswered ends as "retry complete".
    if (report && !failed_on_its_own)
      Fail(kLinkRetryComplete);
    return false;
  }
  if (report)
    DoError(kLinkRetryNotice,
            std::string(LinkErrorText(kLinkRetryNotice)) + ":" + std::to_string(attempts));
  return true;
}

bool THecrLink::ConnectionLost(const TWriteArgs& args) {
  Close();  // clears the code: record the loss after it
  if (args.Sended)
    Fail(kLinkLostConnection);
  return false;
}

bool THecrLink::Aborted(const TWriteArgs& args) {
  // Stopped from elsewhere (the bridge shutting down): the exchange did not complete, and
  // a retry notice left from an earlier attempt must not stand for the reason.
  if (args.Sended)
    Fail(kLinkLostConnection);
  return false;
}

void THecrLink::DiscardStaleBytes() {
  // Whatever waits on the line before a request is written belongs to an earlier
  // exchange: an answer that came after its time-out, or one that a send without waiting
  // left behind. With packet numbers starting at 0 for most requests it could otherwise
  // pass for the answer to this one.
  try {
    FTransport->Discard();
  } catch (const std::exception&) {
    // The attempt meets the same failure and reports it.
  }
}

bool THecrLink::WriteData(const TWriteArgs& args) {
  FAwaitingAnswer = args.Sended;
  bool ok = false;
  try {
    FTransport->StartExchange(ConnParams);
    if (args.Sended)
      DiscardStaleBytes();
    ok = RunAttempts(args);
  } catch (const std::exception& e) {
    // Outside an attempt: the transport itself is unusable.
    Log("WriteData Error," + ExceptionText(e), llInfor);
    Close();
    DoError(kLinkLostConnection, LostConnectionText() + "," + ExceptionText(e));
    return false;
  }
  if (ok) {
    FErrCode = 0;
    FErrMsg.clear();
  }
  return ok;
}

bool THecrLink::RunAttempts(const TWriteArgs& args) {
  // Failures are reported only by a normal exchange; listening stays silent.
  const bool report = args.Sended && args.Waited;
  const auto frame =
      std::span<const std::uint8_t>(args.Buffer)
          .first(std::min<std::size_t>(args.Buffer.size(),
                                       static_cast<std::size_t>(std::max(0, args.Count))));
  int attempts = 0;
  while (!FTerminated.load()) {
    FStream.clear();
    if (!FTransport->Alive())
      return ConnectionLost(args);
    bool failed_on_its_own = false;
    try {
      if (args.Sended)
        FTransport->Write(frame);
      if (!args.Waited)
        return true;
      switch (AwaitAnswer(args.TimeOut)) {
        case TAwait::kAnswered:
          return true;
        case TAwait::kGone:
          return ConnectionLost(args);
        case TAwait::kNothing:
          break;
      }
    } catch (const std::exception& e) {
      const std::optional<detail::TAttemptFailure> failure = FTransport->Failure(e);
      if (!failure)
        throw;
      if (!failure->LogLine.empty())
        Log(failure->LogLine, llInfor);
      if (report || failure->Always)
        DoError(failure->Code, failure->Text);
      // The register closed the connection, its process died, the port vanished: another
      // attempt cannot be answered (what failed is recorded above).
      if (!FTransport->SurvivesFailure())
        return ConnectionLost(args);
      failed_on_its_own = true;
    }
    if (!NextAttempt(attempts, args, report, failed_on_its_own))
      return false;
  }
  return Aborted(args);
}

THecrLink::TAwait THecrLink::AwaitAnswer(std::int32_t time_out) {
  const detail::TWaitRules rules = FTransport->Rules(FMessagePump != nullptr);
  const std::chrono::milliseconds limit(time_out);
  auto since = FClock.Monotonic();
  std::chrono::milliseconds used{0};
  for (;;) {
    ++FPolls;
    const detail::TReadiness readiness = FTransport->WaitReadable(rules.Slice);
    if (readiness == detail::TReadiness::kGone)
      return TAwait::kGone;
    if (readiness == detail::TReadiness::kReadable) {
      const std::vector<std::uint8_t> chunk = FTransport->Read();
      if (!chunk.empty()) {
        if (ReceiveData(chunk))
          return TAwait::kAnswered;
        // A piece that did not complete the frame: the next may take as long again.
        since = FClock.Monotonic();
      }
    }
    if (rules.Pause.count() > 0)
      FClock.SleepFor(rules.Pause);
    PumpMessages();
    used += rules.Step;
    const bool over = rules.Clocked ? FClock.Monotonic() - since > limit : used >= limit;
    if (over)
      return TAwait::kNothing;
  }
}

// ---------------------------------------------------------------------------------------
// Exchanges.

bool THecrLink::SendBuffer(std::int32_t CommandID, std::vector<std::uint8_t>& wBuf,
                           std::int32_t PackNum, std::int32_t BufLen, std::int32_t TimeOut,
                           std::int32_t RetryCount, const std::string& EcrID) {
  return DoSendBuffer(FCommands.FindByID(CommandID), wBuf, PackNum, BufLen, true, TimeOut,
                      RetryCount, EcrID);
}

bool THecrLink::SendBuffer(std::int32_t CommandID, std::vector<std::uint8_t>& wBuf,
                           std::int32_t PackNum, std::int32_t BufLen, const std::string& EcrID) {
  return DoSendBuffer(FCommands.FindByID(CommandID), wBuf, PackNum, BufLen, true, FTimeOut,
                      FRetrycnt, EcrID);
}

bool THecrLink::SendBuffer(const TEcrCommand* EcrCommand, std::vector<std::uint8_t>& wBuf,
                           std::int32_t PackNum, std::int32_t BufLen, std::int32_t TimeOut,
                           std::int32_t RetryCount, const std::string& EcrID) {
  return DoSendBuffer(EcrCommand, wBuf, PackNum, BufLen, true, TimeOut, RetryCount, EcrID);
}

bool THecrLink::SendBuffer(const TEcrCommand* EcrCommand, std::vector<std::uint8_t>& wBuf,
                           std::int32_t PackNum, std::int32_t BufLen, const std::string& EcrID) {
  return DoSendBuffer(EcrCommand, wBuf, PackNum, BufLen, true, FTimeOut, FRetrycnt, EcrID);
}

bool THecrLink::SendBufferEx(std::int32_t CommandID, std::vector<std::uint8_t> wBuf,
                             std::int32_t PackNum, std::int32_t BufLen, const std::string& EcrID) {
  return DoSendBuffer(FCommands.FindByID(CommandID), wBuf, PackNum, BufLen, false, FTimeOut,
                      FRetrycnt, EcrID);
}

bool THecrLink::SendBufferEx(const TEcrCommand* EcrCommand, std::vector<std::uint8_t> wBuf,
                             std::int32_t PackNum, std::int32_t BufLen, const std::string& EcrID) {
  return DoSendBuffer(EcrCommand, wBuf, PackNum, BufLen, false, FTimeOut, FRetrycnt, EcrID);
}

bool THecrLink::SendBufferEx(std::int32_t CommandID, std::vector<std::uint8_t> wBuf,
                             std::int32_t PackNum, std::int32_t BufLen, std::int32_t TimeOut,
                             std::int32_t RetryCount, const std::string& EcrID) {
  return DoSendBuffer(FCommands.FindByID(CommandID), wBuf, PackNum, BufLen, false, TimeOut,
                      RetryCount, EcrID);
}

bool THecrLink::SendBufferEx(const TEcrCommand* EcrCommand, std::vector<std::uint8_t> wBuf,
                             std::int32_t PackNum, std::int32_t BufLen, std::int32_t TimeOut,
                             std::int32_t RetryCount, const std::string& EcrID) {
  return DoSendBuffer(EcrCommand, wBuf, PackNum, BufLen, false, TimeOut, RetryCount, EcrID);
}

bool THecrLink::DoSendBuffer(const TEcrCommand* EcrCommand, std::vector<std::uint8_t>& wBuf,
                             std::int32_t PackNum, std::int32_t BufLen, bool Waited,
                             std::int32_t TimeOut, std::int32_t RetryCount,
                             const std::string& EcrID) {
  const auto start = FClock.Monotonic();
  const bool ok =
      ExchangeOnce(EcrCommand, wBuf, PackNum, BufLen, Waited, TimeOut, RetryCount, EcrID);
  if (FOnExchange) {
    TExchangeRecord record;
    record.CommandID = EcrCommand != nullptr ? EcrCommand->ID() : 0;
    record.Ok = ok;
    record.ErrCode = ok ? 0 : FErrCode;
    record.Duration = FClock.Monotonic() - start;
    FOnExchange(record);
  }
  return ok;
}

bool THecrLink::ExchangeOnce(const TEcrCommand* EcrCommand, std::vector<std::uint8_t>& wBuf,
                             std::int32_t PackNum, std::int32_t BufLen, bool Waited,
                             std::int32_t TimeOut, std::int32_t RetryCount,
                             const std::string& EcrID) {
  FErrCode = 0;
  FErrMsg.clear();
  Open();
  if (FTerminated.load() || !FActive.load()) {
    Fail(kLinkLostConnection);
    return false;
  }
  if (EcrCommand == nullptr) {
    Fail(kLinkError);
    return false;
  }
  // A packet number belongs to one exchange, whatever way it ends.
  struct PackNumReset {
    TEcrProtocol& protocol;
    ~PackNumReset() { protocol.SetPackNum(0); }
  } reset{FProtocal};
  try {
    FProtocal.SetEcrID(EcrID);
    FProtocal.SetBCommand(EcrCommand->Command());
    FProtocal.SetHCmd(*EcrCommand);
    FProtocal.SetPackNum(static_cast<std::uint32_t>(PackNum));
    TWriteArgs args;
    args.Sended = true;
    args.Waited = Waited;
    args.TimeOut = TimeOut;
    args.Retry = static_cast<std::uint8_t>(static_cast<std::uint32_t>(RetryCount) & 0xFFu);
    args.Count = FProtocal.PackageBuffer(wBuf, std::max(0, BufLen), args.Buffer);
    if (EcrCommand->Command() != kStatusQueryCommand)
      Log(FProtocal.Logstring(), llInfor);
    // Aborted before anything was written: no answer can be judged.
    if (FTerminated.load()) {
      Fail(kLinkLostConnection);
      return false;
    }
    if (!WriteData(args))
      return false;
    return !Waited || JudgeAnswer(wBuf);
  } catch (const std::exception& e) {
    DoError(kLinkError, ExceptionText(e));
    return false;
  }
}

bool THecrLink::JudgeAnswer(std::vector<std::uint8_t>& wBuf) {
  const TEcrProtocol* answer = FEventArgs.FProtocal;
  switch (answer == nullptr ? TCommandStatus::csNone : answer->Status()) {
    case TCommandStatus::csUpload:
    case TCommandStatus::csReadReceipt:
    case TCommandStatus::csOnline:
      wBuf = FEventArgs.Buffer;
      return true;
    case TCommandStatus::csDownload:
      return true;  // the payload went to the ECR; the answer only acknowledges
    case TCommandStatus::csError:
      RecordRefusal();
      return false;
    case TCommandStatus::csNone:
      break;
  }
  // An answer of a kind no request expects: a failure, and one that says so.
  Fail(kLinkError);
  return false;
}

void THecrLink::RecordRefusal() {
  const std::span<const std::uint8_t> payload = AnswerData(FEventArgs.Buffer, ArgsRevLen());
  // The ECR's text, after the marker byte when there is one.
  const bool marked = !payload.empty() && payload[0] == kRefusalMarker;
  const std::span<const std::uint8_t> text_bytes = payload.subspan(marked ? 1 : 0);
  codec::TccEncode codec;
  int position = 0;
  const std::string text = text_bytes.empty()
                               ? std::string()
                               : codec
                                     .BufToData(codec::dtGreecAsc, text_bytes, position,
                                                static_cast<int>(text_bytes.size()))
                                     .ToText();
  const std::int32_t code = marked ? kLinkEcrRefusalMarked : kLinkEcrRefusal;
  FProtocal.SetResultID(code);
  DoError(code, text);
}

std::int32_t THecrLink::ArgsRevLen() const {
  return FEventArgs.FProtocal == nullptr ? -1 : FEventArgs.FProtocal->ReceiveLen();
}

void THecrLink::ResetPackNum(std::uint32_t PackNo) {
  FProtocal.SetPackNum(PackNo);
}

void THecrLink::GetLastError(std::int32_t& oErrCode, std::string& oErrMsg) const {
  oErrCode = FErrCode;
  oErrMsg = FErrMsg;
}

void THecrLink::CheckAutoDataFromECR() {
  Open();
  if (FTerminated.load() || !FActive.load()) {
    DoError(kLinkLostConnection, std::string(msg::sError));
    return;
  }
  FErrCode = 0;
  FErrMsg.clear();
  TWriteArgs args;
  args.Sended = false;
  args.Waited = true;
  args.TimeOut = 50;
  args.Retry = 1;
  WriteData(args);
}

// ---------------------------------------------------------------------------------------
// Baud-rate probing.

bool THecrLink::Connect(std::int32_t CmdID, const std::string& EcrID) {
  return DoConnect(CmdID, EcrID);
}

bool THecrLink::DoConnect(std::int32_t CmdID, const std::string& EcrID) {
  FConnected = false;
  if (ConnParams.Mode != TConnMode::cmCOM)
    return true;
  const std::int32_t saved = ConnParams.BaudRate;
  const TEcrCommand* command = FCommands.FindByID(CmdID);
  const std::uint8_t code = BaudRateCode(saved);
  bool result = false;
  for (const TBaudRateEntry& entry : kBaudRates) {
    if (FTerminated.load() && FActive.load())
      break;
    Close();
    ConnParams.BaudRate = entry.Rate;
    Open();
    if (SendBaudCode(command, code, EcrID)) {
      Close();
      ConnParams.BaudRate = saved;
      Open();
      FConnected = true;
      result = true;
      break;
    }
  }
  ConnParams.BaudRate = saved;
  return result;
}

bool THecrLink::SendBaudCode(const TEcrCommand* EcrCommand, std::uint8_t Code,
                             const std::string& EcrID) {
  try {
    std::vector<std::uint8_t> payload{Code, 0};
    return SendBuffer(EcrCommand, payload, 0, 1, 500, 1, EcrID);
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------
// Properties.

bool GetEcrProperties(THecrLink& Link, TEcrProperties& Properties) {
  if (!Link.Connect(100, "1"))
    return false;
  std::vector<std::uint8_t> buffer;
  if (!Link.SendBuffer(30008, buffer, 0, 0, 500, 1, "1"))
    return false;
  return ReadEcrProperties(AnswerData(buffer, Link.ArgsRevLen()), Properties);
}

}  // namespace meridox::link
