// The conference service's maps, its request bodies and its readers of
// conference JSON, without a server.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Utility/common/TraceLog.h"
#include "qortest_trace_lines.h"
#include "serviceConference/serviceConfJsonParse.h"
#include "serviceConference/serviceConference.h"

namespace {

using vantor::ConfIdInfo;
using vantor::ConfMemberInfo;
using vantor::QorserviceConference;
using vantor::SerialNumberInfo;
namespace json = vantor::serviceConfJsonParse;

TEST(ConferenceMaps, SerialsReplaceAndMissesLeaveTheOutRecord) {
  QorserviceConference conf(nullptr);
  SerialNumberInfo a;
  a.requestType = 3;
  vantor::CopyField(a.confId, "c1");
  EXPECT_EQ(0, conf.SerialNumberInfoMapInsert(9, a));
  a.requestType = 4;
  EXPECT_EQ(0, conf.SerialNumberInfoMapInsert(9, a));
  SerialNumberInfo out;
  ASSERT_EQ(0, conf.SerialNumberInfoMapFind(9, &out));
  EXPECT_EQ(4, out.requestType);
  EXPECT_STREQ("c1", out.confId);

  SerialNumberInfo untouched;
  untouched.requestType = 77;
  EXPECT_EQ(vantor::kConfMapNotFound, conf.SerialNumberInfoMapFind(10, &untouched));
  EXPECT_EQ(77, untouched.requestType);
  EXPECT_EQ(0, conf.SerialNumberInfoMapErase(9));
  EXPECT_EQ(vantor::kConfMapNotFound, conf.SerialNumberInfoMapFind(9, nullptr));
}

TEST(ConferenceMaps, ConferencesByIdAndByCallId) {
  QorserviceConference conf(nullptr);
  ConfIdInfo out;
  EXPECT_EQ(vantor::kConfMapEmpty, conf.ConfIdInfoMapFindByCallid("abc", &out));

  // The key keeps its whole length, the record's copy 127 characters.
  const std::string longId(130, 'k');
  ConfIdInfo info;
  vantor::CopyField(info.confId, longId.c_str());
  vantor::CopyField(info.callId, "ABC");
  vantor::CopyField(info.crgwId, "gw-1");
  info.isUserCall = true;
  info.multiTerminal = 5;
  info.quitReason = 9;
  ASSERT_EQ(0, conf.ConfIdInfoMapInsert(longId, info));
  ASSERT_EQ(0, conf.ConfIdInfoMapFind(longId, &out));
  EXPECT_EQ(std::string(127, 'k'), out.confId);
  EXPECT_EQ(0, out.multiTerminal);
  EXPECT_EQ(0, out.quitReason);
  EXPECT_EQ(vantor::kConfMapNotFound, conf.ConfIdInfoMapFind(longId.substr(0, 127), nullptr));

  ConfIdInfo byCall;
  ASSERT_EQ(0, conf.ConfIdInfoMapFindByCallid("abc", &byCall));
  EXPECT_STREQ("ABC", byCall.callId);
  EXPECT_EQ(vantor::kConfMapNotFound, conf.ConfIdInfoMapFindByCallid("abd", &byCall));

  // An update keeps what the stored record says of the gateway and the quit.
  ConfIdInfo next;
  next.callStat = 11;
  next.isUserCall = false;
  ASSERT_EQ(0, conf.ConfIdInfoMapUpdate(longId, next));
  ASSERT_EQ(0, conf.ConfIdInfoMapFind(longId, &out));
  EXPECT_EQ(11, out.callStat);
  EXPECT_TRUE(out.isUserCall);
  EXPECT_STREQ("gw-1", out.crgwId);

  struct Setter {
    const char* name;
    std::function<int(const std::string&)> set;
  };
  const Setter setters[] = {
      {"callid", [&](const std::string& k) { return conf.ConfIdInfoMapSetCallid(k, "x"); }},
      {"callstat", [&](const std::string& k) { return conf.ConfIdInfoMapSetCallStat(k, 2); }},
      {"serial", [&](const std::string& k) { return conf.ConfIdInfoMapSetRequestSerial(k, 4); }},
      {"joinstate", [&](const std::string& k) { return conf.ConfIdInfoMapSetJoinState(k, 1); }},
      {"operate", [&](const std::string& k) { return conf.ConfIdInfoMapSetOperateType(k, 1); }},
      {"quit", [&](const std::string& k) { return conf.ConfIdInfoMapSetUserQuit(k, false); }},
  };
  for (const Setter& s : setters) {
    EXPECT_EQ(0, s.set(longId)) << s.name;
    EXPECT_EQ(vantor::kConfMapNotFound, s.set("absent")) << s.name;
  }
  ASSERT_EQ(0, conf.ConfIdInfoMapFind(longId, &out));
  EXPECT_EQ(4u, out.requestSerial);
  EXPECT_EQ(0, conf.ConfIdInfoMapClear());
  EXPECT_EQ(vantor::kConfMapEmpty, conf.ConfIdInfoMapFindByCallid("x", nullptr));
}

TEST(ConferenceMaps, MembersClearByConferenceAndKeysOfTheMediaLayer) {
  QorserviceConference conf(nullptr);
  ConfMemberInfo m;
  vantor::CopyField(m.memberId, std::string(200, 'm').c_str());
  EXPECT_EQ(127u, std::string(m.memberId).size());
  for (const char* key : {"42_7", "42_x_y", "421_7"}) ASSERT_EQ(0, conf.ConfMemberInfoMapInsert(key, m));
  EXPECT_EQ(0, conf.ConfMemberInfoMapClearByConfId("42"));
  EXPECT_EQ(vantor::kConfMapNotFound, conf.ConfMemberInfoMapFind("42_7", nullptr));
  EXPECT_EQ(vantor::kConfMapNotFound, conf.ConfMemberInfoMapFind("42_x_y", nullptr));
  EXPECT_EQ(0, conf.ConfMemberInfoMapFind("421_7", nullptr));
  m.version = 3;
  EXPECT_EQ(0, conf.ConfMemberInfoMapUpdate("421_7", m));
  EXPECT_EQ(vantor::kConfMapNotFound, conf.ConfMemberInfoMapUpdate("9_9", m));
  ConfMemberInfo out;
  ASSERT_EQ(0, conf.ConfMemberInfoMapFind("421_7", &out));
  EXPECT_EQ(3, out.version);

  struct Row {
    std::string id;
    std::string key;
  };
  const Row rows[] = {
      {"86123456789012", "86123456789012"},           // 14, begins with the prefix
      {"8612345678901234", "8612345678901234"},       // 16
      {"861234567890123", "86$861234567890123"},      // 15
      {"12345678901234", "86$12345678901234"},        // 14, another prefix
      {"u", "86$u"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.key, vantor::MakeRtpDumpMemberKey(r.id, "86")) << r.id;
}

// Members' keys are matched as cJSON_GetObjectItem matches them: ignoring
// case, in any order, the first of a repeated key holding even when it has
// the wrong type.
TEST(ConferenceMaps, MemberKeysOfUpdatesAndListsIgnoreCaseAndTakeTheFirstOfARepeat) {
  struct Row {
    const char* what;
    bool list;
    const char* entry;
    const char* address;  // of the camera, "" when none is taken
    int port;
    int version;
  };
  const Row rows[] = {
      {"update, usual keys", false,
       R"({"memberIdType":2,"memberId":"m","videoSource":"1.2.3.4:5","videoSsrc":"7","version":3})", "1.2.3.4", 5, 3},
      {"update, other case and order", false, R"({"VERSION":4,"VideoSource":"1.2.3.4:6","MEMBERID":"m","memberidtype":1})",
       "1.2.3.4", 6, 4},
      {"update, first repeat has the wrong type", false,
       R"({"memberIdType":2,"memberId":"m","videoSource":5,"videoSource":"1.2.3.4:5"})", "", 0, 0},
      {"update, first repeat is taken", false,
       R"({"memberIdType":2,"memberId":"m","videoSource":"1.1.1.1:1","videoSource":"1.2.3.4:5"})", "1.1.1.1", 1, 0},
      {"update, id type 3 is skipped", false, R"({"memberIdType":3,"memberId":"m","videoSource":"1.2.3.4:5"})",
       nullptr, 0, 0},
      {"list, usual keys", true, R"({"idType":2,"memberId":"m","videoSource":"1.2.3.4:5","version":9})", "1.2.3.4", 5,
       9},
      {"list, other case", true, R"({"IDTYPE":2,"memberID":"m","VIDEOSOURCE":"1.2.3.4:8"})", "1.2.3.4", 8, 0},
      {"list, first id type is a text", true, R"({"idType":"2","idType":2,"memberId":"m"})", nullptr, 0, 0},
      {"list, an entry that is no object", true, R"(["idType",2])", nullptr, 0, 0},
  };
  for (const Row& r : rows) {
    QorserviceConference conf(nullptr);
    ConfIdInfo info;
    vantor::CopyField(info.confId, "c");
    vantor::CopyField(info.roomId, "room");
    ASSERT_EQ(0, conf.ConfIdInfoMapInsert("c", info));
    if (r.list) {
      conf.onAsynGetConferenceMemberInfoList(1, "c", 0, (std::string(R"({"members":[)") + r.entry + "]}").c_str());
    } else {
      conf.ReceivedConferenceNotification(
          5, (std::string(R"({"action":13,"confId":"c","members":[)") + r.entry + "]}").c_str());
    }
    ConfMemberInfo m;
    const int found = conf.ConfMemberInfoMapFind("c_m", &m);
    if (r.address == nullptr) {
      EXPECT_EQ(vantor::kConfMapNotFound, found) << r.what;
      continue;
    }
    ASSERT_EQ(0, found) << r.what;
    EXPECT_STREQ(r.address, m.videoAddress) << r.what;
    EXPECT_EQ(r.port, m.videoPort) << r.what;
    EXPECT_EQ(r.version, m.version) << r.what;
    EXPECT_STREQ("room", m.roomId) << r.what;
    EXPECT_STREQ("m", m.memberId) << r.what;
  }
}

// A member erased and inserted again between updates is placed afresh, and
// an update of a known member keeps its record's other fields.
TEST(ConferenceMaps, MemberUpdatesAfterEraseAndRepeat) {
  QorserviceConference conf(nullptr);
  ConfIdInfo info;
  vantor::CopyField(info.confId, "c");
  ASSERT_EQ(0, conf.ConfIdInfoMapInsert("c", info));
  auto update = [&](int action, const char* member) {
    conf.ReceivedConferenceNotification(5, (std::string(R"({"action":)") + std::to_string(action) +
                                            R"(,"confId":"c","members":[)" + member + "]}")
                                               .c_str());
  };
  for (const char* id : {"b", "a", "c"}) {
    update(13, (std::string(R"({"memberIdType":2,"memberId":")") + id + R"(","videoSource":"1.1.1.1:1"})").c_str());
  }
  update(23, R"({"memberIdType":2,"memberId":"b","ssSource":"2.2.2.2:2","ssCodec":"VP8"})");
  ConfMemberInfo m;
  ASSERT_EQ(0, conf.ConfMemberInfoMapFind("c_b", &m));
  EXPECT_STREQ("1.1.1.1", m.videoAddress);
  EXPECT_STREQ("2.2.2.2", m.shareAddress);
  EXPECT_STREQ("VP8", m.shareCodec);
  ASSERT_EQ(0, conf.ConfMemberInfoMapErase("c_b"));
  update(23, R"({"memberIdType":2,"memberId":"b","ssSource":"3.3.3.3:3"})");
  ASSERT_EQ(0, conf.ConfMemberInfoMapFind("c_b", &m));
  EXPECT_STREQ("", m.videoAddress);
  EXPECT_STREQ("3.3.3.3", m.shareAddress);
  for (const char* key : {"c_a", "c_c"}) EXPECT_EQ(0, conf.ConfMemberInfoMapFind(key, nullptr)) << key;
}

TEST(ConferenceBodies, EachBuilderWritesItsKeysInOrder) {
  struct Row {
    const char* name;
    std::function<bool(std::string*)> build;
    bool ok;
    std::string body;  // the formatted print; empty: not checked
  };
  const Row rows[] = {
      {"lock keeps action at -1", [](std::string* o) { return json::AsynLockConference(o, "c", -1, nullptr); }, true,
       "{\n\t\"confId\":\t\"c\",\n\t\"action\":\t-1\n}"},
      {"audio play always has loop",
       [](std::string* o) { return json::AsynConferenceAudioPlay(o, "c", "u", -1, 0); }, true,
       "{\n\t\"confId\":\t\"c\",\n\t\"fileUrl\":\t\"u\",\n\t\"loop\":\t0\n}"},
      {"summary without page", [](std::string* o) { return json::AsynGetConferenceSummaryList(o, "c", -1, 5); },
       true, "{\n\t\"confId\":\t\"c\"\n}"},
      {"summary with page", [](std::string* o) { return json::AsynGetConferenceSummaryList(o, "c", 2, -1); }, true,
       "{\n\t\"confId\":\t\"c\",\n\t\"pageNo\":\t2,\n\t\"pageSize\":\t-1\n}"},
      {"members [] fails", [](std::string* o) { return json::AsynConferenceKickoutMember(o, "c", "[]", nullptr); },
       false, ""},
      {"members {} fails", [](std::string* o) { return json::AsynConferenceKickoutMember(o, "c", "{}", nullptr); },
       false, ""},
      {"members empty succeeds", [](std::string* o) { return json::AsynConferenceKickoutMember(o, "c", "", "a"); },
       true, "{\n\t\"confId\":\t\"c\",\n\t\"appData\":\t\"a\"\n}"},
      {"rule A drops empty name and role -1",
       [](std::string* o) {
         return json::AsynCreateConference(
             o, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             R"({"members":[{"memberId":"m","idType":1,"userName":"","roleId":-1,"version":2}]})", -1, -1, -1, -1, -1,
             -1, -1, -1, -1, -1, -1, -1, nullptr, -1, nullptr, -1, -1, nullptr, -1);
       },
       true,
       "{\n\t\"members\":\t[{\n\t\t\t\"memberId\":\t\"m\",\n\t\t\t\"idType\":\t1,\n\t\t\t\"version\":\t2\n\t\t}]\n}"},
      {"rule B keeps them",
       [](std::string* o) {
         return json::AsynConferenceKickoutMember(o, nullptr,
                                                  R"({"kickMembers":[{"memberId":"m","idType":1,"userName":"",)"
                                                  R"("roleId":-1,"version":2}]})",
                                                  nullptr);
       },
       true,
       "{\n\t\"kickMembers\":\t[{\n\t\t\t\"memberId\":\t\"m\",\n\t\t\t\"idType\":\t1,\n\t\t\t\"userName\":\t\"\","
       "\n\t\t\t\"roleId\":\t-1\n\t\t}]\n}"},
      {"rule C copies a nested extParam",
       [](std::string* o) {
         return json::AsynConferenceInviteMember(
             o, nullptr, -1, R"({"inviteMembers":[{"memberId":"m","idType":1,"extParam":{"a":{"b":[1,2]}}}]})",
             nullptr, nullptr);
       },
       true,
       "{\n\t\"inviteMembers\":\t[{\n\t\t\t\"memberId\":\t\"m\",\n\t\t\t\"idType\":\t1,\n\t\t\t\"extParam\":\t{"
       "\n\t\t\t\t\"a\":\t{\n\t\t\t\t\t\"b\":\t[1, 2]\n\t\t\t\t}\n\t\t\t}\n\t\t}]\n}"},
      {"a numeric memberId fails",
       [](std::string* o) {
         return json::AsynConferenceSendCmd(o, "c", R"({"dstMembers":[{"memberId":5,"idType":1}]})", "x", -1);
       },
       false, ""},
      {"P2P stops at the first missing value",
       [](std::string* o) { return json::AsynStopRecordP2P(o, "c", "", "s"); }, false, ""},
      {"P2P members need an entry",
       [](std::string* o) { return json::AsynRecordP2pSwitchMember(o, "c", "g", "s", "1", "m", R"({"members":[]})"); },
       false, ""},
      {"history names confId once, first",
       [](std::string* o) {
         return json::AsynGetHistoryConferenceInfoList(o, "c", "b", nullptr, nullptr, nullptr, -1, 1, -1, -1, -1, -1,
                                                       -1, -1, nullptr, nullptr);
       },
       true, "{\n\t\"confId\":\t\"c\",\n\t\"startTimeBegin\":\t\"b\",\n\t\"confType\":\t1\n}"},
      {"media state -1 has no state or mask",
       [](std::string* o) { return json::AsynUpdateMemberMediaState(o, "c", "m", -1, 3); }, true,
       "{\n\t\"confId\":\t\"c\",\n\t\"memberId\":\t\"m\"\n}"},
      {"media state with mask",
       [](std::string* o) { return json::AsynUpdateMemberMediaState(o, "c", "m", 0, -1); }, true,
       "{\n\t\"confId\":\t\"c\",\n\t\"memberId\":\t\"m\",\n\t\"state\":\t0,\n\t\"mask\":\t-1\n}"},
      {"live start always says record and model",
       [](std::string* o) { return json::AsynConferenceStartLive(o, "c", nullptr, nullptr, 0, 1, nullptr); }, true,
       "{\n\t\"confId\":\t\"c\",\n\t\"record\":\t\"no\",\n\t\"model\":\t\"auto\"\n}"},
  };
  for (const Row& row : rows) {
    std::string out;
    EXPECT_EQ(row.ok, row.build(&out)) << row.name;
    if (!row.body.empty()) EXPECT_EQ(row.body, out) << row.name;
  }
}

TEST(ConferenceBodies, ReadersOfAnswersAndNotifications) {
  struct Status {
    int code;
    const char* json;
    int result;
  };
  const Status statuses[] = {
      {200, R"({"statusCode":"000000"})", 200}, {200, R"({"statusCode":"111700"})", 111700},
      {200, R"({"other":1})", 200},             {200, R"({"statusCode":111700})", 200},
      {200, "not json", 200},                   {171132, R"({"statusCode":"111700"})", 171132},
      {404, R"({"statusCode":"000000"})", 404}, {200, nullptr, 200},
  };
  for (const Status& s : statuses) {
    EXPECT_EQ(s.result, json::ParseStatusCode(s.code, s.json)) << s.code << (s.json ? s.json : "(null)");
  }

  vantor::ConfNotifyInfo notice;
  notice.memberId = "kept";
  json::ParseConferenceNotification(R"({"type":3,"memberId":"new","memberIdType":1,"confId":"c"})", &notice);
  EXPECT_EQ("kept", notice.memberId);
  EXPECT_EQ(3, notice.type);
  EXPECT_EQ("c", notice.confId);
  json::ParseConferenceNotification(R"({"memberId":"new","memberIdType":2})", &notice);
  EXPECT_EQ("new", notice.memberId);
  json::ParseConferenceNotification("{broken", &notice);
  EXPECT_EQ(3, notice.type);

  ConfIdInfo join;
  json::ParseJoinAnswer(R"({"joinState":2})", &join);
  EXPECT_EQ(2, join.joinState);
  EXPECT_STREQ("", join.crgwId);
  EXPECT_EQ(0, join.multiTerminal);
  const std::string answer = R"({"conf":{"crgwId":")" + std::string(200, 'g') + R"(","multiTerminal":1}})";
  json::ParseJoinAnswer(answer.c_str(), &join);
  EXPECT_EQ(std::string(127, 'g'), join.crgwId);
  EXPECT_EQ(1, join.multiTerminal);
}

}  // namespace

TEST(ConferenceMemberVideo, TheMachinesResultsMapToTheServicesCodes) {
  using Op = vantor::QorserviceConference::MemberVideoOp;
  struct Row {
    Op op;
    int machine;
    int service;
  };
  const Row rows[] = {
      {Op::kRequest, -1, 171550}, {Op::kRequest, -6, 171550}, {Op::kRequest, -9, 171555},
      {Op::kRequest, -8, 171556}, {Op::kRequest, -10, 171557}, {Op::kRequest, -7, -7},
      {Op::kRequest, 0, 0},       {Op::kStop, -3, 171550},     {Op::kStop, -7, 171558},
      {Op::kStop, -8, -8},        {Op::kReset, -3, 171550},    {Op::kReset, -4, 171558},
      {Op::kReset, -5, -5},       {Op::kReset, 0, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.service, vantor::QorserviceConference::MemberVideoResult(row.op, row.machine))
        << static_cast<int>(row.op) << " " << row.machine;
  }
}

// The media-state request writes its line before anything else, also when
// it refuses a missing conference.
TEST(ConferenceRequests, TheMediaStateLineComesFirstAndAlsoForARefusal) {
  SetTraceLogLevel(vantor::kTraceDebug);
  OpenTraceLog();
  SetTraceLogCallback(&qortest::TraceLines::Capture);
  qortest::TraceLines::Take();
  QorserviceConference conf(nullptr);
  struct Row {
    const char* confId;
    int result;
    std::string line;
  };
  const Row rows[] = {
      {"", 171550, "[VideoLive] tcpMsgIdOut=7, confId=, mediaState=5"},
      {nullptr, 171550, "[VideoLive] tcpMsgIdOut=7, confId=, mediaState=5"},
      {"c1", -1, "[VideoLive] tcpMsgIdOut=7, confId=c1, mediaState=5"},
  };
  for (const Row& row : rows) {
    uint32_t serial = 7;
    const int ret = conf.AsynUpdateMemberMediaState(&serial, row.confId, 5);
    if (row.result != -1) {
      EXPECT_EQ(row.result, ret);
    }
    const std::vector<std::string> lines = qortest::TraceLines::TakeOwn();
    ASSERT_FALSE(lines.empty()) << row.line;
    EXPECT_NE(std::string::npos, lines[0].find(row.line)) << lines[0];
  }
  SetTraceLogCallback(nullptr);
  CloseTraceLog();
}
