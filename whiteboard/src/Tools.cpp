// Tools, drawing modes and the settings of new strokes.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "DrawContext.h"
#include "DrawManager.h"
#include "DrawResult.h"
#include "ServiceManage.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

constexpr int32_t kEraserWidth = 20;

int Clamp255(int v) { return std::min(255, std::max(0, v)); }

// The laser is red whatever the pen's colour.
const ColorRGBA& LaserColor() {
  static const ColorRGBA red = [] {
    ColorRGBA c;
    c.set(255, 0, 0, 255);
    return c;
  }();
  return red;
}

}  // namespace

int DrawManager::getPen(int, int, int) {
  TAVLA_LOG(kLogInfo, "getPen()\n");
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (m_Context != nullptr) m_Context->drawStatus = DRAW_STATUS_PEN;
  return 0;
}

int DrawManager::getEraser(int64_t roomId) {
  TAVLA_LOG(kLogInfo, "getEraser(%lld)\n", static_cast<long long>(roomId));
  std::lock_guard<std::recursive_mutex> hold(lock);
  DrawContext* ctx = m_Context;
  if (ctx == nullptr) return 0;
  if (ctx->drawStatus == DRAW_STATUS_ERASER) return kErrEraserActive;
  if (ctx->drawStatus == DRAW_STATUS_PEN && saveContext != nullptr) {
    saveContext->shapeType = ctx->shapeType;
    saveContext->drawStatus = ctx->drawStatus;
    saveContext->lineWidth = ctx->lineWidth;
    saveContext->lineColor = ctx->lineColor;
  }
  ctx->shapeType = kShapePen;
  ctx->drawStatus = DRAW_STATUS_ERASER;
  ctx->lineWidth = kEraserWidth;
  if (IsWhiteBoardDocId(ctx->docId))
    ctx->lineColor.set(255, 255, 255, 255);
  else
    ctx->lineColor.set(0, 0, 0, 0);
  return 0;
}

int DrawManager::getLaserPen() {
  TAVLA_LOG(kLogInfo, "getLaserPen()\n");
  std::string user;
  ServiceManage::getInstance()->getUserId(user);
  std::lock_guard<std::recursive_mutex> hold(lock);
  DrawContext* ctx = m_Context;
  if (ctx == nullptr) return 0;
  if (ctx->drawStatus == DRAW_STATUS_LASER) {
    TAVLA_LOG(kLogWarn, "Aleardy LaserPen Status");
    return 0;
  }
  ctx->shapeType = kShapeLaser;
  ctx->drawStatus = DRAW_STATUS_LASER;
  ctx->isImageSelected = 0;
  ctx->selectDrawData = nullptr;
  ctx->drawId = newDrawId(user);
  return 0;
}

int DrawManager::setZoomState(int32_t zoomState) {
  TAVLA_LOG(kLogInfo, "===========setZoomState(%d)===========\n", zoomState);
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (m_Context != nullptr) {
    m_Context->drawStatus = DRAW_STATUS_ZOOM;
    m_Context->zoomState = zoomState;
  }
  return 0;
}

int DrawManager::SetDeleteModel() {
  TAVLA_LOG(kLogInfo, "SetDeleteModel");
  if (m_Context != nullptr) m_Context->drawStatus = DRAW_STATUS_DELETE;
  return 0;
}

int DrawManager::SetMoveModel() {
  TAVLA_LOG(kLogInfo, "SetMoveModel");
  if (m_Context != nullptr) m_Context->drawStatus = DRAW_STATUS_MOVE;
  return 0;
}

int DrawManager::setFontTextModel() {
  TAVLA_LOG(kLogInfo, "setFontTextModel");
  if (m_Context != nullptr) {
    m_Context->shapeType = kShapeText;
    m_Context->drawStatus = DRAW_STATUS_TEXT;
  }
  return 0;
}

int DrawManager::resetDrawStatus() {
  if (m_Context == nullptr) return 0;
  if (m_Context->drawStatus == DRAW_STATUS_MOVE) NotifyPaintMessage();
  m_Context->drawStatus = DRAW_STATUS_PEN;
  return 0;
}

int DrawManager::setLineShape(int64_t, int32_t shapeType) {
  TAVLA_LOG(kLogInfo, "setLineShape(%d)\n", shapeType);
  if (shapeType < 0 || shapeType > kShapeImage) return kErrBadShapeType;
  if (m_Context == nullptr) return 0;
  resetDrawStatus();
  m_Context->shapeType = shapeType;
  return 0;
}

int DrawManager::setLineColor(int64_t, int r, int g, int b, int a) {
  TAVLA_LOG(kLogInfo, "setLineColor(%d,%d,%d,%d)", r, g, b, a);
  if (m_Context != nullptr) m_Context->lineColor.set(Clamp255(r), Clamp255(g), Clamp255(b), Clamp255(a));
  return 0;
}

int DrawManager::setLineWidth(int64_t, int32_t width) {
  TAVLA_LOG(kLogInfo, "setLineWidth(%d)\n", width);
  if (m_Context == nullptr) return 0;
  resetDrawStatus();
  m_Context->lineWidth = width <= 0 ? 1 : width;
  return 0;
}

int DrawManager::setFillMode(int64_t, int32_t fill) {
  TAVLA_LOG(kLogDebug, "setFillMode(%d)\n", fill);
  if (m_Context != nullptr) m_Context->isFill = fill;
  return 0;
}

int DrawManager::setWhiteBoardScale(float fixedScale) {
  TAVLA_LOG(kLogInfo, "setWhiteBoardScale fixedScale=%f\n", fixedScale);
  if (m_Context != nullptr) m_Context->fixedScale = fixedScale;
  return 0;
}

int DrawManager::SetWhiteBoardifScale(int32_t ifScale) {
  TAVLA_LOG(kLogInfo, "SetWhiteBoardifScale(%d)", ifScale);
  if (m_Context != nullptr) m_Context->wbIfScale = ifScale;
  return 0;
}

int DrawManager::setThumb(float thumb) {
  TAVLA_LOG(kLogInfo, "setThumb(%f)\n", thumb);
  if (m_Context != nullptr) m_Context->thumb = thumb;
  return 0;
}

bool DrawManager::isZoomStatus() const { return m_Context != nullptr && m_Context->drawStatus == DRAW_STATUS_ZOOM; }

int32_t DrawManager::getDrawColor() const {
  if (m_Context == nullptr) return 0;
  const ColorRGBA& c = m_Context->shapeType == kShapeLaser ? LaserColor() : m_Context->lineColor;
  return static_cast<int32_t>(c.rgba);
}

int32_t DrawManager::getScaledLineWidth() const {
  const DrawContext* ctx = m_Context;
  if (ctx == nullptr) return 1;
  if (ctx->firstViewWidth <= 0 || ctx->pageViewWidth <= 0) return ctx->lineWidth;
  const float w = std::trunc(static_cast<float>(ctx->lineWidth) *
                                 (static_cast<float>(ctx->viewWidth) / static_cast<float>(ctx->firstViewWidth)) +
                             0.5f);
  const int32_t width = static_cast<int32_t>(w);
  return width <= 1 ? 1 : width;
}

}  // namespace tavla
