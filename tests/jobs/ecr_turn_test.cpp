// A manual operation's turn at the ECR held as a scope: given back however the scope ends,
// and a refused turn gives back nothing that another holder took.
#include "jobs/ecr_turn.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "jobs_fixture.h"

namespace meridox::jobs::testing {
namespace {

using EcrTurn = JobsTest;

struct EndCase {
  const char* name;
  bool throws;
};

const EndCase kEndCases[] = {
    {"AtTheEndOfItsScope", false},
    {"WhenAnExceptionLeavesItsScope", true},
};

class EcrTurnEnd : public JobsTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EcrTurnEnd, AGrantedTurnIsGivenBackAndTheWorkerGoesOn) {
  auto manager = MakeManager();
  manager->Start();
  bool caught = false;
  try {
    const TEcrTurn turn(*manager);
    ASSERT_TRUE(turn.Granted());
    EXPECT_EQ(manager->Locker(), 1);
    EXPECT_TRUE(manager->Stoped());
    PutFile("a.txt", "QQ/\r\n");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(AnswerFiles().empty());
    if (GetParam().throws)
      throw std::runtime_error("the operation failed half-way");
  } catch (const std::runtime_error&) {
    caught = true;
  }
  EXPECT_EQ(caught, GetParam().throws);
  EXPECT_FALSE(manager->Stoped());
  // Given back: the worker, woken by the file, may take the count at once, so the count is
  // read once its pass has answered the file and ended.
  ASSERT_TRUE(Eventually([&] { return AnswersOf("a").size() == 1; }));
  EXPECT_TRUE(Eventually([&] { return manager->Locker() == 0; }));
  manager->Terminate();
  manager->WaitFor();
}

INSTANTIATE_TEST_SUITE_P(Ends, EcrTurnEnd, ::testing::ValuesIn(kEndCases),
                         [](const auto& p) { return p.param.name; });

TEST_F(EcrTurn, ARefusedTurnLeavesTheHoldersTurnAlone) {
  // The refused turn's wait for the worker (five seconds) sleeps on a fake clock.
  platform::FakeClock clock(
      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  TManagerServices services = Services();
  services.Clock = &clock;
  auto manager = MakeManager(FastOptions(), services);
  manager->Start();
  PutFile("a.txt", "QQ/\r\n");
  {
    const TEcrTurn held(*manager);
    ASSERT_TRUE(held.Granted());
    // Another thread's operation, as from the control channel beside the window.
    bool granted = true;
    const auto start = clock.Monotonic();
    std::thread other([&] {
      const TEcrTurn refused(*manager);
      granted = refused.Granted();
    });
    other.join();
    EXPECT_FALSE(granted);
    EXPECT_GE(clock.Monotonic() - start, 5s);
    EXPECT_EQ(prompts_.busy_notices.load(), 1);
    // Still held: the worker stays paused and the count is the holder's.
    EXPECT_EQ(manager->Locker(), 1);
    EXPECT_TRUE(manager->Stoped());
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(AnswerFiles().empty());
  }
  EXPECT_EQ(manager->Locker(), 0);
  EXPECT_FALSE(manager->Stoped());
  ASSERT_TRUE(Eventually([&] { return AnswersOf("a").size() == 1; }));
  manager->Terminate();
  manager->WaitFor();
}

TEST_F(EcrTurn, ATurnAlreadyHeldTakesAndGivesBackNothing) {
  auto manager = MakeManager();
  {
    const TEcrTurn outer(*manager);
    ASSERT_TRUE(outer.Granted());
    {
      const TEcrTurn inner(*manager, TEcrTurn::TTake::ttAlreadyHeld);
      EXPECT_TRUE(inner.Granted());
      EXPECT_EQ(manager->Locker(), 1);
    }
    EXPECT_EQ(manager->Locker(), 1);
    EXPECT_TRUE(manager->Stoped());
  }
  EXPECT_EQ(manager->Locker(), 0);
  {
    const TEcrTurn inner(*manager, TEcrTurn::TTake::ttAlreadyHeld);
    EXPECT_TRUE(inner.Granted());
    EXPECT_EQ(manager->Locker(), 0);
    EXPECT_FALSE(manager->Stoped());
  }
  EXPECT_EQ(manager->Locker(), 0);
  EXPECT_EQ(prompts_.busy_notices.load(), 0);
}

}  // namespace
}  // namespace meridox::jobs::testing
