/*
 * Tests TPacker, which turns a line split by TCommand::FetchCommand into TPackedData requests,
 * each a command number and the bytes written through the codec. The scenario suite feeds several
 * lines to one packer, so the sale number in the first byte of each 10004 request runs on across
 * lines, and SaleNum is checked at the end. Further suites check the following: numbers too wide
 * for their binary fields fail the line, the sale number wraps, the clerk login round-trips,
 * direct Pack calls reset their output, and ParseFloat and ParseInt follow the mark set by
 * SetDecimalType. In the expected hex, a run such as 00*34 stands for 34 copies of one byte.
 */
#include "packing/packer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/field_codec.h"
#include "hex_bytes.h"
#include "packing/command.h"

namespace meridox::packing {
namespace {

using testing::Hex;
using testing::ToHex;

// One expected request: its command number and its bytes as hex text for Hex.
struct Request {
  std::uint32_t command;
  const char* hex;
};

// One input line, the result PackData must return for it, and every request it must leave, in
// order; a failing line expects none.
struct Step {
  std::string line;
  bool ok;
  std::vector<Request> requests;
};

// Lines packed one after the other by one packer, so sale numbers run on across them.
struct Scenario {
  const char* name;
  // Set on the packer before the first step; it decides whether the comma or the dot is the
  // decimal mark.
  TDecimalType decimal;
  std::vector<Step> steps;
  // What SaleNum must read after the last step: 0 when no step took a number, otherwise one past
  // the last number taken, so Receipt's nine numbered requests end at 10.
  std::uint8_t sale_num_after;
};

// Builds long item and text fields; a count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

// The payment lines also fix the fallbacks. A type that is not a whole number (x, 3,0) writes 01,
// and -1 writes 81, its sign in the top bit as DE/-0,50 shows with 80 00 00 00 32. Every ER line
// writes type 01 and a zero amount and keeps only its text. Payment texts are upper-cased and cut
// to 16 bytes.
class PackerScenarioTest : public ::testing::TestWithParam<Scenario> {};

// Greek letters take one byte each, and names are cut to 38 characters. A 14-digit barcode fills
// its seven bytes two digits per byte. CM packs three 22-byte lines padded with spaces, HL three
// 32-byte lines padded with zeros, and both drop a fourth field. INV writes six zero bytes and
// then eight fields of widths 9, 40, 40, 40, 40, 30, 30 and 10, 245 bytes in all.
TEST_P(PackerScenarioTest, PacksEveryLineByteExact) {
  const Scenario& s = GetParam();
  const codec::TccEncode codec;
  TPacker packer(codec);
  packer.SetDecimalType(s.decimal);
  // TBL, TCL and TMP write one big-endian two-byte number (300 as 01 2C), and TTR two of them. The
  // clerk line writes a two-byte clerk and a four-byte password (123456 as 00 01 E2 40). Missing,
  // empty or non-whole fields write zero. ZZ and XX/1 give one request with command 0, while
  // UNSUPPORT and " ZZ" succeed with none.
  for (const Step& step : s.steps) {
    const TCommandData command = TCommand::FetchCommand(step.line, "/");
    // Left-overs of an earlier call must never survive.
    TPackedDatas packed{TPackedData{99, {1, 2, 3}}};
    EXPECT_EQ(packer.PackData(command, packed), step.ok) << step.line;
    // An assertion, so a wrong count ends the test before the loop indexes past either list.
    ASSERT_EQ(packed.size(), step.requests.size()) << step.line;
    for (std::size_t i = 0; i < packed.size(); ++i) {
      EXPECT_EQ(packed[i].Command, step.requests[i].command) << step.line << " #" << i;
      // Compared as hex text so a mismatch prints both byte strings readably.
      EXPECT_EQ(ToHex(packed[i].Data), ToHex(Hex(step.requests[i].hex))) << step.line << " #" << i;
    }
  }
  EXPECT_EQ(packer.SaleNum(), s.sale_num_after);
}

// Under the comma, 1,5 and 2,30 in CommaNumbers fill quantity and price, while 1.5, 2.30, 0.50 and
// the grouped 1.000,00 leave those fields zero.
constexpr TDecimalType kComma = TDecimalType::dtComma;
// Under the dot the roles swap: 1.5 and 2.30 fill the fields and 0,50 writes zero, yet 1.000,00
// still leaves the price zero.
constexpr TDecimalType kDot = TDecimalType::dtDot;

// Each test is named after its scenario. In Receipt, SL, DE and D% take numbers 1 to 3, TE and T%
// send two requests each and take two numbers, and the failing CR//5,00 takes none. Amounts are
// scaled by 100 (1,20 becomes 120, 0x78) and quantities by 1000 (2 becomes 2000, 0x07D0). DE/0,375
// rounds to 38 and DE/0,125 to 12.
INSTANTIATE_TEST_SUITE_P(
    Lines, PackerScenarioTest,
    ::testing::Values(
        Scenario{"Receipt",
                 kComma,
                 {
                     {"SL/COLA//2/1,20/5",
                      true,
                      {{10004,
                        "01 53 00 00 00 00 01 00 00 00 07 D0 00 00 00 00 78 43 4F 4C 41 00*34 "
                        "00*7 00 00 00 00 78 05 00 00"}}},
                     {"DE/0,50", true, {{10004, "02 44 00 00 00 00 32"}}},
                     {"D%/10", true, {{10004, "03 4D 00 00 03 E8"}}},
                     {"TE/1,00", true, {{10004, "04 42"}, {10004, "05 44 00 00 00 00 64"}}},
                     {"T%/5", true, {{10004, "06 42"}, {10004, "07 4D 00 00 01 F4"}}},
                     // A payment without a type fails and takes no number.
                     {"CR//5,00", false, {}},
                     {"CR/1/5,00", true, {{10004, "08 46 01 00 00 00 01 F4 00*16"}}},
                     {"ER", true, {{10004, "09 46 01 00*5 00*16"}}},
                 },
                 10},
        Scenario{"RefundAndVoid",
                 kComma,
                 {
                     {"RF/COLA//1/1/1",
                      true,
                      {{10004,
                        "01 52 00 00 00 00 01 00 00 00 03 E8 00 00 00 00 64 43 4F 4C 41 00*34 "
                        "00*7 00 00 00 00 64 01 00 00"}}},
                     {"CL", true, {{10004, "02 43"}}},
                     {"CL/x/y", true, {{10004, "03 43"}}},
                 },
                 4},
        Scenario{
            "PaymentTypes",
            kComma,
            {
                {"CR/7/10,00", true, {{10004, "01 46 05 00 00 00 03 E8 00*16"}}},
                {"CR/2/10,00", true, {{10004, "02 46 04 00 00 00 03 E8 00*16"}}},
                {"CR/x/10,00", true, {{10004, "03 46 01 00 00 00 03 E8 00*16"}}},
                {"CR/5/10,00", true, {{10004, "04 46 05 00 00 00 03 E8 00*16"}}},
                {"CR/0/10,00", true, {{10004, "05 46 00 00 00 00 03 E8 00*16"}}},
                {"CR/3,0/1", true, {{10004, "06 46 01 00 00 00 00 64 00*16"}}},
                {"CR/-1/1,00", true, {{10004, "07 46 81 00 00 00 00 64 00*16"}}},
                {"CR/1/5,00/visa", true, {{10004, "08 46 01 00 00 00 01 F4 56 49 53 41 00*12"}}},
                {"CR/1/1/VISA electron card",
                 true,
                 {{10004,
                   "09 46 01 00 00 00 00 64 56 49 53 41 20 45 4C 45 43 54 52 4F 4E 20 43 41"}}},
                {"CR", false, {}},
                {"CR/", false, {}},
                {"ER/3/99,00/card", true, {{10004, "0A 46 01 00*5 43 41 52 44 00*12"}}},
                {"ER/3/99,00/card/more", true, {{10004, "0B 46 01 00*5 43 41 52 44 00*12"}}},
                {"ER/x", true, {{10004, "0C 46 01 00*5 00*16"}}},
            },
            13},
        Scenario{"CommaNumbers",
                 kComma,
                 {
                     {"SL/X//1,5/2,30/1",
                      true,
                      {{10004,
                        "01 53 00 00 00 00 01 00 00 00 05 DC 00 00 00 00 E6 58 00*37 00*7 "
                        "00 00 00 00 E6 01 00 00"}}},
                     {"SL/X//1.5/2.30/1",
                      true,
                      {{10004, "02 53 00 00 00 00 02 00*5 00*5 58 00*37 00*7 00*5 01 00 00"}}},
                     {"SL/X//1/1.000,00/1",
                      true,
                      {{10004,
                        "03 53 00 00 00 00 03 00 00 00 03 E8 00*5 58 00*37 00*7 00*5 01 "
                        "00 00"}}},
                     {"DE/0.50", true, {{10004, "04 44 00*5"}}},
                     {"DE/-0,50", true, {{10004, "05 44 80 00 00 00 32"}}},
                     {"D%/12,34", true, {{10004, "06 4D 00 00 04 D2"}}},
                     {"SL/X//x/y/1,0",
                      true,
                      {{10004, "07 53 00 00 00 00 07 00*5 00*5 58 00*37 00*7 00*5 00 00 00"}}},
                     // Rounded to the field's two decimals, ties to even.
                     {"DE/0,375", true, {{10004, "08 44 00 00 00 00 26"}}},
                     {"DE/0,125", true, {{10004, "09 44 00 00 00 00 0C"}}},
                 },
                 10},
        Scenario{"DotNumbers",
                 kDot,
                 {
                     {"SL/X//1,5/2,30/1",
                      true,
                      {{10004, "01 53 00 00 00 00 01 00*5 00*5 58 00*37 00*7 00*5 01 00 00"}}},
                     {"SL/X//1.5/2.30/1",
                      true,
                      {{10004,
                        "02 53 00 00 00 00 02 00 00 00 05 DC 00 00 00 00 E6 58 00*37 00*7 "
                        "00 00 00 00 E6 01 00 00"}}},
                     {"SL/X//1/1.000,00/1",
                      true,
                      {{10004,
                        "03 53 00 00 00 00 03 00 00 00 03 E8 00*5 58 00*37 00*7 00*5 01 "
                        "00 00"}}},
                     {"DE/0.50", true, {{10004, "04 44 00 00 00 00 32"}}},
                     {"DE/0,50", true, {{10004, "05 44 00*5"}}},
                     {"CR/1/5.00", true, {{10004, "06 46 01 00 00 00 01 F4 00*16"}}},
                     {"CR/2.0/5,00", true, {{10004, "07 46 01 00*5 00*16"}}},
                 },
                 8},
        Scenario{"ItemTexts",
                 kComma,
                 {
                     // Kappa, alpha, lambda, eta with tonos in the ECR's code.
                     {"SL/\u039A\u03B1\u03BB\u03AE//1/1/1",
                      true,
                      {{10004,
                        "01 53 00 00 00 00 01 00 00 00 03 E8 00 00 00 00 64 CA E1 EB DE "
                        "00*34 00*7 00 00 00 00 64 01 00 00"}}},
                     // Cut to 38 characters, not bytes: Greek letters take two in UTF-8.
                     {"SL/" + Repeat("\u0391", 40) + "//0/0/0",
                      true,
                      {{10004, "02 53 00 00 00 00 02 00*5 00*5 C1*38 00*7 00*5 00 00 00"}}},
                     {"SL/" + Repeat("A", 37) + "BCD//0/0/0",
                      true,
                      {{10004, "03 53 00 00 00 00 03 00*5 00*5 41*37 42 00*7 00*5 00 00 00"}}},
                     {"SL/X/0012345/0/0/0",
                      true,
                      {{10004,
                        "04 53 00 00 00 00 04 00*5 00*5 58 00*37 00 00 00 0F F1 23 45 "
                        "00*5 00 00 00"}}},
                     {"SL/X/12345678901234/0/0/0",
                      true,
                      {{10004,
                        "05 53 00 00 00 00 05 00*5 00*5 58 00*37 12 34 56 78 90 12 34 "
                        "00*5 00 00 00"}}},
                     {"SL/X/0/0/0/200",
                      true,
                      {{10004, "06 53 00 00 00 00 06 00*5 00*5 58 00*37 00*6 0F 00*5 C8 00 00"}}},
                 },
                 7},
        Scenario{"FreeTextAndTail",
                 kComma,
                 {
                     {"CM/A", true, {{10011, "41 20*65"}}},
                     {"CM/A/B/C/D", true, {{10011, "41 20*21 42 20*21 43 20*21"}}},
                     {"CM/" + Repeat("Z", 25), true, {{10011, "5A*22 20*44"}}},
                     {"CM//" + Repeat("\u03A9", 25), true, {{10011, "20*22 D9*22 20*22"}}},
                     {"CM", true, {{10011, "20*66"}}},
                     {"HL/A", true, {{10013, "41 00*95"}}},
                     {"HL/A/B/C/D", true, {{10013, "41 00*31 42 00*31 43 00*31"}}},
                     {"HL//B", true, {{10013, "00*32 42 00*63"}}},
                     {"HL/" + Repeat("Y", 33), true, {{10013, "59*32 00*64"}}},
                 },
                 0},
        Scenario{"Invoice",
                 kComma,
                 {
                     {"INV/X", true, {{10014, "00*6 58 00*238"}}},
                     {"INV/1/2/3/4/5/6/7/8/9",
                      true,
                      {{10014,
                        "00*6 31 00*8 32 00*39 33 00*39 34 00*39 35 00*39 36 00*29 37 "
                        "00*29 38 00*9"}}},
                     {"INV/" + Repeat("9", 10) + "/" + Repeat("4", 41),
                      true,
                      {{10014, "00*6 39*9 34*40 00*190"}}},
                     {"INV", true, {{10014, "00*245"}}},
                 },
                 0},
        Scenario{"TablesClerkAndOthers",
                 kComma,
                 {
                     {"TBL", true, {{10017, "00 00"}}},
                     {"TBL/12", true, {{10017, "00 0C"}}},
                     {"TCL/300", true, {{10016, "01 2C"}}},
                     {"TMP/x", true, {{10018, "00 00"}}},
                     {"TMP/7", true, {{10018, "00 07"}}},
                     {"TTR/3/7", true, {{10015, "00 03 00 07"}}},
                     {"TTR/3", true, {{10015, "00 03 00 00"}}},
                     {"TTR//7/9", true, {{10015, "00 00 00 07"}}},
                     {"11/2/5", true, {{10002, "00 02 00 00 00 05"}}},
                     {"11/2", true, {{10002, "00 02 00 00 00 00"}}},
                     {"11/3/1,5", true, {{10002, "00 03 00 00 00 00"}}},
                     {"11/1/123456", true, {{10002, "00 01 00 01 E2 40"}}},
                     {"11", true, {{10002, "00*6"}}},
                     {"QQ", true, {{10012, "64"}}},
                     {"QQ/x", true, {{10012, "64"}}},
                     {"CN", true, {{10000, ""}}},
                     {"DN/1", true, {{10001, ""}}},
                     {"ZZ", true, {{0, ""}}},
                     {"XX/1", true, {{0, ""}}},
                     {"UNSUPPORT", true, {}},
                     {" ZZ", true, {}},
                 },
                 0}),
    [](const ::testing::TestParamInfo<Scenario>& p) { return std::string(p.param.name); });

// A number too wide for its binary field fails the whole line: the codec would leave the
// field zero and the ECR would get another line than the one written (department 0,
// price 0 ...). Each case names its field; the widest number that fits stands beside it.
struct WidthCase {
  const char* field;
  std::string line;
  bool ok;
  std::vector<Request> requests;  // when ok
};

// No SetDecimalType call here: the comma is the default, since 1,00 packs as a price of 100.
class TooWideNumberTest : public ::testing::TestWithParam<WidthCase> {};

// TMP/1e10 fails as too wide, so the exponent form is read as a number, unlike x in
// TableNotANumber, which writes zero.
TEST_P(TooWideNumberTest, FailsTheLineAndSendsNothing) {
  const WidthCase& c = GetParam();
  const codec::TccEncode codec;
  TPacker packer(codec);
  // The stray request shows that a failing line leaves the list empty, not holding part of a
  // request.
  TPackedDatas packed{TPackedData{99, {1, 2, 3}}};
  EXPECT_EQ(packer.PackData(TCommand::FetchCommand(c.line, "/"), packed), c.ok) << c.line;
  ASSERT_EQ(packed.size(), c.requests.size()) << c.line;
  for (std::size_t i = 0; i < packed.size(); ++i) {
    EXPECT_EQ(packed[i].Command, c.requests[i].command) << c.line;
    EXPECT_EQ(ToHex(packed[i].Data), ToHex(Hex(c.requests[i].hex))) << c.line;
  }
}

// Price and discount amounts take five bytes of hundredths, so 10995116277,75 is 2^40−1 and ,76
// overflows. A quantity takes five bytes of thousandths: 1099511627 gives 1099511627000 (FF FF FF
// FC F8), while 1099511628 passes 2^40−1. A percent discount takes four bytes, 42949672,95 being
// 2^32−1. Departments take one byte up to 255, tables and clerks two bytes up to 65535, and a
// password goes up to 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Fields, TooWideNumberTest,
    ::testing::Values(
        WidthCase{"Department", "SL/A//1/1,00/300", false, {}},
        WidthCase{"DepartmentWidest",
                  "SL/A//1/1,00/255",
                  true,
                  {{10004,
                    "01 53 00 00 00 00 01 00 00 00 03 E8 00 00 00 00 64 41 00*37 00*7 "
                    "00 00 00 00 64 FF 00 00"}}},
        WidthCase{"DepartmentNegative", "SL/A//1/1,00/-200", false, {}},
        WidthCase{"DepartmentBeyond32Bits", "SL/A//1/1,00/99999999999", false, {}},
        WidthCase{"RefundDepartment", "RF/A//1/1,00/256", false, {}},
        WidthCase{"Price", "SL/A//1/99999999999/1", false, {}},
        WidthCase{"PriceJustTooWide", "SL/A//1/10995116277,76/1", false, {}},
        WidthCase{"PriceWidest",
                  "SL/A//0/10995116277,75/1",
                  true,
                  {{10004,
                    "01 53 00 00 00 00 01 00*5 FF FF FF FF FF 41 00*37 00*7 FF FF FF FF FF "
                    "01 00 00"}}},
        WidthCase{"Quantity", "SL/A//1099511628/0/1", false, {}},
        WidthCase{
            "QuantityWidest",
            "SL/A//1099511627/0/1",
            true,
            {{10004, "01 53 00 00 00 00 01 FF FF FF FC F8 00*5 41 00*37 00*7 00*5 01 00 00"}}},
        WidthCase{"Discount", "DE/99999999999", false, {}},
        WidthCase{"DiscountWidest", "DE/10995116277,75", true, {{10004, "01 44 FF FF FF FF FF"}}},
        WidthCase{"DiscountPercent", "D%/42949672,96", false, {}},
        WidthCase{"DiscountPercentWidest", "D%/42949672,95", true, {{10004, "01 4D FF FF FF FF"}}},
        WidthCase{"SubtotalDiscount", "TE/99999999999", false, {}},
        WidthCase{"SubtotalDiscountPercent", "T%/99999999", false, {}},
        WidthCase{"PaymentAmount", "CR/1/99999999999", false, {}},
        WidthCase{"PaymentType", "CR/-200/1", false, {}},
        WidthCase{"Table", "TBL/70000", false, {}},
        WidthCase{"TableWidest", "TBL/65535", true, {{10017, "FF FF"}}},
        WidthCase{"TableNegative", "TBL/-40000", false, {}},
        WidthCase{"CloseTable", "TCL/65536", false, {}},
        WidthCase{"CloseTempTable", "TMP/1e10", false, {}},
        WidthCase{"TransferFrom", "TTR/70000/1", false, {}},
        WidthCase{"TransferTo", "TTR/1/70000", false, {}},
        // Not a number at all: the field stays zero as before.
        WidthCase{"TableNotANumber", "TBL/x", true, {{10017, "00 00"}}},
        WidthCase{"Clerk", "11/70000/1", false, {}},
        WidthCase{"ClerkWidest", "11/65535/1", true, {{10002, "FF FF 00 00 00 01"}}},
        WidthCase{"ClerkBeyond32Bits", "11/99999999999/1", false, {}},
        WidthCase{"Password", "11/1/99999999999", false, {}},
        WidthCase{"PasswordWidest", "11/1/2147483647", true, {{10002, "00 01 7F FF FF FF"}}},
        // Not a whole number: its default as before.
        WidthCase{"ClerkNotWhole", "11/3/1,5", true, {{10002, "00 03 00 00 00 00"}}},
        // Barcodes and names keep their rules: cut to the field (a barcode keeps its last
        // digits), never a failure.
        WidthCase{"LongBarcodeAndName",
                  "SL/" + std::string(50, 'N') + "/1234567890123456789/0/0/0",
                  true,
                  {{10004,
                    "01 53 00 00 00 00 01 00*5 00*5 4E*38 67 89 01 23 45 67 89 00*5 00 00 "
                    "00"}}}),
    [](const ::testing::TestParamInfo<WidthCase>& p) { return std::string(p.param.field); });

// The per-line Pack functions take fields already split; on failure each resets out to a default
// TPackedData, dropping command 77 and its byte.
TEST(PackerTest, DirectOperationsLeaveNothingOfATooWideLine) {
  const codec::TccEncode codec;
  TPacker packer(codec);
  TPackedData out{77, {9}};
  EXPECT_FALSE(packer.PackClerkData(std::vector<std::string>{"70000", "1"}, out));
  EXPECT_EQ(out, TPackedData{});
  out = {77, {9}};
  // Fields in SL order: name, barcode, quantity, price, department; 300 overflows the one-byte
  // department.
  EXPECT_FALSE(packer.PackSalePLUData(TSaleType::stPLUSale,
                                      std::vector<std::string>{"A", "", "1", "1", "300"}, out));
  EXPECT_EQ(out, TPackedData{});
  out = {77, {9}};
  // Only the second table is too wide; the first would fit.
  EXPECT_FALSE(packer.PackTableTransferData(std::vector<std::string>{"1", "70000"}, out));
  EXPECT_EQ(out, TPackedData{});
}

// Over 600 voids the counter wraps twice: request i carries i % 255 + 1, so 1 follows 255 and 0
// never appears.
TEST(PackerTest, SaleNumberRunsOneTo255AndNeverZero) {
  const codec::TccEncode codec;
  TPacker packer(codec);
  const TCommandData void_line = TCommand::FetchCommand("CL", "/");
  for (int i = 0; i < 600; ++i) {
    TPackedDatas packed;
    ASSERT_TRUE(packer.PackData(void_line, packed));
    ASSERT_EQ(packed.size(), 1u);
    ASSERT_EQ(packed[0].Data.size(), 2u);
    EXPECT_EQ(packed[0].Data[0], i % 255 + 1) << "request " << i;
  }
}

// Voids take 1 to 254, so the two requests of TE/1 straddle the wrap with 255 and then 1, after
// which SaleNum reads 2.
TEST(PackerTest, TwoStepDiscountAfterWrapTakesConsecutiveNumbers) {
  const codec::TccEncode codec;
  TPacker packer(codec);
  // Reused across calls; PackData clears it each time, so only the TE requests remain at the end.
  TPackedDatas packed;
  for (int i = 0; i < 254; ++i) {
    ASSERT_TRUE(packer.PackData(TCommand::FetchCommand("CL", "/"), packed));
  }
  ASSERT_TRUE(packer.PackData(TCommand::FetchCommand("TE/1", "/"), packed));
  ASSERT_EQ(packed.size(), 2u);
  EXPECT_EQ(packed[0].Data[0], 255);
  EXPECT_EQ(packed[1].Data[0], 1);
  EXPECT_EQ(packer.SaleNum(), 2);
}

// The clerk login from numbers, as the manager's Login sends it, and read back as the
// manager reads a packed login line.
struct ClerkLoginCase {
  const char* name;
  // An int32 feeds the two-byte clerk field, so values above 65535 must fail.
  std::int32_t clerk;
  std::int32_t password;
  bool ok;
  const char* hex;
};

// 65535 reads back as 65535, not -1, so the clerk bytes are read unsigned; 16777216 lands as 01 00
// 00 00.
const ClerkLoginCase kClerkLoginCases[] = {
    {"ClerkAndPassword", 3, 1234, true, "00 03 00 00 04 D2"},
    {"LargeFields", 32767, 16777216, true, "7F FF 01 00 00 00"},
    {"NoPassword", 1, 0, true, "00 01 00 00 00 00"},
    {"ClerkAboveSignedTwoBytes", 65535, 7, true, "FF FF 00 00 00 07"},
    {"ClerkBeyondTwoBytes", 70000, 1, false, ""},
};

class ClerkLoginTest : public ::testing::TestWithParam<ClerkLoginCase> {};

TEST_P(ClerkLoginTest, PacksTheNumbersAndReadsThemBack) {
  const ClerkLoginCase& c = GetParam();
  const codec::TccEncode codec;
  const TPacker packer(codec);
  // The stray command and byte show both the reset on failure and the full replacement on success.
  TPackedData out{77, {9}};
  ASSERT_EQ(packer.PackClerkLogin(c.clerk, c.password, out), c.ok);
  if (!c.ok) {
    EXPECT_EQ(out, TPackedData{});
    return;
  }
  // The same command and layout that the 11 line packs from text.
  EXPECT_EQ(out, (TPackedData{10002, Hex(c.hex)}));
  std::int32_t clerk = -1;
  std::int32_t password = -1;
  ASSERT_TRUE(packer.ReadClerkLogin(TPackedData{10002, Hex(c.hex)}, clerk, password));
  EXPECT_EQ(clerk, c.clerk);
  EXPECT_EQ(password, c.password);
}

INSTANTIATE_TEST_SUITE_P(Logins, ClerkLoginTest, ::testing::ValuesIn(kClerkLoginCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Five bytes, one short of the six a login needs: the read fails and sets both outputs to zero,
// overwriting their -1.
TEST(PackerTest, AClerkLoginTooShortReadsAsNothing) {
  const codec::TccEncode codec;
  const TPacker packer(codec);
  std::int32_t clerk = -1;
  std::int32_t password = -1;
  EXPECT_FALSE(packer.ReadClerkLogin(TPackedData{10002, Hex("00 03 00 00 04")}, clerk, password));
  EXPECT_EQ(clerk, 0);
  EXPECT_EQ(password, 0);
}

// A direct call replaces its output: six clerk bytes replace eight stale ones. A payment with no
// fields fails, empties the output and takes no sale number.
TEST(PackerTest, DirectOperationsClearTheirOutput) {
  const codec::TccEncode codec;
  TPacker packer(codec);
  const std::vector<std::string> clerk = {"2", "5"};
  TPackedData out{77, {9, 9, 9, 9, 9, 9, 9, 9}};
  ASSERT_TRUE(packer.PackClerkData(clerk, out));
  EXPECT_EQ(out, (TPackedData{10002, Hex("00 02 00 00 00 05")}));

  out = {77, {9}};
  EXPECT_FALSE(packer.PackPayMentData(std::vector<std::string>{}, out));
  EXPECT_EQ(out, TPackedData{});
  EXPECT_EQ(packer.SaleNum(), 0);

  // A sale type without a discount layout: command only.
  out = {77, {9}};
  ASSERT_TRUE(packer.PackDisCountData(TSaleType::stVoid, std::vector<std::string>{"1"}, out));
  EXPECT_EQ(out, (TPackedData{10004, {}}));

  // Report text is sent under command 30009 as its bytes in the ECR's code: ASCII unchanged, Greek
  // one byte per letter, empty text as no bytes.
  ASSERT_TRUE(packer.PackPrintReportData("Z1", out));
  EXPECT_EQ(out, (TPackedData{30009, Hex("5A 31")}));
  ASSERT_TRUE(packer.PackPrintReportData("\u0396\u0391", out));
  EXPECT_EQ(out, (TPackedData{30009, Hex("C6 C1")}));
  ASSERT_TRUE(packer.PackPrintReportData("", out));
  EXPECT_EQ(out, (TPackedData{30009, {}}));
}

// One text parsed both ways under one mark; -99 is the default each parser returns when it refuses
// the text.
struct ParseCase {
  const char* text;
  TDecimalType decimal;
  double as_float;      // ParseFloat(text, -99)
  std::int32_t as_int;  // ParseInt(text, -99)
};

class ParseNumberTest : public ::testing::TestWithParam<ParseCase> {};

// ParseFloat accepts only the chosen mark, at most once, with no grouping and no trailing
// characters. ParseInt also refuses any fraction and any value outside int32: 2147483648 parses
// only as a float, while -2147483648 gives INT32_MIN.
TEST_P(ParseNumberTest, HonoursTheDecimalMarkAndDefaults) {
  const ParseCase& c = GetParam();
  const codec::TccEncode codec;
  TPacker packer(codec);
  packer.SetDecimalType(c.decimal);
  EXPECT_DOUBLE_EQ(packer.ParseFloat(c.text, -99), c.as_float) << c.text;
  EXPECT_EQ(packer.ParseInt(c.text, -99), c.as_int) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseNumberTest,
    ::testing::Values(ParseCase{"12", kComma, 12, 12}, ParseCase{"12", kDot, 12, 12},
                      ParseCase{"-7", kComma, -7, -7}, ParseCase{"1,5", kComma, 1.5, -99},
                      ParseCase{"1,5", kDot, -99, -99}, ParseCase{"1.5", kDot, 1.5, -99},
                      ParseCase{"1.5", kComma, -99, -99}, ParseCase{"1.234,50", kComma, -99, -99},
                      ParseCase{"1.234,50", kDot, -99, -99}, ParseCase{"-2,25", kComma, -2.25, -99},
                      ParseCase{"1,2,3", kComma, -99, -99}, ParseCase{"", kComma, -99, -99},
                      ParseCase{"abc", kDot, -99, -99}, ParseCase{"12x", kComma, -99, -99},
                      ParseCase{"2147483647", kDot, 2147483647.0, 2147483647},
                      ParseCase{"2147483648", kDot, 2147483648.0, -99},
                      ParseCase{"-2147483648", kDot, -2147483648.0, INT32_MIN}));

}  // namespace
}  // namespace meridox::packing
