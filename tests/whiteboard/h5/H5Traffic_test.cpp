// H5 whiteboard traffic between two members of the H5 room of class 123456:
// page turns, shared documents, strokes and deletions of member B (played by
// the room test server) reaching member A's page, the page sync of a member
// joining late, and the shown state of the H5 whiteboard.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../LogCapture.h"
#include "H5RouteFixture.h"

namespace {

using qorpeer::RoomRule;
using tavlatest::H5RoomTest;
using tavlatest::Journal;

using Members = std::vector<std::pair<std::string, std::string>>;

// The type word and value text of a slot-7 line ("wb 200 {json}").
std::pair<std::string, std::string> Slot7(const std::string& line) {
  const std::string prefix = "wb 200 ";
  if (line.rfind(prefix, 0) != 0) return {};
  cJSON* json = cJSON_Parse(line.c_str() + prefix.size());
  std::pair<std::string, std::string> out;
  if (const char* t = cJSON_GetStringValue(cJSON_GetObjectItem(json, "type"))) out.first = t;
  if (const char* v = cJSON_GetStringValue(cJSON_GetObjectItem(json, "value"))) out.second = v;
  cJSON_Delete(json);
  return out;
}

// The members of a JSON object in their order, each printed compactly
// (texts without their quotes).
Members MembersOf(const std::string& text) {
  Members out;
  cJSON* json = cJSON_Parse(text.c_str());
  for (cJSON* m = json != nullptr ? json->child : nullptr; m != nullptr; m = m->next) {
    if (cJSON_IsString(m)) {
      out.emplace_back(m->string, m->valuestring);
    } else {
      char* printed = cJSON_PrintUnformatted(m);
      out.emplace_back(m->string, printed);
      cJSON_free(printed);
    }
  }
  cJSON_Delete(json);
  return out;
}

Members PageState(const std::string& cid, const std::string& page, const std::string& book) {
  return {{"CID", cid}, {"curPage", page}, {"textBookID", book}, {"textBookType", "1"}, {"reserved", ""}};
}

const Members kClearPage = {{"CID", ""},         {"page", ""},         {"operate", "4"},
                            {"textBookID", "1"}, {"textBookType", "1"}, {"data", "[]"}};

class H5TrafficTest : public H5RoomTest {
 protected:
  static std::vector<std::string> Wb() { return Lines("wb "); }
  // Waits for the n-th slot-7 line (1-based) and returns it parsed.
  static std::pair<std::string, std::string> WaitWb(size_t n) {
    EXPECT_TRUE(WaitLines("wb ", n)) << Journal::Get().Dump();
    const auto all = Wb();
    return all.size() >= n ? Slot7(all[n - 1]) : std::pair<std::string, std::string>{};
  }

  void PlayB(const google::protobuf::Message& request) { h5core.PlayRequest(kClass, "43", request); }

  static GotoPageReq Turn(int doc, int page) {
    GotoPageReq turn;
    turn.mutable_head();
    turn.set_docid(doc);
    turn.set_pageindex(page);
    return turn;
  }
  static ShareDocReq Share(int doc, int page, const std::string& path) {
    ShareDocReq share;
    share.mutable_head();
    share.set_docid(doc);
    share.set_pageindex(page);
    share.set_localdocpath(path);
    return share;
  }
  static TavlaDrawReq Draw(const std::string& id, int doc, const std::string& page, const std::string& raw) {
    TavlaDrawReq draw;
    draw.mutable_head();
    DrawData* d = draw.mutable_data();
    d->set_drawid(id);
    d->set_docid(doc);
    d->set_pageindex(page);
    d->set_rawstring(raw);
    return draw;
  }
  // A's own share of `path`, its answer's empty page sync handled.
  void ShareA(const std::string& path, int expectedId) {
    const size_t before = Wb().size();
    ASSERT_EQ(expectedId, ShareH5Tavla(path.c_str(), 5, 1));
    const auto cleared = WaitWb(before + 1);
    EXPECT_EQ("h5_wb", cleared.first);
    EXPECT_EQ(kClearPage, MembersOf(cleared.second));
  }
};

TEST_F(H5TrafficTest, PageTurnsOfTheOtherMemberReachThePage) {
  JoinA();
  ShareA("/a.html", 1);
  Journal::Get().Clear();

  PlayB(Turn(1, 2));
  auto turned = WaitWb(1);
  EXPECT_EQ("h5_wb_page", turned.first);
  EXPECT_EQ(PageState("123456", "2", "/a.html"), MembersOf(turned.second));
  EXPECT_NE(std::string::npos, turned.second.find('\n'));  // formatted for the page
  // A document A does not know.
  PlayB(Turn(9, 1));
  EXPECT_EQ(PageState("123456", "1", "0"), MembersOf(WaitWb(2).second));

  // Turns without a room or a page, and A's own turn, reach nothing.
  GotoPageReq noRoom = Turn(1, 3);
  noRoom.mutable_head()->set_userid("43");
  EXPECT_EQ(1, h5core.Push(kClass, "", noRoom, 10));
  GotoPageReq noPage = Turn(1, 3);
  noPage.clear_pageindex();
  noPage.mutable_head()->set_userid("43");
  noPage.mutable_head()->set_roomid(kClass);
  EXPECT_EQ(1, h5core.Push(kClass, "", noPage, 10));
  int n = -1;
  ASSERT_EQ(0, H5TavlaGotoPage(&n, kA, kClassText, 1, 4));
  ASSERT_EQ(2, ShareH5Tavla("/z.html", 1, 1));
  PlayB(Turn(1, 5));
  ASSERT_TRUE(WaitLines("wb ", 3));
  // Let the own share's page sync settle before counting: its clear-page
  // object is the only other line.
  ASSERT_TRUE(WaitLines("wb ", 4));
  std::vector<std::string> pages;
  for (const auto& l : Wb())
    if (Slot7(l).first == "h5_wb_page") pages.push_back(MembersOf(Slot7(l).second)[1].second);
  EXPECT_EQ((std::vector<std::string>{"2", "1", "5"}), pages);
}

TEST_F(H5TrafficTest, SharesOfTheOtherMemberBecomeCurrent) {
  JoinA();
  Journal::Get().Clear();
  PlayB(Share(5, 3, "/b.html"));
  const auto shared = WaitWb(1);
  EXPECT_EQ("h5_wb_page", shared.first);
  EXPECT_EQ(PageState("123456", "3", "/b.html"), MembersOf(shared.second));
  CH5TavlaMgr* state = CH5TavlaMgr::getInstance();
  EXPECT_EQ(5, state->getCurDocId());
  EXPECT_EQ(3, state->getCurPage());
  EXPECT_EQ("/b.html", state->getPathByDocId(5));

  // A share missing one of its fields is dropped with its line.
  struct Case {
    void (*strip)(ShareDocReq&);
    const char* line;
  };
  const Case cases[] = {
      {[](ShareDocReq& s) { s.clear_localdocpath(); }, "onH5ShareDocNtf faild. localdocpath is null"},
      {[](ShareDocReq& s) { s.clear_pageindex(); }, "onH5ShareDocNtf faild. pageindex is null"},
      {[](ShareDocReq& s) { s.clear_docid(); }, "onH5ShareDocNtf faild. docid is null"},
      {[](ShareDocReq& s) { s.mutable_head()->clear_roomid(); }, "onH5ShareDocNtf faild. roomid is null"},
  };
  tavlatest::LogCapture log;
  for (const Case& c : cases) {
    ShareDocReq share = Share(6, 1, "/c.html");
    share.mutable_head()->set_userid("43");
    share.mutable_head()->set_roomid(kClass);
    c.strip(share);
    EXPECT_EQ(1, h5core.Push(kClass, "", share, 8));
  }
  PlayB(Share(7, 2, "/d.html"));
  EXPECT_EQ(PageState("123456", "2", "/d.html"), MembersOf(WaitWb(2).second));
  const std::string text = log.Take();
  for (const Case& c : cases) EXPECT_NE(std::string::npos, text.find(c.line)) << c.line;
  EXPECT_EQ(2u, Wb().size());
  EXPECT_EQ("0", state->getPathByDocId(6));
}

TEST_F(H5TrafficTest, StrokesAndDeletionsReachThePage) {
  JoinA();
  Journal::Get().Clear();
  PlayB(Draw("b1", 0, "1", R"({"operate":"1","data":[1]})"));
  EXPECT_EQ(std::make_pair(std::string("h5_wb"), std::string(R"({"operate":"1","data":[1]})")), WaitWb(1));
  // A's own stroke comes back as its echo.
  int n = -1;
  ASSERT_EQ(0, SendH5WhiteBoardReq(&n, R"([{"type":"h5_wb_add","value":{"page":"1","data":[{"p":1}]}}])"));
  const auto echo = WaitWb(2);
  EXPECT_EQ("h5_wbBack", echo.first);
  EXPECT_EQ("1", MembersOf(echo.second)[0].second);

  // A stroke for another room, and A's own deletion, reach nothing.
  TavlaDrawReq elsewhere = Draw("e1", 0, "1", "{}");
  elsewhere.mutable_head()->set_userid("43");
  elsewhere.mutable_head()->set_roomid(999);
  EXPECT_EQ(1, h5core.Push(kClass, "", elsewhere, 11));
  ASSERT_EQ(0, SendH5WhiteBoardReq(&n, R"([{"type":"h5_wb_del","value":{"page":"1","data":["b1"]}}])"));
  ASSERT_TRUE(WaitSent("TavlaDeleteDrawReq", 1));

  struct Case {
    int type;
    const char* drawId;  // null: none
    Members expected;
  };
  const std::vector<Case> cases = {
      {1, "b1",
       {{"CID", "123456"}, {"page", "1"}, {"operate", "2"}, {"textBookID", "1"}, {"textBookType", "6"},
        {"data", R"(["b1"])"}}},
      {2, "",
       {{"CID", "123456"}, {"page", "1"}, {"operate", "4"}, {"textBookID", "1"}, {"textBookType", "6"},
        {"data", R"([""])"}}},
      {3, nullptr,
       {{"CID", "123456"}, {"page", "1"}, {"textBookID", "1"}, {"textBookType", "6"}, {"data", R"([""])"}}},
  };
  size_t line = 2;
  for (const Case& c : cases) {
    TavlaDeleteDrawReq del;
    del.mutable_head();
    del.set_docid(0);
    del.set_pageindex(1);
    del.set_type(c.type);
    if (c.drawId != nullptr) del.set_drawid(c.drawId);
    PlayB(del);
    const auto got = WaitWb(++line);
    EXPECT_EQ("h5_wb", got.first);
    EXPECT_EQ(c.expected, MembersOf(got.second)) << c.type;
  }
  EXPECT_EQ(5u, Wb().size());
}

TEST_F(H5TrafficTest, LateJoinerGetsTheStrokesOfTheSharedPage) {
  PlayB(Share(7, 1, "/a.html"));
  PlayB(Draw("s1", 7, "1", R"({"operate":"1","n":1})"));
  PlayB(Draw("s2", 7, "1", R"({"n":2})"));
  PlayB(Draw("s3", 7, "2", R"({"operate":"1","n":3})"));
  JoinA();
  // The join answer's page state names the shown document.
  const auto joined = WaitWb(1);
  EXPECT_EQ(PageState("123456", "1", "/a.html"), MembersOf(joined.second));

  ASSERT_EQ(7, ShareH5Tavla("/a.html", 5, 1));
  ASSERT_TRUE(WaitLines("wb ", 4)) << Journal::Get().Dump();
  const auto syncs = Sent<SyncRoomDataReq>("SyncRoomDataReq");
  ASSERT_EQ(1u, syncs.size());
  EXPECT_EQ(19, h5core.ReceivedOf("SyncRoomDataReq")[0].msgType);
  EXPECT_EQ(7, syncs[0].docid());
  EXPECT_EQ(SyncRoomDataReq::BY_PAGE, syncs[0].synctype());
  EXPECT_EQ(1, syncs[0].syncpage());
  EXPECT_EQ(0, syncs[0].head().reqid());
  const auto wb = Wb();
  ASSERT_EQ(4u, wb.size());
  EXPECT_EQ(kClearPage, MembersOf(Slot7(wb[1]).second));
  EXPECT_EQ(std::make_pair(std::string("h5_wb"), std::string(R"({"operate":"5","n":1})")), Slot7(wb[2]));
  EXPECT_EQ(std::make_pair(std::string("h5_wb"), std::string(R"({"n":2})")), Slot7(wb[3]));
}

TEST_F(H5TrafficTest, SyncAnswerRows) {
  JoinA();
  Journal::Get().Clear();
  auto answerWith = [this](std::vector<DrawData> rows) {
    RoomRule rule;
    rule.edit = [rows](google::protobuf::Message& m) {
      auto& resp = static_cast<SyncRoomDataResp&>(m);
      resp.clear_data();
      for (const DrawData& d : rows) *resp.add_data() = d;
    };
    h5core.QueueRule("SyncRoomDataReq", rule);
    int n = -1;
    ASSERT_EQ(0, SendH5WhiteBoardReq(&n, R"([{"type":"h5_wb_req","value":{"page":"1"}}])"));
  };
  auto row = [](const std::string& id, int doc, const std::string& page, const std::string& raw, int64_t ts) {
    DrawData d;
    if (!id.empty()) d.set_drawid(id);
    d.set_docid(doc);
    d.set_pageindex(page);
    d.set_rawstring(raw);
    d.set_timestamp(ts);
    return d;
  };

  // Empty: exactly one clear-page object.
  answerWith({});
  EXPECT_EQ(kClearPage, MembersOf(WaitWb(1).second));
  // A first row without a drawing id: no clear page, no document check.
  answerWith({row("", 9, "5", R"({"a":1})", 1), row("x", 9, "5", R"({"operate":"2"})", 2)});
  EXPECT_EQ(std::make_pair(std::string("h5_wb"), std::string(R"({"operate":"5"})")), WaitWb(2));
  // A first row of another document or page drops the whole answer; the
  // empty answer after it is the next line.
  answerWith({row("y", 9, "1", "{}", 3), row("z", 0, "1", "{}", 4)});
  answerWith({row("y", 0, "2", "{}", 3)});
  answerWith({});
  EXPECT_EQ(kClearPage, MembersOf(WaitWb(3).second));

  // 99 rows ask for nothing more; 100 ask the whiteboard room for the
  // strokes after the newest, of document 1.
  std::vector<DrawData> many;
  for (int i = 0; i < 99; ++i) many.push_back(row("m" + std::to_string(i), 0, "1", "{}", 1000 + i));
  answerWith(many);
  ASSERT_TRUE(WaitLines("wb ", 3 + 100));
  many.push_back(row("m99", 0, "1", "{}", 5000));
  many[10].set_timestamp(7000);
  answerWith(many);
  ASSERT_TRUE(WaitLines("wb ", 3 + 100 + 101));
  auto byTime = [this] {
    std::vector<SyncRoomDataReq> out;
    for (const auto& r : core.ReceivedOf("SyncRoomDataReq")) {
      const auto& s = static_cast<const SyncRoomDataReq&>(*r.message);
      if (s.synctype() == SyncRoomDataReq::BY_TIMESTAMP && s.head().roomid() == kClass) out.push_back(s);
    }
    return out;
  };
  ASSERT_TRUE(core.WaitFor([&] { return !byTime().empty(); }));
  const auto asked = byTime();
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ(1, asked[0].docid());
  EXPECT_EQ(7000, asked[0].timestamp());
  EXPECT_EQ(3u + 100 + 101, Wb().size());
}

TEST_F(H5TrafficTest, ShownStateReachesBothMembers) {
  // Set by B before A joins: A's join reports it once.
  RoomSetStateReq set;
  set.mutable_head();
  set.set_key("isShow");
  set.set_value("true");
  PlayB(set);
  JoinA();
  ASSERT_TRUE(WaitLines("showntf(", 1));
  EXPECT_EQ((std::vector<std::string>{"showntf(42,true,0)"}), Lines("showntf("));
  Journal::Get().Clear();

  int n = -1;
  ASSERT_EQ(0, ShowH5Tavla(&n, kA, kClassText, true));
  ASSERT_TRUE(WaitLines("showrsp(", 1));
  ASSERT_EQ(0, ShowH5Tavla(&n, kA, kClassText, false));
  ASSERT_TRUE(WaitLines("showrsp(", 2));
  EXPECT_EQ((std::vector<std::string>{"showrsp(-1,true,0)", "showrsp(-1,false,0)"}), Lines("showrsp("));
  const auto sent = Sent<RoomSetStateReq>("RoomSetStateReq");
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ("isShow", sent[0].key());
  EXPECT_EQ("true", sent[0].value());
  EXPECT_EQ("false", sent[1].value());

  // B's change reaches A as a notice; the value is compared exactly.
  set.set_value("true");
  PlayB(set);
  ASSERT_TRUE(WaitLines("showntf(", 1));
  auto notice = [](const char* value, bool withCode) {
    RoomSetStateNotify ntf;
    ntf.mutable_head()->set_roomid(kClass);
    if (withCode) ntf.mutable_head()->set_respcode(0);
    ntf.set_key("isShow");
    if (value != nullptr) ntf.set_valuenow(value);
    ntf.set_updatetimestamp(1);
    return ntf;
  };
  EXPECT_EQ(1, h5core.Push(kClass, "", notice("TRUE", true)));
  EXPECT_EQ(1, h5core.Push(kClass, "", notice(nullptr, true)));
  EXPECT_EQ(1, h5core.Push(kClass, "", notice("true", false)));
  ASSERT_TRUE(WaitLines("showntf(", 4)) << Journal::Get().Dump();
  // The same answers on the whiteboard route reach the same slots.
  RoomSetStateNotify wbNotice = notice("true", true);
  wbNotice.mutable_head()->set_roomid(kRouteRoom);
  EXPECT_EQ(1, core.Push(kRouteRoom, "", wbNotice));
  RoomSetStateResp wbAnswer;
  wbAnswer.mutable_head()->set_roomid(kRouteRoom);
  wbAnswer.mutable_head()->set_reqid(7);
  wbAnswer.mutable_head()->set_respcode(0);
  wbAnswer.set_key("isShow");
  wbAnswer.set_valuenow("false");
  wbAnswer.set_updatetimestamp(1);
  EXPECT_EQ(1, core.Push(kRouteRoom, "", wbAnswer));
  ASSERT_TRUE(WaitLines("showntf(", 5)) << Journal::Get().Dump();
  ASSERT_TRUE(WaitLines("showrsp(", 3));
  EXPECT_EQ((std::vector<std::string>{"showntf(-1,true,0)", "showntf(-1,false,0)", "showntf(-1,false,0)",
                                      "showntf(-1,true,-1)", "showntf(-1,true,0)"}),
            Lines("showntf("));
  EXPECT_EQ("showrsp(-1,false,0)", Lines("showrsp(")[2]);
}

}  // namespace
