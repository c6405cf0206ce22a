/*
 * Feeds pointer events into the engine and checks the requests it queues for the server, the marks
 * on the page and, for the pen, the rendered pixels. The fixture draws one frame first, because
 * positions can't be mapped before the page view is placed. Drain then empties and decodes the
 * queue, so each call returns what was queued since the last one. Time comes from g_now, which the
 * tests advance by hand. The last test checks tool settings without a surface.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DrawResult.h"
#include "ReqMessage.h"
#include "ServiceManage.h"
#include "protocodec/ProtoCodec.h"
#include "render/FrameFixture.h"
#include "rpc_interface.pb.h"

namespace {

using tavlatest::kBlack;

// The engine reads time through a plain function, so this has to be a global. A test moves the
// clock by adding milliseconds.
int64_t g_now = 0;
int64_t Now() { return g_now; }

struct FontReport {
  int calls = 0, type = 0, fontSize = 0;
  unsigned color = 0;
  std::string drawId, text, font;
  _tavlaRect pos{};
};
// Filled by the callback below, which copies the strings and the rectangle so that a test can read
// them after the callback has returned.
FontReport g_font;
void OnFontTexturePosition(int type, const char* drawId, const char* text, const char* font, int size, unsigned color,
                           _tavlaRect* pos) {
  ++g_font.calls;
  g_font.type = type;
  g_font.drawId = drawId;
  g_font.text = text;
  g_font.font = font;
  g_font.fontSize = size;
  g_font.color = color;
  g_font.pos = *pos;
}

// Pointer input on board 0 of a 400 x 300 off-screen surface, in a room,
// with a clock the test moves.
class DrawInputTest : public tavlatest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    SetUpSurface(400, 300);
    g_now = 1700000000000;
    tavla::SetClockForTesting(&Now);
    // Set before any input, since these tests look at what is queued while in a room.
    svc()->roomState = tavla::kInRoom;
    mgr->SetFixedScale(0);
    Frame();  // places the page view
    // Throws away what the setup itself queued, so that a test starts with an empty queue.
    Drain();
    g_font = FontReport();
    g_tavlacbInterface.onFontTexturePosition = &OnFontTexturePosition;
  }
  void TearDown() override {
    // Leaves the room and empties the queue before the base class tears down, because the service
    // is a singleton and would carry both into the next test.
    svc()->roomState = tavla::kNotInRoom;
    Drain();
    FrameTest::TearDown();
  }
  static tavla::ServiceManage* svc() { return tavla::ServiceManage::getInstance(); }

  // The queued requests, decoded, oldest first.
  struct Sent {
    std::string type;
    std::shared_ptr<google::protobuf::Message> msg;
    int32_t msgType;
    template <typename T>
    const T& as() const {
      return static_cast<const T&>(*msg);
    }
  };
  std::vector<Sent> Drain() {
    std::vector<Sent> out;
    while (auto req = svc()->takeQueuedRequest()) {
      auto codec = std::make_shared<tavla::ProtoCodec>();
      EXPECT_EQ(codec->decode(req->data.data(), static_cast<int32_t>(req->data.size())), tavla::kDecodeOk);
      out.push_back({codec->message->GetTypeName(),
                     std::shared_ptr<google::protobuf::Message>(codec, codec->message), req->msgType});
    }
    return out;
  }
  static std::vector<float> Coords(const DrawData& d) { return {d.coordinates().begin(), d.coordinates().end()}; }

  // A pen drag along row y from x0 to x1 over `ms`, one move per 5 ms.
  void Drag(float x0, float x1, float y, int ms) {
    mgr->handleActionDown(x0, y);
    // A drag of 200 ms makes 40 moves; from 40 to 360 each one advances 8 pixels. A duration under
    // 5 ms gives no moves at all, just a press and a release.
    const int steps = ms / 5;
    for (int i = 1; i <= steps; ++i) {
      g_now += 5;
      mgr->handleActionMove(x0 + (x1 - x0) * i / steps, y);
    }
    mgr->handleActionUP(x1, y);
  }
};

TEST_F(DrawInputTest, PenDragSendsIntermediatePiecesAndAFinalMessageInBothModes) {
  mgr->setLineWidth(0, 4);
  for (const bool incremental : {false, true}) {
    SCOPED_TRACE(incremental ? "incremental" : "full");
    // The version string selects the mode: "2.0" sends just the new points in each message, while
    // an empty one makes the final message repeat the whole stroke.
    mgr->serverVersion = incremental ? "2.0" : "";
    Clear();
    Drag(40, 360, 150, 200);
    const auto sent = Drain();
    // Forty moves end up in four or five requests, so the points are batched rather than sent one
    // move at a time.
    ASSERT_GE(sent.size(), 4u);
    ASSERT_LE(sent.size(), 5u);
    std::vector<float> pieces;
    for (size_t i = 0; i < sent.size(); ++i) {
      ASSERT_EQ(sent[i].type, "TavlaDrawReq");
      EXPECT_EQ(sent[i].msgType, 11);
      const DrawData& d = sent[i].as<TavlaDrawReq>().data();
      EXPECT_EQ(d.drawseq(), static_cast<int>(i) + 1);
      EXPECT_EQ(d.isfinal(), i + 1 == sent.size());
      EXPECT_EQ(d.shapetype(), 1);
      EXPECT_EQ(d.pageindex(), "1");
      EXPECT_EQ(d.drawareawidth(), 400);
      EXPECT_EQ(d.drawid(), sent[0].as<TavlaDrawReq>().data().drawid());
      // The final message in full mode is left out, because it holds the complete stroke and would
      // count the points twice. In incremental mode it carries the last piece and is needed for
      // the sum.
      if (i + 1 < sent.size() || incremental) {
        const auto c = Coords(d);
        pieces.insert(pieces.end(), c.begin(), c.end());
      }
    }
    // The page holds the whole stroke; the pieces add up to it.
    auto* stroke = board()->drawDatas.back();
    ASSERT_NE(stroke, nullptr);
    if (incremental) EXPECT_EQ(pieces, stroke->points);
    if (!incremental) EXPECT_EQ(Coords(sent.back().as<TavlaDrawReq>().data()), stroke->points);
    // Page positions of the pointer: first (40, 150), last (360, 150).
    EXPECT_FLOAT_EQ(stroke->points.front(), X(40));
    EXPECT_FLOAT_EQ(stroke->points[1], Y(150));
    // Points are stored flat as x, y pairs, so the last x is the second value from the end.
    EXPECT_FLOAT_EQ(stroke->points[stroke->points.size() - 2], X(360));
    // The next frame shows it.
    Frame();
    // The stroke is 4 wide around row 150, so row 145 lies outside it and must stay white.
    EXPECT_TRUE(At(200, 150).dark());
    EXPECT_TRUE(At(200, 145).white());
  }
}

TEST_F(DrawInputTest, StrokesStartOnThePageAndEndWhereTheyLeaveIt) {
  // A press outside the page starts nothing, and moving onto the page afterwards doesn't start a
  // stroke either.
  mgr->handleActionDown(-5, 150);
  g_now += 20;
  mgr->handleActionMove(100, 150);
  EXPECT_TRUE(Drain().empty());
  EXPECT_TRUE(board()->drawDatas.empty());

  mgr->handleActionDown(100, 150);
  g_now += 20;
  mgr->handleActionMove(150, 150);
  g_now += 20;
  // The surface is 400 wide, so 450 is outside it. Leaving ends the stroke as a release would,
  // with a final message.
  mgr->handleActionMove(450, 150);  // off the surface
  auto sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].as<TavlaDrawReq>().data().isfinal());
  EXPECT_EQ(mgr->m_Context->isActionDown, 0);
  g_now += 20;
  mgr->handleActionMove(200, 150);  // back on the page: the stroke is over
  mgr->handleActionUP(200, 150);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(DrawInputTest, LaserSendsRedPointsAndEndsOffThePage) {
  ASSERT_EQ(mgr->getLaserPen(), 0);
  // An interval of -1 leaves the current value, 50, in place.
  mgr->setIntervalInfo(0, -1);
  EXPECT_EQ(mgr->m_Context->serInterval, 50);
  // The laser needs no press. The clock stands still between these two moves, yet both are sent.
  mgr->handleActionMove(100, 100);
  mgr->handleActionMove(120, 110);
  mgr->handleActionUP(130, 110);  // inside the page at x > 0: the laser stays
  auto sent = Drain();
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& s : sent) {
    const DrawData& d = s.as<TavlaDrawReq>().data();
    // This is 0xFF0000FF read as a signed 32-bit number: red 255, green 0, blue 0, alpha 255.
    EXPECT_EQ(d.color(), -16776961);
    EXPECT_EQ(d.shapetype(), 12);
    EXPECT_FALSE(d.isfinal());
    EXPECT_EQ(d.coordinates_size(), 2);
    EXPECT_EQ(d.drawid(), mgr->m_Context->drawId);
  }
  EXPECT_FLOAT_EQ(sent[1].as<TavlaDrawReq>().data().coordinates(0), X(120));
  // Moving off the page ends the laser: a final message goes out and the mark stays on the page
  // but hidden.
  mgr->handleActionMove(-10, 110);
  sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].as<TavlaDrawReq>().data().isfinal());
  auto* laser = board()->findDrawData(mgr->m_Context->drawId);
  ASSERT_NE(laser, nullptr);
  EXPECT_EQ(laser->isShow, 0);
}

TEST_F(DrawInputTest, MoveModeSendsThePositionOrTheWholeMark) {
  for (const bool incremental : {true, false}) {
    SCOPED_TRACE(incremental ? "incremental" : "full");
    mgr->serverVersion = incremental ? "2.0" : "";
    Clear();
    auto* mark = Add(tavla::kShapeRect, kBlack, 2, {100, 100, 200, 200});
    mgr->SetMoveModel();
    // The press lands on the rectangle's top edge. The drag of (20, 20) takes its first corner
    // from (100, 100) to (120, 120).
    mgr->handleActionDown(150, 100);
    g_now += 100;
    mgr->handleActionMove(170, 120);
    mgr->handleActionUP(170, 120);
    const auto sent = Drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FLOAT_EQ(mark->points[0], X(120));
    EXPECT_FLOAT_EQ(mark->points[1], Y(120));
    // An incremental server gets just the new position of the first point, with no coordinates.
    // Otherwise the complete mark is sent again as a final drawing.
    if (incremental) {
      ASSERT_EQ(sent[0].type, "DrawMoveReq");
      const auto& m = sent[0].as<DrawMoveReq>();
      EXPECT_EQ(m.drawid(), mark->drawId);
      EXPECT_FLOAT_EQ(m.newposx(), X(120));
      EXPECT_FLOAT_EQ(m.newposy(), Y(120));
      EXPECT_EQ(m.coordinates_size(), 0);
      EXPECT_EQ(sent[0].msgType, 16);
    } else {
      ASSERT_EQ(sent[0].type, "TavlaDrawReq");
      const DrawData& d = sent[0].as<TavlaDrawReq>().data();
      EXPECT_TRUE(d.isfinal());
      EXPECT_EQ(Coords(d), mark->points);
      EXPECT_EQ(d.shapetype(), 3);
    }
    // Leaves move mode, so that the second round starts from the pen like the first.
    mgr->getPen();
  }
}

TEST_F(DrawInputTest, DeleteModeHidesTheTopmostMarkAndReportsIt) {
  Add(tavla::kShapeRect, kBlack, 2, {100, 100, 200, 200}, 1);
  auto* top = Add(tavla::kShapeRect, kBlack, 2, {150, 150, 250, 250}, 1);
  mgr->SetDeleteModel();
  // The point lies inside both rectangles, 100 to 200 and 150 to 250. The one added last is on
  // top, and it alone is hidden and reported.
  mgr->handleActionDown(175, 175);
  mgr->handleActionUP(175, 175);
  const auto sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].type, "TavlaDeleteDrawReq");
  const auto& d = sent[0].as<TavlaDeleteDrawReq>();
  EXPECT_EQ(d.drawid(), top->drawId);
  EXPECT_EQ(d.type(), 1);
  EXPECT_EQ(d.pageindex(), 1);
  EXPECT_EQ(top->isShow, 0);
}

TEST_F(DrawInputTest, TextModeFirstTapReportsANewTextBox) {
  mgr->setLineColor(0, 0, 0, 255, 255);
  // In text mode the line width serves as the font size, hence the 18 expected below.
  mgr->setLineWidth(0, 18);
  mgr->setFontTextModel();
  // The fractions are cut off, so the tap at (120.7, 80.2) becomes left 120 and bottom 80 of the
  // text box.
  mgr->handleActionDown(120.7f, 80.2f);
  ASSERT_EQ(g_font.calls, 1);
  EXPECT_EQ(g_font.type, 11);
  EXPECT_EQ(g_font.font, "msyh.ttc");
  EXPECT_EQ(g_font.text, "");
  EXPECT_EQ(g_font.fontSize, 18);
  EXPECT_EQ(g_font.color, 0x0000FFFFu);
  EXPECT_EQ(g_font.pos.left, 120);
  EXPECT_EQ(g_font.pos.bottom, 80);
  EXPECT_EQ(g_font.drawId, mgr->m_Context->drawId);
  EXPECT_FALSE(g_font.drawId.empty());
  // A second tap on empty board closes the pending box and reports nothing.
  mgr->handleActionDown(200, 200);
  EXPECT_EQ(g_font.calls, 1);
  EXPECT_TRUE(Drain().empty());
}

class ToolsTest : public tavlatest::EngineTest {};

TEST_F(ToolsTest, ModesAndStrokeSettings) {
  auto* c = mgr->m_Context;
  EXPECT_EQ(mgr->getEraser(0), 0);
  // Choosing the eraser while it is active is an error, and the eraser's width of 20 and white
  // colour stay set. Going back to the pen makes it selectable again.
  EXPECT_EQ(mgr->getEraser(0), tavla::kErrEraserActive);
  EXPECT_EQ(c->lineWidth, 20);
  EXPECT_EQ(c->lineColor.rgba, 0xFFFFFFFFu);
  mgr->getPen();
  EXPECT_EQ(mgr->getEraser(0), 0);

  // A bad shape is rejected without side effects, so the eraser stays on. A valid shape also
  // switches back to the pen.
  EXPECT_EQ(mgr->setLineShape(0, 14), tavla::kErrBadShapeType);
  EXPECT_EQ(c->drawStatus, tavla::DRAW_STATUS_ERASER);
  EXPECT_EQ(mgr->setLineShape(0, 3), 0);
  EXPECT_EQ(c->drawStatus, tavla::DRAW_STATUS_PEN);
  EXPECT_EQ(c->shapeType, 3);

  // Components are clamped to 0 through 255: 300 becomes FF and -5 becomes 00, while 128 is 80 in
  // hex.
  mgr->setLineColor(0, 300, -5, 128, 255);
  EXPECT_EQ(c->lineColor.rgba, 0xFF0080FFu);
  mgr->setLineWidth(0, 0);
  EXPECT_EQ(c->lineWidth, 1);

  c->lineWidth = 3;
  c->firstViewWidth = 800;
  c->viewWidth = 1200;
  c->pageViewWidth = 1200;
  // The view has grown from 800 to 1200, so a width of 3 becomes 4.5 and is rounded to 5. Without
  // a page view the width is returned unscaled.
  EXPECT_EQ(mgr->getScaledLineWidth(), 5);
  c->pageViewWidth = 0;
  EXPECT_EQ(mgr->getScaledLineWidth(), 3);

  // A room has to exist and be current, as otherwise no drawing id could be made for the laser.
  mgr->NewRoom(7);
  c->roomId = 7;
  EXPECT_EQ(mgr->getLaserPen(), 0);
  EXPECT_EQ(mgr->getDrawColor(), static_cast<int32_t>(0xFF0000FFu));
  EXPECT_EQ(c->shapeType, 12);
  EXPECT_FALSE(c->drawId.empty());
}

}  // namespace
