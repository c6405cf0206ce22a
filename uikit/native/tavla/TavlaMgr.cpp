/*
 * Drives the whiteboard library for the whole process: start-up, rooms, pens, text, pages and view
 * size. Page calls and library callbacks arrive on different threads, so pen and view state sits
 * behind view_lock_, which is mostly released before the library is called. Mouse actions take
 * their own path: PushMouseAction queues them and one worker thread, started by JoinRoom and
 * stopped by LeaveRoom or the destructor, feeds them to the library. A null action in the queue is
 * the signal to stop. Paint settings are reset after each successful join.
 */
#include "native/tavla/TavlaMgr.h"

#include <log4cplus/loggingmacros.h>

#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AppDoc.h"
#include "KitFolders.h"
#include "TavlaSdk.h"
#include "Utility/common/NestingDepth.h"
#include "business/Business.h"
#include "business/CBusiDataMgr.h"
#include "native/logging/ModuleLoggers.h"
#include "native/course/WorkerMutex.h"
#include "native/player/MediaManager.h"
#include "native/pulvar/CPulvarMgr.h"
#include "native/tavla/TavlaCallBack.h"

namespace client {
namespace tavla {
void NotifyLocalDocImageStatus(const char* path, int page, int status) {
  const int rc = notifyLocalDocImageStatus(path, page, status);
  LOG4CPLUS_DEBUG(log4cplus::Logger::getInstance(logger_names::kTavlaLogInstance),
                  "notifyLocalDocImageStatus. path = " << (path ? path : "") << ", page = " << page << ", rc = " << rc);
}

// Reads hexadecimal digits of either case without failing on others; null or empty text gives 0.
// "FF2727" gives 0xFF2727. In "12G4" the G sets every bit from its place up, so the result is
// 0xFFFFFFF4.
uint32_t ParseHexColor(const char* text) {
  if (text == nullptr) return 0;
  const size_t n = std::strlen(text);
  uint32_t value = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    // The last character has shift 0. With more than eight characters the leading ones reach 32 or
    // more and are skipped, since shifting a 32-bit value that far is undefined; only the last
    // eight count.
    const size_t shift = 4 * (n - 1 - i);
    // -1 sets every bit from its place up; beyond 32 bits nothing is left.
    if (shift < 32) value |= digit < 0 ? 0xFFFFFFFFu << shift : static_cast<uint32_t>(digit) << shift;
  }
  return value;
}

}  // namespace tavla

namespace {
constexpr int kTavlaRoleId = 1;
constexpr uint32_t kActionLimit = 0x40000000u;
// About 24.8 days; when it runs out, ActionLoop simply waits again.
constexpr int64_t kActionWaitMs = 0x7FFFFFFF;
constexpr int64_t kActionBurstMs = 1000;
// Packed as 0xRRGGBB; OnSelectPaintMode splits it into 255, 39, 39.
constexpr int kDefaultPaintColor = 0xFF2727;
std::atomic<int> g_goto_page_delay_ms{5};

// The room of requests that go out: none while a lesson is prepared.
int64_t RequestRoom(int64_t room) { return CBusiDataMgr::GetInstance()->IsPrepareLesson() ? 0 : room; }
}  // namespace

TavlaMgr* TavlaMgr::GetInstance() {
  static TavlaMgr manager;
  return &manager;
}

void TavlaMgr::SetGotoPageDelayForTesting(int ms) { g_goto_page_delay_ms = ms; }

void TavlaMgr::ResetForTesting() {
  std::lock_guard<std::mutex> guard(view_lock_);
  joined_ = false;
  viewWidth_ = 960;
  viewHeight_ = 720;
}

TavlaMgr::TavlaMgr()
    : actions_(kActionLimit),
      logger_(log4cplus::Logger::getInstance(logger_names::kTavlaMgr +
                                             std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {
  LOG4CPLUS_DEBUG(logger_, "new tavlamgr instance");
}

TavlaMgr::~TavlaMgr() {
  LOG4CPLUS_DEBUG(logger_, "dtor TavlaMgr 1");
  // A process may end in a class, without LeaveRoom: the worker stops before
  // the library it feeds, and the library's threads before the process.
  {
    std::lock_guard<std::mutex> guard(worker_lock_);
    // A std::thread destroyed while still joinable ends the process through std::terminate, so a
    // worker left by a missing LeaveRoom has to be joined here.
    if (worker_.joinable()) {
      actions_.Push(nullptr);
      worker_.join();
    }
  }
  tavla::Uninitialize();
  LOG4CPLUS_DEBUG(logger_, "dtor TavlaMgr 2");
}

int TavlaMgr::UserIdNumber() {
  // An empty or non-numeric id gives 0.
  return static_cast<int>(std::strtoll(CBusiDataMgr::GetInstance()->GetUserId().c_str(), nullptr, 10));
}

int TavlaMgr::Initialize() {
  const std::string log_path = business::DataFolder() + "tavla.log";
  tavla::Initialize();
  // Set before tavlaInitialize so that the library's start is traced too.
  tavlaSetTraceFlag(1, log_path.c_str(), 0);
  TavlaCallbackInterface table;
  tavla::FillCallbackTable(&table);
  const int rc = tavlaInitialize(&table);
  setLocalDocImagePath((business::CourseFolder() + "\\").c_str());
  int width = 0, height = 0;
  {
    // The size is copied out because OnDidchangeView takes the same non-recursive lock.
    std::lock_guard<std::mutex> guard(view_lock_);
    width = viewWidth_;
    height = viewHeight_;
  }
  OnDidchangeView(width, height);
  LOG4CPLUS_DEBUG(logger_, "tavlaInitialize : " << rc);
  return rc;
}

int TavlaMgr::SetUserID(const char* userId) {
  AppDoc* doc = AppDoc::GetInstance();
  // Built whole: a long host name still gives a valid list.
  Json::Value servers(Json::arrayValue);
  servers.append(doc->GetServerIp() + ":" + std::to_string(doc->GetServerPort()));
  Json::Value list(Json::objectValue);
  list["restServers"] = servers;
  Json::StreamWriterBuilder builder;
  // An empty indentation writes the server list on a single line.
  builder["indentation"] = "";
  const std::string text = Json::writeString(builder, list);
  const int rc = tavlaSetSDKVars(userId ? userId : "", "", doc->GetAppId().c_str(), "./tavladata", text.c_str());
  LOG4CPLUS_DEBUG(logger_, "tavlaSetSDKVars : " << rc << " id = " << (userId ? userId : ""));
  return rc;
}

// Returns the result of the H5 join only. A refusal by the library is reported to the log service
// and does not stop the remaining steps; the library's own outcome arrives later through
// OnJoinRoom.
int TavlaMgr::JoinRoom(int64_t roomId) {
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  tavla::FireSetUuid(busi->GetClientGuid().c_str());
  busi->SetTavlaRoomId(roomId);
  setWhiteBoardScale(0.0f);
  setWhiteBoardIfScale(0);
  // Stored before joinRoom, because the reply may come on a library thread and OnJoinRoom then
  // applies the pen settings to the room read from here.
  roomId_ = roomId;
  unsigned request = 0;
  const int joined = joinRoom(&request, roomId, AppDoc::GetInstance()->GetTavlaRoomPassword().c_str(), kTavlaRoleId);
  if (joined != 0) {
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_tavla", 1, "JoinRoom", __LINE__, 6060000,
                                                 "Call sdk fail. code = " + std::to_string(joined));
  }
  const int rc = H5Course::JoinH5Tavla(UserIdNumber(), std::to_string(roomId).c_str());
  if (rc != 0) {
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_tavla", 1, "JoinRoom", __LINE__, 6060100,
                                                 "Call sdk fail. code = " + std::to_string(rc));
  }
  {
    std::lock_guard<std::mutex> guard(worker_lock_);
    // Started whether or not the joins succeeded, and only when none is running: a second JoinRoom
    // without LeaveRoom keeps the same worker.
    if (!worker_.joinable()) worker_ = std::thread(&TavlaMgr::ActionLoop, this);
  }
  LOG4CPLUS_INFO(logger_, "TavlaMgr::JoinRoom room = " << roomId << ", rc = " << rc);
  return rc;
}

// Called from the library's join callback. The return value is the window binding that pages
// receive as onOpenglSuport; it is 0 when the join failed or when IsPdfInCanvas holds, as nothing
// is bound then.
int TavlaMgr::OnJoinRoom(const char*, int code) {
  LOG4CPLUS_INFO(logger_, "TavlaMgr::OnJoinRoom room = " << roomId_.load() << ", rc = " << code);
  if (code != 200) {
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_tavla", 1, "OnJoinRoom", __LINE__, 6060000,
                                                 "onjoinroom. code = " + std::to_string(code));
    return 0;
  }
  ResetPaintSettings();
  int width = 0, height = 0;
  {
    std::lock_guard<std::mutex> guard(view_lock_);
    // From here on OnDidchangeView passes size changes to the library instead of only storing
    // them.
    joined_ = true;
    width = viewWidth_;
    height = viewHeight_;
  }
  if (CBusiDataMgr::GetInstance()->IsPdfInCanvas()) {
    LOG4CPLUS_INFO(logger_, "TavlaMgr::OnJoinRoom. pdf not in canvas");
    return 0;
  }
  LOG4CPLUS_INFO(logger_, "TavlaMgr::OnJoinRoom. pdf in canvas");
  return OffScreenBindWindows(width, height);
}

// The result reflects the library's answer alone; the worker is stopped either way. The caller
// must not hold g_workerMutex, because the worker may be waiting for it while this thread waits
// for the worker.
bool TavlaMgr::LeaveRoom() {
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  H5Course::LeaveH5Tavla(UserIdNumber(), std::to_string(busi->GetClassId()).c_str());
  unsigned request = 0;
  const int rc = leaveRoom(&request, RequestRoom(roomId_.load()));
  LOG4CPLUS_DEBUG(logger_, "Leave tavla room rc = " << rc);
  std::lock_guard<std::mutex> guard(worker_lock_);
  if (worker_.joinable()) {
    // Wakes an idle worker at once. Joining under worker_lock_ cannot deadlock with the worker
    // itself, since ActionLoop never takes that lock, and it keeps JoinRoom from starting a second
    // one meanwhile.
    actions_.Push(nullptr);
    worker_.join();
  }
  return rc == 0;
}

bool TavlaMgr::IsWorkerRunning() {
  std::lock_guard<std::mutex> guard(worker_lock_);
  return worker_.joinable();
}

void TavlaMgr::ResetPaintSettings() {
  int pen = 0;
  {
    std::lock_guard<std::mutex> guard(view_lock_);
    paintMode_ = 1;
    fluorescentWidth_ = 15;
    penWidth_ = 2;
    shapeWidth_ = 2;
    paintColor_ = kDefaultPaintColor;
    pen = penWidth_;
  }
  // Called after the lock is released, as OnSelectPaintMode takes it again. With keepWidth true
  // the width passed here is only logged.
  OnSelectPaintMode(1, pen, true);
}

// Picks width, alpha and shape under the lock, then sends them to the library after releasing it,
// so a callback that needs the view size can still get the lock. Mode 1 is the pen, 2, 3, 5 and 6
// double as the shape number, and 100 is the marker with alpha 144.
void TavlaMgr::OnSelectPaintMode(int mode, int width, bool keepWidth) {
  const int64_t room = roomId_.load();
  int lineWidth = 0, alpha = 255, shape = 1;
  uint32_t color = 0;
  bool tool = true;
  {
    std::lock_guard<std::mutex> guard(view_lock_);
    color = paintColor_;
    if (mode == 1) {
      // Only the pen's width can be changed by the caller; SetPaintColor passes 0 with keepWidth
      // true, which must not overwrite it.
      if (!keepWidth) penWidth_ = width;
      lineWidth = penWidth_;
    } else if (mode == 2 || mode == 3 || mode == 5 || mode == 6) {
      lineWidth = shapeWidth_;
      shape = mode;
    } else if (mode == 100) {
      lineWidth = fluorescentWidth_;
      alpha = 0x90;
    } else {
      tool = false;  // 11 (text) and the rest draw nothing
    }
    // An unknown mode leaves the previous tool recorded.
    if (tool) paintMode_ = mode;
  }
  LOG4CPLUS_DEBUG(logger_, "OnSelectPaintMode : " << mode << ", param : " << width);
  if (!tool) return;
  setLineWidth(room, lineWidth);
  setLineColor(room, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, alpha);
  setLineShape(room, shape);
  getPen(room, 0);
}

void TavlaMgr::SetPaintColor(const char* text) {
  // The length includes the '#', so "#FF2727" with seven characters passes, while short forms such
  // as "#F27" are ignored.
  if (text == nullptr || std::strlen(text) <= 6 || text[0] != '#') return;
  int mode = 0;
  {
    std::lock_guard<std::mutex> guard(view_lock_);
    paintColor_ = tavla::ParseHexColor(text + 1);
    mode = paintMode_;
  }
  // Re-selects the current tool so that the new colour shows at once. In mode 0 or 11
  // OnSelectPaintMode returns before it touches the library, and the colour waits for the next pen
  // or shape.
  OnSelectPaintMode(mode, 0, true);
}

int TavlaMgr::GetPaintMode() {
  std::lock_guard<std::mutex> guard(view_lock_);
  return paintMode_;
}

void TavlaMgr::CanvasOperation(const char* command) {
  if (command == nullptr) return;
  const std::string word = command;
  const int64_t room = roomId_.load();
  unsigned request = 0;
  // Stays -1 for clear, undo and unknown commands, which leave the recorded tool alone.
  int mode = -1;
  if (word == "TAVLA_CLEARUP") {
    currentPageDrawingClear(&request, room, "");
  } else if (word == "TAVLA_REVOKE") {
    drawUndo(&request, 1);
  } else if (word == "TAVLA_ERASER") {
    getEraser(room);
    // Mode 0 records that no pen is active. Without it a later SetPaintColor would re-select the
    // old pen and take the eraser out of the user's hand; the same holds for the laser pen, move
    // and delete tools.
    mode = 0;
  } else if (word == "TAVLA_LASERPEN") {
    getLaserPen();
    mode = 0;
  } else if (word == "TAVLA_SELECT_MODEL") {
    setMoveModel();
    mode = 0;
  } else if (word == "TAVLA_DEL_MODEL") {
    setDeleteModel();
    mode = 0;
  } else if (word == "TAVLA_USE_FLUORESCENT_PEN") {
    int width = 0;
    {
      std::lock_guard<std::mutex> guard(view_lock_);
      width = fluorescentWidth_;
    }
    setLineWidth(room, width);
    setLineColor(room, 125, 125, 125, 125);
    setLineShape(room, 1);
    getPen(room, 0);
    // Recorded so that a later SetPaintColor goes through the marker branch of OnSelectPaintMode.
    mode = 100;
  }
  if (mode >= 0) {
    std::lock_guard<std::mutex> guard(view_lock_);
    paintMode_ = mode;
  }
}

int TavlaMgr::ScrollActive(int type, double distance, float scale) {
  // Only type 0 carries a distance in page units: 100.5 at scale 1.5 becomes 150.75 and is sent as
  // 150. Other types pass unscaled.
  if (type == 0 && scale > 1.00001f) distance *= scale;
  const int rc = moveViewVertical(type, static_cast<int>(distance));
  LOG4CPLUS_DEBUG(logger_, "ScrollActive rc = " << rc);
  return rc;
}

void TavlaMgr::PushMouseAction(int type, int x, int y) {
  // Always a real object, since a null pointer in this queue would end the worker.
  auto action = std::make_shared<ACTION>();
  action->type = type;
  action->x = x;
  action->y = y;
  actions_.Push(std::move(action));
}

// Waits without the work mutex, then holds it for a whole burst, so other users of g_workerMutex
// get their turn only after a second without mouse actions. A null action ends the thread from
// either wait, and the guard releases the mutex on that return too.
void TavlaMgr::ActionLoop() {
  for (;;) {
    std::shared_ptr<ACTION> action;
    if (!actions_.Pop(action, kActionWaitMs)) continue;
    if (!action) return;
    // One burst under the work mutex, while actions follow within a second.
    std::lock_guard<std::mutex> work(g_workerMutex);
    while (action) {
      DoMouseAction(*action);
      action = nullptr;
      if (!actions_.Pop(action, kActionBurstMs)) break;
      if (!action) return;
    }
  }
}

void TavlaMgr::DoMouseAction(const ACTION& action) {
  const float x = static_cast<float>(action.x);
  const float y = static_cast<float>(action.y);
  // Types other than 0, 1 and 2 are dropped without an error.
  if (action.type == 0) handleActionDown(x, y);
  if (action.type == 1) handleActionUP(x, y);
  if (action.type == 2) handleActionMove(x, y);
}

int TavlaMgr::PrepareClass(bool on) {
  const int rc = prepareClass(on);
  LOG4CPLUS_DEBUG(logger_, "PrepareClass = " << (on ? 1 : 0) << ", rc = " << rc);
  return rc;
}

int TavlaMgr::ShowDoc(const char* doc, int pageCount, int kind, int page) {
  unsigned request = 0;
  int docId = 0;
  // The library takes the page before the page count, the reverse of this method's order.
  shareLocalDoc(&request, doc ? doc : "", page, pageCount, kind, &docId);
  LOG4CPLUS_DEBUG(logger_, "ShowDoc = " << (doc ? doc : "") << ", count = " << pageCount << ", type = " << kind);
  return 0;
}

int TavlaMgr::GotoPage(int page) {
  const int delay = g_goto_page_delay_ms.load();
  // Blocks the calling thread for the delay, 5 ms unless a test changes it.
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  unsigned request = 0;
  // Page 0 is sent as page 1, and the room is 0 while a lesson is prepared.
  const int rc = gotoPage(&request, RequestRoom(roomId_.load()), page == 0 ? 1 : page);
  LOG4CPLUS_DEBUG(logger_, "Tavla::Gotopage : " << page << ", result = " << rc);
  return rc;
}

// Places a text described by the page's JSON. Input that is null, too deeply nested, unreadable or
// not an object is ignored, and the result is 0 in every case.
int TavlaMgr::AddText(const char* json, float scale, int) {
  Json::Value text;
  if (json == nullptr || !vantor::JsonDepthAllowed(json) ||
      !vantor::JsonReadOrRefuse([&] { return Json::Reader().parse(json, text); }) || !text.isObject()) {
    return 0;
  }
  // A missing or wrongly typed field becomes an empty string or 0 instead of a jsoncpp exception;
  // the conversion check also covers numbers too large for an int.
  auto str = [&](const char* key) { return text[key].isString() ? text[key].asString() : std::string(); };
  auto num = [](const Json::Value& v) { return v.isNumeric() && v.isConvertibleTo(Json::intValue) ? v.asInt() : 0; };
  // Without a pos object the null value stands in, and reading members from it gives null, so all
  // four coordinates become 0.
  const Json::Value& pos = text["pos"].isObject() ? text["pos"] : Json::Value::nullSingleton();
  int left = num(pos["left"]), top = num(pos["top"]), right = num(pos["right"]), bottom = num(pos["bottom"]);
  int size = num(text["size"]);
  const bool notify = text["notify"].isBool() ? text["notify"].asBool() : true;
  // Moves the colour up and sets full alpha in the low byte. A leading '#' does no harm: "#ff2727"
  // parses to 0xFFFF2727, the shift pushes the extra bits out, and the result is 0xFF2727FF.
  const uint32_t color = (tavla::ParseHexColor(str("color").c_str()) << 8) | 0xFF;
  if (scale > 1.00001f) {
    // Page units to board pixels, the inverse of CTavlaMgr::OnFontTexturePosition: 200 at scale
    // 1.5 becomes 300.
    left = static_cast<int>(left * scale);
    top = static_cast<int>(top * scale);
    right = static_cast<int>(right * scale);
    bottom = static_cast<int>(bottom * scale);
    size = static_cast<int>(size * scale);
  }
  (void)right;
  (void)bottom;
  addText(left, top, str("text").c_str(), "msyh.ttc", size, color, str("drawId").c_str(), notify ? 1 : 0);
  return 0;
}

int TavlaMgr::SaveBlackBoard(const char* path) {
  // Nothing is saved without a path, so no onSave callback follows from this call.
  if (path == nullptr || *path == '\0') return 0;
  const int rc = save(path, 1, 0);
  LOG4CPLUS_DEBUG(logger_, "SaveBlackBoard = " << rc << ", path = " << path);
  return rc;
}

int TavlaMgr::SetTextModel(int) {
  const int rc = setFontTextModel();
  {
    std::lock_guard<std::mutex> guard(view_lock_);
    // Mode 11 makes a later SetPaintColor store the colour without switching from text back to a
    // pen.
    paintMode_ = 11;
  }
  LOG4CPLUS_DEBUG(logger_, "setFontTextModel = " << rc);
  return rc;
}

void TavlaMgr::OnDidchangeView(int width, int height) {
  if (width == 0 || height == 0) return;
  // Odd sizes are rounded up to even ones, 961 to 962, before the comparison below, so 961 and 962
  // count as the same size.
  width += width & 1;
  height += height & 1;
  {
    std::lock_guard<std::mutex> guard(view_lock_);
    // Before the first join the size is only remembered; OnJoinRoom uses it when it binds the
    // window.
    if (!joined_) {
      viewWidth_ = width;
      viewHeight_ = height;
    } else if (width != viewWidth_ || height != viewHeight_) {
      viewWidth_ = width;
      viewHeight_ = height;
      if (CBusiDataMgr::GetInstance()->IsPdfInCanvas()) {
        LOG4CPLUS_INFO(logger_, "TavlaMgr::OnJoinRoom. pdf not in canvas");
      } else {
        LOG4CPLUS_INFO(logger_, "TavlaMgr::OnJoinRoom. pdf in canvas");
        tavlaGLOnResize(viewWidth_, viewHeight_);
      }
    }
  }
  // Outside the lock and also when the board's size did not change, so media windows follow every
  // non-zero report.
  MediaManager::GetInstance()->ResizeAll(width, height);
}

int TavlaMgr::GetViewWidth() {
  std::lock_guard<std::mutex> guard(view_lock_);
  return viewWidth_;
}

int TavlaMgr::GetViewHeight() {
  // Needed because CTavlaMgr::OnViewPort reads the height on a library thread while the page may
  // be changing it.
  std::lock_guard<std::mutex> guard(view_lock_);
  return viewHeight_;
}

}  // namespace client
