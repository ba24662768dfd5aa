// The store of submitted jobs: acceptance, idempotent ids, limits, and what survives a
// restart or a torn record.
#include "jobs/job_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "jobs/command_file.h"
#include "platform/clock.h"
#include "platform/utf8_path.h"
#include "temp_dir.h"

namespace meridox::jobs {
namespace {

using namespace std::chrono_literals;

// Every store opened in one test uses the same "Api.jobs" file in a fresh temporary folder, so
// calling reset() and then Open() again is how these tests simulate a restart.
class JobStoreTest : public ::testing::Test {
 protected:
  std::string File() const { return platform::Utf8FromPath(dir_.path() / "Api.jobs"); }
  // A test passes limits only to shrink MaxWaiting, MaxJobs or MaxAge; otherwise the defaults of a
  // value-initialised TJobStoreLimits apply.
  std::unique_ptr<TJobStore> Open(TJobStoreLimits limits = {}) {
    return std::make_unique<TJobStore>(File(), clock_, limits);
  }
  meridox::testing::TempDir dir_;
  // The fake clock starts at 1,800,000,000 s, and 1,800,000,000 × 1000 is the 1800000000000
  // written into the torn record below. The clock moves only when a test calls Advance.
  platform::FakeClock clock_{std::chrono::system_clock::time_point(1'800'000'000s)};
};

struct IdCase {
  std::string id;
  bool valid;
};

class JobIds : public ::testing::TestWithParam<IdCase> {};

// The table checks both edges of each rule. 64 characters pass and 65 fail, and the empty id
// fails. Letters, digits, '.', '_' and '-' are accepted, while a blank, a colon, a slash, a tab
// and the non-ASCII first letter of "Α17" are each rejected.
TEST_P(JobIds, AreCheckedByLengthAndCharacters) {
  EXPECT_EQ(IsValidJobId(GetParam().id), GetParam().valid) << GetParam().id;
}

INSTANTIATE_TEST_SUITE_P(Table, JobIds,
                         ::testing::Values(IdCase{"A-17", true}, IdCase{"a.b_c-9", true},
                                           IdCase{std::string(64, 'x'), true},
                                           IdCase{std::string(65, 'x'), false}, IdCase{"", false},
                                           IdCase{"A 17", false}, IdCase{"folder:1", false},
                                           IdCase{"Α17", false}, IdCase{"a/b", false},
                                           IdCase{"a\tb", false}));

// A resubmitted id is idempotent only when its lines match exactly. The same two lines give
// soExisting, while a one-line list under that id gives soConflict. Neither adds a job, so Waiting
// stays at 1.
TEST_F(JobStoreTest, SameIdSameLinesIsTheExistingJobOtherLinesConflict) {
  auto store = Open();
  const std::vector<std::string> lines{"SL/COLA//1/1,00/1", "CR/1/1,00"};
  const TSubmitResult first = store->Submit("A-17", lines);
  ASSERT_EQ(first.Outcome, TSubmitOutcome::soAccepted) << first.Error;
  EXPECT_EQ(first.Job.State, TJobState::jsQueued);
  EXPECT_EQ(first.Job.LineCount, 2);
  EXPECT_EQ(store->Submit("A-17", lines).Outcome, TSubmitOutcome::soExisting);
  EXPECT_EQ(store->Submit("A-17", {"SL/COLA//1/1,00/1"}).Outcome, TSubmitOutcome::soConflict);
  EXPECT_EQ(store->Waiting(), 1u);
}

TEST_F(JobStoreTest, AcceptedJobsSurviveARestartInOrderAndRunningOnesComeBackInterrupted) {
  {
    auto store = Open();
    ASSERT_EQ(store->Submit("one", {"SL/A//1/1,00/1", "", "CR/1/1,00"}).Outcome,
              TSubmitOutcome::soAccepted);
    ASSERT_EQ(store->Submit("two", {"QQ/"}).Outcome, TSubmitOutcome::soAccepted);
    ASSERT_EQ(store->Submit("three", {"QQ/"}).Outcome, TSubmitOutcome::soAccepted);
    ASSERT_EQ(store->Submit("four", {"QQ/", "QQ/"}).Outcome, TSubmitOutcome::soAccepted);
    store->MarkRunning("four");
    store->Sending("four", 1);
    store->LineConfirmed("four", 1);
    store->MarkRunning("one");
    store->Sending("one", 1);
    store->LineConfirmed("one", 1);
    store->Sending("one", 3);
    store->MarkRunning("two");
    store->Finish("two", true, "");
    // "one" is caught running: no Finish, as after kill -9.
  }
  // Reopening the same file replays what was recorded. Jobs caught running come back as
  // jsInterrupted, and their answer is the FailureAnswer built from their lines and message.
  auto store = Open();
  const auto one = store->Find("one");
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->State, TJobState::jsInterrupted);
  EXPECT_EQ(one->ConfirmedLines, 1);
  EXPECT_EQ(one->Message,
            "Processing Interrupted, Last Confirmed Line 1, Line 3 Sent Without Answer");
  EXPECT_EQ(one->Answer, FailureAnswer(one->Lines, one->Message));
  EXPECT_EQ(store->Find("four")->State, TJobState::jsInterrupted);
  EXPECT_EQ(store->Find("four")->Message, "Processing Interrupted, Last Confirmed Line 1");
  EXPECT_EQ(store->Find("two")->State, TJobState::jsDone);
  EXPECT_EQ(store->Find("two")->Answer, "OK");
  const auto next = store->NextQueued(std::nullopt);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->Id, "three");
  // The same ids keep their meaning after the restart.
  EXPECT_EQ(store->Submit("one", {"SL/A//1/1,00/1", "", "CR/1/1,00"}).Outcome,
            TSubmitOutcome::soExisting);
  // Latest orders jobs newest first by submission, not by last activity. "four" was submitted last
  // and sits at index 0, "one" was submitted first and sits at index 3, even though "two" finished
  // after both.
  const auto latest = store->Latest(10);
  ASSERT_EQ(latest.size(), 4u);
  EXPECT_EQ(latest[0].Id, "four");
  EXPECT_EQ(latest[3].Id, "one");
}

// The appended record has no checksum and no line end, as if a write had been cut short. On reopen
// the store drops it and keeps "kept". Accepting "next" and finding it again after a further
// reopen shows that new records are not lost behind the torn bytes.
TEST_F(JobStoreTest, ATornLastRecordIsIgnored) {
  {
    auto store = Open();
    ASSERT_EQ(store->Submit("kept", {"QQ/"}).Outcome, TSubmitOutcome::soAccepted);
  }
  {
    std::ofstream out(platform::PathFromUtf8(File()), std::ios::binary | std::ios::app);
    out << "Q\ttorn\t1800000000000\tQQ/";  // no checksum, no line end
  }
  auto store = Open();
  EXPECT_TRUE(store->Find("kept").has_value());
  EXPECT_FALSE(store->Find("torn").has_value());
  EXPECT_EQ(store->Submit("next", {"QQ/"}).Outcome, TSubmitOutcome::soAccepted);
  store.reset();
  EXPECT_TRUE(Open()->Find("next").has_value());
}

// MaxWaiting counts only queued jobs. With 2 allowed, "c" gets soQueueFull until MarkRunning takes
// "a" out of the waiting count, and then the same submission is accepted.
TEST_F(JobStoreTest, WaitingJobsAreLimited) {
  TJobStoreLimits limits;
  limits.MaxWaiting = 2;
  auto store = Open(limits);
  EXPECT_EQ(store->Submit("a", {"QQ/"}).Outcome, TSubmitOutcome::soAccepted);
  EXPECT_EQ(store->Submit("b", {"QQ/"}).Outcome, TSubmitOutcome::soAccepted);
  EXPECT_EQ(store->Submit("c", {"QQ/"}).Outcome, TSubmitOutcome::soQueueFull);
  store->MarkRunning("a");
  EXPECT_EQ(store->Submit("c", {"QQ/"}).Outcome, TSubmitOutcome::soAccepted);
}

// With MaxJobs 3, accepting "f4" makes five jobs (w, f1, f2, f3, f4), so two must go. The two
// oldest finished ones, f1 and f2, are dropped, while the waiting "w" stays even though it is the
// oldest of all.
TEST_F(JobStoreTest, FinishedJobsAreKeptForTheAgeOrCountLimitButWaitingOnesAlways) {
  TJobStoreLimits limits;
  limits.MaxJobs = 3;
  limits.MaxAge = 24h;
  auto store = Open(limits);
  for (const char* id : {"w", "f1", "f2", "f3"}) {
    ASSERT_EQ(store->Submit(id, {"QQ/"}).Outcome, TSubmitOutcome::soAccepted);
    if (std::string(id) != "w") {
      store->MarkRunning(id);
      store->Finish(id, true, "");
    }
  }
  // Four jobs, three allowed: the oldest finished one goes with the next acceptance.
  ASSERT_EQ(store->Submit("f4", {"QQ/"}).Outcome, TSubmitOutcome::soAccepted);
  EXPECT_TRUE(store->Find("w").has_value());
  EXPECT_FALSE(store->Find("f1").has_value());
  EXPECT_FALSE(store->Find("f2").has_value());
  EXPECT_TRUE(store->Find("f3").has_value());
  // Advancing 25 hours passes the 24-hour MaxAge, so on reopen the finished f3 is dropped. w and
  // f4 are still queued and are kept regardless of age.
  clock_.Advance(25h);
  store.reset();
  store = Open(limits);
  EXPECT_TRUE(store->Find("w").has_value());
  EXPECT_FALSE(store->Find("f3").has_value());
  EXPECT_TRUE(store->Find("f4").has_value());  // still waiting: kept
}

// A folder outcome is stored with its file name and answer, and because Ok is false it reloads as
// jsFailed. Its id fails IsValidJobId, so no Submit can take it, and recording the same outcome a
// second time gets a different id.
TEST_F(JobStoreTest, FolderFilesAreListedWithIdsNoSubmissionCanTake) {
  auto store = Open();
  TFolderOutcome outcome;
  outcome.File = "r1.txt";
  outcome.Ok = false;
  outcome.Message = "ΧΑΡΤΙ";
  outcome.Answer = "File Text:\r\nCR/1/1,00\r\n\r\n\r\nError:ΧΑΡΤΙ";
  outcome.LineCount = 1;
  outcome.ReceivedAt = clock_.Now();
  outcome.FinishedAt = clock_.Now();
  store->RecordFolder(outcome);
  store.reset();
  store = Open();
  const auto latest = store->Latest(5);
  ASSERT_EQ(latest.size(), 1u);
  EXPECT_EQ(latest[0].Source, TJobSource::jsFolder);
  EXPECT_EQ(latest[0].File, "r1.txt");
  EXPECT_EQ(latest[0].State, TJobState::jsFailed);
  EXPECT_EQ(latest[0].Answer, outcome.Answer);
  EXPECT_FALSE(IsValidJobId(latest[0].Id));
  store->RecordFolder(outcome);
  EXPECT_NE(store->Latest(5)[0].Id, latest[0].Id);
}

TEST_F(JobStoreTest, WaitFinishedReturnsWhenTheJobEnds) {
  auto store = Open();
  ASSERT_EQ(store->Submit("w", {"QQ/"}).Outcome, TSubmitOutcome::soAccepted);
  // While the job is still queued, a 10 ms wait returns the job as it stands (jsQueued) rather
  // than nothing. Only an unknown id gives nullopt.
  EXPECT_EQ(store->WaitFinished("w", 10ms)->State, TJobState::jsQueued);
  // The worker thread finishes the job while the main thread waits, so the 20 s wait ends with the
  // jsFailed job that Finish recorded.
  std::thread worker([&] {
    store->MarkRunning("w");
    store->Finish("w", false, "ΛΑΘΟΣ");
  });
  const auto job = store->WaitFinished("w", 20s);
  worker.join();
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->State, TJobState::jsFailed);
  EXPECT_FALSE(store->WaitFinished("unknown", 10ms).has_value());
}

}  // namespace
}  // namespace meridox::jobs
