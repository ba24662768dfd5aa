/*
 * Turns a request payload into a call on FiscalRegister and returns the register's Reply.
 * RunRegisterRequest switches on the command id and slices fixed-position fields out of the
 * payload through the Fields reader. Requests with a fixed layout are length-checked first and
 * refused with kBadData, naming the expected and actual sizes. Commands it does not handle give
 * nullopt, so the caller can answer them some other way. RequestName builds the journal's short
 * description from the same id and payload and never touches the register.
 */
#include "register_requests.h"

#include <cmath>

#include "codec/field_codec.h"
#include "codec/greek.h"
#include "link/command_ids.h"

namespace meridox::ecrsim {

namespace {

// Field reader over a payload; a field beyond the end reads as empty / 0.
class Fields {
 public:
  explicit Fields(std::span<const std::uint8_t> payload) : payload_(payload) {}

  // Decodes `len` bytes at `pos` as a dtBIN field and rounds the result to the nearest integer. A
  // field the codec cannot turn into a number reads as 0.
  std::int64_t Number(int pos, int len) const {
    int p = pos;
    const auto value = codec_.BufToDataArr(codec::dtBIN, payload_, p, len, 0).ToNumber();
    return value ? std::llround(*value) : 0;
  }
  // The field is clipped to the payload. For example, pos 17 and len 38 on a 40-byte payload
  // decode only the 23 bytes 17..39. A start at or past the end gives an empty string.
  std::string Text(int pos, int len) const {
    if (pos >= static_cast<int>(payload_.size())) {
      return {};
    }
    const std::size_t n = std::min<std::size_t>(len, payload_.size() - pos);
    return codec::DecodeGreek(payload_.subspan(pos, n));
  }
  // Reads the field as dtBCDE digits and returns them as text.
  std::string Digits(int pos, int len) const {
    int p = pos;
    return codec_.BufToDataArr(codec::dtBCDE, payload_, p, len).ToText();
  }
  // A position past the end reads as 0, so a missing letter byte falls to a switch's default
  // branch.
  std::uint8_t Byte(std::size_t pos) const { return pos < payload_.size() ? payload_[pos] : 0; }
  std::size_t Size() const { return payload_.size(); }

 private:
  std::span<const std::uint8_t> payload_;
  codec::TccEncode codec_;
};

// A request's letter byte for the journal: as it is when printable ASCII, else in hex, so
// that the journal's texts stay UTF-8 whatever the byte.
std::string LetterText(std::uint8_t byte) {
  // The printable ASCII range is 0x20..0x7E, and it is passed through unchanged.
  if (byte >= 0x20 && byte < 0x7F) {
    return std::string(1, static_cast<char>(byte));
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Each nibble is looked up separately. For example, 0x1B gives "0x" + '1' + 'B' = "0x1B".
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0x0F];
}

// The refusal text names both sizes, for example "payload of 12 bytes, expected 17".
Reply ShortPayload(std::size_t need, std::size_t got) {
  return Reply::Refuse(refusal::kBadData, "payload of " + std::to_string(got) +
                                              " bytes, expected " + std::to_string(need));
}

// Byte 1 is the sale letter. 'B' and 'C' need nothing beyond the two-byte minimum, while every
// other letter checks its own larger minimum before any field is read.
Reply Sale(FiscalRegister& reg, const Fields& f) {
  if (f.Size() < 2) {
    return ShortPayload(2, f.Size());
  }
  switch (f.Byte(1)) {
    case 'S':
    case 'R': {
      // If the payload stops at byte 1, Byte(2) reads 0. The request is then judged as the 70-byte
      // full form and refused by the size check below.
      const bool department = f.Byte(2) == 1;
      const std::size_t need = department ? 17 : 70;
      if (f.Size() < need) {
        return ShortPayload(need, f.Size());
      }
      ItemLine line;
      line.refund = f.Byte(1) == 'R';
      // Index is at bytes 3..6, quantity at 7..11 and price at 12..16. The department form stops
      // here, which is where its 17-byte minimum comes from.
      line.index = static_cast<std::uint32_t>(f.Number(3, 4));
      line.quantity = f.Number(7, 5);
      line.price = f.Number(12, 5);
      // The full item line adds name 17..54, barcode 55..61, unit price 62..66 and the department
      // byte 67, so the last byte read is the 68th of the 70 required.
      if (!department) {
        line.name = f.Text(17, 38);
        line.barcode = f.Digits(55, 7);
        line.unit_price = f.Number(62, 5);
        line.department = static_cast<int>(f.Byte(67));
      }
      return reg.Item(line);
    }
    case 'D':
      // Discount amount is at bytes 2..6, so 7 bytes are needed. The percentage at 2..5 needs 6.
      return f.Size() < 7 ? ShortPayload(7, f.Size()) : reg.Discount(f.Number(2, 5));
    case 'M':
      return f.Size() < 6 ? ShortPayload(6, f.Size()) : reg.DiscountPercent(f.Number(2, 4));
    case 'B':
      return reg.Subtotal();
    case 'C':
      return reg.Void();
    case 'F':
      if (f.Size() < 24) {
        return ShortPayload(24, f.Size());
      }
      // Payment type is one byte at offset 2, amount at 3..7 and text at 8..23, which gives the
      // 24-byte minimum.
      return reg.Payment(static_cast<int>(f.Number(2, 1)), f.Number(3, 5), f.Text(8, 16));
    default:
      return Reply::Refuse(refusal::kBadData, "sale type '" + LetterText(f.Byte(1)) + "'");
  }
}

// Reads `count` consecutive fixed-width text fields from offset 0 with no length check. Blocks
// past the end come back empty and a partly present block is truncated. For example, 3×22 needs 66
// bytes for three full lines.
std::vector<std::string> TextBlocks(const Fields& f, int count, int width) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back(f.Text(i * width, width));
  }
  return lines;
}

}  // namespace

std::optional<Reply> RunRegisterRequest(FiscalRegister& reg, std::uint32_t command_id,
                                        std::span<const std::uint8_t> payload) {
  const Fields f(payload);
  switch (command_id) {
    case link::kCmdConnect:
      return reg.Connect();
    case link::kCmdDisConnect:
      return reg.Disconnect();
    case link::kCmdClerk:
      // The clerk number is 2 bytes at offset 0 and the code is 4 bytes at offset 2.
      if (f.Size() < 6) {
        return ShortPayload(6, f.Size());
      }
      return reg.Login(static_cast<int>(f.Number(0, 2)),
                       static_cast<std::uint32_t>(f.Number(2, 4)));
    case link::kCmdLogout:
      return reg.Logout();
    case link::kCmdSale:
      return Sale(reg, f);
    case link::kCmdFreeText:
      return reg.FreeText(TextBlocks(f, 3, 22));
    case link::kCmdTailMsg:
      return reg.TailMessage(TextBlocks(f, 3, 32));
    case link::kCmdInvoice: {
      if (f.Size() < 245) {
        return ShortPayload(245, f.Size());
      }
      // Each of the eight text fields lies between two consecutive offsets. For example, the first
      // is 6..14 (9 bytes) and the last 235..244 (10 bytes). 245 serves only as the end bound and
      // as the minimum size; bytes 0..5 are not read.
      static constexpr int kOffsets[] = {6, 15, 55, 95, 135, 175, 205, 235, 245};
      std::vector<std::string> fields;
      for (int i = 0; i < 8; ++i) {
        fields.push_back(f.Text(kOffsets[i], kOffsets[i + 1] - kOffsets[i]));
      }
      return reg.Invoice(fields);
    }
    case link::kCmdTableTransfer:
      if (f.Size() < 4) {
        return ShortPayload(4, f.Size());
      }
      // Both table numbers are 2-byte fields, at offsets 0 and 2.
      return reg.TransferTable(static_cast<int>(f.Number(0, 2)), static_cast<int>(f.Number(2, 2)));
    case link::kCmdCloseTable:
    case link::kCmdTable:
    // The three table commands share one layout: a 2-byte table number at offset 0.
    case link::kCmdCloseTempTable: {
      if (f.Size() < 2) {
        return ShortPayload(2, f.Size());
      }
      const int table = static_cast<int>(f.Number(0, 2));
      if (command_id == link::kCmdCloseTable) {
        return reg.CloseTable(table);
      }
      return command_id == link::kCmdTable ? reg.OpenTable(table) : reg.CloseTemporaryTable(table);
    }
    case link::kCmdGeneral:
      // The letter is byte 0. An empty payload reads 0 and is refused by the default branch.
      switch (f.Byte(0)) {
        case 'e':
          return reg.EndOfDayQuery();
        case 's':
          return reg.SelectTransfer();
        case 'c':
          return reg.CancelTransfer();
        case 'd':
          return reg.OpenDrawer();
        default:
          return Reply::Refuse(refusal::kBadData, "general request with an unknown letter");
      }
    case link::kCmdPrintReport:
      // The whole payload, whatever its length, is passed on as the report text.
      return reg.PrintReport(f.Text(0, static_cast<int>(f.Size())));
    default:
      // Not a register request, so the register is left untouched and the caller chooses the
      // answer.
      return std::nullopt;
  }
}

// Safe on short payloads, because every byte it reads is checked against the payload size first.
// It is also called for requests that RunRegisterRequest does not handle.
std::string RequestName(std::uint32_t command_id, std::span<const std::uint8_t> payload) {
  switch (command_id) {
    case link::kCmdCommTest:
      return "communication test";
    case link::kCmdConnect:
      return "connect";
    case link::kCmdDisConnect:
      return "disconnect";
    case link::kCmdClerk:
      return "login";
    case link::kCmdLogout:
      return "logout";
    case link::kCmdSale: {
      // Without a letter byte, '?' falls to the generic "sale request" name.
      const char letter = payload.size() > 1 ? static_cast<char>(payload[1]) : '?';
      switch (letter) {
        case 'S':
          return "sale line";
        case 'R':
          return "refund line";
        case 'D':
          return "discount amount";
        case 'M':
          return "discount percentage";
        case 'B':
          return "subtotal";
        case 'C':
          return "void receipt";
        case 'F':
          return "payment";
        default:
          return "sale request";
      }
    }
    case link::kCmdReadReceipt:
      return "read receipt content";
    case link::kCmdFreeText:
      return "free text";
    case link::kCmdGeneral: {
      // LetterText keeps a non-printable letter readable, for example "general '0x05'".
      return "general '" + (payload.empty() ? std::string("?") : LetterText(payload[0])) + "'";
    }
    case link::kCmdTailMsg:
      return "tail message";
    case link::kCmdInvoice:
      return "invoice";
    case link::kCmdTableTransfer:
      return "transfer table";
    case link::kCmdCloseTable:
      return "close table";
    case link::kCmdTable:
      return "open table";
    case link::kCmdCloseTempTable:
      return "close temporary table";
    case link::kCmdStatus:
      return "status query";
    case link::kCmdReadPluReport:
      return "read PLU report";
    case link::kCmdProperties:
      return "properties";
    case link::kCmdPrintReport:
      return "print report \"" + codec::DecodeGreek(payload) + "\"";
    // Id 0 is what HandleFrame passes when the frame's code is not in the catalogue.
    case 0:
      return "unknown command";
    default:
      return "command " + std::to_string(command_id);
  }
}

}  // namespace meridox::ecrsim
