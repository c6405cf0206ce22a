// Joining a room and drawing together on the route path: the room service
// drives the signalling SDK, the room test server answers and relays, and a
// played member "B" of the room server draws, undoes, clears and deletes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "DocInfo.h"
#include "DrawResult.h"
#include "FileService.h"
#include "PageInfo.h"
#include "RouteFixture.h"
#include "TavlaCallbackInterface.h"
#include "TransportService.h"
#include "h5interactive/H5InteractiveManager.h"
#include "h5interactive/TavlaH5Callback.h"

namespace {

using qorpeer::RoomRule;
using tavlatest::Journal;

// A null pointer is written as "(null)", because building a std::string from null is undefined; in
// the journal it also stays distinct from an empty text, which leaves nothing between the commas.
std::string S(const char* text) { return text != nullptr ? text : "(null)"; }

// Host callbacks of this file, written to the journal.
void InstallHost() {
  // The lambdas capture nothing and reach the test only through the Journal singleton. The tests
  // compare these lines character for character, so a change of argument order or punctuation here
  // also has to be made in the strings they wait for.
  auto& cb = g_tavlacbInterface;
  cb.onJoinRoom = [](unsigned id, int code, const char* json) {
    Journal::Get().Add("onJoinRoom(" + std::to_string(id) + "," + std::to_string(code) + "," + S(json) + ")");
  };
  cb.onCreateRoom = [](unsigned id, int code, int64_t room) {
    Journal::Get().Add("onCreateRoom(" + std::to_string(id) + "," + std::to_string(code) + "," +
                       std::to_string(room) + ")");
  };
  cb.onClearRoomNotify = [](int64_t room, const char* user) {
    Journal::Get().Add("onClearRoomNotify(" + std::to_string(room) + "," + S(user) + ")");
  };
  cb.onDeleteRoomNotify = [](int64_t room, const char* user) {
    Journal::Get().Add("onDeleteRoomNotify(" + std::to_string(room) + "," + S(user) + ")");
  };
  cb.onKickOutNotify = [](int64_t room, const char* user) {
    Journal::Get().Add("onKickOutNotify(" + std::to_string(room) + "," + S(user) + ")");
  };
  cb.onGetRoomMember = [](unsigned id, int code, const char* info) {
    Journal::Get().Add("onGetRoomMember(" + std::to_string(id) + "," + std::to_string(code) + "," + S(info) + ")");
  };
  cb.onChangeMemberAuthNotify = [](const char* user, int type, int auth) {
    Journal::Get().Add("onChangeMemberAuthNotify(" + S(user) + "," + std::to_string(type) + "," +
                       std::to_string(auth) + ")");
  };
  cb.onDrawNotify = [] { Journal::Get().Add("onDrawNotify()"); };
  cb.onDrawUndoNotify = [](const char* user, int64_t room, int doc, int page) {
    Journal::Get().Add("onDrawUndoNotify(" + S(user) + "," + std::to_string(room) + "," + std::to_string(doc) + "," +
                       std::to_string(page) + ")");
  };
  cb.onDrawRedoNotify = [](const char* user, int64_t room, int doc, int page) {
    Journal::Get().Add("onDrawRedoNotify(" + S(user) + "," + std::to_string(room) + "," + std::to_string(doc) + "," +
                       std::to_string(page) + ")");
  };
  cb.onCurrentPageDrawingClear = [](unsigned id, int code, int64_t room) {
    Journal::Get().Add("onCurrentPageDrawingClear(" + std::to_string(id) + "," + std::to_string(code) + "," +
                       std::to_string(room) + ")");
  };
  cb.onGeneralMessage = [](const char* data) { Journal::Get().Add("onGeneralMessage(" + S(data) + ")"); };
  cb.onDocImageMoveNotify = [](const char* json) { Journal::Get().Add("onDocImageMoveNotify(" + S(json) + ")"); };
}

// Looks once at the lines written so far and does not wait. It suits calls made on the test's own
// thread, or lines known to precede one already waited for; for anything still on its way use
// WaitLine or WaitFor.
bool Has(const std::string& line) {
  for (const auto& l : Journal::Get().Lines())
    if (l == line) return true;
  return false;
}
// rfind with position 0 can match only at the very start of the line, so this is a "starts with"
// test and a prefix occurring further inside a line does not count.
bool HasPrefix(const std::string& prefix) {
  for (const auto& l : Journal::Get().Lines())
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

class RoomLifecycleTest : public tavlatest::RouteRoomTest {
 protected:
  void SetUp() override {
    RouteRoomTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function only. Without this check
    // the code below would go on with a fixture that was never finished.
    if (HasFatalFailure()) return;
    // The fixture's join may still be in its handler: an own general
    // message, handled after it on the same thread, marks its end.
    ASSERT_EQ(0, svc->sendGeneralMessage("{}", 2));
    ASSERT_TRUE(Journal::Get().WaitLine("dispatch 35"));
    // Installed only after the marker, so the callback table is not rewritten while the fixture's
    // join may still be in its handler, and that join leaves no onJoinRoom line from these
    // callbacks.
    InstallHost();
    g_tavlacbInterface.onFrameUpdate = &tavlatest::OnFrameUpdate;
    core.PlayMember(kRouteRoom, "B");
    // The own requests the room relays back take sequence numbers that the
    // jitter buffer waits for; a short wait keeps the tests quick.
    savedGiveUp_ = tavla::CurrentRoomServiceTimings().jitterGiveUp;
    // The timings are reached by reference and outlive the test, so the old value is kept first
    // and TearDown puts it back.
    tavla::CurrentRoomServiceTimings().jitterGiveUp = std::chrono::milliseconds(100);
  }
  void TearDown() override {
    // The modes are set by single tests and cleared here, so a test that stops at a failed ASSERT
    // does not pass them on. The H5 table and the jitter wait are reset after the base TearDown,
    // once the fixture has finished its own work.
    svc->prepareMode = false;
    svc->strictMode = false;
    tavla::DrawManager::setCanvas(false);
    RouteRoomTest::TearDown();
    vantor::SetH5Callbacks(TavlaH5CallbackTable{});
    tavla::CurrentRoomServiceTimings().jitterGiveUp = savedGiveUp_;
  }
  // The initial value matters when SetUp returns early: TearDown still writes this member back,
  // and then it restores 3000 ms rather than an indeterminate number.
  std::chrono::milliseconds savedGiveUp_{3000};

  // Joins room 1000 through joinRoom and waits for the host to hear of it.
  void Join(const char* password = "pw", int role = 2) {
    // Clearing first keeps the onJoinRoom line of an earlier join from ending the wait at once.
    // Any result code ends it, so a refused join returns normally too and the caller has to check
    // the code. Journal lines from before the call are lost.
    Journal::Get().Clear();
    ASSERT_EQ(0, svc->joinRoom(kRouteRoom, password, role));
    ASSERT_TRUE(Journal::Get().WaitFor([](const std::vector<std::string>& lines) {
      for (const auto& l : lines)
        if (l.rfind("onJoinRoom(", 0) == 0) return true;
      return false;
    }));
  }
  // Cuts the description out of the callback line. "onJoinRoom(0,200," is 17 characters and the
  // closing bracket is one more, hence size minus 18: for "onJoinRoom(0,200,{\n})", 21 characters
  // long, it returns the three characters "{\n}". Without a successful join it returns "?", which
  // equals no description.
  std::string JoinJson() {
    for (const auto& l : Journal::Get().Lines())
      if (l.rfind("onJoinRoom(0,200,", 0) == 0) return l.substr(17, l.size() - 18);
    return "?";
  }

  // A stroke of B on board 0, page 1: a horizontal line across the middle.
  TavlaDrawReq Stroke(const std::string& drawId) {
    TavlaDrawReq draw;
    // Calling mutable_head() makes the head present although no field of it is set; a test that
    // dispatches the message directly fills in the user and room itself.
    draw.mutable_head();
    DrawData* d = draw.mutable_data();
    d->set_drawid(drawId);
    d->set_docid(0);
    d->set_pageindex("1");
    d->set_shapetype(1);
    d->set_color(static_cast<int32_t>(tavlatest::kBlack));
    d->set_linesize(6);
    d->set_isfinal(true);
    // Coordinates are a flat list of x, y pairs, so these four numbers are the two points (-0.8,
    // 0) and (0.8, 0). Both lie at height 0, the row that DarkOnMiddleRow counts.
    for (float v : {-0.8f, 0.0f, 0.8f, 0.0f}) d->add_coordinates(v);
    d->set_timestamp(1700000000500);
    return draw;
  }
  // Returns null both for a missing page and for an unknown id. The lock covers the search alone,
  // so the pointer is good only as long as no handler removes the mark; use it when the messages
  // that could do so have been handled.
  tavla::GLDrawData* Mark(const std::string& drawId) {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    tavla::PageInfo* page = mgr->getPageInfo(kRouteRoom, 0, 1);
    if (page == nullptr) return nullptr;
    for (tavla::GLDrawData* m : page->drawDatas)
      if (m->drawId == drawId) return m;
    return nullptr;
  }
  bool WaitMark(const std::string& drawId, bool visible) {
    // Borrows the journal's wait to watch the model: the predicate ignores the lines and looks the
    // mark up afresh each time. A mark that does not exist satisfies neither value of visible, so
    // waiting for false means hidden, not removed.
    return Journal::Get().WaitFor([&](const std::vector<std::string>&) {
      tavla::GLDrawData* m = Mark(drawId);
      return m != nullptr && m->isVisible() == visible;
    });
  }
  int DarkOnMiddleRow() {
    // A new frame is drawn before counting, otherwise the count would describe the board as it was
    // at the previous frame.
    Frame();
    return CountRow(150, [](const tavlatest::Rgba& p) { return p.dark(); });
  }
  // The count runs over everything the server has received, so tests take it before an action and
  // compare with it afterwards.
  size_t Sent(const std::string& name) { return core.ReceivedOf(name).size(); }
  // Returns once every message received so far has been handled: an own
  // general message is handled after them on the same thread.
  void Barrier() {
    // Counts the marker lines instead of waiting for one, since the journal may still hold a
    // "dispatch 35" from SetUp or an earlier barrier and a plain WaitLine would then return at
    // once. Do not clear the journal between the count and the wait.
    auto count = [](const std::vector<std::string>& lines) {
      size_t n = 0;
      for (const auto& l : lines) n += l == "dispatch 35" ? 1 : 0;
      return n;
    };
    const size_t before = count(Journal::Get().Lines());
    ASSERT_EQ(0, svc->sendGeneralMessage("{}", 2));
    ASSERT_TRUE(Journal::Get().WaitFor([&](const std::vector<std::string>& lines) { return count(lines) > before; }));
  }
};

TEST_F(RoomLifecycleTest, JoinAnswerBuildsTheRoomAndItsDescription) {
  RoomRule rule;
  rule.edit = [](google::protobuf::Message& m) {
    auto& resp = static_cast<JoinRoomResp&>(m);
    resp.clear_docdata();
    DocData* d = resp.add_docdata();
    d->set_docid(0);
    // The answer gives document 0 three pages, yet the description expected below lists it with
    // 50: the board's page count does not follow the answer.
    d->set_totalpage(3);
    d = resp.add_docdata();
    d->set_docid(5);
    d->set_filename("b5");
    d->set_totalpage(3);
    d = resp.add_docdata();
    d->set_docid(1001);
    d->set_filename("a.pdf");
    d->set_totalpage(4);
    d = resp.add_docdata();
    // A negative document id is left out; the expected description has only 1001, 5 and 0.
    d->set_docid(-1);
    d->set_totalpage(2);
    resp.set_curdocid(1001);
    resp.set_curpageindex(2);
    resp.clear_curpageposition();
    resp.add_curpageposition(0);
    resp.add_curpageposition(0.5f);
  };
  core.QueueRule("JoinRoomReq", rule);
  // The password has 60 characters, 50 of x and 10 of y. The request must carry the 50 x alone,
  // which shows both the limit and that it is the tail that gets cut.
  Join((std::string(50, 'x') + std::string(10, 'y')).c_str());

  const auto joins = core.ReceivedOf("JoinRoomReq");
  ASSERT_FALSE(joins.empty());
  const auto& req = static_cast<const JoinRoomReq&>(*joins.back().message);
  EXPECT_EQ(0, req.head().reqid());
  EXPECT_EQ(std::string(50, 'x'), req.password());
  EXPECT_EQ(2, req.roleid());
  EXPECT_EQ("app", req.appid());

  // Compared as one text, tabs and line breaks included. Each document reports currentPage 1, even
  // 1001, while the page the room is on appears only as curPage 2; fromX and fromY are the two
  // numbers of curpageposition.
  EXPECT_EQ(
      "{\n\t\"docs\":\t[{\n\t\t\t\"id\":\t1001,\n\t\t\t\"filename\":\t\"a.pdf\",\n\t\t\t\"totalpage\":\t4,\n"
      "\t\t\t\"currentPage\":\t1\n\t\t}, {\n\t\t\t\"id\":\t5,\n\t\t\t\"filename\":\t\"b5\",\n\t\t\t\"totalpage\":\t3,\n"
      "\t\t\t\"currentPage\":\t1\n\t\t}, {\n\t\t\t\"id\":\t0,\n\t\t\t\"filename\":\t\"\",\n\t\t\t\"totalpage\":\t50,\n"
      "\t\t\t\"currentPage\":\t1\n\t\t}],\n\t\"curDocid\":\t1001,\n\t\"curPage\":\t2,\n\t\"fromX\":\t0,\n"
      "\t\"fromY\":\t0.5,\n\t\"curFile\":\t\"a.pdf\"\n}",
      JoinJson())
      << Journal::Get().Dump();
  EXPECT_TRUE(svc->isInRoom());
  EXPECT_EQ(1001, ctx()->docId);
  EXPECT_EQ(2, ctx()->pageId);
  EXPECT_EQ(1, ctx()->m_docImageUseFlag);
  EXPECT_FLOAT_EQ(0.5f, ctx()->docImageY);
  // The download list may hold entries for other documents or earlier joins, so any one matching
  // entry is enough. It has to start at page 2, the page the room is showing, and not at page 1.
  bool asked = false;
  for (const auto& d : tavla::FileService::getInstance()->docDownloads())
    asked |= d.roomId == kRouteRoom && d.docId == 1001 && d.fromPage == 2 && d.type == 1 && d.pageCount == 4;
  EXPECT_TRUE(asked);
}

TEST_F(RoomLifecycleTest, JoinWithoutDocumentsAndFailedJoin) {
  RoomRule bare;
  bare.edit = [](google::protobuf::Message& m) {
    auto& resp = static_cast<JoinRoomResp&>(m);
    resp.clear_docdata();
    resp.set_curdocid(0);
    resp.set_curpageindex(3);
  };
  core.QueueRule("JoinRoomReq", bare);
  Join();
  // With no documents the description is still an object, only an empty one, and the current page
  // is taken from the answer all the same.
  EXPECT_TRUE(Has("onJoinRoom(0,200,{\n})")) << Journal::Get().Dump();
  EXPECT_EQ(0, ctx()->docId);
  EXPECT_EQ(3, ctx()->pageId);

  // The refusal comes while the member is in the room from the join before. The host gets the
  // server's code 7 unchanged with the same empty object, and the state falls back to not in a
  // room.
  RoomRule refuse;
  refuse.kind = RoomRule::Kind::kError;
  refuse.code = 7;
  core.QueueRule("JoinRoomReq", refuse);
  Join();
  EXPECT_TRUE(Has("onJoinRoom(0,7,{\n})")) << Journal::Get().Dump();
  EXPECT_EQ(tavla::kNotInRoom, svc->roomState.load());
}

TEST_F(RoomLifecycleTest, PrepareAndStrictModes) {
  svc->prepareMode = true;
  // Join() is not used here because it waits; looking straight after the call is what shows that
  // the callback was made before joinRoom returned.
  Journal::Get().Clear();
  ASSERT_EQ(0, svc->joinRoom(kRouteRoom, "pw", 1));
  // Made on the caller's thread before joinRoom returned.
  EXPECT_TRUE(Has("onJoinRoom(1,200,)"));
  EXPECT_EQ(0, ctx()->roomId);
  EXPECT_TRUE(svc->isInRoom());
  // Starts at 99 so that the check below can tell "left alone" from "set to 0": in prepare mode
  // createRoom reports success without handing out a request id.
  uint32_t id = 99;
  EXPECT_EQ(0, svc->createRoom(&id, 1, 10, "pw", 1));
  EXPECT_EQ(99u, id);
  svc->prepareMode = false;

  svc->strictMode = true;
  // The state is set by hand to reach both refusals without catching a real join midway: 368130
  // while entering, 368131 when already inside. With strict mode off again, the Join below
  // succeeds although the state still says in a room.
  svc->roomState = tavla::kEnteringRoom;
  EXPECT_EQ(368130, svc->joinRoom(kRouteRoom, "pw", 1));
  EXPECT_EQ(368130, svc->createRoom(&id, 1, 10, "pw", 1));
  svc->roomState = tavla::kInRoom;
  EXPECT_EQ(368131, svc->joinRoom(kRouteRoom, "pw", 1));
  svc->strictMode = false;
  Join();
  EXPECT_TRUE(svc->isInRoom());
}

TEST_F(RoomLifecycleTest, CreateRoomRequestAndAnswer) {
  mgr->setWhiteBoardScale(4.0f / 3.0f);
  // Three values against two: they are paired by position, so role 1 gets 7 and role 2 gets 8, and
  // the third has no partner. That is why two authorities are expected below and role 2 yields 8.
  core.SetRoleAuthorities({1, 2, 3}, {7, 8});
  core.SetNextRoomId(4242);
  svc->localRoleId = 2;
  uint32_t id = 0;
  // Room type 3 is refused locally with 368113, so the server sees a single CreateRoomReq, the one
  // of type 2 that follows.
  EXPECT_EQ(368113, svc->createRoom(&id, 3, 10, "pw", 2));
  Journal::Get().Clear();
  ASSERT_EQ(0, svc->createRoom(&id, 2, 10, "secret", 2));
  ASSERT_TRUE(Journal::Get().WaitLine("onCreateRoom(" + std::to_string(id) + ",200,4242)"));
  const auto creates = core.ReceivedOf("CreateRoomReq");
  ASSERT_EQ(1u, creates.size());
  const auto& req = static_cast<const CreateRoomReq&>(*creates[0].message);
  EXPECT_EQ(CreateRoomReq::ROOM_PERM, req.roomtype());
  EXPECT_EQ("secret", req.password());
  EXPECT_EQ(10, req.memberlimit());
  EXPECT_EQ("app", req.appid());
  EXPECT_EQ(2, req.roleid());
  EXPECT_FLOAT_EQ(1.3333334f, req.wbcreateorscale());
  EXPECT_FALSE(req.has_wbcreateordevice());
  EXPECT_FALSE(req.head().has_roomid());
  // Creating a room does not enter it: the new number becomes the current room id, but the member
  // still has to join.
  EXPECT_FALSE(svc->isInRoom());
  EXPECT_EQ(4242, svc->curRoomId.load());
  EXPECT_EQ(2u, svc->roleAuthorityCount());
  EXPECT_EQ(8u, svc->roleAuthority(2));
}

TEST_F(RoomLifecycleTest, OperationsOutsideARoomAndRelayedRoomChanges) {
  // Only the state is changed; the room number passed below is the right one, so each 368132 comes
  // from the state check.
  svc->roomState = tavla::kNotInRoom;
  uint32_t id = 0;
  EXPECT_EQ(368132, svc->leaveRoom(&id, kRouteRoom));
  EXPECT_EQ(368132, svc->deleteRoom(&id, kRouteRoom));
  EXPECT_EQ(368132, svc->clearRoom(&id, kRouteRoom));
  EXPECT_EQ(368132, svc->getRoomMember(&id, kRouteRoom));
  EXPECT_EQ(368132, svc->changeMemberAuth(&id, kRouteRoom, "B", 1, 4));
  EXPECT_EQ(368132, svc->currentPageDrawingClear(&id, kRouteRoom, "A"));
  EXPECT_EQ(368132, svc->drawUndo(&id, 0));
  EXPECT_EQ(368132, svc->drawRedo(&id));

  // B clears the room: A's boards are emptied and its other documents go.
  Join();
  mgr->NewDoc(kRouteRoom, 1002, 3, "c.pdf", "", "", 1);
  core.PlayRequest(kRouteRoom, "B", Stroke("B-1"));
  // Waits until the stroke is really on the page. Otherwise the null mark after the clear could
  // just mean that the stroke had not arrived yet.
  ASSERT_TRUE(WaitMark("B-1", true));
  ClearRoomReq clear;
  clear.mutable_head();
  core.PlayRequest(kRouteRoom, "B", clear);
  ASSERT_TRUE(Journal::Get().WaitLine("onClearRoomNotify(1000,B)"));
  EXPECT_EQ(nullptr, Mark("B-1"));
  EXPECT_EQ(0, mgr->findDoc(kRouteRoom, 1002));

  // B deletes it.
  DeleteRoomReq del;
  del.mutable_head();
  core.PlayRequest(kRouteRoom, "B", del);
  ASSERT_TRUE(Journal::Get().WaitLine("onDeleteRoomNotify(1000,B)"));
  EXPECT_EQ(tavla::kNotInRoom, svc->roomState.load());

  // Put out by the server.
  core.EnsureRoom(kRouteRoom);
  // Joins again because B's delete has put this member out, and the kick-out has to find it inside
  // a room.
  Join();
  KickoutNotify kick;
  kick.mutable_head()->set_roomid(kRouteRoom);
  kick.set_userid("t-user-1");
  core.Push(kRouteRoom, "t-user-1", kick);
  ASSERT_TRUE(Journal::Get().WaitLine("onKickOutNotify(1000,t-user-1)"));
  // The host is called from within the handler, so its line can appear before the handler is done.
  // The barrier waits for the end before state, keep-alive and room map are examined.
  Barrier();
  EXPECT_EQ(tavla::kNotInRoom, svc->roomState.load());
  EXPECT_FALSE(tavla::TransportService::getInstance()->keepAliveOn());
  {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    EXPECT_EQ(0u, mgr->rooms.count(kRouteRoom));
  }
}

TEST_F(RoomLifecycleTest, LeaveRemovesTheLocalRoomBeforeTheRequest) {
  Join();
  uint32_t id = 0;
  ASSERT_EQ(0, svc->leaveRoom(&id, kRouteRoom)) << Journal::Get().Dump();
  {
    // Checked before waiting for the server, since the local room has to be gone as soon as
    // leaveRoom returns. The lock is needed because message handlers use the same map.
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    EXPECT_EQ(0u, mgr->rooms.count(kRouteRoom));
  }
  EXPECT_FALSE(svc->isInRoom());
  ASSERT_TRUE(core.WaitReceived("LeaveRoomReq", 1));
  EXPECT_EQ(static_cast<int32_t>(id),
            static_cast<const LeaveRoomReq&>(*core.ReceivedOf("LeaveRoomReq")[0].message).head().reqid());
}

TEST_F(RoomLifecycleTest, MembersAndAuthority) {
  Join("pw", 2);
  uint32_t id = 0;
  ASSERT_EQ(0, svc->getRoomMember(&id, kRouteRoom));
  ASSERT_TRUE(Journal::Get().WaitFor([&](const std::vector<std::string>& lines) {
    for (const auto& l : lines)
      if (l.rfind("onGetRoomMember(" + std::to_string(id) + ",200,[", 0) == 0) return true;
    return false;
  }));
  bool listsB = false;
  // Searches for B's entry alone, so neither the order of the members nor who else is listed
  // matters. B was played in without a role and is listed with -1.
  for (const auto& l : Journal::Get().Lines())
    listsB |= l.rfind("onGetRoomMember(", 0) == 0 && l.find("{\"userId\":\"B\",\"roleId\":-1}") != std::string::npos;
  EXPECT_TRUE(listsB) << Journal::Get().Dump();
  RoomRule refuse;
  refuse.kind = RoomRule::Kind::kError;
  refuse.code = 3;
  core.QueueRule("GetRoomMemberReq", refuse);
  ASSERT_EQ(0, svc->getRoomMember(&id, kRouteRoom));
  ASSERT_TRUE(Journal::Get().WaitLine("onGetRoomMember(" + std::to_string(id) + ",3,)"));

  struct Bad {
    int64_t room;
    const char* user;
    uint32_t auth;
  } bad[] = {{kRouteRoom, "B", 0}, {kRouteRoom, "B", 3}, {kRouteRoom, "", 4}, {kRouteRoom, nullptr, 4}, {-1, "B", 4}};
  for (const Bad& b : bad) EXPECT_EQ(368113, svc->changeMemberAuth(&id, b.room, b.user, 1, b.auth));

  // Bit 31 travels as a negative number; the room tells every member, and
  // the own authority follows whatever user the notice names.
  svc->localAuth = 0xFFFFFFFFu;
  ASSERT_EQ(0, svc->changeMemberAuth(&id, kRouteRoom, "B", 0, 0x80000000u));
  ASSERT_TRUE(Journal::Get().WaitLine("onChangeMemberAuthNotify(B,0,-2147483648)"));
  EXPECT_EQ(-2147483648LL,
            static_cast<const AssignMemberAuthReq&>(*core.ReceivedOf("AssignMemberAuthReq")[0].message).auth());
  // Type 0 takes the bit away: 0xFFFFFFFF without 0x80000000 leaves 0x7FFFFFFF.
  EXPECT_EQ(0x7FFFFFFFu, svc->localAuth.load());

  svc->localAuth = 0xFFFFFFFFu;
  AssignMemberAuthNotify notice;
  notice.mutable_head()->set_roomid(kRouteRoom);
  notice.set_userid("C");
  notice.set_roleid(3);
  notice.set_type(false);
  notice.set_auth(4);
  core.Push(kRouteRoom, "t-user-1", notice);
  ASSERT_TRUE(Journal::Get().WaitLine("onChangeMemberAuthNotify(C,0,4)"));
  // 4294967291 is 0xFFFFFFFF without bit 4. The notice names user C and role 3, yet the entry that
  // changes with the own authority is that of role 2, the role joined with.
  EXPECT_EQ(4294967291u, svc->localAuth.load());
  EXPECT_EQ(4294967291u, svc->roleAuthority(2));
  // An unset authority reads as 0, so no bit is taken away and the own value stays, but the host
  // is still told.
  notice.clear_auth();
  notice.set_userid("D");
  core.Push(kRouteRoom, "t-user-1", notice);
  ASSERT_TRUE(Journal::Get().WaitLine("onChangeMemberAuthNotify(D,0,0)"));
  EXPECT_EQ(4294967291u, svc->localAuth.load());
}

TEST_F(RoomLifecycleTest, StrokesUndoRedoAndClearsAcrossMembers) {
  Join();
  ctx()->fixedScale = 0;
  // The empty row is the baseline: dark pixels counted later can then only come from the stroke.
  EXPECT_EQ(0, DarkOnMiddleRow());

  // B's stroke lands on A's page and in A's next frame.
  core.PlayRequest(kRouteRoom, "B", Stroke("1000-0-1-1-B-1"));
  ASSERT_TRUE(WaitMark("1000-0-1-1-B-1", true));
  ASSERT_TRUE(Journal::Get().WaitLine("onDrawNotify()"));
  EXPECT_GT(DarkOnMiddleRow(), 100);

  // A undoes with selection 0: only own strokes count, so nothing is sent.
  const size_t undosBefore = Sent("DrawUndoReq");
  uint32_t id = 0;
  EXPECT_EQ(368126, svc->drawUndo(&id, 0));
  EXPECT_NE(0u, id);
  EXPECT_EQ(368127, svc->drawRedo(&id));

  // B undoes and redoes its stroke.
  DrawUndoReq undo;
  undo.mutable_head();
  undo.set_docid(0);
  undo.set_pageindex(1);
  undo.set_drawid("1000-0-1-1-B-1");
  // The type selects the direction: false undoes and true redoes, which shows in the callback the
  // host gets.
  undo.set_type(false);
  core.PlayRequest(kRouteRoom, "B", undo);
  ASSERT_TRUE(Journal::Get().WaitLine("onDrawUndoNotify(B,1000,0,1)"));
  EXPECT_FALSE(Mark("1000-0-1-1-B-1")->isVisible());
  EXPECT_EQ(0, DarkOnMiddleRow());
  undo.set_type(true);
  core.PlayRequest(kRouteRoom, "B", undo);
  ASSERT_TRUE(Journal::Get().WaitLine("onDrawRedoNotify(B,1000,0,1)"));
  EXPECT_TRUE(Mark("1000-0-1-1-B-1")->isVisible());

  // A notice for page 0 is refused.
  Journal::Get().Clear();
  undo.set_pageindex(0);
  undo.set_type(false);
  core.PlayRequest(kRouteRoom, "B", undo);
  // The refused notice leaves nothing to wait for, so a valid stroke is sent after it. Once that
  // stroke is on the page the notice has been handled, and the missing callback means something.
  core.PlayRequest(kRouteRoom, "B", Stroke("1000-0-1-2-B-1"));
  ASSERT_TRUE(WaitMark("1000-0-1-2-B-1", true));
  EXPECT_FALSE(HasPrefix("onDrawUndoNotify("));
  EXPECT_TRUE(Mark("1000-0-1-1-B-1")->isVisible());

  // A hits B's stroke in delete mode: the room is told.
  const size_t deletesBefore = Sent("TavlaDeleteDrawReq");
  EXPECT_EQ(1, svc->drawDelete(kRouteRoom, 0, 1, "1000-0-1-2-B-1"));
  ASSERT_TRUE(core.WaitReceived("TavlaDeleteDrawReq", deletesBefore + 1));
  const auto& hit = static_cast<const TavlaDeleteDrawReq&>(*core.ReceivedOf("TavlaDeleteDrawReq").back().message);
  EXPECT_EQ(1, hit.type());
  EXPECT_EQ("1000-0-1-2-B-1", hit.drawid());

  // A clears its page: empty at once, the room hears of it, the answer
  // reaches slot 28.
  ASSERT_EQ(0, svc->currentPageDrawingClear(&id, kRouteRoom, "t-user-1"));
  EXPECT_EQ(nullptr, Mark("1000-0-1-1-B-1"));
  EXPECT_EQ(0, DarkOnMiddleRow());
  ASSERT_TRUE(Journal::Get().WaitLine("onCurrentPageDrawingClear(" + std::to_string(id) + ",200,1000)"));
  const auto& clear = static_cast<const TavlaDeleteDrawReq&>(*core.ReceivedOf("TavlaDeleteDrawReq").back().message);
  EXPECT_EQ(2, clear.type());
  EXPECT_FALSE(clear.has_drawid());
  // Compared at this late point so that it covers the refused undo and everything since: none of
  // it may have sent a DrawUndoReq.
  EXPECT_EQ(undosBefore, Sent("DrawUndoReq"));

  // B's deletion of one stroke hides it here.
  core.PlayRequest(kRouteRoom, "B", Stroke("1000-0-1-3-B-1"));
  ASSERT_TRUE(WaitMark("1000-0-1-3-B-1", true));
  TavlaDeleteDrawReq del;
  del.mutable_head();
  del.set_docid(0);
  del.set_pageindex(1);
  del.set_type(1);
  del.set_drawid("1000-0-1-3-B-1");
  core.PlayRequest(kRouteRoom, "B", del);
  ASSERT_TRUE(Journal::Get().WaitFor([&](const std::vector<std::string>&) {
    tavla::GLDrawData* m = Mark("1000-0-1-3-B-1");
    // Either outcome counts as deleted, a mark taken off the page or one kept but hidden.
    return m == nullptr || !m->isVisible();
  }));
}

TEST_F(RoomLifecycleTest, OwnStrokeEchoAndDirectRows) {
  TavlaH5CallbackTable h5{};
  h5.onH5TavlaDataNtf = [](const char* json, int) { Journal::Get().Add("h5 " + S(json)); };
  vantor::SetH5Callbacks(h5);
  Join();
  Journal::Get().Clear();
  // The echo of an own stroke is stored; slot 33 is still called.
  TavlaDrawReq own = Stroke("1000-0-1-9-t-user-1-0");
  own.mutable_head()->set_userid("t-user-1");
  own.mutable_head()->set_roomid(kRouteRoom);
  own.mutable_data()->set_rawstring("{\"h5\":1}");
  // Dispatched directly on the test's thread, so the results can be checked right after the call
  // without waiting.
  svc->dispatchMessage(21, own);
  EXPECT_NE(nullptr, Mark("1000-0-1-9-t-user-1-0"));
  EXPECT_TRUE(Has("onDrawNotify()"));
  EXPECT_TRUE(Has(R"(h5 {"type":"h5_wb","value":"{\"h5\":1}"})"));
  // One for a document not in the model is dropped without a call, its
  // courseware text with it: the H5 side hears only of strokes the board
  // took.
  Journal::Get().Clear();
  own.mutable_data()->set_docid(77);
  own.mutable_data()->set_drawid("x");
  svc->dispatchMessage(21, own);
  EXPECT_FALSE(Has("onDrawNotify()"));
  EXPECT_FALSE(Has(R"(h5 {"type":"h5_wb","value":"{\"h5\":1}"})"));

  TavlaDeleteDrawResp resp;
  resp.mutable_head()->set_reqid(5);
  resp.mutable_head()->set_roomid(kRouteRoom);
  resp.mutable_head()->set_respcode(0);
  svc->dispatchMessage(10, resp);
  EXPECT_TRUE(Has("onCurrentPageDrawingClear(5,200,1000)"));
  Journal::Get().Clear();
  // Without a type the answer is reported as a page clear, with response code 0 turned into 200;
  // with type 1, the deletion of a single stroke, the host must hear nothing.
  resp.set_type(1);
  svc->dispatchMessage(10, resp);
  // rfind returns 0 exactly when the line starts with "dispatch", so the loop demands that nothing
  // but dispatch lines was written; a host callback would fail it and be printed.
  for (const auto& l : Journal::Get().Lines()) EXPECT_EQ(0u, l.rfind("dispatch", 0)) << l;

  EXPECT_EQ(-1, svc->sendGeneralMessage("x", 0));
  EXPECT_EQ(-1, svc->sendGeneralMessage(nullptr, 3));
  uint32_t id = 0;
  EXPECT_EQ(0, svc->scale(&id, 1, 0, 2.0f, 1, 1));
}

TEST_F(RoomLifecycleTest, GeneralMessagesAndDocumentImageMoves) {
  Join();
  Journal::Get().Clear();
  const size_t marksBefore = mgr->getPageInfo(kRouteRoom, 0, 1)->drawDatas.size();
  struct Row {
    const char* sender;
    std::string data;
    bool hostCalled;
    // The rows separate two decisions, calling the host and adding a mark. Text that is not JSON
    // does neither, and neither does an own image message. An image 70000 wide still reaches the
    // host but leaves no mark; only B's 2 by 2 image does both.
    size_t marksAdded;
  } rows[] = {
      {"B", "not json", false, 0},
      {"B", R"({"type":4,"x":1})", true, 0},
      {"t-user-1", R"({"type":3,"fromX":-0.5,"fromY":0.5,"destX":0.5,"destY":-0.5,"imageWidth":2,"imageHeight":2,"imageData":"AAAA"})",
       false, 0},
      {"B", R"({"type":3,"fromX":-0.5,"fromY":0.5,"destX":0.5,"destY":-0.5,"imageWidth":70000,"imageHeight":2,"imageData":"AAAA"})",
       true, 0},
      {"B", R"({"type":3,"fromX":-0.5,"fromY":0.5,"destX":0.5,"destY":-0.5,"imageWidth":2,"imageHeight":2,"imageData":"AAAA"})",
       true, 1},
  };
  size_t expected = marksBefore;
  for (const Row& r : rows) {
    Journal::Get().Clear();
    GeneralMessage gm;
    gm.mutable_head()->set_userid(r.sender);
    gm.mutable_head()->set_roomid(kRouteRoom);
    gm.set_data(r.data);
    svc->dispatchMessage(35, gm);
    EXPECT_EQ(r.hostCalled, Has("onGeneralMessage(" + r.data + ")")) << r.data;
    // The expected count is carried from row to row because marks stay on the page, so a mark
    // added wrongly by one row shows up at that row.
    expected += r.marksAdded;
    EXPECT_EQ(expected, mgr->getPageInfo(kRouteRoom, 0, 1)->drawDatas.size()) << r.data;
  }
  tavla::GLDrawData* image = mgr->getPageInfo(kRouteRoom, 0, 1)->drawDatas.back();
  EXPECT_EQ(tavla::kShapeImage, image->shapeType);
  ASSERT_NE(nullptr, image->texture);
  EXPECT_EQ(2, image->texture->imgWidth);

  // Through the room: B's general message reaches A's host.
  GeneralMessage relayed;
  relayed.mutable_head();
  relayed.set_data(R"({"type":9})");
  core.PlayRequest(kRouteRoom, "B", relayed);
  ASSERT_TRUE(Journal::Get().WaitLine(R"(onGeneralMessage({"type":9}))"));

  tavla::DrawManager::setCanvas(true);
  DocImageMoveReq move;
  move.mutable_head()->set_userid("B");
  move.mutable_head()->set_roomid(kRouteRoom);
  move.set_docid(1001);
  move.set_pageindex(2);
  move.add_coordinates(0);
  // The second coordinate is the vertical offset and comes out as fromy; the text for the host has
  // no field for the first.
  move.add_coordinates(0.25f);
  svc->dispatchMessage(36, move);
  EXPECT_TRUE(Has("onDocImageMoveNotify({\n\t\"id\":\t1001,\n\t\"filename\":\t\"\",\n\t\"pageindex\":\t2,\n"
                  "\t\"totalpage\":\t-1,\n\t\"fromy\":\t0.25\n})"))
      << Journal::Get().Dump();
}

}  // namespace
