/*
 * Turns document notices into the background image the page draws behind the whiteboard, sent as
 * JSON text through FireChangePdf. The join answer and page turns first update the shared
 * DocState; image moves carry their own document and page and leave the current one alone. All of
 * them end in SetBoardBackground, which either sends at once or, when the page image is not on
 * disk, parks a task and asks the course manager for it. NotifyLocalDocImageStatusCanvas later
 * repeats the same call with the parked values, and this time the file is found.
 */
#include "native/tavla/TavlaPdfCallBack.h"

#include <log4cplus/loggingmacros.h>

#include <json/json.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "TavlaSdk.h"
#include "Utility/common/NestingDepth.h"
#include "business/CBusiDataMgr.h"
#include "native/logging/ModuleLoggers.h"
#include "native/course/CoursesMgr.h"
#include "native/tavla/TavlaCallBack.h"
#include "native/tavla/TavlaMgr.h"

namespace client {
namespace tavla {
namespace {

struct DocState {
  std::recursive_mutex lock;
  int docId = 0;
  int page = 0;
  std::string file;
  // Keyed by document id, so a newer request replaces the older one: if document 1001 waits for
  // page 3 and then asks for page 4, the arrival of page 3 matches nothing.
  std::map<int, PdfPageTask> pending;
};

DocState& Doc() {
  static auto* state = new DocState;  // library threads may still call at exit
  return *state;
}

const char* Text(const char* text) { return text != nullptr ? text : ""; }

// Besides malformed text this refuses null and any root that is not an object, because the callers
// index the root by name and jsoncpp does not allow that on arrays or plain values.
bool Parse(const char* text, Json::Value* root) {
  return text != nullptr && vantor::JsonDepthAllowed(text) &&
         vantor::JsonReadOrRefuse([&] { return Json::Reader().parse(text, *root, false); }) && root->isObject();
}

// The joined path stays inside the course folder once "." and ".." are
// resolved: a room's file name must not point the page at another file.
bool InsideFolder(const std::string& folder, const std::string& path) {
  const std::filesystem::path base = std::filesystem::path(folder).lexically_normal();
  const std::filesystem::path full = std::filesystem::path(path).lexically_normal();
  auto b = base.begin(), f = full.begin();
  // A folder written with a trailing slash ends in an empty path element, which has no counterpart
  // in the full path, so the comparison stops there. With folder "/course/" the path
  // "/course/../x1.png" normalizes to "/x1.png" and fails at "course".
  for (; b != base.end() && !b->empty(); ++b, ++f) {
    if (f == full.end() || *f != *b) return false;
  }
  return f != full.end();
}

// The vertical offset travels under the key "style". An empty src is still sent, and it replaces
// whatever background the page had.
void SendBackground(const std::string& src, float fromY) {
  Json::Value value(Json::objectValue);
  value["src"] = src;
  value["style"] = static_cast<double>(fromY);
  FireChangePdf(Json::FastWriter().write(value).c_str());
}

}  // namespace

void SetBoardBackground(int id, const char* name, int page, float fromY) {
  const std::string file = Text(name);
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  // Stays empty for ids below 0 or from 1 to 1000, for a file outside the folder, and whenever the
  // PDF is not drawn in the canvas.
  std::string src;
  if (id == 0 && busi->IsPdfInCanvas()) {
    src = "static/whiteplank/whiteplank.png";
  } else if (id > 1000 && busi->IsPdfInCanvas()) {
    const std::string folder = busi->GetCourseFolder();
    // Plain concatenation: file "abc_" and page 3 give "abc_3.png" directly after the folder text,
    // so the folder has to bring its own separator.
    const std::string path = folder + file + std::to_string(page) + ".png";
    if (!InsideFolder(folder, path)) {
      LOG4CPLUS_ERROR(g_tavla_pdf_logger, "ChangePdfPage. file outside the course folder. file = " << file);
    } else {
      src = "qorfile://" + path;
      std::error_code error;
      if (!std::filesystem::exists(path, error)) {
        {
          std::lock_guard<std::recursive_mutex> guard(Doc().lock);
          Doc().pending[id] = PdfPageTask{id, page, fromY, file};
        }
        course::CoursesMgr::GetInstance()->ShowLocalDocPage(file.c_str(), page);
        // Nothing is sent yet, so the page keeps its present background until the image is
        // reported.
        return;
      }
    }
  }
  SendBackground(src, fromY);
}

void NotifyLocalDocImageStatusCanvas(const char* name, int page) {
  const std::string file = Text(name);
  // Held across SetBoardBackground, which may lock again to park a task; this works only because
  // the mutex is recursive.
  std::lock_guard<std::recursive_mutex> guard(Doc().lock);
  for (const auto& [id, task] : Doc().pending) {
    if (task.page != page || task.fileName != file) continue;
    const PdfPageTask found = task;  // the call below may replace it
    Doc().docId = found.docId;
    Doc().page = found.page;
    Doc().file = found.fileName;
    SetBoardBackground(found.docId, found.fileName.c_str(), found.page, found.fromY);
    return;
  }
  LOG4CPLUS_ERROR(g_tavla_pdf_logger, "NotifyLocalDocImageStatusCanvas, but not found in task.");
}

void ResetPdfState() {
  std::lock_guard<std::recursive_mutex> guard(Doc().lock);
  // Document -1 selects no image, so a background set straight after a reset is empty.
  Doc().docId = -1;
  Doc().page = 1;
  Doc().file.clear();
  Doc().pending.clear();
}

void OnJoinRoomFodDoc(const char* json) {
  // Resetting before parsing means an unreadable answer cannot leave the previous room's document
  // behind, and fields absent from the answer keep the values -1, 1 and empty.
  ResetPdfState();
  Json::Value root;
  if (!Parse(json, &root)) {
    LOG4CPLUS_ERROR(g_tavla_pdf_logger, "OnJoinRoomFodDoc. Json error. data = " << Text(json));
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(Doc().lock);
  if (root["curFile"].isString()) Doc().file = root["curFile"].asString();
  if (root["curDocid"].isInt()) Doc().docId = root["curDocid"].asInt();
  if (root["curPage"].isInt()) Doc().page = root["curPage"].asInt();
  const float fromY = root["fromY"].isNumeric() ? root["fromY"].asFloat() : 0.0f;
  SetBoardBackground(Doc().docId, Doc().file.c_str(), Doc().page, fromY);
}

void onShareDocNotify(int64_t, int docId, int page, int, const char*) {
  LOG4CPLUS_INFO(g_tavla_pdf_logger, "onShareDocNotify; id = " << docId << ", page = " << page);
}

void onGotoPageNotify(const char*, int64_t, int docId, int page, int, const char* json) {
  LOG4CPLUS_INFO(g_tavla_pdf_logger, "onGotoPageNotify; id = " << docId << ", page = " << page);
  Json::Value root;
  if (!Parse(json, &root)) {
    LOG4CPLUS_ERROR(g_tavla_pdf_logger, "onGotoPageNotify. Json error. data = " << Text(json));
    return;
  }
  // Only the JSON changes the state; the docId and page parameters are just logged. A field that
  // is missing or of the wrong type keeps its current value, so a page turn may carry the page
  // index alone.
  std::lock_guard<std::recursive_mutex> guard(Doc().lock);
  if (root["filename"].isString()) Doc().file = root["filename"].asString();
  if (root["id"].isInt()) Doc().docId = root["id"].asInt();
  if (root["pageindex"].isInt()) Doc().page = root["pageindex"].asInt();
  SetBoardBackground(Doc().docId, Doc().file.c_str(), Doc().page, 0.0f);
}

void onDocImageMoveNotify(const char* json) {
  LOG4CPLUS_INFO(g_tavla_pdf_logger, "onDocImageMoveNotify : " << Text(json));
  Json::Value root;
  if (!Parse(json, &root)) {
    LOG4CPLUS_ERROR(g_tavla_pdf_logger, "onDocImageMoveNotify. Json error. data = " << Text(json));
    return;
  }
  // isInt, not isIntegral: a member's number past an int would make asInt throw.
  if (!root["id"].isInt() || !root["filename"].isString() || !root["pageindex"].isInt() ||
      !root["fromy"].isNumeric()) {
    LOG4CPLUS_ERROR(g_tavla_pdf_logger, "onDocImageMoveNotify. Json error.");
    return;
  }
  const int id = root["id"].asInt();
  const float fromY = root["fromy"].asFloat();
  SetBoardBackground(id, root["filename"].asString().c_str(), root["pageindex"].asInt(), fromY);
  LOG4CPLUS_INFO(g_tavla_pdf_logger, "client::tavla::onDocImageMoveNotify" << ", id = " << id << ", _form = " << fromY);
}

void onNeedInitialize() {
  LOG4CPLUS_INFO(g_tavla_pdf_logger, "Pdf not in canvas any more!!!");
  tavlaSetCanvas(false);
  // Once this flag is off, SetBoardBackground picks no image for any id, so later notices send an
  // empty src as well.
  CBusiDataMgr::GetInstance()->SetPdfInCanvas(false);
  TavlaMgr* mgr = TavlaMgr::GetInstance();
  OffScreenBindWindows(mgr->GetViewWidth(), mgr->GetViewHeight());
  SetBoardBackground(-1, nullptr, 0, 0.0f);
}

PdfState PdfStateForTesting() {
  std::lock_guard<std::recursive_mutex> guard(Doc().lock);
  return PdfState{Doc().docId, Doc().page, Doc().file, Doc().pending.size()};
}

}  // namespace tavla
}  // namespace client
