// A room server that names page counts no document has: in a share that
// follows its join answer, in the join answer's document list and in a
// conversion notice; and one that relays strokes of millions of
// coordinates. The member refuses each before it makes anything, reports
// it, and stays in the room.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DocInfo.h"
#include "DrawResult.h"
#include "FileService.h"
#include "GLDrawData.h"
#include "RouteFixture.h"
#include "TavlaCallbackInterface.h"
#include "qortest_resident_memory.h"
#include "protocodec/FrameCutter.h"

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

// The peak of resident memory from a start, printed and checked.
class PeakMemory {
 public:
  void Check(const char* what) const { peak_.ExpectWithin(what, 256); }

 private:
  qortest::ResidentPeak peak_;
};

// A pen stroke of `count` coordinates zigzagging over the board.
void Zigzag(DrawData* d, const std::string& drawId, size_t count, bool final) {
  d->set_drawid(drawId);
  d->set_docid(0);
  d->set_pageindex("1");
  d->set_shapetype(tavla::kShapePen);
  d->set_linesize(6);
  d->set_color(0x00ff00ff);
  d->set_isfinal(final);
  d->mutable_coordinates()->Reserve(static_cast<int>(count));
  for (size_t i = 0; i < count; ++i)
    d->add_coordinates(i % 2 == 0 ? -0.9f + 1.8f * static_cast<float>(i % 4000) / 4000 : (i % 4 == 1 ? -0.8f : 0.8f));
}

std::string Varint(uint64_t v) {
  std::string out;
  for (; v >= 0x80; v >>= 7) out += static_cast<char>(v | 0x80);
  return out + static_cast<char>(v);
}

void PutBE32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) *out += static_cast<char>(v >> shift);
}

// A relayed TavlaDrawReq whose stroke carries its coordinates packed, four
// bytes each, as a peer may write them: the most one frame can hold.
std::string PackedStrokeFrame(const TavlaDrawReq& relayed, size_t coordinates) {
  TavlaDrawReq head = relayed;
  DrawData stroke = head.data();
  head.clear_data();
  stroke.clear_coordinates();
  std::string data = stroke.SerializeAsString();
  data += '\x32';  // field 6, length-delimited
  data += Varint(coordinates * 4);
  const size_t at = data.size();
  data.resize(at + coordinates * 4);
  for (size_t i = 0; i < coordinates; ++i) {
    const float v = i % 2 == 0 ? -0.9f + 1.8f * static_cast<float>(i % 4000) / 4000 : (i % 4 == 1 ? -0.8f : 0.8f);
    std::memcpy(&data[at + i * 4], &v, 4);
  }
  std::string body = head.SerializeAsString();
  body += '\x12';  // field 2, length-delimited
  body += Varint(data.size());
  body += data;
  const std::string name = "TavlaDrawReq";
  std::string frame;
  PutBE32(&frame, static_cast<uint32_t>(4 + name.size() + 1 + body.size() + 4));
  PutBE32(&frame, static_cast<uint32_t>(name.size() + 1));
  frame += name;
  frame += '\0';
  frame += body;
  PutBE32(&frame, 1);
  return frame;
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

// One frame of 10 MiB relaying a stroke of 2.6 million coordinates is
// refused before it becomes a mark, and the board is drawn in bounded
// memory; a stroke at the limit is taken and drawn, and what would grow it
// past the limit is refused, the mark keeping what it had.
TEST_F(RogueRoomServerTest, AStrokeOfMillionsOfCoordinatesIsRefusedInBoundedMemory) {
  tavla::DrawManager::setCanvas(true);
  TavlaDrawReq relayed;
  relayed.mutable_head()->set_userid("B");
  relayed.mutable_head()->set_roomid(kRouteRoom);
  relayed.mutable_head()->set_reqid(1);
  Zigzag(relayed.mutable_data(), "1000-0-1-1-B-0", 0, true);
  std::string frame = PackedStrokeFrame(relayed, 2600000);
  ASSERT_LE(frame.size() - 4, static_cast<size_t>(tavla::kMaxFrameLength));
  tavla::PageInfo* page = nullptr;
  {
    PeakMemory memory;
    ASSERT_EQ(1, core.PushRaw(kRouteRoom, frame));
    frame.clear();
    frame.shrink_to_fit();
    ASSERT_TRUE(Journal::Get().WaitLine("dispatch 21 B#1")) << Journal::Get().Dump();
    Barrier();
    Frame();
    memory.Check("a stroke frame of 10 MiB, 2.6 M coordinates");
  }
  {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    page = mgr->getPageInfo(kRouteRoom, 0, 1);
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(nullptr, page->findDrawData("1000-0-1-1-B-0"));
  }

  // At the limit, growing: taken; two coordinates more are refused.
  TavlaDrawReq stroke;
  stroke.mutable_head();
  Zigzag(stroke.mutable_data(), "1000-0-1-2-B-0", tavla::kMaxStrokeCoordinates, false);
  core.PlayRequest(kRouteRoom, "B", stroke, 2);
  Zigzag(stroke.mutable_data(), "1000-0-1-2-B-0", 2, false);
  core.PlayRequest(kRouteRoom, "B", stroke, 3);
  ASSERT_TRUE(Journal::Get().WaitLine("dispatch 21 B#3")) << Journal::Get().Dump();
  Barrier();
  {
    PeakMemory memory;
    const tavlatest::HostFrame& drawn = Frame();
    memory.Check("a stroke of the most coordinates, drawn");
    // The zigzag leaves the corners to the background.
    ASSERT_GE(drawn.rgba.size(), 4u);
    size_t inked = 0;
    for (size_t i = 0; i + 3 < drawn.rgba.size(); i += 4) inked += std::memcmp(&drawn.rgba[i], &drawn.rgba[0], 3) != 0;
    EXPECT_GT(inked, drawn.rgba.size() / 4 / 10);
  }
  std::lock_guard<std::recursive_mutex> hold(mgr->lock);
  const tavla::GLDrawData* mark = page->findDrawData("1000-0-1-2-B-0");
  ASSERT_NE(nullptr, mark);
  EXPECT_EQ(tavla::kMaxStrokeCoordinates, mark->points.size());
  EXPECT_TRUE(svc->isInRoom());
}

// A catch-up answer brings its strokes up to the frame's coordinates; the
// strokes beyond are refused, the ones before kept whole.
TEST_F(RogueRoomServerTest, ACatchUpAnswerBeyondTheFramesCoordinatesIsRefusedPastThem) {
  constexpr size_t kStrokes = tavla::kMaxFrameCoordinates / tavla::kMaxStrokeCoordinates + 2;
  RoomRule rule;
  rule.edit = [](google::protobuf::Message& m) {
    auto& r = static_cast<SyncRoomDataResp&>(m);
    r.clear_data();
    for (size_t i = 0; i < kStrokes; ++i) {
      Zigzag(r.add_data(), "1000-0-1-" + std::to_string(100 + i) + "-B-0", tavla::kMaxStrokeCoordinates, true);
    }
  };
  core.QueueRule("SyncRoomDataReq", rule);
  PeakMemory memory;
  svc->syncRoomData(kRouteRoom, 0, -1, 1, 1);
  ASSERT_TRUE(Journal::Get().WaitLine("dispatch 11")) << Journal::Get().Dump();
  Barrier();
  memory.Check("a catch-up answer past the frame's coordinates");
  std::lock_guard<std::recursive_mutex> hold(mgr->lock);
  tavla::PageInfo* page = mgr->getPageInfo(kRouteRoom, 0, 1);
  ASSERT_NE(nullptr, page);
  size_t kept = 0;
  for (size_t i = 0; i < kStrokes; ++i) {
    const tavla::GLDrawData* mark = page->findDrawData("1000-0-1-" + std::to_string(100 + i) + "-B-0");
    if (mark == nullptr) continue;
    ++kept;
    EXPECT_EQ(tavla::kMaxStrokeCoordinates, mark->points.size());
  }
  EXPECT_EQ(tavla::kMaxFrameCoordinates / tavla::kMaxStrokeCoordinates, kept);
}

}  // namespace
