// A room server that names page counts no document has: in a share that
// follows its join answer, in the join answer's document list and in a
// conversion notice. The member refuses each before it makes anything,
// reports it, and stays in the room.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "DocInfo.h"
#include "DrawResult.h"
#include "FileService.h"
#include "RouteFixture.h"
#include "TavlaCallbackInterface.h"

namespace {

using qorpeer::RoomRule;
using tavlatest::Journal;

std::string S(const char* text) { return text != nullptr ? text : "(null)"; }

void InstallHost() {
  auto& cb = g_tavlacbInterface;
  cb.onJoinRoom = [](unsigned id, int code, const char* json) {
    Journal::Get().Add("onJoinRoom(" + std::to_string(id) + "," + std::to_string(code) + "," + S(json) + ")");
  };
  cb.onShareDocNotify = [](int64_t room, int doc, int page, int count, const char*) {
    Journal::Get().Add("onShareDocNotify(" + std::to_string(room) + "," + std::to_string(doc) + "," +
                       std::to_string(page) + "," + std::to_string(count) + ")");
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

// Resident memory of this process.
long long RssBytes() {
  long long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

class RogueRoomServerTest : public tavlatest::RouteRoomTest {
 protected:
  void SetUp() override {
    RouteRoomTest::SetUp();
    if (HasFatalFailure()) return;
    Barrier();
    InstallHost();
    core.PlayMember(kRouteRoom, "B");
    savedGiveUp_ = tavla::CurrentRoomServiceTimings().jitterGiveUp;
    tavla::CurrentRoomServiceTimings().jitterGiveUp = std::chrono::milliseconds(100);
    downloadsBefore_ = tavla::FileService::getInstance()->docDownloads().size();
    Journal::Get().Clear();
  }
  void TearDown() override {
    tavla::DrawManager::setCanvas(false);
    RouteRoomTest::TearDown();
    tavla::CurrentRoomServiceTimings().jitterGiveUp = savedGiveUp_;
  }

  // Returns once every message received so far has been handled: an own
  // general message is handled after them on the same thread.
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
  bool WaitPrefix(const std::string& prefix) {
    return Journal::Get().WaitFor([&](const std::vector<std::string>& lines) {
      for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
      return false;
    });
  }
  std::string LineWith(const std::string& prefix) {
    for (const auto& l : Journal::Get().Lines())
      if (l.rfind(prefix, 0) == 0) return l;
    return "";
  }
  int Pages(int32_t doc) { return mgr->getDocPageCount(kRouteRoom, doc); }
  size_t DownloadsOf(int32_t doc) {
    size_t n = 0;
    const auto all = tavla::FileService::getInstance()->docDownloads();
    for (size_t i = downloadsBefore_; i < all.size(); ++i) n += all[i].docId == doc ? 1 : 0;
    return n;
  }

  std::chrono::milliseconds savedGiveUp_{3000};
  size_t downloadsBefore_ = 0;
};

TEST_F(RogueRoomServerTest, AShareOfTwoBillionPagesAfterTheJoinIsRefusedAndTheNextShareWorks) {
  // B shows a document of 2^31-1 pages; as the room relays it (B's id, the
  // room, the relay number) the frame is 45 bytes.
  ShareDocReq share;
  share.mutable_head();
  share.set_docid(1001);
  share.set_pageindex(1);
  share.set_pagenum(INT32_MAX);
  ShareDocReq relayed = share;
  relayed.mutable_head()->set_userid("B");
  relayed.mutable_head()->set_roomid(kRouteRoom);
  relayed.mutable_head()->set_reqid(1);
  EXPECT_EQ(45u, qorpeer::RoomCore::Encode(relayed).size());

  RoomRule rogue;
  rogue.after = [this, share] { core.PlayRequest(kRouteRoom, "B", share); };
  core.QueueRule("JoinRoomReq", rogue);
  const long long before = RssBytes();
  ASSERT_EQ(0, svc->joinRoom(kRouteRoom, "pw", 2));
  ASSERT_TRUE(Journal::Get().WaitLine("onDocPngReady(368121,1000,1001,2147483647)")) << Journal::Get().Dump();
  Barrier();
  EXPECT_EQ(0, LineWith("onJoinRoom(").rfind("onJoinRoom(0,200,", 0)) << Journal::Get().Dump();
  EXPECT_TRUE(svc->isInRoom());
  EXPECT_EQ(0, mgr->findDoc(kRouteRoom, 1001));
  EXPECT_EQ(0u, DownloadsOf(1001));
  EXPECT_LT(RssBytes() - before, 8ll << 20);

  // The next valid share is made, shown and fetched.
  share.set_docid(1002);
  share.set_pageindex(3);
  share.set_pagenum(9);
  share.set_localdocpath("b.pdf");
  tavla::DrawManager::setCanvas(true);  // the join answer cleared it
  core.PlayRequest(kRouteRoom, "B", share);
  ASSERT_TRUE(WaitPrefix("onShareDocNotify(1000,1002,3,")) << Journal::Get().Dump();
  Barrier();
  EXPECT_EQ(9, Pages(1002));
  {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    EXPECT_EQ(1002, ctx()->docId);
    EXPECT_EQ(3, ctx()->pageId);
  }
  EXPECT_EQ(1u, DownloadsOf(1002));
}

TEST_F(RogueRoomServerTest, JoinListsAndConversionNoticesBeyondAnyDocumentAreRefused) {
  RoomRule rule;
  rule.edit = [](google::protobuf::Message& m) {
    auto& resp = static_cast<JoinRoomResp&>(m);
    resp.clear_docdata();
    DocData* d = resp.add_docdata();
    d->set_docid(0);
    d->set_totalpage(50);
    d = resp.add_docdata();
    d->set_docid(1003);
    d->set_filename("big.pdf");
    d->set_totalpage(INT32_MAX);
    d = resp.add_docdata();
    d->set_docid(1004);
    d->set_filename("ok.pdf");
    d->set_totalpage(tavla::kMaxDocPages);
    d = resp.add_docdata();
    d->set_docid(7);
    d->set_totalpage(tavla::kMaxDocPages + 1);
    resp.set_curdocid(1003);
    resp.set_curpageindex(1);
  };
  core.QueueRule("JoinRoomReq", rule);
  ASSERT_EQ(0, svc->joinRoom(kRouteRoom, "pw", 2));
  ASSERT_TRUE(WaitPrefix("onJoinRoom(")) << Journal::Get().Dump();
  const std::string join = LineWith("onJoinRoom(");
  EXPECT_EQ(0u, join.rfind("onJoinRoom(0,200,", 0)) << join;
  EXPECT_EQ(std::string::npos, join.find("big.pdf")) << join;
  EXPECT_NE(std::string::npos, join.find("ok.pdf")) << join;
  EXPECT_TRUE(Journal::Get().WaitLine("onDocPngReady(368121,1000,1003,2147483647)"));
  EXPECT_TRUE(Journal::Get().WaitLine("onDocPngReady(368121,1000,7,10001)"));
  EXPECT_TRUE(svc->isInRoom());
  EXPECT_EQ(0, mgr->findDoc(kRouteRoom, 1003));
  EXPECT_EQ(0, mgr->findDoc(kRouteRoom, 7));
  EXPECT_EQ(0u, DownloadsOf(1003));
  // The largest document there may be is held, its pages made only when
  // asked for.
  EXPECT_EQ(tavla::kMaxDocPages, Pages(1004));
  {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    tavla::DocInfo* doc = mgr->getDocInfo(kRouteRoom, 1004);
    ASSERT_NE(nullptr, doc);
    size_t made = 0;
    for (tavla::PageInfo* p : doc->pages) made += p != nullptr ? 1 : 0;
    EXPECT_EQ(0u, made);
    EXPECT_NE(nullptr, doc->getPageInfo(tavla::kMaxDocPages));
    EXPECT_EQ(nullptr, doc->getPageInfo(tavla::kMaxDocPages + 1));
  }

  DocConvertNotify note;
  note.mutable_head()->set_reqid(41);
  note.mutable_head()->set_roomid(kRouteRoom);
  note.set_docid(1500);
  note.set_url("http://x/1500");
  note.set_totalpage(INT32_MAX);
  note.set_filename("c.pdf");
  note.set_userid("B");
  note.set_result(0);
  core.Push(kRouteRoom, "", note);
  ASSERT_TRUE(Journal::Get().WaitLine("onDocConvertNotify(41,368121,1000,1500,2147483647,c.pdf)"))
      << Journal::Get().Dump();
  EXPECT_TRUE(Journal::Get().WaitLine("onDocPngReady(368121,1000,1500,2147483647)"));
  EXPECT_EQ(0, mgr->findDoc(kRouteRoom, 1500));
  EXPECT_EQ(0u, DownloadsOf(1500));
  EXPECT_TRUE(svc->isInRoom());
}

}  // namespace
