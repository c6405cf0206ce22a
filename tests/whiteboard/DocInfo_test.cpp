#include "DocInfo.h"

#include "EngineFixture.h"
#include "HandleEvent.h"
#include "PageInfo.h"

using tavla::DocInfo;
using tavla::RoomInfo;

namespace {

class DocInfoTest : public tavlatest::EngineTest {};

TEST_F(DocInfoTest, ConstructorTable) {
  const struct {
    const char* what;
    int docId, count, curPage;
    bool localImages;
    int pages, expectCurPage, ready, download;
  } cases[] = {
      {"default board ignores the count", 0, 3, 1, false, 50, 1, 1, 1},
      {"board 7 has its own count", 7, 3, 2, false, 3, 2, 1, 1},
      {"shared doc at page 0 starts on 1", 2000, 5, 0, false, 5, 1, 0, 0},
      {"shared doc beyond its count starts on 1", 2000, 5, 6, false, 5, 1, 0, 0},
      {"shared doc at a page it has", 2000, 5, 5, false, 5, 5, 0, 0},
      {"local images: every page ready", 2001, 4, 2, true, 4, 2, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mgr->m_strLocalImagePath = c.localImages ? "/tmp/pages" : "";
    DocInfo doc(c.docId, "f.pdf", c.count, "http://h/f", "u2", c.curPage);
    EXPECT_EQ(doc.getPageCount(), c.pages);
    EXPECT_EQ(doc.curPage, c.expectCurPage);
    EXPECT_EQ(doc.isPagesReady, c.ready);
    EXPECT_EQ(doc.getDownload(), c.download);
    if (c.docId <= 1000) {
      EXPECT_EQ(doc.fileName, "whitebird");
      EXPECT_EQ(doc.getOwner(), "");
    } else {
      EXPECT_EQ(doc.getOwner(), "u2");
      EXPECT_EQ(doc.boardWidth, 400);
      for (tavla::PageInfo* p : doc.pages)
        EXPECT_EQ(p->getFileStatus(), c.localImages ? tavla::kPageFileSuccess : tavla::kPageFileUndownload);
    }
  }
  mgr->m_strLocalImagePath.clear();
}

TEST_F(DocInfoTest, InsertedPagesAreReachable) {
  DocInfo board(0, tavla::kDefaultBoardPages);
  EXPECT_EQ(board.insertPage(3), 1);
  EXPECT_EQ(board.getPageCount(), 51);
  ASSERT_NE(board.getPageInfo(51), nullptr);
  EXPECT_EQ(board.getPageInfo(3)->pageIndex, 3);
  EXPECT_EQ(board.getPageInfo(4)->pageIndex, 3);  // followers keep their index
  EXPECT_EQ(board.insertPage(0), 0);
  EXPECT_EQ(board.insertPage(52), 0);
  EXPECT_EQ(board.removePage(51), 1);
  EXPECT_EQ(board.removePage(51), 0);
  EXPECT_EQ(board.getPageCount(), 50);
  EXPECT_EQ(board.getPageInfo(51), nullptr);
  EXPECT_EQ(board.getPageInfo(0), nullptr);
}

TEST_F(DocInfoTest, TimestampOnlyGoesUp) {
  DocInfo doc(2000, "f", 1, "", "", 1);
  doc.setNewTimestamp(10);
  doc.setNewTimestamp(10);
  doc.setNewTimestamp(5);
  EXPECT_EQ(doc.getTimestamp(), 10u);
  doc.setNewTimestamp(11);
  EXPECT_EQ(doc.getTimestamp(), 11u);
}

TEST_F(DocInfoTest, BoardViewAndImageSize) {
  DocInfo board(5, "", 2, "", "", 1);
  board.setBoardViewPort(10, 20, 300, 200);
  int x, y, w, h;
  board.pages[1]->getViewPort(x, y, w, h);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{10, 20, 300, 200}));
  board.getImageSize(w, h);
  EXPECT_EQ((std::vector<int>{w, h}), (std::vector<int>{300, 200}));
  DocInfo shared(2000, "f", 1, "", "", 1);
  shared.setImageInfo(1024, 768, 1.0f, 0.75f);
  shared.getImageSize(w, h);
  EXPECT_EQ((std::vector<int>{w, h}), (std::vector<int>{1024, 768}));
}

TEST_F(DocInfoTest, RoomHoldsItsBoard) {
  RoomInfo room(9);
  EXPECT_EQ(room.hasDoc(0), 1);
  EXPECT_EQ(room.getDoc(0)->getPageCount(), 50);
  auto* again = new DocInfo(0, "", 50, "", "", 1);
  EXPECT_EQ(room.addDoc(again), 1);
  EXPECT_EQ(room.docs.size(), 1u);
  delete again;
  EXPECT_EQ(room.addDoc(nullptr), 0);
  EXPECT_EQ(room.addDoc(new DocInfo(2000, "f", 1, "", "", 1)), 1);
  auto* dup = new DocInfo(2000, "g", 1, "", "", 1);
  EXPECT_EQ(room.addDoc(dup), 0);
  delete dup;
  EXPECT_EQ(room.removeDoc(2000), 1);
  EXPECT_EQ(room.removeDoc(2000), 0);
}

TEST(ImageTypeSuffix, Table) {
  EXPECT_STREQ(tavla::imageTypeSuffix(0), "png");
  EXPECT_STREQ(tavla::imageTypeSuffix(1), "jpg");
  EXPECT_STREQ(tavla::imageTypeSuffix(2), "bmp");
  EXPECT_STREQ(tavla::imageTypeSuffix(7), "png");
}

}  // namespace
