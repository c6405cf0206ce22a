// The H5 bridge against the whiteboard library in this process, on the kit
// SDK's route to the room test server, with its page events in the pages
// of this renderer.
#include "native/h5course/H5TavlaMgr.h"

#ifdef QOR_SIGNAL_SERVER

#include <json/json.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "../pulvar/pulvar_sink.h"
#include "business/CBusiDataMgr.h"
#include "h5_page_fixture.h"
#include "h5courseware.pb.h"
#include "h5interactive/TavlaH5Sdk.h"
#include "kit_h5_room.h"
#include "fresh_process.h"

namespace {

using qortest::KitH5Room;

std::string FromBase64(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::string();
  out.resize(static_cast<size_t>(n));
  while (!out.empty() && out.back() == '\0') out.pop_back();  // the padding's bytes
  return out;
}

class H5BridgeTest : public h5test::H5PageTest {
 protected:
  void SetUp() override {
    client::CBusiDataMgr::GetInstance()->SetPrepareLesson(false);
    // The library on the SDK's route first: the page's whiteboard object
    // would otherwise start it before the sign-in.
    ASSERT_TRUE(room_.Start());
    H5PageTest::SetUp();
    page_up_ = true;
  }
  void TearDown() override {
    room_.Stop();
    if (page_up_) H5PageTest::TearDown();
  }
  bool page_up_ = false;
  qortest::KitSignalServer& server() { return room_.server; }
  long Room(const std::string& command) { return room_.server.RoomCommand(command); }
  // The room line holding every part, once there is one.
  std::string RoomLine(const std::vector<std::string>& parts) { return room_.server.WaitRoomLine(parts); }
  // Joins the H5 room 123 as user 7 and waits for the library's answer.
  void Join() {
    const int before = capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "on join h5tavla room. serialNum = ");
    ASSERT_EQ(0, H5Course::JoinH5Tavla(7, "123"));
    ASSERT_TRUE(capture_->WaitFor("on join h5tavla room. serialNum = ", before + 1));
  }
  // Telemetry records of the tag: {level, function, line, code, message}.
  std::vector<std::vector<std::string>> Telemetry(const std::string& tag) {
    std::vector<std::vector<std::string>> out;
    for (const Json::Value& a : sink_.Events()) {
      if (a[1].asString() != tag) continue;
      out.push_back({a[4].asString(), a[2].asString(), std::to_string(a[3].asInt()), std::to_string(a[5].asInt()),
                     a[8].asString()});
    }
    return out;
  }
  // Runs the renderer until a text given to `calls` (script array of
  // [number, Base64 text]) decodes to one that holds `marker`; that text.
  std::string WaitPageText(CefRefPtr<CefV8Context> context, const std::string& calls, const std::string& marker) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const int n = std::atoi(Eval(context, "String(" + calls + ".length)").c_str());
      for (int i = 0; i < n; ++i) {
        const std::string text = FromBase64(Eval(context, calls + "[" + std::to_string(i) + "][1]"));
        if (text.find(marker) != std::string::npos) return text;
      }
      if (std::chrono::steady_clock::now() > end) return std::string();
      qor::cef::RunRendererTasks(5);
    }
  }

  qortest::PulvarSink sink_;
  KitH5Room room_;
};

// The callback table is registered at the first request of a process: a
// fresh one.
TEST_F(H5BridgeTest, InLessonPreparationEveryCallReturnsOneAndNothingIsSent) {
  if (!qortest::InFreshProcess()) return;
  client::CBusiDataMgr::GetInstance()->SetPrepareLesson(true);
  EXPECT_EQ(1, H5Course::JoinH5Tavla(7, "123"));
  EXPECT_EQ(1, H5Course::LeaveH5Tavla(7, "123"));
  EXPECT_EQ(1, H5Course::SendTavlaData(R"([{"type":"h5_wb_add","value":{"data":[]}}])"));
  EXPECT_EQ(1, H5Course::SendH5Course(7, "123", R"([{"type":"h5_global","value":{}}])"));
  EXPECT_EQ(1, H5Course::SetTavlaStatus(7, "123", true));
  EXPECT_EQ(1, H5Course::H5CourseRequestSync(7, 123));
  EXPECT_EQ(1, H5Course::SendSyncH5PKGroup(7, 123, 9));
  EXPECT_EQ(1, H5Course::ShareH5TavlaDoc("/doc.html", 3, 2));
  EXPECT_FALSE(H5Course::IsH5TavlaJoined());
  EXPECT_EQ(0, capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "h5tavla set callback"));

  // The first request afterwards is the first the server sees.
  client::CBusiDataMgr::GetInstance()->SetPrepareLesson(false);
  EXPECT_EQ(0, H5Course::H5CourseRequestSync(7, 123));
  ASSERT_TRUE(room_.WaitCourseWare(2, nullptr));
  EXPECT_EQ(1u, room_.CourseWareCount());
  EXPECT_TRUE(server().RoomLines().empty());
  EXPECT_EQ(1, capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "h5tavla set callback. rc = 0"));
}

// The H5 room is joined at most once per process: before it, a fresh one.
TEST_F(H5BridgeTest, BeforeAJoinOnlyTheSyncRequestAndTheDocumentShareReachTheLibrary) {
  if (!qortest::InFreshProcess()) return;
  EXPECT_EQ(0, H5Course::LeaveH5Tavla(7, "123"));
  EXPECT_EQ(0, H5Course::SendTavlaData(R"([{"type":"h5_wb_add","value":{"data":[]}}])"));
  EXPECT_EQ(0, H5Course::SendH5Course(7, "123", R"([{"type":"h5_global","value":{}}])"));
  EXPECT_EQ(0, H5Course::SetTavlaStatus(7, "123", true));
  EXPECT_EQ(0, H5Course::SendSyncH5PKGroup(7, 123, 9));

  EXPECT_EQ(0, H5Course::H5CourseRequestSync(7, 123));
  std::string body;
  ASSERT_TRUE(room_.WaitCourseWare(2, &body));
  businesspb::H5OperateSyncReq sync;
  ASSERT_TRUE(KitH5Room::Decode(body, &sync));
  EXPECT_EQ(7u, sync.userid());
  EXPECT_EQ(123u, sync.classid());
  EXPECT_EQ(1, capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "H5CourseRequestSync. result = 0"));
  // Nothing of the refused calls went out before it.
  EXPECT_EQ(1u, room_.CourseWareCount());
  EXPECT_TRUE(server().RoomLines().empty());

  EXPECT_EQ(0, H5Course::ShareH5TavlaDoc("/doc.html", 3, 2));
  EXPECT_FALSE(RoomLine({"ShareDocReq", "localDocPath: \"/doc.html\""}).empty());
  EXPECT_EQ(0, H5Course::ShareH5TavlaDoc(nullptr, 3, 2));  // the library refuses a null document
  EXPECT_FALSE(H5Course::IsH5TavlaJoined());
}

TEST_F(H5BridgeTest, ARefusedJoinIsReportedAndStillCountsAsJoined) {
  ASSERT_EQ(0, Room("core h5 member 123 43"));
  ASSERT_EQ(0, Room("core h5 rule JoinRoomReq error 500"));
  Join();
  EXPECT_FALSE(RoomLine({"44 2 JoinRoomReq", "userID: \"7\"", "roomID: 123"}).empty());
  const std::vector<std::string> answers = capture_->With("on join h5tavla room. serialNum = ");
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ(", result = 500", answers[0].substr(answers[0].size() - 14));
  EXPECT_EQ(1, capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "join h5tavla room. rc = 0"));
  const std::vector<std::vector<std::string>> refused = {
      {"1", "OnJoinRoom", "38", "6060100", "onjoinroom. code = 500"}};
  EXPECT_EQ(refused, Telemetry("zud_tavla"));
  EXPECT_TRUE(H5Course::IsH5TavlaJoined());

  // The mark stays: whiteboard data reach the room.
  EXPECT_EQ(0, H5Course::SendTavlaData(R"([{"type":"h5_wb_add","value":{"data":[{"a":1}]}}])"));
  EXPECT_FALSE(RoomLine({"44 11 TavlaDrawReq", "roomID: 123"}).empty());
  EXPECT_EQ(1, capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "H5tavla send data result. code = 0"));

  // An accepted join: its line, and no further record.
  Join();
  EXPECT_EQ(", result = 200", capture_->With("on join h5tavla room. serialNum = ").back().substr(
                                  capture_->With("on join h5tavla room. serialNum = ").back().size() - 14));
  EXPECT_EQ(refused, Telemetry("zud_tavla"));

  // Leaving clears the mark: sending stops.
  EXPECT_EQ(0, H5Course::LeaveH5Tavla(7, "123"));
  EXPECT_FALSE(RoomLine({"44 3 LeaveRoomReq", "roomID: 123"}).empty());
  EXPECT_FALSE(H5Course::IsH5TavlaJoined());
  EXPECT_EQ(0, H5Course::LeaveH5Tavla(7, "123"));
  EXPECT_EQ(1, capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "Leave h5tavla room. rc = "));
}

TEST_F(H5BridgeTest, CoursewareAndGroupPKRequestsCarryTheirIds) {
  ASSERT_EQ(0, Room("core h5 member 123 43"));
  Join();
  businesspb::H5OperateResp answer;
  answer.set_classid(123);
  answer.set_userid(7);
  ASSERT_EQ(0, Room("cw answer 1 " + KitH5Room::Framed(answer)));

  struct Case {
    const char* classText;
    uint64_t classId;
  };
  size_t at = 0;
  for (const Case& c : {Case{"123", 123}, Case{"abc", 0}}) {
    EXPECT_EQ(0, H5Course::SendH5Course(7, c.classText, R"([{"type":"h5_global","value":{}}])")) << c.classText;
    std::string body;
    ASSERT_TRUE(room_.WaitCourseWare(1, &body, at, &at)) << c.classText;
    ++at;
    businesspb::H5OperateReq req;
    ASSERT_TRUE(KitH5Room::Decode(body, &req));
    EXPECT_EQ(c.classId, req.classid()) << c.classText;
    EXPECT_EQ(7u, req.userid());
  }
  EXPECT_EQ(2, capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "SendH5Course. code = 0"));
  // The library answers the first in slot 14.
  EXPECT_TRUE(capture_->WaitFor("onH5CoursewareDataResp. serialNum = -1, result = 200"));

  EXPECT_EQ(0, H5Course::SendSyncH5PKGroup(7, 123, 9));
  std::string body;
  ASSERT_TRUE(room_.WaitCourseWare(2001, &body));
  businesspb::H5PKSyncReq pk;
  ASSERT_TRUE(KitH5Room::Decode(body, &pk));
  EXPECT_EQ(7u, pk.userid());
  EXPECT_EQ(123u, pk.classid());
  EXPECT_EQ(9u, pk.roundid());
  EXPECT_EQ(1, capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "H5tavla SendSyncH5PKGroupReq result. code = 0"));

  EXPECT_EQ(0, H5Course::SetTavlaStatus(7, "123", true));
  EXPECT_FALSE(RoomLine({"44 22 RoomSetStateReq", "key: \"isShow\"", "value: \"true\""}).empty());
  EXPECT_EQ(1, capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "ShowH5Tavla. code = 0, result = 1"));
}

TEST_F(H5BridgeTest, AShowNoticeReachesEveryPageThatListens) {
  CefRefPtr<CefV8Context> global_only = OpenPage(2);
  CefRefPtr<CefV8Context> without = OpenPage(3);
  Eval("window.got = []; window.qorTavlaMgr = { onH5TavlaStatuChangedNtf: function(n, t) { got.push([n, t]); } }; 0");
  // The kit's own page object goes: this page has no qorTavlaMgr.
  Eval(global_only, "window.got = []; delete window.qorTavlaMgr;"
                    " window.onH5TavlaStatuChangedNtf = function(n, t) { got.push([n, t]); }; 0");
  ASSERT_EQ(Eval(global_only, "String('qorTavlaMgr' in window)"), "false");
  // Its qorTavlaMgr lacks the function: the global one is not a fall-back.
  Eval(without, "window.got = []; window.qorTavlaMgr = {};"
                " window.onH5TavlaStatuChangedNtf = function(n, t) { got.push([n, t]); }; 0");
  ASSERT_EQ(0, Room("core h5 member 123 43"));
  Join();
  ASSERT_EQ(0, Room(R"(core h5 play 123 43 RoomSetStateReq head { } key: "isShow" value: "true")"));
  ASSERT_TRUE(RunUntil("String(got.length === 1)"));
  ASSERT_TRUE(RunUntil(global_only, "String(got.length === 1)"));
  Drain();
  EXPECT_EQ(Eval(without, "String(got.length)"), "0");
  EXPECT_EQ(Eval("String(JSON.parse(got[0][1]).show === true && typeof got[0][0] === 'number')"), "true");
  Json::Value shown(Json::objectValue);
  shown["show"] = true;
  EXPECT_EQ(Eval("got[0][1]"), shown.toStyledString());
  // One number per page visited, the skipped one too.
  const int first = std::atoi(Eval("String(got[0][0])").c_str());
  EXPECT_EQ(Eval(global_only, "String(got[0][0])"), std::to_string(first + 1));
  EXPECT_TRUE(capture_->WaitFor("onH5TavlaStatuChangedRsp. userId = "));
}

// The H5 room is joined at most once per process: a fresh one.
TEST_F(H5BridgeTest, RoomDataReachThePageThroughTheTransferThread) {
  if (!qortest::InFreshProcess()) return;
  Eval("window.wb = []; window.cw = [];"
       " window.H5WbSDK = { commTypeGetEncode: function(n, t) { wb.push([n, t]); } };"
       " window.comm_type_get_encode = function(n, t) { cw.push([n, t]); }; 0");
  H5Course::CTransferMgr::GetInstance()->Initialize(300);
  ASSERT_EQ(0, Room("core h5 member 123 43"));
  Join();

  // Whiteboard data of another member.
  ASSERT_EQ(0, Room(R"(core h5 play 123 43 TavlaDrawReq head { } data { drawID: "d1" rawString: "{\"mark\":\"zq9wb\"}" })"));
  const std::string board = WaitPageText(page_, "wb", "zq9wb");
  ASSERT_FALSE(board.empty());
  Json::Value batch;
  ASSERT_TRUE(Json::Reader().parse(board, batch));
  EXPECT_TRUE(batch.isArray());
  EXPECT_EQ('\n', board.back());
  EXPECT_TRUE(capture_->WaitFor("on h5tavla data ntf. code = 200"));

  // Courseware data and a group PK notice go to the courseware channel.
  businesspb::H5OperateNotification notice;
  notice.set_classid(123);
  notice.set_userid(43);
  auto* op = notice.add_operates();
  op->set_operatetype(2);
  auto* status = op->mutable_coursewarestatusreq();
  status->set_operate(1);
  auto* record = status->mutable_coursewarestatus();
  record->set_cid("123");
  record->set_textbookid("zq9cw");
  record->set_textbooktype("1");
  record->set_page(3);
  ASSERT_EQ(1, Room("cw push 7 " + KitH5Room::Framed(notice)));
  EXPECT_FALSE(WaitPageText(page_, "cw", "zq9cw").empty());
  businesspb::H5PKNotification pk;
  pk.set_notificationtype(1);
  pk.set_value("zq9pk");
  ASSERT_EQ(1, Room("cw push 2010 " + KitH5Room::Framed(pk)));
  EXPECT_FALSE(WaitPageText(page_, "cw", "zq9pk").empty());
  EXPECT_TRUE(capture_->WaitFor("on h5courseware data ntf. code = 200"));
  EXPECT_TRUE(capture_->WaitFor("onH5GroupPKNtf code = 200, data = "));

  // A refused group PK request: its answer has no text, which the transfer
  // manager drops.
  businesspb::GroupPKStatResp refused;
  refused.set_statuscode(500);
  refused.mutable_result()->set_value("");
  ASSERT_EQ(0, Room("cw answer 2000 " + KitH5Room::Framed(refused)));
  const int bad = capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "TransferMsg json error");
  int n = -1;
  ASSERT_EQ(0, SendH5PKGroupReq(&n, 7, 123, R"([{"type":"h5_pk_start","value":1}])"));
  ASSERT_TRUE(capture_->WaitFor("onH5GroupPKResp. code = 500, data = "));
  const std::vector<std::string> lines = capture_->With("onH5GroupPKResp. code = 500");
  EXPECT_EQ("onH5GroupPKResp. code = 500, data = ", lines.back());
  EXPECT_TRUE(capture_->WaitFor("TransferMsg json error", bad + 1));
}

}  // namespace

#endif  // QOR_SIGNAL_SERVER
