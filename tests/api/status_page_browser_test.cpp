// The status page in a real browser: headless Chromium, driven over WebDriver, loads it from
// a running bridge, is given the token, shows finished jobs with their answers in Greek and
// in English, keeps the token, and runs an operation from its button.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "api_fixture.h"
#include "on_windows.h"
#include "webdriver_client.h"

namespace meridox::api::testing {
namespace {

using meridox::testing::kOnWindows;

constexpr int kWidth = 1280;
constexpr int kHeight = 900;
constexpr const char* kReceiptId = "browser-receipt-1";
constexpr const char* kRefusedId = "browser-refused-1";
constexpr const char* kRefusal = "ΜΗΔΕΝΙΚΗ ΤΙΜΗ";
constexpr std::uint32_t kSaleLineId = 10004;
constexpr const char* kFolderFile = "browser-sale.txt";

const std::vector<std::string> kReceipt{"SL/COLA//2/1,20/1", "SL/WATER//1/0,50/1",
                                        "SL/BREAD//1/1,10/1", "SL/SALT//1/0,30/1", "CR/1/4,30"};

// What the page shows in one language.
struct Language {
  std::string button;  // the language button's label while this language is shown
  std::string title;
  std::string ecr_reachable;
  std::string jobs_heading;
  std::string done;
  std::string failed;
  std::string api_source;
  std::string folder_source;
  std::string check_button;
};

const Language kGreek{"English",      "MERIDOX Κατάσταση", "Συνδεδεμένη", "Τελευταίες εργασίες",
                      "ολοκληρώθηκε", "απέτυχε",           "API",         "φάκελος",
                      "Έλεγχος"};
const Language kEnglish{"Ελληνικά", "MERIDOX Status", "Connected", "Latest jobs", "done", "failed",
                        "API",      "folder",         "Check"};

// One bridge with a finished job, a job the register refused and an answered folder file,
// and one browser, for the whole suite: both take seconds to start.
class StatusPageBrowser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (kOnWindows)
      return;
    sim_ = new ecrsim::Simulator();
    const std::uint16_t port = sim_->StartTcp(0);
    if (port == 0) {
      setup_error_ = "the simulator did not start: " + sim_->LastError();
      return;
    }
    bridge_ = new BridgeUnderTest(port);
    if (!bridge_->Start()) {
      setup_error_ = "the bridge did not start:\n" + bridge_->Output();
      return;
    }
    const HttpReply job = bridge_->Submit(kReceiptId, kReceipt, 30);
    if (job.status != 200 || job.body["state"] != "done") {
      setup_error_ = "the receipt job did not finish: " + job.text;
      return;
    }
    ecrsim::FaultRule refuse;
    refuse.kind = ecrsim::FaultKind::kRefuse;
    refuse.command_id = kSaleLineId;
    refuse.text = kRefusal;
    sim_->AddFault(refuse);
    const HttpReply refused = bridge_->Submit(kRefusedId, {"QQ/", "SL/REFUSED//1/1,00/1"}, 30);
    sim_->ClearFaults();
    if (refused.status != 200 || refused.body["state"] != "failed") {
      setup_error_ = "the refused job did not fail: " + refused.text;
      return;
    }
    bridge_->DropFile(kFolderFile, "SL/TEA//1/2,00/1\r\nCR/1/2,00\r\n");
    if (!Eventually([] { return bridge_->AnswerFiles().size() == 1; })) {
      setup_error_ = "the folder file was not answered:\n" + bridge_->Output();
      return;
    }
    std::string error;
    driver_ = WebDriver::Start(kWidth, kHeight, &error).release();
    if (driver_ == nullptr)
      setup_error_ = error;
  }
  static void TearDownTestSuite() {
    delete driver_;
    driver_ = nullptr;
    delete bridge_;
    bridge_ = nullptr;
    delete sim_;
    sim_ = nullptr;
  }

  void SetUp() override {
    if (kOnWindows)
      GTEST_SKIP() << "Chromium and chromedriver are Linux programs here; the Linux build "
                      "tests the page";
    ASSERT_TRUE(setup_error_.empty()) << setup_error_;
    // Each test starts as a browser that has never seen the page.
    ASSERT_TRUE(driver_->Navigate(PageUrl())) << driver_->LastError();
    driver_->Execute("localStorage.clear();");
    ASSERT_TRUE(driver_->Navigate(PageUrl())) << driver_->LastError();
  }

  static std::string PageUrl() {
    return "http://127.0.0.1:" + std::to_string(bridge_->ApiPort()) + "/";
  }

  // Waits until the element shows exactly `expected`; the last text seen otherwise.
  static ::testing::AssertionResult ShowsText(const std::string& css, const std::string& expected) {
    std::string seen;
    if (Eventually([&] { return (seen = driver_->TextOf(css)) == expected; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << css << " shows \"" << seen << "\", not \"" << expected
                                         << "\" (" << driver_->LastError() << ")";
  }

  static bool Visible(const std::string& css) {
    return driver_->Execute(
               "const e = document.querySelector(arguments[0]);"
               "return !!e && e.getClientRects().length > 0;",
               json::array({css})) == true;
  }

  static void EnterToken(const std::string& token) {
    ASSERT_TRUE(Eventually([] { return Visible("#login"); })) << "the page asks for no token";
    EXPECT_FALSE(Visible("#panel"));
    const std::string input = driver_->Find("#token");
    ASSERT_TRUE(driver_->Type(input, token)) << input << " " << driver_->LastError();
    ASSERT_TRUE(driver_->Click(driver_->Find("#save"))) << driver_->LastError();
  }

  // The cells of the jobs table's row for the job or file, as rendered, with the state
  // cell's class last; empty while there is no such row.
  static std::vector<std::string> JobRow(const std::string& name) {
    const json row = driver_->Execute(
        "const row = [...document.querySelectorAll('#jobs tr')]"
        "  .find((r) => r.cells[0].textContent === arguments[0]);"
        "return row ? [...row.cells].map((c) => c.innerText.trim())"
        "  .concat([row.cells[2].className]) : [];",
        json::array({name}));
    return row.is_array() ? row.get<std::vector<std::string>>() : std::vector<std::string>{};
  }

  // Waits for the job's row to show the state; the row as last seen.
  static std::vector<std::string> RowInState(const std::string& name, const std::string& state) {
    std::vector<std::string> row;
    Eventually([&] {
      row = JobRow(name);
      return row.size() == 7 && row[2] == state;
    });
    return row;
  }

  static void SaveScreenshot(const std::string& name) {
    const std::vector<std::uint8_t> png = driver_->Screenshot();
    ASSERT_GE(png.size(), 24u) << driver_->LastError();
    const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    // The header chunk's width, big-endian after the signature and the chunk's head.
    const std::uint32_t width = (std::uint32_t{png[16]} << 24) | (std::uint32_t{png[17]} << 16) |
                                (std::uint32_t{png[18]} << 8) | std::uint32_t{png[19]};
    EXPECT_EQ(width, static_cast<std::uint32_t>(kWidth));
    // scripts/screenshots.sh names a folder to keep them in.
    const char* dir = std::getenv("MERIDOX_SCREENSHOT_DIR");
    if (dir == nullptr)
      return;
    std::ofstream out(std::filesystem::path(dir) / (name + ".png"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    EXPECT_TRUE(out.good()) << dir;
  }

  static ecrsim::Simulator* sim_;
  static BridgeUnderTest* bridge_;
  static WebDriver* driver_;
  static std::string setup_error_;
};

ecrsim::Simulator* StatusPageBrowser::sim_ = nullptr;
BridgeUnderTest* StatusPageBrowser::bridge_ = nullptr;
WebDriver* StatusPageBrowser::driver_ = nullptr;
std::string StatusPageBrowser::setup_error_;

TEST_F(StatusPageBrowser, TheTokenOpensTheStateAndTheFinishedJobsInGreekAndEnglish) {
  EnterToken(kToken);
  ASSERT_TRUE(Eventually([] { return Visible("#panel"); })) << driver_->TextOf("#loginError");
  EXPECT_FALSE(Visible("#login"));
  // Greek first, as a shop sees it; the language button switches to English.
  for (const Language* language : {&kGreek, &kEnglish}) {
    SCOPED_TRACE(language->title);
    if (driver_->TextOf("#lang") != language->button) {
      ASSERT_TRUE(driver_->Click(driver_->Find("#lang"))) << driver_->LastError();
    }
    EXPECT_TRUE(ShowsText("#lang", language->button));
    EXPECT_TRUE(ShowsText("header h1", language->title));
    EXPECT_TRUE(ShowsText("#ecr", language->ecr_reachable));
    EXPECT_TRUE(ShowsText("#queue", "0"));
    EXPECT_TRUE(ShowsText("#folder", "0"));
    EXPECT_TRUE(ShowsText("[data-op=check]", language->check_button));
    EXPECT_TRUE(ShowsText("#panel section:last-of-type h2", language->jobs_heading));

    const std::vector<std::string> job = RowInState(kReceiptId, language->done);
    ASSERT_EQ(job.size(), 7u) << "no row for " << kReceiptId;
    EXPECT_EQ(job[1], language->api_source);
    EXPECT_EQ(job[2], language->done);
    EXPECT_EQ(job[3], "5/5");
    EXPECT_FALSE(job[4].empty()) << "no time of receipt";
    EXPECT_EQ(job[5], "OK");
    EXPECT_EQ(job[6], "state-done");

    // A failed job shows the register's own words instead of an answer.
    const std::vector<std::string> refused = RowInState(kRefusedId, language->failed);
    ASSERT_EQ(refused.size(), 7u) << "no row for " << kRefusedId;
    EXPECT_EQ(refused[3], "1/2");
    EXPECT_NE(refused[5].find(kRefusal), std::string::npos) << refused[5];
    EXPECT_EQ(refused[6], "state-failed");

    const std::vector<std::string> file = RowInState(kFolderFile, language->done);
    ASSERT_EQ(file.size(), 7u) << "no row for " << kFolderFile;
    EXPECT_EQ(file[1], language->folder_source);
    EXPECT_EQ(file[3], "2/2");
    EXPECT_EQ(file[5], "OK");
    SaveScreenshot(language == &kGreek ? "status_page" : "status_page_en");
  }
}

TEST_F(StatusPageBrowser, TheTokenIsKeptAcrossAReload) {
  EnterToken(kToken);
  ASSERT_TRUE(Eventually([] { return Visible("#panel"); })) << driver_->TextOf("#loginError");
  ASSERT_TRUE(driver_->Navigate(PageUrl())) << driver_->LastError();
  ASSERT_TRUE(Eventually([] { return !JobRow(kReceiptId).empty(); }))
      << "the reloaded page shows no jobs";
  EXPECT_TRUE(Visible("#panel"));
  EXPECT_FALSE(Visible("#login"));
}

TEST_F(StatusPageBrowser, AWrongTokenIsRefusedAndNotKept) {
  EnterToken("0123456789abcdef0123456789abcdee");
  EXPECT_TRUE(ShowsText("#loginError", "Λάθος κλειδί."));
  EXPECT_FALSE(Visible("#panel"));
  EXPECT_TRUE(JobRow(kReceiptId).empty());
  // A reload asks again, without blaming a token nobody typed this time.
  ASSERT_TRUE(driver_->Navigate(PageUrl())) << driver_->LastError();
  ASSERT_TRUE(Eventually([] { return Visible("#login"); }));
  EXPECT_EQ(driver_->TextOf("#loginError"), "");
  EXPECT_FALSE(Visible("#panel"));
}

TEST_F(StatusPageBrowser, ATokenEnteredWhileTheBridgeIsGoneSaysSo) {
  ecrsim::Simulator sim;
  const std::uint16_t port = sim.StartTcp(0);
  ASSERT_NE(port, 0) << sim.LastError();
  BridgeUnderTest gone(port);
  ASSERT_TRUE(gone.Start());
  ASSERT_TRUE(driver_->Navigate("http://127.0.0.1:" + std::to_string(gone.ApiPort()) + "/"))
      << driver_->LastError();
  gone.Stop();
  EnterToken(kToken);
  EXPECT_TRUE(ShowsText("#loginError", "Η γεφύρωση δεν απαντά."));
  EXPECT_FALSE(Visible("#panel"));
}

TEST_F(StatusPageBrowser, TheCheckButtonAsksTheRegisterAndShowsItsOutcome) {
  EnterToken(kToken);
  ASSERT_TRUE(Eventually([] { return Visible("#panel"); })) << driver_->TextOf("#loginError");
  const std::size_t before = sim_->Requests().size();
  ASSERT_TRUE(driver_->Click(driver_->Find("[data-op=check]"))) << driver_->LastError();
  EXPECT_TRUE(ShowsText("#result", kGreek.check_button + ": OK"));
  EXPECT_EQ(driver_->Execute("return document.getElementById('result').className;"), "ok");
  EXPECT_GT(sim_->Requests().size(), before) << "the check did not reach the register";
  EXPECT_TRUE(ShowsText("[data-op=check]", kGreek.check_button));  // enabled again
  EXPECT_EQ(driver_->Execute("return document.querySelector('[data-op=check]').disabled;"), false);
}

}  // namespace
}  // namespace meridox::api::testing
