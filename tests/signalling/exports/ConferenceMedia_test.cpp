// The end of the conference media call as the call state machine reports
// it, and the active speakers named by the mixed stream's contributing
// sources, reaching the application's callbacks.
#include <cjson/cJSON.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "QorClient/QorCallbackTables.h"
#include "exports_fixture.h"
#include "serviceConference/serviceConference.h"

namespace qortest::exports {
namespace {

struct Report {
  std::string callback;
  std::string conf;
  int reason = 0;
  std::string json;
};

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<Report> g_reports;  // guarded by g_lock

void Note(const char* callback, const char* conf, int reason, const char* json) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_reports.push_back({callback, conf != nullptr ? conf : "(null)", reason, json != nullptr ? json : "(null)"});
  g_changed.notify_all();
}

// The reports of the callbacks named, once `n` of them have come.
std::vector<Report> WaitReports(size_t n) {
  std::unique_lock<std::mutex> guard(g_lock);
  g_changed.wait_for(guard, kWait, [&] { return g_reports.size() >= n; });
  std::vector<Report> out;
  out.swap(g_reports);
  return out;
}

std::vector<Report> TakeReports() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<Report> out;
  out.swap(g_reports);
  return out;
}

class ConferenceMediaTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    saved_ = vantor::g_conference_cbInterface;
    TakeReports();
    Initialize();
    auto& app = vantor::g_conference_cbInterface;
    app.onMemberJoinConference = [](uint32_t c, const char* id, int r, const char* j) {
      Note(("join" + std::to_string(c)).c_str(), id, r, j);
    };
    app.onClassLiveErrorOther = [](const char* id, int r, const char* j) { Note("error", id, r, j); };
    app.onClientRoleChanged = [](int oldRole, int newRole) { Note("role", "", oldRole * 10 + newRole, ""); };
    app.onConferenceParticipant = [](const char* id, const char* j) { Note("participant", id, 0, j); };
  }
  void TearDown() override {
    vantor::g_conference_cbInterface = saved_;
    ExportsTest::TearDown();
  }
  vantor::QorserviceConference* conf() { return core()->conference(); }
  void Record(const char* confId, const char* callId, int callStat, int operateType, bool userCall) {
    vantor::ConfIdInfo info;
    vantor::CopyField(info.confId, confId);
    vantor::CopyField(info.callId, callId);
    info.callStat = callStat;
    info.OperateType = operateType;
    info.isUserCall = userCall;
    info.requestSerial = 77;
    info.joinAnswer = R"({"joined":1})";
    conf()->ConfIdInfoMapInsert(confId, info);
  }
  void Member(const char* confId, const char* memberId, uint32_t ssrc, int idType = 2) {
    vantor::ConfMemberInfo member;
    vantor::CopyField(member.confId, confId);
    vantor::CopyField(member.memberId, memberId);
    member.videoSSRC = ssrc;
    member.memberIdType = idType;
    conf()->ConfMemberInfoMapInsert(std::string(confId) + "_" + memberId, member);
  }
  static std::vector<std::string> Statuses() {
    std::vector<std::string> out;
    const std::string marker = "[PULVAR]: report pulvar str=";
    for (const std::string& line : qortest::TraceLines::Take()) {
      const size_t at = line.find(marker);
      if (at != std::string::npos) out.push_back(line.substr(at + marker.size()));
    }
    return out;
  }
  vantor::QorConferenceCallbacks saved_{};
};

TEST_F(ConferenceMediaTest, TheEndOfTheMediaCallIsReportedByWhatItEnded) {
  auto* c = conf();
  // Nothing to process: no telemetry, no report.
  Statuses();
  EXPECT_EQ(0, c->ProcessCallReleased("x", 0, -1, 7));
  EXPECT_TRUE(Statuses().empty());
  EXPECT_TRUE(TakeReports().empty());

  // No conference holds the call.
  EXPECT_EQ(vantor::kConfMapEmpty, c->ProcessCallReleased("nobody", 0, 3, 7));
  auto reports = WaitReports(2);
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ("error", reports[0].callback);
  EXPECT_EQ("", reports[0].conf);
  EXPECT_EQ(171600, reports[0].reason);
  EXPECT_EQ("Internal Error, Release Call Success, But Not Found Conference", reports[0].json);
  EXPECT_EQ("role", reports[1].callback);
  EXPECT_EQ(2, c->clientRole());

  // A broadcaster's join whose call never came up.
  Record("c1", "k1", 10, 0, false);
  Statuses();
  EXPECT_EQ(0, c->ProcessCallReleased("k1", 175486, 2, 10));
  reports = WaitReports(1);
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("join77", reports[0].callback);
  EXPECT_EQ("c1", reports[0].conf);
  EXPECT_EQ(175486, reports[0].reason);
  EXPECT_EQ(R"({"joined":1})", reports[0].json);
  EXPECT_TRUE(AnyLineHas(Statuses(), "broadcaster role join media room failed"));

  // A stage-up whose call never came up: the role goes back.
  Record("c2", "k2", 10, 1, false);
  EXPECT_EQ(0, c->ProcessCallReleased("k2", 175408, 2, 301));
  reports = WaitReports(1);
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("role", reports[0].callback);
  EXPECT_TRUE(AnyLineHas(Statuses(), "on wheat failed, the make call was interrupted"));

  struct Row {
    const char* name;
    int event;
    bool userCall;
    int statAfter;  // -1: the record is gone
    bool errorReport;
  };
  const Row rows[] = {
      {"server BYE", 7, false, 10, true},
      {"server cancel after the user quit counts as the server's", 8, true, 10, true},
      {"own BYE after the user quit", 107, true, -1, false},
      {"own BYE from a stage-down", 107, false, 10, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Record("c3", "k3", 11, 1, row.userCall);
    Member("c3", "m1", 0x1000);
    EXPECT_EQ(0, c->ProcessCallReleased("k3", 0, 5, row.event));
    vantor::ConfIdInfo after;
    if (row.statAfter < 0) {
      EXPECT_EQ(vantor::kConfMapNotFound, c->ConfIdInfoMapFind("c3", &after));
    } else {
      ASSERT_EQ(0, c->ConfIdInfoMapFind("c3", &after));
      EXPECT_EQ(row.statAfter, after.callStat);
    }
    EXPECT_EQ(0, c->ConfMemberInfoMapFind("c3_m1", nullptr));
    EXPECT_EQ(2, c->clientRole());
    reports = WaitReports(row.errorReport ? 2 : row.statAfter < 0 ? 0 : 1);
    bool error = false;
    for (const Report& r : reports) {
      if (r.callback != "error") continue;
      error = true;
      EXPECT_EQ("c3", r.conf);
      EXPECT_EQ("Internal Error, Release Call  By Server", r.json);
    }
    EXPECT_EQ(row.errorReport, error);
  }
  EXPECT_EQ(0, c->ReleaseMember("c3", "nobody"));
  EXPECT_EQ(0, c->ReleaseMember("c3", "m1"));
  EXPECT_EQ(vantor::kConfMapNotFound, c->ConfMemberInfoMapFind("c3_m1", nullptr));
  EXPECT_EQ(171550, c->ReleaseMember("", "m1"));
}

TEST_F(ConferenceMediaTest, ActiveSpeakersFromContributingSources) {
  auto* c = conf();
  EXPECT_TRUE(vantor::QorserviceConference::CompareCSRCS(0x1000, 0x1040));
  EXPECT_TRUE(vantor::QorserviceConference::CompareCSRCS(0x103F, 0x1040));
  EXPECT_FALSE(vantor::QorserviceConference::CompareCSRCS(0x1080, 0x1040));

  // An empty map: the empty report only when nothing is asked.
  EXPECT_EQ(vantor::kConfMapEmpty, c->GetConfMemberListFromCSRCS("c1", nullptr, 0));
  auto reports = WaitReports(1);
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("participant", reports[0].callback);
  std::unique_ptr<cJSON, void (*)(cJSON*)> json(cJSON_Parse(reports[0].json.c_str()), cJSON_Delete);
  ASSERT_TRUE(cJSON_IsArray(cJSON_GetObjectItem(json.get(), "members")));
  EXPECT_EQ(0, cJSON_GetArraySize(cJSON_GetObjectItem(json.get(), "members")));
  const uint32_t two[] = {0x1040, 0x2000};
  EXPECT_EQ(0, c->GetConfMemberListFromCSRCS("c1", two, 2));

  Member("c1", "alice", 0x1000, 1);
  Member("c1", "bob", 0x2000, 2);
  Member("c2", "carol", 0x3000, 2);
  EXPECT_EQ(0, c->GetConfMemberListFromCSRCS("c1", nullptr, 0));
  reports = WaitReports(1);
  ASSERT_EQ(1u, reports.size());
  EXPECT_NE(std::string::npos, reports[0].json.find("[]"));

  // Match order, repeats kept, every conference's members.
  const uint32_t csrcs[] = {0x3000, 0x1040, 0x1000};
  EXPECT_EQ(0, c->GetConfMemberListFromCSRCS("c1", csrcs, 3));
  reports = WaitReports(1);
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("c1", reports[0].conf);
  json.reset(cJSON_Parse(reports[0].json.c_str()));
  const cJSON* members = cJSON_GetObjectItem(json.get(), "members");
  ASSERT_EQ(3, cJSON_GetArraySize(members));
  const char* expected[] = {"carol", "alice", "alice"};
  for (int i = 0; i < 3; ++i) {
    const cJSON* entry = cJSON_GetArrayItem(members, i);
    EXPECT_STREQ(expected[i], cJSON_GetObjectItem(entry, "memberId")->valuestring);
    EXPECT_STREQ("memberIdType", entry->child->string);  // type first
  }
  EXPECT_EQ(1, cJSON_GetObjectItem(cJSON_GetArrayItem(members, 1), "memberIdType")->valueint);

  // One unknown source holds the whole report back.
  const uint32_t unknown[] = {0x1000, 0x9000};
  EXPECT_EQ(0, c->GetConfMemberListFromCSRCS("c1", unknown, 2));
  EXPECT_EQ(171550, c->GetConfMemberListFromCSRCS("", csrcs, 3));
  uint32_t marker[] = {0x2000};
  EXPECT_EQ(0, c->GetConfMemberListFromCSRCS("c9", marker, 1));
  reports = WaitReports(1);
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("c9", reports[0].conf);  // nothing from the held-back report came first
}

}  // namespace
}  // namespace qortest::exports
