// The drawing engine's working state: what is shown, the current tool and pen,
// the stroke being drawn, the surface and page geometry, the selection and
// the share history. No lock of its own: writers hold the manager lock; the
// share history is guarded by the manager's eventLock.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "GLDrawData.h"

class FontFreeType;

namespace tavla {

class HandleEvent;

enum DrawStatus : int32_t {
  DRAW_STATUS_PEN = 1,
  DRAW_STATUS_ERASER = 2,
  DRAW_STATUS_ZOOM = 3,
  DRAW_STATUS_LASER = 4,
  DRAW_STATUS_DELETE = 5,
  DRAW_STATUS_MOVE = 6,
  DRAW_STATUS_TEXT = 7,
};

constexpr int VERTICES_BUFFF_LEN = 1024;
constexpr int32_t kDefaultDrawIntervalMs = 15;
constexpr int32_t kDefaultSendIntervalMs = 50;
constexpr float kDefaultFixedScale = 4.0f / 3.0f;

class DrawContext {
 public:
  DrawContext();
  ~DrawContext();
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;

  // Back to the pen in opaque black; keeps room, document, page, intervals,
  // fixed scale and font. Also empties the manager's local document map.
  void Init();
  void setLastPage();
  void saveView();
  void restoreView();
  // The font object for text at this path and size: the current one when it
  // matches, else a new one replacing it; null when the font cannot be made.
  // Render thread.
  FontFreeType* loadFontObject(const std::string& fontPath, int32_t size);

  int64_t roomId = -1;
  int32_t docId = 0;
  int32_t pageId = 1;
  int64_t lastRoomId = -1;
  int32_t lastDocId = 0;
  int32_t lastPageId = 1;
  int32_t isActionDown = 0;
  int64_t lastDrawTime = 0;
  int64_t lastSendTime = 0;
  int32_t interval = kDefaultDrawIntervalMs;
  int32_t serInterval = kDefaultSendIntervalMs;
  int32_t drawStatus = DRAW_STATUS_PEN;
  int32_t zoomState = 0;
  int32_t shapeType = kShapePen;
  int32_t lineStyle = 1;
  int32_t isFill = 0;
  ColorRGBA lineColor;
  ColorRGBA backgroundColor;
  int32_t lineWidth = 1;
  std::string drawId;
  GLDrawData* selectDrawData = nullptr;  // not owned
  float vertices[VERTICES_BUFFF_LEN] = {};
  float sendVertices[VERTICES_BUFFF_LEN] = {};
  int32_t pos = 0;
  int32_t sendPos = 0;
  float lastX = 0, lastY = 0;
  float shapeRect[4] = {};
  int32_t viewX = 0, viewY = 0;
  int32_t fixedViewWidth = 0, fixedViewHeight = 0;
  int32_t viewWidth = 0, viewHeight = 0;
  int32_t windowWidth = 0, windowHeight = 0;
  int32_t firstViewWidth = 0, firstViewHeight = 0;
  uint8_t isFullWindow = 1;
  int32_t wbViewX = 0, wbViewY = 0, wbViewWidth = 0, wbViewHeight = 0;
  float imageInitialScale = 0.0f;
  int32_t curFboWidth = 0, curFboHeight = 0;
  float fixedScale = kDefaultFixedScale;
  int32_t wbIfScale = 1;
  float thumb = 0.0f;
  uint8_t isLocalBoard = 0;
  std::list<std::shared_ptr<HandleEvent>> handleEvents;
  uint8_t isImageSelected = 0;
  float selectRect[4] = {};
  float selectCorners[8] = {};
  uint8_t isCornerPicked = 0;
  int32_t selectCorner = 0;
  std::string selectDrawId;
  int32_t cornerHandleSize = 3;
  uint8_t isClearColor = 0;
  uint8_t isClipToView = 1;
  uint8_t isTextBoxOpen = 0;
  int32_t pageViewX = 0, pageViewY = 0, pageViewWidth = 0, pageViewHeight = 0;
  int32_t pageImageWidth = 0, pageImageHeight = 0;
  int32_t savedWidth = 0, savedHeight = 0;
  int32_t savedPageView[4] = {};
  FontFreeType* m_pFont = nullptr;  // owned
  int32_t drawSeq = 1;
  uint8_t m_docImageUseFlag = 0;
  float docImageX = 0.0f, docImageY = 0.0f;
  float moveX = 0.0f, moveY = 0.0f;
};

}  // namespace tavla
