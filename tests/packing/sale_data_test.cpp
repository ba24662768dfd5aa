/*
 * Tests TSaleData, a sale record filled through setters and either written by Execute into a
 * buffer at a start position or read back from an answer by UnExecute. Execute writes 16 bytes in
 * department mode and 69 in PLU mode. It keeps the bytes before the start, cuts the buffer right
 * after the record and returns the buffer's new size. ExecuteChecked writes the same bytes but
 * reports whether every number fitted its field. Further suites fix the answer layout UnExecute
 * reads, including cut-short input, and how SaleTypeFromLetter maps letters under the mode.
 */
#include "packing/sale_data.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/field_codec.h"
#include "hex_bytes.h"

namespace meridox::packing {
namespace {

using testing::Hex;
using testing::ToHex;

struct ExecuteCase {
  const char* name;
  TFiscatMode mode;
  std::string item_name;
  double quantity;
  double price;
  // Index of the record's first byte: a negative start counts as 0, and a start past the end pads
  // the gap with zero bytes, as AtOneOnEmpty shows.
  int start;
  std::vector<std::uint8_t> before;  // the buffer's content before the call
  // The whole buffer after the call; its length is what Execute must return.
  const char* expected;
};

class SaleDataExecuteTest : public ::testing::TestWithParam<ExecuteCase> {};

// Only mode, name, quantity and price are set; every other field writes as zeros, and the default
// sale type writes the letter 53.
TEST_P(SaleDataExecuteTest, WritesTheRecordAndCutsTheBuffer) {
  const ExecuteCase& c = GetParam();
  const codec::TccEncode codec;
  TSaleData record(codec);
  record.SetMode(c.mode);
  record.SetName(c.item_name);
  record.SetQuantity(c.quantity);
  record.SetPrice(c.price);
  std::vector<std::uint8_t> buf = c.before;
  const std::vector<std::uint8_t> expected = Hex(c.expected);
  EXPECT_EQ(record.Execute(buf, c.start), static_cast<int>(expected.size()));
  EXPECT_EQ(ToHex(buf), ToHex(expected));
}

// A department record holds the letter, the mode byte (01), a four-byte index, a five-byte
// quantity in thousandths and a five-byte price in hundredths: 1,5 gives 05 DC (1500) and 2,3
// gives E6 (230). A PLU record has mode 00 and goes on with a 38-byte name, zero-filled or cut,
// and 15 more bytes.
INSTANTIATE_TEST_SUITE_P(
    Records, SaleDataExecuteTest,
    ::testing::Values(
        ExecuteCase{"NewRecord", TFiscatMode::fcmPLU, "", 0, 0, 0, {}, "53 00*68"},
        ExecuteCase{"Department", TFiscatMode::fcmDep, "", 0, 0, 0, {}, "53 01 00*14"},
        // A department line carries no name even when one is set.
        ExecuteCase{"DepartmentIgnoresName",
                    TFiscatMode::fcmDep,
                    "COLA",
                    1.5,
                    2.3,
                    0,
                    {},
                    "53 01 00 00 00 00 00 00 00 05 DC 00 00 00 00 E6"},
        ExecuteCase{"AtOneOnEmpty", TFiscatMode::fcmPLU, "", 0, 0, 1, {}, "00 53 00*68"},
        ExecuteCase{"AtOneOnLongBuffer", TFiscatMode::fcmPLU, "", 0, 0, 1,
                    std::vector<std::uint8_t>(300, 0xAA), "AA 53 00*68"},
        ExecuteCase{"KeepsLeadingBytes",
                    TFiscatMode::fcmDep,
                    "",
                    0,
                    0,
                    3,
                    {1, 2, 3, 4, 5},
                    "01 02 03 53 01 00*14"},
        ExecuteCase{
            "NegativeStartCountsAsZero", TFiscatMode::fcmDep, "", 0, 0, -5, {7, 7}, "53 01 00*14"},
        ExecuteCase{"LongNameCut",
                    TFiscatMode::fcmPLU,
                    std::string(40, 'N'),
                    0,
                    0,
                    0,
                    {},
                    "53 00*15 4E*38 00*15"},
        ExecuteCase{"ShortNameZeroFilled",
                    TFiscatMode::fcmPLU,
                    "ABC",
                    0,
                    0,
                    0,
                    {},
                    "53 00*15 41 42 43 00*35 00*15"},
        ExecuteCase{"ScaledNumbers",
                    TFiscatMode::fcmPLU,
                    "",
                    1.5,
                    2.3,
                    0,
                    {},
                    "53 00 00 00 00 00 00 00 00 05 DC 00 00 00 00 E6 00*53"}),
    [](const ::testing::TestParamInfo<ExecuteCase>& p) { return std::string(p.param.name); });

TEST(SaleDataTest, ExecuteWritesEveryItemField) {
  const codec::TccEncode codec;
  TSaleData record(codec);
  record.SetSaleType(TSaleType::stPLUVoid);
  record.SetIndexID(0x01020304);
  record.SetQuantity(2);
  record.SetPrice(-1.25);
  record.SetName("\u039A\u03B1\u03BB\u03AE");
  record.SetBarCode("520");
  record.SetUnitPrice(0.5);
  record.SetDepID(3);
  record.SetGroupID(4);
  record.SetPara(5);
  std::vector<std::uint8_t> buf;
  ASSERT_EQ(record.Execute(buf, 0), 69);
  EXPECT_EQ(ToHex(buf), ToHex(Hex("56 00 01 02 03 04 00 00 00 07 D0 80 00 00 00 7D CA E1 EB DE "
                                  "00*34 00*5 05 20 00 00 00 00 32 03 04 05")));
}

// A start of INT_MAX makes Execute throw std::length_error before it writes, so the buffer keeps
// its three bytes.
TEST(SaleDataTest, ExecuteRefusesAPositionWithoutRoom) {
  const codec::TccEncode codec;
  TSaleData record(codec);
  std::vector<std::uint8_t> buf(3, 0x11);
  EXPECT_THROW(record.Execute(buf, INT_MAX), std::length_error);
  EXPECT_EQ(buf, std::vector<std::uint8_t>(3, 0x11));
}

// Each number of the record just beyond its field: ExecuteChecked says so, and still
// writes every field at its fixed offset (the same bytes as Execute).
struct WideFieldCase {
  const char* field;
  // Sets one field at or just past its limit on a record named A.
  void (*set)(TSaleData&);
  bool fits;
};

class SaleDataWidthTest : public ::testing::TestWithParam<WideFieldCase> {};

// Both calls write at start 1, so each buffer is 70 bytes, one zero byte and then the PLU record,
// whether or not a field fits.
TEST_P(SaleDataWidthTest, ExecuteCheckedTellsANumberTooWideForItsField) {
  const WideFieldCase& c = GetParam();
  const codec::TccEncode codec;
  TSaleData record(codec);
  record.SetName("A");
  c.set(record);
  std::vector<std::uint8_t> checked;
  EXPECT_EQ(record.ExecuteChecked(checked, 1), c.fits) << c.field;
  std::vector<std::uint8_t> plain;
  record.Execute(plain, 1);
  EXPECT_EQ(ToHex(checked), ToHex(plain));
  EXPECT_EQ(checked.size(), 70u);
}

// Quantity 1099511628 makes 1099511628000 thousandths, past the five bytes' 2^40−1. Department
// 256, group -128 and para 1000 fail while department 255 fits. Long barcodes and names are cut
// and never reported.
INSTANTIATE_TEST_SUITE_P(
    Fields, SaleDataWidthTest,
    ::testing::Values(
        WideFieldCase{"Nothing", [](TSaleData&) {}, true},
        WideFieldCase{"Quantity", [](TSaleData& r) { r.SetQuantity(1099511628); }, false},
        WideFieldCase{"QuantityWidest", [](TSaleData& r) { r.SetQuantity(1099511627); }, true},
        WideFieldCase{"Price", [](TSaleData& r) { r.SetPrice(1e11); }, false},
        WideFieldCase{"UnitPrice", [](TSaleData& r) { r.SetUnitPrice(-1e11); }, false},
        WideFieldCase{"Department", [](TSaleData& r) { r.SetDepID(256); }, false},
        WideFieldCase{"DepartmentWidest", [](TSaleData& r) { r.SetDepID(255); }, true},
        WideFieldCase{"Group", [](TSaleData& r) { r.SetGroupID(-128); }, false},
        WideFieldCase{"Para", [](TSaleData& r) { r.SetPara(1000); }, false},
        WideFieldCase{"Barcode", [](TSaleData& r) { r.SetBarCode("123456789012345678"); }, true},
        WideFieldCase{"Name", [](TSaleData& r) { r.SetName(std::string(60, 'x')); }, true}),
    [](const ::testing::TestParamInfo<WideFieldCase>& p) { return std::string(p.param.field); });

struct UnExecuteCase {
  const char* name;
  // Answer bytes as hex; here the index takes two bytes, not the four Execute writes.
  const char* bytes;
  bool ok;
  TSaleType sale_type;  // starts as stTicket, so an unchanged type shows
  TFiscatMode mode;
  std::int32_t index;
  double quantity;
  double price;
  const char* item_name;
  const char* barcode;
  std::int32_t dep;
};

class SaleDataUnExecuteTest : public ::testing::TestWithParam<UnExecuteCase> {};

// Every field is checked after each case, so a cut-short answer shows which leading fields were
// still read.
TEST_P(SaleDataUnExecuteTest, ReadsTheAnswerLayout) {
  const UnExecuteCase& c = GetParam();
  const codec::TccEncode codec;
  TSaleData record(codec);
  record.SetSaleType(TSaleType::stTicket);
  const std::vector<std::uint8_t> bytes = Hex(c.bytes);
  EXPECT_EQ(record.UnExecute(bytes), c.ok);
  EXPECT_EQ(record.SaleType(), c.sale_type);
  EXPECT_EQ(record.Mode(), c.mode);
  EXPECT_EQ(record.IndexID(), c.index);
  EXPECT_DOUBLE_EQ(record.Quantity(), c.quantity);
  EXPECT_DOUBLE_EQ(record.Price(), c.price);
  EXPECT_EQ(record.Name(), c.item_name);
  EXPECT_EQ(record.BarCode(), c.barcode);
  EXPECT_EQ(record.DepID(), c.dep);
}

// The answer holds the letter, the mode, a two-byte index (01 00 reads as 256) and five-byte
// quantity and price. Mode 00 adds a 38-byte name, a seven-byte barcode, a five-byte unit price, a
// one-byte department and two more bytes, 67 in all. A PLU answer one byte short still yields
// department 9 but fails. The 13-byte department answer reads the quantity but leaves the price 0.
INSTANTIATE_TEST_SUITE_P(
    Records, SaleDataUnExecuteTest,
    ::testing::Values(
        UnExecuteCase{"DepReturn", "52 01 00 07 00 00 00 05 DC 00 00 00 00 E6", true,
                      TSaleType::stDepReturn, TFiscatMode::fcmDep, 7, 1.5, 2.3, "", "", 0},
        UnExecuteCase{"PLUReturn",
                      "52 00 00 07 00 00 00 05 DC 00 00 00 00 E6 43 4F 4C 41 00*34 "
                      "00 00 00 0F F1 23 45 00 00 00 00 E6 09 00 00",
                      true, TSaleType::stPLUReturn, TFiscatMode::fcmPLU, 7, 1.5, 2.3, "COLA",
                      "0012345", 9},
        UnExecuteCase{"CancelEndDaily", "73 01 00*12", true, TSaleType::stCancelEndDaily,
                      TFiscatMode::fcmDep, 0, 0, 0, "", "", 0},
        UnExecuteCase{"SaleOnDepartment", "53 01 01 00 00*10", true, TSaleType::stDepSale,
                      TFiscatMode::fcmDep, 256, 0, 0, "", "", 0},
        // Any mode byte but 0 is a department line.
        UnExecuteCase{"OtherModeByte", "53 05 00*12", true, TSaleType::stDepSale,
                      TFiscatMode::fcmDep, 0, 0, 0, "", "", 0},
        // Unknown and empty letters leave the sale type as it was.
        UnExecuteCase{"UnknownLetter", "5A 01 00*12", true, TSaleType::stTicket,
                      TFiscatMode::fcmDep, 0, 0, 0, "", "", 0},
        UnExecuteCase{"EmptyLetter", "00 01 00*12", true, TSaleType::stTicket, TFiscatMode::fcmDep,
                      0, 0, 0, "", "", 0},
        // Cut short: the fields that fit are read, the sale type stays.
        UnExecuteCase{"DepartmentCutShort", "52 01 00 07 00 00 00 05 DC 00 00 00 00", false,
                      TSaleType::stTicket, TFiscatMode::fcmDep, 7, 1.5, 0, "", "", 0},
        UnExecuteCase{"ItemCutShort",
                      "52 00 00 07 00 00 00 05 DC 00 00 00 00 E6 43 4F 4C 41 00*34 "
                      "00 00 00 0F F1 23 45 00 00 00 00 E6 09 00",
                      false, TSaleType::stTicket, TFiscatMode::fcmPLU, 7, 1.5, 2.3, "COLA",
                      "0012345", 9},
        UnExecuteCase{"Empty", "", false, TSaleType::stTicket, TFiscatMode::fcmPLU, 0, 0, 0, "", "",
                      0}),
    [](const ::testing::TestParamInfo<UnExecuteCase>& p) { return std::string(p.param.name); });

struct LetterCase {
  const char* letter;
  TFiscatMode mode;
  TSaleType expected;  // from a record whose sale type is stTicket
};

class SaleTypeFromLetterTest : public ::testing::TestWithParam<LetterCase> {};

// Only S, R and V depend on the mode; the other letters map alike under both, and case matters, so
// C, c and s give three types.
TEST_P(SaleTypeFromLetterTest, MapsUnderTheMode) {
  const LetterCase& c = GetParam();
  const codec::TccEncode codec;
  TSaleData record(codec);
  record.SetSaleType(TSaleType::stTicket);
  record.SetMode(c.mode);
  EXPECT_EQ(record.SaleTypeFromLetter(c.letter), c.expected) << c.letter;
}

constexpr TFiscatMode kPLU = TFiscatMode::fcmPLU;
constexpr TFiscatMode kDep = TFiscatMode::fcmDep;

// Unknown, empty and lower-case f letters return the record's current type, stTicket here; Sx maps
// like S while CC is not known.
INSTANTIATE_TEST_SUITE_P(
    Letters, SaleTypeFromLetterTest,
    ::testing::Values(
        LetterCase{"S", kPLU, TSaleType::stPLUSale}, LetterCase{"S", kDep, TSaleType::stDepSale},
        LetterCase{"Sx", kDep, TSaleType::stDepSale}, LetterCase{"R", kPLU, TSaleType::stPLUReturn},
        LetterCase{"R", kDep, TSaleType::stDepReturn}, LetterCase{"V", kPLU, TSaleType::stPLUVoid},
        LetterCase{"V", kDep, TSaleType::stDepVoid}, LetterCase{"C", kPLU, TSaleType::stVoid},
        LetterCase{"c", kPLU, TSaleType::stSelEndDaily},
        LetterCase{"s", kDep, TSaleType::stCancelEndDaily}, LetterCase{"E", kPLU, TSaleType::stEc},
        LetterCase{"B", kPLU, TSaleType::stSubtotal},
        LetterCase{"M", kPLU, TSaleType::stDiscountRE},
        LetterCase{"D", kDep, TSaleType::stDiscount}, LetterCase{"F", kPLU, TSaleType::stPayment},
        LetterCase{"T", kPLU, TSaleType::stTicket}, LetterCase{"", kPLU, TSaleType::stTicket},
        LetterCase{"X", kPLU, TSaleType::stTicket}, LetterCase{"CC", kPLU, TSaleType::stTicket},
        LetterCase{"f", kPLU, TSaleType::stTicket}));

// Walks SaleTypeLetters in enum order, so each index is a TSaleType; the three department types
// read back only under department mode, the rest under PLU mode.
TEST(SaleTypeLettersTest, EveryTypeReadsBackFromItsLetter) {
  const codec::TccEncode codec;
  TSaleData record(codec);
  for (std::size_t i = 0; i < SaleTypeLetters.size(); ++i) {
    const auto type = static_cast<TSaleType>(i);
    const bool dep = type == TSaleType::stDepSale || type == TSaleType::stDepReturn ||
                     type == TSaleType::stDepVoid;
    record.SetMode(dep ? kDep : kPLU);
    EXPECT_EQ(record.SaleTypeFromLetter(LetterOf(type)), type) << i;
  }
}

}  // namespace
}  // namespace meridox::packing
