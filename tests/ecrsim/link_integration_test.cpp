// The simulator against the bridge's own link component: properties, refusals, the
// status query and multi-packet reads as the link reads them.
#include <gtest/gtest.h>

#include "link/hecr_link.h"
#include "link/link_errors.h"
#include "request_payloads.h"
#include "simulator.h"

namespace meridox::ecrsim {
namespace {

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The properties answer echoes these register settings. For example, port 9100 is reported
    // even though the simulator listens on the port StartTcp returns.
    SimulatorOptions options;
    options.register_settings.fiscal_code = "ABC12345678";
    options.register_settings.machine_id = 0x0102;
    options.register_settings.port = 9100;
    sim_ = std::make_unique<Simulator>(options);
    const std::uint16_t port = sim_->StartTcp(0);
    ASSERT_NE(port, 0) << sim_->LastError();
    // The link connects as a TCP client to the loopback port the simulator returned.
    link_.ConnParams.Mode = link::TConnMode::cmTCPClient;
    link_.ConnParams.Host = "127.0.0.1";
    link_.ConnParams.Port = port;
    link_.SetTimeOut(1000);
    link_.SetRetrycnt(1);
    // Open must succeed here, or every test that follows would fail only on the connection.
    ASSERT_TRUE(link_.Open()) << link_.ErrMsg();
  }

  std::unique_ptr<Simulator> sim_;
  link::THecrLink link_;
};

TEST_F(LinkTest, PropertiesDecodeIntoAllFields) {
  link::TEcrProperties p;
  ASSERT_TRUE(link::GetEcrProperties(link_, p)) << link_.ErrMsg();
  EXPECT_EQ(p.FisCode, "ABC12345678");
  EXPECT_EQ(p.MachineId, 0x0102);
  EXPECT_EQ(p.ClerkID, 1);
  EXPECT_EQ(p.host, "127.0.0.1");
  EXPECT_EQ(p.port, 9100);
  // With nothing sold today, the properties status is 0.
  EXPECT_EQ(p.Status, 0);  // nothing sold today
  EXPECT_EQ(p.MachineType, 1);
}

TEST_F(LinkTest, RefusalBecomesTheErrorTextWithOrWithoutMarker) {
  for (bool marker : {true, false}) {
    // Each pass sends a payment while no receipt is open, which the simulator refuses.
    sim_->SetRefusalMarker(marker);
    std::vector<std::uint8_t> buf = testing::Payment(1, 1, 100);
    EXPECT_FALSE(link_.SendBuffer(10004, buf, 0, static_cast<std::int32_t>(buf.size()), "907158"));
    // Whether the marker is on decides which refusal code the link reports, but the message is the
    // same either way.
    EXPECT_EQ(link_.ErrCode(), marker ? link::kLinkEcrRefusalMarked : link::kLinkEcrRefusal);
    // The error message is the simulator's refusal text, refusal::kNoReceipt.
    EXPECT_EQ(link_.ErrMsg(), refusal::kNoReceipt);
  }
}

TEST_F(LinkTest, ReceiptThroughTheLinkThenStatusIsClean) {
  std::vector<std::uint8_t> sale = testing::SaleLine(1, "ΚΑΦΕΣ", 1000, 250);
  // A sale followed by a payment makes a complete receipt.
  ASSERT_TRUE(link_.SendBuffer(10004, sale, 0, static_cast<std::int32_t>(sale.size()), "907158"));
  std::vector<std::uint8_t> pay = testing::Payment(2, 1, 0);
  ASSERT_TRUE(link_.SendBuffer(10004, pay, 0, static_cast<std::int32_t>(pay.size()), "907158"));
  std::vector<std::uint8_t> status;
  ASSERT_TRUE(link_.SendBuffer(20000, status, 0, 0, 50, 1, "907158"));
  // ArgsRevLen is the length of the payload received. A clean status is exactly two bytes, both
  // zero.
  ASSERT_EQ(link_.ArgsRevLen(), 2);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], 0);
  // Exactly one receipt has been counted for the day.
  EXPECT_EQ(sim_->State().day_receipts, 1);
}

TEST_F(LinkTest, MultiPacketReadEndsWithAnEmptyAnswer) {
  // The pending receipt content is two packets, of 3 bytes and 1 byte.
  sim_->SetPendingData(PendingKind::kReceiptContent, {{1, 2, 3}, {4}});
  std::vector<std::size_t> sizes;
  // Reads are capped at 5 packets, so a read that never ends cannot loop forever. The loop stops
  // at the first empty answer.
  for (std::int32_t n = 0; n < 5; ++n) {
    std::vector<std::uint8_t> buf;
    ASSERT_TRUE(link_.SendBuffer(10009, buf, n, 0, "907158")) << link_.ErrMsg();
    sizes.push_back(static_cast<std::size_t>(link_.ArgsRevLen()));
    if (link_.ArgsRevLen() == 0) {
      break;
    }
  }
  // The packet sizes read are 3, 1 and then the empty 0 that ends the data.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 1, 0}));
}

TEST_F(LinkTest, RetryAfterNoAnswerSucceeds) {
  sim_->AddFault({.kind = FaultKind::kNoAnswer, .command_id = 10000});
  std::vector<std::uint8_t> buf;
  // The first request goes unanswered and the link tries again.
  EXPECT_TRUE(link_.SendBuffer(10000, buf, 0, 0, 300, 2, "907158")) << link_.ErrMsg();
  // The simulator received request 10000 twice: the dropped one and the retry.
  EXPECT_EQ(sim_->RequestsOf(10000).size(), 2u);
}

// The properties answer carries the port as an unsigned 16-bit number: a port of 32768
// or more is reported as it is, not left out.
TEST(LinkProperties, ReportTheListeningPortAbove32767) {
  // Port 0 is tried first, then two fixed high ports. The test returns as soon as any port of
  // 32768 or more has been checked.
  for (std::uint16_t wanted : {std::uint16_t{0}, std::uint16_t{40000}, std::uint16_t{65000}}) {
    Simulator sim;
    const std::uint16_t port = sim.StartTcp(wanted);
    if (port == 0)
      continue;  // taken by someone else: the next one
    link::THecrLink link;
    link.ConnParams.Mode = link::TConnMode::cmTCPClient;
    link.ConnParams.Host = "127.0.0.1";
    link.ConnParams.Port = port;
    link::TEcrProperties p;
    ASSERT_TRUE(link::GetEcrProperties(link, p)) << link.ErrMsg();
    // The reported port must equal the port actually listened on, whatever its value.
    EXPECT_EQ(p.port, port);
    // A port of 32768 or more has now been checked, so nothing more is needed.
    if (port >= 32768)
      return;
  }
  GTEST_SKIP() << "no port of 32768 or more could be listened on";
}

}  // namespace
}  // namespace meridox::ecrsim
