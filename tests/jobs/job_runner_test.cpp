// Submitted jobs in the worker: run at once, once, in arrival order with folder files,
// through the same status check and checks as command files.
#include "jobs/job_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "jobs/command_file.h"
#include "jobs/job_store.h"
#include "jobs_fixture.h"
#include "platform/utf8_path.h"

namespace meridox::jobs::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kSaleLineId = 10004;
constexpr std::uint32_t kStatusId = 20000;

class JobRunner : public JobsTest {
 protected:
  std::unique_ptr<TJobStore> OpenStore() {
    return std::make_unique<TJobStore>(platform::Utf8FromPath(dir_.path() / "Api.jobs"),
                                       platform::SystemClock());
  }
};

TEST_F(JobRunner, AJobWakesTheWorkerAtOnceAndRunsOnce) {
  TManagerOptions options = FastOptions();
  options.Period = 60s;  // only the wake-up can start a pass in time
  auto manager = MakeManager(options);
  auto store = OpenStore();
  AttachJobStore(*manager, *store);
  manager->Start();
  const std::vector<std::string> lines{"SL/COLA//1/1,00/1", "", "CR/1/1,00"};
  ASSERT_EQ(store->Submit("A-1", lines).Outcome, TSubmitOutcome::soAccepted);
  const auto job = store->WaitFinished("A-1", 20s);
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->State, TJobState::jsDone) << job->Message;
  EXPECT_EQ(job->ConfirmedLines, 2);
  EXPECT_EQ(job->Answer, "OK");
  EXPECT_EQ(Sent(kSaleLineId).size(), 2u);
  // Again with the same id: the existing job, nothing sent.
  EXPECT_EQ(store->Submit("A-1", lines).Outcome, TSubmitOutcome::soExisting);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Sent(kSaleLineId).size(), 2u);
  manager->Terminate();
  manager->WaitFor();
}

TEST_F(JobRunner, ARefusedLineFailsTheJobWithTheEcrTextAndConfirmedLines) {
  auto manager = MakeManager();
  auto store = OpenStore();
  AttachJobStore(*manager, *store);
  manager->SetReceiptsDir("");
  manager->Start();
  // A payment with no receipt open: the simulated register refuses it.
  ASSERT_EQ(store->Submit("B-1", {"QQ/", "CR/1/1,00"}).Outcome, TSubmitOutcome::soAccepted);
  const auto job = store->WaitFinished("B-1", 20s);
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->State, TJobState::jsFailed);
  EXPECT_EQ(job->ConfirmedLines, 1);
  EXPECT_NE(job->Message.find("ΑΠΟΔΕΙΞΗ"), std::string::npos) << job->Message;
  EXPECT_EQ(job->Answer, FailureAnswer(job->Lines, job->Message));
  manager->Terminate();
  manager->WaitFor();
}

TEST_F(JobRunner, ASilentEcrLeavesTheJobQueuedWithNothingSent) {
  auto manager = MakeManager();
  auto store = OpenStore();
  sim_.Stop();
  ASSERT_EQ(store->Submit("C-1", {"QQ/"}).Outcome, TSubmitOutcome::soAccepted);
  RunPassWithJobs(*manager, store.get(), {});
  EXPECT_EQ(store->Find("C-1")->State, TJobState::jsQueued);
  EXPECT_EQ(store->Waiting(), 1u);
}

TEST_F(JobRunner, FolderFilesAndJobsRunInArrivalOrderAndFilesAreListed) {
  auto manager = MakeManager();
  auto store = OpenStore();
  AttachJobStore(*manager, *store);
  // The file was written before the job arrived, so it goes first.
  const std::string path = PutFile("first.txt", "SL/FILE//1/1,00/1\r\nCR/1/1,00\r\n");
  fs::last_write_time(platform::PathFromUtf8(path),
                      fs::file_time_type::clock::now() - std::chrono::seconds(5));
  ASSERT_EQ(store->Submit("late", {"SL/JOB//1/1,00/1", "CR/1/1,00"}).Outcome,
            TSubmitOutcome::soAccepted);
  RunPassWithJobs(*manager, store.get(), [&] { Pass(*manager); });
  const auto sales = Sent(kSaleLineId);
  ASSERT_EQ(sales.size(), 4u);
  EXPECT_EQ(AnswersOf("first").size(), 1u);
  EXPECT_EQ(store->Find("late")->State, TJobState::jsDone);
  const auto latest = store->Latest(5);
  ASSERT_EQ(latest.size(), 2u);
  EXPECT_EQ(latest[0].Id, "late");
  EXPECT_EQ(latest[1].Source, TJobSource::jsFolder);
  EXPECT_EQ(latest[1].File, "first.txt");
  EXPECT_EQ(latest[1].State, TJobState::jsDone);
  EXPECT_EQ(latest[1].LineCount, 2);
  // The status check runs before the file and before the job.
  EXPECT_GE(Sent(kStatusId).size(), 2u);
  // The file's sale went out before the job's: compare the item texts in the order sent.
  const auto requests = sim_.Requests();
  std::vector<std::string> order;
  for (const auto& r : requests) {
    if (r.command_id != kSaleLineId)
      continue;
    const std::string payload(r.payload.begin(), r.payload.end());
    if (payload.find("FILE") != std::string::npos)
      order.push_back("file");
    if (payload.find("JOB") != std::string::npos)
      order.push_back("job");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"file", "job"}));
}

struct ListedFileCase {
  const char* name;
  std::string text;
  // Its writer takes the file away while it runs (Linux lets it; Windows refuses while the
  // worker holds the file): the listing must not need to read it again.
  bool removed_while_running;
  TJobState state;
  int confirmed;
};

class JobRunnerListedFile : public JobRunner,
                            public ::testing::WithParamInterface<ListedFileCase> {};

TEST_P(JobRunnerListedFile, IsListedWithTheLinesTheWorkerReadAndTheAnswerItWrote) {
  const ListedFileCase& tested = GetParam();
  std::string path;
  TManagerOptions options = FastOptions();
  options.OnLineStep = [&](TLineStep step, int line) {
    if (tested.removed_while_running && step == TLineStep::lsIntentRecorded && line == 1) {
      std::error_code ignored;
      fs::remove(platform::PathFromUtf8(path), ignored);
    }
  };
  auto manager = MakeManager(options);
  auto store = OpenStore();
  AttachJobStore(*manager, *store);
  path = PutFile("listed.txt", tested.text);
  RunPassWithJobs(*manager, store.get(), [&] { Pass(*manager); });
  const std::vector<std::string> answers = AnswersOf("listed");
  ASSERT_EQ(answers.size(), 1u);
  const auto latest = store->Latest(5);
  ASSERT_EQ(latest.size(), 1u);
  EXPECT_EQ(latest[0].Source, TJobSource::jsFolder);
  EXPECT_EQ(latest[0].File, "listed.txt");
  EXPECT_EQ(latest[0].State, tested.state);
  EXPECT_EQ(latest[0].LineCount, 2);
  EXPECT_EQ(latest[0].ConfirmedLines, tested.confirmed);
  // The answer file ends its last line as it ends the others.
  EXPECT_EQ(latest[0].Answer + "\r\n", answers[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Files, JobRunnerListedFile,
    ::testing::Values(
        ListedFileCase{"Kept", "SL/KEPT//1/1,00/1\r\nCR/1/1,00\r\n", false, TJobState::jsDone, 2},
        ListedFileCase{"RemovedWhileItRuns", "SL/GONE//1/1,00/1\r\nCR/1/1,00\r\n", true,
                       TJobState::jsDone, 2},
        // A payment with no receipt open: refused after the first line.
        ListedFileCase{"Refused", "QQ/\r\nCR/1/1,00\r\n", false, TJobState::jsFailed, 1}),
    CaseName<ListedFileCase>);

}  // namespace
}  // namespace meridox::jobs::testing
