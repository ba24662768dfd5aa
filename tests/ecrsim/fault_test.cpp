// Each scripted fault as the bridge would meet it on the wire: a plain loopback client
// sends a real request frame and looks at the bytes that come back.
#include <gtest/gtest.h>

#include <thread>

#include "codec/greek.h"
#include "ecr_client.h"
#include "request_payloads.h"
#include "simulator.h"

namespace meridox::ecrsim {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;

// Cuts raw bytes into frames by their declared lengths (garbage before a marker is skipped).
std::vector<Bytes> SplitFrames(const Bytes& raw, std::size_t* garbage = nullptr) {
  // SplitFrames scans one byte at a time. Each byte that does not start a frame marker is counted
  // as garbage. On a marker it cuts one whole frame and jumps past it.
  std::vector<Bytes> frames;
  std::size_t pos = 0;
  std::size_t skipped = 0;
  // A frame needs at least a 16-byte header, so a tail shorter than that is dropped without being
  // counted as garbage.
  while (pos + 16 <= raw.size()) {
    // A frame is recognised only by these two leading bytes, so any other byte is skipped one at a
    // time.
    if (raw[pos] != 0xAA || raw[pos + 1] != 0x03) {
      ++pos;
      ++skipped;
      continue;
    }
    // The big-endian 16-bit value in bytes 12 and 13 goes through link::FrameLength to get the
    // whole frame size. For example, 0x00,0x1A gives 26, and the split test below expects 44 bytes
    // (16 + 26 + 2) for such an answer.
    const std::size_t length = link::FrameLength((std::size_t{raw[pos + 12]} << 8) | raw[pos + 13]);
    // If the answer was cut short, the last frame is incomplete. The loop stops, and those bytes
    // are neither returned nor counted as garbage.
    if (pos + length > raw.size()) {
      break;
    }
    frames.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(pos),
                        raw.begin() + static_cast<std::ptrdiff_t>(pos + length));
    pos += length;
  }
  // The garbage count is optional. It holds only bytes skipped before a marker, never the bytes of
  // an incomplete tail.
  if (garbage) {
    *garbage = skipped;
  }
  return frames;
}

// The packet number is the big-endian 32-bit value in header bytes 4 to 7.
std::uint32_t PacketOf(const Bytes& frame) {
  return (std::uint32_t{frame[4]} << 24) | (std::uint32_t{frame[5]} << 16) |
         (std::uint32_t{frame[6]} << 8) | frame[7];
}
// The command code is the big-endian 16-bit value in bytes 2 and 3. For example, 0xE0,0x88 reads
// as 0xE088.
std::uint32_t CodeOf(const Bytes& frame) {
  return (std::uint32_t{frame[2]} << 8) | frame[3];
}

// The frame checker's verdict on one answer frame for a request of `id` with `packet`.
std::int32_t CheckerCode(const link::TEcrCommands& catalogue, std::int32_t id, std::uint32_t packet,
                         const Bytes& frame) {
  // A fresh checker is built for each call, so no packet or command state leaks between verdicts.
  // The decoded payload is thrown away and only the error code is returned.
  link::TEcrProtocol checker(&catalogue);
  checker.SetPackNum(packet);
  // The result of FindByID is dereferenced, so `id` must be a command the catalogue knows.
  checker.SetBCommand(catalogue.FindByID(id)->Command());
  // Both the header sum and the CRC are checked, so the bad-sum and bad-CRC faults each produce
  // their own code.
  checker.SetFChkSum(true);
  checker.SetFChkCrc(true);
  Bytes payload;
  checker.CheckData(frame, static_cast<std::int32_t>(frame.size()), payload);
  return checker.ErrCode();
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the simulator pick the port. The returned port is the one the client connects
    // to, and a 0 return means listening failed.
    port_ = sim_.StartTcp(0);
    ASSERT_NE(port_, 0) << sim_.LastError();
    client_.Connect(port_);
  }
  // Sends a status query and collects the raw answer bytes for a while.
  Bytes RawAnswer(std::int32_t id, const Bytes& payload, std::uint32_t packet,
                  std::chrono::milliseconds wait = 400ms, std::size_t enough = SIZE_MAX) {
    // Any command id is framed and sent. The reply stays raw, unparsed bytes, so spoiled frames
    // can still be inspected.
    client_.Send(client_.Frame(id, payload, packet));
    // Reading stops after `wait` or once `enough` bytes have arrived, whichever comes first.
    return client_.ReadFor(wait, enough);
  }

  // The simulator is declared before the client, so the client is destroyed first and disconnects
  // while the simulator still runs.
  Simulator sim_;
  std::uint16_t port_ = 0;
  testing::EcrClient client_;
};

TEST_F(FaultTest, NoAnswerLeavesTheRequestUnansweredAndUnexecuted) {
  sim_.AddFault({.kind = FaultKind::kNoAnswer, .command_id = 10004});
  // Packet 0 gets no bytes back at all within the 400 ms wait.
  EXPECT_TRUE(RawAnswer(10004, testing::SaleLine(1, "COLA", 1000, 100), 0).empty());
  // Because the request was dropped before execution, no receipt has been opened.
  EXPECT_FALSE(sim_.State().receipt_open);
  // The rule was for one request: the retry is answered and sells.
  EXPECT_TRUE(client_.Exchange(10004, testing::SaleLine(1, "COLA", 1000, 100)).ok);
  EXPECT_TRUE(sim_.State().receipt_open);
}

TEST_F(FaultTest, NthAndTimesSelectTheRequestsHit) {
  // With nth=2 and times=2, the rule hits the second and third status queries. The expected array
  // is therefore answered, dropped, dropped, answered, answered.
  sim_.AddFault({.kind = FaultKind::kNoAnswer, .command_id = 20000, .nth = 2, .times = 2});
  const bool expected[] = {true, false, false, true, true};
  for (bool answered : expected) {
    // Unanswered requests get only 300 ms, so the test does not wait the full answer timeout for
    // them.
    EXPECT_EQ(client_.Exchange(20000, {}, 0, answered ? 2000ms : 300ms).ok, answered);
  }
}

TEST_F(FaultTest, RulesForOtherCommandsDoNotCount) {
  // Only 30008 requests count towards nth. The rule skips the first 30008 and drops the second,
  // which is the fourth request overall.
  sim_.AddFault({.kind = FaultKind::kNoAnswer, .command_id = 30008, .nth = 2});
  EXPECT_TRUE(client_.Exchange(20000, {}).ok);
  EXPECT_TRUE(client_.Exchange(30008, {}).ok);
  EXPECT_TRUE(client_.Exchange(20000, {}).ok);
  EXPECT_FALSE(client_.Exchange(30008, {}, 0, 300ms).ok);
}

TEST_F(FaultTest, DelayHoldsTheAnswerBack) {
  // The answer is held back for 600 ms. Nothing arrives in the first 200 ms, and Receive then
  // allows 3000 ms for it.
  sim_.AddFault({.kind = FaultKind::kDelay, .command_id = 20000, .delay_ms = 600});
  client_.Send(client_.Frame(20000, {}));
  EXPECT_TRUE(client_.ReadFor(200ms).empty());
  EXPECT_TRUE(client_.Receive(20000, 0, 3000ms).ok);
}

TEST_F(FaultTest, SplitSendsTheFrameInPieces) {
  // The answer goes out in 5-byte chunks 150 ms apart. The 100 ms first read therefore sees
  // exactly one chunk.
  sim_.AddFault({.kind = FaultKind::kSplit, .command_id = 30008, .delay_ms = 150, .chunk_size = 5});
  client_.Send(client_.Frame(30008, {}));
  const Bytes first = client_.ReadFor(100ms);
  EXPECT_EQ(first.size(), 5u);
  // The second read stops once the remaining 39 bytes are in.
  const Bytes rest = client_.ReadFor(3000ms, 44 - first.size());
  Bytes whole = first;
  whole.insert(whole.end(), rest.begin(), rest.end());
  ASSERT_EQ(whole.size(), 44u);  // 16 + 26 + 2
  // Once reassembled, the split answer is a valid frame, so only its timing was disturbed.
  EXPECT_EQ(CheckerCode(client_.Catalogue(), 30008, 0, whole), link::kFrameOk);
}

TEST_F(FaultTest, GarbageComesBeforeAnIntactFrame) {
  sim_.AddFault(
      {.kind = FaultKind::kGarbageBefore, .command_id = 20000, .bytes = {0x11, 0x22, 0x33}});
  // Reading stops at 3 garbage bytes plus a 20-byte status answer.
  const Bytes raw = RawAnswer(20000, {}, 0, 400ms, 3 + 20);
  ASSERT_GE(raw.size(), 3u);
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 3), (Bytes{0x11, 0x22, 0x33}));
  std::size_t garbage = 0;
  const std::vector<Bytes> frames = SplitFrames(raw, &garbage);
  // The three injected bytes are exactly what SplitFrames skipped.
  EXPECT_EQ(garbage, 3u);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(CheckerCode(client_.Catalogue(), 20000, 0, frames[0]), link::kFrameOk);
  // Judged as a whole, like the bridge's receive path does, the stream fails on its marker.
  EXPECT_EQ(CheckerCode(client_.Catalogue(), 20000, 0, raw), link::kFrameBadMarker);
}

struct BrokenCase {
  // The name labels each instance in test names and failure output.
  const char* name;
  FaultKind kind;
  std::int32_t id;
  std::int32_t checker_code;  // what the checker says about the (only / first) answer
};

// gtest uses this to print the parameter in failure messages.
void PrintTo(const BrokenCase& c, std::ostream* os) {
  *os << c.name;
}

class BrokenAnswerTest : public FaultTest, public ::testing::WithParamInterface<BrokenCase> {};

// Packet 7 is sent so that a wrong packet number shows up as a different value. Only the first
// frame is judged, because the wrong-packet fault sends a second, correct answer after it.
TEST_P(BrokenAnswerTest, CheckerRejectsTheFirstAnswer) {
  const BrokenCase& c = GetParam();
  sim_.AddFault({.kind = c.kind, .command_id = static_cast<std::uint32_t>(c.id)});
  const Bytes raw = RawAnswer(c.id, {}, 7);
  const std::vector<Bytes> frames = SplitFrames(raw);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(CheckerCode(client_.Catalogue(), c.id, 7, frames[0]), c.checker_code);
}

// The lambda names each instance after its `name` field. gtest requires these names to be unique
// and made only of letters, digits and underscores, which is why the underscore form is used.
INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenAnswerTest,
    ::testing::Values(
        BrokenCase{"badsum", FaultKind::kBadHeaderSum, 20000, link::kFrameBadHeaderSum},
        BrokenCase{"badcrc", FaultKind::kBadCrc, 20000, link::kFrameBadCrc},
        BrokenCase{"badcrc_on_empty_answer", FaultKind::kBadCrc, 10000, link::kFrameBadCrc},
        BrokenCase{"wrongpack", FaultKind::kWrongPacketFirst, 20000, link::kFrameOtherPacket}),
    [](const ::testing::TestParamInfo<BrokenCase>& param_info) { return param_info.param.name; });

TEST_F(FaultTest, WrongPacketNumberIsFollowedByTheRightAnswer) {
  sim_.AddFault({.kind = FaultKind::kWrongPacketFirst, .command_id = 20000});
  // Reading stops at 40 bytes, the size of two 20-byte status answers.
  const std::vector<Bytes> frames = SplitFrames(RawAnswer(20000, {}, 3, 400ms, 40));
  ASSERT_EQ(frames.size(), 2u);
  // The wrong first answer carries the request's packet number plus one: 4 for packet 3.
  EXPECT_EQ(PacketOf(frames[0]), 4u);
  EXPECT_EQ(PacketOf(frames[1]), 3u);
  EXPECT_EQ(CheckerCode(client_.Catalogue(), 20000, 3, frames[1]), link::kFrameOk);
}

TEST_F(FaultTest, UnsolicitedFrameComesFirst) {
  sim_.AddFault({.kind = FaultKind::kUnsolicited,
                 .command_id = 20000,
                 .packet_number = 0,
                 .payload = {0x01, 0x02}});
  const std::vector<Bytes> frames = SplitFrames(RawAnswer(20000, {}, 0, 400ms, 20 + 20));
  ASSERT_EQ(frames.size(), 2u);
  // The unsolicited frame arrives first, with the code 0xE088.
  EXPECT_EQ(CodeOf(frames[0]), 0xE088u);
  // Its payload starts right after the 16-byte header.
  EXPECT_EQ(Bytes(frames[0].begin() + 16, frames[0].begin() + 18), (Bytes{0x01, 0x02}));
  // The real status answer, code 0xE000, follows it.
  EXPECT_EQ(CodeOf(frames[1]), 0xE000u);
}

TEST_F(FaultTest, CloseDropsTheConnectionAndTheNextOneIsServed) {
  sim_.AddFault({.kind = FaultKind::kCloseConnection, .command_id = 10000});
  client_.Send(client_.Frame(10000, {}));
  // The fault closes the socket instead of answering.
  EXPECT_TRUE(client_.PeerClosed(2000ms));
  testing::EcrClient again;
  again.Connect(port_);
  EXPECT_TRUE(again.Exchange(10000, {}).ok);
  // The simulator has accepted two connections in total: the dropped one and the new one.
  EXPECT_EQ(sim_.Connections(), 2u);
}

TEST_F(FaultTest, RefuseNthRequestOfACommand) {
  // Sale line numbers keep rising over both rounds (1 to 4), so no two sales repeat.
  std::uint8_t sale_number = 0;
  for (bool marker : {true, false}) {
    // Each round adds a fresh rule, with the refusal marker on and then off. Each round expects
    // its own second sale to be refused.
    sim_.AddFault({.kind = FaultKind::kRefuse,
                   .command_id = 10004,
                   .nth = 2,
                   .text = "ΧΑΡΤΙ ΤΕΛΟΣ",
                   .marker = marker});
    const testing::Answer first =
        client_.Exchange(10004, testing::SaleLine(++sale_number, "A", 1000, 100));
    const testing::Answer second =
        client_.Exchange(10004, testing::SaleLine(++sale_number, "B", 1000, 100));
    ASSERT_TRUE(first.ok && second.ok);
    // An accepted sale is answered with 0xE082, and a refusal with 0x800D.
    EXPECT_EQ(first.command, 0xE082u);
    EXPECT_EQ(second.command, 0x800Du);
    ASSERT_FALSE(second.payload.empty());
    // The refusal payload starts with 0xFE only when the marker is on.
    EXPECT_EQ(second.payload[0] == 0xFE, marker);
    EXPECT_EQ(testing::RefusalText(second.payload), "ΧΑΡΤΙ ΤΕΛΟΣ");
  }
  // Refused lines were not sold: one line per round.
  EXPECT_EQ(sim_.State().lines, 2u);
}

TEST_F(FaultTest, StatusWordForNQueriesThenDerived) {
  // The scripted word 8 and its text are returned for two status queries. After that the word is
  // derived from the register's state again.
  sim_.SetStatusWord(8, 2, "ΒΛΑΒΗ ΕΚΤΥΠΩΤΗ");
  for (int i = 0; i < 3; ++i) {
    const testing::Answer answer = client_.Exchange(20000, {});
    ASSERT_TRUE(answer.ok);
    ASSERT_GE(answer.payload.size(), 2u);
    // The status word is the big-endian value of the first two payload bytes.
    const int word = (answer.payload[0] << 8) | answer.payload[1];
    if (i < 2) {
      EXPECT_EQ(word, 8);
      EXPECT_EQ(codec::DecodeGreek(std::span(answer.payload).subspan(2)), "ΒΛΑΒΗ ΕΚΤΥΠΩΤΗ");
    } else {
      EXPECT_EQ(word, 0);
      // The derived word 0 carries no text, so the payload is just the two word bytes.
      EXPECT_EQ(answer.payload.size(), 2u);
    }
  }
}

struct PendingCase {
  // The kind of pending data set on the simulator.
  PendingKind kind;
  // The command that reads the pending data packet by packet.
  std::int32_t read_id;
  // The status word expected while that data is still pending.
  int bit;
};

class PendingDataTest : public FaultTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingDataTest, BitStaysUntilTheEmptyLastAnswer) {
  const PendingCase& c = GetParam();
  // The data is given as two packets, {1,2} and {3}. A third read with packet number 2 gets the
  // empty answer that ends the data.
  sim_.SetPendingData(c.kind, {{0x01, 0x02}, {0x03}});
  auto status_word = [&] {
    const testing::Answer answer = client_.Exchange(20000, {});
    // The lambda returns -1 on a failed exchange or a short payload, a value that cannot be
    // mistaken for any 16-bit word.
    return answer.ok && answer.payload.size() >= 2 ? (answer.payload[0] << 8) | answer.payload[1]
                                                   : -1;
  };
  EXPECT_EQ(status_word(), c.bit);
  EXPECT_EQ(client_.Exchange(c.read_id, {}, 0).payload, (Bytes{0x01, 0x02}));
  EXPECT_EQ(client_.Exchange(c.read_id, {}, 1).payload, (Bytes{0x03}));
  EXPECT_EQ(status_word(), c.bit);  // not yet read to its end
  const testing::Answer last = client_.Exchange(c.read_id, {}, 2);
  ASSERT_TRUE(last.ok);
  EXPECT_TRUE(last.payload.empty());
  EXPECT_EQ(status_word(), 0);
}

INSTANTIATE_TEST_SUITE_P(Bits, PendingDataTest,
                         ::testing::Values(PendingCase{PendingKind::kPluReport, 20002, 1},
                                           PendingCase{PendingKind::kReceiptContent, 10009, 2}));

TEST_F(FaultTest, ReconnectBitUntilConnect) {
  // Until a 10000 request arrives, the status word reads 4, sent as the bytes {0,4}.
  sim_.RequestReconnect();
  EXPECT_EQ(client_.Exchange(20000, {}).payload, (Bytes{0, 4}));
  EXPECT_TRUE(client_.Exchange(10000, {}).ok);
  EXPECT_EQ(client_.Exchange(20000, {}).payload, (Bytes{0, 0}));
}

TEST_F(FaultTest, SlowReportDelaysOnlyTheReport) {
  // A rule that lasts forever delays only command 30009. The status query before it is still
  // answered within 300 ms.
  sim_.AddFault(
      {.kind = FaultKind::kDelay, .command_id = 30009, .times = kForever, .delay_ms = 700});
  EXPECT_TRUE(client_.Exchange(20000, {}, 0, 300ms).ok);
  client_.Send(client_.Frame(30009, testing::Letters("101")));
  EXPECT_TRUE(client_.ReadFor(300ms).empty());
  EXPECT_TRUE(client_.Receive(30009, 0, 3000ms).ok);
}

// A sale whose answer was spoiled has been sold; the bridge's retry repeats the frame.
// A register that does not recognise repeats sells again (the default, so that tests see
// what a retry really does); with --dedupe-retries the repeat is only answered again.
class RetriedSaleTest : public ::testing::TestWithParam<bool> {};

TEST_P(RetriedSaleTest, IsSoldAgainUnlessRepeatsAreRecognised) {
  // Each instance builds its own simulator, because dedupe_retries has to be set when the
  // simulator is constructed.
  const bool dedupe = GetParam();
  SimulatorOptions options;
  options.dedupe_retries = dedupe;
  Simulator sim(options);
  const std::uint16_t port = sim.StartTcp(0);
  ASSERT_NE(port, 0) << sim.LastError();
  testing::EcrClient client;
  client.Connect(port);
  // Only the first answer is spoiled, with a bad CRC. The sale has still been executed.
  sim.AddFault({.kind = FaultKind::kBadCrc, .command_id = 10004});
  const Bytes sale = testing::SaleLine(1, "COLA", 1000, 120);
  // The client rejects the corrupt answer and sees a failure, even though the line was sold.
  EXPECT_FALSE(client.Exchange(10004, sale, 0, 300ms).ok);
  // The retry sends the same bytes with the same packet 0, as the bridge's retry would.
  const testing::Answer retry = client.Exchange(10004, sale, 0);
  ASSERT_TRUE(retry.ok);
  EXPECT_EQ(retry.command, 0xE082u);
  // Each sold line adds 120. Without dedupe there are 2 lines and a total of 240; with dedupe
  // there is 1 line and a total of 120.
  const std::size_t sold = dedupe ? 1 : 2;
  EXPECT_EQ(sim.State().lines, sold);
  EXPECT_EQ(sim.State().total, 120 * static_cast<std::int64_t>(sold));
}

// The lambda gives the two instances readable names in place of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Options, RetriedSaleTest, ::testing::Bool(), [](const auto& p) {
  return std::string(p.param ? "dedupe_retries" : "sold_again_by_default");
});

}  // namespace
}  // namespace meridox::ecrsim
