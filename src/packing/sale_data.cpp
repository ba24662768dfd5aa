/*
 * Encodes one sale line into the ECR's fixed-width request record and decodes the shorter answer
 * record back into the same fields. ExecuteChecked zeroes a work area and has the codec write each
 * field at a running offset, then cuts the buffer at the record's end; a department line stops
 * after the price. UnExecute reads the answer layout field by field and turns the sale-type letter
 * into a TSaleType last, because that depends on the mode.
 */
#include "packing/sale_data.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <optional>
#include <stdexcept>

namespace meridox::packing {

namespace {

using codec::dtBCDE;
using codec::dtBIN;
using codec::dtGreecAsc;

// Execute clears this much room before writing, whatever the record's length.
constexpr int kWorkArea = 256;

// Rounds halves away from zero (2.5 gives 3, -2.5 gives -3); a value with no number, an infinite
// one, or one outside 32 bits such as 3e9 gives 0 instead of overflowing the cast.
std::int32_t ToInt32(const codec::Variant& value) {
  const std::optional<double> number = value.ToNumber();
  if (!number || !std::isfinite(*number)) {
    return 0;
  }
  const double whole = std::round(*number);
  if (whole < static_cast<double>(INT32_MIN) || whole > static_cast<double>(INT32_MAX)) {
    return 0;
  }
  return static_cast<std::int32_t>(whole);
}

double ToDouble(const codec::Variant& value) {
  return value.ToNumber().value_or(0.0);
}

}  // namespace

// A new record: an item sale in item mode, every number 0 and both texts empty.
void TSaleData::Reset() {
  FSaleType = TSaleType::stPLUSale;
  FMode = TFiscatMode::fcmPLU;
  FPrice = 0;
  FQuantity = 0;
  FIndexID = 0;
  FName.clear();
  FUnitPrice = 0;
  FDepID = 0;
  FGroupID = 0;
  FPara = 0;
  FBarCode.clear();
}

int TSaleData::Execute(std::vector<std::uint8_t>& wBuf, int iStartPos) const {
  ExecuteChecked(wBuf, iStartPos);
  return static_cast<int>(wBuf.size());
}

bool TSaleData::ExecuteChecked(std::vector<std::uint8_t>& wBuf, int iStartPos) const {
  if (iStartPos < 0) {
    iStartPos = 0;
  }
  // Keeps start + kWorkArea, and so every field offset, within int, since p is an int.
  if (iStartPos > INT_MAX - kWorkArea) {
    throw std::length_error("sale record position out of range");
  }
  const auto start = static_cast<std::size_t>(iStartPos);
  wBuf.resize(start + kWorkArea);
  // Zeroes from iStartPos on, old bytes there included; the bytes before iStartPos are kept.
  std::fill(wBuf.begin() + iStartPos, wBuf.end(), std::uint8_t{0});

  // Each field has a fixed offset: the codec moves p by the field's length even when it
  // cannot encode a value, so one bad value never shifts the fields after it.
  int p = iStartPos;
  bool numbers_fit = true;
  // Notes a field that did not fit but carries on, so the later fields are still written.
  const auto number = [&](const codec::Variant& value, int length, int decimals) {
    if (!FCodec.DataToBuf(dtBIN, value, wBuf, p, length, decimals)) {
      numbers_fit = false;
    }
  };
  FCodec.DataToBuf(dtGreecAsc, LetterOf(FSaleType), wBuf, p, 1);
  number(static_cast<int>(FMode), 1, 0);
  number(FIndexID, 4, 0);
  number(FQuantity, 5, 3);
  number(FPrice, 5, 2);
  // Only an item line carries these fields: 16 bytes so far, plus 53, makes 69.
  if (FMode == TFiscatMode::fcmPLU) {
    FCodec.DataToBuf(dtGreecAsc, FName, wBuf, p, 38);
    FCodec.DataToBuf(dtBCDE, FBarCode, wBuf, p, 7);
    number(FUnitPrice, 5, 2);
    number(FDepID, 1, 0);
    number(FGroupID, 1, 0);
    number(FPara, 1, 0);
  }
  // Drops the unused room, so the buffer ends at the record's last byte.
  wBuf.resize(static_cast<std::size_t>(p));
  return numbers_fit;
}

bool TSaleData::UnExecute(std::span<const std::uint8_t> wBuf) {
  int p = 0;
  // The codec reads an out-of-range field as an empty value; a record cut short must fail
  // instead, so every field is checked before it is read.
  auto read = [&](codec::TDCDataType type, int len, int dec,
                  std::optional<codec::Variant>& out) -> bool {
    if (static_cast<std::size_t>(p) + static_cast<std::size_t>(len) > wBuf.size()) {
      return false;
    }
    out = FCodec.BufToData(type, wBuf, p, len, dec);
    return true;
  };
  std::optional<codec::Variant> v;

  if (!read(dtGreecAsc, 1, 0, v)) {
    return false;
  }
  // Kept as text until the end, since the sale type it names depends on the mode byte read next.
  const std::string letter = v->ToText();
  if (!read(dtBIN, 1, 0, v)) {
    return false;
  }
  // Any mode byte but 0 is a department line: only that one carries the item fields.
  FMode = ToInt32(*v) == 0 ? TFiscatMode::fcmPLU : TFiscatMode::fcmDep;
  if (!read(dtBIN, 2, 0, v)) {
    return false;
  }
  FIndexID = ToInt32(*v);
  if (!read(dtBIN, 5, 3, v)) {
    return false;
  }
  FQuantity = ToDouble(*v);
  if (!read(dtBIN, 5, 2, v)) {
    return false;
  }
  FPrice = ToDouble(*v);
  if (FMode == TFiscatMode::fcmPLU) {
    if (!read(dtGreecAsc, 38, 0, v)) {
      return false;
    }
    FName = v->ToText();
    if (!read(dtBCDE, 7, 0, v)) {
      return false;
    }
    FBarCode = v->ToText();
    if (!read(dtBIN, 5, 2, v)) {
      return false;
    }
    FUnitPrice = ToDouble(*v);
    if (!read(dtBIN, 1, 0, v)) {
      return false;
    }
    FDepID = ToInt32(*v);
    if (!read(dtBIN, 1, 0, v)) {
      return false;
    }
    FGroupID = ToInt32(*v);
    if (!read(dtBIN, 1, 0, v)) {
      return false;
    }
    FPara = ToInt32(*v);
  }
  // Set last, so a record cut short leaves the sale type as it was. Example: letter R with mode
  // byte 3 gives stDepReturn.
  FSaleType = SaleTypeFromLetter(letter);
  return true;
}

TSaleType TSaleData::SaleTypeFromLetter(std::string_view letter) const {
  const bool plu = FMode == TFiscatMode::fcmPLU;
  if (!letter.empty()) {
    switch (letter.front()) {
      case 'S':
        return plu ? TSaleType::stPLUSale : TSaleType::stDepSale;
      case 'R':
        return plu ? TSaleType::stPLUReturn : TSaleType::stDepReturn;
      case 'V':
        return plu ? TSaleType::stPLUVoid : TSaleType::stDepVoid;
      default:
        break;
    }
  }
  // Another letter is looked up in SaleTypeLetters, whose index is taken as the enum value.
  for (std::size_t i = 0; i < SaleTypeLetters.size(); ++i) {
    if (SaleTypeLetters[i] == letter) {
      return static_cast<TSaleType>(i);
    }
  }
  return FSaleType;
}

}  // namespace meridox::packing
