// The H5 exports and the H5 interaction manager on the route path: H5 room
// join, shown state and leave, H5 whiteboard items, courseware items and the
// answers and notices the room test server scripts, and the H5 whiteboard
// state.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "H5RouteFixture.h"

namespace {

using qorpeer::RoomRule;
using tavlatest::H5RoomTest;
using tavlatest::Journal;

// The parsed raw string of a stroke.
struct Json {
  explicit Json(const std::string& text) : json(cJSON_Parse(text.c_str())) {}
  ~Json() { cJSON_Delete(json); }
  cJSON* json;
};

// The room service answers a join with code 0, or with none, for success;
// slot 0 hands the host 200 then, which its handler reads as joined. Other
// codes pass unchanged.
TEST_F(H5RoomTest, AJoinAnsweredWithoutACodeReaches200) {
  struct Case {
    const char* name;
    RoomRule rule;
    const char* line;
  };
  RoomRule noCode;
  noCode.edit = [](google::protobuf::Message& m) { static_cast<JoinRoomResp&>(m).mutable_head()->clear_respcode(); };
  RoomRule refused;
  refused.kind = RoomRule::Kind::kError;
  refused.code = 403;
  const Case cases[] = {{"no code", noCode, "join(0,,200)"},
                        {"code 0", RoomRule{}, "join(0,,200)"},
                        {"code 403", refused, "join(0,,403)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal::Get().Clear();
    h5core.QueueRule("JoinRoomReq", c.rule);
    int n = -1;
    ASSERT_EQ(0, JoinH5InteractiveReq(&n, kA, kClassText));
    ASSERT_TRUE(WaitLines("join(", 1)) << Journal::Get().Dump();
    EXPECT_EQ(c.line, Lines("join(")[0]);
  }
}

TEST_F(H5RoomTest, JoinShowAndLeaveCarryTheClassRoom) {
  int n = -1;
  ASSERT_EQ(0, JoinH5InteractiveReq(&n, kA, kClassText));
  EXPECT_EQ(0, n);
  ASSERT_TRUE(WaitLines("join(", 1)) << Journal::Get().Dump();
  EXPECT_EQ("join(0,,200)", Lines("join(")[0]);
  const auto joins = Sent<JoinRoomReq>("JoinRoomReq");
  ASSERT_EQ(1u, joins.size());
  EXPECT_EQ(2, h5core.ReceivedOf("JoinRoomReq")[0].msgType);
  const ReqHeader& head = joins[0].head();
  EXPECT_EQ("42", head.userid());
  EXPECT_EQ(kClass, head.roomid());
  EXPECT_EQ(0, head.reqid());
  EXPECT_EQ("key", head.authkey());
  EXPECT_FALSE(joins[0].has_password() || joins[0].has_appid() || joins[0].has_roleid());

  // The join restarted the request ids: the first counted one is 1.
  n = -1;
  ASSERT_EQ(0, ShowH5Tavla(&n, kA, kClassText, true));
  EXPECT_EQ(1, n);
  // A null class id is refused before anything leaves.
  int untouched = 77;
  EXPECT_EQ(-1, ShowH5Tavla(&untouched, kA, nullptr, false));
  EXPECT_EQ(77, untouched);
  EXPECT_EQ(-1, JoinH5InteractiveReq(&untouched, kA, nullptr));
  EXPECT_EQ(-1, ShowH5Tavla(nullptr, kA, kClassText, false));
  ASSERT_EQ(0, ExitH5InteractiveReq(&n, kA, kClassText));
  ASSERT_TRUE(WaitSent("LeaveRoomReq", 1));
  const auto sets = Sent<RoomSetStateReq>("RoomSetStateReq");
  ASSERT_EQ(1u, sets.size());
  EXPECT_EQ(22, h5core.ReceivedOf("RoomSetStateReq")[0].msgType);
  EXPECT_EQ("isShow", sets[0].key());
  EXPECT_EQ("true", sets[0].value());
  EXPECT_EQ(1, sets[0].head().reqid());
  EXPECT_EQ(1u, SentCount("JoinRoomReq"));
  const auto leaves = Sent<LeaveRoomReq>("LeaveRoomReq");
  EXPECT_EQ(3, h5core.ReceivedOf("LeaveRoomReq")[0].msgType);
  EXPECT_EQ(kClass, leaves[0].head().roomid());
  ASSERT_TRUE(WaitLines("leave(", 1));

  // After the leave, requests still go to the class's room.
  ASSERT_EQ(0, SendH5CourseWareSyncReq(&n, kA, 123456));
  ASSERT_TRUE(h5route->WaitCourseWare(1));
  EXPECT_EQ("123456", h5route->CourseWareRequests()[0].router);
  EXPECT_EQ(2, h5route->CourseWareRequests()[0].msgType);
  EXPECT_EQ(-1, vantor::H5InteractiveManager::getInstance()->userIdForTesting());
  ASSERT_GE(ShareH5Tavla("/after.html", 2, 1), 0);
  ASSERT_TRUE(WaitSent("ShareDocReq", 1));
  EXPECT_EQ(kClass, Sent<ShareDocReq>("ShareDocReq")[0].head().roomid());
}

TEST_F(H5RoomTest, WhiteboardItemsBecomeRoomRequests) {
  JoinA();
  int n = -1;
  // A stroke without a page: every data item carries the drawing's id.
  ASSERT_EQ(0, SendH5WhiteBoardReq(&n, R"([{"type":"h5_wb_add","value":{"data":[{"a":1},{"b":2}]}}])"));
  EXPECT_EQ(-1, n);
  ASSERT_TRUE(WaitSent("TavlaDrawReq", 1));
  {
    const DrawData d = Sent<TavlaDrawReq>("TavlaDrawReq")[0].data();
    EXPECT_EQ(11, h5core.ReceivedOf("TavlaDrawReq")[0].msgType);
    EXPECT_EQ("UNKNOWN", d.pageindex());
    EXPECT_TRUE(d.isfinal());
    EXPECT_EQ(1, d.drawseq());
    Json raw(d.rawstring());
    const cJSON* data = cJSON_GetObjectItem(raw.json, "data");
    ASSERT_EQ(2, cJSON_GetArraySize(data));
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(d.drawid(), cJSON_GetStringValue(cJSON_GetObjectItem(cJSON_GetArrayItem(data, i), "svcID")));
  }
  // A value that is not JSON: page 1 and no raw string.
  ASSERT_EQ(0, vantor::H5InteractiveManager::getInstance()->addH5WhiteBoardPage("not json"));
  ASSERT_TRUE(WaitSent("TavlaDrawReq", 2));
  EXPECT_EQ("1", Sent<TavlaDrawReq>("TavlaDrawReq")[1].data().pageindex());
  EXPECT_EQ("", Sent<TavlaDrawReq>("TavlaDrawReq")[1].data().rawstring());

  // Deletions: one per text of "data"; a clear has no drawing id.
  ASSERT_EQ(0, SendH5WhiteBoardReq(&n, R"([{"type":"h5_wb_del","value":{"page":"3","data":["d1",7,"d2"]}},)"
                                       R"({"type":"h5_wb_clear","value":{"page":3}}])"));
  ASSERT_TRUE(WaitSent("TavlaDeleteDrawReq", 3));
  const auto dels = Sent<TavlaDeleteDrawReq>("TavlaDeleteDrawReq");
  ASSERT_EQ(3u, dels.size());
  EXPECT_EQ("d1", dels[0].drawid());
  EXPECT_EQ("d2", dels[1].drawid());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(1, dels[i].type());
    EXPECT_EQ(3, dels[i].pageindex());
  }
  EXPECT_EQ(2, dels[2].type());
  EXPECT_TRUE(dels[2].has_drawid());
  EXPECT_EQ("", dels[2].drawid());

  // A page turn moves the H5 page; an unknown word last makes the result -1.
  EXPECT_EQ(-1, SendH5WhiteBoardReq(&n, R"([{"type":"h5_wb_page","value":{"page":"4"}},{"type":"bogus","value":1}])"));
  ASSERT_TRUE(WaitSent("GotoPageReq", 1));
  EXPECT_EQ(4, Sent<GotoPageReq>("GotoPageReq")[0].pageindex());
  EXPECT_EQ(10, h5core.ReceivedOf("GotoPageReq")[0].msgType);
  EXPECT_EQ(4, CH5TavlaMgr::getInstance()->getCurPage());
  // Words that change nothing keep the result of the item before.
  EXPECT_EQ(-1, SendH5WhiteBoardReq(&n, R"([{"type":"bogus","value":1},{"type":"h5_wb_edit","value":1}])"));
  EXPECT_EQ(0, SendH5WhiteBoardReq(&n, R"([{"value":1},{"type":7},{"type":"h5_wb_global","value":1}])"));
  // An empty list sends nothing; the next turn is the only request after it.
  EXPECT_EQ(0, SendH5WhiteBoardReq(&n, "[]"));
  EXPECT_EQ(-1, SendH5WhiteBoardReq(&n, "{not json"));
  EXPECT_EQ(-1, SendH5WhiteBoardReq(&n, nullptr));
  ASSERT_EQ(0, SendH5WhiteBoardReq(&n, R"([{"type":"h5_wb_page","value":{"page":"5"}}])"));
  ASSERT_TRUE(WaitSent("GotoPageReq", 2));
  EXPECT_EQ(3u, SentCount("TavlaDeleteDrawReq"));
  EXPECT_EQ(2u, SentCount("TavlaDrawReq"));
  // Every counted request took the next id.
  EXPECT_EQ(7, Sent<GotoPageReq>("GotoPageReq")[1].head().reqid());
}

TEST_F(H5RoomTest, CoursewareItemsBecomeOneOperateRequest) {
  JoinA();
  int n = -1;
  // One unknown word and one valid page: one request with one operate, -1.
  EXPECT_EQ(-1, SendH5CourseWareReq(&n, kA, 123456,
                                    R"([{"type":"h5_what","value":{}},)"
                                    R"({"type":"h5_page","value":{"CID":"123456","textBookID":"/a.html",)"
                                    R"("textBookType":"1","curPage":"3"}}])"));
  EXPECT_EQ(0, n);
  ASSERT_TRUE(h5route->WaitCourseWare(1));
  EXPECT_EQ(1, h5route->CourseWareRequests()[0].msgType);
  {
    const auto req = CourseWare<businesspb::H5OperateReq>(0);
    EXPECT_EQ(123456u, req.classid());
    EXPECT_EQ(42u, req.userid());
    ASSERT_EQ(1, req.operates_size());
    EXPECT_EQ(2, req.operates(0).operatetype());
    EXPECT_EQ(1, req.operates(0).coursewarestatusreq().operate());
    EXPECT_EQ(3, req.operates(0).coursewarestatusreq().coursewarestatus().page());
  }
  // Only page notices: nothing leaves.
  EXPECT_EQ(0, SendH5CourseWareReq(&n, kA, 123456, R"([{"type":"h5_notify","value":1},{"type":"h5_page_error"}])"));
  // A PK start leaves at once as its own request; a builder that fails on
  // its labels still adds the operate with its type alone.
  EXPECT_EQ(0, SendH5CourseWareReq(&n, kA, 123456,
                                   R"([{"type":"h5_pk_start","value":{"round":1}},)"
                                   R"({"type":"h5_page","value":{"CID":"123456"}}])"));
  ASSERT_TRUE(h5route->WaitCourseWare(3));
  EXPECT_EQ(2000, h5route->CourseWareRequests()[1].msgType);
  EXPECT_EQ("{\"round\":1}", CourseWare<businesspb::GroupPKStatReq>(1).stat().statisticsdata());
  EXPECT_EQ(1, h5route->CourseWareRequests()[2].msgType);
  const auto bare = CourseWare<businesspb::H5OperateReq>(2);
  ASSERT_EQ(1, bare.operates_size());
  EXPECT_EQ(2, bare.operates(0).operatetype());
  EXPECT_FALSE(bare.operates(0).has_coursewarestatusreq());
  // The group PK sync carries the round's unsigned image.
  ASSERT_EQ(0, SendSyncH5PKGroupReq(&n, -5, 123456, kA));
  ASSERT_TRUE(h5route->WaitCourseWare(4));
  EXPECT_EQ(2001, h5route->CourseWareRequests()[3].msgType);
  EXPECT_EQ(UINT64_MAX - 4, CourseWare<businesspb::H5PKSyncReq>(3).roundid());
  EXPECT_EQ(4u, h5route->CourseWareRequests().size());
}

TEST_F(H5RoomTest, GroupPkAnswersReachSlot16) {
  JoinA();
  auto answer = [](int32_t status, int type) {
    businesspb::GroupPKStatResp resp;
    resp.set_statuscode(status);
    if (type >= 0) resp.set_operatetype(type);
    resp.mutable_result()->set_value("{\"s\":1}");
    return resp;
  };
  h5route->QueueCourseWareAnswer(2000, answer(500, 1));
  h5route->QueueCourseWareAnswer(2000, answer(200, 1));
  h5route->QueueCourseWareAnswer(2000, answer(0, 11));
  businesspb::GroupPKStatResp failed = answer(200, -1);
  failed.set_errormsg("late");
  h5route->QueueCourseWareAnswer(2000, failed);
  int n = -1;
  ASSERT_EQ(0, SendH5PKGroupReq(&n, kA, 123456,
                                R"([{"type":"h5_pk_start","value":1},{"type":"h5_pk_end","value":2},)"
                                R"({"type":"h5_pk_like","value":3},{"type":"h5_pk_end","value":4}])"));
  ASSERT_TRUE(WaitLines("pkrsp(", 4)) << Journal::Get().Dump();
  const std::vector<std::string> expected = {
      "pkrsp(0,500) null",
      R"(pkrsp(-1,200) {"type":"h5_pk_start_resp","value":"{\"s\":1}"})",
      R"(pkrsp(-1,200) {"type":"","value":"{\"s\":1}"})",
      R"(pkrsp(-1,200) {"errormsg":"late","errorcode":200,"value":"{\"s\":1}"})",
  };
  EXPECT_EQ(expected, Lines("pkrsp("));
}

TEST_F(H5RoomTest, CoursewareAnswersAndNoticesReachTheirSlots) {
  JoinA();
  int n = -1;
  // A sync answer without operates still gives the class-message state.
  businesspb::H5OperateSyncResp sync;
  sync.set_classid(123456);
  sync.set_userid(42);
  h5route->QueueCourseWareAnswer(2, sync);
  ASSERT_EQ(0, SendH5CourseWareSyncReq(&n, kA, 123456));
  ASSERT_TRUE(WaitLines("cw ", 1)) << Journal::Get().Dump();
  EXPECT_EQ(R"(cw 200 {"type":"h5_cl","value":"{\"operate\":5,\"data\":[]}"})", Lines("cw ")[0]);

  // Operates of types 4 and 5 never reach the page; a page operate does.
  businesspb::H5OperateNotification hidden;
  hidden.set_classid(123456);
  hidden.set_userid(43);
  hidden.add_operates()->set_operatetype(4);
  hidden.add_operates()->set_operatetype(5);
  ASSERT_EQ(1, h5route->PushCourseWare(7, hidden));
  businesspb::H5OperateNotification shown = hidden;
  shown.clear_operates();
  auto* op = shown.add_operates();
  op->set_operatetype(2);
  auto* status = op->mutable_coursewarestatusreq();
  status->set_operate(1);
  auto* record = status->mutable_coursewarestatus();
  record->set_cid("123456");
  record->set_textbookid("/a.html");
  record->set_textbooktype("1");
  record->set_page(3);
  ASSERT_EQ(1, h5route->PushCourseWare(7, shown));
  ASSERT_TRUE(WaitLines("cw ", 2));
  const std::string page =
      R"(cw 200 {"type":"h5_page","value":"{\"operate\":1,\"CID\":\"123456\",\"textbookId\":\"/a.html\",)"
      R"(\"textBookType\":\"1\",\"curPage\":3}"})";
  EXPECT_EQ(page, Lines("cw ")[1]);

  // A courseware answer: slot 12 per statistics result, then slot 14.
  businesspb::H5OperateResp resp;
  resp.set_classid(123456);
  resp.set_userid(42);
  auto* good = resp.add_results();
  good->set_operatype(4);
  good->set_statuscode(200);
  good->mutable_statmessageresult()->set_value("{\"x\":1}");
  auto* text = resp.add_results();
  text->set_operatype(4);
  text->set_statuscode(200);
  text->mutable_statmessageresult()->set_value("not json");
  auto* other = resp.add_results();
  other->set_operatype(2);
  other->set_statuscode(200);
  h5route->QueueCourseWareAnswer(1, resp);
  ASSERT_EQ(0, SendH5CourseWareReq(&n, kA, 123456, R"([{"type":"h5_statistics","value":{"q":1}}])"));
  ASSERT_TRUE(WaitLines("cwrsp(", 1)) << Journal::Get().Dump();
  const std::vector<std::string> expected = {
      Lines("cw ")[0],
      page,
      R"(cw 200 {"type":"h5_statistics","value":"{\"CID\":\"123456\",\"operate\":5,)"
      R"(\"data\":[{\"ownerID\":\"42\",\"value\":{\"x\":1}}]}"})",
      R"(cw 200 {"type":"h5_statistics","value":"{\"CID\":\"123456\",\"operate\":5,\"data\":[{\"ownerID\":\"42\"}]}"})",
  };
  EXPECT_EQ(expected, Lines("cw "));
  EXPECT_EQ(R"(cwrsp(-1,200) {"classId":123456,"userId":42,"h5OperateResuls":[{"operaType":2,"statusCode":200}]})",
            Lines("cwrsp(")[0]);
  // The statistics item went out as the value text unchanged.
  const auto req = CourseWare<businesspb::H5OperateReq>(1);
  ASSERT_EQ(1, req.operates_size());
  EXPECT_EQ("{\"q\":1}", req.operates(0).statmessagereq().statisticsdata());
}

TEST_F(H5RoomTest, SharedDocumentsKeepTheirIdsAndPages) {
  int n = -1;
  // Fresh state: the first id is 0, sharing again finds the same entry.
  EXPECT_EQ(0, ShareH5Tavla("/a.html", 5, 3));
  EXPECT_EQ(0, ShareH5Tavla("/a.html", 5, 3));
  EXPECT_EQ(1u, CH5TavlaMgr::getInstance()->docsForTesting().size());
  EXPECT_EQ(1, ShareH5Tavla("/b.html", 2, 1));
  EXPECT_EQ(-1, ShareH5Tavla(nullptr, 1, 1));
  // A known path with page -1 keeps the entry's page and sends it.
  EXPECT_EQ(0, ShareH5Tavla("/a.html", 5, -1));
  EXPECT_EQ(-1, CH5TavlaMgr::getInstance()->getCurPage());
  EXPECT_EQ(3, CH5TavlaMgr::getInstance()->docsForTesting().at("/a.html").curPage);
  ASSERT_TRUE(WaitSent("ShareDocReq", 4));
  const auto shares = Sent<ShareDocReq>("ShareDocReq");
  EXPECT_EQ(1, shares[0].pageindex());  // a new document starts at page 1
  EXPECT_EQ(5, shares[0].pagenum());
  EXPECT_EQ("/a.html", shares[0].localdocpath());
  EXPECT_EQ(3, shares[1].pageindex());
  EXPECT_EQ(1, shares[2].docid());
  EXPECT_EQ(0, shares[3].docid());
  EXPECT_EQ(3, shares[3].pageindex());
  EXPECT_EQ(8, h5core.ReceivedOf("ShareDocReq")[3].msgType);
  EXPECT_EQ(0, SendH5SttisticalReq(0, "{\"a\":1}"));
  (void)n;
}

TEST_F(H5RoomTest, JoinAnswerStatesAndDocuments) {
  struct Case {
    std::vector<std::string> states;
    bool withDocs;
    std::vector<std::string> expected;  // showntf and wb lines
  };
  const std::string pageState =
      R"(wb 200 {"type":"h5_wb_page","value":"{\"CID\":\"123456\",\"curPage\":\"2\",\"textBookID\":\"/c.html\",)"
      R"(\"textBookType\":\"1\",\"reserved\":\"\"}"})";
  const std::vector<Case> cases = {
      {{"isShow", "false"}, false, {"showntf(42,false,0)"}},
      {{"a", "b", "isShow"}, false, {}},
      {{"a", "1", "isShow", "true", "b"}, true, {"showntf(42,true,0)", pageState}},
      {{"isShow", "true", "isShow", "false"}, false, {"showntf(42,true,0)"}},
  };
  for (const Case& c : cases) {
    Journal::Get().Clear();
    RoomRule rule;
    rule.edit = [&c](google::protobuf::Message& m) {
      auto& resp = static_cast<JoinRoomResp&>(m);
      resp.clear_states();
      for (const auto& s : c.states) resp.add_states(s);
      resp.clear_docdata();
      resp.set_curdocid(3);
      resp.set_curpageindex(2);
      if (!c.withDocs) return;
      DocData* other = resp.add_docdata();
      other->set_docid(1);
      other->set_totalpage(4);
      other->set_currentpage(3);
      other->set_filename("/b.html");
      DocData* current = resp.add_docdata();
      current->set_docid(3);
      current->set_filename("/c.html");
    };
    h5core.QueueRule("JoinRoomReq", rule);
    int n = -1;
    ASSERT_EQ(0, JoinH5InteractiveReq(&n, kA, kClassText));
    ASSERT_TRUE(WaitLines("join(", 1));
    // A courseware answer after the join marks the end of its handling.
    businesspb::H5OperateSyncResp sync;
    sync.set_classid(kClass);
    sync.set_userid(kA);
    h5route->QueueCourseWareAnswer(2, sync);
    ASSERT_EQ(0, SendH5CourseWareSyncReq(&n, kA, 123456));
    ASSERT_TRUE(WaitLines("cw ", 1));
    std::vector<std::string> seen;
    for (const auto& l : Journal::Get().Lines())
      if (l.rfind("showntf(", 0) == 0 || l.rfind("wb ", 0) == 0) seen.push_back(l);
    EXPECT_EQ(c.expected, seen) << c.states.size();
    CH5TavlaMgr* state = CH5TavlaMgr::getInstance();
    EXPECT_EQ(3, state->getCurDocId());
    EXPECT_EQ(2, state->getCurPage());
    if (c.withDocs) {
      const auto docs = state->docsForTesting();
      ASSERT_EQ(2u, docs.size());
      EXPECT_EQ(3, docs.at("/b.html").curPage);
      EXPECT_EQ(2, docs.at("/c.html").curPage);
      // Fields a document leaves out keep the value of the one before.
      EXPECT_EQ(4, docs.at("/c.html").totalPage);
      EXPECT_EQ("/c.html", state->getPathByDocId(3));
      // A new share continues after the highest id; its answer asks for
      // the page's strokes, which come back as an empty page.
      EXPECT_EQ(4, ShareH5Tavla("/d.html", 1, 1));
      ASSERT_TRUE(WaitLines(R"(wb 200 {"type":"h5_wb")", 1));
    }
  }
}

TEST_F(H5RoomTest, CallbackTableAndStatisticsExport) {
  EXPECT_EQ(-1, SetH5Callback(nullptr));
  // The old table is still in use.
  JoinA();
  EXPECT_EQ("join(0,,200)", Lines("join(")[0]);
  EXPECT_EQ(0, SendH5SttisticalReq(7, "{\"a\":1}"));
  EXPECT_EQ(0, SendH5SttisticalReq(7, nullptr));
  EXPECT_TRUE(h5route->CourseWareRequests().empty());
}

}  // namespace
