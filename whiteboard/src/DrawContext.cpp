/*
 * Sets up, resets and tears down the engine's working state, and keeps two small snapshots of it.
 * The constructor runs Init() and then fills in what Init() leaves alone, so a later Init() resets
 * the tool without losing the room, page or intervals. One snapshot remembers the last page shown,
 * the other the page view with the surface size.
 */
#include "DrawContext.h"

#include <mutex>

#include "DrawManager.h"
#include "HandleEvent.h"
#include "font/FontFreeType.h"
#include "opengles/ESContext.h"
#include "utility/PrintLog.h"

namespace tavla {

DrawContext::DrawContext() {
  TAVLA_LOG(kLogDebug, "DrawContext() Construct");
  Init();
  roomId = -1;
  docId = 0;
  pageId = 1;
  lastRoomId = -1;
  lastDocId = 0;
  lastPageId = 1;
  interval = kDefaultDrawIntervalMs;
  serInterval = kDefaultSendIntervalMs;
  fixedScale = kDefaultFixedScale;
  wbIfScale = 1;
  thumb = 0.0f;
  isImageSelected = 0;
  isCornerPicked = 0;
  cornerHandleSize = 3;
  m_pFont = nullptr;
  m_docImageUseFlag = 0;
  docImageX = docImageY = 0.0f;
}

DrawContext::~DrawContext() {
  TAVLA_LOG(kLogDebug, "~DrawContext() Destruct");
  // The font goes before the library: closing FreeType also destroys the faces opened from it, so
  // a font released later could touch a freed face.
  delete m_pFont;
  m_pFont = nullptr;
  FontFreeType::doneFreeType();
  TAVLA_LOG(kLogDebug, "~DrawContext End");
}

void DrawContext::Init() {
  TAVLA_LOG(kLogTrace, "DrawContext::Init()\n");
  isActionDown = 0;
  drawStatus = DRAW_STATUS_PEN;
  shapeType = kShapePen;
  lineStyle = 1;
  isFill = 0;
  lineColor.set(0, 0, 0, 255);
  backgroundColor.set(0, 0, 0, 255);
  lineWidth = 1;
  selectDrawData = nullptr;
  pos = 0;
  viewX = viewY = 0;
  fixedViewWidth = fixedViewHeight = 0;
  isFullWindow = 1;
  wbViewX = wbViewY = wbViewWidth = wbViewHeight = 0;
  imageInitialScale = 0.0f;
  isLocalBoard = 0;
  handleEvents.clear();
  isClearColor = 0;
  isClipToView = 1;
  isTextBoxOpen = 0;
  drawSeq = 1;
  if (DrawManager* mgr = DrawManager::getInstance()) {
    // Init() takes this plain mutex itself, so a caller already holding localDocLock would
    // deadlock.
    std::lock_guard<std::mutex> hold(mgr->localDocLock);
    mgr->localDocs.clear();
  }
}

void DrawContext::setLastPage() {
  // Call before roomId, docId and pageId change, or the old page is lost.
  lastRoomId = roomId;
  lastDocId = docId;
  lastPageId = pageId;
}

void DrawContext::saveView() {
  // There is one slot, not a stack: a second saveView() before restoreView() overwrites the first.
  savedPageView[0] = pageViewX;
  savedPageView[1] = pageViewY;
  savedPageView[2] = pageViewWidth;
  savedPageView[3] = pageViewHeight;
  if (const ESContext* es = DrawManager::getInstance()->esContext) {
    savedWidth = es->width;
    savedHeight = es->height;
  }
}

void DrawContext::restoreView() {
  pageViewX = savedPageView[0];
  pageViewY = savedPageView[1];
  pageViewWidth = savedPageView[2];
  pageViewHeight = savedPageView[3];
  if (ESContext* es = DrawManager::getInstance()->esContext) {
    es->width = savedWidth;
    es->height = savedHeight;
  }
}

}  // namespace tavla
