/*
 * Exercises documents and the room that holds them: page counts, inserting and removing pages,
 * view ports, timestamps and ownership. Documents with ids up to 1000 act as boards and the others
 * as shared files, and many expectations turn on that split. Pages are numbered from 1 and are
 * made when first asked for. Most tests build a DocInfo directly, while the bounds test also goes
 * through the engine's own entry points.
 */
#include "DocInfo.h"

#include <cstdint>

#include "EngineFixture.h"
#include "HandleEvent.h"
#include "PageInfo.h"

using tavla::DocInfo;
using tavla::RoomInfo;

namespace {

class DocInfoTest : public tavlatest::EngineTest {};

TEST_F(DocInfoTest, ConstructorTable) {
  // Each row gives the constructor input and the expected state. Board 0 has 50 pages even though
  // the row passes 3, while board 7 keeps its 3. A start page of 0 or 6 in a five-page document
  // falls back to page 1.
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
    // The path belongs to the engine, not to the document, so it is set before construction and
    // kept until the page states have been checked.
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
      for (int page = 1; page <= doc.getPageCount(); ++page)
        EXPECT_EQ(doc.getPageInfo(page)->getFileStatus(),
                  c.localImages ? tavla::kPageFileSuccess : tavla::kPageFileUndownload);
    }
  }
  mgr->m_strLocalImagePath.clear();
}

TEST_F(DocInfoTest, InsertedPagesAreReachable) {
  DocInfo board(0, tavla::kDefaultBoardPages);
  ASSERT_NE(board.getPageInfo(3), nullptr);
  EXPECT_EQ(board.insertPage(3), 1);
  EXPECT_EQ(board.getPageCount(), 51);
  ASSERT_NE(board.getPageInfo(51), nullptr);
  // The new page sits at position 3 with index 3, and the old third page moves to position 4 but
  // still says 3. After an insert, position and pageIndex can therefore differ.
  EXPECT_EQ(board.getPageInfo(3)->pageIndex, 3);
  EXPECT_EQ(board.getPageInfo(4)->pageIndex, 3);  // followers keep their index
  // With 51 pages, positions 0 and 52 are both refused. The last page can be removed once, and
  // after that position 51 is out of range and its lookup gives null.
  EXPECT_EQ(board.insertPage(0), 0);
  EXPECT_EQ(board.insertPage(52), 0);
  EXPECT_EQ(board.removePage(51), 1);
  EXPECT_EQ(board.removePage(51), 0);
  EXPECT_EQ(board.getPageCount(), 50);
  EXPECT_EQ(board.getPageInfo(51), nullptr);
  EXPECT_EQ(board.getPageInfo(0), nullptr);
}

TEST_F(DocInfoTest, PagesAreMadeWhenFirstAskedForAndCountsAreBounded) {
  DocInfo doc(2000, "f.pdf", tavla::kMaxDocPages, "", "", 1);
  EXPECT_EQ(doc.getPageCount(), tavla::kMaxDocPages);
  // Counts the slots that hold a page; a null slot is a page nobody has asked for yet.
  auto made = [&] {
    int n = 0;
    for (tavla::PageInfo* p : doc.pages) n += p != nullptr;
    return n;
  };
  EXPECT_EQ(made(), 0);
  tavla::PageInfo* last = doc.getPageInfo(tavla::kMaxDocPages);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->pageIndex, tavla::kMaxDocPages);
  // A second request returns the same object, so the count of made pages stays at one.
  EXPECT_EQ(doc.getPageInfo(tavla::kMaxDocPages), last);
  EXPECT_EQ(made(), 1);
  // Full: nothing more goes in.
  EXPECT_EQ(doc.insertPage(1), 0);
  // Removing a page from the full document frees one place, which lets the same insert succeed.
  EXPECT_EQ(doc.removePage(1), 1);
  EXPECT_EQ(doc.insertPage(1), 1);

  // A board page made after the view port was set takes it.
  DocInfo board(5, "", 3, "", "", 1);
  board.setBoardViewPort(1, 2, 30, 40);
  int x, y, w, h;
  board.getPageInfo(3)->getViewPort(x, y, w, h);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{1, 2, 30, 40}));

  // The engine refuses a count beyond the bound before it makes anything.
  mgr->NewRoom(77);
  EXPECT_EQ(mgr->NewDoc(77, 2100, tavla::kMaxDocPages + 1, "big.pdf", "", "", 1), 0);
  EXPECT_EQ(mgr->NewDoc(77, 2101, INT32_MAX, "big.pdf", "", "", 1), 0);
  EXPECT_EQ(mgr->findDoc(77, 2100), 0);
  // The bound itself is accepted; one more page, as in document 2100 above, is not.
  EXPECT_EQ(mgr->NewDoc(77, 2102, tavla::kMaxDocPages, "ok.pdf", "", "", 1), 1);
  int created = -1;
  EXPECT_EQ(mgr->bindLocalDoc("/tmp/huge.pdf", INT32_MAX, 1, &created), -1);
}

TEST_F(DocInfoTest, TimestampOnlyGoesUp) {
  DocInfo doc(2000, "f", 1, "", "", 1);
  doc.setNewTimestamp(10);
  doc.setNewTimestamp(10);
  // An equal or older value is ignored, so 10, 10, 5 leaves 10, and 11 then replaces it.
  doc.setNewTimestamp(5);
  EXPECT_EQ(doc.getTimestamp(), 10u);
  doc.setNewTimestamp(11);
  EXPECT_EQ(doc.getTimestamp(), 11u);
}

TEST_F(DocInfoTest, BoardViewAndImageSize) {
  DocInfo board(5, "", 2, "", "", 1);
  board.setBoardViewPort(10, 20, 300, 200);
  int x, y, w, h;
  board.getPageInfo(2)->getViewPort(x, y, w, h);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{10, 20, 300, 200}));
  // A board reports the size of its view port, here 300 x 200, whereas a shared document reports
  // the size given to setImageInfo.
  board.getImageSize(w, h);
  EXPECT_EQ((std::vector<int>{w, h}), (std::vector<int>{300, 200}));
  DocInfo shared(2000, "f", 1, "", "", 1);
  shared.setImageInfo(1024, 768, 1.0f, 0.75f);
  shared.getImageSize(w, h);
  EXPECT_EQ((std::vector<int>{w, h}), (std::vector<int>{1024, 768}));
}

TEST_F(DocInfoTest, RoomHoldsItsBoard) {
  RoomInfo room(9);
  // A new room already contains board 0, without any addDoc call.
  EXPECT_EQ(room.hasDoc(0), 1);
  EXPECT_EQ(room.getDoc(0)->getPageCount(), 50);
  auto* again = new DocInfo(0, "", 50, "", "", 1);
  // Adding board 0 again returns 1 but the room keeps its own copy, so the caller still owns this
  // object. The return value alone doesn't tell who must delete it.
  EXPECT_EQ(room.addDoc(again), 1);
  EXPECT_EQ(room.docs.size(), 1u);
  delete again;
  EXPECT_EQ(room.addDoc(nullptr), 0);
  EXPECT_EQ(room.addDoc(new DocInfo(2000, "f", 1, "", "", 1)), 1);
  auto* dup = new DocInfo(2000, "g", 1, "", "", 1);
  // A duplicate id of a shared document returns 0 and also stays with the caller. The accepted
  // document above belongs to the room and isn't deleted here.
  EXPECT_EQ(room.addDoc(dup), 0);
  delete dup;
  EXPECT_EQ(room.removeDoc(2000), 1);
  EXPECT_EQ(room.removeDoc(2000), 0);
}

TEST(ImageTypeSuffix, Table) {
  EXPECT_STREQ(tavla::imageTypeSuffix(0), "png");
  EXPECT_STREQ(tavla::imageTypeSuffix(1), "jpg");
  EXPECT_STREQ(tavla::imageTypeSuffix(2), "bmp");
  // A type outside the known ones falls back to png.
  EXPECT_STREQ(tavla::imageTypeSuffix(7), "png");
}

}  // namespace
