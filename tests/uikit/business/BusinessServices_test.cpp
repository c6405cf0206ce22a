// The heartbeat thread, the update check over HTTPS, the marker file and
// the client information texts.
#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "AppDoc.h"
#include "HttpTestServer.h"
#include "KitFolders.h"
#include "business/Business.h"
#include "business/BusinessSignature.h"
#include "business/CBusiDataMgr.h"
#include "business_test_support.h"
#include "../pulvar/pulvar_sink.h"
#include "qortest_temp_dir.h"
#include "util/MarkFile.h"
#include "fresh_process.h"

namespace {

using businesstest::Event;
using businesstest::LogCapture;
using businesstest::Receiver;
using client::CBusiDataMgr;
using qortest::Answer;
using qortest::HttpTestServer;

CBusiDataMgr* busi() { return CBusiDataMgr::GetInstance(); }

size_t Count(const std::vector<std::string>& lines, const std::string& text) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

class HeartBeatTest : public ::testing::Test {
 protected:
  void TearDown() override {
    busi()->StopHeartBeat();
    CBusiDataMgr::SetHeartBeatIntervalForTesting(0);
  }
  LogCapture beats_{"BusinessHeartBeat"};
};

TEST_F(HeartBeatTest, BeatsEachIntervalUntilStopped) {
  CBusiDataMgr::SetHeartBeatIntervalForTesting(20);
  busi()->SetClassId(5001);
  busi()->StartHeartBeat();
  ASSERT_TRUE(beats_.WaitFor("SendBusinessHeartbeat "));
  busi()->StopHeartBeat();
  const std::vector<std::string> lines = beats_.All();
  EXPECT_EQ(1u, Count(lines, "BusinessHeartBeat thread start."));
  EXPECT_EQ("BusinessHeartBeat thread end.", lines.back());
}

TEST_F(HeartBeatTest, StopRightAfterStartSendsNothingAndTwoStopsJoinOnce) {
  busi()->StartHeartBeat();
  std::thread other([] { busi()->StopHeartBeat(); });
  busi()->StopHeartBeat();
  other.join();
  const std::vector<std::string> lines = beats_.All();
  EXPECT_EQ(0u, Count(lines, "SendBusinessHeartbeat"));
  EXPECT_EQ(1u, Count(lines, "BusinessHeartBeat thread end."));
  // Nothing runs: a stop returns at once and a new start begins afresh.
  busi()->StopHeartBeat();
  busi()->StartHeartBeat();
  busi()->StopHeartBeat();
  EXPECT_EQ(2u, Count(beats_.All(), "BusinessHeartBeat thread end."));
}

constexpr char kUpdatePath[] = "/Lumaroom/AppKey/app1/BusinessSystem/ClientServer";

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HttpTestServer::MakeSelfSignedCertificate(dir_ / "cert.pem", dir_ / "key.pem"));
    server_ = std::make_unique<HttpTestServer>(dir_ / "cert.pem", dir_ / "key.pem");
    std::ofstream(dir_ / "config.xml") << "<business_info><AppID>app1</AppID><AppToken>tok</AppToken>"
                                          "<ServerIP>127.0.0.1</ServerIP><ServerPort>"
                                       << server_->port() << "</ServerPort></business_info>";
    doc_ = std::make_unique<client::AppDocIml>(dir_.path() + "/");
    client::business::SetUpdateCaFileForTesting(dir_ / "cert.pem");
    client::business::SetResponseInstance(&receiver_);
  }
  void TearDown() override {
    client::business::ReleaseResponseInstance(&receiver_);
    client::business::SetUpdateCaFileForTesting("");
  }
  void Serve(int status, const std::string& body) {
    Answer answer;
    answer.status = status;
    answer.body = body;
    server_->SetAnswer(kUpdatePath, answer);
  }
  Json::Value OnlyEvent() {
    const std::vector<Event> events = receiver_.Events();
    EXPECT_EQ(1u, events.size());
    if (events.empty()) return {};
    EXPECT_EQ("onUpdateVersion", events[0].name);
    EXPECT_EQ(200, events[0].code);
    EXPECT_EQ(-1, events[0].serial);
    return qortest::ParseJson(events[0].json);
  }

  qortest::TempDir dir_;
  qortest::PulvarSink sink_;
  std::unique_ptr<HttpTestServer> server_;
  std::unique_ptr<client::AppDocIml> doc_;
  Receiver receiver_;
};

TEST_F(UpdateCheckTest, SignedRequestAndTheServersAnswerWithTheCurrentVersion) {
  Serve(200, R"({"upgrade":1,"url":"https://x/y"})");
  LogCapture business("business");
  client::business::ScheduleAppUpdateCheck();
  ASSERT_TRUE(receiver_.WaitForEvents(1));
  const std::vector<qortest::RecordedRequest> requests = server_->Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("POST", requests[0].method);
  EXPECT_EQ(32u, requests[0].query.at("sig").size());
  EXPECT_FALSE(requests[0].Header("AuthorizationV2").empty());
  const Json::Value body = qortest::ParseJson(requests[0].body);
  EXPECT_EQ("checkUpgradeV2", body["action"].asString());
  EXPECT_EQ("0", body["appType"].asString());
  EXPECT_EQ(client::GetUiKitVersion(), body["version"].asString());
  // The URL is logged with its signature masked.
  EXPECT_TRUE(business.AnyHas("ClientServer?sig=***, body :"));
  EXPECT_FALSE(business.AnyHas(requests[0].query.at("sig")));

  const Json::Value event = OnlyEvent();
  EXPECT_EQ(1, event["upgrade"].asInt());
  EXPECT_EQ(client::GetUiKitVersion(), event["current_version"].asString());
}

TEST_F(UpdateCheckTest, FailuresAndOddAnswersGiveOnlyTheCurrentVersion) {
  struct Row {
    int status;
    const char* body;
    bool telemetry;
  };
  const Row rows[] = {{500, "{}", true}, {200, "<html>", false}, {200, "[1,2]", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    receiver_.Clear();
    Serve(row.status, row.body);
    client::business::checkAppUpdate();
    const Json::Value event = OnlyEvent();
    EXPECT_EQ(std::vector<std::string>{"current_version"}, event.getMemberNames());
    bool reported = false;
    for (const Json::Value& a : sink_.Events()) {
      if (a[1].asString() == "zud_update" && a[5].asInt() == row.status) reported = true;
    }
    EXPECT_EQ(row.telemetry, reported);
  }
}

TEST_F(UpdateCheckTest, AServerWithAnotherCertificateFails) {
  qortest::TempDir other;
  ASSERT_TRUE(HttpTestServer::MakeSelfSignedCertificate(other / "cert.pem", other / "key.pem"));
  client::business::SetUpdateCaFileForTesting(other / "cert.pem");
  Serve(200, R"({"upgrade":1})");
  client::business::checkAppUpdate();
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_EQ(std::vector<std::string>{"current_version"}, OnlyEvent().getMemberNames());
}

TEST(MarkFileWriteTest, RolesAndTheUnsetFolder) {
  qortest::TempDir dir;
  client::business::SetFoldersForTesting(dir.path() + "/", "");
  busi()->SetClassId(5001);
  busi()->SetUserId("77");
  struct Row {
    int role;
    const char* text;
  };
  for (const Row& row : {Row{0, "student"}, Row{1, "student"}, Row{2, "teacher"}, Row{3, "assistant"}}) {
    busi()->SetRole(row.role);
    client::business::WriteMarkFile();
    MarkFile mark(dir.path() + "/markfile.json");
    EXPECT_EQ(row.text, mark.GetRoler()) << row.role;
    EXPECT_EQ(5001, mark.GetClassId());
    EXPECT_EQ("77", mark.GetSsoid());
    EXPECT_EQ(busi()->GetAppVersion(), mark.GetAppVersion());
  }
  std::ifstream in(dir.path() + "/markfile.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("\"roler\" : \"assistant\""));  // styled form
  client::business::SetFoldersForTesting("", "");
}

// The application version is read once per process: a fresh one.
TEST(ClientInfoTest, VersionsMemoryAndSystem) {
  if (!qortest::InFreshProcess()) return;
  EXPECT_EQ("0_0_0_0", busi()->GetAppVersion());  // no client program beside the tests
  const std::string os = busi()->GetOSVersion();
  EXPECT_TRUE(std::regex_match(os, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << os;
  EXPECT_NE("0.0.0", os);
  const Json::Value memory = qortest::ParseJson(busi()->GetMemoryInfo());
  for (const char* key : {"percent_memory_use", "total_physical_memory_mb", "free_physical_memory_mb",
                          "total_paging_file_mb", "free_paging_file_mb", "total_virtual_memory",
                          "free_virtual_memory"}) {
    EXPECT_TRUE(memory[key].isIntegral()) << key;
  }
  EXPECT_EQ(7u, memory.size());
  EXPECT_GT(memory["total_physical_memory_mb"].asUInt64(), 0u);
  EXPECT_LE(memory["free_physical_memory_mb"].asUInt64(), memory["total_physical_memory_mb"].asUInt64());
  EXPECT_LE(memory["percent_memory_use"].asUInt64(), 100u);
  EXPECT_FALSE(busi()->GetSignalSdkVersion().empty());
  // The kit links the whiteboard library, and the signalling SDK the media
  // engine.
  EXPECT_EQ(0u, busi()->GetTavlaVersion().rfind("vantor_tavlasdk v", 0)) << busi()->GetTavlaVersion();
  EXPECT_EQ(0u, busi()->GetMediaVersion().rfind("vantor_rtc_version: v", 0)) << busi()->GetMediaVersion();
}

TEST(ClientInfoTest, ProcessorLoadFromTheTimesSinceThePreviousCall) {
  qortest::TempDir dir;
  const std::string stat = dir.path() + "/stat";
  auto write = [&](const std::string& text) { std::ofstream(stat, std::ios::trunc) << text; };
  client::SetProcStatPathForTesting(stat);
  // user nice system idle iowait irq softirq; the summary line is skipped.
  write("cpu  999 0 999 999 0 0 0\ncpu0 10 0 10 80 0 0 0\ncpu1 10 0 10 80 0 0 0\nintr 5\n");
  busi()->GetCpuUsage();
  EXPECT_EQ("0.000000", busi()->GetCpuUsage());  // no time passed
  // Busy 30 + 10 (kernel with irq and softirq) of 100 ticks since.
  write("cpu  1 1 1 1 1 1 1\ncpu0 40 0 10 110 0 0 0\ncpu1 10 0 15 110 0 3 2\n");
  EXPECT_EQ("40.000000", busi()->GetCpuUsage());
  // A processor gone: nothing wraps.
  write("cpu0 40 0 10 110 0 0 0\n");
  EXPECT_EQ("0.000000", busi()->GetCpuUsage());
  client::SetProcStatPathForTesting("");
  EXPECT_TRUE(std::regex_match(busi()->GetCpuUsage(), std::regex("[0-9]+\\.[0-9]{6}")));
}

}  // namespace
