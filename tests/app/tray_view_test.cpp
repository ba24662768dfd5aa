/*
 * Tests ViewOf, which turns a TBridgeSnapshot, the current time, whether a folder is watched and
 * the program's title into three things: a tray look, a tooltip made of the title and one line,
 * and a status bar text. Times in the snapshot are set as offsets from the fixed kNow, so the
 * one-minute wait threshold is hit exactly.
 */
#include "app/shell/tray_view.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace meridox::app {
namespace {

using namespace std::chrono_literals;

// A fixed instant, so no result depends on when the tests run.
const jobs::TWallTime kNow = std::chrono::system_clock::from_time_t(1'800'000'000);

struct LookCase {
  const char* name;
  // nullopt is a reachability not yet known.
  std::optional<bool> reachable;
  std::size_t waiting;
  std::chrono::seconds waited;
  bool watching;
  TTrayLook look;
  std::string said;
};

class TrayLookTest : public ::testing::TestWithParam<LookCase> {};

TEST_P(TrayLookTest, PicksTheLookAndSaysItInTheTip) {
  const LookCase& c = GetParam();
  jobs::TBridgeSnapshot state;
  state.EcrReachable = c.reachable;
  state.WaitingFiles = c.waiting;
  // An oldest waiting time is set only when files are waiting.
  if (c.waiting > 0)
    state.OldestWaitingSince = kNow - c.waited;
  const TTrayView view = ViewOf(state, kNow, c.watching, "MERIDOX[1.0.0.5]");
  EXPECT_EQ(view.look, c.look);
  // The tip is the title, a newline, then the case's line.
  EXPECT_EQ(view.tip, "MERIDOX[1.0.0.5]\n" + c.said);
  // rfind at 0 checks that the status begins with the same line.
  EXPECT_EQ(view.status.rfind(c.said, 0), 0u) << view.status;
}

// From the cases: unknown reachability counts as ready. Files waiting 59 s keep the ready look,
// while 61 s switches to the waiting look with the count. A silent ECR wins over waiting files.
// With no folder watched, the text changes but the look stays ready.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrayLookTest,
    ::testing::Values(LookCase{"unknown_at_start", std::nullopt, 0, 0s, true, TTrayLook::tlReady,
                               "Έτοιμο: οι αποδείξεις στέλνονται"},
                      LookCase{"ready", true, 0, 0s, true, TTrayLook::tlReady,
                               "Έτοιμο: οι αποδείξεις στέλνονται"},
                      LookCase{"waiting_briefly", true, 2, 59s, true, TTrayLook::tlReady,
                               "Έτοιμο: οι αποδείξεις στέλνονται"},
                      LookCase{"waiting_long", true, 2, 61s, true, TTrayLook::tlFilesWaiting,
                               "Αρχεία σε αναμονή πάνω από 1 λεπτό: 2"},
                      // The silent ECR is the cause of the waiting: it is what the icon says.
                      LookCase{"silent_and_waiting", false, 3, 300s, true, TTrayLook::tlEcrSilent,
                               "Η ταμειακή δεν απαντά"},
                      LookCase{"silent", false, 0, 0s, true, TTrayLook::tlEcrSilent,
                               "Η ταμειακή δεν απαντά"},
                      LookCase{"not_watching", std::nullopt, 0, 0s, false, TTrayLook::tlReady,
                               "Χωρίς Διαδρομή ανίχνευσης"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Status parts are joined by "  |  ": outcome line, last file, waiting count.
TEST(TrayViewTest, StatusShowsTheLastFileWithTimeAndOutcomeAndTheWaitingCount) {
  jobs::TBridgeSnapshot state;
  state.EcrReachable = true;
  state.WaitingFiles = 4;
  state.OldestWaitingSince = kNow - 5s;
  EXPECT_EQ(ViewOf(state, kNow, true, "T").status,
            "Έτοιμο: οι αποδείξεις στέλνονται  |  Κανένα αρχείο ακόμη  |  Σε αναμονή: 4");
  // The time is formatted here from the same local-time conversion as HH:MM:SS, so the test holds
  // in any time zone.
  const platform::LocalTime t = platform::ToLocalTime(kNow - 30s);
  char when[16];
  std::snprintf(when, sizeof when, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  // Only the file name of the Windows path is shown, followed by OK.
  state.LastFile = jobs::TFileOutcome{"C:\\pos\\order17.txt", kNow - 30s, true, ""};
  EXPECT_EQ(ViewOf(state, kNow, true, "T").status,
            std::string("Έτοιμο: οι αποδείξεις στέλνονται  |  Τελευταίο αρχείο: ") + when +
                " order17.txt OK  |  Σε αναμονή: 4");
  // A slash path gives its name too, and a failed file shows "Error: " and its message.
  state.LastFile = jobs::TFileOutcome{"/pos/bad.txt", kNow - 30s, false, "Lost Connection"};
  EXPECT_NE(ViewOf(state, kNow, true, "T")
                .status.find(std::string(when) + " bad.txt Error: Lost Connection"),
            std::string::npos);
}

// A running operation replaces the ready line with its name and "...".
TEST(TrayViewTest, ARunningOperationTakesTheStatusBar) {
  jobs::TBridgeSnapshot state;
  state.WaitingFiles = 1;
  EXPECT_EQ(ViewOf(state, kNow, true, "T", "Αναφορά Χ").status,
            "Σε εξέλιξη: Αναφορά Χ...  |  Σε αναμονή: 1");
}

}  // namespace
}  // namespace meridox::app
