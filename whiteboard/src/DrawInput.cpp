// Pointer input: marks drawn by the local user and the messages that carry
// them to the room.
#include <cmath>
#include <cstdio>
#include <mutex>

#include "DocInfo.h"
#include "DrawContext.h"
#include "DrawManager.h"
#include "GLDrawData.h"
#include "PageInfo.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "font/FontPath.h"
#include "render/Selection.h"
#include "rpc_interface.pb.h"
#include "utility/PrintLog.h"
#include "utility/TavlaTime.h"

namespace tavla {
namespace {

// Counts the presses that pass the room and surface checks. It serves the log only: move and up
// print the same number, so the lines of one gesture can be matched.
int g_downCount = 0;  // input thread

// Gate for all three pointer handlers: input is dropped while roomState is 0 or 1.
bool InRoomOrPrivateBoard() { return ServiceManage::getInstance()->roomState.load() > 1; }

// Fills the header shared by the draw and move requests. Each call takes a new request id, which
// the senders read back from the header when they queue the message, so fill one header per
// message.
void FillHeader(ReqHeader* head, int64_t roomId) {
  ServiceManage* svc = ServiceManage::getInstance();
  std::string value;
  head->set_authkey(svc->getAuthKey(value));
  head->set_userid(svc->getUserId(value));
  head->set_reqid(svc->getRequestID());
  head->set_roomid(roomId);
  head->set_timestamp(GetTimestampMs());
}

// Rounds to the nearest pixel, where a plain cast would cut towards zero: 99.7 gives 100, not 99.
int32_t Nearest(float v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

// A negative argument leaves that interval as it is, so (-1, 100) changes only the send interval.
// A local interval of 0 lifts both limits for strokes, because handleActionMove() looks at the
// send interval only when the local one is above 0.
void DrawManager::setIntervalInfo(int localInterval, int sendInterval) {
  TAVLA_LOG(kLogInfo, "localInterval=%d, sendInterval=%d", localInterval, sendInterval);
  if (m_Context == nullptr) return;
  if (localInterval >= 0) m_Context->interval = localInterval;
  if (sendInterval >= 0) m_Context->serInterval = sendInterval;
  TAVLA_LOG(kLogInfo, "End m_Context->interval=%d, m_Context->serInterval=%d", m_Context->interval,
            m_Context->serInterval);
}

// Starts a gesture according to the current tool. Laser and zoom are settled before the point is
// mapped; delete, move and text act on the mark under the point and return from the switch; the
// remaining tools fall through and open a new stroke, which move extends and up finishes.
void DrawManager::handleActionDown(float x, float y) {
  if (!InRoomOrPrivateBoard()) {
    TAVLA_LOG(kLogWarn, "Not In The Room");
    return;
  }
  if (IsGLNotInit()) {
    TAVLA_LOG(kLogWarn, "OpengGL ES Not Init");
    return;
  }
  DrawContext* ctx = m_Context;
  if (ctx == nullptr) return;
  TAVLA_LOG(kLogDebug, "===========handleActionDown(%d)===========", ++g_downCount);
  // A laser press draws nothing. Its marks come from handleActionMove(), which for that reason
  // lets the laser through without a press.
  if (ctx->drawStatus == DRAW_STATUS_LASER) {
    TAVLA_LOG(kLogDebug, "handleActionDown: current shapeType is LaserPen or TextFont, return");
    return;
  }
  if (ctx->drawStatus == DRAW_STATUS_ZOOM) {
    TAVLA_LOG(kLogDebug, "handleActionDown: drawStatus=DRAW_STATUS_ZOOM\n");
    // Kept in raw screen units because panning works on pixel differences. This comes before the
    // page test, so a pan may start outside the page.
    ctx->lastX = x;
    ctx->lastY = y;
    return;
  }
  float px = x, py = y;
  bool onPage;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Converts the point in place to page coordinates, where the page spans -1 to 1 on both axes.
    // The edges themselves count as outside: (0.99, 0) is accepted, (1.0, 0) is not.
    screenToPage(px, py);
    onPage = px > -1.0f && px < 1.0f && py > -1.0f && py < 1.0f;
  }
  if (!onPage) {
    TAVLA_LOG(kLogWarn, "handleActionDown: Waring Vec out of range\n");
    ctx->isActionDown = 0;
    return;
  }
  switch (ctx->drawStatus) {
    case DRAW_STATUS_DELETE: {
      const std::string drawId = OpenGLRender::HandleDrawDatas(px, py, kHitDelete);
      // An empty id means nothing was hit. The gesture ends here, since isActionDown is not set
      // and move and up ignore this tool.
      if (!drawId.empty()) ServiceManage::getInstance()->drawDelete(ctx->roomId, ctx->docId, ctx->pageId, drawId);
      return;
    }
    case DRAW_STATUS_MOVE: {
      // Start and end of the drag both begin at the press, so the first step is measured from
      // there.
      ctx->shapeRect[0] = ctx->shapeRect[2] = px;
      ctx->shapeRect[1] = ctx->shapeRect[3] = py;
      GLDrawData* picked = OpenGLRender::CheckDrawDataSelect(kHitMove, px, py);
      if (picked != nullptr) {
        std::lock_guard<std::recursive_mutex> hold(lock);
        ctx->selectDrawData = picked;
        ctx->drawId = picked->drawId;
      }
      // Set even when nothing was picked; handleActionMove() separately requires a selected mark
      // before it drags.
      ctx->isActionDown = 1;
      ctx->drawSeq = 1;
      return;
    }
    // A tap on existing text hands that text to the application for editing. A tap elsewhere
    // closes the open text box, or opens a new one if none is open.
    case DRAW_STATUS_TEXT: {
      ctx->shapeRect[0] = px;
      ctx->shapeRect[1] = py;
      ctx->drawId.clear();
      GLDrawData* text = OpenGLRender::CheckDrawDataSelect(kHitText, px, py);
      if (text != nullptr) {
        std::string oldText, drawId, fontType;
        int32_t lineSize = 0, color = 0, shape = 0;
        _tavlaRect pos{};
        bool hasFont;
        {
          // Everything the callback needs is copied under the lock, so the repaint request and the
          // application's code run after it is released and don't depend on the mark staying
          // unchanged.
          std::lock_guard<std::recursive_mutex> hold(lock);
          hasFont = text->fontInfo != nullptr;
          if (hasFont) {
            // The text must be copied before it is cleared below: the mark is blanked while the
            // application edits the old text.
            oldText = text->fontInfo->fontText;
            fontType = text->fontInfo->fontType;
            text->fontInfo->isChanged = 1;
            text->fontInfo->fontText.clear();
          }
          // The mark needs at least one point. With only {0.1, 0.2} the rectangle shrinks to that
          // point, {0.1, 0.2, 0.1, 0.2}; with four floats the second pair becomes the far corner.
          float r[4] = {text->points[0], text->points[1], text->points[0], text->points[1]};
          if (text->points.size() >= 4) {
            r[2] = text->points[2];
            r[3] = text->points[3];
          }
          pageToScreen(r, 4);
          pos = {Nearest(r[0]), Nearest(r[1]), Nearest(r[2]), Nearest(r[3])};
          drawId = text->drawId;
          lineSize = text->lineSize;
          color = text->color;
          shape = text->shapeType;
        }
        NotifyPaintMessage();
        if (hasFont && g_tavlacbInterface.onFontTexturePosition != nullptr) {
          // Unsigned, so that shifting brings in zeros: 0xFF8000FF splits into 255, 128, 0, 255,
          // while a negative signed value would usually give -1 for the top byte.
          const uint32_t c = static_cast<uint32_t>(color);
          TAVLA_LOG(kLogInfo,
                    "[APICALL] onFontTexturePosition(drawId:%s,pos:[%d,%d,%d,%d],fontSize:%d,color:(%d, %d, %d, %d) "
                    "tag:old, fontText:%s)",
                    drawId.c_str(), pos.left, pos.top, pos.right, pos.bottom, lineSize, c >> 24, (c >> 16) & 0xff,
                    (c >> 8) & 0xff, c & 0xff, oldText.c_str());
          g_tavlacbInterface.onFontTexturePosition(shape, drawId.c_str(), oldText.c_str(), fontType.c_str(), lineSize,
                                                   c, &pos);
        }
        return;
      }
      // This tap only closes the box; it takes another one to open a new box.
      if (ctx->isTextBoxOpen) {
        ctx->isTextBoxOpen = 0;
        return;
      }
      ctx->isTextBoxOpen = 1;
      _tavlaRect pos{static_cast<int>(x), static_cast<int>(y), static_cast<int>(x), static_cast<int>(y)};
      std::string user;
      ServiceManage::getInstance()->getUserId(user);
      // Made before the callback, so the application receives the same id that the context holds
      // for the new text.
      ctx->drawId = newDrawId(user);
      if (g_tavlacbInterface.onFontTexturePosition != nullptr) {
        const ColorRGBA& c = ctx->lineColor;
        TAVLA_LOG(kLogInfo,
                  "[APICALL] onFontTexturePosition(type:%d, pos:[%d,%d,%d,%d], fontSize:%d, color:(%d,%d,%d,%d), "
                  "tag:new)",
                  kShapeText, pos.left, pos.top, pos.right, pos.bottom, ctx->lineWidth, c.rgba >> 24,
                  (c.rgba >> 16) & 0xff, (c.rgba >> 8) & 0xff, c.rgba & 0xff);
        // For new text the current line width is passed as the font size.
        g_tavlacbInterface.onFontTexturePosition(kShapeText, ctx->drawId.c_str(), "", kDefaultTextFontName,
                                                 ctx->lineWidth, c.rgba, &pos);
      }
      return;
    }
    default:
      break;
  }
  // Only the stroke tools get this far, so deleting, moving and editing text don't wait for the
  // page's file.
  if (!checkPageFileReady()) {
    TAVLA_LOG(kLogWarn, "handleActionDown: Waring: Doc Files Status Not Ready\n");
    return;
  }
  std::string user;
  ServiceManage::getInstance()->getUserId(user);
  // Two buffers hold the stroke because they empty at different times: vertices after each local
  // draw, sendVertices after each message. Both positions count floats, not points, so 1024
  // entries hold 512 points.
  ctx->pos = ctx->sendPos = 0;
  ctx->vertices[ctx->pos++] = px;
  ctx->vertices[ctx->pos++] = py;
  ctx->sendVertices[ctx->sendPos++] = px;
  ctx->sendVertices[ctx->sendPos++] = py;
  ctx->shapeRect[0] = ctx->shapeRect[2] = px;
  ctx->shapeRect[1] = ctx->shapeRect[3] = py;
  ctx->isActionDown = 1;
  // Both clocks start at the press, so the first interval is measured from here and the press
  // itself neither draws nor sends.
  ctx->lastDrawTime = ctx->lastSendTime = GetTimestampMs();
  ctx->drawId = newDrawId(user);
  ctx->drawSeq = 1;
  TAVLA_LOG(kLogDebug, "handleActionDown():tmpId=%s\n", ctx->drawId.c_str());
  TAVLA_LOG(kLogDebug, "GetMillisecondTimeLong=%lu\n", static_cast<unsigned long>(ctx->lastDrawTime));
}

// Continues the gesture: drags the selected mark, pans the page or extends the stroke. Stroke
// points are always collected first, and the intervals then decide whether they are drawn and sent
// now or wait for a later call.
void DrawManager::handleActionMove(float x, float y) {
  if (!InRoomOrPrivateBoard()) {
    TAVLA_LOG(kLogWarn, "Not In The Room");
    return;
  }
  DrawContext* ctx = m_Context;
  if (ctx == nullptr) {
    TAVLA_LOG(kLogError, "Error: m_Context is NULL");
    return;
  }
  TAVLA_LOG(kLogDebug, "===========handleActionMove(%d)===========", g_downCount);
  const int64_t now = GetTimestampMs();
  if (ctx->drawStatus == DRAW_STATUS_MOVE) {
    if (!ctx->isActionDown) {
      TAVLA_LOG(kLogWarn, "Waring: Status: Not Handle ActionDown Message");
      return;
    }
    if (!ctx->isImageSelected || ctx->selectDrawData == nullptr) return;
    float px = x, py = y;
    {
      std::lock_guard<std::recursive_mutex> hold(lock);
      screenToPage(px, py);
    }
    if (now - ctx->lastDrawTime < ctx->interval) return;
    ctx->shapeRect[2] = px;
    ctx->shapeRect[3] = py;
    // Uses shapeRect as the step's start and end. The start is moved up to the end only
    // afterwards, since doing it earlier would make each step zero.
    applySelectMove();
    if (now - ctx->lastSendTime >= ctx->serInterval) {
      ctx->lastSendTime = now;
      SendDrawDataMoveMsg();
    }
    ctx->shapeRect[0] = px;
    ctx->shapeRect[1] = py;
    return;
  }
  if (ctx->drawStatus == DRAW_STATUS_ZOOM) {
    TAVLA_LOG(kLogDebug, "STATUS: DRAW_STATUS_ZOOM");
    if (now - ctx->lastDrawTime < ctx->interval) return;
    {
      std::lock_guard<std::recursive_mutex> hold(lock);
      if (PageInfo* page = getCurrentPageInfo()) {
        page->vpX = static_cast<int32_t>(page->vpX + (x - ctx->lastX));
        // The y difference is reversed because screen y grows downwards and viewport y upwards:
        // moving from 100 to 90 adds 10 to vpY.
        page->vpY = static_cast<int32_t>(page->vpY + (ctx->lastY - y));
      }
    }
    // Updated only once a step is applied. The early return above keeps the old point, so the
    // movement it skipped is part of the next difference.
    ctx->lastX = x;
    ctx->lastY = y;
    NotifyPaintMessage();
    return;
  }
  if (ctx->drawStatus == DRAW_STATUS_DELETE) return;
  // Other tools need an open stroke; the laser has none, because its press returns early.
  if (ctx->drawStatus != DRAW_STATUS_LASER && !ctx->isActionDown) {
    TAVLA_LOG(kLogWarn, "Waring: Status: Not Handle ActionDown Message");
    return;
  }
  if (ctx->shapeType == kShapeText) {
    TAVLA_LOG(kLogWarn, "Waring: Status: shapeType is TextFont");
    return;
  }
  float px = x, py = y;
  bool onPage;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    screenToPage(px, py);
    onPage = px > -1.0f && px < 1.0f && py > -1.0f && py < 1.0f;
  }
  if (!onPage) {
    TAVLA_LOG(kLogWarn, "WARING: Vec out of range\n");
    // Leaving the page ends the stroke: the outside point is not added, what was collected is sent
    // as final, and later moves are ignored until a new press. The laser skips the isActionDown
    // test, so it shows again once it returns to the page.
    ctx->isActionDown = 0;
    generateDrawData(3, true);
    return;
  }
  // A point takes two floats, so room is checked for both before either buffer is written: at 1022
  // the point still fits, at 1024 it doesn't.
  if (ctx->pos + 2 > VERTICES_BUFFF_LEN || ctx->sendPos + 2 > VERTICES_BUFFF_LEN) {
    TAVLA_LOG(kLogError, "ERROR: VERTICES_BUFFF_LEN IS OVERFLOW\n");
    return;
  }
  ctx->isActionDown = 2;
  ctx->vertices[ctx->pos++] = px;
  ctx->vertices[ctx->pos++] = py;
  ctx->sendVertices[ctx->sendPos++] = px;
  ctx->sendVertices[ctx->sendPos++] = py;
  // Only the end moves; the start stays at the press, so a shape stretches from there.
  ctx->shapeRect[2] = px;
  ctx->shapeRect[3] = py;
  bool send = true;
  // With intervals of 15 and 50 ms and moves at 10, 16, 32 and 55 ms after the press, the move at
  // 10 is only collected, those at 16 and 32 are drawn, and the one at 55 is drawn and sent with
  // all points gathered since the press.
  if (ctx->interval > 0) {
    if (now - ctx->lastDrawTime < ctx->interval) return;
    TAVLA_LOG(kLogDebug, "will send size=%d\n", ctx->pos);
    ctx->lastDrawTime = now;
    send = now - ctx->lastSendTime >= ctx->serInterval;
    if (send) {
      ctx->lastSendTime = now;
      TAVLA_LOG(kLogDebug, "will send server size=%d\n", ctx->sendPos);
    }
  }
  generateDrawData(2, send);
}

// Finishes the gesture. A stroke gets its last point and goes out as final whatever the intervals
// say, which also flushes points that were still waiting.
void DrawManager::handleActionUP(float x, float y) {
  if (!InRoomOrPrivateBoard()) {
    TAVLA_LOG(kLogWarn, "Not In The Room");
    return;
  }
  DrawContext* ctx = m_Context;
  if (ctx == nullptr) return;
  TAVLA_LOG(kLogDebug, "===========handleActionUP(%d)===========", g_downCount);
  if (ctx->drawStatus == DRAW_STATUS_ZOOM) {
    TAVLA_LOG(kLogDebug, "m_Context->drawStatus == DRAW_STATUS_ZOOM return;");
    return;
  }
  if (ctx->drawStatus == DRAW_STATUS_DELETE) {
    TAVLA_LOG(kLogDebug, "m_Context->drawStatus == DRAW_STATUS_DELETE return;");
    return;
  }
  if (ctx->drawStatus == DRAW_STATUS_MOVE) {
    if (ctx->isCornerPicked) ctx->isCornerPicked = 0;
    if (ctx->shapeRect[0] != ctx->shapeRect[2] || ctx->shapeRect[1] != ctx->shapeRect[3]) SendDrawDataMoveMsg();
    ctx->isActionDown = 0;
    return;
  }
  if (ctx->drawStatus != DRAW_STATUS_LASER && !ctx->isActionDown) {
    TAVLA_LOG(kLogWarn, "Waring: Status: Not Handle ActionDown Message");
    return;
  }
  float px = x, py = y;
  bool onPage;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    screenToPage(px, py);
    onPage = px > -1.0f && px < 1.0f && py > -1.0f && py < 1.0f;
  }
  if (!onPage) {
    TAVLA_LOG(kLogWarn, "WARING: Vec out of range\n");
    ctx->isActionDown = 0;
    generateDrawData(3, true);
    return;
  }
  // Lifting leaves the laser mark as it is, unless the raw x is 0 or less; then a final, hidden
  // mark takes it away.
  if (ctx->shapeType == kShapeLaser) {
    if (x <= 0) generateDrawData(3, true);
    return;
  }
  if (ctx->shapeType == kShapeText) {
    TAVLA_LOG(kLogWarn, "Waring: Status: shapeType is TextFont");
    return;
  }
  // With a full buffer the last point is dropped but the stroke is still finished. Line and box
  // shapes keep their exact end, which comes from shapeRect.
  if (ctx->pos + 2 <= VERTICES_BUFFF_LEN && ctx->sendPos + 2 <= VERTICES_BUFFF_LEN) {
    ctx->vertices[ctx->pos++] = px;
    ctx->vertices[ctx->pos++] = py;
    ctx->sendVertices[ctx->sendPos++] = px;
    ctx->sendVertices[ctx->sendPos++] = py;
  }
  ctx->shapeRect[2] = px;
  ctx->shapeRect[3] = py;
  ctx->isActionDown = 0;
  generateDrawData(3, true);
  ctx->drawSeq = 1;
}

// Puts the current stroke on the page and, if asked, queues it for the room. Type 2 is an
// intermediate piece and other values are final; the callers here pass 3. Without a current page
// it does nothing and leaves both buffers as they are.
void DrawManager::generateDrawData(int type, bool send) {
  DrawContext* ctx = m_Context;
  if (ctx == nullptr || getCurrentPageInfo() == nullptr) return;
  const bool isFinal = type != 2;
  const int32_t shape = ctx->shapeType;
  const int32_t color = getDrawColor();
  const int32_t lineSize = getScaledLineWidth();
  int32_t areaWidth = 0, areaHeight = 0;
  std::vector<float> points;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    PageInfo* page = getCurrentPageInfo();
    if (page == nullptr) return;
    // The mark carries the size of the area it was drawn in: the board's view for a whiteboard,
    // the page's own viewport for a shared document.
    if (IsWhiteBoardDocId(ctx->docId)) {
      areaWidth = ctx->wbViewWidth;
      areaHeight = ctx->wbViewHeight;
    } else {
      areaWidth = page->vpWidth;
      areaHeight = page->vpHeight;
    }
    if (shape == kShapePen) {
      // Just the points since the previous call, as pos returns to 0 each time. The pieces of a
      // stroke share one drawId, by which the whole stroke is looked up below.
      points.assign(ctx->vertices, ctx->vertices + ctx->pos);
    } else if (shape >= kShapeLine && shape <= kShapeLineArrow) {
      // These shapes are given by two points and passed whole each time, so a newer piece needs
      // nothing from an earlier one.
      points.assign(ctx->shapeRect, ctx->shapeRect + 4);
    } else if (shape == kShapeLaser) {
      points.assign(ctx->shapeRect + 2, ctx->shapeRect + 4);
    } else {
      TAVLA_LOG(kLogError, "Error: SHAPE_TYPE INVALID\n");
    }
    if (shape != kShapeNone) {
      auto* mark = new GLDrawData();
      mark->drawId = ctx->drawId;
      mark->shapeType = shape;
      mark->lineStyle = ctx->lineStyle;
      mark->lineSize = lineSize;
      mark->color = color;
      mark->isFinal = isFinal ? 1 : 0;
      mark->resendState = 0;
      mark->isFill = ctx->isFill != 0 ? 1 : 0;
      // A final laser piece is added hidden, which is how the pointer disappears.
      mark->isShow = shape == kShapeLaser && type == 3 ? 0 : 1;
      mark->drawAreaWidth = static_cast<int16_t>(areaWidth);
      mark->drawAreaHeight = static_cast<int16_t>(areaHeight);
      mark->points = points;
      page->append(mark, true);
      page->bCanRedo = 0;
    }
  }
  NotifyPaintMessage();
  // Emptied even when nothing is sent, while sendPos keeps growing until a message goes out: after
  // draws of 4, 4 and 6 floats, a send on the third carries all 14.
  ctx->pos = 0;
  if (!send) return;

  TavlaDrawReq req;
  FillHeader(req.mutable_head(), ctx->roomId);
  DrawData* data = req.mutable_data();
  data->set_drawid(ctx->drawId);
  data->set_docid(ctx->docId);
  // This request takes the page number as text. The longest int32_t, -2147483648, needs 12 bytes
  // with its terminator, so 16 are enough.
  char page[16];
  std::snprintf(page, sizeof page, "%d", ctx->pageId);
  data->set_pageindex(page);
  data->set_shapetype(shape);
  data->set_color(color);
  data->set_linesize(static_cast<uint32_t>(lineSize));
  data->set_isfinal(isFinal);
  data->set_isfill(ctx->isFill != 0);
  TAVLA_LOG(kLogDebug, "[JitterBuffer]: drawSeq:%d", ctx->drawSeq);
  // Advances only for messages that are queued, so skipped sends leave no gaps: a stroke's
  // messages are numbered 1, 2, 3 from the press.
  data->set_drawseq(ctx->drawSeq++);
  data->set_drawareawidth(areaWidth);
  data->set_drawareaheight(areaHeight);
  if (shape == kShapePen) {
    // With no server version known, the final pen message repeats the whole stroke from the page;
    // otherwise it carries only the points not yet sent.
    if (isFinal && serverVersion.empty()) {
      std::lock_guard<std::recursive_mutex> hold(lock);
      PageInfo* p = getCurrentPageInfo();
      const GLDrawData* whole = p != nullptr ? p->findDrawData(ctx->drawId) : nullptr;
      TAVLA_LOG(kLogDebug, "final pen stroke: full mode, whole stroke");
      TAVLA_LOG(kLogDebug, "final pen stroke: incremental mode would send %d of %d floats", ctx->sendPos,
                whole != nullptr ? static_cast<int>(whole->points.size()) : 0);
      if (whole != nullptr)
        for (float v : whole->points) data->add_coordinates(v);
    } else {
      for (int i = 0; i < ctx->sendPos; ++i) data->add_coordinates(ctx->sendVertices[i]);
    }
  } else if (shape >= kShapeLine && shape <= kShapeLineArrow) {
    for (int i = 0; i < 4; ++i) data->add_coordinates(ctx->shapeRect[i]);
  } else if (shape == kShapeLaser) {
    data->add_coordinates(ctx->shapeRect[2]);
    data->add_coordinates(ctx->shapeRect[3]);
  }
  ServiceManage::getInstance()->queueMessage(req, req.head().reqid(), ctx->roomId);
  ctx->sendPos = 0;
}

// Tells the room about a dragged mark in one of two forms. With no server version known, the
// complete mark is sent again as a final drawing under its old id; otherwise a short move request
// carries the id and the new position.
void DrawManager::SendDrawDataMoveMsg() {
  DrawContext* ctx = m_Context;
  if (ctx == nullptr || ctx->selectDrawData == nullptr) return;
  ServiceManage* svc = ServiceManage::getInstance();
  if (serverVersion.empty()) {
    TavlaDrawReq req;
    FillHeader(req.mutable_head(), ctx->roomId);
    DrawData* data = req.mutable_data();
    {
      // The mark is read under the lock into the request, which is queued after the lock is
      // released.
      std::lock_guard<std::recursive_mutex> hold(lock);
      const GLDrawData* mark = ctx->selectDrawData;
      data->set_drawid(mark->drawId);
      data->set_docid(ctx->docId);
      char page[16];
      std::snprintf(page, sizeof page, "%d", ctx->pageId);
      data->set_pageindex(page);
      data->set_shapetype(mark->shapeType);
      data->set_color(mark->color);
      data->set_linesize(static_cast<uint32_t>(mark->lineSize));
      data->set_isfill(mark->isFill != 0);
      data->set_drawareawidth(mark->drawAreaWidth);
      data->set_drawareaheight(mark->drawAreaHeight);
      data->set_isfinal(true);
      if (mark->shapeType == kShapeText && mark->fontInfo != nullptr) {
        data->set_fonttext(mark->fontInfo->fontText);
        data->set_fonttype(mark->fontInfo->fontType);
      }
      for (float v : mark->points) data->add_coordinates(v);
    }
    TAVLA_LOG(kLogDebug, "[JitterBuffer]: drawSeq:%d", ctx->drawSeq);
    data->set_drawseq(ctx->drawSeq++);
    svc->queueMessage(req, req.head().reqid(), ctx->roomId);
    return;
  }
  DrawMoveReq req;
  FillHeader(req.mutable_head(), ctx->roomId);
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    req.set_drawid(ctx->selectDrawData->drawId);
    req.set_shapetype(ctx->selectDrawData->shapeType);
  }
  req.set_docid(ctx->docId);
  req.set_pageindex(ctx->pageId);
  // moveX and moveY are not computed here, so they must be up to date before this is called.
  req.set_newposx(ctx->moveX);
  req.set_newposy(ctx->moveY);
  TAVLA_LOG(kLogDebug, "newDestPosX:%f, newDestPosY:%f", ctx->moveX, ctx->moveY);
  svc->queueMessage(req, req.head().reqid(), ctx->roomId);
}

void DrawManager::applySelectMove() {
  DrawContext* ctx = m_Context;
  if (ctx == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    PageInfo* page = getCurrentPageInfo();
    if (page == nullptr) return;
    // A temporary carrier for the id and the step's start and end. It lives on the stack, so its
    // address must not be kept after the call.
    GLDrawData moving;
    moving.drawId = ctx->drawId;
    moving.points.assign(ctx->shapeRect, ctx->shapeRect + 4);
    page->moveSelectDrawData(&moving, false);
  }
  NotifyPaintMessage();
}

int DrawManager::moveGLDrawData(int64_t roomId, int32_t docId, int32_t pageId, const std::string& drawId, int32_t,
                                float x, float y) {
  // The lock is recursive, so a caller may already hold it. The page is looked up by room,
  // document and number and need not be the one on display.
  std::lock_guard<std::recursive_mutex> hold(lock);
  PageInfo* page = getPageInfo(roomId, docId, pageId);
  if (page == nullptr) {
    TAVLA_LOG(kLogError, "getPageInfo error, Not Found");
    return 0;
  }
  page->move(drawId, x, y);
  return 0;
}

}  // namespace tavla
