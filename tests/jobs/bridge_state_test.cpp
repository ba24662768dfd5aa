#include "jobs/bridge_state.h"

#include <gtest/gtest.h>

namespace meridox::jobs {
namespace {

// The reachability change is reported once per change, so a caller can notify the shop
// once when the ECR goes and once when it comes back, however many passes see it.
TEST(BridgeState, ReachabilityChangesAreReportedOnce) {
  TBridgeState state;
  const TWallTime t1 = TWallTime{} + std::chrono::seconds(10);
  EXPECT_FALSE(state.Snapshot().EcrReachable.has_value());
  EXPECT_FALSE(state.EcrKnownSilent());  // unknown is not silent
  EXPECT_TRUE(state.EcrSilent("Lost Connection"));
  EXPECT_FALSE(state.EcrSilent("Lost Connection"));
  EXPECT_TRUE(state.EcrKnownSilent());
  EXPECT_TRUE(state.EcrAnswered(t1));
  EXPECT_FALSE(state.EcrKnownSilent());
  EXPECT_FALSE(state.EcrAnswered(t1 + std::chrono::seconds(1)));

  const TBridgeSnapshot snap = state.Snapshot();
  EXPECT_EQ(snap.EcrReachable, true);
  EXPECT_EQ(snap.LastAnswerAt, t1 + std::chrono::seconds(1));
  EXPECT_EQ(snap.LastError, "Lost Connection");  // kept for the status display
}

TEST(BridgeState, SnapshotCarriesFileWaitingAndOperation) {
  TBridgeState state;
  state.FileHandled({"/in/a.txt", TWallTime{} + std::chrono::seconds(5), false, "Pack Data Error"});
  state.SetWaiting(3, TWallTime{} + std::chrono::seconds(2));
  state.SetRunningOperation("X Report");
  const TBridgeSnapshot snap = state.Snapshot();
  ASSERT_TRUE(snap.LastFile.has_value());
  EXPECT_EQ(snap.LastFile->Path, "/in/a.txt");
  EXPECT_FALSE(snap.LastFile->Ok);
  EXPECT_EQ(snap.LastFile->Message, "Pack Data Error");
  EXPECT_EQ(snap.WaitingFiles, 3u);
  EXPECT_EQ(snap.OldestWaitingSince, TWallTime{} + std::chrono::seconds(2));
  EXPECT_EQ(snap.RunningOperation, "X Report");
}

}  // namespace
}  // namespace meridox::jobs
