// Command files end to end: from the watched folder over loopback TCP to the simulated
// ECR and back into answer files.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "hex_bytes.h"
#include "jobs/command_file.h"
#include "jobs_fixture.h"
#include "link/hecr_link.h"
#include "log/messages.h"
#include "packing/command.h"
#include "platform/app_folder.h"
#include "platform/utf8_path.h"

namespace meridox::jobs::testing {
namespace {

namespace fs = std::filesystem;

// The requests the ECR must receive for the receipt below, written out field by field
// from the sale record's layout, not made by the packer under test. A sale: sale number,
// letter, mode, index (4), quantity in thousandths (5), price in cents (5), name in the
// ECR's Greek code (38), bar code (7), unit price (5), department, group, parameter.
// The payment: sale number, letter, type, amount (5), then 16 zero bytes.
const std::vector<std::vector<std::uint8_t>> kReceiptPayloads = {
    packing::testing::Hex("01 53 00 00 00 00 01 00 00 00 07 D0 00 00 00 00 78 43 4F 4C 41 00*34 "
                          "00*7 00 00 00 00 78 01 00 00"),
    packing::testing::Hex("02 53 00 00 00 00 02 00 00 00 03 E8 00 00 00 00 50 D8 D9 CC C9 00*34 "
                          "00*7 00 00 00 00 50 02 00 00"),
    packing::testing::Hex("03 46 01 00 00 00 01 40 00*16"),
};

using Files = JobsTest;

TEST_F(Files, FullReceiptGoesOutByteForByteAndIsAnsweredOK) {
  auto manager = MakeManager();
  const std::vector<std::string> lines = {
      "SL/COLA//2/1,20/1", "SL/\xCE\xA8\xCE\xA9\xCE\x9C\xCE\x99//1/0,80/2", "CR/1/3,20"};
  const std::string path =
      PutFile("order17.txt", lines[0] + "\r\n" + lines[1] + "\n" + lines[2] + "\r\n");
  Pass(*manager);

  // Status before the file, the three lines, the status after the payment.
  std::vector<ecrsim::ReceivedRequest> requests = sim_.Requests();
  // Any extra request, such as a resent line, changes this count of five and stops the test before
  // the payloads are compared.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests.front().command_id, 20000u);
  EXPECT_EQ(requests.back().command_id, 20000u);
  // requests[i + 1] skips the leading status query, so kReceiptPayloads[i] lines up with the i-th
  // line of the file.
  for (std::size_t i = 0; i < kReceiptPayloads.size(); ++i) {
    EXPECT_EQ(requests[i + 1].command_id, 10004u) << i;
    // Comparing the bytes as hex text makes a mismatch print both byte strings in readable form.
    EXPECT_EQ(packing::testing::ToHex(requests[i + 1].payload),
              packing::testing::ToHex(kReceiptPayloads[i]))
        << i;
    EXPECT_EQ(requests[i + 1].packet_number, 0u) << i;
    EXPECT_EQ(requests[i + 1].ecr_id, 907158u) << i;
  }
  EXPECT_FALSE(sim_.State().receipt_open);
  // Two at 1,20 plus one at 0,80 makes 3,20, which the simulator keeps in cents as 320; a closed
  // receipt shows that the payment ended it.
  EXPECT_EQ(sim_.State().day_sales, 320);

  // The command file is gone only once its answer exists.
  EXPECT_FALSE(Exists(path));
  const auto answers = AnswersOf("order17");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], "OK\r\n");
  // In the folder of today, yyMMdd.
  const auto files = AnswerFiles();
  ASSERT_EQ(files.size(), 1u);
  // Only the length of the dated folder's name is checked, six characters for yyMMdd, so the test
  // holds on any day.
  EXPECT_EQ(platform::Utf8FromPath(files[0].parent_path().filename()).size(), 6u);
  const auto notices = notices_.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, TNoticeKind::nkInformation);
  EXPECT_EQ(notices[0].text, "Handle File[" + path + "] OK");
}

// A zero-byte file and a file of only spaces, tabs and empty lines both count as done: each is
// answered OK and removed, and only status queries reach the ECR.
TEST_F(Files, EmptyAndBlankFilesAreAnsweredOKWithoutSendingALine) {
  auto manager = MakeManager();
  const std::string empty = PutFile("empty.txt", "");
  const std::string blank = PutFile("blank.txt", " \r\n\t\r\n\r\n");
  Pass(*manager);
  // This loop also passes when nothing was sent at all; it only forbids requests other than status
  // queries.
  for (const std::uint32_t id : SentIds())
    EXPECT_EQ(id, 20000u);
  EXPECT_FALSE(Exists(empty));
  EXPECT_FALSE(Exists(blank));
  EXPECT_EQ(AnswersOf("empty"), std::vector<std::string>{"OK\r\n"});
  EXPECT_EQ(AnswersOf("blank"), std::vector<std::string>{"OK\r\n"});
}

// One way the first line of a file can fail, with the line list and the message that the answer
// must then hold.
struct FailureCase {
  const char* name;
  std::string file;
  std::vector<std::string> file_lines;  // as the answer lists them
  bool refuse_first_sale;
  std::string message;
};

class FailingFirstLine : public JobsTest, public ::testing::WithParamInterface<FailureCase> {};

// Whatever makes the first line fail, the HL line after it is never sent, the file is removed, and
// its one answer lists every line of the file followed by the error message.
TEST_P(FailingFirstLine, StopsTheFileAndAnswersWithItsTextAndTheError) {
  const FailureCase& c = GetParam();
  // The refusal makes the simulator reject the first sale request with a Greek text, and that text
  // becomes the expected message.
  if (c.refuse_first_sale)
    sim_.AddFault({.kind = ecrsim::FaultKind::kRefuse,
                   .command_id = 10004,
                   .text = "\xCE\x91\xCE\xA1\xCE\x9D\xCE\x97\xCE\xA3\xCE\x97"});
  auto manager = MakeManager();
  // Answers are written in code page 737 here, so the check below can tell the two encodings
  // apart.
  manager->SetOutEncoding(TTextEncoding(TTextEncodingKind::te737));
  const std::string path = PutFile("bad.txt", c.file);
  Pass(*manager);
  // Nothing after the failing line reaches the ECR.
  EXPECT_TRUE(Sent(10013).empty());
  // At most one sale goes out, the refused one; the other cases send none.
  EXPECT_LE(Sent(10004).size(), 1u);
  EXPECT_FALSE(Exists(path));
  // Written in 737: read back as 737 it is the text, read as 1253 it is not.
  const TTextEncoding cp737(TTextEncodingKind::te737);
  const auto answers = AnswersOf("bad", cp737);
  ASSERT_EQ(answers.size(), 1u);
  // FailureAnswer builds the text from file_lines, so an empty line and a last line without a line
  // break still appear in the answer.
  EXPECT_EQ(answers[0], FailureAnswer(c.file_lines, c.message) + "\r\n");
  // Only the refused case carries non-ASCII text. With an ASCII message both readings agree, so
  // comparing them would prove nothing.
  if (c.refuse_first_sale) {
    EXPECT_NE(AnswersOf("bad")[0], answers[0]);
  }
  const auto notices = notices_.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, TNoticeKind::nkError);
  // In the notice, "Error:" and a CRLF come between the path and the message.
  EXPECT_EQ(notices[0].text, "Handle File[" + path + "] Error:\r\n" + c.message);
}

// "unsupported" fails on an unknown prefix, "refused_sale" on the ECR's answer, and
// "unpackable_payment" fails before anything is sent because the payment type is empty; each
// instance is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailingFirstLine,
    ::testing::Values(FailureCase{"unsupported",
                                  "XYZ/1\r\nHL/A/B/C\r\n",
                                  {"XYZ/1", "HL/A/B/C"},
                                  false,
                                  "UnSupport Command!"},
                      FailureCase{"refused_sale",
                                  "SL/\xCE\x9A\xCE\x91\xCE\xA6\xCE\x95//1/1,00/1\r\nHL/A/B/C\r\n",
                                  {"SL/\xCE\x9A\xCE\x91\xCE\xA6\xCE\x95//1/1,00/1", "HL/A/B/C"},
                                  true,
                                  "\xCE\x91\xCE\xA1\xCE\x9D\xCE\x97\xCE\xA3\xCE\x97"},
                      FailureCase{"unpackable_payment",
                                  "CR//1,00\r\n\r\nHL/A/B/C",
                                  {"CR//1,00", "", "HL/A/B/C"},
                                  false,
                                  "Pack Data Error"}),
    [](const auto& p) { return std::string(p.param.name); });

// A directory whose name ends in .txt is left where it is and never answered; only the real file
// produces requests.
TEST_F(Files, AFolderNamedLikeACommandFileIsSkipped) {
  fs::create_directory(platform::PathFromUtf8(In() + platform::kPathDelimiter + "x.txt"));
  PutFile("real.txt", "QQ/\r\n");
  auto manager = MakeManager();
  Pass(*manager);
  // The status query and the drawer: the folder was not taken for a command file.
  EXPECT_EQ(sim_.Requests().size(), 2u);
  EXPECT_EQ(AnswersOf("real"), std::vector<std::string>{"OK\r\n"});
  EXPECT_TRUE(AnswersOf("x").empty());
  EXPECT_TRUE(fs::is_directory(platform::PathFromUtf8(In() + platform::kPathDelimiter + "x.txt")));
}

// With the simulator stopped, two passes leave both files untouched and write no answer.
TEST_F(Files, WithTheEcrSwitchedOffFilesStayAndNothingIsAnswered) {
  auto manager = MakeManager();
  sim_.Stop();
  const std::string a = PutFile("a.txt", "SL/COLA//1/1,00/1\r\n");
  const std::string b = PutFile("b.txt", "SL/COLA//1/1,00/1\r\n");
  Pass(*manager);
  Pass(*manager);
  EXPECT_TRUE(Exists(a));
  EXPECT_TRUE(Exists(b));
  EXPECT_TRUE(AnswerFiles().empty());
  // No file notice; the shop hears once that the ECR does not answer, not on every pass.
  const auto notices = notices_.Notices();
  // One notice after two passes shows that the unreachable ECR is reported once, and the prefix
  // check shows that the notice is not about a file.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, TNoticeKind::nkError);
  EXPECT_EQ(notices[0].text.rfind("Handle File[", 0), std::string::npos);
}

// The setup holds a PLU report of two packets, receipt content of three packets and a reconnect
// request; one status check must run their follow-ups as 20002 reads, then 10000, then 10009
// reads.
TEST_F(Files, StatusFollowUpsRunInTheOrderBitZeroTwoOne) {
  sim_.SetPendingData(ecrsim::PendingKind::kPluReport, {{1, 2, 3}, {4, 5}});
  sim_.SetPendingData(ecrsim::PendingKind::kReceiptContent, {{9}, {8}, {7}});
  sim_.RequestReconnect();
  auto manager = MakeManager();
  TResult result;
  manager->CheckEcrStatus(result);
  EXPECT_EQ(result.Code, TRetCode::rcSuccess) << result.Msg;
  // Each multi-packet read sends one request more than there are packets: two PLU packets give
  // three 20002, and three receipt packets give four 10009.
  const std::vector<std::uint32_t> expected = {20000, 20002, 20002, 20002, 10000,
                                               10009, 10009, 10009, 10009};
  EXPECT_EQ(SentIds(), expected);
  // Packet numbers count up within each multi-packet read.
  const auto reads = Sent(10009);
  for (std::size_t i = 0; i < reads.size(); ++i)
    EXPECT_EQ(reads[i].packet_number, i);
  // The link's own time-out is back.
  EXPECT_EQ(manager->Link().TimeOut(), 1000);
}

// Bit 3 (value 8) wins over bits 0 to 2, which are set alongside it: the check returns the ECR's
// text as rcECRError and sends nothing after the first status query.
TEST_F(Files, StatusBitThreeEndsWithTheEcrsGreekTextAndNoFollowUp) {
  const std::string text =
      "\xCE\xA4\xCE\x95\xCE\x9B\xCE\x9F\xCE\xA3 "
      "\xCE\xA7\xCE\x91\xCE\xA1\xCE\xA4\xCE\x99\xCE\x9F\xCE\xA5";
  sim_.SetStatusWord(8 | 1 | 2 | 4, 1, text);
  auto manager = MakeManager();
  TResult result;
  manager->CheckEcrStatus(result);
  EXPECT_EQ(result.Code, TRetCode::rcECRError);
  EXPECT_EQ(result.Msg, text);
  EXPECT_EQ(SentIds(), std::vector<std::uint32_t>{20000});
}

// The first pass stops at the failing status before the file and leaves the file in place; the
// second pass gets a good status, handles the file and removes it.
TEST_F(Files, StatusErrorBeforeAFileEndsThePassAndLeavesItsFiles) {
  sim_.SetStatusWord(8, 1, "X");
  const std::string a = PutFile("a.txt", "QQ/\r\n");
  auto manager = MakeManager();
  Pass(*manager);
  EXPECT_TRUE(Exists(a));
  EXPECT_TRUE(AnswerFiles().empty());
  Pass(*manager);  // the next pass finds the ECR well again
  EXPECT_FALSE(Exists(a));
}

TEST_F(Files, StatusAfterAPaymentFailsTheFileWithTheEcrText) {
  auto manager = MakeManager();
  PutFile("pay.txt", "SL/COLA//1/1,00/1\r\nCR/1/1,00\r\nHL/A/B/C\r\n");
  // The status before the file is fine, the one after the payment reports an error.
  sim_.SetStatusWord(0, 1);
  sim_.SetStatusWord(8, 1, "\xCE\xA7\xCE\x91\xCE\xA1\xCE\xA4\xCE\x99");
  Pass(*manager);
  const auto answers = AnswersOf("pay");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].find("Error:\xCE\xA7\xCE\x91\xCE\xA1\xCE\xA4\xCE\x99\r\n"),
            std::string::npos);
  // Once the status after the payment has failed the file, the HL line after it is never sent.
  EXPECT_TRUE(Sent(10013).empty());
}

struct SubtotalCase {
  const char* line;
  const char* subtotal;  // the two requests the ECR must receive, after the sale's number 01
  const char* discount;
};

class SubtotalDiscount : public JobsTest, public ::testing::WithParamInterface<SubtotalCase> {};

// A sale of 10,00 opens the receipt first, and ClearJournal keeps that sale out of the count. The
// discount line must then go out as exactly two requests, numbered 0 and 1.
TEST_P(SubtotalDiscount, SendsBothRequestsWithPacketNumbersZeroAndOne) {
  auto manager = MakeManager();
  TResult result;
  manager->ExecuteCommand(packing::TCommand::FetchCommand("SL/COLA//1/10,00/1", "/"), result);
  ASSERT_EQ(result.Code, TRetCode::rcSuccess) << result.Msg;
  sim_.ClearJournal();
  manager->ExecuteCommand(packing::TCommand::FetchCommand(GetParam().line, "/"), result);
  EXPECT_EQ(result.Code, TRetCode::rcSuccess) << result.Msg;
  const auto requests = sim_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].packet_number, 0u);
  EXPECT_EQ(requests[1].packet_number, 1u);
  EXPECT_EQ(packing::testing::ToHex(requests[0].payload), GetParam().subtotal);
  EXPECT_EQ(packing::testing::ToHex(requests[1].payload), GetParam().discount);
}

// The amount 1,00 is sent as 100 (0x64) and 5 percent as 500 (0x01F4), so both go in hundredths.
INSTANTIATE_TEST_SUITE_P(Lines, SubtotalDiscount,
                         ::testing::Values(SubtotalCase{"TE/1,00", "02 42", "03 44 00 00 00 00 64"},
                                           SubtotalCase{"T%/5", "02 42", "03 4D 00 00 01 F4"}));

// When the first of the two requests is never answered, the request with packet number 1 never
// goes out and the line fails as an ECR error.
TEST_F(Files, AFailedSubtotalSendsNoDiscount) {
  auto manager = MakeManager();
  sim_.AddFault(
      {.kind = ecrsim::FaultKind::kNoAnswer, .command_id = 10004, .times = ecrsim::kForever});
  TResult result;
  manager->ExecuteCommand(packing::TCommand::FetchCommand("TE/1,00", "/"), result);
  EXPECT_EQ(result.Code, TRetCode::rcECRError);
  EXPECT_FALSE(result.Msg.empty());
  const auto requests = sim_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].packet_number, 0u);
}

struct LoginCase {
  const char* line;
  std::vector<std::uint8_t> payload;
  int password_kept;
};

class ClerkLogin : public JobsTest, public ::testing::WithParamInterface<LoginCase> {};

// A login sends the clerk once and stores its id and password in the ini file; reading the file
// again from disk proves that the values were saved, not only held in memory.
TEST_P(ClerkLogin, SendsTheClerkAndRemembersIt) {
  auto manager = MakeManager();
  TResult result;
  manager->ExecuteCommand(packing::TCommand::FetchCommand(GetParam().line, "/"), result);
  EXPECT_EQ(result.Code, TRetCode::rcSuccess) << result.Msg;
  const auto logins = Sent(10002);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].payload, GetParam().payload);
  EXPECT_EQ(logins[0].ecr_id, 907158u);
  TIniConfig reread(config_->FileName());
  reread.ReadConfig();
  EXPECT_EQ(reread.LastClerkID(), 3);
  EXPECT_EQ(reread.LastClerkPassWord(), GetParam().password_kept);
  EXPECT_EQ(reread.Port(), port_);  // the rest of the settings are kept
}

// In the second case the password sent comes from the config, yet the stored password stays 0, as
// it was given.
INSTANTIATE_TEST_SUITE_P(Lines, ClerkLogin,
                         ::testing::Values(
                             // Password given.
                             LoginCase{"11/3/1234", {0x00, 0x03, 0x00, 0x00, 0x04, 0xD2}, 1234},
                             // Password 0: the one of section "Clerk", key ClerkID3.
                             LoginCase{"11/3", {0x00, 0x03, 0x00, 0x00, 0x10, 0xE1}, 0}));

// The clerk and password are stored even though the send fails against a stopped simulator.
TEST_F(Files, LoginWritesTheClerkEvenWhenTheSendFails) {
  auto manager = MakeManager();
  sim_.Stop();
  const TResult result = manager->Login(5, 77, false);
  EXPECT_EQ(result.Code, TRetCode::rcECRError);
  EXPECT_FALSE(result.Msg.empty());
  TIniConfig reread(config_->FileName());
  reread.ReadConfig();
  EXPECT_EQ(reread.LastClerkID(), 5);
  EXPECT_EQ(reread.LastClerkPassWord(), 77);
}

// With MaxReadPackets at 5, a read with twelve packets pending is cut off after five requests and
// fails with "Read Receipt Error".
TEST_F(Files, ReadAllPacketsStopsAtItsCap) {
  TManagerOptions options = FastOptions();
  options.MaxReadPackets = 5;
  auto manager = MakeManager(options);
  std::vector<std::vector<std::uint8_t>> packets(12, std::vector<std::uint8_t>{1, 2, 3});
  sim_.SetPendingData(ecrsim::PendingKind::kReceiptContent, packets);
  std::vector<std::uint8_t> stream;
  TResult result;
  manager->ReadAllPackets(10009, stream, result);
  EXPECT_EQ(result.Code, TRetCode::rcECRError);
  EXPECT_EQ(result.Msg, "Read Receipt Error");
  EXPECT_EQ(Sent(10009).size(), 5u);
  EXPECT_EQ(manager->Link().TimeOut(), 1000);

  manager.reset();  // the simulator serves one connection at a time
  TManagerOptions bytes = FastOptions();
  // Each packet holds 3 bytes. After two reads the stream holds 6, which is within 7; the third
  // read makes 9, more than 7, so the read stops after three requests.
  bytes.MaxReadBytes = 7;
  auto by_size = MakeManager(bytes);
  sim_.ClearJournal();
  by_size->ReadAllPackets(10009, stream, result);
  EXPECT_EQ(result.Code, TRetCode::rcECRError);
  EXPECT_EQ(Sent(10009).size(), 3u);
}

// A terminated manager sends no read request at all and still reports success.
TEST_F(Files, ReadAllPacketsStopsWhenTheWorkerIsTerminated) {
  auto manager = MakeManager();
  sim_.SetPendingData(ecrsim::PendingKind::kPluReport, {{1}, {2}, {3}});
  manager->Terminate();
  std::vector<std::uint8_t> stream;
  TResult result;
  manager->ReadAllPackets(20002, stream, result);
  EXPECT_EQ(result.Code, TRetCode::rcSuccess);
  EXPECT_TRUE(Sent(20002).empty());
}

// The stale byte in stream is gone afterwards: a read whose first answer is empty succeeds and
// leaves an empty stream.
TEST_F(Files, ReadAllPacketsWithAnEmptyFirstAnswerSucceedsEmpty) {
  auto manager = MakeManager();
  std::vector<std::uint8_t> stream{1};
  TResult result;
  manager->ReadAllPackets(20002, stream, result);
  EXPECT_EQ(result.Code, TRetCode::rcSuccess);
  EXPECT_TRUE(stream.empty());
}

// Even for id 20002 the failure message begins with "Read Receipt ", and the failure path also
// restores the time-out.
TEST_F(Files, AFailedReadRestoresTheTimeOutAndNamesTheRead) {
  auto manager = MakeManager();
  sim_.Stop();
  std::vector<std::uint8_t> stream;
  TResult result;
  manager->ReadAllPackets(20002, stream, result);
  EXPECT_EQ(result.Code, TRetCode::rcECRError);
  EXPECT_EQ(result.Msg.rfind("Read Receipt ", 0), 0u);
  EXPECT_EQ(manager->Link().TimeOut(), 1000);
}

}  // namespace
}  // namespace meridox::jobs::testing
