// Joining and leaving a class-live conference, the live role and the live
// stream requests, at the signalling test server with the call state
// machine placing and releasing the conference media call.
#include <cjson/cJSON.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../uikit/pulvar/pulvar_sink.h"
#include "../CategoryLines.h"
#include "QorClient/QorCallbackTables.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgData.pb.h"
#include "call/QuvCallStateMachine.h"
#include "exports_fixture.h"
#include "serviceConference/Quvprotobuf/ConferenceMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceMessageResp.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceNotification.pb.h"
#include "serviceConference/serviceConference.h"

namespace qortest::exports {
namespace {

struct Report {
  std::string callback;
  uint32_t clientno = 0;
  std::string conf;
  int reason = 0;
  std::string json;
  std::thread::id thread;
};

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<Report> g_reports;  // guarded by g_lock

void Note(std::string callback, uint32_t clientno, std::string conf, int reason, std::string json) {
  Report report{std::move(callback), clientno, std::move(conf), reason, std::move(json), std::this_thread::get_id()};
  std::lock_guard<std::mutex> guard(g_lock);
  g_reports.push_back(std::move(report));
  g_changed.notify_all();
}

bool WaitReport(const std::string& callback, Report* out) {
  std::unique_lock<std::mutex> guard(g_lock);
  return g_changed.wait_for(guard, kWait, [&] {
    for (auto it = g_reports.begin(); it != g_reports.end(); ++it) {
      if (it->callback == callback) {
        *out = *it;
        g_reports.erase(it);
        return true;
      }
    }
    return false;
  });
}

bool Reported(const std::string& callback) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (const Report& r : g_reports) {
    if (r.callback == callback) return true;
  }
  return false;
}

std::string Str(const char* text) { return text != nullptr ? text : "(null)"; }

// The user id the sign-in of Connect(…, true) reports, beyond 32 bits.
const std::string kSignedInUserId = "3000000000";

class ConferenceLiveTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    saved_ = vantor::g_conference_cbInterface;
    std::lock_guard<std::mutex> guard(g_lock);
    g_reports.clear();
  }
  void TearDown() override {
    vantor::g_conference_cbInterface = saved_;
    ExportsTest::TearDown();
  }
  // The server answers every conference request with `answer`; no answer
  // at all when it is empty.
  // Signed in, the requests that name the account (the live stop of a
  // stage-down or quit) go out too.
  void Connect(const std::string& answer, bool signIn = false) {
    qorpeer::AnswerRule rule;
    if (answer.empty()) {
      rule.kind = qorpeer::AnswerRule::Kind::kSilence;
    } else {
      ConferenceMessageRespInner resp;
      resp.set_res(vantor::proto::Base64Encode(answer));
      comm::MsgDataInner wrapper;
      wrapper.set_msgtype(3);
      wrapper.set_data(vantor::proto::EncodeDelimited(resp));
      rule.payload = vantor::proto::EncodeDelimited(wrapper);
    }
    server_.SetRule(30, rule);
    if (signIn) {
      InitializeForLogin(kSignedInUserId);
      LoginInfo info{};
      info.authType = 1;
      info.userName = "alice";
      info.realName = "Alice";
      info.appId = "app-1";
      info.token = "tok";
      info.timestamp = "";
      ASSERT_EQ(0, Login(&info, "1.0"));
      ASSERT_TRUE(WaitLoggedIn());
    } else {
      InitializeConnected();
    }
    auto& app = vantor::g_conference_cbInterface;
    app.onMemberJoinConference = [](uint32_t c, const char* id, int r, const char* j) {
      Note("join", c, Str(id), r, Str(j));
    };
    app.onMemberQuitConference = [](uint32_t c, const char* id, int r, const char* j) {
      Note("quit", c, Str(id), r, Str(j));
    };
    app.onClassLiveErrorOther = [](const char* id, int r, const char* j) { Note("error", 0, Str(id), r, Str(j)); };
    app.onClientRoleChanged = [](int oldRole, int newRole) { Note("role", 0, "", oldRole * 10 + newRole, ""); };
    app.onReceivedConferenceNotification = [](int var, const char* j) { Note("notification", 0, "", var, Str(j)); };
    vantor::ConferenceTimings fast;
    fast.makeCallWaitMs = 300;
    fast.stopLiveWaitMs = 100;
    fast.roleReleaseWaitMs = 300;
    fast.joinReleaseWaitMs = 300;
    fast.quitReleaseWaitMs = 300;
    conf()->SetTimingsForTest(fast);
  }
  vantor::QorserviceConference* conf() { return core()->conference(); }
  vantor::QuvCallStateMachine* machine() { return core()->callStateMachine(); }

  std::string Body(uint32_t serial, MsgLiteInner* frameOut = nullptr, std::string* path = nullptr,
                   uint32_t* type = nullptr) {
    MsgLiteInner frame;
    if (!ServerGot(serial, &frame)) return "<nothing sent>";
    if (frameOut != nullptr) *frameOut = frame;
    comm::MsgDataInner wrapper;
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(frame.protodata(), &wrapper));
    if (type != nullptr) *type = wrapper.msgtype();
    ConferenceMessageInner request;
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(wrapper.data(), &request));
    if (path != nullptr) *path = request.path();
    std::string body;
    EXPECT_TRUE(vantor::proto::Base64Decode(request.content(), &body));
    return body;
  }
  // The body of the last conference request of `type` the server got.
  std::string LastBodyOfType(uint32_t type) const {
    const auto received = server_.Received();
    for (auto it = received.rbegin(); it != received.rend(); ++it) {
      if (it->prototype() != 30) continue;
      comm::MsgDataInner wrapper;
      ConferenceMessageInner request;
      std::string body;
      if (vantor::proto::DecodeDelimited(it->protodata(), &wrapper) != vantor::proto::DecodeStatus::kOk ||
          wrapper.msgtype() != type ||
          vantor::proto::DecodeDelimited(wrapper.data(), &request) != vantor::proto::DecodeStatus::kOk ||
          !vantor::proto::Base64Decode(request.content(), &body)) {
        continue;
      }
      return body;
    }
    return "<nothing sent>";
  }
  static std::string StringIn(const std::string& json, const char* key) {
    std::unique_ptr<cJSON, void (*)(cJSON*)> parsed(cJSON_Parse(json.c_str()), cJSON_Delete);
    const cJSON* item = cJSON_GetObjectItem(parsed.get(), key);
    return cJSON_IsString(item) ? item->valuestring : "<absent>";
  }
  // The telemetry status texts written since the last call.
  static std::vector<std::string> Statuses() {
    std::vector<std::string> out;
    const std::string marker = "[PULVAR]: report pulvar str=";
    for (const std::string& line : qortest::TraceLines::Take()) {
      const size_t at = line.find(marker);
      if (at != std::string::npos) out.push_back(line.substr(at + marker.size()));
    }
    return out;
  }
  void Joined(const char* confId, int callStat, const char* callId = "") {
    vantor::ConfIdInfo info;
    vantor::CopyField(info.confId, confId);
    vantor::CopyField(info.callId, callId);
    std::snprintf(info.roomId, sizeof info.roomId, "nconf%s", confId);
    info.callStat = callStat;
    conf()->ConfIdInfoMapInsert(confId, info);
  }
  // A call the machine holds, made the way the service makes its own.
  std::string PlaceCall(const char* confId) {
    const char* id = nullptr;
    const size_t before = server_.Received().size();
    core()->parlix_makeCall(&id, 1, (std::string("nconf") + confId).c_str(), 1, nullptr, confId, false, 2);
    const std::string callId = id;
    EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine()->callState(callId.c_str()) != -1; }, kWait));
    // The invite (a call frame) reaches the server before anything the
    // test sends next.
    EXPECT_TRUE(qorpeer::SignalServer::WaitFor(
        [&] {
          const auto received = server_.Received();
          for (size_t i = before; i < received.size(); ++i) {
            if (received[i].prototype() == 34) return true;
          }
          return false;
        },
        kWait));
    return callId;
  }

  // The message types of the conference requests the server got, in order.
  std::vector<uint32_t> ConferenceTypes() const {
    std::vector<uint32_t> types;
    for (const auto& m : server_.Received()) {
      if (m.prototype() != 30) continue;
      comm::MsgDataInner wrapper;
      if (vantor::proto::DecodeDelimited(m.protodata(), &wrapper) == vantor::proto::DecodeStatus::kOk) {
        types.push_back(wrapper.msgtype());
      }
    }
    return types;
  }
  static bool Holds(const std::vector<uint32_t>& types, uint32_t type) {
    return std::find(types.begin(), types.end(), type) != types.end();
  }
  // The machine's answer or end of a conference call, from a thread of its
  // own as the machine's own events come.
  void ScriptAnswer(const std::string& callId) {
    std::thread([this, callId] { machine()->CallEvt_Answered(callId.c_str(), vantor::kCallInternalConferenceMedia); })
        .join();
  }
  void ScriptEnd(const std::string& callId, int reason) {
    std::thread([this, callId, reason] {
      machine()->CallEvt_Hangup(callId.c_str(), reason, 2, 10, vantor::kCallInternalConferenceMedia);
    }).join();
  }
  // Joined as audience, then on stage with a call the machine holds.
  std::string InMedia(const char* confId) {
    uint32_t join = 0;
    EXPECT_EQ(0, conf()->AsynMemberJoinConference(&join, confId, nullptr, nullptr, -1, nullptr, nullptr, 1, -1,
                                                  nullptr, -1, nullptr, nullptr, nullptr));
    Report report;
    EXPECT_TRUE(WaitReport("join", &report));
    const std::string call = PlaceCall(confId);
    conf()->ConfIdInfoMapSetCallStat(confId, 11);
    conf()->ConfIdInfoMapSetCallid(confId, call);
    conf()->AsynClienRoleChangeCallBack(2, 1);
    EXPECT_TRUE(WaitReport("role", &report));
    return call;
  }
  // Joins `confId` as broadcaster: the media call is placed, not answered.
  std::string JoinOnStage(const char* confId, uint32_t* serial) {
    conf()->AsynClienRoleChangeCallBack(2, 1);
    Report report;
    EXPECT_TRUE(WaitReport("role", &report));
    EXPECT_EQ(0, conf()->AsynMemberJoinConference(serial, confId, nullptr, nullptr, -1, nullptr, nullptr, 1, -1,
                                                  nullptr, -1, nullptr, nullptr, nullptr));
    vantor::ConfIdInfo info;
    EXPECT_TRUE(qorpeer::SignalServer::WaitFor(
        [&] { return conf()->ConfIdInfoMapFind(confId, &info) == 0 && info.callId[0] != '\0'; }, kWait));
    const std::string callId = info.callId;
    EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine()->callState(callId.c_str()) != -1; }, kWait));
    return callId;
  }

  vantor::QorConferenceCallbacks saved_{};
};

TEST_F(ConferenceLiveTest, LiveStartAnswersKeepTheSessionIdThatTheStopNames) {
  Connect("");
  auto* c = conf();
  qortest::TraceLines::Take();
  uint32_t start = 0;
  ASSERT_EQ(0, c->AsynConferenceStartLive(&start, "app", "u1", "c1", 0, 0));
  std::string path;
  const std::string body = Body(start, nullptr, &path);
  EXPECT_EQ("/REST/Conference/Live/Start?source=SDK", path);
  EXPECT_EQ("0", StringIn(body, "memberId"));  // no current call
  EXPECT_EQ("no", StringIn(body, "record"));
  EXPECT_EQ("single", StringIn(body, "model"));

  c->ManageConferenceResp(start, 200, R"({"liveData":[{"sessionId":"abc"}]})");
  uint32_t stop = 0;
  ASSERT_EQ(0, c->AsynConferenceStopLive(&stop, "app", "u1", "c1"));
  EXPECT_EQ("abc", StringIn(Body(stop), "sessionId"));

  // No entry: the old id stays and the success is still reported.
  start = 0;
  ASSERT_EQ(0, c->AsynConferenceStartLive(&start, "app", "u1", "c1", 1, 2));
  qortest::TraceLines::Take();
  c->ManageConferenceResp(start, 200, R"({"liveData":[]})");
  auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(AnyLineHas(lines, "[LiveVideo] sessionId not found"));
  EXPECT_EQ("abc", c->LiveSessionId());

  // Server-chosen ids still give valid status JSON.
  for (const std::string& id : {std::string("12345"), std::string("a\\\"b")}) {
    start = 0;
    ASSERT_EQ(0, c->AsynConferenceStartLive(&start, "app", "u1", "c\"1", 0, 0));
    Statuses();
    c->ManageConferenceResp(start, 200, (R"({"liveData":[{"sessionId":")" + id + R"("}]})").c_str());
    const auto statuses = Statuses();
    ASSERT_EQ(1u, statuses.size()) << id;
    std::unique_ptr<cJSON, void (*)(cJSON*)> status(cJSON_Parse(statuses[0].c_str()), cJSON_Delete);
    ASSERT_NE(nullptr, status.get()) << statuses[0];
    EXPECT_EQ(std::string("c\"1"), cJSON_GetObjectItem(status.get(), "roomId")->valuestring);
    const cJSON* session = cJSON_GetObjectItem(status.get(), "live_sesson_id");
    if (id == "12345") {
      EXPECT_TRUE(cJSON_IsNumber(session));
      EXPECT_EQ(12345, session->valueint);
    } else {
      ASSERT_TRUE(cJSON_IsString(session));
      EXPECT_STREQ("a\"b", session->valuestring);
    }
  }

  // A failed start reaches the application as 171565 with the answer and
  // the conference's record's id (none here), and the telemetry layer a
  // level-105 status with the server's code.
  qortest::PulvarSink sink;
  start = 0;
  ASSERT_EQ(0, c->AsynConferenceStartLive(&start, "app", "u1", "c1", 0, 0));
  Statuses();
  c->ManageConferenceResp(start, 404, R"({"x":1})");
  Report report;
  ASSERT_TRUE(WaitReport("error", &report));
  EXPECT_EQ("", report.conf);
  EXPECT_EQ(171565, report.reason);
  EXPECT_EQ(R"({"x":1})", report.json);
  const auto statuses = Statuses();
  ASSERT_EQ(1u, statuses.size());
  EXPECT_NE(std::string::npos, statuses[0].find(R"("error_code":404)")) << statuses[0];
  const auto events = sink.Events();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ("Native-Common-SDK", events[0][0].asString());
  EXPECT_EQ("Sdk_Media", events[0][1].asString());
  EXPECT_EQ(3020032, events[0][5].asInt());
  EXPECT_EQ(105, events[0][6].asInt());
  EXPECT_EQ(404, qortest::ParseJson(events[0][8].asString())["error_code"].asInt());

  // With the conference's record, its id.
  Joined("c1", 10);
  start = 0;
  ASSERT_EQ(0, c->AsynConferenceStartLive(&start, "app", "u1", "c1", 0, 0));
  c->ManageConferenceResp(start, 404, "{}");
  ASSERT_TRUE(WaitReport("error", &report));
  EXPECT_EQ("c1", report.conf);
  EXPECT_EQ(171565, report.reason);
  Statuses();

  // A failed stop answer reaches the application with the server's code.
  stop = 0;
  ASSERT_EQ(0, c->AsynConferenceStopLive(&stop, "app", "u1", "c1"));
  c->ManageConferenceResp(stop, 500, "{}");
  ASSERT_TRUE(WaitReport("error", &report));
  EXPECT_EQ(500, report.reason);

  EXPECT_EQ(171550, c->AsynConferenceStartLive(&start, "", "u1", "c1", 0, 0));
  EXPECT_EQ(171550, c->AsynConferenceStopLive(&stop, "app", nullptr, "c1"));
}

TEST_F(ConferenceLiveTest, TheStartNamesTheCurrentCallsAudioSsrc) {
  Connect("");
  const std::string call = PlaceCall("c1");
  ASSERT_TRUE(machine()->setLocalAudioSsrc(call.c_str(), 0xFFFFFFFEu));
  uint32_t start = 0;
  ASSERT_EQ(0, conf()->AsynConferenceStartLive(&start, "app", "u1", "c1", 0, 0));
  EXPECT_EQ("-2", StringIn(Body(start), "memberId"));
}

TEST_F(ConferenceLiveTest, RoleChangesOutsideAConference) {
  Connect("");
  auto* c = conf();
  struct Row {
    int from;
    int to;
    int result;
    int role;
  };
  const Row rows[] = {{2, 1, 0, 1}, {1, 2, 0, 2}, {1, 3, 0, 3}, {2, 2, 0, 2}};
  const auto caller = std::this_thread::get_id();
  for (const Row& row : rows) {
    c->AsynClienRoleChangeCallBack(c->clientRole(), row.from);
    Report report;
    ASSERT_TRUE(WaitReport("role", &report));
    Statuses();
    EXPECT_EQ(row.result, c->setClientRole(row.to, nullptr, 1)) << row.from << "->" << row.to;
    EXPECT_EQ(row.role, c->clientRole());
    ASSERT_TRUE(WaitReport("role", &report));
    EXPECT_EQ(row.from * 10 + row.to, report.reason);
    EXPECT_NE(caller, report.thread);
    const auto statuses = Statuses();
    if (row.from == 1 && row.to == 2) {
      ASSERT_EQ(1u, statuses.size());
      EXPECT_NE(std::string::npos, statuses[0].find("start down wheat failed, not in media room"));
    }
  }

  // Joined, but the media call not answered: nothing to take down.
  c->AsynClienRoleChangeCallBack(c->clientRole(), 1);
  Report report;
  ASSERT_TRUE(WaitReport("role", &report));
  Joined("c2", 10);
  uint32_t audience = 0;
  c->RegisterRequestSerial(&audience, 3, "c2", nullptr, true, 1, vantor::ConfRequest::kMemberJoin);
  c->AsynClienRoleChangeCallBack(1, 2);
  ASSERT_TRUE(WaitReport("role", &report));
  c->ManageConferenceResp(audience, 200, "{}");  // sets the current conference
  ASSERT_TRUE(WaitReport("join", &report));
  c->AsynClienRoleChangeCallBack(2, 1);
  ASSERT_TRUE(WaitReport("role", &report));
  EXPECT_EQ(-1, c->setClientRole(2, nullptr, 1));
  EXPECT_EQ(2, c->clientRole());
  ASSERT_TRUE(WaitReport("role", &report));
  EXPECT_EQ(12, report.reason);
}

TEST_F(ConferenceLiveTest, StageUpPlacesTheMediaCallAndAnUnansweredSynchronousOneIsTakenDown) {
  Connect(R"({"statusCode":"000000"})");
  auto* c = conf();
  uint32_t join = 0;
  ASSERT_EQ(0, c->AsynMemberJoinConference(&join, "c3", nullptr, nullptr, -1, "me", nullptr, 1, -1, nullptr, -1,
                                           nullptr, nullptr, nullptr));
  Report report;
  ASSERT_TRUE(WaitReport("join", &report));
  EXPECT_EQ("c3", c->currentConfId());

  // Asynchronous: the call goes out, the role waits for its answer.
  ASSERT_EQ(0, c->setConferenceCallType(7));
  ASSERT_EQ(0, c->setClientRole(1, "key", 1));
  EXPECT_EQ(2, c->clientRole());
  vantor::ConfIdInfo info;
  ASSERT_EQ(0, c->ConfIdInfoMapFind("c3", &info));
  EXPECT_EQ(1, info.OperateType);
  const std::string asyncCall = info.callId;
  ASSERT_FALSE(asyncCall.empty());
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine()->callState(asyncCall.c_str()) != -1; }, kWait));
  EXPECT_EQ(7, machine()->getCallType(asyncCall.c_str()));
  EXPECT_FALSE(Reported("role"));

  // Synchronous and never answered: -1, reported, and the call released.
  qortest::TraceLines::Take();
  EXPECT_EQ(-1, c->setClientRole(1, nullptr, 0));
  EXPECT_EQ(2, c->clientRole());
  ASSERT_TRUE(WaitReport("error", &report));
  EXPECT_EQ("c3", report.conf);
  EXPECT_EQ(171600, report.reason);
  EXPECT_EQ("[VideoLive] Set ClientRole Error, Wait MakeCall Failed, MayBe Network Timeout, 上麦失败", report.json);
  ASSERT_EQ(0, c->ConfIdInfoMapFind("c3", &info));
  const std::string syncCall = info.callId;
  EXPECT_NE(asyncCall, syncCall);
  const auto statuses = Statuses();
  EXPECT_TRUE(AnyLineHas(statuses, "on wheat failed, makeCall failed,maybe network timeout"));
  // The release ends the session.
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine()->callState(syncCall.c_str()) == -1; }, kWait));
}

TEST_F(ConferenceLiveTest, JoinAndQuitAsAudienceThenJoinAsBroadcaster) {
  Connect(R"({"statusCode":"000000","joinState":2})");
  auto* c = conf();
  const std::string marker = "JOIN-PW-MARK-153";
  qortest::TraceLines::Take();
  uint32_t join = 0;
  ASSERT_EQ(0, c->AsynMemberJoinConference(&join, "c4", marker.c_str(), "inv", 2, "me", "ad", 1, -1, "", 3, "ua",
                                           nullptr, nullptr));
  MsgLiteInner frame;
  std::string path;
  uint32_t type = 0;
  const std::string body = Body(join, &frame, &path, &type);
  EXPECT_EQ("/REST/Conference/Member/Join?source=SDK", path);
  EXPECT_EQ(3u, type);
  EXPECT_EQ("c4", frame.protorouter());
  EXPECT_EQ(marker, StringIn(body, "password"));
  EXPECT_EQ(0u, body.find("{\n\t\"confId\":\t\"c4\",\n\t\"inviter\":\t\"inv\",\n\t\"password\":")) << body;
  Report report;
  ASSERT_TRUE(WaitReport("join", &report));
  EXPECT_EQ(join, report.clientno);
  EXPECT_EQ(200, report.reason);
  EXPECT_EQ("c4", report.conf);
  vantor::ConfIdInfo info;
  ASSERT_EQ(0, c->ConfIdInfoMapFind("c4", &info));
  EXPECT_EQ(10, info.callStat);
  EXPECT_EQ(2, info.joinState);
  EXPECT_STREQ("nconfc4", info.roomId);
  EXPECT_EQ("", std::string(info.crgwId));
  EXPECT_EQ("c4", c->currentConfId());
  for (const std::string& line : qortest::TraceLines::Take()) EXPECT_EQ(std::string::npos, line.find(marker));

  // Quit as audience: sent at once, reported by its answer, record kept.
  uint32_t quit = 0;
  ASSERT_EQ(0, c->AsynMemberQuitConference(&quit, "c4", nullptr));
  Body(quit, &frame, nullptr, &type);
  EXPECT_EQ(4u, type);
  EXPECT_EQ("c4", frame.protorouter());
  ASSERT_TRUE(WaitReport("quit", &report));
  EXPECT_EQ(quit, report.clientno);
  EXPECT_EQ(0, c->ConfIdInfoMapFind("c4", nullptr));

  // Broadcaster: the media call of the set call type, option 2, nothing
  // reported yet.
  ASSERT_EQ(0, c->setConferenceCallType(7));
  c->AsynClienRoleChangeCallBack(2, 1);
  ASSERT_TRUE(WaitReport("role", &report));
  uint32_t again = 0;
  ASSERT_EQ(0, c->AsynMemberJoinConference(&again, "c4", nullptr, nullptr, -1, nullptr, nullptr, 1, -1, nullptr, -1,
                                           nullptr, nullptr, nullptr));
  Body(again, &frame, nullptr, &type);
  EXPECT_EQ(3u, type);
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] { return c->ConfIdInfoMapFind("c4", &info) == 0 && info.callId[0] != '\0'; }, kWait));
  EXPECT_EQ(0, info.OperateType);
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine()->callState(info.callId) != -1; }, kWait));
  EXPECT_EQ(7, machine()->getCallType(info.callId));
  EXPECT_FALSE(Reported("join"));
  EXPECT_FALSE(sdkLog_.Contains(marker));
}

TEST_F(ConferenceLiveTest, FailedJoinAndQuitOutsideAConference) {
  Connect("");
  auto* c = conf();
  uint32_t join = 0;
  ASSERT_EQ(0, c->AsynMemberJoinConference(&join, "c5", nullptr, nullptr, -1, nullptr, nullptr, 1, -1, nullptr, -1,
                                           nullptr, nullptr, nullptr));
  Body(join);
  c->ManageConferenceResp(join, 403, R"({"why":1})");
  Report report;
  ASSERT_TRUE(WaitReport("join", &report));
  EXPECT_EQ(403, report.reason);
  EXPECT_EQ(R"({"why":1})", report.json);
  EXPECT_EQ(vantor::kConfMapNotFound, c->ConfIdInfoMapFind("c5", nullptr));
  EXPECT_EQ("", c->currentConfId());

  const size_t before = server_.Received().size();
  uint32_t quit = 0;
  EXPECT_EQ(171552, c->AsynMemberQuitConference(&quit, "c5", nullptr));
  ASSERT_TRUE(WaitReport("error", &report));
  EXPECT_EQ("c5", report.conf);
  EXPECT_EQ(171552, report.reason);
  EXPECT_EQ("MemberQuit Error, Not In Conference", report.json);
  EXPECT_EQ(0u, quit);
  EXPECT_EQ(171550, c->AsynMemberQuitConference(&quit, "", nullptr));
  EXPECT_EQ(171550, c->AsynMemberJoinConference(&quit, nullptr, nullptr, nullptr, -1, nullptr, nullptr, 1, -1,
                                                nullptr, -1, nullptr, nullptr, nullptr));
  uint32_t marker = 0;
  ASSERT_EQ(0, c->AsynConferenceGetPlayUrl(&marker, "app", "u1", "c5"));
  Body(marker);
  EXPECT_EQ(before + 1, server_.Received().size());
}

TEST_F(ConferenceLiveTest, TheJoinAnswerNamesTheCall) {
  using vantor::QorserviceConference;
  EXPECT_EQ(R"({"a":1,"callid":"c1"})", QorserviceConference::JoinAnswerWithCallId(R"({"a":1})", "c1"));
  EXPECT_EQ("", QorserviceConference::JoinAnswerWithCallId("", "c1"));
  EXPECT_EQ(R"({"a":1})", QorserviceConference::JoinAnswerWithCallId(R"({"a":1})", nullptr));
}

TEST_F(ConferenceLiveTest, AnAnsweredMediaCallBringsTheMediaOnline) {
  Connect("");
  auto* c = conf();
  const std::string call = PlaceCall("c7");
  vantor::ConfIdInfo info;
  vantor::CopyField(info.confId, "c7");
  vantor::CopyField(info.callId, call.c_str());
  info.callStat = 10;
  info.requestSerial = 4242;
  info.joinAnswer = R"({"a":1})";
  c->ConfIdInfoMapInsert("c7", info);
  {
    uint32_t join = 0;  // makes c7 the current conference
    c->RegisterRequestSerial(&join, 3, "c7", nullptr, true, 1, vantor::ConfRequest::kMemberJoin);
    c->ManageConferenceResp(join, 200, R"({"a":1})");
    Report joined;
    ASSERT_TRUE(WaitReport("join", &joined));
    vantor::ConfIdInfo stored;
    ASSERT_EQ(0, c->ConfIdInfoMapFind("c7", &stored));
    stored.requestSerial = 4242;
    vantor::CopyField(stored.callId, call.c_str());
    c->ConfIdInfoMapInsert("c7", stored);
  }
  machine()->setMute(true);
  c->SetLocalMediaForTest(true, true, false, false);
  const size_t before = server_.Received().size();
  c->ProcessCallAnswered(call.c_str());
  vantor::ConfIdInfo after;
  ASSERT_EQ(0, c->ConfIdInfoMapFind("c7", &after));
  EXPECT_EQ(11, after.callStat);
  EXPECT_FALSE(machine()->getMuteStatus());
  EXPECT_FALSE(c->localVideoSendStopped());
  EXPECT_FALSE(c->localAudioSendStopped());
  Report report;
  ASSERT_TRUE(WaitReport("join", &report));
  EXPECT_EQ(4242u, report.clientno);
  EXPECT_EQ(200, report.reason);
  EXPECT_EQ(R"({"a":1,"callid":")" + call + R"("})", report.json);
  // The media state reaches the server; the live start is asked for the
  // current conference (refused here: no account is signed in).
  std::vector<MsgLiteInner> sent;
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] {
        sent = server_.Received();
        return sent.size() >= before + 1;
      },
      kWait));
  std::string path;
  const std::string body = Body(sent[before].protoclientno(), nullptr, &path);
  EXPECT_EQ("/REST/Conference/Member/Update?source=SDK", path);
  std::unique_ptr<cJSON, void (*)(cJSON*)> parsed(cJSON_Parse(body.c_str()), cJSON_Delete);
  EXPECT_EQ(0x4 | 0x40 | 0x100000 | 0x200000, cJSON_GetObjectItem(parsed.get(), "state")->valueint);
  EXPECT_EQ(-3145797, cJSON_GetObjectItem(parsed.get(), "mask")->valueint);
  EXPECT_TRUE(AnyLineHas(qortest::TraceLines::Take(), "[VideoLive] tcpMsgIdOut=0,confId=c7,appId="));

  // A second 200 OK touches nothing; it still tells both found lines
  // before the error, in the trace whether or not the log manager is on.
  {
    qortest::TraceLines::Take();
    c->ProcessCallAnswered(call.c_str());
    const auto lines = qortest::TraceLines::Take();
    auto at = [&](const std::string& text) {
      for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("[VideoLive] <c7> <" + call + "> " + text) != std::string::npos) return i;
      }
      return lines.size();
    };
    const size_t found = at("Receive media signal 200 OK, and found confId info");
    const size_t online = at("Media is Online, signal success, start update media status");
    const size_t error = at("current signal state is in media, internal error, return");
    EXPECT_LT(found, online);
    EXPECT_LT(online, error);
    EXPECT_LT(error, lines.size());
    ASSERT_TRUE(WaitReport("error", &report));
  }
  {
    qortest::CategoryLines lines("Conference");
    c->ProcessCallAnswered(call.c_str());
    const std::string text = lines.Text();
    const size_t found = text.find("callid=(" + call + ") Receive media signal 200 OK, and found confId info");
    const size_t online = text.find("callid=(" + call + ") Media is Online, signal success, start update media status");
    const size_t error = text.find("callid=(" + call + ") current signal state is in media, internal error, return");
    EXPECT_LT(found, online) << text;
    EXPECT_LT(online, error) << text;
    EXPECT_NE(std::string::npos, error) << text;
  }
  ASSERT_TRUE(WaitReport("error", &report));
  EXPECT_EQ("c7", report.conf);
  EXPECT_EQ(171600, report.reason);
  // No conference for the call.
  c->ProcessCallAnswered("unknown-call");
  ASSERT_TRUE(WaitReport("error", &report));
  EXPECT_EQ("", report.conf);
  EXPECT_EQ("Internal Error, Make Call Success, But Not Found Conference", report.json);

  // Microphone off and video muted: the call is muted, no video goes out.
  c->ConfIdInfoMapSetCallStat("c7", 10);
  c->SetLocalMediaForTest(true, false, true, false);
  c->ProcessCallAnswered(call.c_str());
  EXPECT_TRUE(machine()->getMuteStatus());
  EXPECT_TRUE(c->localVideoSendStopped());
  EXPECT_FALSE(c->localAudioSendStopped());
}

TEST_F(ConferenceLiveTest, ASynchronousStageUpReturnsOnceTheCallIsAnswered) {
  Connect(R"({"statusCode":"000000"})");
  auto* c = conf();
  uint32_t join = 0;
  ASSERT_EQ(0, c->AsynMemberJoinConference(&join, "c8", nullptr, nullptr, -1, nullptr, nullptr, 1, -1, nullptr, -1,
                                           nullptr, nullptr, nullptr));
  Report report;
  ASSERT_TRUE(WaitReport("join", &report));
  vantor::ConferenceTimings slow;
  slow.makeCallWaitMs = 600000;  // only the answer ends this wait
  c->SetTimingsForTest(slow);
  int result = -99;
  std::thread stageUp([&] { result = c->setClientRole(1, nullptr, 0); });
  vantor::ConfIdInfo info;
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] { return c->ConfIdInfoMapFind("c8", &info) == 0 && info.callId[0] != '\0'; }, kWait));
  c->ProcessCallAnswered(info.callId);
  stageUp.join();
  EXPECT_EQ(0, result);
  EXPECT_EQ(1, c->clientRole());
  EXPECT_FALSE(Reported("role"));
}

// The broadcaster's whole way: joined with the call answered by the
// machine, off stage and on stage again synchronously, each confirmed.
TEST_F(ConferenceLiveTest, OnAndOffStageEndToEnd) {
  Connect(R"({"statusCode":"000000"})", true);
  auto* c = conf();
  uint32_t join = 0;
  const std::string call = JoinOnStage("e1", &join);
  EXPECT_FALSE(Reported("join"));
  ScriptAnswer(call);
  Report report;
  ASSERT_TRUE(WaitReport("join", &report));
  EXPECT_EQ(join, report.clientno);
  EXPECT_EQ("e1", report.conf);
  EXPECT_EQ(200, report.reason);
  EXPECT_EQ(R"({"statusCode":"000000","callid":")" + call + R"("})", report.json);
  // The media state (17) and the live start (11) go out with the answer.
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] {
        const auto types = ConferenceTypes();
        return Holds(types, 17) && Holds(types, 11);
      },
      kWait));
  // Both name the signed-in user by the user id the sign-in gave, not the
  // login name.
  EXPECT_EQ(kSignedInUserId, StringIn(LastBodyOfType(17), "memberId"));
  EXPECT_EQ(kSignedInUserId, StringIn(LastBodyOfType(11), "userId"));
  vantor::ConfIdInfo info;
  ASSERT_EQ(0, c->ConfIdInfoMapFind("e1", &info));
  EXPECT_EQ(11, info.callStat);

  // Synchronous stage-down: returns once the machine confirms the release.
  vantor::ConferenceTimings patient;
  patient.makeCallWaitMs = 600000;
  patient.roleReleaseWaitMs = 600000;
  c->SetTimingsForTest(patient);
  EXPECT_EQ(0, c->setClientRole(2, nullptr, 0));
  EXPECT_EQ(2, c->clientRole());
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine()->callState(call.c_str()) == -1; }, kWait));
  ASSERT_EQ(0, c->ConfIdInfoMapFind("e1", &info));
  EXPECT_EQ(10, info.callStat);
  // The stage-down stopped the live stream for the user id.
  EXPECT_EQ(kSignedInUserId, StringIn(LastBodyOfType(12), "userId"));

  // Synchronous stage-up: returns once the new call is answered.
  int result = -99;
  std::thread stageUp([&] { result = c->setClientRole(1, nullptr, 0); });
  std::string again;
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] {
        if (c->ConfIdInfoMapFind("e1", &info) != 0 || call == info.callId) return false;
        again = info.callId;
        return machine()->callState(again.c_str()) != -1;
      },
      kWait));
  ScriptAnswer(again);
  stageUp.join();
  EXPECT_EQ(0, result);
  EXPECT_EQ(1, c->clientRole());
  EXPECT_FALSE(Reported("role"));
}

// The machine ends a broadcaster's join call before an answer: 486 becomes
// the join's result.
TEST_F(ConferenceLiveTest, AJoinCallEndedBeforeItsAnswerFailsTheJoin) {
  Connect(R"({"statusCode":"000000","j":1})");
  uint32_t join = 0;
  const std::string call = JoinOnStage("e2", &join);
  ScriptEnd(call, 486);
  Report report;
  ASSERT_TRUE(WaitReport("join", &report));
  EXPECT_EQ(join, report.clientno);
  EXPECT_EQ("e2", report.conf);
  EXPECT_EQ(175486, report.reason);
  EXPECT_EQ(R"({"statusCode":"000000","j":1})", report.json);
}

// A second broadcaster join finds the first one's call still up: live
// stopped, video released, the call ended and the session cleared before
// the new call. The stop answer waits behind the join answer on the one
// response thread, so the real 1000 ms wait runs out.
TEST_F(ConferenceLiveTest, ALeftoverCallIsReleasedBeforeTheNextJoinsCall) {
  Connect(R"({"statusCode":"000000"})", true);
  auto* c = conf();
  vantor::ConferenceTimings real;
  real.joinReleaseWaitMs = 600000;  // only the confirmed release ends it
  c->SetTimingsForTest(real);
  ASSERT_EQ(1000, real.stopLiveWaitMs);
  uint32_t first = 0;
  const std::string leftover = JoinOnStage("p1", &first);
  const size_t before = ConferenceTypes().size();
  qortest::TraceLines::Take();
  uint32_t second = 0;
  ASSERT_EQ(0, c->AsynMemberJoinConference(&second, "p2", nullptr, nullptr, -1, nullptr, nullptr, 1, -1, nullptr, -1,
                                           nullptr, nullptr, nullptr));
  vantor::ConfIdInfo info;
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] { return c->ConfIdInfoMapFind("p2", &info) == 0 && info.callId[0] != '\0'; }, kWait));
  const std::string fresh = info.callId;
  EXPECT_NE(leftover, fresh);
  // The machine takes the new invite only once the leftover session is gone.
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine()->callState(fresh.c_str()) != -1; }, kWait));
  EXPECT_EQ(-1, machine()->callState(leftover.c_str()));
  ASSERT_EQ(0, c->ConfIdInfoMapFind("p1", &info));
  EXPECT_EQ(1, info.OperateType);
  EXPECT_FALSE(info.isUserCall);
  // The stop for p1 went out after the first join.
  const auto types = ConferenceTypes();
  ASSERT_GT(types.size(), before);
  EXPECT_TRUE(Holds(std::vector<uint32_t>(types.begin() + before, types.end()), 12));
  const auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(AnyLineHas(lines, "Wait StopLive"));
  EXPECT_TRUE(AnyLineHas(lines, "conferenceNo=p1"));
  EXPECT_TRUE(AnyLineHas(lines, "Already Found Last CallSession, 已经完成资源释放"));
}

// Quitting from the stage: live stopped, video released, the call ended as
// the user's, then the quit; the quit answer is reported.
TEST_F(ConferenceLiveTest, QuitFromTheStage) {
  Connect(R"({"statusCode":"000000"})", true);
  auto* c = conf();
  const std::string call = InMedia("q1");
  vantor::ConferenceTimings patient;
  patient.quitReleaseWaitMs = 600000;  // only the confirmed release ends it
  c->SetTimingsForTest(patient);
  const size_t before = ConferenceTypes().size();
  qortest::TraceLines::Take();
  uint32_t quit = 0;
  ASSERT_EQ(0, c->AsynMemberQuitConference(&quit, "q1", nullptr));
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine()->callState(call.c_str()) == -1; }, kWait));
  Body(quit);
  const auto types = ConferenceTypes();
  ASSERT_EQ(before + 2, types.size());
  EXPECT_EQ(12u, types[before]);
  EXPECT_EQ(4u, types[before + 1]);
  EXPECT_TRUE(AnyLineHas(qortest::TraceLines::Take(), "conferenceNo=q1"));
  EXPECT_EQ(kSignedInUserId, StringIn(LastBodyOfType(12), "userId"));
  Report report;
  ASSERT_TRUE(WaitReport("quit", &report));
  EXPECT_EQ(quit, report.clientno);
  // Ended as the user's own quit: the record is gone.
  EXPECT_EQ(vantor::kConfMapNotFound, c->ConfIdInfoMapFind("q1", nullptr));
}

// A conference joined in the audience has no media call: releasing its
// media ends no call, where an empty call id would end every call the
// machine holds.
TEST_F(ConferenceLiveTest, ReleasingTheMediaOfAConferenceWithoutACallEndsNoOtherCall) {
  Connect("");
  const std::string other = PlaceCall("c-other");
  // The invite goes out while the machine enters the state it waits in,
  // which is recorded a moment later.
  const int state = vantor::stOutSendInviteWaitCTAlerting;
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine()->callState(other.c_str()) == state; }, kWait))
      << machine()->callState(other.c_str());
  Joined("a1", 10);
  ASSERT_EQ(0, conf()->ReleaseMedia("a1"));
  // A message queued behind marks the point a release would have reached
  // the machine by.
  std::vector<std::string> seen;
  ASSERT_TRUE(MachineReached("after-a1", &seen));
  EXPECT_EQ(state, machine()->callState(other.c_str()));
}

// The server kicks members out by their user ids. The login name is
// another member's id; the signed-in user's id takes the user off stage:
// the own media call ends and the telemetry layer hears why.
TEST_F(ConferenceLiveTest, AKickOutByTheUserIdReleasesTheOwnMedia) {
  Connect(R"({"statusCode":"000000"})", true);
  const std::string call = InMedia("k1");
  qortest::PulvarSink sink;
  auto kick = [&](const std::string& member) {
    ConferenceNotificationInner pushed;
    pushed.set_var(4);
    pushed.set_jsonstr(R"({"confId":"k1","kickedMembers":[{"memberIdType":2,"memberId":")" + member + R"("}]})");
    comm::MsgDataInner wrapper;
    wrapper.set_data(vantor::proto::EncodeDelimited(pushed));
    ASSERT_EQ(1, server_.PushOf(qorpeer::PushType::kConferenceNotification, vantor::proto::EncodeDelimited(wrapper)));
    Report report;
    ASSERT_TRUE(WaitReport("notification", &report));
    EXPECT_EQ(4, report.reason);
  };
  const auto kicked = [&] {
    for (const Json::Value& event : sink.Events()) {
      const Json::Value status = qortest::ParseJson(event[8].asString());
      if (status["status"].asString() ==
          "receive media server kick member notify, self will be kicked, start down wheat") {
        return status["roomId"].asString() == "k1" && event[5].asInt() == 3020032 && event[6].asInt() == 10;
      }
    }
    return false;
  };
  kick("alice");
  EXPECT_NE(-1, machine()->callState(call.c_str()));
  EXPECT_FALSE(kicked());
  kick(kSignedInUserId);
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine()->callState(call.c_str()) == -1; }, kWait));
  EXPECT_TRUE(kicked());
}

// Stage-down in media: asynchronously the role stays until the release is
// reported; synchronously, with neither the stop answer nor the release
// confirmed, it returns 0 as audience once both waits run out.
TEST_F(ConferenceLiveTest, StageDownInMedia) {
  Connect(R"({"statusCode":"000000"})", true);
  auto* c = conf();
  const std::string call = InMedia("d1");
  const size_t before = ConferenceTypes().size();
  // The machine's thread is held, so the release cannot be reported before
  // the role is read.
  std::promise<void> entered, go;
  std::shared_future<void> released = go.get_future().share();
  vantor::CallMsg hold(vantor::CallMsg_Common);
  hold.event = vantor::kCommonTask;
  hold.fun = [&entered, released] {
    entered.set_value();
    released.wait();
  };
  machine()->PushCallMsg(hold);
  entered.get_future().wait();
  EXPECT_EQ(0, c->setClientRole(2, nullptr, 1));
  EXPECT_EQ(1, c->clientRole());
  go.set_value();
  Report report;
  ASSERT_TRUE(WaitReport("role", &report));
  EXPECT_EQ(12, report.reason);
  EXPECT_EQ(2, c->clientRole());
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine()->callState(call.c_str()) == -1; }, kWait));
  const auto types = ConferenceTypes();
  ASSERT_EQ(before + 1, types.size());
  EXPECT_EQ(12u, types[before]);
  vantor::ConfIdInfo info;
  ASSERT_EQ(0, c->ConfIdInfoMapFind("d1", &info));
  EXPECT_EQ(10, info.callStat);

  // Synchronous, with a call the machine does not hold: its release comes
  // back without a state and wakes no one; the stop is never answered.
  qorpeer::AnswerRule silence;
  silence.kind = qorpeer::AnswerRule::Kind::kSilence;
  server_.SetRule(30, silence);
  c->AsynClienRoleChangeCallBack(2, 1);
  ASSERT_TRUE(WaitReport("role", &report));
  c->ConfIdInfoMapSetCallStat("d1", 11);
  c->ConfIdInfoMapSetCallid("d1", "ghost");
  qortest::TraceLines::Take();
  EXPECT_EQ(0, c->setClientRole(2, nullptr, 0));
  EXPECT_EQ(2, c->clientRole());
  const auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(AnyLineHas(lines, "<ghost>, state is < 0 return, not process"));
  EXPECT_FALSE(Reported("role"));
}

}  // namespace
}  // namespace qortest::exports
