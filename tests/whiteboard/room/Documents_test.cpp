// Documents and pages on the route path: sharing, removal, page turns,
// whiteboard pages, stroke catch-up, conversion notices and page download
// reports, against the room test server with a played member "B".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocInfo.h"
#include "DrawResult.h"
#include "FileService.h"
#include "PageInfo.h"
#include "RouteFixture.h"
#include "TavlaCallbackInterface.h"

namespace {

using qorpeer::RoomRule;
using tavlatest::Journal;

std::string S(const char* text) { return text != nullptr ? text : "(null)"; }

void InstallHost() {
  auto& cb = g_tavlacbInterface;
  cb.onShareDoc = [](unsigned id, int code, int page, int count) {
    Journal::Get().Add("onShareDoc(" + std::to_string(id) + "," + std::to_string(code) + "," + std::to_string(page) +
                       "," + std::to_string(count) + ")");
  };
  cb.onShareDocNotify = [](int64_t room, int doc, int page, int count, const char* json) {
    Journal::Get().Add("onShareDocNotify(" + std::to_string(room) + "," + std::to_string(doc) + "," +
                       std::to_string(page) + "," + std::to_string(count) + "," + S(json) + ")");
  };
  cb.onRemoveDoc = [](unsigned id, int code) {
    Journal::Get().Add("onRemoveDoc(" + std::to_string(id) + "," + std::to_string(code) + ")");
  };
  cb.onRemoveDocNotify = [](int64_t room, int doc, const char* user) {
    Journal::Get().Add("onRemoveDocNotify(" + std::to_string(room) + "," + std::to_string(doc) + "," + S(user) + ")");
  };
  cb.onGotoPage = [](unsigned id, int code, int page, int count) {
    Journal::Get().Add("onGotoPage(" + std::to_string(id) + "," + std::to_string(code) + "," + std::to_string(page) +
                       "," + std::to_string(count) + ")");
  };
  cb.onGotoPageNotify = [](const char* user, int64_t room, int doc, int page, int count, const char* json) {
    Journal::Get().Add("onGotoPageNotify(" + S(user) + "," + std::to_string(room) + "," + std::to_string(doc) + "," +
                       std::to_string(page) + "," + std::to_string(count) + "," + S(json) + ")");
  };
  cb.onDocConvertNotify = [](unsigned id, int code, int64_t room, int doc, int total, const char* name) {
    Journal::Get().Add("onDocConvertNotify(" + std::to_string(id) + "," + std::to_string(code) + "," +
                       std::to_string(room) + "," + std::to_string(doc) + "," + std::to_string(total) + "," + S(name) +
                       ")");
  };
  cb.onDocPngReady = [](int code, int64_t room, int doc, int count) {
    Journal::Get().Add("onDocPngReady(" + std::to_string(code) + "," + std::to_string(room) + "," +
                       std::to_string(doc) + "," + std::to_string(count) + ")");
  };
}

bool Has(const std::string& line) {
  for (const auto& l : Journal::Get().Lines())
    if (l == line) return true;
  return false;
}

class DocumentsTest : public tavlatest::RouteRoomTest {
 protected:
  void SetUp() override {
    RouteRoomTest::SetUp();
    if (HasFatalFailure()) return;
    Barrier();
    InstallHost();
    core.PlayMember(kRouteRoom, "B");
    savedGiveUp_ = tavla::CurrentRoomServiceTimings().jitterGiveUp;
    tavla::CurrentRoomServiceTimings().jitterGiveUp = std::chrono::milliseconds(100);
    Journal::Get().Clear();
    downloadsBefore_ = tavla::FileService::getInstance()->docDownloads().size();
  }
  size_t downloadsBefore_ = 0;
  void TearDown() override {
    tavla::DrawManager::setCanvas(false);
    RouteRoomTest::TearDown();
    tavla::CurrentRoomServiceTimings().jitterGiveUp = savedGiveUp_;
  }
  std::chrono::milliseconds savedGiveUp_{3000};

  // Returns once every message received so far has been handled.
  void Barrier() {
    auto count = [](const std::vector<std::string>& lines) {
      size_t n = 0;
      for (const auto& l : lines) n += l == "dispatch 35" ? 1 : 0;
      return n;
    };
    const size_t before = count(Journal::Get().Lines());
    ASSERT_EQ(0, svc->sendGeneralMessage("{}", 2));
    ASSERT_TRUE(Journal::Get().WaitFor([&](const std::vector<std::string>& lines) { return count(lines) > before; }));
  }
  template <typename T>
  std::vector<T> SentOf(const std::string& name) {
    std::vector<T> out;
    for (const auto& r : core.ReceivedOf(name)) out.push_back(static_cast<const T&>(*r.message));
    return out;
  }
  bool WaitSent(const std::string& name, size_t n) { return core.WaitReceived(name, n); }
  static size_t Count(const std::string& line) {
    size_t n = 0;
    for (const auto& l : Journal::Get().Lines()) n += l == line ? 1 : 0;
    return n;
  }
  static bool WaitCount(const std::string& line, size_t n) {
    return Journal::Get().WaitFor([&](const std::vector<std::string>& lines) {
      size_t seen = 0;
      for (const auto& l : lines) seen += l == line ? 1 : 0;
      return seen >= n;
    });
  }
  struct ViewOf {
    int64_t room;
    int32_t doc, page;
  };
  ViewOf View() {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    return {ctx()->roomId, ctx()->docId, ctx()->pageId};
  }
  int Pages(int32_t doc) { return mgr->getDocPageCount(kRouteRoom, doc); }
  std::vector<tavla::DocDownload> DownloadsOf(int32_t doc) {
    std::vector<tavla::DocDownload> out;
    const auto all = tavla::FileService::getInstance()->docDownloads();
    for (size_t i = downloadsBefore_; i < all.size(); ++i)
      if (all[i].roomId == kRouteRoom && all[i].docId == doc) out.push_back(all[i]);
    return out;
  }
};

TEST_F(DocumentsTest, SharingTable) {
  uint32_t id = 0;
  mgr->NewDoc(kRouteRoom, 5, 6, "five.pdf", "", "", 4);

  // Room 0 is the current room; page 0 is where the engine holds the document.
  ASSERT_EQ(0, svc->shareDoc(&id, 0, 5, 0));
  ASSERT_TRUE(WaitSent("ShareDocReq", 1));
  auto sent = SentOf<ShareDocReq>("ShareDocReq");
  EXPECT_EQ(kRouteRoom, sent[0].head().roomid());
  EXPECT_EQ(5, sent[0].docid());
  EXPECT_EQ(4, sent[0].pageindex());
  EXPECT_EQ(static_cast<int32_t>(id), sent[0].head().reqid());
  EXPECT_EQ(5, View().doc);
  // The room's answer and notice of that share are handled before the next.
  Barrier();

  // A page above 0 is sent as given.
  ASSERT_EQ(0, svc->shareDoc(&id, kRouteRoom, 0, 3));
  ASSERT_TRUE(WaitSent("ShareDocReq", 2));
  EXPECT_EQ(3, SentOf<ShareDocReq>("ShareDocReq")[1].pageindex());
  EXPECT_EQ(0, View().doc);
  EXPECT_EQ(3, View().page);

  // An unknown document: its request id is spent, nothing goes.
  const uint32_t before = id;
  EXPECT_EQ(tavla::kErrDocNotFound, svc->shareDoc(&id, kRouteRoom, 77, 0));
  EXPECT_EQ(before + 1, id);

  // "000000" is board 0; a new path with no page count gets 200 pages at page 1.
  int doc = -5;
  ASSERT_EQ(0, svc->shareLocalDoc(&id, "000000", 0, 0, 0, &doc));
  EXPECT_EQ(0, doc);
  doc = -5;
  ASSERT_EQ(0, svc->shareLocalDoc(&id, "/tmp/x/new.pdf", 0, 0, 1, &doc));
  EXPECT_GT(doc, 1000);
  EXPECT_EQ(200, Pages(doc));
  ASSERT_TRUE(WaitSent("ShareDocReq", 4));
  sent = SentOf<ShareDocReq>("ShareDocReq");
  EXPECT_EQ(0, sent[2].docid());
  EXPECT_EQ(doc, sent[3].docid());
  EXPECT_EQ(1, sent[3].pageindex());
  EXPECT_EQ("/tmp/x/new.pdf", sent[3].localdocpath());
  EXPECT_EQ(0, sent[3].pagenum());
  EXPECT_EQ(-1, svc->shareLocalDoc(&id, "", 0, 0, 0, &doc));
  EXPECT_EQ(-1, svc->shareLocalDoc(&id, nullptr, 0, 0, 0, &doc));

  // A share answer with page 0 reaches the host as page -1.
  RoomRule rule;
  rule.edit = [](google::protobuf::Message& m) { static_cast<ShareDocResp&>(m).set_pageindex(0); };
  core.QueueRule("ShareDocReq", rule);
  ASSERT_EQ(0, svc->shareDoc(&id, kRouteRoom, 5, 2));
  ASSERT_TRUE(Journal::Get().WaitLine("onShareDoc(" + std::to_string(id) + ",200,-1,6)")) << Journal::Get().Dump();

  svc->roomState = tavla::kNotInRoom;
  EXPECT_EQ(tavla::kErrNotInRoom, svc->shareDoc(&id, kRouteRoom, 5, 2));
  EXPECT_EQ(tavla::kErrNotInRoom, svc->shareLocalDoc(&id, "a", 0, 0, 0, &doc));
  svc->roomState = tavla::kInRoom;
}

TEST_F(DocumentsTest, AnotherMembersShareCreatesShowsAndFetchesTheDocument) {
  tavla::DrawManager::setCanvas(true);
  ShareDocReq share;
  share.mutable_head();
  share.set_docid(1001);
  share.set_pageindex(3);
  share.set_pagenum(9);
  share.set_localdocpath("b.pdf");
  core.PlayRequest(kRouteRoom, "B", share);
  ASSERT_TRUE(Journal::Get().WaitFor([](const std::vector<std::string>& lines) {
    for (const auto& l : lines)
      if (l.rfind("onShareDocNotify(1000,1001,3,-1,", 0) == 0) return true;
    return false;
  })) << Journal::Get().Dump();
  Barrier();
  EXPECT_EQ(9, Pages(1001));
  EXPECT_EQ(1001, View().doc);
  EXPECT_EQ(3, View().page);
  EXPECT_EQ("b.pdf", mgr->findLocalDocFileName(1001));
  const auto downloads = DownloadsOf(1001);
  ASSERT_EQ(1u, downloads.size());
  EXPECT_EQ(3, downloads[0].fromPage);
  EXPECT_EQ(0, downloads[0].type);
  EXPECT_EQ(9, downloads[0].pageCount);
  for (const auto& l : Journal::Get().Lines())
    if (l.rfind("onShareDocNotify(", 0) == 0) {
      EXPECT_NE(std::string::npos, l.find("\"totalpage\":\t-1")) << l;
      EXPECT_NE(std::string::npos, l.find("\"filename\":\t\"b.pdf\"")) << l;
    }
}

TEST_F(DocumentsTest, RemovalNamesTheDocumentToShowNext) {
  uint32_t id = 0;
  mgr->NewDoc(kRouteRoom, 5, 6, "five.pdf", "", "", 2);
  mgr->NewDoc(kRouteRoom, 6, 3, "six.pdf", "", "", 1);
  ASSERT_EQ(0, svc->shareDoc(&id, kRouteRoom, 5, 0));
  ASSERT_TRUE(Journal::Get().WaitLine("onShareDoc(" + std::to_string(id) + ",200,2,6)")) << Journal::Get().Dump();
  ASSERT_EQ(0, svc->shareDoc(&id, kRouteRoom, 6, 0));
  ASSERT_TRUE(Journal::Get().WaitLine("onShareDoc(" + std::to_string(id) + ",200,1,3)")) << Journal::Get().Dump();

  // Another document: only its id goes.
  EXPECT_EQ(tavla::kErrDocNotFound, svc->removeDoc(&id, kRouteRoom, 77));
  mgr->NewDoc(kRouteRoom, 7, 2, "seven.pdf", "", "", 1);
  ASSERT_EQ(0, svc->removeDoc(&id, kRouteRoom, 7));
  ASSERT_TRUE(WaitSent("RemoveShareDocReq", 1));
  auto sent = SentOf<RemoveShareDocReq>("RemoveShareDocReq");
  EXPECT_EQ(7, sent[0].bedeleteddocid());
  EXPECT_FALSE(sent[0].has_beshareddocid());
  ASSERT_TRUE(Journal::Get().WaitLine("onRemoveDoc(" + std::to_string(id) + ",200)"));
  EXPECT_EQ(0, mgr->findDoc(kRouteRoom, 7));

  // The shown document: the previously shared one at its current page.
  ASSERT_EQ(0, svc->removeDoc(&id, kRouteRoom, 6));
  ASSERT_TRUE(WaitSent("RemoveShareDocReq", 2));
  sent = SentOf<RemoveShareDocReq>("RemoveShareDocReq");
  EXPECT_EQ(6, sent[1].bedeleteddocid());
  EXPECT_EQ(5, sent[1].beshareddocid());
  EXPECT_EQ(2, sent[1].pageindex());

  // A removal answer with a time shows the next document.
  RoomRule rule;
  rule.edit = [](google::protobuf::Message& m) {
    auto& r = static_cast<RemoveShareDocResp&>(m);
    r.set_deleteddocid(5);
    r.set_shareddocid(0);
    r.set_timestamp(1);
  };
  core.QueueRule("RemoveShareDocReq", rule);
  ASSERT_EQ(0, svc->removeDoc(&id, kRouteRoom, 5));
  ASSERT_TRUE(Journal::Get().WaitLine("onRemoveDoc(" + std::to_string(id) + ",200)"));
  EXPECT_EQ(0, View().doc);
  EXPECT_EQ(0, mgr->findDoc(kRouteRoom, 5));

  // B removes a document.
  mgr->NewDoc(kRouteRoom, 8, 2, "eight.pdf", "", "", 1);
  RemoveShareDocReq remove;
  remove.mutable_head();
  remove.set_bedeleteddocid(8);
  core.PlayRequest(kRouteRoom, "B", remove);
  ASSERT_TRUE(Journal::Get().WaitLine("onRemoveDocNotify(1000,8,B)")) << Journal::Get().Dump();
  EXPECT_EQ(0, mgr->findDoc(kRouteRoom, 8));
}

TEST_F(DocumentsTest, PageTurnsAndWhiteboardPages) {
  uint32_t id = 0;
  // Board 0 at page 1 of 50.
  EXPECT_EQ(368121, svc->gotoPrevPage(&id));
  EXPECT_EQ(368121, svc->gotoPage(&id, kRouteRoom, 0));
  EXPECT_EQ(368121, svc->gotoPage(&id, kRouteRoom, 51));
  ASSERT_EQ(0, svc->gotoPage(&id, kRouteRoom, 50));
  EXPECT_EQ(50, View().page);  // turned before the request left
  EXPECT_EQ(368121, svc->gotoNextPage(&id));
  ASSERT_TRUE(Journal::Get().WaitLine("onGotoPage(" + std::to_string(id) + ",200,50,50)")) << Journal::Get().Dump();
  // The room's relay of that turn is handled before the next turn.
  ASSERT_TRUE(WaitCount("dispatch 20", 1));
  Barrier();
  ASSERT_EQ(0, svc->gotoPrevPage(&id));
  EXPECT_EQ(49, View().page);
  ASSERT_TRUE(WaitSent("GotoPageReq", 2));
  EXPECT_EQ(49, SentOf<GotoPageReq>("GotoPageReq")[1].pageindex());
  // The room relays both turns back to A as well.
  ASSERT_TRUE(WaitCount("dispatch 20", 2));
  Barrier();

  // A document without pages: 0 and nothing sent.
  mgr->NewDoc(kRouteRoom, 1002, 0, "empty.pdf", "", "", 1);
  mgr->upContextRDP(kRouteRoom, 1002, 1);
  const size_t turns = core.ReceivedOf("GotoPageReq").size();
  EXPECT_EQ(0, svc->gotoNextPage(&id));
  // Whiteboard pages are refused on other documents.
  EXPECT_EQ(1, svc->insertWhiteBoardPage(&id, 1));
  EXPECT_EQ(1, svc->removeWhiteBoardPage(&id, 1));
  mgr->upContextRDP(kRouteRoom, 0, 1);

  // B turns the page: A follows without a callback; with the canvas flag slot 30.
  GotoPageReq turn;
  turn.mutable_head();
  turn.set_docid(0);
  turn.set_pageindex(7);
  const size_t turnsSeen = Count("dispatch 20");
  core.PlayRequest(kRouteRoom, "B", turn);
  ASSERT_TRUE(WaitCount("dispatch 20", turnsSeen + 1));
  Barrier();
  EXPECT_EQ(7, View().page);
  for (const auto& l : Journal::Get().Lines()) EXPECT_EQ(std::string::npos, l.find("onGotoPageNotify")) << l;
  tavla::DrawManager::setCanvas(true);
  turn.set_pageindex(8);
  core.PlayRequest(kRouteRoom, "B", turn);
  ASSERT_TRUE(Journal::Get().WaitFor([](const std::vector<std::string>& lines) {
    for (const auto& l : lines)
      if (l.rfind("onGotoPageNotify(B,1000,0,8,50,", 0) == 0) return true;
    return false;
  })) << Journal::Get().Dump();
  EXPECT_EQ(8, View().page);
  EXPECT_EQ(turns, core.ReceivedOf("GotoPageReq").size());

  // Whiteboard pages of board 0.
  ASSERT_EQ(0, svc->removeWhiteBoardPage(&id, 2));
  EXPECT_EQ(49, Pages(0));
  ASSERT_EQ(0, svc->insertWhiteBoardPage(&id, 3));
  EXPECT_EQ(50, Pages(0));
  ASSERT_TRUE(WaitSent("RemoveWbPageReq", 2));
  const auto wb = SentOf<RemoveWbPageReq>("RemoveWbPageReq");
  EXPECT_EQ(0, wb[0].docid());
  EXPECT_EQ(2, wb[0].handlepage());
  EXPECT_EQ(0, wb[0].handletype());
  EXPECT_EQ(3, wb[1].handlepage());
  EXPECT_EQ(1, wb[1].handletype());

  svc->roomState = tavla::kNotInRoom;
  EXPECT_EQ(tavla::kErrNotInRoom, svc->gotoNextPage(&id));
  EXPECT_EQ(tavla::kErrNotInRoom, svc->insertWhiteBoardPage(&id, 1));
  svc->roomState = tavla::kInRoom;
}

// Another member's inserted or removed whiteboard page reaches this board,
// so a stroke naming a page after it lands on the same page here; the own
// echo, applied before it was sent, is not applied twice.
TEST_F(DocumentsTest, AnotherMembersWhiteboardPagesReachThisBoard) {
  mgr->upContextRDP(kRouteRoom, 0, 1);
  const int before = Pages(0);
  RemoveWbPageReq insert;
  insert.mutable_head();
  insert.set_docid(0);
  insert.set_handlepage(3);
  insert.set_handletype(1);
  const size_t seen = Count("dispatch 39");
  core.PlayRequest(kRouteRoom, "B", insert);
  ASSERT_TRUE(WaitCount("dispatch 39", seen + 1));
  Barrier();
  EXPECT_EQ(before + 1, Pages(0));

  TavlaDrawReq stroke;
  stroke.mutable_head();
  DrawData* data = stroke.mutable_data();
  data->set_drawid("b-on-4");
  data->set_docid(0);
  data->set_pageindex("4");
  data->set_shapetype(1);
  core.PlayRequest(kRouteRoom, "B", stroke);
  ASSERT_TRUE(Journal::Get().WaitFor([](const std::vector<std::string>& lines) {
    for (const auto& l : lines)
      if (l.rfind("dispatch 21 B#", 0) == 0) return true;
    return false;
  })) << Journal::Get().Dump();
  Barrier();
  {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    tavla::PageInfo* page = mgr->getPageInfo(kRouteRoom, 0, 4);
    ASSERT_NE(nullptr, page);
    EXPECT_NE(nullptr, page->findDrawData("b-on-4"));
  }

  uint32_t id = 0;
  const size_t echoes = Count("dispatch 39");
  ASSERT_EQ(0, svc->insertWhiteBoardPage(&id, 2));
  ASSERT_TRUE(WaitCount("dispatch 39", echoes + 1));
  Barrier();
  EXPECT_EQ(before + 2, Pages(0));

  insert.set_handlepage(5);
  insert.set_handletype(0);
  core.PlayRequest(kRouteRoom, "B", insert);
  ASSERT_TRUE(WaitCount("dispatch 39", echoes + 2));
  Barrier();
  EXPECT_EQ(before + 1, Pages(0));
}

TEST_F(DocumentsTest, CatchUpRequestsAndAnswers) {
  // Times: none newer sends nothing; a newer room time asks by time.
  EXPECT_EQ(1, svc->syncDrawData(kRouteRoom, 0, -1, 5, 5));
  EXPECT_EQ(1, svc->syncDrawData(kRouteRoom, 0, -1, 0, 0));
  EXPECT_EQ(1, svc->syncDrawData(kRouteRoom, 0, -1, 1000, 2000));
  ASSERT_TRUE(WaitSent("SyncRoomDataReq", 1));
  Barrier();
  const auto sent = SentOf<SyncRoomDataReq>("SyncRoomDataReq");
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(SyncRoomDataReq::BY_TIMESTAMP, sent[0].synctype());
  EXPECT_EQ(2, sent[0].syncpage());
  EXPECT_EQ(0, sent[0].head().reqid());
  EXPECT_EQ(1000, sent[0].timestamp());

  // An answer: an empty second id is skipped, an entry without ids takes
  // those of the one before, "3" is page 3; respCode 5 adds nothing.
  RoomRule rule;
  rule.edit = [](google::protobuf::Message& m) {
    auto& r = static_cast<SyncRoomDataResp&>(m);
    r.clear_data();
    auto add = [&](const std::string& id, int doc, const char* page) {
      DrawData* d = r.add_data();
      d->set_drawid(id);
      if (doc >= 0) d->set_docid(doc);
      if (page != nullptr) d->set_pageindex(page);
      d->set_shapetype(1);
      d->set_timestamp(3000);
      for (float v : {-0.5f, 0.0f, 0.5f, 0.0f}) d->add_coordinates(v);
    };
    add("s-1", 0, "3");
    add("", 0, "3");
    add("s-2", -1, nullptr);
  };
  core.QueueRule("SyncRoomDataReq", rule);
  RoomRule refused;
  refused.kind = RoomRule::Kind::kError;
  refused.code = 5;
  core.QueueRule("SyncRoomDataReq", refused);
  const size_t answers = Count("dispatch 11");
  svc->syncRoomData(kRouteRoom, 0, -1, 2, 1);
  svc->syncRoomData(kRouteRoom, 0, -1, 2, 1);
  ASSERT_TRUE(WaitCount("dispatch 11", answers + 2));
  Barrier();
  {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    tavla::PageInfo* page = mgr->getPageInfo(kRouteRoom, 0, 3);
    ASSERT_NE(nullptr, page);
    size_t marks = 0;
    for (auto* d : page->drawDatas) marks += d != nullptr ? 1 : 0;
    EXPECT_EQ(2u, marks);
    EXPECT_NE(nullptr, page->findDrawData("s-1"));
    EXPECT_NE(nullptr, page->findDrawData("s-2"));
  }
  std::lock_guard<std::recursive_mutex> hold(mgr->lock);
  EXPECT_EQ(3000u, mgr->getDocTimestamp(kRouteRoom, 0));
}

TEST_F(DocumentsTest, ConversionNoticesAndDownloadReports) {
  // A failed conversion: slots 25 and 21 with its code, no document.
  DocConvertNotify note;
  note.mutable_head()->set_reqid(41);
  note.mutable_head()->set_roomid(kRouteRoom);
  note.set_docid(1500);
  note.set_url("http://x/1500");
  note.set_totalpage(4);
  note.set_filename("c.pdf");
  note.set_userid("B");
  note.set_result(5);
  core.Push(kRouteRoom, "", note);
  ASSERT_TRUE(Journal::Get().WaitLine("onDocConvertNotify(41,5,1000,1500,4,c.pdf)")) << Journal::Get().Dump();
  ASSERT_TRUE(Journal::Get().WaitLine("onDocPngReady(5,1000,1500,4)"));
  EXPECT_EQ(0, mgr->findDoc(kRouteRoom, 1500));

  // B's converted upload: made and fetched without a tag.
  note.set_result(0);
  core.Push(kRouteRoom, "", note);
  ASSERT_TRUE(Journal::Get().WaitLine("onDocConvertNotify(41,200,1000,1500,4,c.pdf)"));
  EXPECT_NE(0, mgr->findDoc(kRouteRoom, 1500));
  const auto downloads = DownloadsOf(1500);
  ASSERT_EQ(1u, downloads.size());
  EXPECT_EQ(0u, downloads[0].tag);
  EXPECT_EQ(1, downloads[0].fromPage);

  // Download reports.
  Journal::Get().Clear();
  tavla::DrawManager::setCanvas(true);
  svc->onDownloadPageStatus(0, kRouteRoom, 1500, 4, 1);
  EXPECT_TRUE(Has("onDocPngReady(200,1000,1500,4)")) << Journal::Get().Dump();
  EXPECT_EQ(1, mgr->isDownloadPages(kRouteRoom, 1500));
  bool canvas = false;
  for (const auto& l : Journal::Get().Lines()) canvas |= l.rfind("onShareDocNotify(1000,1500,", 0) == 0;
  EXPECT_TRUE(canvas) << Journal::Get().Dump();
  svc->onDownloadPageStatus(1, kRouteRoom, 1500, 4, 0);
  EXPECT_TRUE(Has("onDocPngReady(368220,1000,1500,4)"));
  const size_t lines = Journal::Get().Lines().size();
  svc->onDownloadPageStatus(0, kRouteRoom, 4242, 4, 0);
  svc->onDownloadPageStatus(3, kRouteRoom, 1500, 4, 0);
  EXPECT_EQ(lines, Journal::Get().Lines().size());
}

}  // namespace
