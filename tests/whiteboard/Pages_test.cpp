/*
 * Drives DrawManager through whole room operations: turning and scrolling pages, placing text and
 * images, binding local documents and drawing on a private board. Each test changes the manager
 * and then checks two sides, the page or mark that results locally and the requests left in
 * ServiceManage's queue. Drain empties that queue and decodes the requests, so an empty result
 * shows that the room was told nothing. Manager, context and service are shared singletons, so the
 * fixture puts the room state back after a test.
 */
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DocInfo.h"
#include "DrawResult.h"
#include "EngineFixture.h"
#include "GLDrawData.h"
#include "ImageTexture.h"
#include "PageInfo.h"
#include "ReqMessage.h"
#include "ServiceManage.h"
#include "opengles/ESContext.h"
#include "protocodec/ProtoCodec.h"
#include "rpc_interface.pb.h"

namespace {

constexpr int64_t kRoom = 7;
// The text test needs this font on the machine, as addText refuses a path it cannot use.
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Pages, view and content of a room on a 400 x 800 surface. The renderer is
// marked up without a context: nothing here draws.
class PagesTest : public tavlatest::EngineTest {
 protected:
  // The base set-up must run first, since it is what fills in mgr. The surface and view sizes are
  // equal here, so touch positions need no further scaling in the expected numbers.
  void SetUp() override {
    EngineTest::SetUp();
    svc()->roomState = tavla::kInRoom;
    svc()->curRoomId = kRoom;
    mgr->NewRoom(kRoom);
    auto* c = mgr->m_Context;
    c->roomId = kRoom;
    mgr->esContext->width = 400;
    mgr->esContext->height = 800;
    c->pageViewWidth = 400;
    c->pageViewHeight = 800;
    mgr->glInitState = 1;
    // Throws away whatever entering the room queued, so that tests count just their own requests.
    Drain();
  }
  void TearDown() override {
    mgr->glInitState = 0;
    svc()->roomState = tavla::kNotInRoom;
    Drain();
    EngineTest::TearDown();
  }
  static tavla::ServiceManage* svc() { return tavla::ServiceManage::getInstance(); }
  // Takes requests until the queue gives none and returns them in that order. One that fails to
  // decode fails the test but is still in the list.
  std::vector<std::shared_ptr<tavla::ProtoCodec>> Drain() {
    std::vector<std::shared_ptr<tavla::ProtoCodec>> out;
    while (auto req = svc()->takeQueuedRequest()) {
      auto codec = std::make_shared<tavla::ProtoCodec>();
      EXPECT_EQ(codec->decode(req->data.data(), static_cast<int32_t>(req->data.size())), tavla::kDecodeOk);
      out.push_back(codec);
    }
    return out;
  }
  tavla::PageInfo* board(int page = 1) { return mgr->getPageInfo(kRoom, 0, page); }
};

TEST_F(PagesTest, CurrentPageFollowsInsertsAndRemovals) {
  struct Case {
    int type, index, count, before, after;
  };
  // Type 0 is a removal and type 1 an insertion, with count the number of pages afterwards.
  // Removing 3 turns page 5 into 4; removing the shown last page 5 of five falls back to 4;
  // removing the shown page 3 keeps the number, now the following page. Inserting at 2 pushes 4 to
  // 5, while inserting at 4 leaves 4.
  const Case cases[] = {
      {0, 3, 4, 5, 4}, {0, 5, 4, 5, 4}, {0, 3, 4, 3, 3}, {1, 2, 6, 4, 5}, {1, 4, 6, 4, 4},
  };
  for (const Case& c : cases) {
    mgr->m_Context->pageId = c.before;
    mgr->UpdateCurrentPageId(c.type, c.index, c.count);
    EXPECT_EQ(mgr->m_Context->pageId, c.after) << c.type << " " << c.index << " " << c.before;
  }
  mgr->m_Context->pageId = 5;
  EXPECT_EQ(mgr->removeWhiteBoardPage(kRoom, 0, 3), 1);
  EXPECT_EQ(mgr->m_Context->pageId, 4);
  // A page that does not exist is refused with 0 and must not shift the current page.
  EXPECT_EQ(mgr->removeWhiteBoardPage(kRoom, 0, 99), 0);
  EXPECT_EQ(mgr->m_Context->pageId, 4);
}

TEST_F(PagesTest, TallPagesScrollAndTellTheRoom) {
  mgr->NewDoc(kRoom, 2000, 2, "tall.pdf", "", "owner", 1);
  mgr->m_Context->docId = 2000;
  auto* page = mgr->getPageInfo(kRoom, 2000, 1);
  page->imgWidth = 600;
  page->imgHeight = 2000;
  page->vpHeight = 2000;
  struct Case {
    int vpHeight, type, ylen, fromY, vpY;
  };
  // A page shorter than the surface (533 of 800) goes to the bottom with
  // either type.
  const Case cases[] = {{2000, 0, 0, 0, -1200},    {2000, 0, 5000, -1200, 0}, {2000, 1, 100, -1200, -1100},
                        {2000, 1, 100, -50, 0},    {2000, 1, -5000, 0, -1200}, {533, 0, 10, 267, 0},
                        {533, 1, 10, 267, 0}};
  // Type 0 places the page counted from its top, where vpY is 800 - 2000 = -1200, and type 1 moves
  // it from where it is. Both are held between -1200 and 0, so -50 + 100 stops at 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vpHeight << " " << c.type << " " << c.ylen);
    page->vpHeight = c.vpHeight;
    // 600 x 800 fitted to a width of 400 is 533 high, which matches the short cases; their start
    // of 267 is 800 - 533, the top of the surface.
    page->imgHeight = c.vpHeight == 2000 ? 2000 : 800;
    page->vpY = c.fromY;
    EXPECT_EQ(mgr->moveViewVertical(c.type, c.ylen), 1);
    EXPECT_EQ(page->vpY, c.vpY);
    auto sent = Drain();
    ASSERT_EQ(sent.size(), 1u);
    const auto& m = static_cast<const DocImageMoveReq&>(*sent[0]->message);
    ASSERT_EQ(m.coordinates_size(), 2);
    EXPECT_FLOAT_EQ(m.coordinates(0), 0.0f);
    // Sent as a position from -1 at the bottom edge to 1 at the top, and beyond for tall pages:
    // -1200 gives 2 * -1200 / 800 - 1 = -4.
    EXPECT_FLOAT_EQ(m.coordinates(1), 2.0f * c.vpY / 800 - 1);
    EXPECT_EQ(m.docid(), 2000);
  }
  // A page wider than it is high does not scroll: the call gives -1 and no request goes out.
  page->imgWidth = 3000;  // landscape
  EXPECT_EQ(mgr->moveViewVertical(0, 0), -1);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(PagesTest, ShownPositionAndReceivedMovesAndScrolls) {
  mgr->NewDoc(kRoom, 2000, 5, "doc.pdf", "", "owner", 3);
  int32_t page = 9;
  // The page argument is also an output, so the 9 put in is replaced by the document's own page.
  EXPECT_EQ(mgr->upContextDP(2000, page), 0);
  EXPECT_EQ(page, 3);  // the document's remembered page
  EXPECT_EQ(mgr->m_Context->pageId, 3);
  EXPECT_EQ(mgr->upContextDP(2001, page), tavla::kErrDocNotFound);
  mgr->setCurrentPage(4, false);
  // Switches to the board, which shows page 1. Going back to the document must still give 4, the
  // page set before leaving it.
  EXPECT_EQ(mgr->upContextRD(kRoom, 0), 1);
  EXPECT_EQ(mgr->upContextDoc(2000), 4);
  EXPECT_EQ(mgr->upContextDoc(2001), -1);

  // Another member scrolled: y -4.0 on an 800-pixel surface is vpY -1200.
  mgr->setViewPortFromY(-4.0f);
  // The reverse of the sent position: (-4 + 1) / 2 * 800 = -1200.
  EXPECT_EQ(mgr->getPageInfo(kRoom, 2000, 4)->vpY, -1200);

  // Another member moved a mark: its first point lands on the position.
  auto* mark = new tavla::GLDrawData();
  mark->drawId = "7-2000-4-1-other-1700000000";
  mark->shapeType = tavla::kShapeLine;
  mark->points = {0.0f, 0.0f, 0.5f, 0.5f};
  ASSERT_EQ(mgr->appendDrawData(kRoom, 2000, 4, mark, 1), 1);
  EXPECT_EQ(mgr->moveGLDrawData(kRoom, 2000, 4, mark->drawId, 2, 0.25f, -0.25f), 0);
  // Read through the original pointer, which works because the page keeps this very object. The
  // second point moves by the same offset as the first.
  EXPECT_EQ(mark->points, (std::vector<float>{0.25f, -0.25f, 0.75f, 0.25f}));
  // A missing page gives the same 0 as a successful move, so this result does not tell the two
  // apart.
  EXPECT_EQ(mgr->moveGLDrawData(kRoom, 2000, 40, mark->drawId, 2, 0, 0), 0);
}

TEST_F(PagesTest, TextIsPlacedLocallyAndSentOnce) {
  const std::string id = "7-0-1-9-t-user-1-1700000000";
  mgr->m_Context->lineColor.set(0, 0, 255, 255);
  ASSERT_EQ(mgr->addText(100, 100, "Merhaba", kFont, 8, 0, id.c_str(), 1), 0);
  // Same id as the call before: the two calls must leave one mark on the board and one request in
  // the queue.
  ASSERT_EQ(mgr->addText(100, 100, "Merhaba", kFont, 8, 0, id.c_str(), 0), 0);
  ASSERT_EQ(board()->drawDatas.size(), 1u);
  const auto* mark = board()->drawDatas[0];
  EXPECT_EQ(mark->fontInfo->fontText, "Merhaba");
  EXPECT_EQ(mark->fontInfo->fontType, "DejaVuSans.ttf");
  // The size of 8 passed in is raised to 12, both in the mark and in the request.
  EXPECT_EQ(mark->lineSize, 12);
  EXPECT_EQ(static_cast<uint32_t>(mark->color), 0x0000FFFFu);
  auto sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  const auto& d = static_cast<const TavlaDrawReq&>(*sent[0]->message).data();
  EXPECT_EQ(d.drawid(), id);
  EXPECT_EQ(d.shapetype(), 11);
  EXPECT_EQ(d.fonttext(), "Merhaba");
  EXPECT_EQ(d.linesize(), 12u);
  EXPECT_EQ(static_cast<uint32_t>(d.color()), 0x0000FFFFu);
  EXPECT_TRUE(d.isfinal());

  // The bytes 0xFF and 0xFE do not occur in valid UTF-8, so the text is refused.
  EXPECT_EQ(mgr->addText(100, 100, "\xff\xfe", kFont, 20, 0, "", 1), tavla::kErrInvalidParam);
  EXPECT_EQ(mgr->addText(100, 100, "x", "/nowhere/none.ttf", 20, 0, "", 1), tavla::kErrInvalidParam);
  EXPECT_EQ(mgr->addText(100, 100, nullptr, kFont, 20, 0, "", 1), tavla::kErrInvalidParam);
  // x = 500 lies outside the 400 wide surface, which gives -1 and not the code for a bad
  // parameter.
  EXPECT_EQ(mgr->addText(500, 100, "x", kFont, 20, 0, "", 1), -1);
}

TEST_F(PagesTest, Base64ImageIsPlacedAndSentAsJson) {
  ASSERT_EQ(mgr->addImageBase64URL(40, 60, 0, 0, "AAAA/w==", 1, 1), 0);
  ASSERT_EQ(board()->drawDatas.size(), 1u);
  EXPECT_EQ(board()->drawDatas[0]->texture->imageType, 1);
  auto sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  const auto& msg = static_cast<const GeneralMessage&>(*sent[0]->message);
  cJSON* json = cJSON_Parse(msg.data().c_str());
  ASSERT_NE(json, nullptr);
  for (const char* key : {"drawId", "fromX", "fromY", "destX", "destY", "imageWidth", "imageHeight", "type",
                          "imageData"})
    EXPECT_NE(cJSON_GetObjectItemCaseSensitive(json, key), nullptr) << key;
  EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(json, "type")->valueint, 3);
  EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(json, "imageData")->valuestring, "AAAA/w==");
  // The pixel position is sent in surface coordinates: 2 * 40 / 400 - 1 = -0.8.
  EXPECT_FLOAT_EQ(static_cast<float>(cJSON_GetObjectItemCaseSensitive(json, "fromX")->valuedouble), -0.8f);
  // The parsed tree belongs to the caller, and the strings compared above live inside it, so it is
  // released last.
  cJSON_Delete(json);

  ASSERT_EQ(mgr->addImage(0, 0, 100, 100, "/tmp/none.png"), 0);
  EXPECT_EQ(board()->drawDatas.size(), 2u);
  // An image added by its path appears on the board but queues no request.
  EXPECT_TRUE(Drain().empty());
}

TEST_F(PagesTest, LocalDocumentIds) {
  int created = -1;
  // Documents number upwards from 1001 and are found again by path: binding a.pdf twice gives the
  // same id, with created at 0 the second time.
  EXPECT_EQ(mgr->bindLocalDoc("/docs/a.pdf", 3, 1, &created), 1001);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(mgr->bindLocalDoc("/docs/b.pdf", 0, 1, &created), 1002);
  // Bound with 0 pages, the document counts 200.
  EXPECT_EQ(mgr->getDocPageCount(kRoom, 1002), 200);
  EXPECT_EQ(mgr->bindLocalDoc("/docs/a.pdf", 3, 1, &created), 1001);
  EXPECT_EQ(created, 0);
  // Boards have a number range of their own starting at 1, while the path "000000" stands for the
  // existing board 0 and creates nothing.
  EXPECT_EQ(mgr->bindLocalDoc("/boards/one", 2, 0, &created), 1);
  EXPECT_EQ(mgr->bindLocalDoc("000000", 2, 0, &created), 0);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(mgr->bindLocalDoc("", 2, 0, &created), -1);
  EXPECT_EQ(mgr->findLocalDocIdByDocPath("/docs/b.pdf"), 1002);
  EXPECT_EQ(mgr->findLocalDocIdByDocPath("/docs/c.pdf"), -1);
  EXPECT_EQ(mgr->findLocalDocFileName(1001), "/docs/a.pdf");
  EXPECT_EQ(mgr->findLocalDocFileName(1500), "");
}

TEST_F(PagesTest, PrivateBoardDrawsInRoomZeroAndSendsNothing) {
  // The fixture has entered a room, so that is undone before the board is opened as a private one.
  svc()->roomState = tavla::kNotInRoom;
  ASSERT_EQ(mgr->OpenWhiteBoard(), 0);
  EXPECT_TRUE(mgr->isLocalWhiteBoard());
  EXPECT_EQ(mgr->m_Context->roomId, 0);
  mgr->handleActionDown(100, 100);
  mgr->m_Context->interval = 0;
  mgr->handleActionMove(150, 120);
  mgr->handleActionUP(200, 140);
  auto* page = mgr->getPageInfo(0, 0, 1);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->drawDatas.size(), 1u);
  // Press, move and release add one point each, and a point is two values, hence six.
  EXPECT_EQ(page->drawDatas[0]->points.size(), 6u);
  EXPECT_TRUE(Drain().empty());
  // The flag sits on the shared context, so it is cleared here.
  mgr->m_Context->isLocalBoard = 0;
}

}  // namespace
