// [Bridge] VoidOnError: a command file that fails after some of its lines reached the ECR
// voids the receipt they opened, so the next file does not join it; off, the receipt stays
// open as it always has.
#include <gtest/gtest.h>

#include "jobs_fixture.h"

namespace meridox::jobs::testing {
namespace {

constexpr std::uint32_t kSale = 10004;
const std::string kRefusal = "ΑΡΝΗΣΗ ΕΝΤΟΛΗΣ";

// The receipts on the paper roll, each as the text of its lines.
std::vector<std::string> Receipts(const std::vector<std::string>& lines) {
  std::vector<std::string> receipts;
  for (const std::string& line : lines) {
    if (line.find("ΑΠΟΔΕΙΞΗ ΛΙΑΝΙΚΗΣ") != std::string::npos)
      receipts.emplace_back();
    if (!receipts.empty())
      receipts.back() += line + "\n";
  }
  return receipts;
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct VoidCase {
  std::string name;
  bool void_on_error;
  std::string failing_file;
  int refused_from;        // the first refused sale request (1-based)
  int refused_times;       // how many sale requests in a row are refused
  std::string suffix;      // what the failure message ends with after the refusal
  std::size_t sales_sent;  // sale-channel requests of the failing file (the void included)
  bool mixed;              // a receipt on the roll holds items of both files
};

const VoidCase kVoidCases[] = {
    {"OffLeavesTheReceiptOpen", false, "SL/ΚΑΦΕΣ//1/2,00/1\r\nSL/ΤΟΣΤ//1/2,00/1\r\n", 2, 1, "", 2,
     true},
    {"OnVoidsTheReceipt", true, "SL/ΚΑΦΕΣ//1/2,00/1\r\nSL/ΤΟΣΤ//1/2,00/1\r\n", 2, 1,
     "; Receipt Voided", 3, false},
    {"OnReportsAVoidThatFailed", true, "SL/ΚΑΦΕΣ//1/2,00/1\r\nSL/ΤΟΣΤ//1/2,00/1\r\n", 2, 2,
     "; All Void Error: " + kRefusal, 3, true},
    {"OnSendsNoVoidWhenNoLineWasAccepted", true, "SL/ΚΑΦΕΣ//1/2,00/1\r\n", 1, 1, "", 1, false},
};

class VoidOnError : public JobsTest, public ::testing::WithParamInterface<VoidCase> {};

TEST_P(VoidOnError, TheFailedFilesReceiptIsVoidedOnlyWhenAskedFor) {
  const VoidCase& c = GetParam();
  auto manager = MakeManager();
  manager->SetVoidOnError(c.void_on_error);
  sim_.AddFault({.kind = ecrsim::FaultKind::kRefuse,
                 .command_id = kSale,
                 .nth = c.refused_from,
                 .times = c.refused_times,
                 .text = kRefusal});
  PutFile("first.txt", c.failing_file);
  Pass(*manager);
  const auto first = AnswersOf("first");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0].ends_with("Error:" + kRefusal + c.suffix + "\r\n")) << first[0];
  EXPECT_EQ(Sent(kSale).size(), c.sales_sent);

  PutFile("second.txt", "SL/ΝΕΡΟ//1/3,00/1\r\nCR/1/3,00\r\n");
  Pass(*manager);
  const auto second = AnswersOf("second");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0], "OK\r\n");

  // No receipt on the roll carries items of both files once the bridge has voided.
  const auto receipts = Receipts(sim_.Paper().Lines());
  bool mixed = false;
  for (const std::string& receipt : receipts)
    mixed = mixed || (Holds(receipt, "ΚΑΦΕΣ") && Holds(receipt, "ΝΕΡΟ"));
  EXPECT_EQ(mixed, c.mixed);
  if (c.suffix == "; Receipt Voided") {
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_TRUE(Holds(receipts[0], "ΑΚΥΡΩΣΗ ΑΠΟΔΕΙΞΗΣ"));
    EXPECT_EQ(sim_.State().day_sales, 300);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, VoidOnError, ::testing::ValuesIn(kVoidCases),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace meridox::jobs::testing
