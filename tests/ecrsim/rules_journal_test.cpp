// The rules file, the journal's JSON lines and the program's command line.
#include <gtest/gtest.h>

#include "command_line.h"
#include "fault_plan.h"
#include "journal.h"

namespace meridox::ecrsim {
namespace {

TEST(FaultRules, FullFileParses) {
  // The file mixes a comment line, a CRLF line end, a blank line and a trailing # comment. All of
  // these must be ignored while the rules still parse.
  const ParseResult r = ParseFaultRules(
      "# demo\n"
      "noanswer cmd=10004 nth=2 times=3\r\n"
      "\n"
      "refuse cmd=10004 text=\"ΧΑΡΤΙ ΤΕΛΟΣ\" marker=no   # paper out\n"
      "garbage bytes=00FF13 ms=20\n"
      "split cmd=30008 chunk=4 ms=15\n"
      "unsolicited cmd=20000 pack=0 payload=0102\n"
      "slowreport ms=4000\n"
      "status word=8 times=forever text=\"ΒΛΑΒΗ\"\n"
      "pending which=receipt packets=3\n"
      "othercode cmd=100 code=E082\n"
      "othercode\n");
  ASSERT_TRUE(r.ok) << r.error;
  // Ten rule lines yield 8 faults, because `status` and `pending` rules go into their own lists.
  ASSERT_EQ(r.setup.faults.size(), 8u);
  EXPECT_EQ(r.setup.faults[6].kind, FaultKind::kOtherCode);
  EXPECT_EQ(r.setup.faults[6].command_id, 100u);
  EXPECT_EQ(r.setup.faults[6].answer_code, 0xE082);
  // An othercode rule with no keys falls back to the status query's answer code, 0xE000.
  EXPECT_EQ(r.setup.faults[7].answer_code, 0xE000);  // the status query's by default
  const FaultRule& no = r.setup.faults[0];
  EXPECT_EQ(no.kind, FaultKind::kNoAnswer);
  EXPECT_EQ(no.command_id, 10004u);
  EXPECT_EQ(no.nth, 2);
  EXPECT_EQ(no.times, 3);
  EXPECT_EQ(r.setup.faults[1].text, "ΧΑΡΤΙ ΤΕΛΟΣ");
  EXPECT_FALSE(r.setup.faults[1].marker);
  // A rule written without a cmd= key keeps command_id 0.
  EXPECT_EQ(r.setup.faults[2].command_id, 0u);
  EXPECT_EQ(r.setup.faults[2].bytes, (std::vector<std::uint8_t>{0x00, 0xFF, 0x13}));
  EXPECT_EQ(r.setup.faults[3].chunk_size, 4u);
  EXPECT_EQ(r.setup.faults[4].payload, (std::vector<std::uint8_t>{0x01, 0x02}));
  // The slowreport rule becomes a kDelay fault on command 30009.
  EXPECT_EQ(r.setup.faults[5].kind, FaultKind::kDelay);
  EXPECT_EQ(r.setup.faults[5].command_id, 30009u);
  EXPECT_EQ(r.setup.faults[5].delay_ms, 4000);
  ASSERT_EQ(r.setup.statuses.size(), 1u);
  EXPECT_EQ(r.setup.statuses[0].word, 8);
  EXPECT_EQ(r.setup.statuses[0].times, kForever);
  ASSERT_EQ(r.setup.pending.size(), 1u);
  EXPECT_EQ(r.setup.pending[0].kind, PendingKind::kReceiptContent);
  EXPECT_EQ(r.setup.pending[0].packets, 3);
}

struct BadRule {
  const char* text;
  const char* error_part;
};

class BadRulesTest : public ::testing::TestWithParam<BadRule> {};

TEST_P(BadRulesTest, ErrorNamesTheLine) {
  const ParseResult r = ParseFaultRules(std::string("delay ms=5\n") + GetParam().text);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("line 2"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find(GetParam().error_part), std::string::npos) << r.error;
}

// The bad cases include an odd number of hex digits, an unclosed quote, times=0, answer codes that
// are too short or too long, and a bare value with no key.
INSTANTIATE_TEST_SUITE_P(
    Rules, BadRulesTest,
    ::testing::Values(BadRule{"explode cmd=1", "unknown rule"}, BadRule{"delay ms=abc", "ms"},
                      BadRule{"delay colour=red", "unknown key"},
                      BadRule{"garbage bytes=ABC", "hex"}, BadRule{"refuse text=\"open", "quote"},
                      BadRule{"noanswer times=0", "times"},
                      BadRule{"refuse marker=maybe", "marker"},
                      BadRule{"pending which=other", "which"}, BadRule{"othercode code=E0", "code"},
                      BadRule{"othercode code=E00012", "code"},
                      BadRule{"noanswer 10004", "key=value"}));

TEST(FaultPlanMatch, ForeverRuleKeepsHittingAndClearRemovesIt) {
  FaultPlan plan;
  // With kForever the rule never runs out. Five matches in a row all still return it.
  plan.Add({.kind = FaultKind::kDelay, .command_id = 30009, .times = kForever});
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(plan.Match(30009).size(), 1u);
  }
  // Match returns only the rules for the command asked about.
  EXPECT_TRUE(plan.Match(20000).empty());
  // Clear removes all rules, including one that lasts forever.
  plan.Clear();
  EXPECT_TRUE(plan.Match(30009).empty());
}

TEST(JournalLine, FrameEntryAsJson) {
  JournalEntry e;
  // A sent entry is written with "dir":"out".
  e.direction = Direction::kSent;
  e.command_id = 10007;
  e.command_code = 0x800D;
  e.packet_number = 3;
  e.ecr_id = 907158;
  e.payload = {0xFE, 0xC1};
  e.meaning = "refused: \"Α\"\n";
  const std::string line = JournalLine(e);
  EXPECT_NE(line.find("\"dir\":\"out\""), std::string::npos) << line;
  // The command code is written as a hex string, while the id, packet and ECR id are plain
  // numbers.
  EXPECT_NE(line.find("\"id\":10007,\"code\":\"0x800D\",\"packet\":3,\"ecr\":907158"),
            std::string::npos)
      << line;
  // The payload is written as uppercase hex with no separators.
  EXPECT_NE(line.find("\"payload\":\"FEC1\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"meaning\":\"refused: \\\"Α\\\"\\u000a\""), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.front(), '{');
  EXPECT_EQ(line.back(), '}');
}

TEST(JournalMemory, LimitKeepsTheNewestEntries) {
  Journal journal;
  // With a limit of 3, adding five entries drops the two oldest.
  journal.SetMemoryLimit(3);
  for (std::uint32_t i = 1; i <= 5; ++i) {
    JournalEntry e;
    e.packet_number = i;
    journal.Add(e);
  }
  const std::vector<JournalEntry> kept = journal.Entries();
  ASSERT_EQ(kept.size(), 3u);
  // Only entries 3, 4 and 5 are left, oldest first.
  EXPECT_EQ(kept.front().packet_number, 3u);
  EXPECT_EQ(kept.back().packet_number, 5u);
}

struct CommandLineCase {
  std::vector<std::string> args;
  // Whether the arguments must parse.
  bool ok;
  // The transport expected when parsing succeeds.
  ProgramOptions::Transport transport;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, Parses) {
  const ParsedCommandLine r = ParseCommandLine(GetParam().args);
  // On failure the error text is printed, and it must not be empty.
  EXPECT_EQ(r.ok, GetParam().ok) << r.error;
  if (r.ok) {
    EXPECT_EQ(r.options.transport, GetParam().transport);
  } else {
    EXPECT_FALSE(r.error.empty());
  }
}

using T = ProgramOptions::Transport;
// The failing cases are: no arguments, port 70000 (beyond 16 bits), --tcp with no value, two
// transports at once, and an unknown option. --help succeeds but selects no transport.
INSTANTIATE_TEST_SUITE_P(
    Args, CommandLineTest,
    ::testing::Values(CommandLineCase{{"--tcp", "0"}, true, T::kTcp},
                      CommandLineCase{{"--pty", "--baud", "9600"}, true, T::kPty},
                      CommandLineCase{{"--com", "COM5", "--journal", "-"}, true, T::kSerial},
                      CommandLineCase{{"--help"}, true, T::kNone},
                      CommandLineCase{{"--tcp", "0", "--dedupe-retries"}, true, T::kTcp},
                      CommandLineCase{{}, false, T::kNone},
                      CommandLineCase{{"--tcp", "70000"}, false, T::kNone},
                      CommandLineCase{{"--tcp"}, false, T::kNone},
                      CommandLineCase{{"--tcp", "0", "--pty"}, false, T::kNone},
                      CommandLineCase{{"--tcp", "0", "--frobnicate"}, false, T::kNone}));

TEST(CommandLineHelp, DocumentsEveryRuleAndTransport) {
  // The help text must mention every option and every rule keyword in the list.
  const std::string help = HelpText();
  for (const char* word :
       {"--tcp",      "--pty",       "--com",    "--baud",      "--journal",       "--paper",
        "--rules",    "--no-marker", "noanswer", "delay",       "split",           "garbage",
        "wrongpack",  "badsum",      "badcrc",   "unsolicited", "close",           "refuse",
        "slowreport", "status",      "pending",  "othercode",   "--dedupe-retries"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace meridox::ecrsim
