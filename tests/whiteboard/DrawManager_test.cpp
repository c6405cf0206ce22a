/*
 * Tests the engine's render queue, its registry of rooms and documents, and its coordinate
 * conversions. Work posted to the queue runs on the render thread, so the tests park that thread
 * inside a Gate, queue messages behind it, open the gate and call Drain before reading results.
 * Replacing drawFrame with a counter shows how many repaints really ran. The registry and
 * coordinate tests mostly call the engine directly and depend on the room, document and page set
 * in m_Context.
 */
#include "DrawManager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DocInfo.h"
#include "DrawResult.h"
#include "EngineFixture.h"
#include "FileService.h"
#include "GLDrawData.h"
#include "HandleEvent.h"
#include "PageInfo.h"
#include "opengles/ESContext.h"

using namespace std::chrono_literals;
using tavla::RenderMsg;

namespace {

// Holds the render thread inside one message until released.
class Gate {
 public:
  // The returned function keeps a pointer to this Gate, so the Gate must outlive the message that
  // runs it.
  std::function<void()> hold() {
    return [this] {
      std::unique_lock<std::mutex> lock(m_);
      entered_ = true;
      cv_.notify_all();
      // The flag is checked under the lock, so an open() that came earlier isn't missed. Nothing
      // resets the flags, so a Gate works once.
      cv_.wait(lock, [this] { return open_; });
    };
  }
  // After this returns, the holding message has left the queue and is running, and whatever is
  // posted next has to wait behind it.
  void waitEntered() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return entered_; });
  }
  void open() {
    {
      std::lock_guard<std::mutex> lock(m_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false;
  bool open_ = false;
};

class DrawManagerTest : public tavlatest::EngineTest {
 protected:
  RenderMsg Msg(uint8_t type, std::function<void()> fn) {
    RenderMsg m;
    m.msgType = type;
    m.func = std::move(fn);
    return m;
  }
  // Returns once everything queued before it has run.
  void Drain() { ASSERT_EQ(mgr->callRenderSync(tavla::TAVLA_RENDER_BIND, [] {}, false, 30s), 0); }
  // Called from the render thread, hence the lock. The tests read the log after Drain, when the
  // recorded messages have finished.
  void Record(const std::string& what) {
    std::lock_guard<std::mutex> hold(logLock);
    log.push_back(what);
  }

  std::mutex logLock;
  std::vector<std::string> log;
};

TEST_F(DrawManagerTest, RepaintsCollapseIntoOneDraw) {
  std::atomic<int> draws{0};
  mgr->drawFrame = [&draws](ESContext*) { ++draws; };
  mgr->NotifyPaintMessage();  // GL not up: only a warning
  Drain();
  EXPECT_EQ(draws.load(), 0);

  mgr->glInitState = 1;
  Gate gate;
  // With the render thread held, all ten requests meet in the queue. They fold into a single draw,
  // so the count goes from 0 to 1 rather than to 10.
  mgr->postRenderMsg(Msg(tavla::TAVLA_RENDER_BIND, gate.hold()));
  gate.waitEntered();
  for (int i = 0; i < 10; ++i) mgr->NotifyPaintMessage();
  gate.open();
  Drain();
  EXPECT_EQ(draws.load(), 1);

  tavla::DrawManager::setCanvas(true);  // the host draws pages itself
  mgr->NotifyPaintMessage();
  Drain();
  EXPECT_EQ(draws.load(), 1);
  // The setting is static and would otherwise stay on for the tests that follow.
  tavla::DrawManager::setCanvas(false);

  // Only the current page asks for a repaint.
  mgr->m_Context->roomId = 5;
  // The context is on page 1 of board 0, so the request for page 2 draws nothing and the one for
  // page 1 draws once.
  mgr->NotifyPaintMessage(5, 0, 2);
  Drain();
  EXPECT_EQ(draws.load(), 1);
  mgr->NotifyPaintMessage(5, 0, 1);
  Drain();
  EXPECT_EQ(draws.load(), 2);
}

// A downloaded page image repaints only when it is the page on screen.
TEST_F(DrawManagerTest, APageStatusRepaintsOnlyTheCurrentPageOnSuccess) {
  ASSERT_EQ(mgr->NewRoom(5), 1);
  ASSERT_EQ(mgr->NewDoc(5, 2000, 3, "doc.pdf", "", "owner", 1), 1);
  mgr->m_Context->roomId = 5;
  mgr->m_Context->docId = 2000;
  mgr->m_Context->pageId = 2;
  std::atomic<int> draws{0};
  mgr->drawFrame = [&draws](ESContext*) { ++draws; };
  mgr->glInitState = 1;
  // Lets repaints queued by the setup finish before the counter is reset.
  Drain();
  draws = 0;
  struct Case {
    int64_t room;
    int doc, page, status, result, draws;
  };
  const Case cases[] = {
      {5, 2000, 2, tavla::kPageFileSuccess, 1, 1},  // current page downloaded
      {5, 2000, 3, tavla::kPageFileSuccess, 1, 0},  // another page
      {5, 2000, 2, 1, 1, 0},                        // current page failed
      {5, 0, 2, tavla::kPageFileSuccess, 1, 0},     // same page of another document
      {5, 2000, 9, tavla::kPageFileSuccess, 0, 0},  // no such page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.room << " " << c.doc << " " << c.page << " " << c.status);
    draws = 0;
    // The result says whether the page exists, not whether a repaint followed: page 3 gives 1 but
    // no draw, and page 9 gives 0.
    EXPECT_EQ(mgr->setPageInfoStatus(c.room, c.doc, c.page, c.status), c.result);
    Drain();
    EXPECT_EQ(draws.load(), c.draws);
    // Skipped for the row with no such page, where there is no status to read back.
    if (c.result == 1) EXPECT_EQ(mgr->getPageInfo(c.room, c.doc, c.page)->getFileStatus(), c.status);
  }
  mgr->glInitState = 0;
}

TEST_F(DrawManagerTest, QueueOrder) {
  Gate gate;
  mgr->postRenderMsg(Msg(tavla::TAVLA_RENDER_BIND, gate.hold()));
  // Without this wait the first message could run before the others are queued, and the order
  // would depend on timing.
  gate.waitEntered();
  mgr->postRenderMsg(Msg(tavla::TAVLA_RENDER_DRAW, [this] { Record("draw1"); }));
  mgr->postRenderMsg(Msg(tavla::TAVLA_RENDER_RESIZE, [this] { Record("resize"); }));
  mgr->postRenderMsg(Msg(tavla::TAVLA_RENDER_DRAW, [this] { Record("draw2"); }));
  // Goes ahead of all that is still waiting, but not ahead of the gate message that is already
  // running.
  mgr->postRenderMsgFront(Msg(tavla::TAVLA_RENDER_BIND, [this] { Record("bind"); }));
  gate.open();
  Drain();
  // The second draw is missing because the first was still queued when it arrived, and that one
  // repaint serves for both.
  EXPECT_EQ(log, (std::vector<std::string>{"bind", "draw1", "resize"}));
}

TEST_F(DrawManagerTest, ASynchronousRepaintIsNeverFoldedIntoAnother) {
  Gate gate;
  mgr->postRenderMsg(Msg(tavla::TAVLA_RENDER_BIND, gate.hold()));
  gate.waitEntered();
  mgr->postRenderMsg(Msg(tavla::TAVLA_RENDER_DRAW, [this] { Record("draw1"); }));
  std::atomic<int> result{-1};
  std::thread caller([&] {
    result = mgr->callRenderSync(tavla::TAVLA_RENDER_DRAW, [this] { Record("sync"); }, false, std::chrono::seconds(30));
  });
  // Waits until the draw and the synchronous call are both queued; the running gate message no
  // longer counts. Opening the gate earlier could let the first draw finish before there was
  // anything to fold.
  for (bool queued = false; !queued; std::this_thread::yield()) {
    std::lock_guard<std::mutex> hold(mgr->renderMutex);
    queued = mgr->renderMsgs.size() == 2;
  }
  gate.open();
  caller.join();
  EXPECT_EQ(0, result.load());
  Drain();
  EXPECT_EQ(log, (std::vector<std::string>{"draw1", "sync"}));
}

TEST_F(DrawManagerTest, UninitLetsTheRunningItemFinishAndRunsNoMore) {
  Gate gate;
  std::atomic<bool> firstDone{false}, secondRan{false};
  auto hold = gate.hold();
  // Captures locals by reference, which is sound because uninit, joined below, waits for the
  // running item to finish.
  mgr->postRenderMsg(Msg(tavla::TAVLA_RENDER_DRAW, [&] {
    hold();
    firstDone = true;
  }));
  gate.waitEntered();
  mgr->postRenderMsg(Msg(tavla::TAVLA_RENDER_RESIZE, [&] { secondRan = true; }));
  std::thread stopper([this] { mgr->uninit(); });
  // The quit message must be at the front, ahead of the resize, before the gate opens. Otherwise
  // the resize could run first and the check on secondRan would depend on timing.
  for (bool quitQueued = false; !quitQueued; std::this_thread::yield()) {
    std::lock_guard<std::mutex> hold(mgr->renderMutex);
    quitQueued = !mgr->renderMsgs.empty() && mgr->renderMsgs.front().msgType == tavla::TAVLA_MSG_QUIT;
  }
  gate.open();
  stopper.join();
  EXPECT_TRUE(firstDone.load());
  EXPECT_FALSE(secondRan.load());
  EXPECT_EQ(mgr->m_Context, nullptr);
  mgr->init();  // for TearDown
}

TEST_F(DrawManagerTest, SyncCallPastItsWaitReportsTimeOut) {
  Gate slow;
  // The gate keeps the message from finishing, so the 30 ms wait runs out while the message itself
  // goes on.
  EXPECT_EQ(mgr->callRenderSync(tavla::TAVLA_RENDER_RESIZE, slow.hold(), false, 30ms), tavla::kErrTimeOut);
  slow.open();
  Drain();  // the late call has now signalled its own event
  Gate slower;
  EXPECT_EQ(mgr->callRenderSync(tavla::TAVLA_RENDER_RESIZE, slower.hold(), false, 30ms), tavla::kErrTimeOut);
  slower.open();
  // No Drain comes before this call, so the late message may still be finishing. Its completion
  // must not be taken for the result of this one.
  EXPECT_EQ(mgr->callRenderSync(tavla::TAVLA_RENDER_BIND, [] {}, true, 30s), 0);
}

TEST_F(DrawManagerTest, Registry) {
  ASSERT_EQ(mgr->NewRoom(7), 1);
  ASSERT_EQ(mgr->NewRoom(7), 1);  // kept as it is
  // The result is 1 when the document is made and 0 when the id is taken, in which case the first
  // document stays as it was: 3 pages, not 9.
  EXPECT_EQ(mgr->NewDoc(7, 2000, 3, "a.pdf", "http://h/a", "u2", 1), 1);
  EXPECT_EQ(mgr->NewDoc(7, 2000, 9, "b.pdf", "", "", 1), 0);
  EXPECT_EQ(mgr->getDocPageCount(7, 2000), 3);
  // Board 0 came with the room, so this succeeds without changing its 50 pages.
  EXPECT_EQ(mgr->NewDoc(7, 0, 3, "", "", "", 1), 1);
  EXPECT_EQ(mgr->getDocPageCount(7, 0), 50);
  // Room 8 doesn't exist, and NewDoc doesn't create it.
  EXPECT_EQ(mgr->NewDoc(8, 5, 3, "", "", "", 1), 0);
  EXPECT_EQ(mgr->NewDoc(7, 5, 2, "", "", "", 1), 1);
  EXPECT_EQ(mgr->findDoc(7, 5), 1);
  EXPECT_EQ(mgr->findDoc(7, 6), 0);
  EXPECT_EQ(mgr->findDoc(8, 0), 0);
  EXPECT_TRUE(tavla::DrawManager::isWhiteBoardDoc(1000));
  EXPECT_FALSE(tavla::DrawManager::isWhiteBoardDoc(1001));

  // clearRoom: boards keep their pages without marks, other documents go.
  mgr->getPageInfo(7, 0, 1)->append(new tavla::GLDrawData(), true);
  mgr->getPageInfo(7, 5, 2)->append(new tavla::GLDrawData(), true);
  std::atomic<int> draws{0};
  mgr->drawFrame = [&draws](ESContext*) { ++draws; };
  mgr->glInitState = 1;
  EXPECT_EQ(mgr->clearRoom(7), 0);
  Drain();
  // Clearing two boards and dropping a document leads to a single repaint.
  EXPECT_EQ(draws.load(), 1);
  EXPECT_EQ(mgr->getDocPageCount(7, 5), 2);
  EXPECT_TRUE(mgr->getPageInfo(7, 0, 1)->drawDatas.empty());
  EXPECT_TRUE(mgr->getPageInfo(7, 5, 2)->drawDatas.empty());
  EXPECT_EQ(mgr->findDoc(7, 2000), 0);
  EXPECT_EQ(mgr->clearRoom(8), tavla::kErrRoomNotFound);

  EXPECT_EQ(mgr->removeDoc(8, 5), tavla::kErrRoomNotFound);
  EXPECT_EQ(mgr->removeDoc(7, 6), tavla::kErrDocNotFound);
  EXPECT_EQ(mgr->removeDoc(7, 5), 0);

  auto* own = new tavla::RoomInfo(-2);
  // Here 0 means the engine took the room and 1 means the id exists, the reverse of NewRoom. The
  // refused twin still belongs to the caller, while the accepted room must not be deleted here.
  EXPECT_EQ(mgr->addRoomInfo(own), 0);
  auto* twin = new tavla::RoomInfo(-2);
  EXPECT_EQ(mgr->addRoomInfo(twin), 1);
  delete twin;
  EXPECT_EQ(mgr->removeRoom(-2), 0);
  EXPECT_EQ(mgr->findDoc(-2, 0), 0);
}

TEST_F(DrawManagerTest, LastSharedDocument) {
  mgr->NewRoom(3);
  mgr->m_Context->roomId = 3;
  mgr->NewDoc(3, 10, 1, "", "", "", 1);
  mgr->NewDoc(3, 30, 1, "", "", "", 1);
  // Document 20 is recorded as shared but never created. With 30 removed as well, the search goes
  // back past 30 and 20 and stops at 10.
  for (int doc : {10, 20, 30}) mgr->addHandleEvent(tavla::HandleEvent::shareRecord(doc));
  mgr->addHandleEvent(new tavla::HandleEvent(2, nullptr));  // not a share record
  mgr->removeDoc(3, 30);
  EXPECT_EQ(mgr->getLastShareDoc(30), 10);
  std::vector<int> left;
  for (const auto& e : mgr->m_Context->handleEvents)
    if (e->type == tavla::kHandleEventShare) left.push_back(e->docId());
  // The records passed over on the way are dropped, while the one that gave the answer stays.
  EXPECT_EQ(left, std::vector<int>{10});

  mgr->removeDoc(3, 10);
  EXPECT_EQ(mgr->getLastShareDoc(10), 0);  // nothing left: the board
  // What remains is the record for 10 and the event that isn't a share record. A search that finds
  // nothing leaves the list alone.
  EXPECT_EQ(mgr->m_Context->handleEvents.size(), 2u);  // unchanged without an answer
}

TEST_F(DrawManagerTest, Coordinates) {
  mgr->esContext->width = 800;
  mgr->esContext->height = 600;
  auto& ctx = *mgr->m_Context;
  // The page covers rows 100 to 500 of an 800 x 600 surface. Page coordinates run from -1 to 1
  // with y pointing up, so screen (400, 300) gives y = 1 - 2 * (300 - 100) / 400 = 0.
  ctx.pageViewX = 0;
  ctx.pageViewY = 100;
  ctx.pageViewWidth = 800;
  ctx.pageViewHeight = 400;

  float x = 400, y = 300;
  mgr->screenToPage(x, y);
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(y, 0);
  x = 0, y = 100;
  mgr->screenToPage(x, y);
  EXPECT_FLOAT_EQ(x, -1);
  EXPECT_FLOAT_EQ(y, 1);
  float back[] = {-1, 1, 0, 0};
  // The count is the number of floats, not of points: 4 here means two x, y pairs.
  mgr->pageToScreen(back, 4);
  EXPECT_EQ((std::vector<float>(back, back + 4)), (std::vector<float>{0, 100, 400, 300}));
  std::vector<float> mark{1, -1};
  float out[2];
  mgr->pageVectorToScreen(mark, out);
  EXPECT_EQ((std::vector<float>(out, out + 2)), (std::vector<float>{800, 500}));

  EXPECT_TRUE(mgr->isPointOnPage(400, 300));
  // The left and top borders themselves don't count as on the page; one pixel further in, at (1,
  // 101), does.
  EXPECT_FALSE(mgr->isPointOnPage(0, 300));    // left edge
  EXPECT_FALSE(mgr->isPointOnPage(400, 100));  // top edge
  EXPECT_TRUE(mgr->isPointOnPage(1, 101));
  EXPECT_FALSE(mgr->isPointOnPage(400, 550));  // below the page

  float gl[] = {400, 300, 0, 0};
  // Measures against the whole surface rather than the page view; the centre agrees here because
  // the page is centred.
  mgr->screenToGL(gl, 4);
  EXPECT_EQ((std::vector<float>(gl, gl + 4)), (std::vector<float>{0, 0, -1, 1}));
  float toGL[] = {-1, 1};
  mgr->pageToGL(toGL, 2);
  EXPECT_FLOAT_EQ(toGL[0], -1);
  // The page's top edge is at row 100 of 600, so page y = 1 becomes about 0.667 on the surface.
  EXPECT_FLOAT_EQ(toGL[1], 1 - 2 * 100.0f / 600);

  // Boards keep marks over the whole surface, documents over the page view.
  float board[] = {0, 100};
  // The same point gives about 0.667 on a board and 1 in a document, because docId selects which
  // area is the reference.
  mgr->screenToDraw(board, 2);
  EXPECT_FLOAT_EQ(board[1], 1 - 2 * 100.0f / 600);
  ctx.docId = 2000;
  float doc[] = {0, 100};
  mgr->screenToDraw(doc, 2);
  EXPECT_FLOAT_EQ(doc[1], 1);
  ctx.docId = 0;

  // With no surface width there is nothing to divide by, and the values come back unchanged.
  mgr->esContext->width = 0;
  float idle[] = {0.5f, 0.5f};
  mgr->pageToGL(idle, 2);
  EXPECT_EQ((std::vector<float>(idle, idle + 2)), (std::vector<float>{0.5f, 0.5f}));
}

TEST_F(DrawManagerTest, Lookups) {
  EXPECT_EQ(mgr->getPageInfo(99, 0, 1), nullptr);
  EXPECT_EQ(mgr->getCurrentPageInfo(), nullptr);
  EXPECT_EQ(mgr->checkPageFileReady(), 0);
  // Without a current room there is no page to draw on, and the id is empty.
  EXPECT_EQ(mgr->newDrawId("t-user-1"), "");

  mgr->NewRoom(4);
  mgr->m_Context->roomId = 4;
  EXPECT_EQ(mgr->checkPageFileReady(), 1);  // boards are always ready
  // The id starts with room 4, document 0 and page 1, and the text passed in follows further on.
  EXPECT_EQ(mgr->newDrawId("t-user-1"), "4-0-1-1-t-user-1-1700000000");
  EXPECT_EQ(mgr->getDocCurrentPage(0), 1);
  // Document 77 doesn't exist, and the answer is page 1 rather than an error.
  EXPECT_EQ(mgr->getDocCurrentPage(77), 1);

  mgr->NewDoc(4, 2000, 3, "f.pdf", "", "", 2);
  EXPECT_EQ(mgr->getDocCurrentPage(2000), 2);
  EXPECT_EQ(mgr->isDownloadPages(4, 2000), 0);
  EXPECT_EQ(mgr->isDownloadPages(4, 2001), 0);
  mgr->m_strLocalImagePath = "/tmp/pages";
  EXPECT_EQ(mgr->isDownloadPages(4, 2001), 1);
  mgr->m_strLocalImagePath.clear();
  {
    // Held while the pointer from getDocInfo is in use. The mutex is recursive, so engine calls
    // that take it again on this thread don't deadlock.
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    mgr->getDocInfo(4, 2000)->setNewTimestamp(77);
    EXPECT_EQ(mgr->getDocTimestamp(4, 2000), 77u);
    EXPECT_EQ(mgr->getDocTimestamp(4, 2001), 0u);
  }

  // A page whose download failed starts one new download and is not ready.
  mgr->m_Context->docId = 2000;
  mgr->m_Context->pageId = 2;
  tavla::PageInfo* page = mgr->getCurrentPageInfo();
  ASSERT_NE(page, nullptr);
  page->setFileStatus(tavla::kPageFileFailed);
  // The list belongs to a singleton and may hold downloads from earlier tests, so the checks
  // compare against this size.
  const size_t before = tavla::FileService::getInstance()->startedDownloads().size();
  EXPECT_EQ(mgr->checkPageFileReady(), 0);
  const auto downloads = tavla::FileService::getInstance()->startedDownloads();
  ASSERT_EQ(downloads.size(), before + 1);
  // The name is built from room 4, document 2000 and page 2.
  EXPECT_EQ(downloads.back().fileName, "4-2000_2.png");
  EXPECT_EQ(downloads.back().fileType, 1);
  // That download fails here, on its own thread, at any moment (no server):
  // a page still loading is not ready either, and starts nothing more.
  const auto end = std::chrono::steady_clock::now() + 30s;  // only a failing test waits this long
  // The transfer has to end before the status is set by hand below, or its failure could overwrite
  // that status.
  while (tavla::FileService::getInstance()->runningTransfers() != 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(0, tavla::FileService::getInstance()->runningTransfers());
  page->setFileStatus(tavla::kPageFileLoading);
  EXPECT_EQ(mgr->checkPageFileReady(), 0);
  EXPECT_EQ(tavla::FileService::getInstance()->startedDownloads().size(), before + 1);
  page->setFileStatus(tavla::kPageFileSuccess);
  EXPECT_EQ(mgr->checkPageFileReady(), 1);

  EXPECT_TRUE(tavla::IsGLNotInit());
  mgr->glInitState = 1;
  EXPECT_FALSE(tavla::IsGLNotInit());
}

TEST_F(DrawManagerTest, BoardViewFollowsTheCurrentRoom) {
  mgr->NewRoom(6);
  mgr->m_Context->roomId = 6;
  mgr->setCurrentDocBoardView(100, 0, 800, 600);
  int x, y, w, h;
  // Page 50 is the board's last page and isn't the current one, so this shows that the view port
  // applies to the whole board.
  mgr->getPageInfo(6, 0, 50)->getViewPort(x, y, w, h);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{100, 0, 800, 600}));
  mgr->setWBViewClearcolor(true);
  EXPECT_EQ(mgr->m_Context->isClearColor, 1);
  mgr->m_Context->drawStatus = tavla::DRAW_STATUS_LASER;
  EXPECT_TRUE(mgr->isLaserStatus());
}

}  // namespace
