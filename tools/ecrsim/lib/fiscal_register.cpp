// The register's rules. Each request checks what the state allows, refuses with the text
// the register would display, or changes the state and prints what a register prints.
#include "fiscal_register.h"

#include <cstdio>
#include <limits>

#include "codec/greek.h"
#include "link/command_ids.h"

namespace meridox::ecrsim {

namespace {

// Separator lines one paper width wide: the single rule frames receipt headers, totals and report
// sections, and the double rule ends a receipt, a held table or a report.
const std::string kRule(kPaperWidth, '-');
const std::string kDoubleRule(kPaperWidth, '=');

// Maps the five payment types that Payment accepts to their printed names; any other number gets a
// generic label that carries the number, e.g. 7 gives "ΠΛΗΡΩΜΗ 7".
std::string PaymentName(int type) {
  switch (type) {
    case 1:
      return "ΜΕΤΡΗΤΑ";
    case 2:
      return "ΕΠΙΤΑΓΗ";
    case 3:
      return "ΚΑΡΤΑ";
    case 4:
      return "ΠΙΣΤΩΤΙΚΗ ΚΑΡΤΑ";
    case 5:
      return "ΠΙΣΤΩΣΗ";
    default:
      return "ΠΛΗΡΩΜΗ " + std::to_string(type);
  }
}

// Zero-pads to at least four digits for receipt and Z numbers, e.g. 7 gives "0007"; %04d is a
// minimum width, so 12345 prints in full, and 16 chars hold any int.
std::string Number4(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", value);
  return text;
}

// Half away from zero, as a register rounds.
std::int64_t RoundDiv(std::int64_t value, std::int64_t divisor) {
  // Assumes a positive divisor; with 1000: 1500 gives 2, 1499 gives 1, -1500 gives -2, so a
  // negative value rounds like its magnitude.
  return value >= 0 ? (value + divisor / 2) / divisor : -((-value + divisor / 2) / divisor);
}

// Appends the lowest `bytes` bytes of value, most significant first, e.g. 1234 over 5 bytes gives
// 00 00 00 04 D2; higher bytes are dropped, and a negative total cast to uint64 comes out in two's
// complement.
void PutBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

}  // namespace

// Leaves ok at the Reply default; only Refuse clears it. `meaning` is the readable account of what
// happened, `data` the answer's payload bytes.
Reply Reply::Accept(std::string meaning, std::vector<std::uint8_t> data) {
  Reply reply;
  reply.meaning = std::move(meaning);
  reply.data = std::move(data);
  return reply;
}

// `text` is the refusal the register displays (the refusal:: constants); `meaning` records which
// check refused.
Reply Reply::Refuse(std::string text, std::string meaning) {
  Reply reply;
  reply.ok = false;
  reply.refusal = std::move(text);
  reply.meaning = std::move(meaning);
  return reply;
}

// The roll and clock are kept by reference and must outlive the register.
FiscalRegister::FiscalRegister(RegisterSettings settings, PaperRoll& roll, platform::Clock& clock)
    : settings_(std::move(settings)), roll_(roll), clock_(clock) {}

// Local time as day-month-year hour:minute, printed in each receipt header and each X/Z report
// header.
std::string FiscalRegister::Stamp() const {
  const platform::LocalTime t = clock_.LocalNow();
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d", t.day, t.month, t.year, t.hour,
                t.minute);
  return text;
}

// Connect and Disconnect only flip connected_, which Snapshot reports; no other request checks it.
Reply FiscalRegister::Connect() {
  connected_ = true;
  return Reply::Accept("connect");
}

Reply FiscalRegister::Disconnect() {
  connected_ = false;
  return Reply::Accept("disconnect");
}

// Checks run in order: open receipt, then clerk number, then password. A clerk with no configured
// password logs in with any password, which is still stored and later sent back by Properties.
Reply FiscalRegister::Login(int clerk, std::uint32_t password) {
  if (receipt_) {
    return Reply::Refuse(refusal::kReceiptOpen, "login refused: receipt open");
  }
  auto known = settings_.clerk_passwords.find(clerk);
  if (clerk <= 0 || (known != settings_.clerk_passwords.end() && known->second != password)) {
    return Reply::Refuse(refusal::kWrongPassword, "login refused: clerk " + std::to_string(clerk));
  }
  clerk_ = clerk;
  clerk_password_ = password;
  return Reply::Accept("login clerk " + std::to_string(clerk));
}

// Leaves clerk_ unchanged, so later receipts still print the last logged-in clerk.
Reply FiscalRegister::Logout() {
  return Reply::Accept("logout clerk " + std::to_string(clerk_));
}

void FiscalRegister::OpenReceipt() {
  receipt_ = Receipt{};  // clang cannot see the nested type's default constructor for emplace()
  // The number is consumed by every receipt opened, including ones later voided or held as tables;
  // Item, Invoice and OpenTable open receipts lazily through here.
  ++receipt_number_;
  for (const std::string& line : settings_.header) {
    roll_.Print(CenterLine(line));
  }
  roll_.Print(kRule);
  roll_.Print(SpreadLine("ΑΠΟΔΕΙΞΗ ΛΙΑΝΙΚΗΣ", "Αρ. " + Number4(receipt_number_)));
  roll_.Print(SpreadLine("ΤΑΜΙΑΣ " + std::to_string(clerk_), Stamp()));
  roll_.Print(kRule);
}

// Shared by full payment and Void: the tail message is printed once and cleared, so it applies
// only to the next receipt closed. The Z number printed is z_number_ + 1, the Z report that will
// close the current day.
void FiscalRegister::CloseReceipt(const std::string& closing_note) {
  if (!closing_note.empty()) {
    roll_.Print(closing_note);
  }
  for (const std::string& line : tail_) {
    roll_.Print(CenterLine(line));
  }
  tail_.clear();
  roll_.Print(CenterLine(settings_.fiscal_code + "  Z " + Number4(z_number_ + 1)));
  roll_.Print(kDoubleRule);
  roll_.Print("");
  receipt_.reset();
}

// Quantity is in thousandths (1000 = one unit) and price in the amount unit FormatAmount prints.
// Checks run in order: payment started, quantity, price, overflow, negative total; nothing is
// printed or opened until all pass.
Reply FiscalRegister::Item(const ItemLine& line) {
  if (receipt_ && receipt_->paying) {
    return Reply::Refuse(refusal::kPaymentStarted, "item refused: payment started");
  }
  if (line.quantity <= 0) {
    return Reply::Refuse(refusal::kZeroQuantity, "item refused: quantity");
  }
  if (line.price <= 0) {
    return Reply::Refuse(refusal::kZeroPrice, "item refused: price");
  }
  // Five-byte quantity and price fields can hold values whose product overflows; half the
  // range leaves room for the rounding and the receipt's total.
  if (line.quantity > std::numeric_limits<std::int64_t>::max() / 2 / line.price) {
    return Reply::Refuse(refusal::kBadData, "item refused: amount out of range");
  }
  // E.g. quantity 1500 at price 250: 375000 / 1000 gives 375; quantity 333 at price 100 gives
  // 33300 / 1000 = 33.3, rounded to 33.
  const std::int64_t amount = RoundDiv(line.quantity * line.price, 1000);
  const std::int64_t signed_amount = line.refund ? -amount : amount;
  const std::int64_t total = receipt_ ? receipt_->total : 0;
  // A refund may not take the receipt below zero: with total 300, refunding an item of 500 is
  // refused, and with no receipt open any refund is refused.
  if (total + signed_amount < 0) {
    return Reply::Refuse(refusal::kNegativeTotal, "refund refused: total would be negative");
  }
  // Opening only after every check means a refused first item leaves no receipt and uses no
  // receipt number.
  if (!receipt_) {
    OpenReceipt();
  }
  Receipt& r = *receipt_;
  const std::string name = line.name.empty() ? "ΕΙΔΟΣ" : line.name;
  if (line.refund) {
    roll_.Print("ΕΠΙΣΤΡΟΦΗ");
  }
  roll_.Print(SpreadLine(name, FormatAmount(signed_amount)));
  // The quantity-times-price line appears only when the quantity is not exactly one unit.
  if (line.quantity != 1000) {
    roll_.Print("  " + FormatQuantity(line.quantity) + " x " + FormatAmount(line.price));
  }
  r.lines.push_back({name, signed_amount});
  r.total += signed_amount;
  // last_line is the base for a following line discount; a refund sets it to 0, so a discount
  // right after a refund is refused, and any new line ends subtotal-discount mode.
  r.last_line = line.refund ? 0 : amount;
  r.after_subtotal = false;
  (line.refund ? r.refunds : r.sales) += amount;
  return Reply::Accept((line.refund ? "refund " : "sale ") + name + " " +
                       FormatQuantity(line.quantity) + " x " + FormatAmount(line.price) + " = " +
                       FormatAmount(signed_amount) + ", total " + FormatAmount(r.total));
}

// The base is the whole total right after Subtotal, else the last sale line minus discounts
// already taken from it; each refusal keeps the receipt unchanged.
Reply FiscalRegister::Discount(std::int64_t cents) {
  if (!receipt_) {
    return Reply::Refuse(refusal::kNoReceipt, "discount refused: no receipt");
  }
  Receipt& r = *receipt_;
  if (r.paying) {
    return Reply::Refuse(refusal::kPaymentStarted, "discount refused: payment started");
  }
  const std::int64_t base = r.after_subtotal ? r.total : r.last_line;
  if (base <= 0) {
    return Reply::Refuse(refusal::kNothingToDiscount, "discount refused: nothing to discount");
  }
  if (cents <= 0) {
    return Reply::Refuse(refusal::kBadData, "discount refused: amount");
  }
  if (cents > base) {
    return Reply::Refuse(refusal::kDiscountTooLarge, "discount refused: larger than its base");
  }
  roll_.Print(
      SpreadLine(r.after_subtotal ? "ΕΚΠΤΩΣΗ ΥΠΟΣΥΝΟΛΟΥ" : "ΕΚΠΤΩΣΗ", FormatAmount(-cents)));
  r.lines.push_back({"ΕΚΠΤΩΣΗ", -cents});
  r.total -= cents;
  r.discounts += cents;
  if (r.after_subtotal) {
    r.after_subtotal = false;
    r.last_line = 0;
  } else {
    r.last_line -= cents;
  }
  return Reply::Accept("discount " + FormatAmount(cents) + ", total " + FormatAmount(r.total));
}

// Takes hundredths of a percent, 10000 meaning 100%. E.g. base 999 at 1250 (12.50%): 999 * 1250 =
// 1248750, divided by 10000 and rounded gives 125.
Reply FiscalRegister::DiscountPercent(std::int64_t hundredths) {
  if (!receipt_) {
    return Reply::Refuse(refusal::kNoReceipt, "discount refused: no receipt");
  }
  if (hundredths <= 0 || hundredths > 10000) {
    return Reply::Refuse(refusal::kDiscountTooLarge, "discount refused: percentage");
  }
  const Receipt& r = *receipt_;
  const std::int64_t base = r.after_subtotal ? r.total : r.last_line;
  if (base <= 0 || r.paying) {
    // Discount checks payment and base before the amount, so the value passed only has to reach
    // those two refusals.
    return Discount(base <= 0 ? 0 : 1);  // same refusals as an amount
  }
  const std::int64_t cents = RoundDiv(base * hundredths, 10000);
  if (cents <= 0) {
    return Reply::Refuse(refusal::kNothingToDiscount, "discount refused: rounds to nothing");
  }
  // Discount cannot refuse after this point: no payment started, base positive, and rounding a
  // value below the base never exceeds it, so the printed percentage always gets its discount
  // line.
  roll_.Print("  " + FormatAmount(hundredths) + "%");
  return Discount(cents);
}

// Accepted even after payment started; it only switches the next discount to the whole total.
Reply FiscalRegister::Subtotal() {
  if (!receipt_) {
    return Reply::Refuse(refusal::kNoReceipt, "subtotal refused: no receipt");
  }
  receipt_->after_subtotal = true;
  roll_.Print(SpreadLine("ΥΠΟΣΥΝΟΛΟ", FormatAmount(receipt_->total)));
  return Reply::Accept("subtotal " + FormatAmount(receipt_->total));
}

// A voided receipt adds nothing to the day's sales, refunds, discounts or payments, only to the
// void count; its receipt number stays used, and any held tables are untouched.
Reply FiscalRegister::Void() {
  if (!receipt_) {
    return Reply::Refuse(refusal::kNoReceipt, "void refused: no receipt");
  }
  const std::int64_t total = receipt_->total;
  ++day_voids_;
  roll_.Print(kRule);
  CloseReceipt(SpreadLine("ΑΚΥΡΩΣΗ ΑΠΟΔΕΙΞΗΣ", FormatAmount(total)));
  return Reply::Accept("receipt voided (" + FormatAmount(total) + ")");
}

// Zero cents means "pay what is still due". Checks run in order: receipt, lines, type 1 to 5,
// negative amount, overpayment with a non-cash type.
Reply FiscalRegister::Payment(int type, std::int64_t cents, const std::string& text) {
  if (!receipt_) {
    return Reply::Refuse(refusal::kNoReceipt, "payment refused: no receipt");
  }
  Receipt& r = *receipt_;
  if (r.lines.empty()) {
    return Reply::Refuse(refusal::kEmptyReceipt, "payment refused: receipt without lines");
  }
  if (type < 1 || type > 5) {
    return Reply::Refuse(refusal::kBadPaymentType, "payment refused: type " + std::to_string(type));
  }
  if (cents < 0) {
    return Reply::Refuse(refusal::kBadData, "payment refused: amount");
  }
  const std::int64_t remaining = r.total - r.paid;
  const std::int64_t amount = cents == 0 ? remaining : cents;
  // Only cash can be handed back as change.
  if (amount > remaining && type != 1) {
    return Reply::Refuse(refusal::kOverpayment, "payment refused: more than due");
  }
  // The total line is printed on the first payment only; from then on `paying` blocks items,
  // discounts, invoices and holding the table.
  if (!r.paying) {
    roll_.Print(kRule);
    roll_.Print(SpreadLine("ΣΥΝΟΛΟ", FormatAmount(r.total)));
  }
  r.paying = true;
  roll_.Print(SpreadLine(PaymentName(type), FormatAmount(amount)));
  if (!text.empty()) {
    roll_.Print("  " + text);
  }
  r.paid += amount;
  // Only the part that settles the bill counts for the day: total 1000 paid with 2000 cash adds
  // 1000 to cash, and the other 1000 is printed as change below.
  day_payments_[type] += std::min(amount, remaining);
  std::string meaning = "payment " + PaymentName(type) + " " + FormatAmount(amount);
  // A partial payment keeps the receipt open and reports what is still due.
  if (r.paid < r.total) {
    return Reply::Accept(meaning + ", due " + FormatAmount(r.total - r.paid));
  }
  const std::int64_t change = r.paid - r.total;
  // Only a fully paid receipt reaches the day totals and the receipt count, which Properties and
  // the reports read.
  day_sales_ += r.sales;
  day_refunds_ += r.refunds;
  day_discounts_ += r.discounts;
  ++day_receipts_;
  const int number = receipt_number_;
  CloseReceipt(change > 0 ? SpreadLine("ΡΕΣΤΑ", FormatAmount(change)) : std::string());
  return Reply::Accept(meaning + ", receipt " + std::to_string(number) + " closed");
}

// Prints non-empty lines at once, inside or outside a receipt; empty lines are skipped.
Reply FiscalRegister::FreeText(const std::vector<std::string>& lines) {
  std::string meaning = receipt_ ? "free text in receipt:" : "free text:";
  for (const std::string& line : lines) {
    if (!line.empty()) {
      roll_.Print(line);
      meaning += " \"" + line + "\"";
    }
  }
  return Reply::Accept(meaning);
}

// Replaces any earlier tail message; an empty list clears it, and CloseReceipt prints it on the
// next receipt closed.
Reply FiscalRegister::TailMessage(const std::vector<std::string>& lines) {
  tail_.clear();
  std::string meaning = "tail message:";
  for (const std::string& line : lines) {
    if (!line.empty()) {
      tail_.push_back(line);
      meaning += " \"" + line + "\"";
    }
  }
  return Reply::Accept(meaning);
}

// fields[0] is the customer's tax number and must be present; the other non-empty fields are
// printed below it. Opens a receipt if none is open.
Reply FiscalRegister::Invoice(const std::vector<std::string>& fields) {
  if (receipt_ && receipt_->paying) {
    return Reply::Refuse(refusal::kPaymentStarted, "invoice refused: payment started");
  }
  if (fields.empty() || fields[0].empty()) {
    return Reply::Refuse(refusal::kBadData, "invoice refused: no customer tax number");
  }
  if (!receipt_) {
    OpenReceipt();
  }
  receipt_->invoice = true;
  roll_.Print(CenterLine("ΤΙΜΟΛΟΓΙΟ ΠΩΛΗΣΗΣ"));
  roll_.Print("ΑΦΜ ΠΕΛΑΤΗ: " + fields[0]);
  for (std::size_t i = 1; i < fields.size(); ++i) {
    if (!fields[i].empty()) {
      roll_.Print(fields[i]);
    }
  }
  roll_.Print(kRule);
  return Reply::Accept("invoice for " + fields[0]);
}

// Reopening the table already open is accepted without change; another open receipt is refused as
// another table or an open receipt, depending on whether it carries a table number.
Reply FiscalRegister::OpenTable(int table) {
  if (table <= 0) {
    return Reply::Refuse(refusal::kBadData, "open table refused: number");
  }
  if (receipt_) {
    if (receipt_->table == table) {
      return Reply::Accept("table " + std::to_string(table) + " already open");
    }
    return Reply::Refuse(receipt_->table != 0 ? refusal::kOtherTable : refusal::kReceiptOpen,
                         "open table refused: another receipt open");
  }
  auto parked = parked_.find(table);
  if (parked != parked_.end()) {
    // A held table is moved out of parked_, so each table is either the open receipt or held, and
    // its header is not printed again.
    receipt_ = parked->second;
    parked_.erase(parked);
    roll_.Print(SpreadLine("ΤΡΑΠΕΖΙ " + std::to_string(table), FormatAmount(receipt_->total)));
    return Reply::Accept("table " + std::to_string(table) + " reopened");
  }
  OpenReceipt();
  receipt_->table = table;
  roll_.Print("ΤΡΑΠΕΖΙ " + std::to_string(table));
  return Reply::Accept("table " + std::to_string(table) + " opened");
}

Reply FiscalRegister::CloseTemporaryTable(int table) {
  // Table 0 is excluded because receipts opened without a table carry 0.
  if (!receipt_ || receipt_->table != table || table == 0) {
    return Reply::Refuse(receipt_ ? refusal::kOtherTable : refusal::kTableClosed,
                         "temporary close refused: table " + std::to_string(table));
  }
  if (receipt_->paying) {
    return Reply::Refuse(refusal::kPaymentStarted, "temporary close refused: payment started");
  }
  roll_.Print(
      SpreadLine("ΠΡΟΣΩΡΙΝΟ ΚΛΕΙΣΙΜΟ ΤΡ. " + std::to_string(table), FormatAmount(receipt_->total)));
  roll_.Print(kDoubleRule);
  roll_.Print("");
  // The whole receipt, lines and totals included, is held under its table number until OpenTable,
  // CloseTable or TransferTable takes it back.
  parked_[table] = *receipt_;
  receipt_.reset();
  return Reply::Accept("table " + std::to_string(table) + " held");
}

// Works on the open table, or on a held one when no receipt is open, which it loads as the open
// receipt; the table then stays open for Payment. The answer carries the total as 5 big-endian
// bytes.
Reply FiscalRegister::CloseTable(int table) {
  if (!(receipt_ && receipt_->table == table && table != 0)) {
    auto parked = parked_.find(table);
    if (receipt_ || parked == parked_.end()) {
      return Reply::Refuse(receipt_ ? refusal::kOtherTable : refusal::kTableClosed,
                           "close table refused: table " + std::to_string(table));
    }
    receipt_ = parked->second;
    parked_.erase(parked);
  }
  roll_.Print(
      SpreadLine("ΛΟΓΑΡΙΑΣΜΟΣ ΤΡ. " + std::to_string(table), FormatAmount(receipt_->total)));
  std::vector<std::uint8_t> data;
  PutBigEndian(data, static_cast<std::uint64_t>(receipt_->total), 5);
  return Reply::Accept(
      "table " + std::to_string(table) + " to pay " + FormatAmount(receipt_->total),
      std::move(data));
}

// Moves an open or held table to an unused number; an open receipt for another table does not
// block moving a held one. The answer carries the table's total in 5 bytes.
Reply FiscalRegister::TransferTable(int from, int to) {
  if (from <= 0 || to <= 0 || from == to) {
    return Reply::Refuse(refusal::kBadData, "table transfer refused: numbers");
  }
  const bool to_busy = parked_.count(to) != 0 || (receipt_ && receipt_->table == to);
  if (to_busy) {
    return Reply::Refuse(refusal::kTableBusy, "table transfer refused: target in use");
  }
  std::int64_t total = 0;
  if (receipt_ && receipt_->table == from) {
    receipt_->table = to;
    total = receipt_->total;
  } else if (auto parked = parked_.find(from); parked != parked_.end()) {
    Receipt moved = parked->second;
    moved.table = to;
    total = moved.total;
    parked_.erase(parked);
    parked_[to] = moved;
  } else {
    return Reply::Refuse(refusal::kTableClosed, "table transfer refused: source not open");
  }
  roll_.Print("ΜΕΤΑΦΟΡΑ ΤΡ. " + std::to_string(from) + " -> " + std::to_string(to));
  std::vector<std::uint8_t> data;
  PutBigEndian(data, static_cast<std::uint64_t>(total), 5);
  return Reply::Accept("table " + std::to_string(from) + " moved to " + std::to_string(to),
                       std::move(data));
}

Reply FiscalRegister::OpenDrawer() {
  return Reply::Accept("drawer opened");
}

// Each query steps the countdown set by SelectTransfer; with transfer_queries 2 the first two
// queries still see pending (2 to 1, 1 to 0) and the third sees done. The answer is two bytes:
// state and attempts capped at 255.
Reply FiscalRegister::EndOfDayQuery() {
  if (transfer_countdown_ >= 0) {
    if (transfer_countdown_ == 0) {
      transfer_ = TransferState::kDone;
      transfer_countdown_ = -1;
    } else {
      --transfer_countdown_;
    }
  }
  const auto status = static_cast<std::uint8_t>(transfer_);
  const auto attempts = static_cast<std::uint8_t>(std::min(transfer_attempts_, 255));
  return Reply::Accept(
      "end-of-day status " + std::to_string(status) + ", attempt " + std::to_string(attempts),
      {status, attempts});
}

Reply FiscalRegister::SelectTransfer() {
  // The bridge relies on "s" and "c" being acknowledged; with nothing pending they do nothing.
  if (transfer_ != TransferState::kPending) {
    return Reply::Accept("end-of-day transfer start: none pending");
  }
  // Only the first start sets the countdown and prints; repeats while it runs are accepted without
  // restarting it.
  if (transfer_countdown_ < 0) {
    transfer_countdown_ = settings_.transfer_queries;
    roll_.Print(CenterLine("ΜΕΤΑΦΟΡΑ ΔΕΔΟΜΕΝΩΝ Z " + Number4(z_number_)));
  }
  return Reply::Accept("end-of-day transfer started");
}

// Putting off counts an attempt only while the transfer is pending and not yet started; once the
// countdown runs, cancelling has no effect.
Reply FiscalRegister::CancelTransfer() {
  if (transfer_ != TransferState::kPending || transfer_countdown_ >= 0) {
    return Reply::Accept("end-of-day transfer cancel: none pending");
  }
  ++transfer_attempts_;
  return Reply::Accept("end-of-day transfer put off, attempt " +
                       std::to_string(transfer_attempts_));
}

// Shared by X and Z reports; the Z header shows z_number_ + 1 because PrintReport increments the
// number only after printing. The net line is sales minus refunds minus discounts.
void FiscalRegister::PrintDayReport(bool z) {
  roll_.Print(kDoubleRule);
  roll_.Print(CenterLine(z ? "ΗΜΕΡΗΣΙΑ ΑΝΑΦΟΡΑ Z" : "ΑΝΑΦΟΡΑ X"));
  roll_.Print(SpreadLine(z ? "Z Αρ. " + Number4(z_number_ + 1) : "ΧΩΡΙΣ ΜΗΔΕΝΙΣΜΟ", Stamp()));
  roll_.Print(kRule);
  roll_.Print(SpreadLine("ΑΠΟΔΕΙΞΕΙΣ", std::to_string(day_receipts_)));
  roll_.Print(SpreadLine("ΑΚΥΡΩΣΕΙΣ", std::to_string(day_voids_)));
  roll_.Print(SpreadLine("ΠΩΛΗΣΕΙΣ", FormatAmount(day_sales_)));
  roll_.Print(SpreadLine("ΕΠΙΣΤΡΟΦΕΣ", FormatAmount(day_refunds_)));
  roll_.Print(SpreadLine("ΕΚΠΤΩΣΕΙΣ", FormatAmount(day_discounts_)));
  for (const auto& [type, amount] : day_payments_) {
    roll_.Print(SpreadLine(PaymentName(type), FormatAmount(amount)));
  }
  roll_.Print(kRule);
  roll_.Print(
      SpreadLine("ΚΑΘΑΡΟ ΣΥΝΟΛΟ", FormatAmount(day_sales_ - day_refunds_ - day_discounts_)));
  roll_.Print(CenterLine(settings_.fiscal_code));
  roll_.Print(kDoubleRule);
  roll_.Print("");
}

// X prints the day without resetting it; Z additionally needs no held tables, then clears the
// day's counters and leaves the end-of-day transfer pending.
Reply FiscalRegister::PrintReport(const std::string& code) {
  if (code != link::kReportX && code != link::kReportZ) {
    return Reply::Refuse(refusal::kUnknownReport, "report refused: code \"" + code + "\"");
  }
  if (receipt_) {
    return Reply::Refuse(refusal::kReceiptOpen, "report refused: receipt open");
  }
  if (code == link::kReportX) {
    PrintDayReport(false);
    return Reply::Accept("X report");
  }
  if (!parked_.empty()) {
    return Reply::Refuse(refusal::kTablesOpen, "Z report refused: tables held");
  }
  PrintDayReport(true);
  ++z_number_;
  day_sales_ = day_refunds_ = day_discounts_ = 0;
  day_receipts_ = day_voids_ = 0;
  day_payments_.clear();
  // The day's data now wait for the operator to confirm their transfer.
  transfer_ = TransferState::kPending;
  // Attempts count from 1, the first attempt; CancelTransfer adds one each time the operator puts
  // it off.
  transfer_attempts_ = 1;
  transfer_countdown_ = -1;
  return Reply::Accept("Z report " + std::to_string(z_number_) + ", end-of-day transfer pending");
}

// Layout: fiscal code padded or cut to 11 bytes, machine ID (2 bytes), clerk (1 byte, low byte
// only), clerk password (4 bytes), host bytes as stored, day flag (1), port (2), machine type (1);
// everything after the host moves with its length.
std::vector<std::uint8_t> FiscalRegister::Properties() const {
  std::vector<std::uint8_t> out = codec::EncodeGreek(settings_.fiscal_code, 11);
  out.resize(11, 0);
  PutBigEndian(out, settings_.machine_id, 2);
  out.push_back(static_cast<std::uint8_t>(clerk_));
  PutBigEndian(out, clerk_password_, 4);
  out.insert(out.end(), settings_.host.begin(), settings_.host.end());
  // 1 while the day holds fiscal receipts; 0 makes the bridge ask before a Z report.
  out.push_back(day_receipts_ > 0 ? 1 : 0);
  PutBigEndian(out, settings_.port, 2);
  out.push_back(settings_.machine_type);
  return out;
}

// Copies the state; the receipt fields keep their defaults when no receipt is open, and held
// tables appear with their totals only.
RegisterSnapshot FiscalRegister::Snapshot() const {
  RegisterSnapshot s;
  if (receipt_) {
    s.receipt_open = true;
    s.paying = receipt_->paying;
    s.invoice = receipt_->invoice;
    s.table = receipt_->table;
    s.total = receipt_->total;
    s.paid = receipt_->paid;
    s.lines = receipt_->lines.size();
  }
  s.receipt_number = receipt_number_;
  s.z_number = z_number_;
  s.clerk = clerk_;
  s.connected = connected_;
  s.day_sales = day_sales_;
  s.day_receipts = day_receipts_;
  for (const auto& [table, held] : parked_) {
    s.parked_tables[table] = held.total;
  }
  s.transfer = transfer_;
  s.transfer_attempts = transfer_attempts_;
  s.tail = tail_;
  return s;
}

// Sets the transfer state and attempts directly and drops any running countdown, so EndOfDayQuery
// reports the state unchanged until SelectTransfer starts a new countdown.
void FiscalRegister::SetTransfer(TransferState state, int attempts) {
  transfer_ = state;
  transfer_attempts_ = attempts;
  transfer_countdown_ = -1;
}

}  // namespace meridox::ecrsim
