// What the POS is told must be what happened on the ECR: a line whose number is too wide
// for its binary field is refused before anything of it goes out (the ECR would otherwise
// print department 0, price 0 or table 0 and the POS be told "OK"), and a failed exchange
// is answered with what failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/command_file.h"
#include "jobs_fixture.h"

namespace meridox::jobs::testing {
namespace {

struct WideLine {
  const char* name;
  std::string line;
};

class TooWideNumber : public JobsTest, public ::testing::WithParamInterface<WideLine> {};

TEST_P(TooWideNumber, FailsTheFileWithPackDataErrorAndNothingOfTheLineReachesTheEcr) {
  const WideLine& c = GetParam();
  auto manager = MakeManager();
  PutFile("wide.txt", "QQ\r\n" + c.line + "\r\nHL/A\r\n");
  Pass(*manager);
  // The status query and the drawer of the first line; nothing of the failing line nor
  // of the one after it.
  EXPECT_EQ(SentIds(), (std::vector<std::uint32_t>{20000, 10012})) << c.line;
  EXPECT_EQ(
      AnswersOf("wide"),
      std::vector<std::string>{FailureAnswer({"QQ", c.line, "HL/A"}, "Pack Data Error") + "\r\n"});
}

INSTANTIATE_TEST_SUITE_P(Fields, TooWideNumber,
                         ::testing::Values(WideLine{"department", "SL/A//1/1,00/300"},
                                           WideLine{"price", "SL/A//1/99999999999/1"},
                                           WideLine{"quantity", "RF/A//2000000000/1,00/1"},
                                           WideLine{"discount", "DE/99999999999"},
                                           WideLine{"subtotal_discount", "T%/99999999"},
                                           WideLine{"payment", "CR/1/99999999999"},
                                           WideLine{"table", "TBL/70000"},
                                           WideLine{"table_transfer", "TTR/1/70000"},
                                           WideLine{"clerk", "11/70000/1"},
                                           WideLine{"password", "11/1/99999999999"}),
                         [](const auto& p) { return std::string(p.param.name); });

// The answer names what failed, never the notice of a retry.
TEST_F(JobsTest, AConnectionDroppedByTheEcrIsAnsweredLostConnection) {
  sim_.AddFault({.kind = ecrsim::FaultKind::kCloseConnection, .command_id = 10004});
  auto manager = MakeManager();
  PutFile("drop.txt", "SL/A//1/1,00/1\r\n");
  Pass(*manager);
  EXPECT_EQ(AnswersOf("drop"), std::vector<std::string>{
                                   FailureAnswer({"SL/A//1/1,00/1"}, "Lost Connection") + "\r\n"});
}

}  // namespace
}  // namespace meridox::jobs::testing
