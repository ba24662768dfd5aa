/*
 * Runs a simulated register behind a Listener on a background thread. That thread accepts one
 * channel at a time, buffers what it reads and cuts the bytes into frames. Each frame is checked
 * and journalled, then answered by the FiscalRegister or by canned answers (status, pending data,
 * communication test, properties), and the answer is written, possibly spoiled or reordered by
 * fault rules. Test code uses the same object from other threads: setters queue status words,
 * pending packets and reconnect flags, and readers return journal entries or a register snapshot.
 * Impl's mutex guards the register and that queued state; the journal and fault list are separate
 * members outside that lock.
 */
#include "simulator.h"

#include <deque>
#include <map>
#include <optional>

#include "codec/greek.h"
#include "link/command_ids.h"
#include "link/ecr_answers.h"
#include "link/ecr_commands.h"
#include "link/ecr_protocol.h"
#include "link/frame_scanner.h"
#include "register_requests.h"

namespace meridox::ecrsim {

namespace {

// kErrorCode is the answer code for refusals. kOnlineCode is the code of the unsolicited-frame
// fault. kRefusalMarker is the byte put before a refusal's text when the marker is on.
constexpr std::uint16_t kErrorCode = 0x800D;
constexpr std::uint16_t kOnlineCode = 0xE088;
constexpr std::uint8_t kRefusalMarker = 0xFE;

// Rate codes of the communication test.
int RateOfCode(std::uint8_t code) {
  // Indexed by rate code, so code 0 gives 9600 and code 5 gives 230400. Any other code, including
  // the 0xFF used for an empty payload, gives 0, which means no rate change.
  static constexpr int kRates[] = {9600, 19200, 38400, 57600, 115200, 230400};
  return code < std::size(kRates) ? kRates[code] : 0;
}

}  // namespace

namespace detail {

// One write on the wire, with the pause before it.
struct Write {
  std::vector<std::uint8_t> bytes;
  // Milliseconds slept before these bytes are written.
  int pause_ms = 0;
  // Journalled by SendWrites unless it is an event entry with an empty meaning.
  JournalEntry entry;  // what the journal says about it
};

// The fault rules that hit one request.
class FaultHits {
 public:
  explicit FaultHits(std::vector<FaultRule> rules) : rules_(std::move(rules)) {}
  // Returns the first rule of that kind. The pointer stays valid only as long as this FaultHits
  // object.
  const FaultRule* Of(FaultKind kind) const {
    for (const FaultRule& rule : rules_) {
      if (rule.kind == kind) {
        return &rule;
      }
    }
    return nullptr;
  }

 private:
  std::vector<FaultRule> rules_;
};

// The answer frame's command, code and payload, before any fault spoils it.
struct AnswerParts {
  std::uint16_t code = 0;
  std::uint32_t id = 0;
  std::vector<std::uint8_t> payload;
  std::string meaning;
};

}  // namespace detail

using detail::AnswerParts;
using detail::FaultHits;
using detail::Write;

struct Simulator::Impl {
  Impl(RegisterSettings settings, PaperRoll& paper, platform::Clock& clock, bool marker)
      : reg(std::move(settings), paper, clock), refusal_marker(marker) {
    // The catalogue is filled once here and only read afterwards.
    link::InitCommands(catalogue);
  }

  std::mutex mutex;  // everything below
  FiscalRegister reg;
  link::TEcrCommands catalogue;
  std::deque<StatusOverride> statuses;
  // Packets are served by request packet number in Answer and cleared once read past the end.
  std::map<PendingKind, std::vector<std::vector<std::uint8_t>>> pending;
  // Set by RequestReconnect and shown in the status word until a connect request clears it.
  bool reconnect = false;
  bool refusal_marker;
  // With dedupe_retries, the last executed sale request and its reply: a repeat of the
  // same frame (a retry of the bridge after a lost answer) is answered again, not sold
  // twice.
  std::vector<std::uint8_t> last_sale_frame;
  Reply last_sale_reply;
};

Simulator::Simulator(SimulatorOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : platform::SystemClock()),
      impl_(std::make_unique<Impl>(options_.register_settings, paper_, clock_,
                                   options_.refusal_marker)),
      listen_speed_(options_.listen_speed) {}

// Stop joins the serving thread before any member it uses is destroyed.
Simulator::~Simulator() {
  Stop();
}

// Refuses a null listener or a second start. A listener that reports port 0 leaves the register's
// configured port as it is.
bool Simulator::StartListener(std::unique_ptr<Listener> listener) {
  if (!listener || running_) {
    return false;
  }
  listener_ = std::move(listener);
  // The properties answer carries the port as an unsigned 16-bit number: every port is
  // reported, those of 32768 and above too.
  if (options_.register_settings.port == 0 && listener_->Port() != 0) {
    std::lock_guard lock(impl_->mutex);
    impl_->reg.SetPort(listener_->Port());
  }
  running_ = true;
  // The thread captures `this`, so Stop must join it before the object goes away.
  thread_ = std::thread([this] { Serve(); });
  return true;
}

// Returns the port actually bound, for example the kernel's choice when 0 is asked for. A failure
// returns 0; LastError is set only when listening itself failed.
std::uint16_t Simulator::StartTcp(std::uint16_t port) {
  std::string error;
  auto listener = ListenTcp(port, error);
  if (!listener) {
    std::lock_guard lock(error_mutex_);
    last_error_ = error;
    return 0;
  }
  const std::uint16_t actual = listener->Port();
  return StartListener(std::move(listener)) ? actual : 0;
}

bool Simulator::StartPty() {
  std::string error;
  auto listener = OpenPty(listen_speed_.load(), error);
  if (!listener) {
    std::lock_guard lock(error_mutex_);
    last_error_ = error;
    return false;
  }
  return StartListener(std::move(listener));
}

bool Simulator::StartSerial(const std::string& name) {
  std::string error;
  auto listener = OpenSerialPort(name, listen_speed_.load(), error);
  if (!listener) {
    std::lock_guard lock(error_mutex_);
    last_error_ = error;
    return false;
  }
  return StartListener(std::move(listener));
}

// Clearing running_ ends the 20 ms accept and read slices and any Pause. The listener is released
// only after the thread that uses it has joined. A second call finds nothing to join and does no
// further work.
void Simulator::Stop() {
  running_ = false;
  if (thread_.joinable()) {
    thread_.join();
  }
  listener_.reset();
}

std::uint16_t Simulator::Port() const {
  return listener_ ? listener_->Port() : 0;
}

// A listener reporting port 0 counts as a serial line, and its address is the device path.
std::string Simulator::SerialPath() const {
  return listener_ && listener_->Port() == 0 ? listener_->Address() : std::string();
}

std::string Simulator::LastError() const {
  std::lock_guard lock(error_mutex_);
  return last_error_;
}

void Simulator::AddFault(FaultRule rule) {
  faults_.Add(std::move(rule));
}
void Simulator::ClearFaults() {
  faults_.Clear();
}

void Simulator::SetStatusWord(std::uint16_t word, int times, std::string error_text) {
  std::lock_guard lock(impl_->mutex);
  // Times 0 becomes 1. A negative count is never decremented in Answer, so that override stays at
  // the front for good.
  impl_->statuses.push_back({word, times == 0 ? 1 : times, std::move(error_text)});
}

void Simulator::SetPendingData(PendingKind kind, std::vector<std::vector<std::uint8_t>> packets) {
  std::lock_guard lock(impl_->mutex);
  // Replaces any packets queued earlier for that kind.
  impl_->pending[kind] = std::move(packets);
}

void Simulator::RequestReconnect() {
  std::lock_guard lock(impl_->mutex);
  impl_->reconnect = true;
}

void Simulator::Apply(const ScriptedSetup& setup) {
  for (const FaultRule& rule : setup.faults) {
    AddFault(rule);
  }
  for (const StatusOverride& status : setup.statuses) {
    SetStatusWord(status.word, status.times, status.error_text);
  }
  for (const ScriptedSetup::Pending& pending : setup.pending) {
    std::vector<std::vector<std::uint8_t>> packets;
    // Scripted pending data is made up: for example, packets 2 gives "PACKET 1" and "PACKET 2".
    for (int i = 0; i < pending.packets; ++i) {
      const std::string text = "PACKET " + std::to_string(i + 1);
      packets.emplace_back(text.begin(), text.end());
    }
    SetPendingData(pending.kind, std::move(packets));
  }
}

void Simulator::SetRefusalMarker(bool marker) {
  std::lock_guard lock(impl_->mutex);
  impl_->refusal_marker = marker;
}

void Simulator::SetTransfer(TransferState state, int attempts) {
  std::lock_guard lock(impl_->mutex);
  impl_->reg.SetTransfer(state, attempts);
}

// Only received entries are returned, in journal order.
std::vector<ReceivedRequest> Simulator::Requests() const {
  std::vector<ReceivedRequest> out;
  for (const JournalEntry& e : journal_.Entries()) {
    if (e.direction == Direction::kReceived) {
      out.push_back({e.command_id, e.command_code, e.packet_number, e.ecr_id, e.payload});
    }
  }
  return out;
}

std::vector<ReceivedRequest> Simulator::RequestsOf(std::uint32_t command_id) const {
  std::vector<ReceivedRequest> out;
  for (ReceivedRequest& r : Requests()) {
    if (r.command_id == command_id) {
      out.push_back(std::move(r));
    }
  }
  return out;
}

void Simulator::ClearJournal() {
  journal_.Clear();
}

namespace {

// Recounts the matching entries on each pass and returns true at once when `count` is 0. Between
// passes it waits on the journal for at most 20 ms or the time left. The predicate counts the
// entries it is shown and holds once it has seen more than the size at the start of the pass.
bool WaitForCount(const Journal& journal, Direction direction, std::size_t count,
                  std::chrono::milliseconds timeout) {
  // The journal's wait is per entry; count entries by checking the size of the match set.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    std::size_t seen = 0;
    for (const JournalEntry& e : journal.Entries()) {
      seen += e.direction == direction ? 1 : 0;
    }
    if (seen >= count) {
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return false;
    }
    const std::size_t size = journal.Size();
    std::size_t index = 0;
    journal.WaitFor([&](const JournalEntry&) { return ++index > size; },
                    std::min<std::chrono::milliseconds>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                        std::chrono::milliseconds(20)));
  }
}

}  // namespace

bool Simulator::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  return WaitForCount(journal_, Direction::kReceived, count, timeout);
}

bool Simulator::WaitForAnswers(std::size_t count, std::chrono::milliseconds timeout) const {
  return WaitForCount(journal_, Direction::kSent, count, timeout);
}

// The snapshot is taken under the lock, so it never shows a request half applied.
RegisterSnapshot Simulator::State() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->reg.Snapshot();
}

// --- Serving -------------------------------------------------------------------------

namespace {

// A fresh protocol object is used per frame, and the packet number and ECR id (as decimal text)
// are set before the payload is packaged.
std::vector<std::uint8_t> BuildFrame(const link::TEcrCommands& catalogue, std::uint16_t code,
                                     std::uint32_t packet, std::uint32_t ecr,
                                     const std::vector<std::uint8_t>& payload) {
  link::TEcrProtocol protocol(&catalogue);
  protocol.hCmd().SetCommand(code);
  protocol.SetPackNum(packet);
  protocol.SetEcrID(std::to_string(ecr));
  std::vector<std::uint8_t> frame;
  protocol.PackageBuffer(payload, static_cast<std::int32_t>(payload.size()), frame);
  return frame;
}

}  // namespace

// Sleeps in steps of at most 10 ms and returns early once running_ is cleared, so long fault
// delays do not hold up Stop.
void Simulator::Pause(int ms) const {
  using namespace std::chrono_literals;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (running_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        until - std::chrono::steady_clock::now(), 10ms));
  }
}

// Event entries carry only the time, the meaning and optional raw bytes, with no command fields.
void Simulator::Event(std::string meaning, std::vector<std::uint8_t> bytes) {
  JournalEntry e;
  e.time = clock_.Now();
  e.direction = Direction::kEvent;
  e.frame = std::move(bytes);
  e.meaning = std::move(meaning);
  journal_.Add(std::move(e));
}

// Serves one connection at a time, and no other client is accepted until ServeChannel returns.
void Simulator::Serve() {
  using namespace std::chrono_literals;
  while (running_) {
    // Stop waits for the slice to end: as short as a channel's read slice, since tests
    // stop a simulator after nearly every case.
    std::unique_ptr<Channel> channel = listener_->Accept(20ms);
    if (channel) {
      ++connections_;
      Event("connection opened on " + listener_->Address());
      ServeChannel(*channel);
    }
  }
}

void Simulator::ServeChannel(Channel& channel) {
  using namespace std::chrono_literals;
  std::vector<std::uint8_t> buffer;
  auto last_bytes = std::chrono::steady_clock::now();
  while (running_) {
    // A read slice that returns no bytes still lets the loop check running_ and the stale-buffer
    // rule below.
    ReadResult read = channel.Read(20ms);
    if (!read.open) {
      Event("connection closed by the peer");
      return;
    }
    if (read.bytes.empty()) {
      // A frame that stopped half-way is dropped after a pause, as a register's
      // inter-byte time-out would, so that it cannot swallow the next request.
      if (!buffer.empty() && std::chrono::steady_clock::now() - last_bytes > 1s) {
        Event("incomplete frame dropped after a pause", buffer);
        buffer.clear();
      }
      continue;
    }
    last_bytes = std::chrono::steady_clock::now();
    // Line speed 0 means the channel reports no rate, as TCP does, so those bytes are never
    // filtered. Bytes at a mismatching rate are discarded together with any partial frame.
    if (read.line_speed != 0 && read.line_speed != listen_speed_.load()) {
      // Sent at another rate: on a real line these bytes would be noise.
      Event("ignored " + std::to_string(read.bytes.size()) + " bytes sent at " +
                std::to_string(read.line_speed) + " baud (listening at " +
                std::to_string(listen_speed_.load()) + ")",
            read.bytes);
      buffer.clear();
      continue;
    }
    buffer.insert(buffer.end(), read.bytes.begin(), read.bytes.end());
    // False means a fault closed the connection, a write failed or the simulator is stopping.
    if (!TakeFrames(channel, buffer)) {
      Event("connection closed by the simulator");
      return;
    }
  }
}

// Skips junk up to the next frame start, waits for a whole header, optionally checks its sum,
// waits for the whole frame and hands it on. It returns true with any incomplete tail left in
// `buffer` for the next read.
bool Simulator::TakeFrames(Channel& channel, std::vector<std::uint8_t>& buffer) {
  while (!buffer.empty()) {
    const std::size_t start = link::NextFrameStart(buffer, 0);
    if (start > 0) {
      Event("garbage before a frame", {buffer.begin(), buffer.begin() + start});
      buffer.erase(buffer.begin(), buffer.begin() + start);
      continue;
    }
    const std::optional<link::TFrameHeader> header = link::ReadFrameHeader(buffer);
    if (!header) {
      return true;
    }
    if (options_.check_incoming && link::FrameHeaderSum(buffer) != header->HeaderSum) {
      Event("frame with a wrong header sum ignored",
            {buffer.begin(), buffer.begin() + link::kFrameHeaderSize});
      // Only one byte is dropped, so the scan resumes at the next possible frame start inside the
      // rejected header.
      buffer.erase(buffer.begin());
      continue;
    }
    const std::size_t length = link::FrameLength(header->DataLength);
    // Waiting here keeps the partial frame in the buffer; ServeChannel drops it after a second
    // without new bytes.
    if (buffer.size() < length) {
      return true;
    }
    std::vector<std::uint8_t> frame(buffer.begin(), buffer.begin() + length);
    buffer.erase(buffer.begin(), buffer.begin() + length);
    if (!TakeFrame(channel, frame, *header)) {
      return false;
    }
  }
  return true;
}

bool Simulator::TakeFrame(Channel& channel, const std::vector<std::uint8_t>& frame,
                          const link::TFrameHeader& header) {
  // The real checker, told to expect exactly this frame's packet and command.
  std::vector<std::uint8_t> payload;
  link::TEcrProtocol checker(&impl_->catalogue);
  checker.SetPackNum(header.PackNum);
  checker.SetBCommand(header.Command);
  // With check_incoming off, neither the sum nor the CRC is verified.
  checker.SetFChkSum(options_.check_incoming);
  checker.SetFChkCrc(options_.check_incoming);
  // A rejected frame is journalled and skipped, and the connection stays open.
  if (!checker.CheckData(frame, static_cast<std::int32_t>(frame.size()), payload)) {
    Event("frame rejected by the checker (code " + std::to_string(checker.ErrCode()) + ")", frame);
    return true;
  }
  return HandleFrame(channel, frame, header.Command, header.PackNum, header.EcrID, payload);
}

namespace {

// The time is left unset here; SendWrites stamps it just before the write.
JournalEntry SentEntry(const AnswerParts& answer, std::uint32_t packet, std::uint32_t ecr,
                       std::vector<std::uint8_t> bytes, std::string meaning) {
  JournalEntry e;
  e.direction = Direction::kSent;
  e.command_id = answer.id;
  e.command_code = answer.code;
  e.packet_number = packet;
  e.ecr_id = ecr;
  e.payload = answer.payload;
  e.frame = std::move(bytes);
  e.meaning = std::move(meaning);
  return e;
}

// The answer cut into pieces `rule.delay_ms` apart; the whole frame is journalled once,
// with the last piece.
void AppendSplit(std::vector<Write>& writes, Write answer, const FaultRule& rule) {
  // A chunk size of 0 is treated as 1. For example, a 10-byte answer with chunk 4 goes out as 4, 4
  // and 2 bytes. The first piece keeps the answer's own pause and later pieces wait delay_ms.
  const std::size_t chunk = std::max<std::size_t>(rule.chunk_size, 1);
  answer.entry.meaning += " (split into chunks of " + std::to_string(chunk) + ")";
  for (std::size_t pos = 0; pos < answer.bytes.size(); pos += chunk) {
    Write w;
    w.bytes.assign(answer.bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                   answer.bytes.begin() +
                       static_cast<std::ptrdiff_t>(std::min(pos + chunk, answer.bytes.size())));
    w.pause_ms = pos == 0 ? answer.pause_ms : rule.delay_ms;
    // These pieces get event entries with empty meaning, which SendWrites does not journal.
    w.entry.direction = Direction::kEvent;
    writes.push_back(std::move(w));
  }
  writes.back().entry = std::move(answer.entry);
}

// The answer frame, spoiled as the faults say.
Write SpoiledAnswer(const link::TEcrCommands& catalogue, const FaultHits& hits, AnswerParts answer,
                    std::uint32_t packet, std::uint32_t ecr) {
  bool intact = true;
  std::string meaning = answer.meaning;
  // An empty payload gets a 0 byte so that the badcrc fault has a trailing byte to spoil.
  if (hits.Of(FaultKind::kBadCrc) && answer.payload.empty()) {
    answer.payload.push_back(0);  // an empty answer has no CRC to spoil
  }
  Write w;
  w.bytes = BuildFrame(catalogue, answer.code, packet, ecr, answer.payload);
  if (hits.Of(FaultKind::kBadHeaderSum)) {
    // Every bit of byte 15 is flipped, and the entry is marked not intact.
    w.bytes[15] ^= 0xFF;
    intact = false;
    meaning = "fault badsum: " + meaning;
  }
  if (hits.Of(FaultKind::kBadCrc)) {
    w.bytes.back() ^= 0xFF;
    intact = false;
    // When both faults hit, the meaning reads "fault badcrc: fault badsum: ...".
    meaning = "fault badcrc: " + meaning;
  }
  w.entry = SentEntry(answer, packet, ecr, w.bytes, meaning);
  w.entry.intact = intact;
  return w;
}

// Everything written for one answer, in order, with the faults' extra frames and pauses.
std::vector<Write> PlanWrites(const link::TEcrCommands& catalogue, const FaultHits& hits,
                              AnswerParts answer, std::uint32_t packet, std::uint32_t ecr) {
  std::vector<Write> writes;
  // Writes go out in a fixed order: the unsolicited frame, garbage bytes, the copy with the next
  // packet number, then the real answer, split or whole.
  if (const FaultRule* rule = hits.Of(FaultKind::kUnsolicited)) {
    Write w;
    w.bytes = BuildFrame(catalogue, kOnlineCode, rule->packet_number, ecr, rule->payload);
    const AnswerParts online{kOnlineCode, 10006, rule->payload, {}};
    w.entry = SentEntry(online, rule->packet_number, ecr, w.bytes,
                        "fault unsolicited: ECR reads item data");
    writes.push_back(std::move(w));
  }
  int pause_after_garbage = 0;
  if (const FaultRule* rule = hits.Of(FaultKind::kGarbageBefore)) {
    Write w;
    w.bytes = rule->bytes;
    w.entry.direction = Direction::kEvent;
    w.entry.frame = rule->bytes;
    w.entry.meaning = "fault garbage: bytes before the answer";
    writes.push_back(std::move(w));
    // The garbage delay is applied to whichever write follows the garbage, and only once.
    pause_after_garbage = rule->delay_ms;
  }
  if (hits.Of(FaultKind::kWrongPacketFirst)) {
    Write w;
    w.bytes = BuildFrame(catalogue, answer.code, packet + 1, ecr, answer.payload);
    w.entry = SentEntry(answer, packet + 1, ecr, w.bytes,
                        "fault wrongpack: answer with the next packet number");
    w.pause_ms = pause_after_garbage;
    pause_after_garbage = 0;
    writes.push_back(std::move(w));
  }
  Write reply = SpoiledAnswer(catalogue, hits, std::move(answer), packet, ecr);
  reply.pause_ms = pause_after_garbage;
  if (const FaultRule* rule = hits.Of(FaultKind::kSplit)) {
    AppendSplit(writes, std::move(reply), *rule);
  } else {
    writes.push_back(std::move(reply));
  }
  return writes;
}

}  // namespace

// The request is journalled before any fault acts, so dropped and unanswered requests still appear
// in the journal. On a channel that cannot close, the close fault behaves like noanswer.
bool Simulator::HandleFrame(Channel& channel, const std::vector<std::uint8_t>& frame,
                            std::uint16_t code, std::uint32_t packet, std::uint32_t ecr,
                            const std::vector<std::uint8_t>& payload) {
  // The catalogue never changes after construction: no lock needed to read it.
  const link::TEcrCommand* command = impl_->catalogue.FindByCommand(code);
  const std::uint32_t id = command ? static_cast<std::uint32_t>(command->ID()) : 0;
  JournalRequest(frame, id, code, packet, ecr, payload);

  // Faults are matched by command id, and an unknown code matches as id 0.
  const FaultHits hits(faults_.Match(id));
  if (hits.Of(FaultKind::kCloseConnection) && channel.CanClose()) {
    Event("fault close: connection dropped instead of an answer");
    return false;
  }
  if (hits.Of(FaultKind::kNoAnswer) || hits.Of(FaultKind::kCloseConnection)) {
    // Not heard: the request changes nothing, so the bridge's retry is a first attempt.
    Event("fault noanswer: request left unanswered");
    return true;
  }
  // Only the communication test sets this.
  int new_speed = 0;
  const AnswerParts answer = Respond(hits, id, code, packet, frame, payload, new_speed);
  if (const FaultRule* rule = hits.Of(FaultKind::kDelay)) {
    Event("fault delay: answering after " + std::to_string(rule->delay_ms) + " ms");
    Pause(rule->delay_ms);
  }
  if (!SendWrites(channel, PlanWrites(impl_->catalogue, hits, answer, packet, ecr))) {
    return false;
  }
  // The rate changes only after the answer has been written. For example, a test with code 2 at
  // 9600 is answered at 9600, and then the simulator listens at 38400, so later bytes sent at 9600
  // are ignored.
  if (new_speed > 0 && new_speed != listen_speed_.load()) {
    listen_speed_ = new_speed;
    // A named port changes its own rate (the answer has gone out at the old one); on a pty
    // the bridge's end carries the rate and nothing is to be set.
    if (!channel.FollowSpeed(new_speed)) {
      Event("could not set the port to " + std::to_string(new_speed) + " baud");
    }
    Event("now listening at " + std::to_string(new_speed) + " baud");
  }
  return true;
}

void Simulator::JournalRequest(const std::vector<std::uint8_t>& frame, std::uint32_t id,
                               std::uint16_t code, std::uint32_t packet, std::uint32_t ecr,
                               const std::vector<std::uint8_t>& payload) {
  JournalEntry in;
  in.time = clock_.Now();
  in.direction = Direction::kReceived;
  in.command_id = id;
  in.command_code = code;
  in.packet_number = packet;
  in.ecr_id = ecr;
  in.frame = frame;
  in.payload = payload;
  in.meaning = RequestName(id, payload);
  journal_.Add(std::move(in));
}

// A refuse fault bypasses the register, so its state stays unchanged. Otherwise Answer runs under
// the lock. A refusal's payload is the optional 0xFE marker followed by the Greek-encoded text.
AnswerParts Simulator::Respond(const FaultHits& hits, std::uint32_t id, std::uint16_t code,
                               std::uint32_t packet, const std::vector<std::uint8_t>& frame,
                               const std::vector<std::uint8_t>& payload, int& new_speed) {
  Reply reply;
  bool marker = true;
  if (const FaultRule* refuse = hits.Of(FaultKind::kRefuse)) {
    reply = Reply::Refuse(refuse->text, "refused by fault");
    marker = refuse->marker;
  } else {
    std::lock_guard lock(impl_->mutex);
    reply = Answer(id, packet, frame, payload, new_speed);
    marker = impl_->refusal_marker;
  }
  AnswerParts answer;
  answer.code = code;
  std::string other_code;
  if (const FaultRule* rule = hits.Of(FaultKind::kOtherCode)) {
    // The bridge's frame check refuses it (another command than the request's).
    answer.code = rule->answer_code;
    other_code = "fault othercode: answered with code " + std::to_string(answer.code) + ": ";
  }
  if (reply.ok) {
    answer.payload = reply.data;
  } else {
    // A refusal normally switches to kErrorCode, but an othercode fault keeps its own code.
    answer.code = other_code.empty() ? kErrorCode : answer.code;
    if (marker) {
      answer.payload.push_back(kRefusalMarker);
    }
    const std::vector<std::uint8_t> text = codec::EncodeGreek(reply.refusal);
    answer.payload.insert(answer.payload.end(), text.begin(), text.end());
  }
  // The answer's id is looked up from the code that actually goes out, and an unknown code gives
  // 0.
  const link::TEcrCommand* answer_command = impl_->catalogue.FindByCommand(answer.code);
  answer.id = answer_command ? static_cast<std::uint32_t>(answer_command->ID()) : 0;
  answer.meaning = other_code + (reply.ok ? reply.meaning : "refused: " + reply.refusal);
  if (!reply.ok && !reply.meaning.empty()) {
    answer.meaning += " (" + reply.meaning + ")";
  }
  return answer;
}

// Each write pauses, checks that the simulator is still running, journals its entry and then
// writes. A stop during a pause aborts the remaining writes.
bool Simulator::SendWrites(Channel& channel, std::vector<Write> writes) {
  for (Write& w : writes) {
    if (w.pause_ms > 0) {
      Pause(w.pause_ms);
    }
    if (!running_) {
      return false;
    }
    // Journalled just before the write: whoever holds the answer finds it in the journal.
    if (w.entry.direction != Direction::kEvent || !w.entry.meaning.empty()) {
      w.entry.time = clock_.Now();
      journal_.Add(std::move(w.entry));
    }
    if (!channel.Write(w.bytes)) {
      Event("write failed; connection lost");
      return false;
    }
  }
  return true;
}

// Called with impl_->mutex held. Status, pending data, the communication test and properties are
// answered here; everything else goes through the register.
Reply Simulator::Answer(std::uint32_t command_id, std::uint32_t packet,
                        const std::vector<std::uint8_t>& frame,
                        const std::vector<std::uint8_t>& payload, int& new_speed) {
  Impl& s = *impl_;
  switch (command_id) {
    case link::kCmdStatus: {
      std::uint16_t word = 0;
      std::string text;
      if (!s.statuses.empty()) {
        StatusOverride& front = s.statuses.front();
        word = front.word;
        text = front.error_text;
        // Only positive counts are decremented, and the override is popped when its count reaches
        // zero.
        if (front.times > 0 && --front.times == 0) {
          s.statuses.pop_front();
        }
      } else {
        // Without an override, the word is built from the bits for non-empty pending lists and the
        // reconnect flag.
        word = static_cast<std::uint16_t>(
            (s.pending[PendingKind::kPluReport].empty() ? 0 : link::kStatusReadPluReport) |
            (s.pending[PendingKind::kReceiptContent].empty() ? 0 : link::kStatusReadReceipt) |
            (s.reconnect ? link::kStatusReconnect : 0));
      }
      // The status word is sent high byte first, and the error text follows only when kStatusError
      // is set.
      std::vector<std::uint8_t> data{static_cast<std::uint8_t>(word >> 8),
                                     static_cast<std::uint8_t>(word)};
      if ((word & link::kStatusError) != 0) {
        const std::vector<std::uint8_t> encoded = codec::EncodeGreek(text);
        data.insert(data.end(), encoded.begin(), encoded.end());
      }
      return Reply::Accept("status word " + std::to_string(word) + (text.empty() ? "" : " " + text),
                           std::move(data));
    }
    case link::kCmdReadPluReport:
    case link::kCmdReadReceipt: {
      auto& packets =
          s.pending[command_id == link::kCmdReadPluReport ? PendingKind::kPluReport
                                                          : PendingKind::kReceiptContent];
      // The request's packet number indexes the list. For example, with two packets, packet
      // numbers 0 and 1 get data and packet 2 gets "end" and clears the list.
      if (packet < packets.size()) {
        return Reply::Accept("pending data packet " + std::to_string(packet), packets[packet]);
      }
      packets.clear();
      return Reply::Accept("end of pending data");
    }
    case link::kCmdCommTest: {
      // An empty payload maps to 0xFF and so to no rate change, and the answer echoes the code
      // only if one was sent.
      const std::uint8_t code = payload.empty() ? 0xFF : payload[0];
      new_speed = RateOfCode(code);
      return Reply::Accept(
          "communication test, rate code " + std::to_string(code),
          payload.empty() ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>{code});
    }
    case link::kCmdProperties:
      return Reply::Accept("properties", s.reg.Properties());
    default:
      break;
  }
  // The whole frame, packet number included, must match the last remembered sale. Only one sale is
  // kept, and a refused sale is remembered too.
  const bool remembered_sale = command_id == link::kCmdSale && options_.dedupe_retries;
  if (remembered_sale && frame == s.last_sale_frame) {
    Reply again = s.last_sale_reply;
    again.meaning = "repeated request, same answer: " + again.meaning;
    return again;
  }
  if (std::optional<Reply> reply = RunRegisterRequest(s.reg, command_id, payload)) {
    if (command_id == link::kCmdConnect) {
      s.reconnect = false;
    }
    if (remembered_sale) {
      s.last_sale_frame = frame;
      s.last_sale_reply = *reply;
    }
    return *reply;
  }
  // Unknown codes are refused. Known commands with no handler are acknowledged with an empty
  // payload.
  if (command_id == 0) {
    return Reply::Refuse(refusal::kUnknownCommand, "command code not in the catalogue");
  }
  return Reply::Accept("acknowledged");
}

}  // namespace meridox::ecrsim
