/*
 * Receives the whiteboard library's callbacks and passes them on. FillCallbackTable hands the slot
 * handlers to the library; most handlers fan a result out to the registered listeners under one
 * lock, while frames go either to the student's canvas or into shared memory for the plug-in. The
 * first listener added starts the library through TavlaMgr, and each listener must be removed
 * before it is destroyed. The frame buffer is created by the first frame that needs it and tried
 * again on later frames after a failure.
 */
#include "native/tavla/TavlaCallBack.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "TavlaSdk.h"
#include "business/CBusiDataMgr.h"
#include "native/logging/ModuleLoggers.h"
#include "native/course/CanversBridge.h"
#include "native/course/CoursesMgr.h"
#include "native/pulvar/CPulvarMgr.h"
#include "native/tavla/TavlaMgr.h"
#include "util/qorsharmem.h"
#include "win32/guid.h"

namespace client {
namespace tavla {
namespace {

std::mutex& RegistryLock() {
  // Never deleted, like the set below: library threads may still fire results while static objects
  // are being destroyed.
  static auto* lock = new std::mutex;
  return *lock;
}
std::set<ITavlaSdkCallBack*>& Listeners() {
  static auto* listeners = new std::set<ITavlaSdkCallBack*>;
  return *listeners;
}

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance(logger_names::kTavlaLogInstance); }

// The frame writer runs on the library's render thread only.
qor::_qor_course_mem& FrameBuffer() {
  static auto* mem = new qor::_qor_course_mem;
  return *mem;
}

// The lock is held during the calls, which keeps a listener from being destroyed in the middle of
// one. std::mutex is not recursive, so a listener must not add, remove or fire from inside its
// callback.
void FireResponse(const char* event, const char* data, int code) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (ITavlaSdkCallBack* listener : Listeners()) listener->OnSdkResponse(event, data, code);
}

// Streaming a null char pointer into a log line is undefined behaviour, and listeners are spared
// the null as well.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

void Initialize() { LOG4CPLUS_DEBUG(Logger(), "new tavla sdk callback instance"); }

void Uninitialize() {
  // At process exit the library's threads end before its objects go;
  // 368102 when it is down already.
  const int rc = tavlaUninitialize();
  LOG4CPLUS_DEBUG(Logger(), "tavlaUninitialize : " << rc);
}

void FillCallbackTable(TavlaCallbackInterface* table) {
  // Must come first: the caller passes an uninitialized local table, and slots not assigned below
  // have to be null.
  std::memset(table, 0, sizeof(*table));
  table->onLeaveRoom = &onLeaveRoom;
  table->onJoinRoom = &onJoinRoom;
  table->onShareDocNotify = &onShareDocNotify;
  table->onGotoPageNotify = &onGotoPageNotify;
  table->onDocImageMoveNotify = &onDocImageMoveNotify;
  table->onSave = &onSave;
  table->onViewPort = &onViewPort;
  table->onFrameUpdate = &onFrameUpdate;
  table->onLoadLocalImageStatus = &onLoadLocalImageStatus;
  table->onFontTexturePosition = &onFontTexturePosition;
  table->onNeedInitialize = &onNeedInitialize;
}

void AddSdkCallBack(ITavlaSdkCallBack* listener) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  Listeners().insert(listener);
  // Tested after the insert, so a listener added once the set has emptied runs Initialize again.
  // The lock is held throughout, so nothing reached from Initialize on this thread may fire an
  // event.
  if (Listeners().size() == 1) TavlaMgr::GetInstance()->Initialize();
}

void RemoveSdkCallBack(ITavlaSdkCallBack* listener) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  // Erasing a listener that was never added does nothing, so an object whose script side was never
  // built can still be destroyed normally.
  Listeners().erase(listener);
}

void FireSetUuid(const char* guid) { FireResponse("onSetUuid", Text(guid), 200); }

void FireChangePdf(const char* json) { FireResponse("onChangePdf", Text(json), 200); }

void onJoinRoom(unsigned, int code, const char* json) {
  // Comes first because its result, the window binding, is what every listener gets as the code of
  // onOpenglSuport. It is 0 for a failed join.
  const int bound = TavlaMgr::GetInstance()->OnJoinRoom(json, code);
  LOG4CPLUS_INFO(Logger(), "tavlabindwindow : " << bound);
  {
    // Scoped so that the lock is free again before OnJoinRoomFodDoc runs, which lets code below
    // reach the Fire functions.
    std::lock_guard<std::mutex> guard(RegistryLock());
    for (ITavlaSdkCallBack* listener : Listeners()) {
      listener->OnSdkResponse("onJoinRoom", Text(json), code);
      listener->OnSdkResponse("onOpenglSuport", "", bound);
    }
  }
  tavlaSetCanvas(CBusiDataMgr::GetInstance()->IsPdfInCanvas());
  if (json != nullptr && code == 200) {
    OnJoinRoomFodDoc(json);
    return;
  }
  LOG4CPLUS_DEBUG(Logger(), "OnJoinRoom. rc = " << code << ", text = " << Text(json));
}

void onLeaveRoom(unsigned, int) {
  CBusiDataMgr::GetInstance()->NotifyLeaveStep();
  LOG4CPLUS_DEBUG(log4cplus::Logger::getRoot(), "LeaveSigal: onLeaveRoom ");
}

void onSave(int result, int64_t, int, int) {
  // The library's own code when the save failed: the page must not be told
  // it was saved.
  FireResponse("onSaveBlackBord", "", result == 0 ? 200 : result);
}

void onViewPort(int x, int y, int width, int height) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (ITavlaSdkCallBack* listener : Listeners()) listener->OnViewPort(x, y, width, height);
}

void onFontTexturePosition(int type, const char* drawId, const char* text, const char* font, int size,
                           unsigned color, _tavlaRect* rect) {
  // A missing rectangle becomes four zeros, because listeners read all four values without a
  // check.
  const int32_t box[4] = {rect ? rect->left : 0, rect ? rect->top : 0, rect ? rect->right : 0,
                          rect ? rect->bottom : 0};
  {
    std::lock_guard<std::mutex> guard(RegistryLock());
    for (ITavlaSdkCallBack* listener : Listeners())
      listener->OnFontTexturePosition(type, Text(drawId), Text(text), Text(font), size, color, box);
  }
  LOG4CPLUS_DEBUG(Logger(), "onFontTexturePosition. drawId = " << Text(drawId) << ", text = " << Text(text)
                                                               << ", pos = [" << box[0] << ", " << box[1] << ", "
                                                               << box[2] << ", " << box[3]);
}

void onLoadLocalImageStatus(int, const char* path, int page) {
  LOG4CPLUS_ERROR(Logger(), "onLoadLocalImageStatus. path = " << Text(path) << " index " << page);
  // The status is not read: every report, whatever its value, asks the course manager for that
  // page.
  course::CoursesMgr::GetInstance()->ShowLocalDocPage(Text(path), page);
}

void onFrameUpdate(int width, int height, const void* pixels, _tavlaRect* rect) {
  // A student's frames end here, so no shared memory is created in a student's process by this
  // path.
  if (CBusiDataMgr::GetInstance()->IsStudent()) {
    OnUpdateCanvers(0, width, height, const_cast<void*>(pixels), false);
    return;
  }
  SendToRenderPlugin(width, height, pixels, rect);
}


int SendToRenderPlugin(int width, int height, const void* pixels, _tavlaRect*) {
  qor::_qor_course_mem& mem = FrameBuffer();
  if (mem.m_hMapFile == nullptr || mem.m_pBuf == nullptr) {
    // A fresh name for each attempt; after a failure the buffer is still unset, so the next frame
    // comes back here with another one.
    const std::string name = MakeGuidName();
    if (!InitializeShareMem(name)) {
      pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_tavla", 1, "InitializeShareMem", __LINE__,
                                                   static_cast<int>(GetLastError()), "init faild");
      LOG4CPLUS_ERROR(Logger(), "tavla filemapping faild. name = " << name);
      return -1;
    }
    LOG4CPLUS_DEBUG(Logger(), "tavla filemapping success. name = " << name);
  }
  // InitializeShareMem also returns true for a student without creating a buffer, so success alone
  // does not prove there is memory to write to.
  if (mem.m_pBuf == nullptr) return 0;
  qor::WriteFrame(&mem, width, height, pixels, qor::WhiteboardFrameLength(width, height));
  return 0;
}

// True means the caller may go on, not that a buffer exists. A buffer that is already mapped is
// kept and the given name is then ignored.
bool InitializeShareMem(const std::string& name) {
  if (CBusiDataMgr::GetInstance()->IsStudent()) {
    LOG4CPLUS_INFO(Logger(), "tavla. Use canvas, no need share memory.");
    return true;
  }
  qor::_qor_course_mem& mem = FrameBuffer();
  if (mem.m_pBuf != nullptr) return true;
  qor::FrameBufferFailure failed = qor::FrameBufferFailure::kNone;
  if (!qor::CreateFrameBuffer(&mem, name, &failed)) {
    if (failed == qor::FrameBufferFailure::kView) {
      LOG4CPLUS_INFO(Logger(), "tavla MapViewOfFile faild. error = " << GetLastError());
    } else {
      LOG4CPLUS_INFO(Logger(), "CreageFileMapping faild. error = " << GetLastError());
    }
    return false;
  }
  // Without its name in the registry the plug-in never finds the frames:
  // the next frame tries again.
  if (!qor::qorsharmem::GetInstance()->Set(0, 0, name.c_str())) {
    LOG4CPLUS_INFO(Logger(), "tavla register share memory faild. name = " << name);
    // Closing resets the buffer, which is what makes SendToRenderPlugin start over instead of
    // writing frames under a name nobody can look up.
    mem.Close();
    return false;
  }
  LOG4CPLUS_DEBUG(Logger(), "tavla CreageFileMapping success. name = " << name);
  return true;
}

std::string MakeGuidName() {
  GUID guid{};
  if (CoCreateGuid(&guid) != 0) {
    std::fputs("create guid error\n", stdout);
    return std::string();
  }
  char text[64] = {};
  // The fields give 8 + 4 + 4 + 16 digits without dashes or braces. Upper and lower case are mixed
  // here, and ToLower evens them out: 12345678-ABCD-EF01-2345-6789ABCDEF01 becomes
  // 12345678abcdef0123456789abcdef01.
  std::snprintf(text, sizeof text, "%08X%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return ToLower(text);
}

std::string ToLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

const qor::_qor_course_mem& FrameBufferForTesting() { return FrameBuffer(); }

void CloseFrameBufferForTesting() { FrameBuffer().Close(); }

void ClearSdkCallBacksForTesting() {
  std::lock_guard<std::mutex> guard(RegistryLock());
  Listeners().clear();
}

}  // namespace tavla
}  // namespace client
