/*
 * Exercises one page of marks: merging arriving pieces by drawId, undo and redo, moving and
 * hiding, viewport placement, id making, and the host notice sent while no surface is bound. Marks
 * are built on the heap and handed to append, after which the tests look at them through drawDatas
 * and drawIndex. Most results depend on state outside the page, namely the manager's
 * serverVersion, its m_Context and the surface size, so tests set these before the call under
 * test. The notice test also runs the host hook on other threads and holds it there with a
 * condition variable.
 */
#include "PageInfo.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "EngineFixture.h"
#include "GLDrawData.h"
#include "opengles/ESContext.h"

using tavla::GLDrawData;
using tavla::PageInfo;

namespace {

// Marks of the local user "t-user-1" and of another user "u2".
const char* const kMine = "9-0-1-1-t-user-1-1700000000";
const char* const kTheirs = "9-0-1-1-u2-1700000000";

// The caller hands the returned object to append and does not free it. A text mark gets an empty
// fontInfo at once, because Text below writes through that pointer.
GLDrawData* Mark(const std::string& drawId, int shape, std::vector<float> points, bool isFinal = false) {
  auto* m = new GLDrawData();
  m->drawId = drawId;
  m->shapeType = shape;
  m->points = std::move(points);
  m->isFinal = isFinal ? 1 : 0;
  if (shape == tavla::kShapeText) m->fontInfo = new tavla::GLFontInfo();
  return m;
}

GLDrawData* Text(const std::string& drawId, const std::string& text, std::vector<float> points) {
  GLDrawData* m = Mark(drawId, tavla::kShapeText, std::move(points), true);
  m->fontInfo->fontText = text;
  m->fontInfo->fontType = "f.ttf";
  return m;
}

class PageInfoTest : public tavlatest::EngineTest {};

// Two marks with one drawId are appended in turn and the single remaining entry is compared. The
// outcome depends on the shape of the arriving mark, on whether it is local, on who owns the id
// and on whether a server version is known.
TEST_F(PageInfoTest, MergeRules) {
  struct Case {
    const char* what;
    std::string serverVersion;
    std::function<GLDrawData*()> first;   // already on the page
    bool firstLocal;
    std::function<GLDrawData*()> second;  // arriving with the same drawId
    bool secondLocal;
    std::vector<float> points;            // of the first entry afterwards
    int isShow, isSynced, isFinal;
  };
  // The final piece of another user's pen shows why the version matters. Without one it carries
  // the whole stroke, so {0,0,1,1} followed by {0,0,1,1,2,2} must end as six values, not ten. With
  // "2.1" it carries just the rest, so {0,0} and {3,3} are joined.
  const Case cases[] = {
      {"foreign partial pen, then partial: points appended", "",
       [] { return Mark(kTheirs, 1, {0, 0}); }, false, [] { return Mark(kTheirs, 1, {1, 1}); }, false,
       {0, 0, 1, 1}, 1, 1, 0},
      {"foreign pen final without server version: whole stroke replaces and completes it", "",
       [] { return Mark(kTheirs, 1, {0, 0, 1, 1}); }, false,
       [] { return Mark(kTheirs, 1, {0, 0, 1, 1, 2, 2}, true); }, false, {0, 0, 1, 1, 2, 2}, 1, 1, 1},
      {"foreign pen with server version: final appended", "2.1",
       [] { return Mark(kTheirs, 1, {0, 0}); }, false, [] { return Mark(kTheirs, 1, {3, 3}, true); }, false,
       {0, 0, 3, 3}, 1, 1, 1},
      {"foreign pen with server version: nothing after final", "2.1",
       [] { return Mark(kTheirs, 1, {0, 0}, true); }, false, [] { return Mark(kTheirs, 1, {3, 3}); }, false,
       {0, 0}, 1, 1, 1},
      {"own pen echo changes nothing", "",
       [] { return Mark(kMine, 1, {0, 0, 1, 1}); }, true, [] { return Mark(kMine, 1, {5, 5}, true); }, false,
       {0, 0, 1, 1}, 1, 0, 0},
      {"own local pen grows", "",
       [] { return Mark(kMine, 1, {0, 0}); }, true, [] { return Mark(kMine, 1, {1, 1}, true); }, true,
       {0, 0, 1, 1}, 1, 0, 1},
      {"own rectangle echo only marks it synced", "",
       [] { return Mark(kMine, 3, {0, 0, 1, 1}, true); }, true,
       [] { return Mark(kMine, 3, {5, 5, 6, 6}, true); }, false, {0, 0, 1, 1}, 1, 1, 1},
      {"foreign rectangle update replaces points", "",
       [] { return Mark(kTheirs, 3, {0, 0, 1, 1}); }, false, [] { return Mark(kTheirs, 3, {0, 0, 2, 2}); },
       false, {0, 0, 2, 2}, 1, 1, 0},
      {"foreign rectangle's final update completes it", "",
       [] { return Mark(kTheirs, 3, {0, 0, 1, 1}); }, false, [] { return Mark(kTheirs, 3, {0, 0, 3, 3}, true); },
       false, {0, 0, 3, 3}, 1, 1, 1},
      {"laser moves while partial", "",
       [] { return Mark(kTheirs, 12, {0, 0}); }, false, [] { return Mark(kTheirs, 12, {0.5f, 0.5f}); }, false,
       {0.5f, 0.5f}, 1, 1, 0},
      {"a pen piece for a stored rectangle merges as pen: appended", "",
       [] { return Mark(kMine, 3, {0, 0, 1, 1}); }, true, [] { return Mark(kMine, 1, {2, 2}, true); }, true,
       {0, 0, 1, 1, 2, 2}, 1, 0, 1},
      {"a final laser for a stored pen merges as laser: hidden", "",
       [] { return Mark(kTheirs, 1, {0, 0}); }, false, [] { return Mark(kTheirs, 12, {1, 1}, true); }, false,
       {1, 1}, 0, 1, 0},
      {"laser final hides it", "",
       [] { return Mark(kTheirs, 12, {0, 0}); }, false, [] { return Mark(kTheirs, 12, {1, 1}, true); }, false,
       {1, 1}, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The version lives on the shared manager, so it is set for every case, including back to
    // empty after a "2.1" case.
    mgr->serverVersion = c.serverVersion;
    PageInfo page(1);
    EXPECT_EQ(page.append(c.first(), c.firstLocal), 1);
    // The result is 1 even when the piece is merged or has no effect, as with the echo of an own
    // pen stroke.
    EXPECT_EQ(page.append(c.second(), c.secondLocal), 1);
    // Stops the test before drawDatas[0] is read if the pieces were not merged into one entry.
    ASSERT_EQ(page.drawDatas.size(), 1u);
    const GLDrawData* e = page.drawDatas[0];
    EXPECT_EQ(e->points, c.points);
    EXPECT_EQ(e->isShow, c.isShow);
    EXPECT_EQ(e->isSynced, c.isSynced);
    EXPECT_EQ(e->isFinal, c.isFinal);
  }
}

TEST_F(PageInfoTest, TextMergeAndResentMark) {
  PageInfo page(1);
  page.append(Text(kTheirs, "hello", {0, 0}), false);
  page.append(Text(kTheirs, "hello", {0.5f, 0.5f}), false);
  // isChanged follows the text, not the position: the same "hello" at a new place moves the mark
  // but leaves the flag at 0.
  EXPECT_EQ(page.drawDatas[0]->fontInfo->isChanged, 0);
  EXPECT_EQ(page.drawDatas[0]->points, (std::vector<float>{0.5f, 0.5f}));
  page.append(Text(kTheirs, "world", {0.5f, 0.5f}), false);
  EXPECT_EQ(page.drawDatas[0]->fontInfo->isChanged, 1);
  EXPECT_EQ(page.drawDatas[0]->fontInfo->fontText, "world");

  // A mark re-sent offline receiving the server's copy: old entry hidden,
  // the copy appended at the end and indexed.
  GLDrawData* resent = Mark(kMine, 3, {0, 0, 1, 1}, true);
  resent->resendState = 1;
  page.append(resent, true);
  // A different id puts another mark between the re-sent one and its copy, so the copy must land
  // at index 3 and cannot be mistaken for one placed right after index 1.
  page.append(Mark(kTheirs + std::string("x"), 1, {0, 0}), false);
  page.append(Mark(kMine, 3, {0, 0, 1, 1}, true), false);
  ASSERT_EQ(page.drawDatas.size(), 4u);
  EXPECT_EQ(page.drawDatas[1]->isShow, 0);
  EXPECT_EQ(page.drawDatas[3]->isShow, 1);
  EXPECT_EQ(page.drawDatas[3]->isSynced, 1);
  // The index has to point at the copy, or later lookups by this id would reach the hidden entry.
  EXPECT_EQ(page.drawIndex[kMine], 3);
}

TEST_F(PageInfoTest, UndoRedoSequences) {
  const std::string a = "9-0-1-1-t-user-1-1";
  const std::string b = "9-0-1-2-t-user-1-2";
  PageInfo page(1);
  page.append(Mark(a, 1, {0, 0}, true), true);
  page.append(Mark(b, 1, {0, 0}, true), true);

  std::string id;
  // The id is an output: undo writes into it which mark was hidden, newest first, or empties it
  // when none is left.
  page.setDataUndo(id, false);
  EXPECT_EQ(id, b);
  page.setDataUndo(id, false);
  EXPECT_EQ(id, a);
  page.setDataUndo(id, false);
  EXPECT_EQ(id, "");  // nothing of mine left
  page.bCanRedo = 1;

  // Redo brings marks back in the opposite order of undo. It returns 0 while more can be redone (b
  // is still hidden), 1 for the last one, and -1 when there is nothing to redo.
  EXPECT_EQ(page.setDataRedo(id), 0);
  EXPECT_EQ(id, a);
  EXPECT_EQ(page.setDataRedo(id), 1);
  EXPECT_EQ(id, b);
  EXPECT_EQ(page.setDataRedo(id), -1);
  EXPECT_EQ(id, b);  // left untouched

  // A new mark after an undo makes the undone one permanently hidden.
  page.setDataUndo(id, false);
  ASSERT_EQ(id, b);
  page.bCanRedo = 1;
  // The append happens while bCanRedo is 1, and that is what ends the chance to redo b. The redo
  // below must then give -1 although b is still hidden.
  page.append(Mark("9-0-1-3-t-user-1-3", 1, {0, 0}, true), true);
  page.bCanRedo = 0;
  EXPECT_EQ(page.drawDatas[1]->isShow, 0);
  EXPECT_EQ(page.setDataRedo(id), -1);
}

TEST_F(PageInfoTest, UndoSkipsOthersUnlessAnyUser) {
  PageInfo page(1);
  page.append(Mark("9-0-1-1-t-user-1-1", 1, {0, 0}, true), true);
  page.append(Mark(kTheirs, 1, {0, 0}, true), false);
  page.append(Mark("9-0-1-4-u3-1", 1, {0, 0}, true), false);
  // Hides the newest mark, so that undo for any user has to pass over it and reach the one before.
  page.hideDrawData("9-0-1-4-u3-1");
  std::string id;
  page.setDataUndo(id, false);
  EXPECT_EQ(id, "9-0-1-1-t-user-1-1");
  // With true the ownership test is dropped. The own mark is already hidden by the call above,
  // leaving u2's mark as the last visible one.
  page.setDataUndo(id, true);
  EXPECT_EQ(id, kTheirs);  // the last visible mark, whoever drew it
}

TEST_F(PageInfoTest, MovesHideAndShow) {
  PageInfo page(1);
  page.append(Mark("pen", 1, {0, 0, 0.5f, 0.5f}), true);
  page.append(Mark("rect", 3, {0, 0, 0.5f, 0.5f, 9, 9}), true);
  // Points are stored as x, y pairs, and the short form of move adds the offset to all of them:
  // (0.5, 0.5) becomes (0.75, 0.25).
  EXPECT_EQ(page.move("pen", 0.25f, -0.25f), 1);
  EXPECT_EQ(page.drawDatas[0]->points, (std::vector<float>{0.25f, -0.25f, 0.75f, 0.25f}));
  // For the rectangle the first two points shift by 0.5 in x and y, while the extra pair 9, 9
  // stays, showing that later points are left alone.
  EXPECT_EQ(page.move("rect", 0, 0, 0.5f, 0.5f), 1);
  EXPECT_EQ(page.drawDatas[1]->points, (std::vector<float>{0.5f, 0.5f, 1, 1, 9, 9}));
  EXPECT_EQ(page.move("none", 0, 0), 0);
  EXPECT_EQ(page.move("none", 0, 0, 1, 1), 0);
  EXPECT_EQ(page.hideDrawData("pen"), 1);
  EXPECT_EQ(page.drawDatas[0]->isShow, 0);
  EXPECT_EQ(page.showDrawData("pen"), 1);
  EXPECT_EQ(page.hideDrawData("none"), 0);

  // Resizing a picked image by its corner 1: left and bottom follow the drag.
  page.append(Mark("img", 13, {0, 0, 0.5f, 0.5f}), true);
  mgr->m_Context->isCornerPicked = 1;
  mgr->m_Context->selectCorner = 1;
  GLDrawData drag;
  drag.drawId = "img";
  // The drag runs from (0, 0) to (0.25, -0.25). Its x part moves the first point's x from 0 to
  // 0.25 and its y part moves the second point's y from 0.5 to 0.25; the opposite edges stay.
  drag.points = {0, 0, 0.25f, -0.25f};
  EXPECT_EQ(page.moveSelectDrawData(&drag, false), 1);
  EXPECT_EQ(page.drawDatas[2]->points, (std::vector<float>{0.25f, 0, 0.5f, 0.25f}));
  EXPECT_FLOAT_EQ(mgr->m_Context->selectRect[0], 0.25f);
  EXPECT_FLOAT_EQ(mgr->m_Context->selectRect[3], -0.25f);
  EXPECT_FLOAT_EQ(mgr->m_Context->moveX, 0.25f);
}

TEST_F(PageInfoTest, InitViewPortExamples) {
  mgr->esContext->width = 800;
  mgr->esContext->height = 600;
  PageInfo page(1);
  page.imgWidth = 1000;
  page.imgHeight = 500;
  // A landscape page is fitted to the surface width and centred: 800 / 1000 = 0.8, the height is
  // 500 * 0.8 = 400, and (600 - 400) / 2 = 100 is left below it.
  page.initViewPort(0);
  EXPECT_EQ((std::vector<int>{page.vpX, page.vpY, page.vpWidth, page.vpHeight}), (std::vector<int>{0, 100, 800, 400}));
  EXPECT_FLOAT_EQ(page.scaleX, 0.8f);

  mgr->m_Context->imageInitialScale = 0.9f;
  // A set initial scale replaces the fitted one, and the page may then stick out: 900 wide on 800
  // gives x = -50, and 450 high on 600 gives y = 75.
  page.initViewPort(0);
  EXPECT_EQ((std::vector<int>{page.vpX, page.vpY, page.vpWidth, page.vpHeight}),
            (std::vector<int>{-50, 75, 900, 450}));
  EXPECT_FLOAT_EQ(page.scaleY, 0.9f);
  // Back to 0, so that the sizes below are fitted again and not scaled by 0.9.
  mgr->m_Context->imageInitialScale = 0;

  page.imgWidth = page.imgHeight = 300;  // square: the whole surface
  page.initViewPort(0);
  EXPECT_EQ((std::vector<int>{page.vpX, page.vpY, page.vpWidth, page.vpHeight}), (std::vector<int>{0, 0, 800, 600}));
  EXPECT_FLOAT_EQ(page.scaleX, 0.0f);

  page.imgWidth = 400;  // portrait: top of the page at the top of the surface
  page.imgHeight = 800;
  // 400 wide is doubled to 800, so the height becomes 1600. The viewport's y counts from the
  // bottom, and 600 - 1600 = -1000 puts the upper edges together.
  page.initViewPort(0);
  EXPECT_EQ((std::vector<int>{page.vpX, page.vpY, page.vpWidth, page.vpHeight}),
            (std::vector<int>{0, -1000, 800, 1600}));

  page.imgWidth = 0;  // nothing to place
  page.initViewPort(0);
  // With a zero width the earlier viewport stays as it was, here the portrait one.
  EXPECT_EQ(page.vpHeight, 1600);

  // The first texture places the page and applies the room's pending position once.
  PageInfo doc(2);
  mgr->m_Context->m_docImageUseFlag = 1;
  mgr->m_Context->docImageX = 0;
  mgr->m_Context->docImageY = 0.5f;
  doc.setTextureInfo(1000, 500, 1.0f, 1.0f);
  // Centring alone would give 100. The pending y of 0.5 in the range -1 to 1 wins: (0.5 + 1) / 2 *
  // 600 = 450.
  EXPECT_EQ(doc.vpY, 450);
  EXPECT_EQ(mgr->m_Context->m_docImageUseFlag, 0);
}

TEST_F(PageInfoTest, MakeDrawIdAndClear) {
  mgr->m_Context->roomId = 42;
  PageInfo page(3);
  std::string id;
  page.makeDrawId(id, "t-user-1", mgr->m_Context, 1001);
  // The parts are room, document, page, a running number, user and seconds. The fixture's clock of
  // 1700000000123 ms gives 1700000000, so two ids made in the same second differ by the running
  // number alone.
  EXPECT_EQ(id, "42-1001-3-1-t-user-1-1700000000");
  page.makeDrawId(id, "t-user-1", mgr->m_Context, 1001);
  EXPECT_EQ(id, "42-1001-3-2-t-user-1-1700000000");
  page.append(Mark(id, 1, {0, 0}), true);
  page.redoIndex = 1;
  page.clearDrawDatas();
  EXPECT_TRUE(page.drawDatas.empty());
  EXPECT_TRUE(page.drawIndex.empty());
  // The running number survives clearing, so a mark drawn afterwards does not get an id that was
  // already used.
  EXPECT_EQ(page.drawCount, 2);
  EXPECT_EQ(page.redoIndex, 1);
}

std::mutex g_noticeLock;
std::condition_variable g_noticeCond;
bool g_releaseNotice = false;
std::atomic<int> g_notices{0};
std::atomic<int> g_noticesDone{0};

// Counts on entry and again on exit, so the test can tell a notice that has started from one that
// is through. In between it waits until the test lets it go.
void BlockingNotice() {
  ++g_notices;
  {
    std::unique_lock<std::mutex> hold(g_noticeLock);
    g_noticeCond.wait(hold, [] { return g_releaseNotice; });
  }
  ++g_noticesDone;
}

// Waits until `count` reaches `n`, doing `meanwhile` between looks; only a
// failing test waits the whole limit.
bool WaitCount(const std::atomic<int>& count, int n, const std::function<void()>& meanwhile = nullptr) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (count.load() < n) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST_F(PageInfoTest, UnboundAppendsSendOneNoticeAtATime) {
  // These are globals that outlive a test, so they are reset before the hook is set, or a repeated
  // run would start with old counts.
  g_notices = 0;
  g_noticesDone = 0;
  g_releaseNotice = false;
  // Undoes the fixture's setting; while bound, appends would start no notice.
  tavla::DrawManager::setBound(false);
  g_tavlacbInterface.onNeedInitialize = &BlockingNotice;
  auto release = [](bool on) {
    {
      // The flag changes under the lock the waiting thread uses for its check, so the wake-up
      // cannot fall between that check and the wait.
      std::lock_guard<std::mutex> hold(g_noticeLock);
      g_releaseNotice = on;
    }
    g_noticeCond.notify_all();
  };
  PageInfo page(1);
  for (int i = 0; i < 50; ++i) page.append(Mark("m" + std::to_string(i), 1, {0, 0}), false);
  EXPECT_TRUE(WaitCount(g_notices, 1));
  EXPECT_EQ(g_notices.load(), 1);
  EXPECT_EQ(page.drawDatas.size(), 50u);  // the marks are kept all the same
  release(true);
  // Once the notice is through, a later mark may ask again (held in turn,
  // so that no third one follows).
  EXPECT_TRUE(WaitCount(g_noticesDone, 1));
  release(false);
  int late = 0;
  // Appending is repeated because g_noticesDone rises inside the hook, before the sender has
  // finished with that notice. A single append made right then could still count as overlapping
  // it.
  EXPECT_TRUE(WaitCount(g_notices, 2, [&] { page.append(Mark("late" + std::to_string(late++), 1, {0, 0}), false); }));
  EXPECT_EQ(g_notices.load(), 2);
  // Bound again and the hook removed before the held notice is let go, so that its end cannot lead
  // to a third one.
  tavla::DrawManager::setBound(true);
  g_tavlacbInterface.onNeedInitialize = nullptr;
  release(true);
  // The notices' threads are out of the hook before another test sets one.
  EXPECT_TRUE(WaitCount(g_noticesDone, 2));
}

}  // namespace
