// The record format of the execution journal and the job store. Files written by earlier
// versions must stay readable, so the bytes are pinned (checksums from zlib's CRC-32).
#include "jobs/record_line.h"

#include <gtest/gtest.h>

namespace meridox::jobs {
namespace {

struct SealCase {
  const char* name;
  std::vector<std::string> fields;
  std::string sealed;
};

class RecordLine : public ::testing::TestWithParam<SealCase> {};

TEST_P(RecordLine, SealsToTheStoredBytesAndOpensBack) {
  const SealCase& c = GetParam();
  EXPECT_EQ(SealRecord(c.fields), c.sealed);
  const std::string line = c.sealed.substr(0, c.sealed.size() - 1);  // without its line end
  EXPECT_EQ(OpenRecord(line), c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordLine,
    ::testing::Values(
        SealCase{"Plain", {"B", "/in/a.txt", "5", "7", "9"}, "B\t/in/a.txt\t5\t7\t9\t6BAE6AE2\n"},
        // Only the characters that would break a record are escaped.
        SealCase{"Escaped",
                 {"F", "/in/a%b.txt", "0", "line\r\nend\tx"},
                 "F\t/in/a%25b.txt\t0\tline%0D%0Aend%09x\t103D693B\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(RecordLine, ATornOrDamagedRecordIsNotOpened) {
  EXPECT_FALSE(OpenRecord("B\t/in/a.txt\t5\t7\t9\t6BAE6AE3").has_value());  // checksum
  EXPECT_FALSE(OpenRecord("B\t/in/a.txt\t5\t7\t8\t6BAE6AE2").has_value());  // a field
  EXPECT_FALSE(OpenRecord("B\t/in/a.txt\t5\t7\t9\t6BAE6A").has_value());    // torn
  EXPECT_FALSE(OpenRecord("no tab at all").has_value());
}

TEST(RecordLine, AFieldIsANumberOnlyWhole) {
  int value = 0;
  EXPECT_TRUE(ParseField("42", value));
  EXPECT_EQ(value, 42);
  EXPECT_FALSE(ParseField("42x", value));
  EXPECT_FALSE(ParseField("", value));
}

}  // namespace
}  // namespace meridox::jobs
