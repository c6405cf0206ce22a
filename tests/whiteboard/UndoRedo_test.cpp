/*
 * Checks undo, redo and delete on page 1 of document 0 in a single room. Marks are built by hand
 * and put on the page; the manager's local calls then report the room, document, page and mark
 * they touched through the fixture's fields. Edits that name a mark by its id are checked
 * separately.
 */
#include <gtest/gtest.h>

#include "DocInfo.h"
#include "DrawResult.h"
#include "EngineFixture.h"
#include "GLDrawData.h"
#include "PageInfo.h"

namespace {

constexpr int64_t kRoom = 7;

class UndoRedoTest : public tavlatest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    mgr->NewRoom(kRoom);
    mgr->m_Context->roomId = kRoom;
  }
  tavla::PageInfo* page() { return mgr->getPageInfo(kRoom, 0, 1); }
  // Mark("other", 1) gets the id "7-0-1-1-other-1700000000". The caller owns the mark until a page
  // accepts it.
  tavla::GLDrawData* Mark(const std::string& user, int n) {
    auto* s = new tavla::GLDrawData();
    s->drawId = "7-0-1-" + std::to_string(n) + "-" + user + "-1700000000";
    s->points = {0, 0, 0.5f, 0.5f};
    return s;
  }
  int64_t room = 0;
  int32_t doc = 0, pg = 0;
  std::string id;
};

TEST_F(UndoRedoTest, UndoTakesOwnMarksUnlessAskedForAny) {
  ASSERT_EQ(mgr->appendDrawData(kRoom, 0, 1, Mark("other", 1), 10), 1);
  // With 0 another user's mark is passed over; with 1 the same mark is undone.
  EXPECT_EQ(mgr->drawUndo(0, room, doc, pg, id), tavla::kErrNothingToUndo);
  EXPECT_EQ(mgr->drawUndo(1, room, doc, pg, id), 0);
  EXPECT_EQ(id, "7-0-1-1-other-1700000000");
  EXPECT_EQ(room, kRoom);
  EXPECT_EQ(pg, 1);
}

TEST_F(UndoRedoTest, RedoBringsBackTheLowerUndoneMarkAndEndsWithANewStroke) {
  page()->append(Mark("t-user-1", 1), true);
  page()->append(Mark("t-user-1", 2), true);
  // Undo starts from the newest mark, so these two calls hide mark 2 and then mark 1.
  ASSERT_EQ(mgr->drawUndo(0, room, doc, pg, id), 0);
  ASSERT_EQ(mgr->drawUndo(0, room, doc, pg, id), 0);
  EXPECT_EQ(id, "7-0-1-1-t-user-1-1700000000");
  ASSERT_EQ(mgr->drawRedo(room, doc, pg, id), 0);
  EXPECT_EQ(id, "7-0-1-1-t-user-1-1700000000");
  ASSERT_EQ(mgr->drawRedo(room, doc, pg, id), 0);
  EXPECT_EQ(id, "7-0-1-2-t-user-1-1700000000");
  EXPECT_EQ(mgr->drawRedo(room, doc, pg, id), tavla::kErrCannotRedo);

  // Undo, then a new local mark: redo is over.
  ASSERT_EQ(mgr->drawUndo(0, room, doc, pg, id), 0);
  mgr->m_Context->drawId = "7-0-1-3-t-user-1-1700000000";
  mgr->m_Context->shapeType = tavla::kShapeLine;
  mgr->generateDrawData(3, false);
  EXPECT_EQ(mgr->drawRedo(room, doc, pg, id), tavla::kErrCannotRedo);
}

TEST_F(UndoRedoTest, ReceivedEditsChangeOnlyVisibility) {
  page()->append(Mark("t-user-1", 1), true);
  page()->append(Mark("t-user-1", 2), true);
  ASSERT_EQ(mgr->drawUndo(0, room, doc, pg, id), 0);
  // The number 42 only marks the texture field, to show that the edits below leave it alone. It is
  // set back to 0 before teardown because no such texture was made.
  page()->textureId = 42;
  EXPECT_EQ(mgr->undoDrawData(kRoom, 0, 1, "7-0-1-1-t-user-1-1700000000"), 0);
  EXPECT_EQ(page()->findDrawData("7-0-1-1-t-user-1-1700000000")->isShow, 0);
  EXPECT_EQ(mgr->redoDrawData(kRoom, 0, 1, "7-0-1-1-t-user-1-1700000000"), 0);
  EXPECT_EQ(page()->findDrawData("7-0-1-1-t-user-1-1700000000")->isShow, 1);
  EXPECT_EQ(mgr->deleteDrawData(1, kRoom, 0, 1, "7-0-1-1-t-user-1-1700000000"), 0);
  EXPECT_EQ(page()->findDrawData("7-0-1-1-t-user-1-1700000000")->isShow, 0);
  // Type 1 hides the one named mark, while type 2 needs no id and empties the page.
  EXPECT_EQ(mgr->deleteDrawData(2, kRoom, 0, 1, ""), 0);
  EXPECT_TRUE(page()->drawDatas.empty());
  EXPECT_EQ(page()->textureId, 42);
  EXPECT_EQ(page()->bCanRedo, 1);
  page()->textureId = 0;
  EXPECT_EQ(mgr->deleteDrawData(2, kRoom, 0, 99, ""), tavla::kErrClearPageMissing);
  EXPECT_EQ(mgr->undoDrawData(kRoom, 0, 99, "x"), tavla::kErrNoCurrentPage);
  // Page 99 doesn't exist, so the append returns 0 and the mark is still the test's to delete.
  auto* stray = Mark("other", 9);
  EXPECT_EQ(mgr->appendDrawData(kRoom, 0, 99, stray, 10), 0);
  delete stray;
}

}  // namespace
