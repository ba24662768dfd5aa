// The API of a running bridge, from outside: jobs, refusals, operations, metrics, CORS,
// and what survives a kill.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "api_fixture.h"
#include "platform/utf8_path.h"

namespace meridox::api::testing {
namespace {

constexpr std::uint32_t kSaleLineId = 10004;

const std::vector<std::string> kReceipt{"SL/COLA//2/1,20/1", "SL/WATER//1/0,50/1",
                                        "SL/BREAD//1/1,10/1", "SL/SALT//1/0,30/1", "CR/1/4,30"};

// One bridge for the tests that need nothing of their own (a process start costs
// seconds under wine).
class Api : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sim_ = new ecrsim::Simulator();
    const std::uint16_t port = sim_->StartTcp(0);
    ASSERT_NE(port, 0) << sim_->LastError();
    bridge_ = new BridgeUnderTest(port);
    ASSERT_TRUE(bridge_->Start());
  }
  static void TearDownTestSuite() {
    delete bridge_;
    bridge_ = nullptr;
    delete sim_;
    sim_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(bridge_, nullptr); }

  static std::size_t SentCount() { return Payloads(sim_->Requests()).size(); }

  static ecrsim::Simulator* sim_;
  static BridgeUnderTest* bridge_;
};

ecrsim::Simulator* Api::sim_ = nullptr;
BridgeUnderTest* Api::bridge_ = nullptr;

// The same receipt once as a job and once as a command file, each from a fresh bridge
// to a fresh register: the register receives the same bytes.
TEST(ApiReceipt, AReceiptJobGoesOutByteForByteAsTheSameCommandFile) {
  ecrsim::Simulator by_api_sim;
  const std::uint16_t api_port = by_api_sim.StartTcp(0);
  ASSERT_NE(api_port, 0) << by_api_sim.LastError();
  BridgeUnderTest by_api(api_port);
  ASSERT_TRUE(by_api.Start());
  const HttpReply reply = by_api.Submit("receipt-1", kReceipt, 30);
  ASSERT_EQ(reply.status, 200) << reply.text;
  EXPECT_EQ(reply.body["state"], "done") << reply.text;
  EXPECT_EQ(reply.body["id"], "receipt-1");
  EXPECT_EQ(reply.body["source"], "api");
  EXPECT_TRUE(reply.body["file"].is_null());
  EXPECT_EQ(reply.body["lines"], 5);
  EXPECT_EQ(reply.body["confirmedLines"], 5);
  EXPECT_EQ(reply.body["message"], "");
  EXPECT_EQ(reply.body["answer"], "OK");
  EXPECT_TRUE(
      std::regex_match(reply.body["finishedAt"].get<std::string>(),
                       std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")));
  by_api.Stop();

  ecrsim::Simulator by_file_sim;
  const std::uint16_t file_port = by_file_sim.StartTcp(0);
  ASSERT_NE(file_port, 0) << by_file_sim.LastError();
  BridgeUnderTest by_file(file_port);
  ASSERT_TRUE(by_file.Start());
  std::string file;
  for (const std::string& line : kReceipt)
    file += line + "\r\n";
  by_file.DropFile("receipt1.txt", file);
  ASSERT_TRUE(Eventually([&] { return by_file.AnswerFiles().size() == 1; })) << by_file.Output();
  by_file.Stop();

  const auto sent_by_api = Payloads(by_api_sim.Requests());
  const auto sent_by_file = Payloads(by_file_sim.Requests());
  ASSERT_GE(sent_by_api.size(), 5u);
  EXPECT_EQ(sent_by_api, sent_by_file);
}

TEST_F(Api, TheSameIdRunsOnceAndOtherLinesUnderItAreAConflict) {
  const std::vector<std::string> lines{"SL/ONCE-ITEM//1/1,00/1", "CR/1/1,00"};
  const HttpReply first = bridge_->Submit("once-1", lines, 30);
  ASSERT_EQ(first.status, 200) << first.text;
  const std::size_t sent = SentCount();
  const HttpReply again = bridge_->Submit("once-1", lines);
  EXPECT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.body["state"], "done");
  EXPECT_EQ(again.body["receivedAt"], first.body["receivedAt"]);
  const HttpReply other = bridge_->Submit("once-1", {"SL/OTHER//1/1,00/1", "CR/1/1,00"});
  EXPECT_EQ(other.status, 409) << other.text;
  EXPECT_EQ(other.body["error"]["code"], "id_conflict");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(SentCount(), sent);
  const HttpReply got = bridge_->Get("/api/v1/jobs/once-1");
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body["state"], "done");
}

TEST_F(Api, ARefusedLineFailsTheJobWithTheEcrsGreekText) {
  ecrsim::FaultRule refuse;
  refuse.kind = ecrsim::FaultKind::kRefuse;
  refuse.command_id = kSaleLineId;
  refuse.text = "ΜΗΔΕΝΙΚΗ ΤΙΜΗ";
  sim_->AddFault(refuse);
  const HttpReply reply = bridge_->Submit("refused-1", {"QQ/", "SL/REFUSED//1/1,00/1"}, 30);
  sim_->ClearFaults();
  ASSERT_EQ(reply.status, 200) << reply.text;
  EXPECT_EQ(reply.body["state"], "failed");
  EXPECT_EQ(reply.body["lines"], 2);
  EXPECT_EQ(reply.body["confirmedLines"], 1);
  const std::string message = reply.body["message"];
  EXPECT_NE(message.find("ΜΗΔΕΝΙΚΗ ΤΙΜΗ"), std::string::npos) << message;
  EXPECT_EQ(reply.body["answer"],
            "File Text:\r\nQQ/\r\nSL/REFUSED//1/1,00/1\r\n\r\n\r\nError:" + message);
}

struct Refusal {
  const char* name;
  const char* method;
  std::string path;
  std::string body;
  bool token;
  int status;
  const char* code;
};

std::string Lines(std::size_t count) {
  json lines = json::array();
  for (std::size_t i = 0; i < count; ++i)
    lines.push_back("QQ/");
  return json{{"id", "many"}, {"lines", lines}}.dump();
}

class ApiRefusals : public Api, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ApiRefusals, AnswerTheirStatusAndReachNothing) {
  const Refusal& r = GetParam();
  const std::size_t sent = SentCount();
  const HttpReply reply = std::string(r.method) == "GET" ? bridge_->Get(r.path, r.token)
                                                         : bridge_->Post(r.path, r.body, r.token);
  EXPECT_EQ(reply.status, r.status) << reply.text;
  if (r.status != 413 || !reply.text.empty()) {
    EXPECT_EQ(reply.body["error"]["code"], r.code) << reply.text;
    EXPECT_TRUE(reply.body["error"]["message"].is_string()) << reply.text;
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(SentCount(), sent);
}

const std::string kGood = R"({"id": "r-1", "lines": ["QQ/"]})";

INSTANTIATE_TEST_SUITE_P(
    Table, ApiRefusals,
    ::testing::Values(
        Refusal{"NoToken", "POST", "/api/v1/jobs", kGood, false, 401, "unauthorized"},
        Refusal{"NoTokenStatus", "GET", "/api/v1/status", "", false, 401, "unauthorized"},
        Refusal{"NoTokenMetrics", "GET", "/metrics", "", false, 401, "unauthorized"},
        Refusal{"BadJson", "POST", "/api/v1/jobs", "{\"id\": ", true, 400, "bad_json"},
        Refusal{"NotAnObject", "POST", "/api/v1/jobs", "[1]", true, 400, "bad_json"},
        Refusal{"NoId", "POST", "/api/v1/jobs", R"({"lines": ["QQ/"]})", true, 400, "bad_id"},
        Refusal{"IdWithSpace", "POST", "/api/v1/jobs", R"({"id": "a b", "lines": ["QQ/"]})", true,
                400, "bad_id"},
        Refusal{"IdTooLong", "POST", "/api/v1/jobs",
                json{{"id", std::string(65, 'a')}, {"lines", {"QQ/"}}}.dump(), true, 400, "bad_id"},
        Refusal{"IdNumber", "POST", "/api/v1/jobs", R"({"id": 17, "lines": ["QQ/"]})", true, 400,
                "bad_id"},
        Refusal{"NoLines", "POST", "/api/v1/jobs", R"({"id": "r-2"})", true, 400, "bad_lines"},
        Refusal{"EmptyLines", "POST", "/api/v1/jobs", R"({"id": "r-3", "lines": []})", true, 400,
                "bad_lines"},
        Refusal{"LinesNotStrings", "POST", "/api/v1/jobs", R"({"id": "r-4", "lines": ["QQ/", 5]})",
                true, 400, "bad_lines"},
        Refusal{"LinesNotArray", "POST", "/api/v1/jobs", R"({"id": "r-5", "lines": "QQ/"})", true,
                400, "bad_lines"},
        Refusal{"LineBreakInLine", "POST", "/api/v1/jobs",
                R"({"id": "r-6", "lines": ["QQ/\nCR/1/1,00"]})", true, 400, "bad_lines"},
        Refusal{"TooManyLines", "POST", "/api/v1/jobs", Lines(10001), true, 400, "bad_lines"},
        Refusal{"WaitTooLong", "POST", "/api/v1/jobs?wait=61", kGood, true, 400, "bad_wait"},
        Refusal{"BodyTooLarge", "POST", "/api/v1/jobs", std::string(1024 * 1024 + 1, ' '), true,
                413, "too_large"},
        Refusal{"UnknownJob", "GET", "/api/v1/jobs/nobody-17", "", true, 404, "not_found"},
        Refusal{"UnknownPath", "GET", "/api/v1/nothing", "", true, 404, "not_found"},
        Refusal{"UnknownOperation", "POST", "/api/v1/operations/format-disk", "", true, 404,
                "not_found"}),
    [](const ::testing::TestParamInfo<Refusal>& param) { return param.param.name; });

TEST_F(Api, HealthNeedsNoTokenAndTheWrongTokenIsRefused) {
  EXPECT_EQ(bridge_->Get("/api/v1/health", false).body, json({{"status", "ok"}}));
  const HttpReply wrong = bridge_->Get(
      "/api/v1/status", false, {{"Authorization", "Bearer 0123456789abcdef0123456789abcdee"}});
  EXPECT_EQ(wrong.status, 401);
  const HttpReply status = bridge_->Get("/api/v1/status");
  ASSERT_EQ(status.status, 200) << status.text;
  EXPECT_EQ(status.body["version"], "1.0.0.5");
  EXPECT_TRUE(status.body["ecr"]["reachable"].is_boolean());
  EXPECT_TRUE(status.body["queue"]["waiting"].is_number());
  EXPECT_EQ(status.body["folder"]["watched"], platform::Utf8FromPath(bridge_->Watched()));
}

TEST_F(Api, TwentyClientsAtOnceEachLineGoesOutOnce) {
  constexpr int kClients = 20;
  const std::size_t before = sim_->Requests().size();
  std::vector<HttpReply> replies(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&, i] {
      replies[static_cast<std::size_t>(i)] =
          bridge_->Submit("many-" + std::to_string(i),
                          {"SL/ITEM" + std::to_string(i) + "X//1/1,00/1", "CR/1/1,00"}, 60);
    });
  for (auto& client : clients)
    client.join();
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(replies[static_cast<std::size_t>(i)].status, 200) << i;
    EXPECT_EQ(replies[static_cast<std::size_t>(i)].body["state"], "done") << i;
  }
  const auto all = sim_->Requests();
  std::map<std::string, int> seen;
  for (std::size_t k = before; k < all.size(); ++k) {
    if (all[k].command_id != kSaleLineId)
      continue;
    const std::string payload(all[k].payload.begin(), all[k].payload.end());
    for (int i = 0; i < kClients; ++i)
      if (payload.find("ITEM" + std::to_string(i) + "X") != std::string::npos)
        ++seen["ITEM" + std::to_string(i)];
  }
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kClients));
  for (const auto& [item, count] : seen)
    EXPECT_EQ(count, 1) << item;
}

TEST_F(Api, OperationsAnswerOkAndTheMessage) {
  const HttpReply check = bridge_->Post("/api/v1/operations/check", "");
  ASSERT_EQ(check.status, 200) << check.text;
  EXPECT_EQ(check.body["ok"], true) << check.text;
  EXPECT_EQ(check.body["message"], "OK");
  const HttpReply x = bridge_->Post("/api/v1/operations/x-report", "");
  ASSERT_EQ(x.status, 200) << x.text;
  EXPECT_EQ(x.body["ok"], true) << x.text;
  // Nothing to close: the register says why, in Greek.
  const HttpReply close = bridge_->Post("/api/v1/operations/close-receipt", "");
  ASSERT_EQ(close.status, 200) << close.text;
  EXPECT_TRUE(close.body["ok"].is_boolean());
  EXPECT_TRUE(close.body["message"].is_string());
  if (close.body["ok"] == false) {
    EXPECT_FALSE(close.body["message"].get<std::string>().empty());
  }
}

TEST_F(Api, MetricsAreValidPrometheusText) {
  ASSERT_EQ(bridge_->Submit("metrics-1", {"QQ/"}, 30).status, 200);
  const HttpReply reply = bridge_->Get("/metrics");
  ASSERT_EQ(reply.status, 200);
  const std::string type = reply.headers.find("Content-Type")->second;
  EXPECT_EQ(type.rfind("text/plain; version=0.0.4", 0), 0u) << type;
  const std::regex help(R"(# HELP [a-zA-Z_:][a-zA-Z0-9_:]* .+)");
  const std::regex kind(R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram))");
  const std::regex sample(
      R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="[^"\\]*")(,[a-zA-Z_][a-zA-Z0-9_]*="[^"\\]*")*\})? (-?[0-9.eE+-]+|\+Inf|NaN))");
  std::istringstream lines(reply.text);
  std::string line;
  std::set<std::string> typed;
  std::map<std::string, double> values;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    std::smatch m;
    if (std::regex_match(line, m, kind)) {
      typed.insert(m[1].str());
      continue;
    }
    if (std::regex_match(line, help))
      continue;
    ASSERT_TRUE(std::regex_match(line, m, sample)) << line;
    std::string family = m[1].str();
    for (const char* suffix : {"_bucket", "_sum", "_count"})
      if (typed.count(family) == 0 && family.size() > std::strlen(suffix) &&
          family.compare(family.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
        family.resize(family.size() - std::strlen(suffix));
    EXPECT_EQ(typed.count(family), 1u) << "sample before its TYPE: " << line;
    values[line.substr(0, line.rfind(' '))] = std::stod(line.substr(line.rfind(' ') + 1));
  }
  EXPECT_GT(count, 20);
  EXPECT_GE((values["meridox_jobs_total{source=\"api\",outcome=\"done\"}"]), 1);
  EXPECT_GE(values["meridox_lines_sent_total"], 1);
  EXPECT_GE(values["meridox_ecr_exchanges_total"], 2);
  EXPECT_EQ(values["meridox_ecr_reachable"], 1);
  EXPECT_EQ(values["meridox_ecr_exchange_duration_seconds_bucket{le=\"+Inf\"}"],
            values["meridox_ecr_exchange_duration_seconds_count"]);
}

TEST_F(Api, CorsAnswersListedOriginsOnly) {
  const HttpReply listed = bridge_->Options(
      "/api/v1/jobs", {{"Origin", kListedOrigin},
                       {"Access-Control-Request-Method", "POST"},
                       {"Access-Control-Request-Headers", "authorization, content-type"},
                       {"Access-Control-Request-Private-Network", "true"}});
  EXPECT_EQ(listed.status, 204);
  ASSERT_EQ(listed.headers.count("Access-Control-Allow-Origin"), 1u);
  EXPECT_EQ(listed.headers.find("Access-Control-Allow-Origin")->second, kListedOrigin);
  EXPECT_EQ(listed.headers.find("Access-Control-Allow-Private-Network")->second, "true");
  EXPECT_NE(listed.headers.find("Access-Control-Allow-Headers")->second.find("Authorization"),
            std::string::npos);
  const HttpReply unlisted = bridge_->Options(
      "/api/v1/jobs",
      {{"Origin", "http://127.0.0.1:9999"}, {"Access-Control-Request-Method", "POST"}});
  EXPECT_EQ(unlisted.status, 403);
  EXPECT_EQ(unlisted.headers.count("Access-Control-Allow-Origin"), 0u);
  const HttpReply get_listed = bridge_->Get("/api/v1/status", true, {{"Origin", kListedOrigin}});
  EXPECT_EQ(get_listed.headers.find("Access-Control-Allow-Origin")->second, kListedOrigin);
  const HttpReply get_unlisted =
      bridge_->Get("/api/v1/status", true, {{"Origin", "http://127.0.0.1:9999"}});
  EXPECT_EQ(get_unlisted.status, 200);
  EXPECT_EQ(get_unlisted.headers.count("Access-Control-Allow-Origin"), 0u);
}

TEST_F(Api, AFolderFileIsListedAsAJob) {
  const std::size_t answers = bridge_->AnswerFiles().size();
  bridge_->DropFile("listed7.txt", "SL/LISTED//1/1,00/1\r\nCR/1/1,00\r\n");
  ASSERT_TRUE(Eventually([&] { return bridge_->AnswerFiles().size() == answers + 1; }));
  const HttpReply list = bridge_->Get("/api/v1/jobs?limit=500");
  ASSERT_EQ(list.status, 200) << list.text;
  bool found = false;
  for (const json& job : list.body["jobs"]) {
    if (job["file"] != "listed7.txt")
      continue;
    found = true;
    EXPECT_EQ(job["source"], "folder");
    EXPECT_EQ(job["state"], "done");
    EXPECT_EQ(job["lines"], 2);
    EXPECT_EQ(job["confirmedLines"], 2);
    EXPECT_EQ(job["answer"], "OK");
    EXPECT_EQ(bridge_->Get("/api/v1/jobs/" + job["id"].get<std::string>()).body["file"],
              "listed7.txt");
  }
  EXPECT_TRUE(found) << list.text;
  // Newest first, and the limit holds.
  const HttpReply one = bridge_->Get("/api/v1/jobs?limit=1");
  ASSERT_EQ(one.body["jobs"].size(), 1u);
}

TEST_F(Api, TheStatusPageIsOneSelfContainedFile) {
  const HttpReply page = bridge_->Get("/", false);
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.headers.find("Content-Type")->second, "text/html; charset=utf-8");
  EXPECT_NE(page.text.find("<html"), std::string::npos);
  EXPECT_NE(page.text.find("Ταμειακή"), std::string::npos);
  EXPECT_NE(page.text.find("Cash register"), std::string::npos);
  // No external resources: no address outside the page's own origin.
  EXPECT_EQ(page.text.find("http://"), std::string::npos);
  EXPECT_EQ(page.text.find("https://"), std::string::npos);
  EXPECT_EQ(page.text.find("//cdn"), std::string::npos);
}

// A job accepted while the ECR does not answer: on the disk before the reply, so it
// survives kill -9 of the bridge and runs once after the restart.
// The restarted bridge talks to a second register: wine may keep a killed process's
// socket open, and the simulator serves one connection at a time, so the first one
// would never see the new connection. Once means once across both.
TEST(ApiRestart, AJobAcceptedWhileTheEcrIsSilentRunsOnceAfterAKill) {
  ecrsim::Simulator silent_sim;
  const std::uint16_t silent_port = silent_sim.StartTcp(0);
  ASSERT_NE(silent_port, 0) << silent_sim.LastError();
  ecrsim::FaultRule silent;
  silent.kind = ecrsim::FaultKind::kNoAnswer;
  silent.times = ecrsim::kForever;
  silent_sim.AddFault(silent);
  BridgeUnderTest bridge(silent_port);
  ASSERT_TRUE(bridge.Start());
  const HttpReply accepted = bridge.Submit("survivor", {"SL/SURVIVOR//1/1,00/1", "CR/1/1,00"});
  ASSERT_EQ(accepted.status, 202) << accepted.text;
  EXPECT_EQ(accepted.body["state"], "queued");
  bridge.Kill();
  EXPECT_TRUE(Payloads(silent_sim.Requests()).empty());
  silent_sim.ClearFaults();  // whatever still reaches it now is answered, and counted
  ecrsim::Simulator sim;
  const std::uint16_t port = sim.StartTcp(0);
  ASSERT_NE(port, 0) << sim.LastError();
  bridge.UseEcrPort(port);
  ASSERT_TRUE(bridge.Start());
  ASSERT_TRUE(Eventually([&] {
    const HttpReply job = bridge.Get("/api/v1/jobs/survivor");
    return job.status == 200 && job.body["state"] == "done";
  })) << bridge.Output();
  std::this_thread::sleep_for(500ms);
  int sales = 0;
  std::size_t sales_and_payments = 0;
  for (const ecrsim::Simulator* register_sim : {&silent_sim, &sim}) {
    for (const auto& request : register_sim->RequestsOf(kSaleLineId)) {
      const std::string payload(request.payload.begin(), request.payload.end());
      if (payload.find("SURVIVOR") != std::string::npos)
        ++sales;
    }
    sales_and_payments += register_sim->RequestsOf(kSaleLineId).size();
  }
  EXPECT_EQ(sales, 1);
  EXPECT_EQ(sales_and_payments, 2u);  // the sale and the payment, once
  EXPECT_TRUE(Payloads(silent_sim.Requests()).empty());
}

// Too many waiting jobs: 503 with Retry-After; nothing of them reaches the ECR while it
// does not answer.
TEST(ApiQueue, ATooLongQueueIsRefusedWithRetryAfter) {
  ecrsim::Simulator sim;
  const std::uint16_t port = sim.StartTcp(0);
  ASSERT_NE(port, 0) << sim.LastError();
  ecrsim::FaultRule silent;
  silent.kind = ecrsim::FaultKind::kNoAnswer;
  silent.command_id = kStatusId;
  silent.times = ecrsim::kForever;
  sim.AddFault(silent);
  BridgeUnderTest bridge(port);
  ASSERT_TRUE(bridge.Start());
  httplib::Client client("127.0.0.1", bridge.ApiPort());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  const httplib::Headers auth{{"Authorization", std::string("Bearer ") + kToken}};
  for (int i = 0; i < 1000; ++i) {
    const auto result = client.Post(
        "/api/v1/jobs", auth, json{{"id", "q" + std::to_string(i)}, {"lines", {"QQ/"}}}.dump(),
        "application/json");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 202) << i << " " << result->body;
  }
  const auto full = client.Post("/api/v1/jobs", auth, R"({"id": "q-last", "lines": ["QQ/"]})",
                                "application/json");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 503);
  EXPECT_EQ(full->get_header_value("Retry-After"), "5");
  EXPECT_EQ(json::parse(full->body)["error"]["code"], "queue_full");
  EXPECT_EQ(bridge.Get("/api/v1/status").body["queue"]["waiting"], 1000);
  EXPECT_TRUE(Payloads(sim.Requests()).empty());
}

// The port is taken: the bridge says so once and goes on answering the folder.
TEST(ApiBind, ATakenPortLeavesTheFolderServed) {
  ecrsim::Simulator sim;
  const std::uint16_t port = sim.StartTcp(0);
  ASSERT_NE(port, 0) << sim.LastError();
  httplib::Server squatter;
  const int taken = squatter.bind_to_any_port("127.0.0.1");
  ASSERT_GT(taken, 0);
  BridgeUnderTest bridge(port, taken);
  ASSERT_TRUE(bridge.Start(false));
  bridge.DropFile("still.txt", "SL/STILL//1/1,00/1\r\nCR/1/1,00\r\n");
  ASSERT_TRUE(Eventually([&] { return bridge.AnswerFiles().size() == 1; })) << bridge.Output();
  const std::string output = bridge.Output();
  const std::string address = "http://127.0.0.1:" + std::to_string(taken) + "/";
  EXPECT_NE(output.find("Error: Η υπηρεσία API δεν ξεκίνησε στη διεύθυνση " + address),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("API at"), std::string::npos);
  std::string log;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bridge.Home() / "Log"))
    log += meridox::testing::ReadFileText(entry.path());
  EXPECT_NE(log.find(address), std::string::npos);
}

}  // namespace
}  // namespace meridox::api::testing
