// Snapshots, sharing, remote control, local recordings and RTP dumps.
#include "client/QuvsdkShareExports.h"

#include <cjson/cJSON.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "call/QuvCallTypes.h"
#include "client/ClientQor.h"
#include "client/QuvsdkExportShape.h"
#include "client/QuvsdkShareControl.h"
#include "win32/window.h"

namespace {

constexpr int kLogPointBase = 58000;

using quvsdk::exports::Flag;
using quvsdk::exports::Text;

static_assert(sizeof(_QuvShareDeviceInfo) == sizeof(vantor::ShareDeviceInfo), "the call layer's records pass whole");
static_assert(sizeof(vantor::ScreenInfo) == sizeof(long long), "screen ids pass whole");
static_assert(sizeof(vantor::WindowInfo::title) == sizeof(_QuvShareDeviceInfo::name), "titles copy whole");

// Windows message codes of the shared view.
constexpr unsigned kMouseMove = 512;
constexpr unsigned kKeyDown = 256;
constexpr unsigned kKeyUp = 257;
constexpr unsigned kLeftDown = 513;
constexpr unsigned kLeftUp = 514;
constexpr unsigned kRightDown = 516;
constexpr unsigned kRightUp = 517;

constexpr int64_t kMoveIntervalMs = 50;
constexpr int32_t kRemoteControlMessageType = 26;
constexpr const char* kRemoteControlUserData = "WOB_SHARE_CONTROL";

int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct RemoteControl {
  std::atomic<int64_t (*)()> now{&SteadyNowMs};
  // Time of the last sent move; 0 until the first move is handled.
  std::atomic<int64_t> lastMoveMs{0};
  std::atomic<bool> started{false};
};

RemoteControl& Control() {
  static auto* control = new RemoteControl;
  return *control;
}

// True when a move now may be sent: 50 ms after the last one, the first
// move only starting the interval.
bool MoveIsDue() {
  RemoteControl& control = Control();
  const int64_t now = control.now.load()();
  if (!control.started.exchange(true)) {
    control.lastMoveMs.store(now);
    return false;
  }
  int64_t last = control.lastMoveMs.load();
  do {
    if (now - last < kMoveIntervalMs) return false;
  } while (!control.lastMoveMs.compare_exchange_weak(last, now));
  return true;
}

// The window list's own array, replaced under its lock.
std::mutex g_windowsLock;
_QuvShareDeviceInfo* g_windows = nullptr;  // guarded by g_windowsLock

}  // namespace

namespace quvsdk {

void SetRemoteControlClockForTest(int64_t (*nowMs)()) {
  RemoteControl& control = Control();
  control.now.store(nowMs != nullptr ? nowMs : &SteadyNowMs);
  control.started.store(false);
  control.lastMoveMs.store(0);
}

}  // namespace quvsdk

QUVSDK_API int GetLocalVideoSnapshot(const char* callId, const char* fileName) {
  QUVSDK_LOG("      %s callid:%s  fileName:%s ", __FUNCTION__, Text(callId), Text(fileName));
  return getLocalVideoSnapshot(callId, fileName);
}

QUVSDK_API int GetRemoteVideoSnapshot(const char* callId, const char* fileName) {
  QUVSDK_LOG("      %s callid:%s  fileName:%s ", __FUNCTION__, Text(callId), Text(fileName));
  return getRemoteVideoSnapshot(callId, fileName);
}

QUVSDK_API int GetLocalVideoSnapshotEx(const char* callId, unsigned char** buf, int* size, int* width, int* height) {
  const int ret = getLocalVideoSnapshotEx(callId, buf, size, width, height);
  QUVSDK_LOG("      %s nRet:%d, callid:%s", __FUNCTION__, ret, Text(callId));
  return ret;
}

QUVSDK_API int GetRemoteVideoSnapshotEx(const char* callId, unsigned char** buf, int* size, int* width,
                                        int* height) {
  const int ret = getRemoteVideoSnapshotEx(callId, buf, size, width, height);
  QUVSDK_LOG("      %s nRet:%d, callid:%s", __FUNCTION__, ret, Text(callId));
  return ret;
}

QUVSDK_API int PrintScreen(int x, int y, int width, int height) {
  return quvsdk::CClientQor::instance().PrintScreen(x, y, width, height);
}

QUVSDK_API void SaveAsPic(const char* fileName, const char* filePath, int type) {
  quvsdk::CClientQor::instance().SaveAsPic(fileName, filePath, type);
}

QUVSDK_API int GetShareDeviceInfo(_QuvShareDeviceInfo** info) {
  vantor::ShareDeviceInfo* devices = nullptr;
  const int count = getShareDeviceInfo(&devices);
  if (info != nullptr) *info = reinterpret_cast<_QuvShareDeviceInfo*>(devices);
  QUVSDK_LOG("      %s count:%d", __FUNCTION__, count);
  return count;
}

QUVSDK_API int GetShareScreenInfo(long long** screenIds) {
  vantor::ScreenInfo* screens = nullptr;
  const int count = getShareScreenInfo(&screens);
  if (screenIds != nullptr) *screenIds = reinterpret_cast<long long*>(screens);
  QUVSDK_LOG("      %s count:%d", __FUNCTION__, count);
  return count;
}

QUVSDK_API int GetShareWindowInfo(_QuvShareDeviceInfo** info) {
  if (info == nullptr) return 0;
  std::lock_guard<std::mutex> guard(g_windowsLock);
  delete[] g_windows;
  g_windows = nullptr;
  vantor::WindowInfo* windows = nullptr;
  const int count = getShareWindowInfo(&windows);
  if (count > 0 && windows != nullptr) {
    g_windows = new _QuvShareDeviceInfo[static_cast<size_t>(count)]();
    for (int i = 0; i < count; ++i) {
      g_windows[i].id = windows[i].id;
      std::memcpy(g_windows[i].name, windows[i].title, sizeof g_windows[i].name);
      g_windows[i].name[sizeof g_windows[i].name - 1] = '\0';
    }
  }
  *info = g_windows;
  QUVSDK_LOG("      %s count:%d", __FUNCTION__, count);
  return count;
}

QUVSDK_API int GetShareDeviceSize(int type, long long id, int* width, int* height) {
  const int ret = getShareDeviceSize(type, id, width, height);
  QUVSDK_LOG("      %s nRet:%d, type:%d, id:%lld", __FUNCTION__, ret, type, id);
  return ret;
}

QUVSDK_API int SelectShareDevice(int type, long long id, int maxFps, float scale) {
  const int ret = selectShareDevice(type, id, maxFps, scale);
  QUVSDK_LOG("      %s nRet:%d, type:%d, id:%lld, maxFps:%d, scale:%f", __FUNCTION__, ret, type, id, maxFps,
             static_cast<double>(scale));
  return ret;
}

QUVSDK_API int SetLocalShareDevice(const char* callId, bool enable) {
  const int ret = setLocalShareDevice(callId, enable);
  QUVSDK_LOG("      %s nRet:%d, callId:%s, enable:%d", __FUNCTION__, ret, Text(callId), Flag(enable));
  return ret;
}

QUVSDK_API int GetLocalShareDevice(bool* enabled) {
  const int ret = getLocalShareDevice(enabled);
  QUVSDK_LOG("      %s nRet:%d", __FUNCTION__, ret);
  return ret;
}

QUVSDK_API int SetShareScaleMode(int mode, int width, int height) {
  const int ret = setShareScaleMode(mode, width, height);
  QUVSDK_LOG("      %s nRet:%d, mode:%d, width:%d, height:%d", __FUNCTION__, ret, mode, width, height);
  return ret;
}

QUVSDK_API int SetScreenViewInfo(int x, int y, int width, int height) {
  quvsdk::CClientQor::instance().SetScreenView(x, y, width, height);
  return 1;
}

QUVSDK_API int HandleCaptureRcMessageProc(struct HWND__* hwnd, unsigned int message, uintptr_t /*wParam*/,
                                          intptr_t lParam) {
  // The member a conference notification named as steering the screen.
  const std::string peer = quvsdk::CClientQor::instance().GetLastConfNotification();
  if (peer.empty()) return 0;
  switch (message) {
    case kMouseMove:
      break;
    case kKeyDown:
    case kKeyUp:
    case kLeftDown:
    case kLeftUp:
    case kRightDown:
    case kRightUp:
      return 1;
    default:
      return 0;
  }
  if (!MoveIsDue()) return 1;

  const int px = static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFF);
  const int py = static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
  const int32_t* view = quvsdk::CClientQor::instance().m_screenView;
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
  if (view[2] > 0 && view[3] > 0) {
    left = static_cast<float>(view[0]);
    top = static_cast<float>(view[1]);
    width = static_cast<float>(view[2]);
    height = static_cast<float>(view[3]);
  } else {
    RECT client{};
    GetClientRect(hwnd, &client);
    width = static_cast<float>(client.right - client.left);
    height = static_cast<float>(client.bottom - client.top);
  }
  // A view without area has no position to give.
  if (width <= 0 || height <= 0) return 1;
  const float xPos = (static_cast<float>(px) - left) * 2 / width - 1;
  const float yPos = 1 - (static_cast<float>(py) - top) * 2 / height;

  cJSON* json = cJSON_CreateObject();
  cJSON_AddNumberToObject(json, "eventType", message);
  cJSON_AddNumberToObject(json, "xPos", xPos);
  cJSON_AddNumberToObject(json, "yPos", yPos);
  cJSON_AddNumberToObject(json, "posType", 1);
  char* text = cJSON_PrintUnformatted(json);
  cJSON_Delete(json);
  if (text == nullptr) return 1;
  std::printf("%s\n", text);
  uint32_t serial = 0;
  qorsendMessage(&serial, kRemoteControlMessageType, peer.c_str(), text, kRemoteControlUserData, false, nullptr);
  cJSON_free(text);
  return 1;
}

QUVSDK_API int StartRecordLocalVideo(const char* callId, const char* fileName) {
  const int ret = startRecordLocalVideo(callId, fileName);
  QUVSDK_LOG("      %s nRet:%d, callId:%s, fileName:%s", __FUNCTION__, ret, Text(callId), Text(fileName));
  return ret;
}

QUVSDK_API int StopRecordLocalVideo(const char* callId) {
  const int ret = stopRecordLocalVideo(callId);
  QUVSDK_LOG("      %s nRet:%d, callId:%s", __FUNCTION__, ret, Text(callId));
  return ret;
}

QUVSDK_API int StartRecordRemoteVideo(const char* callId, const char* fileName) {
  const int ret = startRecordRemoteVideo(callId, fileName);
  QUVSDK_LOG("      %s nRet:%d, callId:%s, fileName:%s", __FUNCTION__, ret, Text(callId), Text(fileName));
  return ret;
}

QUVSDK_API int StopRecordRemoteVideo(const char* callId) {
  const int ret = stopRecordRemoteVideo(callId);
  QUVSDK_LOG("      %s nRet:%d, callId:%s", __FUNCTION__, ret, Text(callId));
  return ret;
}

QUVSDK_API int StartRecordPlayout(const char* callId, const char* fileName) {
  const int ret = startRecordPlayout(callId, fileName);
  QUVSDK_LOG("      %s nRet:%d, callId:%s, fileName:%s", __FUNCTION__, ret, Text(callId), Text(fileName));
  return ret;
}

QUVSDK_API int StopRecordPlayout(const char* callId) {
  const int ret = stopRecordPlayout(callId);
  QUVSDK_LOG("      %s nRet:%d, callId:%s", __FUNCTION__, ret, Text(callId));
  return ret;
}

QUVSDK_API int StartRecordScreen(const char* callId, const char* fileName, int bitrate, int fps, int type) {
  const int ret = startRecordScreen(callId, fileName, bitrate, fps, type);
  QUVSDK_LOG("      %s nRet:%d, callId:%s, fileName:%s, bitrate:%d, fps:%d, type:%d", __FUNCTION__, ret,
             Text(callId), Text(fileName), bitrate, fps, type);
  return ret;
}

QUVSDK_API int StartRecordScreenEx(const char* callId, const char* fileName, int bitrate, int fps, int type,
                                   int left, int top, int width, int height) {
  QUVSDK_LOG("      %s", __FUNCTION__);
  return startRecordScreenEx(callId, fileName, bitrate, fps, type, left, top, width, height);
}

QUVSDK_API int StopRecordScreen(const char* callId) {
  QUVSDK_LOG("      %s callId:%s", __FUNCTION__, Text(callId));
  return stopRecordScreen(callId);
}

QUVSDK_API int StartRecordMicrophone(const char* fileName) {
  const int ret = startRecordMicrophone(fileName);
  QUVSDK_LOG("      %s nRet:%d, fileName:%s", __FUNCTION__, ret, Text(fileName));
  return ret;
}

QUVSDK_API int StopRecordMicrophone() {
  const int ret = stopRecordMicrophone();
  QUVSDK_LOG("      %s nRet:%d", __FUNCTION__, ret);
  return ret;
}

QUVSDK_API int StartRecordSendVoice(const char* fileName) {
  const int ret = startRecordSendVoice(fileName);
  QUVSDK_LOG("      %s nRet:%d, fileName:%s", __FUNCTION__, ret, Text(fileName));
  return ret;
}

QUVSDK_API int StopRecordSendVoice() {
  const int ret = stopRecordSendVoice();
  QUVSDK_LOG("      %s nRet:%d", __FUNCTION__, ret);
  return ret;
}

QUVSDK_API int StartRtpDump(const char* callId, int mediaType, const char* fileName, int direction) {
  const int ret = startRtpDump(callId, mediaType, fileName, direction);
  QUVSDK_LOG("      %s nRet:%d, callId:%s, mediaType:%d, fileName:%s, direction:%d", __FUNCTION__, ret, Text(callId),
             mediaType, Text(fileName), direction);
  return ret;
}

QUVSDK_API int StopRtpDump(const char* callId, int mediaType, int direction) {
  const int ret = stopRtpDump(callId, mediaType, direction);
  QUVSDK_LOG("      %s nRet:%d, callId:%s, mediaType:%d, direction:%d", __FUNCTION__, ret, Text(callId), mediaType,
             direction);
  return ret;
}
