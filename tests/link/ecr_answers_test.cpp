// The answers to the status, end-of-day and properties queries, read from literal bytes.
#include "link/ecr_answers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "case_name.h"
#include "codec/field_codec.h"

namespace meridox::link {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::CaseName;

// length is the received count as the link reports it; -1 means nothing has been received yet.
struct AnswerDataCase {
  const char* name;
  Bytes buffer;
  std::int32_t length;
  Bytes expected;
};

class AnswerDataTest : public ::testing::TestWithParam<AnswerDataCase> {};

// AnswerData yields the first min(length, buffer size) bytes, and nothing when length is 0 or
// less. For example, {1,2,3} with length 5 gives 3 bytes, and with length -1 gives none.
TEST_P(AnswerDataTest, IsTheReceivedLengthCutToTheBuffer) {
  const AnswerDataCase& c = GetParam();
  const std::span<const std::uint8_t> data = AnswerData(c.buffer, c.length);
  EXPECT_EQ(Bytes(data.begin(), data.end()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, AnswerDataTest,
    ::testing::Values(AnswerDataCase{"shorter_than_buffer", {1, 2, 3}, 2, {1, 2}},
                      AnswerDataCase{"whole_buffer", {1, 2, 3}, 3, {1, 2, 3}},
                      AnswerDataCase{"longer_than_buffer", {1, 2, 3}, 5, {1, 2, 3}},
                      AnswerDataCase{"zero", {1, 2, 3}, 0, {}},
                      AnswerDataCase{"no_answer_yet", {1, 2, 3}, -1, {}},
                      AnswerDataCase{"empty_buffer", {}, 4, {}}),
    CaseName<AnswerDataCase>);

// read is false when the answer has fewer than two bytes; flags and error_text are then not
// checked.
struct StatusCase {
  const char* name;
  Bytes data;
  bool read;  // false: too short to hold the word
  std::int32_t flags;
  std::string error_text;
};

class StatusWordTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusWordTest, ReadsTheWordAndTheErrorText) {
  const StatusCase& c = GetParam();
  // The codec turns the single-byte error text into UTF-8.
  const codec::TccEncode codec;
  const std::optional<TEcrStatusWord> word = ReadStatusWord(c.data, codec);
  ASSERT_EQ(word.has_value(), c.read);
  if (!word)
    return;
  // The flags are the first two bytes, high byte first, read as unsigned. {0x01,0x02} gives 258,
  // and {0x80,0x01} gives 32769, not a negative number.
  EXPECT_EQ(word->Flags, c.flags);
  // Text is read only when bit 8 is set, as in 8 and in 12 (8 + 4). In all other cases the
  // trailing bytes are ignored.
  EXPECT_EQ(word->ErrorText, c.error_text);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StatusWordTest,
    ::testing::Values(StatusCase{"empty", {}, false, 0, ""},
                      StatusCase{"one_byte", {0x00}, false, 0, ""},
                      StatusCase{"nothing_to_do", {0x00, 0x00}, true, 0, ""},
                      StatusCase{"all_follow_ups", {0x00, 0x07}, true, 7, ""},
                      StatusCase{"high_byte_counts", {0x01, 0x02}, true, 258, ""},
                      // The top bit is a flag like any other, not a sign.
                      StatusCase{"top_bit_set", {0x80, 0x01}, true, 32769, ""},
                      // Without the error bit the bytes after the word are no text.
                      StatusCase{"bytes_without_error_bit", {0x00, 0x01, 0x41}, true, 1, ""},
                      StatusCase{"error_without_text", {0x00, 0x08}, true, 8, ""},
                      StatusCase{"error_with_latin_text", {0x00, 0x08, 0x41, 0x42}, true, 8, "AB"},
                      StatusCase{"error_with_greek_text",
                                 {0x00, 0x0C, 0xCA, 0xE1, 0xEB, 0xDE},
                                 true,
                                 12,
                                 "\u039A\u03B1\u03BB\u03AE"}),
    CaseName<StatusCase>);

struct EndDailyCase {
  const char* name;
  Bytes data;
  int status;
  int count;
};

class EndDailyAnswerTest : public ::testing::TestWithParam<EndDailyCase> {};

// The first byte is the status and the second the count, both unsigned (0xFF reads 255). A missing
// byte reads as 0, and bytes after the second are ignored.
TEST_P(EndDailyAnswerTest, ReadsStatusAndCount) {
  const EndDailyCase& c = GetParam();
  const TEndDailyAnswer answer = ReadEndDailyAnswer(c.data);
  EXPECT_EQ(answer.Status, c.status);
  EXPECT_EQ(answer.Count, c.count);
}

INSTANTIATE_TEST_SUITE_P(Answers, EndDailyAnswerTest,
                         ::testing::Values(EndDailyCase{"empty", {}, 0, 0},
                                           EndDailyCase{"status_only", {0x01}, 1, 0},
                                           EndDailyCase{"both", {0x02, 0x03}, 2, 3},
                                           EndDailyCase{"unsigned_bytes", {0xFF, 0x80}, 255, 128},
                                           EndDailyCase{"longer", {0x01, 0x02, 0x09}, 1, 2}),
                         CaseName<EndDailyCase>);

// FisCode "ABC12345678", machine 7, clerk 5, password 1234, host 10.0.0.5, status 2,
// port 23 8C (9100), machine type 3.
const Bytes kProperties{'A',  'B',  'C',  '1',  '2',  '3',  '4',  '5',  '6',
                        '7',  '8',  0x00, 0x07, 0x05, 0x00, 0x00, 0x04, 0xD2,
                        0x0A, 0x00, 0x00, 0x05, 0x02, 0x23, 0x8C, 0x03};

// Returns the first n bytes of the full answer; n must be at most its 26 bytes.
Bytes Cut(std::size_t n) {
  return Bytes(kProperties.begin(), kProperties.begin() + static_cast<long>(n));
}

// Bytes 23 and 24 hold the port, high byte first. 0x23,0x8C gives 9100, and 0xFF,0xFF gives 65535,
// which shows the port is read unsigned.
Bytes WithPort(std::uint8_t high, std::uint8_t low) {
  Bytes b = kProperties;
  b[23] = high;
  b[24] = low;
  return b;
}

// result is what ReadEcrProperties returns; the other fields are the record's values after the
// call.
struct PropertiesCase {
  const char* name;
  Bytes data;
  bool result;
  // The fields after the call, starting from a record whose numbers are all 9 and whose
  // texts are all "old".
  std::string fis_code;
  std::int32_t machine_id;
  std::int32_t clerk;
  std::int32_t password;
  std::string host;
  std::int32_t status;
  std::int32_t port;
  std::int32_t machine_type;
};

class EcrPropertiesTest : public ::testing::TestWithParam<PropertiesCase> {};

TEST_P(EcrPropertiesTest, ReadsTheFieldsThatFit) {
  const PropertiesCase& c = GetParam();
  TEcrProperties p;
  // Seeding every field with "old" or 9 shows which fields the call overwrites, which it clears
  // and which it leaves alone.
  p.FisCode = p.FisidNo = p.host = "old";
  p.MachineId = p.ClerkID = p.PassWord = p.port = p.Status = p.MachineType = p.LineBit = 9;
  // Only the full 26 bytes give true. Cut(25) already holds the port, yet it still fails for lack
  // of the machine type.
  EXPECT_EQ(ReadEcrProperties(c.data, p), c.result);
  EXPECT_EQ(p.FisCode, c.fis_code);
  // FisidNo is emptied in every case, short or whole.
  EXPECT_EQ(p.FisidNo, "");
  EXPECT_EQ(p.MachineId, c.machine_id);
  EXPECT_EQ(p.ClerkID, c.clerk);
  EXPECT_EQ(p.PassWord, c.password);
  EXPECT_EQ(p.host, c.host);
  EXPECT_EQ(p.Status, c.status);
  EXPECT_EQ(p.port, c.port);
  EXPECT_EQ(p.MachineType, c.machine_type);
  EXPECT_EQ(p.LineBit, 9);  // not in the answer
}

// With 19 bytes nothing is read: machine, clerk, password, port and host are cleared while the fis
// code, status and machine type keep their old values. With 20 bytes the fis code and bytes 12 to
// 17 are read, but the host in bytes 18 to 21 is not complete.
INSTANTIATE_TEST_SUITE_P(
    Answers, EcrPropertiesTest,
    ::testing::Values(PropertiesCase{"whole", kProperties, true, "ABC12345678", 7, 5, 1234,
                                     "10.0.0.5", 2, 9100, 3},
                      PropertiesCase{"port_65535", WithPort(0xFF, 0xFF), true, "ABC12345678", 7, 5,
                                     1234, "10.0.0.5", 2, 65535, 3},
                      // Too short for the query to count: only the cleared fields change.
                      PropertiesCase{"short_19", Cut(19), false, "old", 0, 0, 0, "", 9, 0, 9},
                      PropertiesCase{"ends_in_host", Cut(20), false, "ABC12345678", 7, 5, 1234, "",
                                     9, 0, 9},
                      PropertiesCase{"ends_in_port", Cut(24), false, "ABC12345678", 7, 5, 1234,
                                     "10.0.0.5", 2, 0, 9},
                      PropertiesCase{"no_machine_type", Cut(25), false, "ABC12345678", 7, 5, 1234,
                                     "10.0.0.5", 2, 9100, 9}),
    CaseName<PropertiesCase>);

}  // namespace
}  // namespace meridox::link
