// Conference management, invitations, member roles and the P2P recording
// requests at the signalling test server: what the server receives, which
// application callback its answer reaches, and what is refused unsent.
#include <cjson/cJSON.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "QorClient/QorCallbackTables.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgData.pb.h"
#include "call/QuvCallStateMachine.h"
#include "../CategoryLines.h"
#include "exports_fixture.h"
#include "serviceConference/Quvprotobuf/ConferenceMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceMessageResp.pb.h"
#include "serviceConference/serviceConference.h"

namespace qortest::exports {
namespace {

struct Reached {
  std::string callback;
  uint32_t clientno = 0;
  std::string id;  // conference id or call id; "-" for callbacks without one
  int reason = 0;
  std::string json;
};

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<Reached> g_reached;  // guarded by g_lock

void Note(const char* callback, uint32_t c, const char* id, int r, const char* j) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_reached.push_back({callback, c, id != nullptr ? id : "(null)", r, j != nullptr ? j : "(null)"});
  g_changed.notify_all();
}

bool WaitReached(uint32_t serial, Reached* out) {
  std::unique_lock<std::mutex> guard(g_lock);
  return g_changed.wait_for(guard, kWait, [&] {
    for (const Reached& r : g_reached) {
      if (r.clientno == serial) {
        *out = r;
        return true;
      }
    }
    return false;
  });
}

#define PLAIN(field) \
  app.field = [](uint32_t c, int r, const char* j) { Note(#field, c, "-", r, j); }
#define WITH_ID(table, field) \
  table.field = [](uint32_t c, const char* id, int r, const char* j) { Note(#field, c, id, r, j); }

std::string Keys(const std::string& body) {
  std::unique_ptr<cJSON, void (*)(cJSON*)> parsed(cJSON_Parse(body.c_str()), cJSON_Delete);
  std::string keys;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, parsed.get()) {
    if (!keys.empty()) keys += ",";
    keys += item->string;
  }
  return keys;
}

constexpr const char* kAnswer = R"({"statusCode":"000000","tag":7})";


class ConferenceManagementTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    savedConf_ = vantor::g_conference_cbInterface;
    savedGeneral_ = vantor::g_cbInterface;
    std::lock_guard<std::mutex> guard(g_lock);
    g_reached.clear();
  }
  void TearDown() override {
    vantor::g_conference_cbInterface = savedConf_;
    vantor::g_cbInterface = savedGeneral_;
    ExportsTest::TearDown();
  }
  void Connect() {
    ConferenceMessageRespInner answer;
    answer.set_res(vantor::proto::Base64Encode(kAnswer));
    comm::MsgDataInner wrapper;
    wrapper.set_msgtype(1);
    wrapper.set_data(vantor::proto::EncodeDelimited(answer));
    qorpeer::AnswerRule rule;
    rule.payload = vantor::proto::EncodeDelimited(wrapper);
    server_.SetRule(30, rule);
    InitializeConnected();
    auto& app = vantor::g_conference_cbInterface;
    PLAIN(onCreateConference);
    WITH_ID(app, onDeleteConference);
    WITH_ID(app, onUpdateConference);
    WITH_ID(app, onGetConferenceInfo);
    PLAIN(onGetConferenceInfoList);
    PLAIN(onGetHistoryConferenceInfoList);
    WITH_ID(app, onLockConference);
    PLAIN(onGetConferenceRoomList);
    PLAIN(onCreateConferenceRoom);
    PLAIN(onUpdateConferenceRoom);
    PLAIN(onGetConferenceAbstractList);
    PLAIN(onUpdateConferenceAbstract);
    PLAIN(onDeleteConferenceAbstract);
    WITH_ID(app, onUpdateHistoryConference);
    PLAIN(onGetConferenceSummaryList);
    WITH_ID(app, onConferenceInviteMember);
    WITH_ID(app, onConferenceKickoutMember);
    WITH_ID(app, onConferenceMemberAcceptInvitation);
    WITH_ID(app, onConferenceMemberRejectInvitation);
    WITH_ID(app, onSetConferenceMemberRole);
    WITH_ID(app, onGetHistoryConferenceMemberInfoList);
    WITH_ID(app, onMemberJoinConference);
    auto& general = vantor::g_cbInterface;
    WITH_ID(general, onStartRecordP2P);
    WITH_ID(general, onStopRecordP2P);
    WITH_ID(general, onRecordP2pSwitchMember);
    WITH_ID(general, onRecordP2pGetFileList);
    WITH_ID(general, onRecordP2pDelete);
  }
  vantor::QorserviceConference* conf() { return core()->conference(); }
  vantor::QuvCallStateMachine* machine() { return core()->callStateMachine(); }

  // What the server got under `serial`: frame, wire type, path and body.
  struct Got {
    MsgLiteInner frame;
    uint32_t type = 0;
    std::string path;
    std::string body;
  };
  Got Received(uint32_t serial) {
    Got got;
    if (!ServerGot(serial, &got.frame)) {
      ADD_FAILURE() << "nothing under " << serial;
      return got;
    }
    comm::MsgDataInner wrapper;
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(got.frame.protodata(), &wrapper));
    got.type = wrapper.msgtype();
    ConferenceMessageInner request;
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(wrapper.data(), &request));
    got.path = request.path();
    EXPECT_TRUE(vantor::proto::Base64Decode(request.content(), &got.body));
    return got;
  }
  // Conference frames the server has, after a request sent last has
  // arrived (frames keep their order on the one connection).
  size_t ConferenceFramesSettled() {
    uint32_t marker = 0;
    EXPECT_EQ(0, conf()->AsynGetConferenceInfo(&marker, "marker", nullptr));
    Received(marker);
    size_t n = 0;
    for (const auto& m : server_.Received()) n += m.prototype() == 30 ? 1 : 0;
    return n;
  }

  vantor::QorConferenceCallbacks savedConf_{};
  vantor::QorGeneralCallbacks savedGeneral_{};
};

TEST_F(ConferenceManagementTest, EveryRequestReachesTheServerAndItsAnswerItsCallback) {
  Connect();
  machine()->m_recordConfId = "r1";
  machine()->crgwId = "g1";
  auto* c = conf();
  struct Row {
    const char* name;
    std::function<int(uint32_t*)> send;
    const char* path;  // after "/REST/Conference/", before "?source=SDK"
    uint32_t type;
    const char* router;
    const char* keys;
    const char* callback;
    const char* id;  // the id the callback gets
  };
  const Row rows[] = {
      {"create",
       [c](uint32_t* s) {
         return c->AsynCreateConference(s, "o", "p", "n", 1, 9, 1, "ad", 1, "mod", "st", "", 60, 0, 0, 5, 5, 2, 0, 0,
                                        "t", 1, "room", 0, 1, nullptr, -1);
       },
       "Create", 1, "",
       "ownerPassword,password,confName,appData,moderator,startTime,confType,mediaType,maxMember,voiceMode,"
       "reserveEnable,autoClose,duration,sendInvitation,sendReserveNote,remindBeforeStart,remindBeforeEnd,"
       "autoRecord,confTopic,joinState,confRoomId,allowCallOut,chatInConf",
       "onCreateConference", "-"},
      {"delete", [c](uint32_t* s) { return c->AsynDeleteConference(s, "c1", "ad"); }, "Delete", 2, "c1",
       "confId,appData", "onDeleteConference", "c1"},
      {"update",
       [c](uint32_t* s) {
         return c->AsynUpdateConference(s, "c1", nullptr, nullptr, "n", 1, -1, -1, nullptr, -1, nullptr, nullptr,
                                        R"({"members":[{"memberId":"m","idType":1}]})", -1, -1, -1, -1, -1, -1, -1,
                                        nullptr, -1, -1);
       },
       "Update", 3, "c1", "confId,confName,members,confType", "onUpdateConference", "c1"},
      {"info", [c](uint32_t* s) { return c->AsynGetConferenceInfo(s, "c1", nullptr); }, "Info", 4, "c1", "confId",
       "onGetConferenceInfo", "c1"},
      {"list",
       [c](uint32_t* s) {
         return c->AsynGetConferenceInfoList(s, "b", "e", "m", 1, 2, 0, 1, 10, -1, -1, -1, nullptr, nullptr);
       },
       "List", 5, "", "createTimeBegin,createTimeEnd,memberId,memberIdType,confType,pageNo,pageSize,searchByMember",
       "onGetConferenceInfoList", "-"},
      {"history search",
       [c](uint32_t* s) {
         return c->AsynGetHistoryConferenceInfoList(s, "c1", nullptr, nullptr, -1, -1, 1, 10, -1, -1, -1, nullptr,
                                                    nullptr, nullptr);
       },
       "History/Search", 6, "", "confId,memberIdType,pageNo,pageSize", "onGetHistoryConferenceInfoList", "-"},
      {"lock", [c](uint32_t* s) { return c->AsynLockConference(s, "c1", -1, nullptr); }, "LockUnlock", 7, "c1",
       "confId,action", "onLockConference", "c1"},
      {"room list", [c](uint32_t* s) { return c->AsynGetConferenceRoomInfoList(s, 2, "m", nullptr); }, "Room/List",
       8, "", "memberIdType,memberId", "onGetConferenceRoomList", "-"},
      {"room create",
       [c](uint32_t* s) { return c->AsynCreateConferenceRoom(s, 1, "rn", nullptr, 5, -1, 0, 1, nullptr, "ad"); },
       "Room/Create", 9, "", "joinState,confRoomName,maxMember,allowCallOut,confRoomType,appData",
       "onCreateConferenceRoom", "-"},
      {"room update",
       [c](uint32_t* s) {
         return c->AsynUpdateConferenceRoom(s, "r9", -1, nullptr, "d", -1, 30, -1, -1, "[]", nullptr);
       },
       "Room/Update", 10, "", "confRoomId,confRoomDesc,maxDuration,telNumList", "onUpdateConferenceRoom", "-"},
      {"abstract list", [c](uint32_t* s) { return c->AsynGetConferenceAbstractList(s, "c1", 1, 1, 10); },
       "Abstract/List", 11, "", "confId,historyConf,pageNo,pageSize", "onGetConferenceAbstractList", "-"},
      {"abstract update",
       [c](uint32_t* s) { return c->AsynUpdateConferenceAbstract(s, "c1", 0, "a1", "text", 2); }, "Abstract/Update",
       12, "", "confId,historyConf,abstractId,abstractData,abstractType", "onUpdateConferenceAbstract", "-"},
      {"abstract delete",
       [c](uint32_t* s) { return c->AsynDeleteConferenceAbstract(s, "c1", 0, R"({"abstractIds":["a1","a2"]})"); },
       "Abstract/Delete", 13, "", "confId,historyConf,abstractIds", "onDeleteConferenceAbstract", "-"},
      {"history update", [c](uint32_t* s) { return c->AsynUpdateHistoryConference(s, "c1", "t", "ad"); },
       "History/Update", 14, "c1", "confId,confTopic,appData", "onUpdateHistoryConference", "c1"},
      {"summary list", [c](uint32_t* s) { return c->AsynGetConferenceSummaryList(s, "c1", -1, 10); },
       "Summary/List", 16, "", "confId", "onGetConferenceSummaryList", "-"},
      {"P2P start",
       [c](uint32_t* s) {
         return c->AsynStartRecordP2P(s, "call-1", "1", "/o", "f", "0", "2", "single", "", nullptr);
       },
       "Ext/RecordP2pStart", 17, "call-1",
       "msConfId,crgwId,recordType,outputPath,outputFilename,layoutIdx,resolutionIdx,model", "onStartRecordP2P",
       "call-1"},
      {"P2P stop", [c](uint32_t* s) { return c->AsynStopRecordP2P(s, "call-1", "s1"); }, "Ext/RecordP2pStop", 18,
       "call-1", "confId,crgwId,sessionId", "onStopRecordP2P", "call-1"},
      {"P2P switch",
       [c](uint32_t* s) {
         return c->AsynRecordP2pSwitchMember(s, "call-1", "s1", "0", "m", R"({"members":[{"a":1}]})");
       },
       "Ext/RecordP2pSwitchMember", 19, "call-1", "confId,crgwId,sessionId,layoutIdx,model,members",
       "onRecordP2pSwitchMember", "call-1"},
      {"P2P delete", [c](uint32_t* s) { return c->AsynRecordP2pDelete(s, "call-1", "s1", "f.mp4", "pre"); },
       "Ext/RecordP2pDelete", 20, "call-1", "confId,crgwId,sessionId,filename,prefix", "onRecordP2pDelete",
       "call-1"},
      {"P2P file list", [c](uint32_t* s) { return c->AsynRecordP2pGetFileList(s, "call-1", "s1"); },
       "Ext/RecordP2pGetFileList", 21, "call-1", "confId,crgwId,sessionId", "onRecordP2pGetFileList", "call-1"},
      {"invite",
       [c](uint32_t* s) {
         return c->AsynConferenceInviteMember(
             s, "c1", 1, R"({"inviteMembers":[{"memberId":"m","idType":1,"extParam":{"a":{"b":[1,2]}}}]})", "100",
             "ad");
       },
       "Member/Invite", 35, "c1", "confId,callImmediately,inviteMembers,displayNumber,appData",
       "onConferenceInviteMember", "c1"},
      {"kick-out", [c](uint32_t* s) { return c->AsynConferenceKickoutMember(s, "c1", "", "ad"); }, "Member/Kickout",
       36, "c1", "confId,appData", "onConferenceKickoutMember", "c1"},
      {"accept", [c](uint32_t* s) { return c->AsynConferenceMemberAcceptInvitation(s, "c1", "ok"); },
       "Member/AcceptInvitation", 37, "c1", "confId,cause", "onConferenceMemberAcceptInvitation", "c1"},
      {"reject", [c](uint32_t* s) { return c->AsynConferenceMemberRejectInvitation(s, "c1", "i1", "busy"); },
       "Member/RejectInvitation", 38, "c1", "confId,invitationId,cause", "onConferenceMemberRejectInvitation",
       "c1"},
      {"set role", [c](uint32_t* s) { return c->AsynSetConferenceMemberRole(s, "c1", "m", 2, -1, nullptr); },
       "Member/SetRole", 39, "c1", "confId,memberId,idType", "onSetConferenceMemberRole", "c1"},
      {"member history",
       [c](uint32_t* s) { return c->AsynGetHistoryConferenceMemberInfoList(s, "c1", "m", 2, 1, 10, -1); },
       "Member/History", 40, "c1", "confId,memberId,memberIdType,pageNo,pageSize",
       "onGetHistoryConferenceMemberInfoList", "c1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint32_t serial = 0;
    ASSERT_EQ(0, row.send(&serial));
    const Got got = Received(serial);
    EXPECT_EQ(30u, got.frame.prototype());
    EXPECT_EQ(std::string("/REST/Conference/") + row.path + "?source=SDK", got.path);
    EXPECT_EQ(row.type, got.type);
    EXPECT_EQ(row.router, got.frame.protorouter());
    EXPECT_EQ(row.keys, Keys(got.body)) << got.body;
    Reached reached;
    ASSERT_TRUE(WaitReached(serial, &reached));
    EXPECT_EQ(row.callback, reached.callback);
    EXPECT_EQ(row.id, reached.id);
    EXPECT_EQ(200, reached.reason);
    EXPECT_EQ(kAnswer, reached.json);
  }
}

TEST_F(ConferenceManagementTest, RefusedRequestsSendNothing) {
  Connect();
  auto* c = conf();
  const size_t before = ConferenceFramesSettled();
  struct Row {
    const char* name;
    std::function<int(uint32_t*)> send;
    int code;
  };
  const std::string longData(1025, 'a');
  const Row rows[] = {
      {"delete", [c](uint32_t* s) { return c->AsynDeleteConference(s, "", "ad"); }, 171550},
      {"update",
       [c](uint32_t* s) {
         return c->AsynUpdateConference(s, nullptr, "o", "p", "n", 1, 1, 1, nullptr, 1, nullptr, nullptr, nullptr, 1,
                                        1, 1, 1, 1, 1, 1, nullptr, 1, 1);
       },
       171550},
      {"info", [c](uint32_t* s) { return c->AsynGetConferenceInfo(s, "", nullptr); }, 171550},
      {"lock", [c](uint32_t* s) { return c->AsynLockConference(s, nullptr, 1, nullptr); }, 171550},
      {"history update", [c](uint32_t* s) { return c->AsynUpdateHistoryConference(s, "", "t", "ad"); }, 171550},
      {"invite", [c](uint32_t* s) { return c->AsynConferenceInviteMember(s, "", 1, nullptr, nullptr, nullptr); },
       171550},
      {"kick-out", [c](uint32_t* s) { return c->AsynConferenceKickoutMember(s, "", nullptr, nullptr); }, 171550},
      {"accept", [c](uint32_t* s) { return c->AsynConferenceMemberAcceptInvitation(s, "", "x"); }, 171550},
      {"reject", [c](uint32_t* s) { return c->AsynConferenceMemberRejectInvitation(s, nullptr, "i", "x"); },
       171550},
      {"member history",
       [c](uint32_t* s) { return c->AsynGetHistoryConferenceMemberInfoList(s, "", "m", 1, 1, 1, 1); }, 171550},
      {"set role without member",
       [c](uint32_t* s) { return c->AsynSetConferenceMemberRole(s, "c1", "", 1, 1, nullptr); }, 171550},
      {"history update, 1025 characters",
       [&](uint32_t* s) { return c->AsynUpdateHistoryConference(s, "c1", "t", longData.c_str()); }, 171550},
      {"update, members not JSON",
       [c](uint32_t* s) {
         return c->AsynUpdateConference(s, "c1", nullptr, nullptr, nullptr, -1, -1, -1, nullptr, -1, nullptr,
                                        nullptr, "members", -1, -1, -1, -1, -1, -1, -1, nullptr, -1, -1);
       },
       171559},
      {"create, member without idType",
       [c](uint32_t* s) {
         return c->AsynCreateConference(s, nullptr, nullptr, "n", -1, -1, -1, nullptr, -1, nullptr, nullptr,
                                        R"({"members":[{"memberId":"m"}]})", -1, -1, -1, -1, -1, -1, -1, -1, nullptr,
                                        -1, nullptr, -1, -1, nullptr, -1);
       },
       171559},
      {"kick-out []", [c](uint32_t* s) { return c->AsynConferenceKickoutMember(s, "c1", "[]", nullptr); }, 171559},
      {"P2P switch without model",
       [c](uint32_t* s) { return c->AsynRecordP2pSwitchMember(s, "call-1", "s1", "0", "", nullptr); }, 171559},
  };
  machine()->m_recordConfId = "r1";
  machine()->crgwId = "g1";
  for (const Row& row : rows) {
    uint32_t serial = 0;
    EXPECT_EQ(row.code, row.send(&serial)) << row.name;
    EXPECT_EQ(vantor::kConfMapNotFound, c->SerialNumberInfoMapFind(serial, nullptr)) << row.name;
  }
  // Exactly 1024 characters go out.
  const std::string fits(1024, 'a');
  uint32_t serial = 0;
  ASSERT_EQ(0, c->AsynUpdateHistoryConference(&serial, "c1", "t", fits.c_str()));
  EXPECT_NE(std::string::npos, Received(serial).body.find(fits));
  EXPECT_EQ(before + 2, ConferenceFramesSettled());
}

TEST_F(ConferenceManagementTest, P2PRequestsCarryTheCallsRecordingValues) {
  Connect();
  auto* c = conf();
  machine()->m_recordConfId = "r1";
  machine()->crgwId = "g1";
  qortest::TraceLines::Take();
  uint32_t serial = 0;
  ASSERT_EQ(0, c->AsynStartRecordP2P(&serial, "call-7", "1", "/o", "f", "0", "2", "single",
                                     R"({"members":[{"memberId":"x"}],"other":1})", "rtmp://push"));
  Got got = Received(serial);
  EXPECT_EQ(0u, got.body.rfind("{\n\t\"msConfId\":\t\"r1\",\n\t\"crgwId\":\t\"g1\",", 0)) << got.body;
  EXPECT_EQ("call-7", got.frame.protorouter());
  EXPECT_EQ("msConfId,crgwId,recordType,outputPath,outputFilename,layoutIdx,resolutionIdx,model,rtmpPushUrl,members",
            Keys(got.body));
  std::unique_ptr<cJSON, void (*)(cJSON*)> parsed(cJSON_Parse(got.body.c_str()), cJSON_Delete);
  EXPECT_EQ(1, cJSON_GetArraySize(cJSON_GetObjectItem(parsed.get(), "members")));
  EXPECT_TRUE(AnyLineHas(qortest::TraceLines::Take(), "recordConId=r1,crgwId=g1"));

  // Members must hold a non-empty "members" array.
  for (const char* members : {"[]", R"({"members":[]})", R"({"members":{}})", "{"}) {
    EXPECT_EQ(171559, c->AsynStartRecordP2P(&serial, "call-7", "1", "/o", "f", "0", "2", "single", members, nullptr))
        << members;
  }

  // Without a gateway no P2P request builds.
  machine()->crgwId.clear();
  EXPECT_EQ(171559, c->AsynStartRecordP2P(&serial, "call-7", "1", "/o", "f", "0", "2", "single", "", nullptr));
  EXPECT_EQ(171559, c->AsynStopRecordP2P(&serial, "call-7", "s"));
  EXPECT_EQ(171559, c->AsynRecordP2pSwitchMember(&serial, "call-7", "s", "0", "m", nullptr));
  EXPECT_EQ(171559, c->AsynRecordP2pGetFileList(&serial, "call-7", "s"));
  EXPECT_EQ(171559, c->AsynRecordP2pDelete(&serial, "call-7", "s", "f", "p"));
}

TEST_F(ConferenceManagementTest, BodiesOfInvitationsRolesAndHistory) {
  Connect();
  auto* c = conf();
  // The history search names the signed-in user by the user id, whatever
  // is asked; before a sign-in gave one, nobody.
  uint32_t serial = 0;
  ASSERT_EQ(0, c->AsynGetHistoryConferenceInfoList(&serial, "c1", "b", "e", 1, 1, 1, 10, 0, 0, 2, "k", "ad", "r"));
  std::unique_ptr<cJSON, void (*)(cJSON*)> body(cJSON_Parse(Received(serial).body.c_str()), cJSON_Delete);
  EXPECT_EQ(nullptr, cJSON_GetObjectItem(body.get(), "memberId"));
  core()->serviceManager()->setLoginUserName("alice");
  core()->serviceManager()->setAccountNumber(4000000001234u);
  serial = 0;
  ASSERT_EQ(0, c->AsynGetHistoryConferenceInfoList(&serial, "c1", "b", "e", 1, 1, 1, 10, 0, 0, 2, "k", "ad", "r"));
  Got got = Received(serial);
  body.reset(cJSON_Parse(got.body.c_str()));
  EXPECT_EQ(0u, Keys(got.body).rfind("confId,startTimeBegin,startTimeEnd,", 0)) << got.body;
  EXPECT_EQ(got.body.find("\"confId\""), got.body.rfind("\"confId\""));
  EXPECT_EQ(2, cJSON_GetObjectItem(body.get(), "memberIdType")->valueint);
  const cJSON* member = cJSON_GetObjectItem(body.get(), "memberId");
  ASSERT_TRUE(cJSON_IsString(member));
  EXPECT_STREQ("4000000001234", member->valuestring);

  // An invite entry's extParam goes out as given.
  serial = 0;
  ASSERT_EQ(0, c->AsynConferenceInviteMember(
                   &serial, "c1", 0, R"({"inviteMembers":[{"memberId":"m","idType":1,"extParam":{"a":{"b":[1,2]}}}]})",
                   nullptr, nullptr));
  body.reset(cJSON_Parse(Received(serial).body.c_str()));
  const cJSON* entry = cJSON_GetArrayItem(cJSON_GetObjectItem(body.get(), "inviteMembers"), 0);
  std::unique_ptr<char, void (*)(void*)> ext(cJSON_PrintUnformatted(cJSON_GetObjectItem(entry, "extParam")),
                                            cJSON_free);
  EXPECT_STREQ(R"({"a":{"b":[1,2]}})", ext.get());

  // returnDuplicate only when it is not -1; an absent set-role appData
  // prints as "".
  serial = 0;
  ASSERT_EQ(0, c->AsynGetHistoryConferenceMemberInfoList(&serial, "c1", "m", 2, 1, 10, 0));
  EXPECT_EQ("confId,memberId,memberIdType,pageNo,pageSize,returnDuplicate", Keys(Received(serial).body));
  qortest::TraceLines::Take();
  serial = 9001;  // the line shows the cell as given
  ASSERT_EQ(0, c->AsynSetConferenceMemberRole(&serial, "c1", "m", 3, 4, nullptr));
  const std::string roleLine =
      "tcpMsgIdOut=" + std::to_string(serial) + ",confId=c1,memberId=m,memberIdType=3,roleId=4,appData=";
  const auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [&](const std::string& l) { return qortest::EndsWith(l, roleLine); }));
  EXPECT_EQ("confId,memberId,idType,roleId", Keys(Received(serial).body));
}

TEST_F(ConferenceManagementTest, AnUpdateAndAJoinPendingTogetherEachReachTheirOwn) {
  qorpeer::AnswerRule silence;
  silence.kind = qorpeer::AnswerRule::Kind::kSilence;
  server_.SetRule(30, silence);
  InitializeConnected();
  vantor::g_conference_cbInterface.onUpdateConference = [](uint32_t c, const char* id, int r, const char* j) {
    Note("onUpdateConference", c, id, r, j);
  };
  vantor::g_conference_cbInterface.onMemberJoinConference = [](uint32_t c, const char* id, int r, const char* j) {
    Note("onMemberJoinConference", c, id, r, j);
  };
  uint32_t join = 0;
  ASSERT_EQ(0, conf()->RegisterRequestSerial(&join, 3, "c1", nullptr, true, 1, vantor::ConfRequest::kMemberJoin));
  uint32_t update = 0;
  ASSERT_EQ(0, conf()->AsynUpdateConference(&update, "c1", nullptr, nullptr, "n", -1, -1, -1, nullptr, -1, nullptr,
                                            nullptr, nullptr, -1, -1, -1, -1, -1, -1, -1, nullptr, -1, -1));
  EXPECT_EQ(3u, Received(update).type);
  conf()->ManageConferenceResp(update, 200, R"({"u":1})");
  conf()->ManageConferenceResp(join, 200, R"({"j":1})");
  Reached reached;
  ASSERT_TRUE(WaitReached(update, &reached));
  EXPECT_EQ("onUpdateConference", reached.callback);
  EXPECT_EQ(R"({"u":1})", reached.json);
  ASSERT_TRUE(WaitReached(join, &reached));
  EXPECT_EQ("onMemberJoinConference", reached.callback);
  EXPECT_EQ(R"({"j":1})", reached.json);
}

TEST_F(ConferenceManagementTest, DeletingReleasesTheConferenceMediaFirst) {
  Connect();
  auto* c = conf();
  vantor::ConfIdInfo online;
  vantor::CopyField(online.confId, "c5");
  vantor::CopyField(online.callId, "call-c5");
  online.callStat = 11;
  c->ConfIdInfoMapInsert("c5", online);
  qortest::TraceLines::Take();
  uint32_t serial = 0;
  ASSERT_EQ(0, c->AsynDeleteConference(&serial, "c5", nullptr));
  vantor::ConfIdInfo after;
  ASSERT_EQ(0, c->ConfIdInfoMapFind("c5", &after));
  EXPECT_EQ(2, after.callStat);
  Received(serial);
  // The member videos go first, then the call's BYE reaches the machine.
  std::vector<std::string> lines;
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] {
        for (std::string& l : qortest::TraceLines::Take()) lines.push_back(std::move(l));
        return AnyLineHas(lines, "<call-c5>OnUnexpectedEvent");
      },
      kWait));
  size_t videos = lines.size(), bye = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (videos == lines.size() && lines[i].find("conferenceNo=c5") != std::string::npos) videos = i;
    if (bye == lines.size() && lines[i].find("<call-c5>OnUnexpectedEvent") != std::string::npos) bye = i;
  }
  EXPECT_LT(videos, bye);
  // The BYE carries the conference media call's internal flag.
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] {
        for (std::string& l : qortest::TraceLines::Take()) lines.push_back(std::move(l));
        for (const std::string& l : lines) {
          if (l.find("onCallReleased=") != std::string::npos && l.find("callid=call-c5,") != std::string::npos) {
            return l.find("bInternalCall=1") != std::string::npos;
          }
        }
        return false;
      },
      kWait));

  // Joined without a media call: videos only, no BYE for every call.
  vantor::ConfIdInfo audience;
  vantor::CopyField(audience.confId, "c6");
  audience.callStat = 10;
  c->ConfIdInfoMapInsert("c6", audience);
  qortest::TraceLines::Take();
  ASSERT_EQ(0, c->ReleaseMedia("c6"));
  const auto released = qortest::TraceLines::Take();
  EXPECT_TRUE(AnyLineHas(released, "conferenceNo=c6"));
  EXPECT_EQ(171550, c->ReleaseMedia(""));
  EXPECT_EQ(0, c->ReleaseMedia("unknown"));

  // Left (callStat 2): videos only, even with a call id. A message queued
  // behind marks the point a BYE would have reached the machine by.
  vantor::ConfIdInfo left;
  vantor::CopyField(left.confId, "c7");
  vantor::CopyField(left.callId, "call-c7");
  left.callStat = 2;
  c->ConfIdInfoMapInsert("c7", left);
  qortest::TraceLines::Take();
  ASSERT_EQ(0, c->ReleaseMedia("c7"));
  std::vector<std::string> seen;
  ASSERT_TRUE(MachineReached("after-c7", &seen));
  EXPECT_TRUE(AnyLineHas(seen, "conferenceNo=c7"));
  EXPECT_FALSE(AnyLineHas(seen, "<call-c7>"));
}

TEST_F(ConferenceManagementTest, AnswersWriteTheirTwinLinesWhereTheyHaveATraceLine) {
  Connect();
  machine()->m_recordConfId = "r1";
  machine()->crgwId = "g1";
  qortest::CategoryLines category("Conference");
  auto* c = conf();
  uint32_t room = 0, p2p = 0, kick = 0, create = 0;
  ASSERT_EQ(0, c->AsynGetConferenceRoomInfoList(&room, 2, "m", nullptr));
  ASSERT_EQ(0, c->AsynStartRecordP2P(&p2p, "call-9", "1", "/o", "f", "0", "2", "single", "", nullptr));
  ASSERT_EQ(0, c->AsynConferenceKickoutMember(&kick, "c1", "", nullptr));
  ASSERT_EQ(0, c->AsynCreateConference(&create, nullptr, nullptr, "n", 1, 9, 1, nullptr, 1, nullptr, nullptr,
                                       nullptr, 60, 0, 0, 0, 0, 1, 0, 0, nullptr, 1, nullptr, 0, 0, nullptr, 0));
  Reached reached;
  for (uint32_t s : {room, p2p, kick, create}) ASSERT_TRUE(WaitReached(s, &reached));
  const std::string text = category.Text();
  auto has = [&](const std::string& part) { return text.find(part) != std::string::npos; };
  EXPECT_TRUE(has("AsynStartRecordP2P, clientno=(" + std::to_string(p2p) + ")")) << text;
  EXPECT_TRUE(has("recordConId=(r1), crgwId=(g1)"));
  EXPECT_TRUE(has("onAsynGetConferenceRoomInfoList, clientno=(" + std::to_string(room) + "), reason=(200)"));
  EXPECT_TRUE(has("onAsynStartRecordP2P, clientno=(" + std::to_string(p2p) + "), callid=(call-9), reason=(200)"));
  EXPECT_TRUE(has("onAsynConferenceKickoutMember, clientno=(" + std::to_string(kick) + "), confId=(c1)"));
  // The create answer has no trace line, so no twin either.
  EXPECT_FALSE(has("onAsynCreateConference"));
}

TEST_F(ConferenceManagementTest, PasswordsReachTheServerButNoLine) {
  Connect();
  const std::string owner = "OWNER-MARK-161", pass = "PASS-MARK-161";
  // The "Conference" category's twin lines, captured as well.
  auto category = std::make_unique<qortest::CategoryLines>("Conference");
  qortest::TraceLines::Take();
  uint32_t s = 0;
  ASSERT_EQ(0, conf()->AsynCreateConference(&s, owner.c_str(), pass.c_str(), "n", 1, 9, 1, nullptr, 1, nullptr,
                                            nullptr, nullptr, 60, 0, 0, 0, 0, 1, 0, 0, nullptr, 1, nullptr, 0, 0,
                                            nullptr, 0));
  std::unique_ptr<cJSON, void (*)(cJSON*)> body(cJSON_Parse(Received(s).body.c_str()), cJSON_Delete);
  EXPECT_STREQ(owner.c_str(), cJSON_GetObjectItem(body.get(), "ownerPassword")->valuestring);
  EXPECT_STREQ(pass.c_str(), cJSON_GetObjectItem(body.get(), "password")->valuestring);
  uint32_t u = 0;
  ASSERT_EQ(0, conf()->AsynUpdateConference(&u, "c1", owner.c_str(), pass.c_str(), "n", 1, 9, 1, nullptr, 1, nullptr,
                                            nullptr, nullptr, 60, 0, 0, 0, 1, 0, 0, nullptr, 1, 0));
  body.reset(cJSON_Parse(Received(u).body.c_str()));
  EXPECT_STREQ(pass.c_str(), cJSON_GetObjectItem(body.get(), "password")->valuestring);
  Reached reached;
  ASSERT_TRUE(WaitReached(u, &reached));
  for (const std::string& line : qortest::TraceLines::Take()) {
    EXPECT_EQ(std::string::npos, line.find("MARK")) << line;
  }
  EXPECT_FALSE(sdkLog_.Contains("MARK"));
  const std::string text = category->Text();
  category.reset();
  EXPECT_NE(std::string::npos, text.find("AsynCreateConference, clientno=(")) << text;
  EXPECT_NE(std::string::npos, text.find("AsynUpdateConference, clientno=("));
  EXPECT_EQ(std::string::npos, text.find("MARK"));
}

}  // namespace
}  // namespace qortest::exports
