// The serial line through a pseudo-terminal (Linux only): the simulator reads the rate the
// bridge set on its end and ignores frames sent at another rate than it listens at.
#if defined(__linux__)

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "link/ecr_commands.h"
#include "link/ecr_protocol.h"
#include "link/hecr_link.h"
#include "posix/line_speed.h"
#include "simulator.h"

namespace meridox::ecrsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A request frame as the bridge sends it (ECR id 1, packet 0).
Bytes RequestFrame(const link::TEcrCommands& catalogue, std::int32_t id, const Bytes& payload) {
  link::TEcrProtocol protocol(&catalogue);
  protocol.SetHCmd(*catalogue.FindByID(id));
  protocol.SetEcrID("1");
  Bytes frame;
  protocol.PackageBuffer(payload, static_cast<std::int32_t>(payload.size()), frame);
  return frame;
}

// What the far end sends within `wait_ms`, stopping once `enough` bytes are in.
Bytes Collect(int fd, std::size_t enough, int wait_ms) {
  Bytes got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (std::chrono::steady_clock::now() < deadline && got.size() < enough) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) > 0) {
      std::uint8_t buffer[256];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        got.insert(got.end(), buffer, buffer + n);
      }
    }
  }
  return got;
}

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.StartPty()) << sim_.LastError();
    fd_ = ::open(sim_.SerialPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd_, 0);
    link::InitCommands(catalogue_);
  }
  void TearDown() override {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }

  // Sets the line like the bridge does, writes the probe, collects what comes back.
  Bytes ProbeAt(int speed, std::uint8_t code, int wait_ms) {
    EXPECT_TRUE(posix::SetRawLine(fd_, speed));
    const Bytes frame = RequestFrame(catalogue_, 100, {code});
    EXPECT_EQ(::write(fd_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    return Collect(fd_, 19, wait_ms);
  }

  bool JournalMentions(const std::string& text) const {
    for (const JournalEntry& e : sim_.JournalEntries()) {
      if (e.meaning.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  Simulator sim_;  // listens at 115200
  int fd_ = -1;
  link::TEcrCommands catalogue_;
};

TEST_F(PtyTest, MasterSeesTheRateSetOnTheSlaveIncludingCustomRates) {
  for (int speed : {9600, 57600, 230400, 250000}) {
    ASSERT_TRUE(posix::SetRawLine(fd_, speed));
    EXPECT_EQ(posix::ReadLineSpeed(fd_), speed);
  }
}

TEST_F(PtyTest, FramesAtAnotherRateAreIgnoredAndTheProbeSwitchesTheRate) {
  EXPECT_TRUE(ProbeAt(9600, 0, 300).empty());
  EXPECT_TRUE(JournalMentions("sent at 9600 baud"));
  EXPECT_TRUE(ProbeAt(250000, 0, 300).empty());
  EXPECT_TRUE(JournalMentions("sent at 250000 baud"));

  // At the listening rate the probe is answered; its code 0 asks for 9600 from now on.
  const Bytes answer = ProbeAt(115200, 0, 2000);
  ASSERT_EQ(answer.size(), 19u);
  link::TEcrProtocol checker(&catalogue_);
  checker.SetBCommand(0xA001);
  checker.SetFChkSum(true);
  checker.SetFChkCrc(true);
  Bytes payload;
  ASSERT_TRUE(checker.CheckData(answer, 19, payload));
  EXPECT_EQ(payload, Bytes{0});
  EXPECT_EQ(sim_.ListenSpeed(), 9600);

  EXPECT_TRUE(ProbeAt(115200, 0, 300).empty());
  EXPECT_EQ(ProbeAt(9600, 4, 2000).size(), 19u);
  EXPECT_EQ(sim_.ListenSpeed(), 115200);
}

TEST(PtyProbe, BridgeFindsTheListeningRateAndAnnouncesItsOwn) {
  SimulatorOptions options;
  options.listen_speed = 57600;
  Simulator sim(options);
  ASSERT_TRUE(sim.StartPty()) << sim.LastError();
  link::THecrLink bridge;
  bridge.ConnParams.Mode = link::TConnMode::cmCOM;
  bridge.ConnParams.PortName = sim.SerialPath();
  bridge.ConnParams.BaudRate = 9600;
  ASSERT_TRUE(bridge.Connect(100, "1")) << bridge.ErrMsg();
  // 115200, 9600, 19200 and 38400 went unanswered; 57600 carried the code of 9600.
  const std::vector<ReceivedRequest> probes = sim.RequestsOf(100);
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0].payload, Bytes{0});
  EXPECT_EQ(sim.ListenSpeed(), 9600);
  int ignored = 0;
  for (const JournalEntry& e : sim.JournalEntries()) {
    ignored += e.meaning.find("ignored") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(ignored, 4);
  // The bridge reopened at 9600, where the register now listens.
  link::TEcrProperties properties;
  EXPECT_TRUE(link::GetEcrProperties(bridge, properties)) << bridge.ErrMsg();
}

// A pty pair used as a named port (--com): the register holds the slave by its name and
// sets the port's rate itself, so after a probe announces another rate the port must
// follow, or every later frame would be taken for one sent at the wrong rate.
TEST(NamedPortProbe, ThePortFollowsTheAnnouncedRate) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  char name[256] = {};
  ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
  link::TEcrCommands catalogue;
  link::InitCommands(catalogue);
  {
    SimulatorOptions options;
    options.listen_speed = 9600;
    Simulator sim(options);
    ASSERT_TRUE(sim.StartSerial(name)) << sim.LastError();
    EXPECT_EQ(posix::ReadLineSpeed(master), 9600);
    // Code 4 announces 115200; the answer still goes out at 9600.
    const Bytes probe = RequestFrame(catalogue, 100, {4});
    ASSERT_EQ(::write(master, probe.data(), probe.size()), static_cast<ssize_t>(probe.size()));
    EXPECT_EQ(Collect(master, 19, 2000).size(), 19u);
    // The register changes its rate once the answer has gone out, a moment after the test
    // has read it.
    EXPECT_TRUE(sim.GetJournal().WaitFor(
        [](const JournalEntry& e) { return e.meaning == "now listening at 115200 baud"; },
        std::chrono::milliseconds(2000)));
    EXPECT_EQ(sim.ListenSpeed(), 115200);
    EXPECT_EQ(posix::ReadLineSpeed(master), 115200);
    // The next request is heard and answered at the new rate.
    const Bytes status = RequestFrame(catalogue, 20000, {});
    ASSERT_EQ(::write(master, status.data(), status.size()), static_cast<ssize_t>(status.size()));
    EXPECT_EQ(Collect(master, 20, 2000).size(), 20u);  // a two-byte status word
    EXPECT_EQ(sim.RequestsOf(20000).size(), 1u);
  }
  ::close(master);
}

}  // namespace
}  // namespace meridox::ecrsim

#endif
