// The interactive manager: requests as the signalling test server receives
// them, the protoType 28/29 routing to the timer and question managers, its
// replies and notifications, and the rest of the interaction schema.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "../businesspb/business_records.h"
#include "../businesspb/business_wire.h"
#include "Quvprotobuf/ContentCodec.h"
#include "business/BusinessEntries.h"
#include "business/BusinessRouting.h"
#include "business/classManager.h"
#include "business/interactiveManager.h"
#include "business_fixture.h"
#include "class/class.pb.h"
#include "interactive/interactivemsg.pb.h"
#include "serviceConference/Quvprotobuf/AgoraLiveMessage.pb.h"

namespace {

using namespace qortest::biz;
using vantor::InteractiveManager;

InteractiveManager* Mgr() { return InteractiveManager::GetInstance(); }

int32_t Resp(int32_t n, const std::string& payload, int32_t status) {
  return Mgr()->ReceiveMessageResp(n, payload.empty() ? nullptr : payload.data(), static_cast<int32_t>(payload.size()),
                                   status);
}
int32_t Ntf(const std::string& payload, int32_t code = 200) {
  return Mgr()->ReceiveMessageNtf(payload.empty() ? nullptr : payload.data(), static_cast<int32_t>(payload.size()),
                                  code);
}

businesspb::HandsupMember Hand(uint64_t id) {
  businesspb::HandsupMember m;
  m.set_userid(id);
  return m;
}

// --- schema ---

TEST(InteractionSchema, MediaMarksAndHandsUp) {
  businesspb::AddMediaInfoReq media;
  *media.mutable_useridext() = Uid();
  media.set_mediatype(-1);
  media.set_mediainfo("i");
  const std::string with_field3 = Bare(media) + std::string("\x1A\x01r", 3);
  EXPECT_EQ(with_field3, Bare(Parsed<businesspb::AddMediaInfoReq>(with_field3)));
  EXPECT_NE(std::string::npos, Bare(media).find(std::string("\x10\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 11)));

  businesspb::DeleteClassMarkResp deleted;
  const std::string any("\x08\x01\x12\x02hi", 6);
  EXPECT_EQ(any, Bare(Parsed<businesspb::DeleteClassMarkResp>(any)));

  businesspb::ContinueWinCountNotification win;
  win.set_continuewincount(1);
  win.set_wincount(2);
  win.set_ismvp(false);
  win.set_notificationtype(-2);
  const std::string win_bytes = Bare(win);
  EXPECT_NE(std::string::npos, win_bytes.find(std::string("\x18\x00", 2)));
  EXPECT_NE(std::string::npos, win_bytes.find(std::string("\x20\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 11)));
  win.clear_ismvp();
  EXPECT_FALSE(Decodes(win, Bare(win)));

  businesspb::GetHandsupMembersRankResp rank;
  rank.set_memberstotal(0);
  EXPECT_EQ(std::string("\x08\x00", 2), Bare(rank));
  *rank.add_handsupmember() = Hand(1);
  rank.add_handsupmember();  // lacks its userId
  EXPECT_FALSE(Decodes(rank, Bare(rank)));
  rank.clear_memberstotal();
  rank.mutable_handsupmember()->RemoveLast();
  EXPECT_FALSE(Decodes(rank, Bare(rank)));

  businesspb::AddMediaInfoNotification info;
  *info.mutable_useridext() = Uid();
  info.set_mediatype(1);
  info.set_mediainfo("m");
  EXPECT_TRUE(Decodes(info, Bare(info)));
  info.clear_mediainfo();
  EXPECT_FALSE(Decodes(info, Bare(info)));
}

// --- requests ---

class InteractiveRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    qorpeer::AnswerRule silence;
    silence.kind = qorpeer::AnswerRule::Kind::kSilence;
    core_.server().SetRule(28, silence);
  }
  template <typename T>
  T Body(int32_t n, uint32_t msg_type) {
    T m;
    comm::MsgDataInner wrapper;
    const auto sent = core_.Sent(static_cast<uint32_t>(n), 28);
    EXPECT_TRUE(sent.has_value());
    if (sent) {
      EXPECT_TRUE(BodyOf(*sent, &m, &wrapper));
      EXPECT_EQ(msg_type, wrapper.msgtype());
    }
    return m;
  }
  businesspb::InteractiveMessage Sent(int32_t n) { return Body<businesspb::InteractiveMessageReq>(n, 401).msg(); }
  LoggedInCore core_{"42"};
};

TEST_F(InteractiveRequests, InteractiveBody) {
  ASSERT_TRUE(core_.loggedIn());
  int32_t n = 0;
  const int64_t targets[] = {9, 3, 7};
  vantor::InteractiveDeviceStatus device{1, 2, 3, 4, {}};
  ASSERT_EQ(0, vantor::interactiveEntry(&n, 5, "s", "", targets, 3, 5, 0, "", "", nullptr, &device));
  auto m = Sent(n);
  EXPECT_EQ((std::vector<uint64_t>{9, 3, 7}), std::vector<uint64_t>(m.targetuserid().begin(), m.targetuserid().end()));
  EXPECT_EQ(5, m.category());
  EXPECT_EQ("windows", m.os());
  EXPECT_EQ(1, m.networkquality());
  EXPECT_EQ(2, m.speakerstatus());
  EXPECT_EQ(3, m.microphonestatus());
  EXPECT_EQ(4, m.camerastatus());
  EXPECT_FALSE(m.has_sourceuserclassid() || m.has_sourceuserclassname() || m.has_sourceuserusername() ||
               m.has_sourceuserrealname());
  EXPECT_FALSE(m.sourceuseridext().has_classcode());

  std::memset(device.os, 'a', 63);
  device.os[63] = '\0';
  ASSERT_EQ(0, vantor::interactiveEntry(&n, 5, "s", "c", nullptr, 0, 2, 31, "cls", "user", "", &device));
  m = Sent(n);
  EXPECT_EQ(0, m.targetuserid_size());
  EXPECT_EQ(std::string(63, 'a'), m.os());
  EXPECT_EQ(31u, m.sourceuserclassid());
  EXPECT_EQ("cls", m.sourceuserclassname());
  EXPECT_TRUE(m.has_sourceuserrealname());
  EXPECT_EQ("", m.sourceuserrealname());

  std::memset(device.os, 'b', 64);
  ASSERT_EQ(0, vantor::interactiveEntry(&n, 5, "s", "c", nullptr, 0, 2, 0, "", "", nullptr, &device));
  EXPECT_EQ("windows", Sent(n).os());
  ASSERT_EQ(0, vantor::interactiveEntry(&n, 5, "s", "c", nullptr, 0, 2, 0, "", "", nullptr, nullptr));
  m = Sent(n);
  EXPECT_FALSE(m.has_os() || m.has_networkquality() || m.has_camerastatus() || m.has_microphonestatus() ||
               m.has_speakerstatus());

  EXPECT_EQ(171565, vantor::interactiveEntry(&n, static_cast<uint64_t>(-1), "s", "c", nullptr, 0, 2, 0, "", "",
                                             nullptr, nullptr));
  EXPECT_EQ(171565, vantor::interactiveEntry(&n, 5, "", "c", nullptr, 0, 2, 0, "", "", nullptr, nullptr));
  vantor::SetBusinessUserId(-1);
  EXPECT_EQ(171565, vantor::interactiveEntry(&n, 5, "s", "c", nullptr, 0, 2, 0, "", "", nullptr, nullptr));
  vantor::SetBusinessUserId(42);
}

TEST_F(InteractiveRequests, OtherBodies) {
  ASSERT_TRUE(core_.loggedIn());
  int32_t n = 0;
  ASSERT_EQ(0, vantor::getHandupMemberRankEntry(&n, 5, 0, -1));
  const auto rank = Body<businesspb::GetHandsupMembersRankReq>(n, 402);
  EXPECT_EQ(0, rank.pagenum());
  EXPECT_EQ(-1, rank.pagesize());
  // The hands-up lists go out under the number the variable holds.
  n = 0;
  ASSERT_EQ(0, vantor::getHandupMemberRandomOneEntry(&n, 5));
  EXPECT_EQ(5, Body<businesspb::GetHandsupMembersRandomOneReq>(n, 403).classid());
  ASSERT_EQ(0, vantor::addMarkEntry(&n, 5, 2, 3));
  const auto mark = Body<businesspb::AddClassMarkReq>(n, 601);
  EXPECT_EQ(42, mark.userid());
  EXPECT_EQ(3, mark.reasontype());
  EXPECT_FALSE(mark.has_extra());
  EXPECT_EQ(171565, vantor::delMarkEntry(&n, 5, nullptr));
  ASSERT_EQ(0, vantor::delMarkEntry(&n, 5, "m-1"));
  EXPECT_EQ("m-1", Body<businesspb::DeleteClassMarkReq>(n, 602).uuid());
  ASSERT_EQ(0, vantor::changeMediaTypeEntry(&n, 5, "s", "", 3));
  EXPECT_EQ(3, Body<businesspb::ChangeMediaTypeReq>(n, 501).mediatype());
}

// --- routing and replies ---

struct Case {
  const char* name;
  std::function<int32_t()> call;
  int32_t result;
  const char* slot;  // null: no slot
  int32_t code;
  int32_t clientno;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Recorder::Get().Clear();
    EXPECT_EQ(c.result, c.call()) << c.name;
    const auto calls = Recorder::Get().Calls();
    if (c.slot == nullptr) {
      EXPECT_TRUE(calls.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(1u, calls.size()) << c.name;
    EXPECT_EQ(c.slot, calls[0].slot) << c.name;
    EXPECT_EQ(c.code, calls[0].code) << c.name;
    EXPECT_EQ(c.clientno, calls[0].clientno) << c.name;
  }
}

TEST(InteractiveRouting, RepliesAndNotificationsFindTheirManager) {
  InstallRecordingTables();
  businesspb::TimerNotification timer;
  *timer.mutable_timer() = TimerRecord();
  RunCases({
      {"Resp 301", [] { return Resp(4, WrappedRaw(301, ""), 200); }, 0, "onBeginTimerRsp", 200, 4},
      {"Resp 302 with a timer error", [] { return Resp(4, WrappedRaw(302, ""), 500); }, 0, "onEndTimerRsp", 500, 4},
      {"Resp 1", [] { return Resp(4, WrappedRaw(1, ""), 404); }, 171567, "onBeginQuestionRsp", 404, 4},
      {"Resp 999", [] { return Resp(4, WrappedRaw(999, ""), 200); }, 171568, nullptr, 0, 0},
      {"Ntf 301", [=] { return Ntf(Wrapped(301, timer)); }, 0, "onBeginTimerNtf", 200, 0},
      {"Ntf 601", [] { return Ntf(WrappedRaw(601, "")); }, 171568, nullptr, 0, 0},
      {"Ntf 602", [] { return Ntf(WrappedRaw(602, "")); }, 171568, nullptr, 0, 0},
      {"Resp without msgType", [] { return Resp(4, WrappedRaw(std::nullopt, ""), 200); }, 171568, nullptr, 0, 0},
      {"Ntf without msgType", [] { return Ntf(WrappedRaw(std::nullopt, "")); }, 171568, nullptr, 0, 0},
  });
}

TEST(InteractiveRouting, ReplyTable) {
  InstallRecordingTables();
  businesspb::GetHandsupMembersRankResp empty_page;
  empty_page.set_memberstotal(0);
  businesspb::GetHandsupMembersRankResp bad_page;
  bad_page.set_memberstotal(2);
  *bad_page.add_handsupmember() = Hand(1);
  bad_page.add_handsupmember();
  businesspb::GetHandsupMembersRandomOneResp one;
  *one.mutable_handsupmember() = Hand(8);
  businesspb::AddClassMarkResp mark;
  mark.set_uuid("m-9");
  RunCases({
      {"bad serial 200", [] { return Resp(-1, WrappedRaw(401, ""), 200); }, 171565, "onCommonRsp", 171565, -1},
      {"bad serial 500", [] { return Resp(-1, WrappedRaw(401, ""), 500); }, 500, "onCommonRsp", 500, -1},
      {"no data", [] { return Resp(4, "", 200); }, 171132, "onCommonRsp", 171132, 4},
      {"rank 500", [] { return Resp(4, WrappedRaw(402, ""), 500); }, 0, "onGetHandupMemberRsp", 500, 4},
      {"rank bad member", [=] { return Resp(4, WrappedRaw(402, Framed(bad_page)), 200); }, 171132,
       "onGetHandupMemberRsp", 171132, 4},
      {"mark 409 no body", [] { return Resp(4, WrappedRaw(601, ""), 409); }, 409, "onCommonRsp", 409, 4},
      {"delete mark", [] { return Resp(4, WrappedRaw(602, ""), 200); }, 0, "onDelClassMarkRsp", 200, 4},
      {"interactive", [] { return Resp(4, WrappedRaw(401, ""), 403); }, 0, "onInteractiveRsp", 403, 4},
      {"media type", [] { return Resp(4, WrappedRaw(501, ""), 200); }, 0, "onChangeMediaTypeRsp", 200, 4},
      {"media info", [] { return Resp(4, WrappedRaw(502, ""), 200); }, 0, "onAddMediaInfoRsp", 200, 4},
  });
  auto json_of = [](const std::string& payload) {
    Recorder::Get().Clear();
    Resp(4, payload, 200);
    const auto calls = Recorder::Get().Calls();
    return calls.size() == 1 && calls[0].json ? *calls[0].json : std::string("<none>");
  };
  EXPECT_EQ("{\n\t\"membersTotal\":\t0\n}", json_of(Wrapped(402, empty_page)));
  EXPECT_EQ("{\n\t\"handsupMember\":\t{\n\t\t\"userId\":\t8\n\t}\n}", json_of(Wrapped(403, one)));
  EXPECT_EQ("{\n\t\"uuid\":\t\"m-9\"\n}", json_of(Wrapped(601, mark)));
}

TEST(InteractiveRouting, Notifications) {
  InstallRecordingTables();
  businesspb::ContinueWinCountNotification win;
  win.set_continuewincount(3);
  win.set_wincount(4);
  win.set_ismvp(false);
  win.set_notificationtype(1);
  businesspb::AddMediaInfoNotification media;
  *media.mutable_useridext() = Uid();
  media.set_mediatype(2);
  media.set_mediainfo("x");
  auto json_of = [](const std::string& payload) {
    Recorder::Get().Clear();
    Ntf(payload);
    const auto calls = Recorder::Get().Calls();
    return calls.size() == 1 && calls[0].json ? *calls[0].json : std::string("<none>");
  };
  EXPECT_EQ("{\n\t\"continueWinCount\":\t3,\n\t\"winCount\":\t4,\n\t\"isMVP\":\t0,\n\t\"notificationType\":\t1\n}",
            json_of(Wrapped(211, win)));
  EXPECT_EQ(std::string::npos, json_of(Wrapped(502, media)).find("role"));
  RunCases({
      {"win without isMVP", [] { return Ntf(WrappedRaw(211, std::string("\x02\x08\x01", 3))); }, 171132,
       "onContinueWinCntNtf", 171132, 0},
      {"media without info", [] { return Ntf(WrappedRaw(502, "\x02\x10\x02")); }, 171132, "onAddMediaInfoNtf", 171132,
       0},
      {"interactive undecodable", [] { return Ntf(WrappedRaw(401, "\x02\x08")); }, 171132, "onInteractiveNtf", 171132,
       0},
      {"length 0", [] { return Ntf(""); }, 171567, nullptr, 0, 0},
  });
  businesspb::InteractiveMessageNotification ntf;
  auto* m = ntf.mutable_msg();
  m->set_uuid("i-1");
  *m->mutable_sourceuseridext() = Uid();
  m->add_targetuserid(5);
  m->set_category(2);
  m->set_sourceuserusername("amy");
  EXPECT_EQ(
      "{\n\t\"msg\":\t{\n\t\t\"uuid\":\t\"i-1\",\n\t\t\"sourceUserIdExt\":\t{\n\t\t\t\"userId\":\t7,\n"
      "\t\t\t\"classId\":\t9,\n\t\t\t\"schoolId\":\t\"s\"\n\t\t},\n\t\t\"targetUserId\":\t[5],\n"
      "\t\t\"category\":\t2,\n\t\t\"sourceUserUserName\":\t\"amy\",\n\t\t\"targetUserDetails\":\t[]\n\t}\n}",
      json_of(Wrapped(401, ntf)));
}

// --- over the connection ---

TEST(InteractiveOverTheConnection, QuestionTimerInteractionAndLiveMediaInfo) {
  Recorder::Get().Clear();
  InstallRecordingTables();
  LoggedInCore core("42");
  ASSERT_TRUE(core.loggedIn());
  // The server answers each request with its own wrapper (msgType kept).
  int32_t question = 0;
  int32_t timer = 0;
  int32_t interaction = 0;
  char uuid[37];
  qorpeer::AnswerRule answer;
  businesspb::BeginQuestionResp begun;
  *begun.mutable_info() = Question();
  answer.payload = Wrapped(1, begun);
  core.server().QueueRule(28, answer);
  ASSERT_EQ(0, vantor::beginLocalQuestionEntry(&question, 1, 9, "", "s", 1, "q?", "A", 0, uuid));
  ASSERT_TRUE(Recorder::Get().WaitFor("onBeginQuestionRsp").has_value());
  answer.payload = WrappedRaw(301, "");
  core.server().QueueRule(28, answer);
  ASSERT_EQ(0, vantor::beginTimerEntry(&timer, 9, "s", "", 1, 0, 60, uuid));
  ASSERT_TRUE(Recorder::Get().WaitFor("onBeginTimerRsp").has_value());
  answer.payload = WrappedRaw(401, "");
  core.server().QueueRule(28, answer);
  ASSERT_EQ(0, vantor::interactiveEntry(&interaction, 9, "s", "", nullptr, 0, 2, 0, "", "", nullptr, nullptr));
  ASSERT_TRUE(Recorder::Get().WaitFor("onInteractiveRsp").has_value());
  EXPECT_EQ(question, Recorder::Get().WaitFor("onBeginQuestionRsp")->clientno);
  EXPECT_EQ(timer, Recorder::Get().WaitFor("onBeginTimerRsp")->clientno);
  EXPECT_EQ(interaction, Recorder::Get().WaitFor("onInteractiveRsp")->clientno);

  // A category 10 interaction is played at once through the sync path.
  businesspb::InteractiveMessageNotification join;
  join.mutable_msg()->set_uuid("j");
  *join.mutable_msg()->mutable_sourceuseridext() = Uid();
  join.mutable_msg()->set_category(10);
  MsgLiteInner push;
  push.set_prototype(29);
  push.set_protoerrorcode(200);
  push.set_protodata(Wrapped(401, join));
  ASSERT_EQ(1, core.server().Push(push));
  ASSERT_TRUE(Recorder::Get().WaitFor("onInteractiveNtf").has_value());

  // A live answer makes the service manager ask for msgType 502.
  int32_t n = 0;
  ASSERT_EQ(vantor::ERR_BIZ_BAD_ARGUMENT, vantor::enterClassEntry(nullptr, 77, "s", "c", "", "", 0, ""));
  qorpeer::AnswerRule silence;
  silence.kind = qorpeer::AnswerRule::Kind::kSilence;
  core.server().SetRule(24, silence);
  core.server().SetRule(28, silence);
  ASSERT_EQ(0, vantor::enterClassEntry(&n, 77, "s", "c", "", "", 0, ""));
  AgoraLiveMessage::AgoraLiveMessageRespInner live;
  live.set_res(vantor::proto::Base64Encode(R"({"live":1})"));
  qorpeer::AnswerRule live_answer;
  live_answer.payload = Wrapped(1, live);
  core.server().SetRule(35, live_answer);
  AgoraLiveMessage::AgoraLiveMessageInner request;
  request.set_agoraappid("a");
  request.set_channelname("c");
  const std::string body = Framed(request);
  uint32_t live_serial = 0;
  ASSERT_EQ(0, qorSendRouteMessage(&live_serial, 35, 1, body.data(), static_cast<uint32_t>(body.size()), "", true, -1,
                                   false));
  std::optional<MsgLiteInner> info;
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] {
        for (const auto& m : core.OfType(28)) {
          comm::MsgDataInner w;
          businesspb::AddMediaInfoReq req;
          if (BodyOf(m, &req, &w) && w.msgtype() == 502) {
            info = m;
            return true;
          }
        }
        return false;
      },
      kWait));
  businesspb::AddMediaInfoReq req;
  ASSERT_TRUE(BodyOf(*info, &req));
  EXPECT_EQ(77u, req.useridext().classid());
  EXPECT_EQ("s", req.useridext().schoolid());
  EXPECT_EQ("c", req.useridext().classcode());
  EXPECT_EQ(42u, req.useridext().userid());
  EXPECT_EQ(2, req.mediatype());
  EXPECT_EQ(R"({"live":1})", req.mediainfo());
  EXPECT_EQ("77", info->protorouter());
  const std::string leave = Wrapped(2, businesspb::LeaveClassResp());
  vantor::ClassManager::GetInstance()->ReceiveMessageResp(1, leave.data(), static_cast<int32_t>(leave.size()), 500);
}

}  // namespace
