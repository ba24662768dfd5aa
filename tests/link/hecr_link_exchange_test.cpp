// Exchanges over a socket supplied by the host application, scripted byte for byte, so
// that every receive-path and retry rule can be shown exactly; a fake clock makes the
// time-outs free.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "codec/greek.h"
#include "link/hecr_link.h"
#include "link/link_errors.h"
#include "link_test_support.h"
#include "platform/clock.h"

namespace meridox::link {
namespace {

using testing::AnswerWith;
using namespace std::chrono_literals;
using testing::Bytes;
using testing::Frame;
using testing::LogCapture;
using testing::NeverAnswer;
using testing::ScriptedSocket;
using testing::SentRequest;

constexpr std::int32_t kSale = 10004;        // 0xE082, csDownload
constexpr std::int32_t kTest = 100;          // 0xA001, csUpload
constexpr std::int32_t kStatus = 20000;      // 0xE000, csUpload
constexpr std::int32_t kProperties = 30008;  // 0xE0FF, csUpload
const std::string kEcrId = "907158";

// Test names from the cases' own names.
struct CaseName {
  // gtest name generator returning each case's own name. The names may only use characters gtest
  // allows in test names.
  template <typename Info>
  std::string operator()(const Info& test) const {
    return test.param.name;
  }
};

// Builds a link on a scripted socket of the host's own and a fake clock, so every time-out passes
// without real waiting and every byte sent and received is known.
class ExchangeTest : public ::testing::Test {
 protected:
  // log and clock are declared before link, so they exist when its constructor gets them. The
  // socket is already built when the body hands it over.
  ExchangeTest() : link(log.logger(), clock) {
    link.ConnParams.Mode = TConnMode::cmTCP;
    link.ConnParams.Socket = socket;
  }

  // payload is copied into buffer on every call, because an upload's answer overwrites buffer. The
  // length sent is always the payload's size.
  bool Send(std::int32_t id, std::int32_t time_out = 50, std::int32_t retry = 1,
            std::int32_t pack = 0) {
    buffer = payload;
    return link.SendBuffer(id, buffer, pack, static_cast<std::int32_t>(payload.size()), time_out,
                           retry, kEcrId);
  }

  LogCapture log;
  platform::FakeClock clock;
  THecrLink link;
  std::shared_ptr<ScriptedSocket> socket = std::make_shared<ScriptedSocket>();
  Bytes payload{0x01, 0x02, 0x03};
  Bytes buffer;
};

// A link built with no logger or clock, to show the values a new link starts with.
TEST_F(ExchangeTest, StartsWithTheDocumentedDefaults) {
  THecrLink fresh;
  EXPECT_EQ(fresh.Retrycnt(), 3);
  EXPECT_EQ(fresh.TimeOut(), 5000);
  EXPECT_TRUE(fresh.Debug());
  EXPECT_TRUE(fresh.Checksum());
  EXPECT_TRUE(fresh.Checkcrc());
  EXPECT_FALSE(fresh.Active());
  EXPECT_FALSE(fresh.Connected());
  EXPECT_FALSE(fresh.RaiseError());
  EXPECT_EQ(fresh.ErrCode(), 0);
  EXPECT_EQ(fresh.ErrMsg(), "");
  EXPECT_EQ(fresh.ArgsRevLen(), -1);
  EXPECT_EQ(fresh.Commands().Count(), 80u);
  EXPECT_EQ(fresh.ConnParams.Mode, TConnMode::cmTCP);
  EXPECT_EQ(fresh.EventArgs().FProtocal, nullptr);
}

// The command table has no id 99: the exchange fails before any write, after Open has already run.
// It is logged with the ID -1 in place of a code.
TEST_F(ExchangeTest, UnknownCommandIdFailsWithoutWriting) {
  socket->SetResponder(AnswerWith({}));
  EXPECT_FALSE(Send(99));
  EXPECT_EQ(link.ErrCode(), kLinkError);
  EXPECT_EQ(link.ErrMsg(), "Error");
  EXPECT_TRUE(link.Active());  // Open ran first
  EXPECT_TRUE(socket->requests.empty());
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tag, "Error");
  EXPECT_EQ(lines[0].text, "ERROR ID:-1,Error");
}

struct RetryCase {
  std::int32_t retry_count;
  int attempts;
};

class RetryTest : public ExchangeTest, public ::testing::WithParamInterface<RetryCase> {};

// No answer ever comes. The cases match taking the retry count modulo 256 with 0 meaning one
// attempt: 259 gives 3 attempts, and 256 and 0 give 1.
TEST_P(RetryTest, AttemptsThenGivesUpWithOneLoggedFailure) {
  socket->SetResponder(NeverAnswer());
  // Every attempt resends the same frame with packet number 4.
  EXPECT_FALSE(Send(kSale, 50, GetParam().retry_count, 4));
  ASSERT_EQ(socket->requests.size(), static_cast<std::size_t>(GetParam().attempts));
  for (const SentRequest& request : socket->requests) {
    EXPECT_EQ(request.frame, socket->requests.front().frame);  // same frame, same number
    EXPECT_EQ(request.packet, 4u);
  }
  // The supplied socket's wait counts 2 per poll up to the time-out.
  EXPECT_EQ(link.PollCount(), 25u * static_cast<unsigned>(GetParam().attempts));
  EXPECT_EQ(link.ErrCode(), kLinkRetryComplete);
  EXPECT_EQ(link.ErrMsg(), "Send Data Error, Retry Complete");
  EXPECT_EQ(log.Count("ERROR ID:50004,Send Data Error, Retry Complete"), 1);
  // A retry leaves a notice in the error fields but writes no log line.
  EXPECT_EQ(log.Count("Retry:"), 0);
  EXPECT_EQ(log.Count("50008"), 0);
  EXPECT_EQ(log.Count("Send:"), 1);  // once per exchange, not per attempt
}

INSTANTIATE_TEST_SUITE_P(Counts, RetryTest,
                         ::testing::Values(RetryCase{0, 1}, RetryCase{1, 1}, RetryCase{2, 2},
                                           RetryCase{3, 3}, RetryCase{259, 3}, RetryCase{256, 1}));

// The responder reads the link's error fields while the third attempt is under way, when the retry
// notice is set; success then clears it.
TEST_F(ExchangeTest, RetryNoticeIsRecordedUnloggedAndClearedBySuccess) {
  std::int32_t code_seen = 0;
  std::string text_seen;
  socket->SetResponder([&](const SentRequest& request) {
    // The first two requests go unanswered, so the answer comes on the third attempt.
    if (socket->requests.size() < 3)
      return std::vector<Bytes>{};
    code_seen = link.ErrCode();
    text_seen = link.ErrMsg();
    return std::vector<Bytes>{Frame(request.code, request.packet, {})};
  });
  EXPECT_TRUE(Send(kSale, 50, 3));
  EXPECT_EQ(socket->requests.size(), 3u);
  EXPECT_EQ(code_seen, 50008);
  EXPECT_EQ(text_seen, "Retry:2");
  EXPECT_EQ(link.ErrCode(), 0);
  EXPECT_EQ(link.ErrMsg(), "");
  EXPECT_EQ(log.Count("ERROR ID"), 0);
}

struct RefusalCase {
  bool marker;
  std::string text;
  std::int32_t code;
};

class RefusalTest : public ExchangeTest, public ::testing::WithParamInterface<RefusalCase> {};

// A frame with command 0x800D is a refusal. A leading 0xFE byte makes the code 254, and without it
// the code is 13; the remaining bytes are decoded from the Greek code page into ErrMsg.
TEST_P(RefusalTest, BecomesAnErrorWithTheDecodedText) {
  const RefusalCase& c = GetParam();
  socket->SetResponder([&c](const SentRequest& request) {
    Bytes body;
    if (c.marker)
      body.push_back(0xFE);
    const Bytes greek = codec::EncodeGreek(c.text);
    body.insert(body.end(), greek.begin(), greek.end());
    return std::vector<Bytes>{Frame(0x800D, request.packet, body)};
  });
  EXPECT_FALSE(Send(kSale));
  EXPECT_EQ(link.ErrCode(), c.code);
  EXPECT_EQ(link.ErrMsg(), c.text);
  // The protocol object holds the same code as the link.
  EXPECT_EQ(link.Protocol().ResultID(), c.code);
  EXPECT_EQ(log.Count("ERROR ID:" + std::to_string(c.code) + ","), 1);
  EXPECT_EQ(socket->requests.size(), 1u);  // a refusal is an answer: no retry
}

INSTANTIATE_TEST_SUITE_P(
    Markers, RefusalTest,
    ::testing::Values(
        RefusalCase{
            true, "\u0391\u03A1\u039D\u0397\u03A3\u0397 \u0395\u039D\u03A4\u039F\u039B\u0397\u03A3",
            254},
        RefusalCase{
            false, "\u039B\u0391\u0398\u039F\u03A3 \u039A\u03A9\u0394\u0399\u039A\u039F\u03A3", 13},
        RefusalCase{false, "", 13}, RefusalCase{true, "", 254}));

// How the answer's command status decides what reaches the caller.
struct StatusCase {
  const char* name;
  std::int32_t id;
  Bytes answer;
  bool result;
  Bytes buffer_after;  // the request payload stays for acknowledgements
  std::int32_t revlen;
};

class AnswerStatusTest : public ExchangeTest, public ::testing::WithParamInterface<StatusCase> {};

// An upload (kTest) copies the answer into buffer, even an empty one. A download (kSale) keeps the
// request payload in buffer, yet ArgsRevLen still counts the acknowledgement's bytes.
TEST_P(AnswerStatusTest, HandsBackDataOnlyForUploads) {
  const StatusCase& c = GetParam();
  socket->SetResponder(AnswerWith(c.answer));
  EXPECT_EQ(Send(c.id), c.result);
  EXPECT_EQ(buffer, c.buffer_after);
  EXPECT_EQ(link.ArgsRevLen(), c.revlen);
  EXPECT_EQ(link.ErrCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, AnswerStatusTest,
    ::testing::Values(StatusCase{"upload", kTest, {0x0A, 0x0B}, true, {0x0A, 0x0B}, 2},
                      StatusCase{"upload_empty", kTest, {}, true, {}, 0},
                      StatusCase{"download_ack", kSale, {0x0A}, true, {0x01, 0x02, 0x03}, 1}),
    CaseName());

// The receive path: which byte sequences make an answer, however they are cut.
struct ReceiveCase {
  // chunks returns what the socket delivers, one element per read; online_events counts OnLine
  // calls.
  const char* name;
  // The chunks that arrive for the request (packet number 2, command 0xA001).
  std::vector<Bytes> (*chunks)(const SentRequest&);
  bool result;
  int online_events;
};

const Bytes kAnswer{0xA1, 0xB2, 0xC3};

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The expected answer: the request's own command and packet number, carrying kAnswer.
Bytes Right(const SentRequest& r) {
  return Frame(r.code, r.packet, kAnswer);
}

// Cuts the frame at bytes 5 and 17, so the link must join a header split across reads.
std::vector<Bytes> SplitInThree(const SentRequest& r) {
  const Bytes f = Right(r);
  return {Bytes(f.begin(), f.begin() + 5), Bytes(f.begin() + 5, f.begin() + 17),
          Bytes(f.begin() + 17, f.end())};
}

// A frame for the next packet number, then the answer, both in one read; the first frame must be
// skipped without losing the second.
std::vector<Bytes> OtherPacketThenRightInOneRead(const SentRequest& r) {
  return {Join(Frame(r.code, r.packet + 1, {0x55}), Right(r))};
}

std::vector<Bytes> OtherPacketThenRightApart(const SentRequest& r) {
  return {Frame(r.code, r.packet + 1, {0x55}), Right(r)};
}

// Bytes before a frame header are skipped until the header is found.
std::vector<Bytes> GarbageThenRight(const SentRequest& r) {
  return {Join(Bytes{0x00, 0x55, 0x13, 0xAA}, Right(r))};
}

std::vector<Bytes> UnknownCommandThenRight(const SentRequest& r) {
  return {Join(Frame(0x1234, r.packet, {0x77}), Right(r))};
}

// An unsolicited 0xE088 frame with the exchange's packet number raises OnLine once and does not
// end the wait.
std::vector<Bytes> UnsolicitedThenRightInOneRead(const SentRequest& r) {
  return {Join(Frame(0xE088, r.packet, {0x09}), Right(r))};
}

// Checked against the exchange's packet number like any frame.
std::vector<Bytes> UnsolicitedOtherPacketThenRight(const SentRequest& r) {
  return {Frame(0xE088, r.packet + 1, {0x09}), Right(r)};
}

// The right packet number with another command is not the answer, so the exchange times out.
std::vector<Bytes> OtherCommand(const SentRequest& r) {
  return {Frame(0xE000, r.packet, kAnswer)};
}

std::vector<Bytes> OnlyOtherPacket(const SentRequest& r) {
  return {Frame(r.code, r.packet + 1, kAnswer)};
}

// Flips one bit of byte 15, which breaks the check named in the bad_header_sum case.
std::vector<Bytes> BadSum(const SentRequest& r) {
  Bytes f = Right(r);
  f[15] ^= 0x01;
  return {f};
}

// The last byte carries the CRC check, so flipping one of its bits fails that check.
std::vector<Bytes> BadCrc(const SentRequest& r) {
  Bytes f = Right(r);
  f.back() ^= 0x01;
  return {f};
}

std::vector<Bytes> BadCrcThenRight(const SentRequest& r) {
  return {BadCrc(r)[0], Right(r)};
}

// With one byte missing the frame never completes, and the wait runs out.
std::vector<Bytes> Truncated(const SentRequest& r) {
  Bytes f = Right(r);
  f.pop_back();
  return {f};
}

class ReceivePathTest : public ExchangeTest, public ::testing::WithParamInterface<ReceiveCase> {};

// Whatever the arrival, the packet number is reset to 0 once the exchange ends.
TEST_P(ReceivePathTest, FindsTheAnswerOrTimesOut) {
  const ReceiveCase& c = GetParam();
  int online = 0;
  link.SetOnLine([&online](THecrLink&, TEventArgs&) { ++online; });
  socket->SetResponder(c.chunks);
  EXPECT_EQ(Send(kTest, 50, 1, 2), c.result);
  EXPECT_EQ(online, c.online_events);
  if (c.result) {
    EXPECT_EQ(buffer, kAnswer);
    EXPECT_EQ(link.ArgsRevLen(), 3);
    EXPECT_EQ(link.ErrCode(), 0);
  } else {
    EXPECT_EQ(link.ErrCode(), kLinkRetryComplete);
  }
  EXPECT_EQ(link.Protocol().PackNum(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, ReceivePathTest,
    ::testing::Values(
        ReceiveCase{"split_over_three_reads", SplitInThree, true, 0},
        ReceiveCase{"other_packet_then_right_in_one_read", OtherPacketThenRightInOneRead, true, 0},
        ReceiveCase{"other_packet_then_right_apart", OtherPacketThenRightApart, true, 0},
        ReceiveCase{"garbage_then_right", GarbageThenRight, true, 0},
        ReceiveCase{"unknown_command_then_right", UnknownCommandThenRight, true, 0},
        ReceiveCase{"unsolicited_then_right", UnsolicitedThenRightInOneRead, true, 1},
        ReceiveCase{"unsolicited_other_packet_then_right", UnsolicitedOtherPacketThenRight, true,
                    0},
        ReceiveCase{"bad_crc_then_right", BadCrcThenRight, true, 0},
        ReceiveCase{"other_command", OtherCommand, false, 0},
        ReceiveCase{"only_other_packet", OnlyOtherPacket, false, 0},
        ReceiveCase{"bad_header_sum", BadSum, false, 0}, ReceiveCase{"bad_crc", BadCrc, false, 0},
        ReceiveCase{"one_byte_short", Truncated, false, 0}),
    CaseName());

// The two frames' hex images differ only in the packet number byte: 03 for the other packet and 02
// for the request's packet 2.
TEST_F(ExchangeTest, RejectedFramesAreLoggedAsReceiveLines) {
  socket->SetResponder(OtherPacketThenRightApart);
  ASSERT_TRUE(Send(kTest, 50, 1, 2));
  EXPECT_EQ(log.Count("Receive:AA 03 A0 01 00 00 00 03 "), 1);  // the other packet
  EXPECT_EQ(log.Count("Receive:AA 03 A0 01 00 00 00 02 "), 1);  // the answer
}

struct CheckFlagCase {
  const char* name;
  bool checksum;
  bool checkcrc;
  std::vector<Bytes> (*chunks)(const SentRequest&);
  bool result;
};

class CheckFlagTest : public ExchangeTest, public ::testing::WithParamInterface<CheckFlagCase> {};

// The checksum flag governs the header sum and checkcrc governs the CRC. Turning either off lets a
// frame that is bad in that part through.
TEST_P(CheckFlagTest, TheLinkSettingsDecideWhatIsVerified) {
  const CheckFlagCase& c = GetParam();
  link.SetChecksum(c.checksum);
  link.SetCheckcrc(c.checkcrc);
  socket->SetResponder(c.chunks);
  EXPECT_EQ(Send(kTest), c.result);
}

INSTANTIATE_TEST_SUITE_P(Flags, CheckFlagTest,
                         ::testing::Values(CheckFlagCase{"sum_off", false, true, BadSum, true},
                                           CheckFlagCase{"sum_on", true, false, BadSum, false},
                                           CheckFlagCase{"crc_off", true, false, BadCrc, true},
                                           CheckFlagCase{"crc_on", false, true, BadCrc, false}),
                         CaseName());

// After Abort the link stays Active but refuses every exchange without writing, until Close and
// Open clear the abort.
TEST_F(ExchangeTest, AbortedLinkFailsWithoutTouchingTheWireUntilReopened) {
  socket->SetResponder(AnswerWith({0x01}));
  ASSERT_TRUE(link.Open());
  link.Abort();
  EXPECT_TRUE(link.Active());
  // A second Open does not clear the abort: either it returns false or the link still reports
  // Terminated.
  EXPECT_FALSE(link.Open() && !link.Terminated());  // Open on an open link changes nothing
  EXPECT_FALSE(Send(kTest));
  EXPECT_EQ(link.ErrCode(), kLinkLostConnection);
  EXPECT_EQ(link.ErrMsg(), "Lost Connection");
  EXPECT_TRUE(socket->requests.empty());
  EXPECT_EQ(log.Count("ERROR ID:11,Lost Connection"), 1);
  link.Close();
  EXPECT_FALSE(link.Active());
  EXPECT_TRUE(link.Open());
  EXPECT_TRUE(Send(kTest));
  EXPECT_EQ(socket->requests.size(), 1u);
}

// Abort on a closed link is undone because Send opens the link first.
TEST_F(ExchangeTest, AbortOnAClosedLinkIsClearedByTheNextOpen) {
  socket->SetResponder(AnswerWith({0x01}));
  link.Abort();
  EXPECT_FALSE(link.Active());
  EXPECT_TRUE(Send(kTest));
}

// Frames of the status query are never written to the log as Send or Receive lines.
TEST_F(ExchangeTest, StatusQueryFramesStayOutOfTheLog) {
  socket->SetResponder(AnswerWith({0x00, 0x00}));
  ASSERT_TRUE(Send(kStatus));
  EXPECT_EQ(log.Count("Send:"), 0);
  EXPECT_EQ(log.Count("Receive:"), 0);
  // Its failures are logged like any other.
  socket->SetResponder(NeverAnswer());
  EXPECT_FALSE(Send(kStatus));
  EXPECT_EQ(log.Count("ERROR ID:50004"), 1);
  EXPECT_EQ(log.Count("Send:"), 0);
}

// With length 1 only the first byte of the two-byte buffer is sent. Each hex image ends with a
// space.
TEST_F(ExchangeTest, OtherFramesAreLoggedAsHexImages) {
  socket->SetResponder(AnswerWith({0x04}));
  buffer = {0x04, 0x00};
  ASSERT_TRUE(link.SendBuffer(kTest, buffer, 0, 1, 50, 1, "1"));
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].tag, "Infor");
  EXPECT_EQ(lines[1].tag, "Infor");
  EXPECT_EQ(lines[0].text, "Send:AA 03 A0 01 00 00 00 00 00 00 00 01 00 01 00 50 04 40 84 ");
  // rfind with position 0 tests for the prefix; only the start of the received image is checked.
  EXPECT_EQ(lines[1].text.rfind("Receive:AA 03 A0 01 00 00 00 00 00 0D D7 96 00 01 00 ", 0), 0u);
}

enum class Ending { kSuccess, kTimeOut, kRefusal, kWithoutWait, kSendFailure };

class PackNumTest : public ExchangeTest, public ::testing::WithParamInterface<Ending> {};

// Packet 5 goes out as given, and the link's packet number is back at 0 however the exchange
// ended.
TEST_P(PackNumTest, IsZeroAfterEveryExchange) {
  switch (GetParam()) {
    case Ending::kSuccess:
      socket->SetResponder(AnswerWith({0x01}));
      break;
    case Ending::kTimeOut:
    case Ending::kWithoutWait:
      socket->SetResponder(NeverAnswer());
      break;
    case Ending::kRefusal:
      socket->SetResponder([](const SentRequest& r) {
        return std::vector<Bytes>{Frame(0x800D, r.packet, {0xFE, 0x41})};
      });
      break;
    case Ending::kSendFailure:
      socket->fail_sends = true;
      break;
  }
  if (GetParam() == Ending::kWithoutWait) {
    // The no-wait form reports success without any answer.
    EXPECT_TRUE(link.SendBufferEx(kTest, payload, 5, 3, 50, 1, kEcrId));
  } else {
    Send(kTest, 50, 1, 5);
  }
  // When the write is refused, the socket may have recorded no request.
  if (!socket->requests.empty()) {
    EXPECT_EQ(socket->requests[0].packet, 5u);
  }
  EXPECT_EQ(link.Protocol().PackNum(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Endings, PackNumTest,
                         ::testing::Values(Ending::kSuccess, Ending::kTimeOut, Ending::kRefusal,
                                           Ending::kWithoutWait, Ending::kSendFailure));

// A refused write skips the wait, and each refusal is logged with code 14. The final error is the
// last refusal, not the notice that the retries ran out.
TEST_F(ExchangeTest, RefusedWritesAreReportedAndCountedAsAttempts) {
  socket->fail_sends = true;
  EXPECT_FALSE(Send(kTest, 50, 2));
  EXPECT_EQ(link.PollCount(), 0u);  // no waiting after a refused write
  EXPECT_EQ(log.Count("ERROR ID:14,Send Data ErrorConnection reset by peer"), 2);
  // The last attempt's own failure stands: nothing went unanswered.
  EXPECT_EQ(link.ErrCode(), kLinkSendError);
  EXPECT_EQ(link.ErrMsg(), "Send Data ErrorConnection reset by peer");
  EXPECT_EQ(log.Count("50004"), 0);
}

// The link holds the socket only weakly: once the owner releases it, watch has expired and Send
// fails as Lost Connection.
TEST_F(ExchangeTest, ReleasedOrDisconnectedSocketIsLostConnection) {
  socket->connected = false;
  EXPECT_FALSE(Send(kTest));
  EXPECT_EQ(link.ErrCode(), kLinkLostConnection);
  EXPECT_EQ(link.ErrMsg(), "Lost Connection");
  socket->connected = true;
  std::weak_ptr<ScriptedSocket> watch = socket;
  socket.reset();  // the owner releases it
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(Send(kTest));
  EXPECT_EQ(link.ErrCode(), kLinkLostConnection);
  EXPECT_EQ(log.Count("ERROR ID:11,Lost Connection"), 2);
}

// The message pump runs while the link waits; releasing the socket there ends the exchange at once
// and closes the link.
TEST_F(ExchangeTest, SocketReleasedDuringTheWaitClosesTheLinkAsLostConnection) {
  socket->SetResponder(NeverAnswer());
  std::weak_ptr<ScriptedSocket> watch = socket;
  link.SetMessagePump([this] { socket.reset(); });
  EXPECT_FALSE(Send(kTest, 5000, 3));
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.ErrCode(), kLinkLostConnection);
  EXPECT_EQ(link.ErrMsg(), "Lost Connection");
  EXPECT_EQ(log.Count("ERROR ID:11,Lost Connection"), 1);
}

// Every way an exchange can end, and what it leaves for the caller's message: the text
// of what failed, never the notice of a retry.
struct EndingCase {
  const char* name;
  std::int32_t id;
  std::int32_t retry;
  void (*arrange)(THecrLink&, std::shared_ptr<ScriptedSocket>&);
  bool result;
  std::int32_t code;
  std::string text;
  int logged = 1;  // times the final failure is logged (a write refused once per attempt)
};

Bytes Refusal(bool marker) {
  Bytes body = codec::EncodeGreek("\u0391\u03A1\u039D\u0397\u03A3\u0397");
  if (marker)
    body.insert(body.begin(), 0xFE);
  return body;
}

class ExchangeEndingTest : public ExchangeTest, public ::testing::WithParamInterface<EndingCase> {};

// Each case starts from a socket that never answers and arrange changes what it needs; the message
// must never start with "Retry".
TEST_P(ExchangeEndingTest, LeavesTheTextOfWhatFailed) {
  const EndingCase& c = GetParam();
  socket->SetResponder(NeverAnswer());
  c.arrange(link, socket);
  EXPECT_EQ(Send(c.id, 50, c.retry), c.result);
  EXPECT_EQ(link.ErrCode(), c.code);
  EXPECT_EQ(link.ErrMsg(), c.text);
  EXPECT_EQ(link.ErrMsg().rfind("Retry", 0), std::string::npos);
  if (c.code != 0) {
    // The log holds texts in the system's code page: the code says which line it is.
    EXPECT_EQ(log.Count("ERROR ID:" + std::to_string(c.code) + ","), c.logged);
  }
}

// In write_refused_then_unanswered the first write is refused and the second goes unanswered. The
// outcome is therefore 50004, logged once, not 14.
INSTANTIATE_TEST_SUITE_P(
    Endings, ExchangeEndingTest,
    ::testing::Values(
        EndingCase{"answered", kTest, 1,
                   [](THecrLink&, std::shared_ptr<ScriptedSocket>& s) {
                     s->SetResponder(AnswerWith({0x01}));
                   },
                   true, 0, ""},
        EndingCase{"answered_on_the_third_attempt", kTest, 3,
                   [](THecrLink&, std::shared_ptr<ScriptedSocket>& s) {
                     ScriptedSocket* raw = s.get();
                     // Answers only from the third request onward, counted on the socket the
                     // responder is attached to.
                     s->SetResponder([raw](const SentRequest& r) {
                       return raw->requests.size() < 3 ? std::vector<Bytes>{}
                                                       : std::vector<Bytes>{Right(r)};
                     });
                   },
                   true, 0, ""},
        EndingCase{"unknown_command", 99, 1, [](THecrLink&, std::shared_ptr<ScriptedSocket>&) {},
                   false, -1, "Error"},
        EndingCase{"aborted_before", kTest, 1,
                   [](THecrLink& l, std::shared_ptr<ScriptedSocket>&) {
                     l.Open();
                     l.Abort();
                   },
                   false, 11, "Lost Connection"},
        EndingCase{"unanswered", kTest, 1, [](THecrLink&, std::shared_ptr<ScriptedSocket>&) {},
                   false, 50004, "Send Data Error, Retry Complete"},
        EndingCase{"unanswered_three_times", kTest, 3,
                   [](THecrLink&, std::shared_ptr<ScriptedSocket>&) {}, false, 50004,
                   "Send Data Error, Retry Complete"},
        EndingCase{"refused_with_marker", kSale, 3,
                   [](THecrLink&, std::shared_ptr<ScriptedSocket>& s) {
                     s->SetResponder([](const SentRequest& r) {
                       return std::vector<Bytes>{Frame(0x800D, r.packet, Refusal(true))};
                     });
                   },
                   false, 254, "\u0391\u03A1\u039D\u0397\u03A3\u0397"},
        EndingCase{"refused_without_marker", kSale, 3,
                   [](THecrLink&, std::shared_ptr<ScriptedSocket>& s) {
                     s->SetResponder([](const SentRequest& r) {
                       return std::vector<Bytes>{Frame(0x800D, r.packet, Refusal(false))};
                     });
                   },
                   false, 13, "\u0391\u03A1\u039D\u0397\u03A3\u0397"},
        EndingCase{"write_refused_every_time", kTest, 2,
                   [](THecrLink&, std::shared_ptr<ScriptedSocket>& s) { s->fail_sends = true; },
                   false, 14, "Send Data ErrorConnection reset by peer", 2},
        EndingCase{
            "write_refused_then_unanswered", kTest, 2,
            [](THecrLink&, std::shared_ptr<ScriptedSocket>& s) { s->refuse_first_sends = 1; },
            false, 50004, "Send Data Error, Retry Complete"},
        EndingCase{"disconnected_at_the_start", kTest, 3,
                   [](THecrLink&, std::shared_ptr<ScriptedSocket>& s) { s->connected = false; },
                   false, 11, "Lost Connection"},
        EndingCase{"disconnected_during_the_wait", kTest, 3,
                   [](THecrLink& l, std::shared_ptr<ScriptedSocket>& s) {
                     ScriptedSocket* raw = s.get();
                     l.SetMessagePump([raw] { raw->connected = false; });
                   },
                   false, 11, "Lost Connection"},
        EndingCase{"released_during_the_wait", kTest, 3,
                   [](THecrLink& l, std::shared_ptr<ScriptedSocket>& s) {
                     // s refers to the fixture's socket member, so the reset releases the socket
                     // while the link is waiting.
                     l.SetMessagePump([&s] { s.reset(); });
                   },
                   false, 11, "Lost Connection"},
        EndingCase{"aborted_during_the_wait", kTest, 3,
                   [](THecrLink& l, std::shared_ptr<ScriptedSocket>&) {
                     // Abort from inside the wait ends the exchange as Lost Connection.
                     l.SetMessagePump([&l] { l.Abort(); });
                   },
                   false, 11, "Lost Connection"}),
    CaseName());

// Every exchange is reported once to the observer: what was asked, how it ended, and how
// long it took on the link's clock (here the pauses between the polls, 2 ms each).
struct ObservedCase {
  const char* name;
  std::int32_t id;
  std::int32_t retry;
  std::size_t answered_from;  // the first request that is answered; 0: none is
  std::int32_t command_id;
  bool ok;
  std::int32_t code;
  std::chrono::milliseconds duration;
};

class ExchangeObserverTest : public ExchangeTest,
                             public ::testing::WithParamInterface<ObservedCase> {};

TEST_P(ExchangeObserverTest, ReportsEachExchangeTimedOnTheLinksClock) {
  const ObservedCase& c = GetParam();
  ScriptedSocket* raw = socket.get();
  // Answers each request from number from onward; from 0 means no request is answered.
  socket->SetResponder([raw, from = c.answered_from](const SentRequest& r) {
    return from != 0 && raw->requests.size() >= from ? std::vector<Bytes>{Right(r)}
                                                     : std::vector<Bytes>{};
  });
  std::vector<TExchangeRecord> records;
  link.SetOnExchange([&records](const TExchangeRecord& r) { records.push_back(r); });
  EXPECT_EQ(Send(c.id, 50, c.retry), c.ok);
  // Exactly one record per exchange, however many attempts it made.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].CommandID, c.command_id);
  EXPECT_EQ(records[0].Ok, c.ok);
  EXPECT_EQ(records[0].ErrCode, c.code);
  EXPECT_EQ(records[0].Duration, c.duration);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ExchangeObserverTest,
    ::testing::Values(
        ObservedCase{"answered_at_once", kTest, 1, 1, kTest, true, 0, 0ms},
        ObservedCase{"answered_on_the_second_attempt", kTest, 3, 2, kTest, true, 0, 50ms},
        ObservedCase{"unanswered_twice", kSale, 2, 0, kSale, false, kLinkRetryComplete, 100ms},
        ObservedCase{"unknown_command", 99, 1, 0, 0, false, kLinkError, 0ms}),
    CaseName());

// The eight forms of the exchange: which time-out and attempts apply, and whether they
// wait. The link's own settings: 50 ms, 2 attempts.
struct OverloadCase {
  const char* name;
  bool (*call)(THecrLink&, Bytes&);
  bool result;
  std::size_t requests;
  int polls;
};

// The explicit forms use 30 ms and 1 attempt, which is 15 polls. The defaults forms use the link's
// 50 ms and 2 attempts, which is 2 requests and 50 polls. The Ex forms send once, never poll, and
// return true.
bool ById(THecrLink& l, Bytes& b) {
  return l.SendBuffer(kTest, b, 0, 1, 30, 1, kEcrId);
}
bool ByIdDefaults(THecrLink& l, Bytes& b) {
  return l.SendBuffer(kTest, b, 0, 1, kEcrId);
}
bool ByItem(THecrLink& l, Bytes& b) {
  return l.SendBuffer(l.Commands().FindByID(kTest), b, 0, 1, 30, 1, kEcrId);
}
bool ByItemDefaults(THecrLink& l, Bytes& b) {
  return l.SendBuffer(l.Commands().FindByID(kTest), b, 0, 1, kEcrId);
}
bool ExById(THecrLink& l, Bytes& b) {
  return l.SendBufferEx(kTest, b, 0, 1, kEcrId);
}
bool ExByItem(THecrLink& l, Bytes& b) {
  return l.SendBufferEx(l.Commands().FindByID(kTest), b, 0, 1, kEcrId);
}
bool ExByIdTimed(THecrLink& l, Bytes& b) {
  return l.SendBufferEx(kTest, b, 0, 1, 30, 1, kEcrId);
}
bool ExByItemTimed(THecrLink& l, Bytes& b) {
  return l.SendBufferEx(l.Commands().FindByID(kTest), b, 0, 1, 30, 1, kEcrId);
}

class OverloadTest : public ExchangeTest, public ::testing::WithParamInterface<OverloadCase> {};

TEST_P(OverloadTest, UsesItsTimeOutAttemptsAndWaiting) {
  const OverloadCase& c = GetParam();
  link.SetTimeOut(50);
  link.SetRetrycnt(2);
  socket->SetResponder(NeverAnswer());
  buffer = {0x04};
  EXPECT_EQ(c.call(link, buffer), c.result);
  EXPECT_EQ(socket->requests.size(), c.requests);
  EXPECT_EQ(link.PollCount(), static_cast<std::uint64_t>(c.polls));
  // No answer arrived, so the buffer still holds what was sent.
  EXPECT_EQ(buffer, Bytes{0x04});
}

INSTANTIATE_TEST_SUITE_P(
    Forms, OverloadTest,
    ::testing::Values(OverloadCase{"by_id", ById, false, 1, 15},
                      OverloadCase{"by_id_defaults", ByIdDefaults, false, 2, 50},
                      OverloadCase{"by_item", ByItem, false, 1, 15},
                      OverloadCase{"by_item_defaults", ByItemDefaults, false, 2, 50},
                      OverloadCase{"ex_by_id", ExById, true, 1, 0},
                      OverloadCase{"ex_by_item", ExByItem, true, 1, 0},
                      OverloadCase{"ex_by_id_timed", ExByIdTimed, true, 1, 0},
                      OverloadCase{"ex_by_item_timed", ExByItemTimed, true, 1, 0}),
    CaseName());

// The no-wait form leaves the answer queued on the socket, and ArgsRevLen stays at -1.
TEST_F(ExchangeTest, SendWithoutWaitLeavesTheAnswerUnread) {
  socket->SetResponder(AnswerWith({0x0F}));
  EXPECT_TRUE(link.SendBufferEx(kTest, payload, 0, 3, kEcrId));
  EXPECT_EQ(link.ArgsRevLen(), -1);
  EXPECT_GT(socket->ReceiveLength(), 0);
}

// CheckAutoDataFromECR only reads: it writes nothing, passes the frame's payload to OnLine and
// leaves the frame's protocol in EventArgs.
TEST_F(ExchangeTest, ListeningRaisesOnLineForUnsolicitedFrames) {
  std::vector<Bytes> seen;
  link.SetOnLine([&seen](THecrLink&, TEventArgs& args) { seen.push_back(args.Buffer); });
  socket->Push(Frame(0xE088, 0, {0x07, 0x08}));
  link.CheckAutoDataFromECR();
  EXPECT_TRUE(socket->requests.empty());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (Bytes{0x07, 0x08}));
  EXPECT_EQ(link.EventArgs().FProtocal->Command(), 0xE088u);
  // Nothing arriving is not a failure.
  const auto polls = link.PollCount();
  // With nothing arriving, the listen polls 25 times and sets no error.
  link.CheckAutoDataFromECR();
  EXPECT_EQ(link.PollCount() - polls, 25u);
  EXPECT_EQ(link.ErrCode(), 0);
  EXPECT_EQ(log.Count("ERROR ID"), 0);
}

// A listen on an aborted link sets the Lost Connection code, but its text is "Error", not "Lost
// Connection".
TEST_F(ExchangeTest, ListeningOnAnAbortedLinkIsAnError) {
  ASSERT_TRUE(link.Open());
  link.Abort();
  link.CheckAutoDataFromECR();
  EXPECT_EQ(link.ErrCode(), kLinkLostConnection);
  EXPECT_EQ(link.ErrMsg(), "Error");
}

// Failures are reported through the error fields and the log; OnError is not called for either
// one.
TEST_F(ExchangeTest, ErrorEventIsNeverRaised) {
  int raised = 0;
  link.SetOnError([&raised](THecrLink&, std::int32_t, const std::string&) { ++raised; });
  EXPECT_FALSE(Send(99));
  socket->SetResponder(NeverAnswer());
  EXPECT_FALSE(Send(kTest));
  EXPECT_EQ(raised, 0);
}

}  // namespace
}  // namespace meridox::link

namespace meridox::link {
namespace {

// The stale frame has the same command and packet 0 as the coming exchange; only because it is
// discarded before the write does buffer end up with the fresh {0x01}.
TEST_F(ExchangeTest, BytesLeftFromAnEarlierExchangeAreDiscardedBeforeWriting) {
  socket->Push(Frame(0xA001, 0, {0x66}));  // a late answer to an earlier probe
  socket->SetResponder(AnswerWith({0x01}));
  EXPECT_TRUE(Send(kTest));
  EXPECT_EQ(buffer, Bytes{0x01});
}

}  // namespace
}  // namespace meridox::link
