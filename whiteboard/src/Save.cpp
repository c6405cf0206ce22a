// Keeping the board: pages as PNG or PDF files, and screenshots.
#include <hpdf.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "DocInfo.h"
#include "DrawContext.h"
#include "DrawManager.h"
#include "DrawResult.h"
#include "FileService.h"
#include "PageInfo.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "image/ImageData.h"
#include "image/PngImage.h"
#include "render/Capture.h"
#include "utility/PrintLog.h"

namespace tavla {

// Step codes of save.
constexpr int kSaveNoPath = -1;
constexpr int kSaveNoDoc = -2;
constexpr int kSaveCaptureFailed = -3;
constexpr int kSavePngFailed = -4;
constexpr int kSaveBadPdfName = -5;
constexpr int kSavePdfCreateFailed = -6;
constexpr int kSavePdfLibraryError = -7;
// Not a kind save knows, and a PDF no page of which could be captured.
constexpr int kSaveUnknownType = -8;
constexpr int kSavePdfNoPage = -9;

namespace {

// Set by the PDF library's error hook; save checks it after each call
// instead of jumping out of the library.
thread_local bool g_pdfFailed = false;

bool InRoom() { return ServiceManage::getInstance()->roomState.load() > 1; }

std::string SaveFolder() {
  FileService::getInstance()->MakeDataDir("save");
  return FileService::getInstance()->GetDataPath() + "/save";
}

}  // namespace

void error_handler(HPDF_STATUS errorNo, HPDF_STATUS detailNo, void*) {
  TAVLA_LOG(kLogError, "ERROR: error_no=%04X, detail_no=%u\n", static_cast<unsigned>(errorNo),
            static_cast<unsigned>(detailNo));
  g_pdfFailed = true;
}

int DrawManager::save(const char* path, int type, int pageId) {
  DrawContext* ctx = m_Context;
  if (!InRoom() || ctx == nullptr) {
    TAVLA_LOG(kLogWarn, "User Not In Room, Pelease Join Room First");
    TAVLA_LOG(kLogDebug, "[APICALL] onSave(%d,%d,%d,%d)", kErrNotInRoom, -1, -1, -1);
    if (auto slot = g_tavlacbInterface.onSave) slot(kErrNotInRoom, -1, -1, -1);
    return kErrNotInRoom;
  }
  int result = 0;
  const int64_t roomId = ctx->roomId;
  const int32_t docId = ctx->docId;
  const int32_t shown = ctx->pageId;
  const int32_t page = pageId > 0 ? pageId : shown;
  if (path == nullptr) {
    result = kSaveNoPath;
  } else {
    TAVLA_LOG(kLogDebug, "save(%s, %d)\n", path, type);
    isSaving = true;
    captureKind = type;
    if (type == kCapturePng) {
      char name[1024];
      // The default name carries the page that is saved.
      if (*path == '\0')
        std::snprintf(name, sizeof name, "%s/%lld-%d_%d.png", SaveFolder().c_str(), static_cast<long long>(roomId),
                      docId, page);
      else
        std::snprintf(name, sizeof name, "%s", path);
      std::lock_guard<std::recursive_mutex> hold(lock);
      unsigned char* pixels = nullptr;
      int w = 0, h = 0;
      if (GetPagePixel(type, 24, esContext, roomId, docId, page, &pixels, &w, &h) != 0) {
        result = kSaveCaptureFailed;
      } else {
        ImageData image;
        image.width = w;
        image.height = h;
        image.bitDepth = 8;
        image.format = 2;  // RGB
        image.pixels = pixels;
        image.ownsPixels = 0;
        const int ret = write_png(name, &image);
        TAVLA_LOG(kLogInfo, "write_png: ret=%d\n", ret);
        if (ret != 0) {
          TAVLA_LOG(kLogDebug, "Error: Save Png File\n");
          result = kSavePngFailed;
        } else {
          TAVLA_LOG(kLogDebug, "Save Png File Success\n");
        }
      }
    } else if (type == kCapturePdf) {
      std::string name;
      if (*path == '\0') {
        char buf[1024];
        std::snprintf(buf, sizeof buf, "%s/%lld-%d.pdf", SaveFolder().c_str(), static_cast<long long>(roomId), docId);
        name = buf;
      } else if (std::string(path).find("pdf") == std::string::npos) {
        TAVLA_LOG(kLogError, "Error: filename %s is invalid", path);
        result = kSaveBadPdfName;
      } else {
        name = path;
      }
      if (result == 0) {
        g_pdfFailed = false;
        HPDF_Doc pdf = HPDF_New(&error_handler, nullptr);
        if (pdf == nullptr) {
          TAVLA_LOG(kLogError, "error: cannot create PdfDoc object\n");
          result = kSavePdfCreateFailed;
        } else {
          HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
          int pages = 0;
          int32_t count = 0;
          {
            std::lock_guard<std::recursive_mutex> hold(lock);
            DocInfo* doc = getDocInfo(roomId, docId);
            if (doc == nullptr) result = kSaveNoDoc;
            else count = doc->pageCount;
          }
          for (int32_t i = 1; result == 0 && !g_pdfFailed && i <= count; ++i) {
            std::lock_guard<std::recursive_mutex> hold(lock);
            DocInfo* doc = getDocInfo(roomId, docId);
            if (doc == nullptr || doc->getPageInfo(i) == nullptr) continue;
            unsigned char* pixels = nullptr;
            int w = 0, h = 0;
            if (GetPagePixel(type, 24, esContext, roomId, docId, i, &pixels, &w, &h) != 0) continue;
            TAVLA_LOG(kLogDebug, "Get PagePixel Success, pageId=%d", i);
            HPDF_Page pdfPage = HPDF_AddPage(pdf);
            HPDF_Page_SetWidth(pdfPage, static_cast<HPDF_REAL>(w / 2));
            HPDF_Page_SetHeight(pdfPage, static_cast<HPDF_REAL>(h / 2));
            HPDF_Image image = HPDF_LoadRawImageFromMem(pdf, pixels, static_cast<HPDF_UINT>(w),
                                                        static_cast<HPDF_UINT>(h), HPDF_CS_DEVICE_RGB, 8);
            HPDF_Page_DrawImage(pdfPage, image, 0, 0, static_cast<HPDF_REAL>(w / 2), static_cast<HPDF_REAL>(h / 2));
            ++pages;
          }
          if (result == 0 && !g_pdfFailed && pages == 0) result = kSavePdfNoPage;
          if (result == 0 && !g_pdfFailed) HPDF_SaveToFile(pdf, name.c_str());
          if (result == 0 && g_pdfFailed) result = kSavePdfLibraryError;
          HPDF_Free(pdf);
        }
      }
    } else {
      result = kSaveUnknownType;
    }
  }
  if (result != 0) TAVLA_LOG(kLogDebug, "Catch Exeception: err=%d", result);
  isSaving = false;
  // The host hears of the page on show, whichever page was saved.
  if (auto slot = g_tavlacbInterface.onSave) {
    TAVLA_LOG(kLogDebug, "[APICALL] onSave(%d,%d,%d,%d)", result, static_cast<int>(roomId), docId, shown);
    slot(result, roomId, docId, shown);
  }
  return result;
}

int DrawManager::screenShot(uint32_t requestId, int pageId, int bits) {
  TAVLA_LOG(kLogDebug, "screenShot(%d)", pageId);
  DrawContext* ctx = m_Context;
  if (!InRoom() || ctx == nullptr) {
    TAVLA_LOG(kLogWarn, "User Not In Room, Pelease Join Room First");
    if (auto slot = g_tavlacbInterface.onScreenShot) {
      TAVLA_LOG(kLogDebug, "[APICALL] onScreenShot(%u, %d,%d,NULL,0,0, %d)", requestId, kErrNotInRoom, pageId, bits);
      slot(requestId, kErrNotInRoom, pageId, nullptr, 0, 0, bits);
    }
    return kErrNotInRoom;
  }
  captureKind = kCaptureScreenShot;
  isSaving = true;
  if (pageId < 0) pageId = ctx->pageId;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  const int result = GetPagePixel(kCaptureScreenShot, bits, esContext, ctx->roomId, ctx->docId, pageId, &pixels, &w, &h);
  isSaving = false;
  if (auto slot = g_tavlacbInterface.onScreenShot) {
    TAVLA_LOG(kLogDebug, "[APICALL] onScreenShot(%u, %d,%d,%p,%d,%d,%d)", requestId, result, pageId,
              static_cast<void*>(pixels), w, h, bits);
    slot(requestId, result, pageId, result == 0 ? pixels : nullptr, w, h, bits);
  }
  NotifyPaintMessage();
  return result;
}

}  // namespace tavla
