/*
 * Reads the scripted-fault rules text into a ScriptedSetup and keeps the active fault rules to
 * match against incoming commands. ParseFaultRules cuts the text into lines, and SplitWords cuts
 * each line into words. ParseLine picks the path by the first word: status and pending rules go to
 * their own lists, and other rules become a FaultRule through RuleOfKind, TakeNumbers and
 * TakeContent. RuleKeys makes each key=value word be used at most once and rejects any left over.
 * FaultPlan holds the rules with per-entry counters under a mutex, and Match counts them down and
 * drops spent ones.
 */
#include "fault_plan.h"

#include <charconv>
#include <map>

#include "link/command_ids.h"

namespace meridox::ecrsim {

namespace {

struct KindName {
  std::string_view name;
  FaultKind kind;
};

// One table serves both parsing and FaultKindName. "slowreport" is not in it, so its rules are
// named by their kind, "delay".
constexpr KindName kKindNames[] = {
    {"noanswer", FaultKind::kNoAnswer},
    {"delay", FaultKind::kDelay},
    {"split", FaultKind::kSplit},
    {"garbage", FaultKind::kGarbageBefore},
    {"wrongpack", FaultKind::kWrongPacketFirst},
    {"badsum", FaultKind::kBadHeaderSum},
    {"badcrc", FaultKind::kBadCrc},
    {"unsolicited", FaultKind::kUnsolicited},
    {"close", FaultKind::kCloseConnection},
    {"refuse", FaultKind::kRefuse},
    {"othercode", FaultKind::kOtherCode},
};

// The whole text must be a number. from_chars accepts a leading '-' but no '+' and no blanks.
bool ParseInt(std::string_view text, long long& out) {
  if (text.empty()) {
    return false;
  }
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// Spaces, ':' and '-' are skipped anywhere, so "E0 00", "E0:00" and "E000" give the same bytes. An
// odd digit count fails. Empty text gives no bytes and succeeds. On failure out may hold the bytes
// parsed so far.
bool ParseHex(std::string_view text, std::vector<std::uint8_t>& out) {
  out.clear();
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == ':' || c == '-') {
      continue;
    }
    digits.push_back(c);
  }
  if (digits.size() % 2 != 0) {
    return false;
  }
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
    if (ec != std::errc() || ptr != digits.data() + i + 2) {
      return false;
    }
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return true;
}

// Splits a line into words; a word may hold a double-quoted part with blanks.
bool SplitWords(std::string_view line, std::vector<std::string>& words, std::string& error) {
  // Quotes may sit inside a word and are dropped, so text="A B" becomes text=A B as one word. '#'
  // starts a comment only at the start of a word. Tabs separate words as blanks do.
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
      ++i;
    }
    if (i >= line.size() || line[i] == '#') {
      break;
    }
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      if (line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos) {
          error = "unterminated quote";
          return false;
        }
        word.append(line.substr(i + 1, close - i - 1));
        i = close + 1;
      } else {
        word.push_back(line[i]);
        ++i;
      }
    }
    words.push_back(std::move(word));
  }
  return true;
}

// The key=value words of one rule; each is taken once, and what is left over is an error.
class RuleKeys {
 public:
  // error_ refers to the caller's string, so every message set here reaches ParseFaultRules' error
  // for the line.
  RuleKeys(std::string kind, std::string& error) : kind_(std::move(kind)), error_(error) {}

  // words[0], the rule's kind, is skipped. A repeated key keeps its last value without error, and
  // "=x" is refused because its key is empty.
  bool Read(const std::vector<std::string>& words) {
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::size_t eq = words[i].find('=');
      if (eq == std::string::npos || eq == 0) {
        error_ = "expected key=value, got \"" + words[i] + "\"";
        return false;
      }
      keys_[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    }
    return true;
  }

  // A whole number in [low, high]; "forever" for times and "any" for cmd. Absent: `out`
  // keeps its value.
  bool Int(const char* key, long long low, long long high, long long& out) {
    auto it = keys_.find(key);
    if (it == keys_.end()) {
      return true;
    }
    long long value = 0;
    // "forever" and "any" bypass the range check. "any" maps to 0, which Match treats as every
    // command. Erasing the key marks it as used for Done.
    if (std::string_view(key) == "times" && it->second == "forever") {
      value = kForever;
    } else if (std::string_view(key) == "cmd" && it->second == "any") {
      value = 0;
    } else if (!ParseInt(it->second, value) || value < low || value > high) {
      error_ = std::string("bad value for ") + key + ": \"" + it->second + "\"";
      return false;
    }
    out = value;
    keys_.erase(it);
    return true;
  }

  bool Hex(const char* key, std::vector<std::uint8_t>& out) {
    auto it = keys_.find(key);
    if (it == keys_.end()) {
      return true;
    }
    if (!ParseHex(it->second, out)) {
      error_ = std::string("bad hex for ") + key + ": \"" + it->second + "\"";
      return false;
    }
    keys_.erase(it);
    return true;
  }

  // An absent key leaves out at its default.
  void Text(const char* key, std::string& out) {
    auto it = keys_.find(key);
    if (it != keys_.end()) {
      out = it->second;
      keys_.erase(it);
    }
  }

  // True when every key was taken.
  bool Done() {
    // The key named is the first one left in the map's sorted order.
    if (keys_.empty()) {
      return true;
    }
    error_ = "unknown key \"" + keys_.begin()->first + "\" for " + kind_;
    return false;
  }

  bool Fail(std::string text) {
    error_ = std::move(text);
    return false;
  }

 private:
  std::string kind_;
  std::string& error_;
  std::map<std::string, std::string> keys_;
};

bool ParseStatus(RuleKeys& keys, ScriptedSetup& setup) {
  StatusOverride status;
  long long word = 0;
  long long times = 1;
  // word must lie in [0, 0xFFFF]. times defaults to 1 and accepts -1 to 1000000 or "forever".
  if (!keys.Int("word", 0, 0xFFFF, word) || !keys.Int("times", -1, 1000000, times)) {
    return false;
  }
  keys.Text("text", status.error_text);
  status.word = static_cast<std::uint16_t>(word);
  status.times = static_cast<int>(times);
  setup.statuses.push_back(status);
  return keys.Done();
}

bool ParsePending(RuleKeys& keys, ScriptedSetup& setup) {
  ScriptedSetup::Pending pending;
  std::string which = "plu";
  // which defaults to "plu"; packets defaults to 1 and must lie in [0, 1000].
  keys.Text("which", which);
  if (which == "plu") {
    pending.kind = PendingKind::kPluReport;
  } else if (which == "receipt") {
    pending.kind = PendingKind::kReceiptContent;
  } else {
    return keys.Fail("which must be plu or receipt");
  }
  long long packets = 1;
  if (!keys.Int("packets", 0, 1000, packets)) {
    return false;
  }
  pending.packets = static_cast<int>(packets);
  setup.pending.push_back(pending);
  return keys.Done();
}

// The rule's kind by its name; "slowreport" is a delay of every report request.
bool RuleOfKind(const std::string& kind, FaultRule& rule) {
  // The later TakeNumbers starts from these values, so "slowreport ms=4000" keeps the report
  // command and "forever" and adds the 4000 ms delay.
  if (kind == "slowreport") {
    rule.kind = FaultKind::kDelay;
    rule.command_id = link::kCmdPrintReport;
    rule.times = kForever;
    return true;
  }
  for (const KindName& entry : kKindNames) {
    if (kind == entry.name) {
      rule.kind = entry.kind;
      return true;
    }
  }
  return false;
}

// The numbers of a fault rule (cmd, nth, times, ms, chunk, pack).
bool TakeNumbers(RuleKeys& keys, FaultRule& rule) {
  // Starting from the rule's current values keeps the defaults, and the ones slowreport set, for
  // every key that is absent.
  long long cmd = rule.command_id;
  long long nth = rule.nth;
  long long times = rule.times;
  long long ms = rule.delay_ms;
  long long chunk = static_cast<long long>(rule.chunk_size);
  long long pack = rule.packet_number;
  if (!keys.Int("cmd", 0, 0x7FFFFFFF, cmd) || !keys.Int("nth", 1, 1000000, nth) ||
      !keys.Int("times", -1, 1000000, times) || !keys.Int("ms", 0, 3600000, ms) ||
      !keys.Int("chunk", 1, 65535, chunk) || !keys.Int("pack", 0, 0xFFFFFFFFLL, pack)) {
    return false;
  }
  // A rule with times 0 would start with nothing remaining, and Match would drop it without it
  // ever firing.
  if (times == 0) {
    return keys.Fail("times must not be 0");
  }
  rule.command_id = static_cast<std::uint32_t>(cmd);
  rule.nth = static_cast<int>(nth);
  rule.times = static_cast<int>(times);
  rule.delay_ms = static_cast<int>(ms);
  rule.chunk_size = static_cast<std::size_t>(chunk);
  rule.packet_number = static_cast<std::uint32_t>(pack);
  return true;
}

// The bytes and texts of a fault rule (bytes, payload, code, text, marker).
bool TakeContent(RuleKeys& keys, FaultRule& rule) {
  // code starts as the current answer_code's two bytes, high byte first (0xE000 gives {E0, 00}),
  // so leaving out code= keeps that value.
  std::vector<std::uint8_t> code{static_cast<std::uint8_t>(rule.answer_code >> 8),
                                 static_cast<std::uint8_t>(rule.answer_code)};
  if (!keys.Hex("bytes", rule.bytes) || !keys.Hex("payload", rule.payload) ||
      !keys.Hex("code", code)) {
    return false;
  }
  // "E0" or "E00000" parses as hex but fails here on its byte count.
  if (code.size() != 2) {
    return keys.Fail("code must be two bytes of hex (E000)");
  }
  rule.answer_code = static_cast<std::uint16_t>(code[0] << 8 | code[1]);
  keys.Text("text", rule.text);
  std::string marker = "yes";
  keys.Text("marker", marker);
  if (marker != "yes" && marker != "no") {
    return keys.Fail("marker must be yes or no");
  }
  rule.marker = marker == "yes";
  return true;
}

// Every fault kind accepts all the keys of TakeNumbers and TakeContent, so a key the kind does not
// use, such as "close ms=5", is taken without error.
bool ParseLine(const std::vector<std::string>& words, ScriptedSetup& setup, std::string& error) {
  const std::string& kind = words.front();
  RuleKeys keys(kind, error);
  if (!keys.Read(words)) {
    return false;
  }
  if (kind == "status") {
    return ParseStatus(keys, setup);
  }
  if (kind == "pending") {
    return ParsePending(keys, setup);
  }
  FaultRule rule;
  if (!RuleOfKind(kind, rule)) {
    error = "unknown rule \"" + kind + "\"";
    return false;
  }
  if (!TakeNumbers(keys, rule) || !TakeContent(keys, rule)) {
    return false;
  }
  setup.faults.push_back(rule);
  return keys.Done();
}

}  // namespace

// Returns the first table entry with the kind, or "?" for a kind that has no entry.
std::string_view FaultKindName(FaultKind kind) {
  for (const KindName& entry : kKindNames) {
    if (entry.kind == kind) {
      return entry.name;
    }
  }
  return "?";
}

ParseResult ParseFaultRules(std::string_view text) {
  ParseResult result;
  int line_number = 0;
  std::size_t start = 0;
  // Using "<=" makes the text after the last newline a line as well, even when it is empty, so the
  // final line needs no newline. A trailing '\r' is removed so files with "\r\n" endings parse the
  // same.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    ++line_number;
    std::vector<std::string> words;
    std::string error;
    // Blank lines and comment-only lines give no words and are skipped. The first bad line ends
    // parsing with "line N: " before its message.
    if (!SplitWords(line, words, error) ||
        (!words.empty() && !ParseLine(words, result.setup, error))) {
      result.error = "line " + std::to_string(line_number) + ": " + error;
      return result;
    }
    start = end + 1;
  }
  result.ok = true;
  return result;
}

void FaultPlan::Add(FaultRule rule) {
  std::lock_guard lock(mutex_);
  Entry entry;
  // skip counts the matching requests that pass before the rule fires. For example, nth=3 gives
  // skip 2, so the third matching request is hit.
  entry.skip = rule.nth > 1 ? rule.nth - 1 : 0;
  entry.remaining = rule.times;
  entry.rule = std::move(rule);
  entries_.push_back(std::move(entry));
}

void FaultPlan::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::size_t FaultPlan::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// Entries are checked in the order they were added, and several may fire for one command. A
// command_id of 0 matches any command. Each matching entry either uses up one skip or fires. A
// negative remaining is never counted down, so such a rule fires on every match after its skips.
// For example, with nth=1 and times=2, the rule fires on the first two matches and is then erased.
// The rules are returned as copies.
std::vector<FaultRule> FaultPlan::Match(std::uint32_t command_id) {
  std::lock_guard lock(mutex_);
  std::vector<FaultRule> hits;
  for (Entry& entry : entries_) {
    if (entry.rule.command_id != 0 && entry.rule.command_id != command_id) {
      continue;
    }
    if (entry.skip > 0) {
      --entry.skip;
      continue;
    }
    if (entry.remaining == 0) {
      continue;
    }
    hits.push_back(entry.rule);
    if (entry.remaining > 0) {
      --entry.remaining;
    }
  }
  std::erase_if(entries_, [](const Entry& entry) { return entry.remaining == 0; });
  return hits;
}

}  // namespace meridox::ecrsim
