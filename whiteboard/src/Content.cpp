// Text boxes, placed images, local documents and the private board.
#include <cjson/cJSON.h>
#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include "DocInfo.h"
#include "DrawContext.h"
#include "DrawManager.h"
#include "DrawResult.h"
#include "GLDrawData.h"
#include "ImageTexture.h"
#include "PageInfo.h"
#include "ServiceManage.h"
#include "font/FontPath.h"
#include "font/UTF8StrToUnicode.h"
#include "render/Textures.h"
#include "rpc_interface.pb.h"
#include "utility/FileUtil.h"
#include "utility/PrintLog.h"
#include "utility/TavlaTime.h"

namespace tavla {
namespace {

constexpr int kMinTextSize = 12;
constexpr int kDefaultLocalDocPages = 200;
constexpr int kFirstLocalFileId = 1001;
constexpr int kFirstLocalBoardId = 1;
constexpr const char* kDefaultBoardPath = "000000";
constexpr int kImageMessageType = 3;
// Text and image data go with the send flag that has the signalling SDK
// watch for their answers (strokes do not).
constexpr int kWatchedSend = 1;

bool InRoom() { return ServiceManage::getInstance()->roomState.load() > 1; }

std::string DataPath() { return ServiceManage::getInstance()->getDataPath(); }

void FillHeader(ReqHeader* head, int64_t roomId) {
  ServiceManage* svc = ServiceManage::getInstance();
  std::string value;
  head->set_authkey(svc->getAuthKey(value));
  head->set_userid(svc->getUserId(value));
  head->set_reqid(svc->getRequestID());
  head->set_roomid(roomId);
  head->set_timestamp(GetTimestampMs());
}

bool OnPage(float x, float y) { return x > -1.0f && x < 1.0f && y > -1.0f && y < 1.0f; }

}  // namespace

std::string& DrawManager::getFontPath(std::string& out, const std::string& fontName) {
  out = DataPath() + "/font/" + fontName;
  return out;
}

int DrawManager::addText(float x, float y, const char* text, const char* fontType, int size, uint32_t color,
                         const char* drawId, int status) {
  TAVLA_LOG(kLogDebug,
            "addText(x:%f, y:%f, text:%s, type:%s, size:%d, color:(%d,%d,%d,%d), drawId:%s, status:%d)", x, y,
            text != nullptr ? text : "", fontType != nullptr ? fontType : "", size, color >> 24, (color >> 16) & 0xff,
            (color >> 8) & 0xff, color & 0xff, drawId != nullptr ? drawId : "", status);
  if (!InRoom()) {
    TAVLA_LOG(kLogWarn, "User Not In Room, Pelease Join Room First");
    return kErrNotInRoom;
  }
  if (text == nullptr || fontType == nullptr) {
    TAVLA_LOG(kLogInfo, "Error: addText Invalid Params, fontText or fontType is NULL");
    return kErrInvalidParam;
  }
  const std::string fontText = text;
  if (!fontText.empty() && UTF8StrToUnicode(text, static_cast<int>(fontText.size()), nullptr) == 0) {
    TAVLA_LOG(kLogError, "Error: addText fontText is not valid utf8 string");
    return kErrInvalidParam;
  }
  const std::string fontName = BaseName(fontType);
  if (fontName.empty()) {
    TAVLA_LOG(kLogError, "Error: strFontName==NULL");
    return kErrInvalidParam;
  }
  std::string fontPath;
  if (IsAbsolutePath(fontType)) fontPath = fontType;
  else getFontPath(fontPath, fontName);
  if (!IsFileExist(fontPath.c_str())) {
    TAVLA_LOG(kLogError, "Error: %s font file is not found", fontType);
    return kErrInvalidParam;
  }
  if (size < kMinTextSize) size = kMinTextSize;
  DrawContext* ctx = m_Context;
  float px = x, py = y;
  std::string id;
  int32_t areaWidth, areaHeight;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    screenToPage(px, py);
    if (!OnPage(px, py)) {
      TAVLA_LOG(kLogDebug, "addFont Error: Vec out of range\n");
      return -1;
    }
    PageInfo* page = getCurrentPageInfo();
    if (page == nullptr) return -1;
    if (drawId != nullptr && *drawId != '\0') {
      id = drawId;
    } else {
      std::string user;
      ServiceManage::getInstance()->getUserId(user);
      page->makeDrawId(id, user, ctx, ctx->docId);
    }
    areaWidth = ctx->pageViewWidth;
    areaHeight = ctx->pageViewHeight;
    // Text is sent with the colour it is drawn in.
    if (color == 0) color = ctx->lineColor.rgba;
    if (status != 0) {
      auto* mark = new GLDrawData();
      mark->drawId = id;
      mark->shapeType = kShapeText;
      mark->lineSize = size;
      mark->color = static_cast<int32_t>(color);
      mark->resendState = 0;
      mark->drawAreaWidth = static_cast<int16_t>(areaWidth);
      mark->drawAreaHeight = static_cast<int16_t>(areaHeight);
      mark->points = {px, py};
      mark->fontInfo = new GLFontInfo();
      mark->fontInfo->fontText = fontText;
      mark->fontInfo->fontType = fontName;
      if (isOffScreen && fontName != fontType) mark->fontInfo->fontPath = fontPath;
      page->append(mark, true);
      page->bCanRedo = 0;
    }
  }
  if (status != 0) {
    NotifyPaintMessage();
    return 0;
  }
  TavlaDrawReq req;
  FillHeader(req.mutable_head(), ctx->roomId);
  DrawData* data = req.mutable_data();
  data->set_drawid(id);
  data->set_docid(ctx->docId);
  data->set_pageindex(std::to_string(ctx->pageId));
  data->set_shapetype(kShapeText);
  data->set_color(static_cast<int32_t>(color));
  data->set_linesize(static_cast<uint32_t>(size));
  data->set_isfinal(true);
  data->set_fonttext(fontText);
  data->set_fonttype(fontName);
  data->set_drawareawidth(areaWidth);
  data->set_drawareaheight(areaHeight);
  data->set_drawseq(ctx->drawSeq++);
  data->add_coordinates(px);
  data->add_coordinates(py);
  ServiceManage::getInstance()->queueMessage(req, req.head().reqid(), ctx->roomId, kWatchedSend);
  return 0;
}

int DrawManager::addImage(int x, int y, int w, int h, const char* path) {
  TAVLA_LOG(kLogDebug, "addImage(%d,%d,%d,%d, %s)\n", x, y, w, h, path != nullptr ? path : "");
  if (!InRoom()) {
    TAVLA_LOG(kLogWarn, "User Not In Room, Pelease Join Room First");
    return kErrNotInRoom;
  }
  if (IsGLNotInit()) {
    TAVLA_LOG(kLogError, "Error:addImage OpengGL ES Not Init");
    return -1;
  }
  std::string user;
  ServiceManage::getInstance()->getUserId(user);
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    float p[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w), static_cast<float>(y + h)};
    screenToPage(p[0], p[1]);
    screenToPage(p[2], p[3]);
    PageInfo* page = getCurrentPageInfo();
    if (page == nullptr) return -1;
    auto* mark = new GLDrawData();
    mark->texture = new ImageTexture();
    mark->texture->path = path != nullptr ? path : "";
    mark->texture->imageType = kImagePath;
    mark->drawId = newDrawId(user);
    mark->shapeType = kShapeImage;
    mark->resendState = 0;
    mark->points.assign(p, p + 4);
    page->append(mark, true);
    page->bCanRedo = 0;
  }
  NotifyPaintMessage();
  TAVLA_LOG(kLogDebug, "addImage success\n");
  return 0;
}

int DrawManager::addImageBase64URL(int x, int y, int, int, const char* data, int imageWidth, int imageHeight) {
  TAVLA_LOG(kLogDebug, "addImage(%d,%d,%d,%d, %s)\n", x, y, imageWidth, imageHeight, data != nullptr ? data : "");
  if (!InRoom()) {
    TAVLA_LOG(kLogWarn, "User Not In Room, Pelease Join Room First");
    return kErrNotInRoom;
  }
  if (IsGLNotInit()) {
    TAVLA_LOG(kLogError, "Error:addImage OpengGL ES Not Init");
    return -1;
  }
  if (data == nullptr || *data == '\0') TAVLA_LOG(kLogError, "Error:addImageBase64URL base64Url is invalid");
  const std::string pixels = data != nullptr ? data : "";
  std::string user;
  ServiceManage::getInstance()->getUserId(user);
  float p[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + imageWidth),
                static_cast<float>(y + imageHeight)};
  std::string currentDrawId;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    screenToPage(p[0], p[1]);
    screenToPage(p[2], p[3]);
    PageInfo* page = getCurrentPageInfo();
    if (page == nullptr) return -1;
    auto* mark = new GLDrawData();
    mark->texture = new ImageTexture();
    mark->texture->path = pixels;
    mark->texture->imageType = kImageBase64Rgba;
    mark->texture->imgWidth = static_cast<int16_t>(imageWidth);
    mark->texture->imgHeight = static_cast<int16_t>(imageHeight);
    mark->drawId = newDrawId(user);
    mark->shapeType = kShapeImage;
    mark->resendState = 0;
    mark->points.assign(p, p + 4);
    page->append(mark, true);
    page->bCanRedo = 0;
    currentDrawId = m_Context->drawId;
  }
  cJSON* json = cJSON_CreateObject();
  cJSON_AddStringToObject(json, "drawId", currentDrawId.c_str());
  cJSON_AddNumberToObject(json, "fromX", p[0]);
  cJSON_AddNumberToObject(json, "fromY", p[1]);
  cJSON_AddNumberToObject(json, "destX", p[2]);
  cJSON_AddNumberToObject(json, "destY", p[3]);
  cJSON_AddNumberToObject(json, "imageWidth", imageWidth);
  cJSON_AddNumberToObject(json, "imageHeight", imageHeight);
  cJSON_AddNumberToObject(json, "type", kImageMessageType);
  cJSON_AddStringToObject(json, "imageData", pixels.c_str());
  char* text = cJSON_Print(json);
  TAVLA_LOG(kLogDebug, "cstrJson=%s", text != nullptr ? text : "");
  ServiceManage* svc = ServiceManage::getInstance();
  GeneralMessage msg;
  FillHeader(msg.mutable_head(), m_Context->roomId);
  msg.set_data(text != nullptr ? text : "");
  svc->queueMessage(msg, msg.head().reqid(), svc->curRoomId.load(), kWatchedSend);
  cJSON_free(text);
  cJSON_Delete(json);
  NotifyPaintMessage();
  TAVLA_LOG(kLogDebug, "addImage success\n");
  return 0;
}

int DrawManager::bindLocalDoc(const char* docPath, int pageNum, int docType, int* created) {
  TAVLA_LOG(kLogDebug, "bindLocalDoc(docpath:%s,pageNum:%d,docType:%d)", docPath != nullptr ? docPath : "", pageNum,
            docType);
  if (docPath == nullptr || *docPath == '\0') return -1;
  if (pageNum > kMaxDocPages) {
    TAVLA_LOG(kLogError, "bindLocalDoc Failed: %d pages, more than a document may have (%d)", pageNum, kMaxDocPages);
    return -1;
  }
  if (std::string(docPath) == kDefaultBoardPath) {
    if (created != nullptr) *created = 0;
    return 0;
  }
  std::lock_guard<std::mutex> hold(localDocLock);
  for (const auto& entry : localDocs) {
    if (entry.second == docPath && entry.first > 0) {
      if (created != nullptr) *created = 0;
      return entry.first;
    }
  }
  int32_t id = docType != 0 ? kFirstLocalFileId : kFirstLocalBoardId;
  for (auto it = localDocs.rbegin(); it != localDocs.rend(); ++it) {
    const bool isFile = it->first > kMaxWhiteBoardDocId;
    if (isFile == (docType != 0)) {
      id = it->first + 1;
      break;
    }
  }
  localDocs[id] = docPath;
  const int64_t roomId = m_Context != nullptr ? m_Context->roomId : -1;
  if (!NewDoc(roomId, id, pageNum < 1 ? kDefaultLocalDocPages : pageNum, docPath, "", "", 1)) {
    TAVLA_LOG(kLogError, "bindLocalDoc Failed");
    return -1;
  }
  TAVLA_LOG(kLogDebug, "bindLocalDoc Success");
  if (created != nullptr) *created = 1;
  return id;
}

std::string DrawManager::findLocalDocFileName(int32_t docId) {
  TAVLA_LOG(kLogDebug, "findLocalDocFileName(%d)", docId);
  std::lock_guard<std::mutex> hold(localDocLock);
  const auto it = localDocs.find(docId);
  return it != localDocs.end() ? it->second : std::string();
}

int DrawManager::OpenWhiteBoard() {
  TAVLA_LOG(kLogInfo, "OpenWhiteBoard()\n");
  if (m_Context == nullptr) return 0;
  m_Context->isLocalBoard = 1;
  ServiceManage::getInstance()->roomState = kInRoom;
  auto* room = new RoomInfo(0);
  if (addRoomInfo(room) != 0) delete room;
  upContextRDP(0, 0, 1);
  return 0;
}

bool DrawManager::isLocalWhiteBoard() const { return m_Context != nullptr && m_Context->isLocalBoard != 0; }

}  // namespace tavla
