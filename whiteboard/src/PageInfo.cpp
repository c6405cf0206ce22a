/*
 * Keeps a page's marks in draw order, merges arriving pieces into them and computes where the page
 * image sits on the surface. append takes a mark in and records its position in drawIndex; moving,
 * hiding and showing find it through that index, while undo and redo scan drawDatas directly.
 * Marks are hidden or flagged rather than erased, so recorded positions stay valid until
 * clearDrawDatas empties both containers. Placement runs from setTextureInfo, which stores the
 * image size, to initViewPort, which turns it and the surface size into a view port in pixels.
 */
#include "PageInfo.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>

#include "DrawContext.h"
#include "DrawManager.h"
#include "GLDrawData.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "opengles/ESContext.h"
#include "utility/PrintLog.h"
#include "utility/TavlaTime.h"

namespace tavla {
namespace {

// Atomic so that one thread can install the releaser while another drops a texture; null means
// none is installed.
std::atomic<TextureReleaser> g_textureReleaser{nullptr};

// At most one "needs initialise" notice is in flight: a burst of marks while
// no surface is bound must not start a thread per mark.
std::atomic<bool> g_needInitPending{false};

void AskHostToInitialize() {
  // exchange returns the old value, so of several simultaneous callers just one sees false and
  // starts the thread.
  if (g_needInitPending.exchange(true)) return;
  std::thread([] {
    if (auto slot = g_tavlacbInterface.onNeedInitialize) {
      slot();
    } else {
      TAVLA_LOG(kLogDebug, "PageInfo::append   onNeedInitialize not be setted");
    }
    // Cleared after the host's callback returns, so marks arriving during a slow callback do not
    // start a second notice.
    g_needInitPending.store(false);
  }).detach();
}

std::string LocalUserId() {
  std::string user;
  ServiceManage::getInstance()->getUserId(user);
  return user;
}

// Rounds half away from zero: the cast truncates toward zero, so 2.5 becomes 3 and -2.5 becomes
// -3. View port origins can be negative, hence the separate branch.
int32_t Nearest(double x) { return static_cast<int32_t>(x >= 0 ? x + 0.5 : x - 0.5); }

}  // namespace

void SetTextureReleaser(TextureReleaser releaser) { g_textureReleaser.store(releaser); }

void ReleaseTexture(int32_t textureId) {
  // Zero stands for no texture, and a negative value would become a huge name in the unsigned
  // cast.
  if (textureId <= 0) return;
  // Loaded once into a local, so a releaser swapped meanwhile cannot differ between the test and
  // the call.
  if (TextureReleaser release = g_textureReleaser.load()) release(static_cast<uint32_t>(textureId));
}

void GetFilesStatusError(int status) {
  switch (status) {
    case kPageFileSuccess: TAVLA_LOG(kLogInfo, "PAGEFILE_STATUS_SUCCESS\n"); break;
    case kPageFileFailed: TAVLA_LOG(kLogError, "PAGEFILE_STATUS_FAILED\n"); break;
    case kPageFileUndownload: TAVLA_LOG(kLogError, "PAGEFILE_STATUS_UNDOWNLOAD\n"); break;
    case kPageFileLoading: TAVLA_LOG(kLogWarn, "PAGEFILE_STATUS_LOADING\n"); break;
    case kPageFileException: TAVLA_LOG(kLogError, "PAGEFILE_STATUS_EXCEPTION\n"); break;
    // kPageFileNoItem has no case of its own and lands here together with unknown values.
    default: TAVLA_LOG(kLogError, "DEFAULT PAGEFILE_STATUS_NO_ITEM\n"); break;
  }
}

PageInfo::PageInfo(int32_t index) : pageIndex(index) {}

PageInfo::~PageInfo() { pageDestroy(); }

// Null covers an unknown id, a position outside drawDatas and an empty entry alike, so one check
// is enough for callers.
GLDrawData* PageInfo::findDrawData(const std::string& drawId) const {
  const auto it = drawIndex.find(drawId);
  if (it == drawIndex.end() || it->second < 0 || static_cast<size_t>(it->second) >= drawDatas.size()) return nullptr;
  return drawDatas[static_cast<size_t>(it->second)];
}

int PageInfo::append(GLDrawData* data, bool isLocal) {
  TAVLA_LOG(kLogDebug, "append drawId=%s", data->drawId.c_str());
  // Without a bound surface the mark is still stored below; the host is merely asked, and append
  // does not wait for it.
  if (!DrawManager::isBound()) {
    TAVLA_LOG(kLogDebug, "PageInfo::append  call onNeedInitialize onNeedInitialize:%p\n",
              reinterpret_cast<void*>(g_tavlacbInterface.onNeedInitialize));
    AskHostToInitialize();
  }

  const auto found = drawIndex.find(data->drawId);
  if (found == drawIndex.end()) {
    if (bCanRedo) {
      // A new mark ends the redo stack: what is undone now stays hidden.
      for (size_t i = static_cast<size_t>(redoIndex < 0 ? 0 : redoIndex); i < drawDatas.size(); ++i) {
        GLDrawData* e = drawDatas[i];
        // Redo looks for marks that are both shown and undone, so clearing isShow puts them out of
        // its reach. With marks 0 to 4 and 4 and 3 undone, redoIndex is 3; the loop hides both and
        // leaves it at 4.
        if (e != nullptr && e->isShow && e->undoMark) {
          e->isShow = 0;
          redoIndex = static_cast<int16_t>(i);
        }
      }
    }
  } else {
    const size_t at = static_cast<size_t>(found->second);
    GLDrawData* e = at < drawDatas.size() ? drawDatas[at] : nullptr;
    if (e == nullptr) {
      TAVLA_LOG(kLogError, "Error: pdd is null\n");
      // append owns data on this path too, so it has to be freed although nothing was merged.
      delete data;
      return 1;
    }
    // This branch does not return: the new copy is pushed below and drawIndex is pointed at it,
    // while the hidden one stays in drawDatas until the page is cleared.
    if (e->resendState == 1) {
      // The server's copy of a mark re-sent offline replaces it at the end.
      e->isShow = 0;
    } else {
      // Ownership is read from the drawId. A mark that is neither local nor foreign is our own
      // coming back from the server.
      const bool foreign = getDrawIdOwner(data->drawId) != LocalUserId();
      // The arriving mark's type decides how it merges.
      switch (data->shapeType) {
        // Pen strokes arrive in pieces. Our own echoed stroke matches neither branch below, so its
        // points are not added twice.
        case kShapePen:
          if (isLocal) {
            e->appendPoints(data->points.data(), static_cast<int>(data->points.size()));
            e->isFinal = data->isFinal;
          } else if (foreign) {
            if (DrawManager::getInstance()->serverVersion.empty()) {
              // Full mode: the final message carries the whole stroke.
              if (data->isFinal) {
                // Replaces instead of appending: with 8 values collected and a final message of
                // 12, the stroke ends with 12, not 20.
                e->points = data->points;
                e->isFinal = 1;  // complete now: the renderer keeps it
              } else
                e->appendPoints(data->points.data(), static_cast<int>(data->points.size()));
            } else if (!e->isFinal) {
              e->appendPoints(data->points.data(), static_cast<int>(data->points.size()));
              e->isFinal = data->isFinal;
            }
          }
          break;
        case kShapeLaser:
          if (isLocal || foreign) {
            // A laser keeps just its latest points, and its final message hides it.
            e->points = data->points;
            e->isShow = data->isFinal ? 0 : data->isShow;
          }
          break;
        case kShapeText:
          if ((isLocal || foreign) && e->fontInfo != nullptr && data->fontInfo != nullptr) {
            // Has to be compared before the next line overwrites the old text, or the difference
            // would be lost.
            if (e->fontInfo->fontText != data->fontInfo->fontText) e->fontInfo->isChanged = 1;
            e->fontInfo->fontText = data->fontInfo->fontText;
            e->fontInfo->fontType = data->fontInfo->fontType;
            // Copies up to the shorter length, so the stored mark keeps its own number of points.
            for (size_t i = 0; i < e->points.size() && i < data->points.size(); ++i) e->points[i] = data->points[i];
          }
          break;
        default:
          if (isLocal || foreign) {
            e->points = data->points;
            // Complete once its final message came: the renderer keeps it.
            if (data->isFinal) e->isFinal = 1;
          } else
            e->isSynced = 1;  // the server echoed our own mark
          break;
      }
      // Everything needed has been copied into the stored mark. The caller must not touch data
      // after append returns.
      delete data;
      return 1;
    }
  }

  if (!isLocal) data->isSynced = 1;
  drawDatas.push_back(data);
  // For a re-sent mark this overwrites the old position, so lookups reach the new copy.
  drawIndex[data->drawId] = static_cast<int32_t>(drawDatas.size() - 1);
  return 1;
}

// Shifts the whole mark so that its first point lands on the target. With a first point (1,2) and
// target (4,6) the shift is (3,4), and a second point (2,2) ends at (5,6).
int PageInfo::move(const std::string& drawId, float toX, float toY) {
  TAVLA_LOG(kLogDebug, "move drawId=%s", drawId.c_str());
  const auto it = drawIndex.find(drawId);
  if (it == drawIndex.end()) {
    TAVLA_LOG(kLogError, "Not Found Draw Element");
    return 0;
  }
  GLDrawData* e = drawDatas[static_cast<size_t>(it->second)];
  if (e == nullptr) {
    TAVLA_LOG(kLogError, "Error: pdd is null\n");
    return 1;
  }
  if (e->points.size() < 2) return 0;
  // Both offsets are taken before the loop, which changes the first point they are derived from.
  const float dx = toX - e->points[0];
  const float dy = toY - e->points[1];
  for (size_t i = 0; i + 1 < e->points.size(); i += 2) {
    e->points[i] += dx;
    e->points[i + 1] += dy;
  }
  return 1;
}

// Shifts by the difference between two positions, so the mark need not start at the first one:
// from (1,1) to (3,2) adds 2 to x and 1 to y.
int PageInfo::move(const std::string& drawId, float fromX, float fromY, float toX, float toY) {
  const auto it = drawIndex.find(drawId);
  if (it == drawIndex.end()) {
    TAVLA_LOG(kLogError, "Error: pdd is not found\n");
    return 0;
  }
  GLDrawData* e = drawDatas[static_cast<size_t>(it->second)];
  if (e == nullptr) {
    TAVLA_LOG(kLogError, "Error: pdd is null\n");
    return 0;
  }
  const float dx = toX - fromX;
  const float dy = toY - fromY;
  // Pen points are all coordinates; for other shapes just the first two points are shifted and
  // later values stay as they are.
  const size_t count = e->shapeType == kShapePen ? e->points.size() : std::min<size_t>(4, e->points.size());
  for (size_t i = 0; i + 1 < count; i += 2) {
    e->points[i] += dx;
    e->points[i + 1] += dy;
  }
  return 1;
}

// Reads the drag from the first two points of moving and applies it to the stored mark with the
// same drawId. Returns 1 when there is nothing to do as well; 0 is returned for a laser that would
// have been shifted.
int PageInfo::moveSelectDrawData(GLDrawData* moving, bool keep) {
  if (moving == nullptr || moving->points.size() < 4) return 1;
  const float dx = moving->points[2] - moving->points[0];
  const float dy = moving->points[3] - moving->points[1];
  GLDrawData* target = findDrawData(moving->drawId);
  if (target == nullptr) return 1;
  DrawContext* ctx = DrawManager::getInstance()->m_Context;
  if (ctx == nullptr) return 1;

  // A picked image corner resizes instead of moving, and does so whatever keep says.
  if (ctx->isCornerPicked && target->shapeType == kShapeImage) {
    if (target->points.size() >= 4) {
      float* r = ctx->selectRect;  // left, top, right, bottom
      std::vector<float>& p = target->points;
      switch (ctx->selectCorner) {
        // Each case shifts one x and one y in both the selection and the image, leaving the
        // opposite corner fixed. Corner 0 is left/top, 1 left/bottom, 2 right/top and 3
        // right/bottom.
        case 0: r[0] += dx; r[1] += dy; p[0] += dx; p[1] += dy; break;
        case 1: r[0] += dx; r[3] += dy; p[0] += dx; p[3] += dy; break;
        case 2: r[2] += dx; r[1] += dy; p[2] += dx; p[1] += dy; break;
        case 3: r[2] += dx; r[3] += dy; p[2] += dx; p[3] += dy; break;
        default: break;
      }
    }
  } else if (!keep) {
    if (target->shapeType == kShapeLaser) return 0;
    const size_t count =
        target->shapeType == kShapePen ? target->points.size() : std::min<size_t>(4, target->points.size());
    for (size_t i = 0; i + 1 < count; i += 2) {
      target->points[i] += dx;
      target->points[i + 1] += dy;
    }
    // The selection frame follows by the same offset, otherwise it would stay behind the mark.
    ctx->selectRect[0] += dx;
    ctx->selectRect[1] += dy;
    ctx->selectRect[2] += dx;
    ctx->selectRect[3] += dy;
  }
  if (target->points.size() >= 2) {
    ctx->moveX = target->points[0];
    ctx->moveY = target->points[1];
  }
  return 1;
}

// Leaves the entry in place, since erasing it would shift the positions held in drawIndex.
int PageInfo::hideDrawData(const std::string& drawId) {
  GLDrawData* e = findDrawData(drawId);
  if (e == nullptr) return 0;
  e->isShow = 0;
  return 1;
}

int PageInfo::showDrawData(const std::string& drawId) {
  GLDrawData* e = findDrawData(drawId);
  if (e == nullptr) return 0;
  e->isShow = 1;
  return 1;
}

// Undoes the newest mark still shown, by the local user alone unless anyUser is set. drawId comes
// back empty when there is none.
void PageInfo::setDataUndo(std::string& drawId, bool anyUser) {
  drawId.clear();
  const std::string me = anyUser ? std::string() : LocalUserId();
  for (size_t i = drawDatas.size(); i-- > 0;) {
    GLDrawData* e = drawDatas[i];
    if (e == nullptr) continue;
    if (!anyUser && getDrawIdOwner(e->drawId) != me) continue;
    if (e->isShow && !e->undoMark) {
      // isShow stays set: setDataRedo needs it to tell an undone mark from a hidden one.
      e->undoMark = 1;
      // Moves redoIndex down to the lowest undone position: undoing 4 and then 3 leaves it at 3,
      // where redo starts.
      if (redoIndex == 0 || redoIndex > static_cast<int32_t>(i)) redoIndex = static_cast<int16_t>(i);
      drawId = e->drawId;
      return;
    }
  }
}

// Scans upward from redoIndex, so marks come back in the reverse order of their undoing. Returns
// the position, or -1 with drawId untouched.
int PageInfo::setDataRedo(std::string& drawId) {
  for (size_t i = static_cast<size_t>(redoIndex < 0 ? 0 : redoIndex); i < drawDatas.size(); ++i) {
    GLDrawData* e = drawDatas[i];
    if (e != nullptr && e->isShow && e->undoMark) {
      e->undoMark = 0;
      redoIndex = static_cast<int16_t>(i);
      drawId = e->drawId;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void PageInfo::makeDrawId(std::string& drawId, const std::string& userId, const DrawContext* context,
                          int32_t docId) {
  char buf[512];
  const long long roomId = context != nullptr ? static_cast<long long>(context->roomId) : -1;
  // The counter is raised before use, so a page's first id carries 1, and ids made within the same
  // second still differ. snprintf cuts the result at 511 characters.
  std::snprintf(buf, sizeof buf, "%lld-%d-%d-%d-%s-%lld", roomId, docId, pageIndex, ++drawCount, userId.c_str(),
                static_cast<long long>(GetTimestampMs() / 1000));
  drawId = buf;
}

// Frees the marks and empties both containers together, as a leftover index entry would point at
// nothing. drawCount runs on, so later ids do not reuse a number.
void PageInfo::clearDrawDatas() {
  for (GLDrawData* e : drawDatas) delete e;
  drawDatas.clear();
  drawIndex.clear();
}

void PageInfo::pageDestroy() {
  if (textureId != 0) {
    TAVLA_LOG(kLogDebug, "pageDestroy: clear textureId %d\n", textureId);
    if (TextureReleaser release = g_textureReleaser.load(); release != nullptr && textureId > 0)
      release(static_cast<uint32_t>(textureId));
    // Zeroed so that the destructor does not release the texture again after an explicit
    // pageDestroy.
    textureId = 0;
  }
  clearDrawDatas();
}

void PageInfo::setTextureInfo(int32_t width, int32_t height, float scaleU, float scaleV) {
  // The size must be stored before initViewPort runs, because that method reads it from these
  // fields.
  imgWidth = width;
  imgHeight = height;
  texScaleX = scaleU;
  texScaleY = scaleV;
  DrawManager* mgr = DrawManager::getInstance();
  const ESContext* es = mgr->esContext;
  if (es != nullptr && es->width != 0 && es->height != 0) {
    TAVLA_LOG(kLogDebug, "isNeedReInitViewPort is true, reInitViewPort");
    initViewPort(0);
    DrawContext* ctx = mgr->m_Context;
    if (ctx != nullptr && ctx->m_docImageUseFlag) {
      TAVLA_LOG(kLogDebug, "m_docImageUseFlag is true, First Use Room DocImage PDF Info");
      // Overrides the origin just computed, so it has to follow initViewPort. The y value maps
      // from -1..1 to pixels: -0.5 on a surface 800 high gives 0.5 * 800 / 2 = 200.
      vpX = static_cast<int32_t>(ctx->docImageX);
      vpY = Nearest((ctx->docImageY + 1.0) * es->height / 2.0);
      // One-time use: the next page to get its texture info keeps its computed placement.
      ctx->m_docImageUseFlag = 0;
    }
  } else {
    TAVLA_LOG(kLogError, "esContext->height == 0 || g_pDrawSer->esContext->width == 0, getTextureInfo error,return");
  }
}

void PageInfo::getTextureInfo(int32_t& width, int32_t& height, float& scaleU, float& scaleV) const {
  width = imgWidth;
  height = imgHeight;
  scaleU = texScaleX;
  scaleV = texScaleY;
}

void PageInfo::setDocViewPort(int32_t x, int32_t y, int32_t width, int32_t height, bool resetScale) {
  vpX = x;
  vpY = y;
  vpWidth = width;
  vpHeight = height;
  if (resetScale) scaleX = 1.0f;
}

void PageInfo::getViewPort(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const {
  x = vpX;
  y = vpY;
  width = vpWidth;
  height = vpHeight;
}

void PageInfo::initViewPort(int mode) {
  DrawManager* mgr = DrawManager::getInstance();
  // The mutex is recursive, so callers already holding it, such as through setTextureInfo, do not
  // deadlock.
  std::lock_guard<std::recursive_mutex> hold(mgr->lock);
  const int32_t W = mgr->esContext != nullptr ? mgr->esContext->width : 0;
  const int32_t H = mgr->esContext != nullptr ? mgr->esContext->height : 0;
  TAVLA_LOG(kLogDebug, "Init PageIndex(%d) Pages OpenGLES ViewPort", pageIndex);
  TAVLA_LOG(kLogDebug, "image(%d, %d), window(%d, %d)", imgWidth, imgHeight, W, H);
  // A zero width would divide by zero below; such a page is not placed either.
  if (imgHeight == 0 || H == 0 || imgWidth == 0) return;

  const float winRatio = static_cast<float>(W) / static_cast<float>(H);
  const float imgRatio = static_cast<float>(imgWidth) / static_cast<float>(imgHeight);
  float g = 1.0f;
  // The scroll position as a share of the old height. It must be read before vpHeight is
  // overwritten; a zero height is replaced by 1 to avoid dividing by zero.
  if (mode == 1) g = static_cast<float>(vpY) / static_cast<float>(vpHeight == 0 ? 1 : vpHeight);
  const float initialScale = mgr->m_Context != nullptr ? mgr->m_Context->imageInitialScale : 0.0f;

  float stored = 0.0f;
  // Integer division gives 0 just when the height is below the width: 600 / 800 is 0, while 800 /
  // 800 is 1.
  if (imgHeight / imgWidth == 0) {  // landscape: wider than high
    const bool fitHeight = winRatio > imgRatio;
    float s;
    if (fitHeight) {
      s = static_cast<float>(H) / static_cast<float>(imgHeight);
      TAVLA_LOG(kLogDebug, "1)winWDivH > imgWDivH, image_scale=%f, imageInitialScale=%f", s, initialScale);
    } else {
      s = static_cast<float>(W) / static_cast<float>(imgWidth);
      TAVLA_LOG(kLogDebug, "2)winWDivH < imgWDivH, image_scale=%f, imageInitialScale=%f", s, initialScale);
    }
    if (initialScale > 0 && initialScale > s) {
      // An image that would have to be enlarged to fit is shown at its own size instead. A 400x200
      // image on 800x800 has s = 2; with an initial scale of 3 it stays 400x200 at (200,300).
      const float s2 = s >= 1.0f ? 1.0f : initialScale;
      vpWidth = Nearest(imgWidth * s2);
      vpHeight = Nearest(imgHeight * s2);
      vpX = Nearest((W - vpWidth) / 2.0f);
      vpY = Nearest((H - vpHeight) / 2.0f);
      stored = s2;
    } else if (fitHeight) {
      vpWidth = Nearest(imgWidth * s);
      vpX = Nearest((W - vpWidth) / 2.0f);
      vpY = 0;
      vpHeight = H;
      stored = s;
    } else {
      vpHeight = Nearest(imgHeight * s);
      vpY = Nearest((H - vpHeight) / 2.0f);
      vpX = 0;
      vpWidth = W;
      stored = s;
    }
  } else if (imgRatio >= 1.0f) {  // square: the whole surface
    vpX = 0;
    vpY = 0;
    vpWidth = W;
    vpHeight = H;
    stored = 0.0f;
  } else {  // portrait
    const float s = static_cast<float>(imgHeight) / static_cast<float>(imgWidth);
    vpWidth = W;
    vpX = 0;
    vpHeight = Nearest(W * s);
    // The y axis starts at the bottom, so H - vpHeight puts the page top at the surface top: 800 -
    // 1200 = -400. In mode 1 an old offset of -300 on height 1200 gives g = -0.25, hence -600 on a
    // new height of 2400.
    vpY = mode == 1 ? Nearest(vpHeight * g) : H - vpHeight;
    stored = s;
  }
  scaleX = scaleY = stored;
  TAVLA_LOG(kLogDebug, "windows(%d, %d), image(%d, %d), viewport(%d, %d, %d, %d)", W, H, imgWidth, imgHeight, vpX,
            vpY, vpWidth, vpHeight);
  TAVLA_LOG(kLogDebug, "Init PageIndex %d OpenGLES ViewPort END", pageIndex);
}

}  // namespace tavla
