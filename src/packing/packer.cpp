/*
 * Turns one parsed command line (a kind plus text fields) into the ECR requests the sender
 * transmits, writing fixed-size payloads through the codec. PackData picks a packer by kind,
 * gathers its requests in a local list and hands them over only when every one succeeds, so a
 * failure or exception leaves the caller's list empty. ParseInt and ParseFloat fall back to a
 * default on text they cannot read, and TooWideForInt is checked where that fallback would
 * silently change a number. Sale, payment, discount and subtotal requests share one running sale
 * number from NextSaleNum.
 */
#include "packing/packer.h"

#include <cmath>
#include <cstddef>
#include <exception>
#include <optional>
#include <vector>

#include "codec/greek.h"
#include "codec/number_text.h"
#include "packing/sale_data.h"

namespace meridox::packing {

namespace {

using codec::dtBIN;
using codec::dtGreecAsc;

// A missing field reads like an empty one.
std::string_view FieldAt(TPacker::Fields data, std::size_t index) {
  // Indexing past the end is never attempted, so short lines need no size check by the packers.
  return index < data.size() ? std::string_view(data[index]) : std::string_view();
}

// Only the 26 ASCII letters change; every other byte, including those of UTF-8 Greek text, is
// copied unchanged.
std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

// Texts at fixed offsets, each cut by the codec to its width; the filler of the payload
// stays wherever a text is shorter or its field is missing.
void PutTexts(const codec::TccEncode& codec, TPacker::Fields data, std::vector<std::uint8_t>& buf,
              int start, std::span<const int> widths) {
  // DataToBuf moves pos past each written field itself, so only a missing field needs the manual
  // step; e.g. invoice widths from 6 put fields at 6, 15, 55 and so on.
  int pos = start;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i < data.size()) {
      codec.DataToBuf(dtGreecAsc, data[i], buf, pos, widths[i]);
    } else {
      pos += widths[i];
    }
  }
}

// A whole number beyond 32 bits fits no field of a request; ParseInt would make it its
// default and the line would go out with another number than it says.
bool TooWideForInt(std::string_view text) {
  // Only whole-number texts are checked here; a text with a decimal mark is left to ParseInt,
  // which gives it its default.
  if (text.find_first_of(",.") != std::string_view::npos) {
    return false;
  }
  const std::optional<double> value = codec::ParseDecimal(text);
  // "3000000000" is readable but above INT32_MAX, so true; unreadable text gives false.
  return value && (*value < INT32_MIN || *value > INT32_MAX);
}

}  // namespace

std::uint8_t TPacker::NextSaleNum() {
  // 0 is never handed out: the first call yields 1, and after 255 the byte wraps to 0 and the next
  // call restarts at 1.
  if (FSaleNum == 0) {
    FSaleNum = 1;
  }
  const std::uint8_t result = FSaleNum;
  FSaleNum = static_cast<std::uint8_t>(FSaleNum + 1);
  return result;
}

double TPacker::ParseFloat(std::string_view text, double Default) const {
  // With the comma setting, "12,50" becomes "12.50" and reads 12.5, while "12.50" holds the other
  // mark and gives Default; infinities and NaN also give Default.
  const char mark = FDecimalType == TDecimalType::dtDot ? '.' : ',';
  const char foreign = FDecimalType == TDecimalType::dtDot ? ',' : '.';
  std::string normal(text);
  for (char& c : normal) {
    if (c == foreign) {
      return Default;
    }
    if (c == mark) {
      c = '.';
    }
  }
  const std::optional<double> value = codec::ParseDecimal(normal);
  return value && std::isfinite(*value) ? *value : Default;
}

std::int32_t TPacker::ParseInt(std::string_view text, std::int32_t Default) const {
  // "5.0" gives Default, as does any value outside the 32-bit range.
  if (text.find_first_of(",.") != std::string_view::npos) {
    return Default;
  }
  const std::optional<std::int64_t> value = codec::ParseInteger(text);
  if (!value || *value < INT32_MIN || *value > INT32_MAX) {
    return Default;
  }
  return static_cast<std::int32_t>(*value);
}

bool TPacker::PackData(const TCommandData& CommandData, TPackedDatas& PackedDatas) {
  // Cleared first so that every failing path returns an empty list.
  PackedDatas.clear();
  TPackedDatas out;
  const Fields data = CommandData.Data;
  // Appends the request only when its packer reports success.
  auto one = [&out](auto&& pack) {
    TPackedData packed;
    if (!pack(packed)) {
      return false;
    }
    out.push_back(std::move(packed));
    return true;
  };
  bool ok = false;
  try {
    using K = TCommandKind;
    switch (CommandData.Kind) {
      case K::ckTailMsg:
        ok = one([&](TPackedData& p) { return PackTailMsgData(data, p); });
        break;
      case K::ckClerk:
        ok = one([&](TPackedData& p) { return PackClerkData(data, p); });
        break;
      case K::ckSalePLU:
        ok = one([&](TPackedData& p) { return PackSalePLUData(TSaleType::stPLUSale, data, p); });
        break;
      case K::ckRefundPLU:
        ok = one([&](TPackedData& p) { return PackSalePLUData(TSaleType::stPLUReturn, data, p); });
        break;
      case K::ckDiscount:
        ok = one([&](TPackedData& p) { return PackDisCountData(TSaleType::stDiscount, data, p); });
        break;
      case K::ckDiscountP:
        ok =
            one([&](TPackedData& p) { return PackDisCountData(TSaleType::stDiscountRE, data, p); });
        break;
      case K::ckSubDiscount:
      case K::ckSubDiscountP: {
        const TSaleType discount =
            CommandData.Kind == K::ckSubDiscount ? TSaleType::stDiscount : TSaleType::stDiscountRE;
        // The subtotal goes first; if it fails, && skips the discount. Each of the two takes its
        // own sale number.
        ok = one([&](TPackedData& p) { return PackSubTotalData(TSaleType::stSubtotal, p); }) &&
             one([&](TPackedData& p) { return PackDisCountData(discount, data, p); });
        break;
      }
      case K::ckFreeText:
        ok = one([&](TPackedData& p) { return PackFreeTextData(data, p); });
        break;
      case K::ckPayment:
        ok = one([&](TPackedData& p) { return PackPayMentData(data, p); });
        break;
      case K::ckCloseReceipt: {
        // A payment of type 1 and amount 0 with the line's third field as its text; the
        // caller's fields stay as they are.
        const std::vector<std::string> close = {"1", "0", std::string(FieldAt(data, 2))};
        ok = one([&](TPackedData& p) { return PackPayMentData(close, p); });
        break;
      }
      case K::ckAllVoid:
        ok = one([&](TPackedData& p) { return PackSubTotalData(TSaleType::stVoid, p); });
        break;
      case K::ckZReport:
      case K::ckXReport:
        // The manager prints the report itself; the empty request marks the place.
        out.emplace_back();
        ok = true;
        break;
      case K::ckOpenDrawer:
        ok = one([&](TPackedData& p) { return PackOpenDrawerData(p); });
        break;
      case K::ckConnect:
        ok = one([&](TPackedData& p) { return PackConnectData(p); });
        break;
      case K::ckDisConnect:
        ok = one([&](TPackedData& p) { return PackDisConnectData(p); });
        break;
      case K::ckInvoice:
        ok = one([&](TPackedData& p) { return PackInvoiceData(data, p); });
        break;
      case K::ckTable:
        ok = one([&](TPackedData& p) { return PackTableData(data, p); });
        break;
      case K::ckTableTransfer:
        ok = one([&](TPackedData& p) { return PackTableTransferData(data, p); });
        break;
      case K::ckCloseTable:
        ok = one([&](TPackedData& p) { return PackCloseTableData(data, p); });
        break;
      case K::ckCloseTempTable:
        ok = one([&](TPackedData& p) { return PackCloseTempTableData(data, p); });
        break;
      case K::ckUnSupport:
        // Succeeds with no requests at all, so the caller gets an empty list and true.
        ok = true;
        break;
    }
  } catch (const std::exception&) {
    // A throw from the codec or an allocation ends here; the partial list is dropped.
    ok = false;
  }
  if (ok) {
    PackedDatas = std::move(out);
  }
  return ok;
}

bool TPacker::PackTailMsgData(Fields Data, TPackedData& PackedData) const {
  static constexpr int kWidths[] = {32, 32, 32};
  // 96 zero bytes: three 32-wide lines at 0, 32 and 64.
  PackedData = {kCmdTailMsg, std::vector<std::uint8_t>(96, 0)};
  PutTexts(FCodec, Data, PackedData.Data, 0, kWidths);
  return true;
}

bool TPacker::PackClerkData(Fields Data, TPackedData& PackedData) const {
  const std::string_view clerk = FieldAt(Data, 0);
  const std::string_view password = FieldAt(Data, 1);
  // A clerk or password too wide for 32 bits would otherwise pack as 0; a value that fits int32
  // but not its field is refused by DataToBuf in PackClerkLogin.
  if (TooWideForInt(clerk) || TooWideForInt(password)) {
    PackedData = {};
    return false;
  }
  return PackClerkLogin(ParseInt(clerk, 0), ParseInt(password, 0), PackedData);
}

bool TPacker::PackClerkLogin(std::int32_t ClerkID, std::int32_t PassWord,
                             TPackedData& PackedData) const {
  // Clerk in bytes 0-1, password in bytes 2-5, both with no decimals.
  PackedData = {kCmdClerk, std::vector<std::uint8_t>(6, 0)};
  int pos = 0;
  if (!FCodec.DataToBuf(dtBIN, ClerkID, PackedData.Data, pos, 2, 0) ||
      !FCodec.DataToBuf(dtBIN, PassWord, PackedData.Data, pos, 4, 0)) {
    PackedData = {};
    return false;
  }
  return true;
}

bool TPacker::ReadClerkLogin(const TPackedData& PackedData, std::int32_t& ClerkID,
                             std::int32_t& PassWord) const {
  ClerkID = 0;
  PassWord = 0;
  // Both outputs stay 0 when the payload is shorter than the login layout.
  if (PackedData.Data.size() < 6)
    return false;
  // The clerk is packed from 0..65535 into two bytes, read here as such: the codec's signed
  // reading would make FF FF clerk -32767 (saved as the last clerk, its password looked up
  // under that number).
  ClerkID = (PackedData.Data[0] << 8) | PackedData.Data[1];
  // The password follows the two clerk bytes; e.g. clerk bytes 01 02 read as 258.
  int pos = 2;
  const auto password = FCodec.BufToData(dtBIN, PackedData.Data, pos, 4, 0).ToNumber();
  // An unreadable password becomes 0 rather than failing the read.
  PassWord = password.has_value() ? static_cast<std::int32_t>(*password) : 0;
  return true;
}

bool TPacker::PackFreeTextData(Fields Data, TPackedData& PackedData) const {
  static constexpr int kWidths[] = {22, 22, 22};
  // Blanks, not zeros, fill the 66 bytes: three 22-wide lines.
  PackedData = {kCmdFreeText, std::vector<std::uint8_t>(66, 0x20)};
  PutTexts(FCodec, Data, PackedData.Data, 0, kWidths);
  return true;
}

bool TPacker::PackPayMentData(Fields Data, TPackedData& PackedData) {
  PackedData = {};
  const std::string_view type_text = FieldAt(Data, 0);
  // An empty type fails the line; a non-numeric type reads as 1.
  if (type_text.empty()) {
    return false;
  }
  std::int32_t type = ParseInt(type_text, 1);
  // Type 2 is sent as 4 and anything above 5 as 5, e.g. "9" goes out as 5; 0 and negatives pass
  // unchanged.
  if (type == 2) {
    type = 4;
  }
  if (type > 5) {
    type = 5;
  }
  const double amount = ParseFloat(FieldAt(Data, 1), 0);
  const std::string text = UpperAscii(FieldAt(Data, 2));

  // Layout of the 24 bytes: sale number, type letter, payment type, 5-byte amount with 2 decimals,
  // 16-byte text.
  PackedData = {kCmdSale, std::vector<std::uint8_t>(24, 0)};
  std::vector<std::uint8_t>& buf = PackedData.Data;
  // The sale number is taken before the checks, so a failing payment still uses one up.
  buf[0] = NextSaleNum();
  int pos = 1;
  FCodec.DataToBuf(dtGreecAsc, LetterOf(TSaleType::stPayment), buf, pos, 1);
  if (!FCodec.DataToBuf(dtBIN, type, buf, pos, 1, 0) ||
      !FCodec.DataToBuf(dtBIN, amount, buf, pos, 5, 2)) {
    PackedData = {};
    return false;
  }
  FCodec.DataToBuf(dtGreecAsc, text, buf, pos, 16);
  return true;
}

bool TPacker::PackInvoiceData(Fields Data, TPackedData& PackedData) const {
  static constexpr int kWidths[] = {9, 40, 40, 40, 40, 30, 30, 10};
  // Texts start at 6 and the widths add to 239, filling the 245 bytes; the first 6 stay zero.
  PackedData = {kCmdInvoice, std::vector<std::uint8_t>(245, 0)};
  PutTexts(FCodec, Data, PackedData.Data, 6, kWidths);
  return true;
}

bool TPacker::PackTableNumbers(std::uint32_t command, Fields Data, std::size_t count,
                               TPackedData& PackedData) const {
  // Two bytes per table number.
  PackedData = {command, std::vector<std::uint8_t>(2 * count, 0)};
  int pos = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i < Data.size()) {
      // The codec reads the number from the text; a text that is not one leaves zeros,
      // a number too wide for the field fails the line.
      if (!FCodec.DataToBuf(dtBIN, Data[i], PackedData.Data, pos, 2, 0) &&
          codec::ParseDecimal(Data[i])) {
        PackedData = {};
        return false;
      }
    } else {
      pos += 2;
    }
  }
  return true;
}

bool TPacker::PackTableData(Fields Data, TPackedData& PackedData) const {
  // One number; a transfer packs two.
  return PackTableNumbers(kCmdTable, Data, 1, PackedData);
}

bool TPacker::PackTableTransferData(Fields Data, TPackedData& PackedData) const {
  return PackTableNumbers(kCmdTableTransfer, Data, 2, PackedData);
}

bool TPacker::PackCloseTableData(Fields Data, TPackedData& PackedData) const {
  return PackTableNumbers(kCmdCloseTable, Data, 1, PackedData);
}

bool TPacker::PackCloseTempTableData(Fields Data, TPackedData& PackedData) const {
  return PackTableNumbers(kCmdCloseTempTable, Data, 1, PackedData);
}

bool TPacker::PackSalePLUData(TSaleType SaleType, Fields Data, TPackedData& PackedData) {
  PackedData = {};
  // Taken before any check, so a refused sale still uses up a number.
  const std::uint8_t n = NextSaleNum();
  TSaleData record(FCodec);
  record.SetIndexID(n);
  record.SetSaleType(SaleType);
  record.SetMode(TFiscatMode::fcmPLU);
  record.SetName(std::string(FieldAt(Data, 0)));
  record.SetBarCode(std::string(FieldAt(Data, 1)));
  record.SetQuantity(ParseFloat(FieldAt(Data, 2), 0));
  const double price = ParseFloat(FieldAt(Data, 3), 0);
  record.SetPrice(price);
  record.SetUnitPrice(price);
  const std::string_view department = FieldAt(Data, 4);
  // A department with a decimal mark becomes 0; one beyond 32 bits is refused below.
  record.SetDepID(ParseInt(department, 0));

  PackedData.Command = kCmdSale;
  // The record fills the payload from byte 1, and byte 0 is then set to the sale number.
  if (TooWideForInt(department) || !record.ExecuteChecked(PackedData.Data, 1)) {
    PackedData = {};
    return false;
  }
  PackedData.Data[0] = n;
  return true;
}

bool TPacker::PackDisCountData(TSaleType SaleType, Fields Data, TPackedData& PackedData) {
  PackedData = {kCmdSale, {}};
  const double value = ParseFloat(FieldAt(Data, 0), 0);
  // The number is taken even when the type below packs nothing.
  const std::uint8_t n = NextSaleNum();
  int width = 0;
  // An amount discount takes 5 bytes, a percentage 4; the payload is number, letter, value.
  if (SaleType == TSaleType::stDiscount) {
    width = 5;
  } else if (SaleType == TSaleType::stDiscountRE) {
    width = 4;
  } else {
    // Any other type leaves an empty payload and still succeeds.
    return true;
  }
  PackedData.Data.assign(static_cast<std::size_t>(2 + width), 0);
  PackedData.Data[0] = n;
  int pos = 1;
  FCodec.DataToBuf(dtGreecAsc, LetterOf(SaleType), PackedData.Data, pos, 1);
  if (!FCodec.DataToBuf(dtBIN, value, PackedData.Data, pos, width, 2)) {
    PackedData = {};
    return false;
  }
  return true;
}

bool TPacker::PackSubTotalData(TSaleType SaleType, TPackedData& PackedData) {
  // Two bytes: sale number and the type letter (subtotal or void).
  PackedData = {kCmdSale, std::vector<std::uint8_t>(2, 0)};
  PackedData.Data[0] = NextSaleNum();
  int pos = 1;
  FCodec.DataToBuf(dtGreecAsc, LetterOf(SaleType), PackedData.Data, pos, 1);
  return true;
}

bool TPacker::PackOpenDrawerData(TPackedData& PackedData) const {
  // One byte, the letter d, under the general command.
  PackedData = {kCmdGeneral, std::vector<std::uint8_t>(1, 0)};
  int pos = 0;
  FCodec.DataToBuf(dtGreecAsc, "d", PackedData.Data, pos, 1);
  return true;
}

bool TPacker::PackConnectData(TPackedData& PackedData) const {
  // Connect and disconnect carry no payload.
  PackedData = {kCmdConnect, {}};
  return true;
}

bool TPacker::PackDisConnectData(TPackedData& PackedData) const {
  PackedData = {kCmdDisConnect, {}};
  return true;
}

bool TPacker::PackPrintReportData(std::string_view Command, TPackedData& PackedData) const {
  // One byte per character of the text, in the ECR's code.
  PackedData = {kCmdPrintReport, codec::EncodeGreek(Command)};
  return true;
}

}  // namespace meridox::packing
