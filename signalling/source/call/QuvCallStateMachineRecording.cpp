// Snapshots, recordings and live streams.
#include "call/QuvCallStateMachine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "QuvMedia.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceMask.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachineInternal.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
using namespace callsm;  // NOLINT

int QuvCallStateMachine::saveLocalVideoSnapshot(const char* callid, const char* file) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (FindLocked(callid) == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_save_local_video_snapshot(capture_id_, file);
}

int QuvCallStateMachine::saveRemoteVideoSnapshot(const char* callid, const char* file) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_save_remote_video_snapshot(s->videoChannel, file);
}

static int CopySnapshot(int ret, unsigned char** buf, int* size, std::vector<unsigned char>* copy) {
  if (ret != 0 || copy == nullptr || buf == nullptr || *buf == nullptr || size == nullptr || *size <= 0) return ret;
  copy->assign(*buf, *buf + *size);
  *buf = copy->data();
  return ret;
}

int QuvCallStateMachine::getLocalVideoSnapshot(const char* callid, unsigned char** buf, int* size, int* width,
                                               int* height, std::vector<unsigned char>* copy) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (FindLocked(callid) == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return CopySnapshot(QuvMedia_get_local_video_snapshot(capture_id_, buf, size, width, height), buf, size, copy);
}

int QuvCallStateMachine::getRemoteVideoSnapshot(const char* callid, unsigned char** buf, int* size, int* width,
                                                int* height, std::vector<unsigned char>* copy) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return CopySnapshot(QuvMedia_get_remote_video_snapshot(s->videoChannel, buf, size, width, height), buf, size, copy);
}

int QuvCallStateMachine::startRecordRemoteVideo(const char* callid, const char* file) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_start_record_remote_video(s->audioChannel, s->videoChannel, file);
}

int QuvCallStateMachine::stopRecordRemoteVideo(const char* callid) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_stop_record_remote_video(s->audioChannel, s->videoChannel);
}

int QuvCallStateMachine::startRecordLocalVideo(const char* callid, const char* file) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_start_record_local_video(s->audioChannel, s->videoChannel, file);
}

int QuvCallStateMachine::stopRecordLocalVideo(const char* callid) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_stop_record_local_video(s->audioChannel, s->videoChannel);
}

int QuvCallStateMachine::startRecordScreen(const char* callid, const char* file, int bitrate, int fps, int screen) {
  return startRecordScreenEx(callid, file, bitrate, fps, screen, 0, 0, 0, 0);
}

int QuvCallStateMachine::startRecordScreenEx(const char* callid, const char* file, int bitrate, int fps, int screen,
                                             int left, int top, int width, int height) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_start_record_screen_ex(s->audioChannel, file, bitrate, fps, screen, left, top, width, height);
}

int QuvCallStateMachine::stopRecordScreen(const char* callid) {
  int channel = -1;  // an empty id: whatever call records
  if (!Empty(callid)) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
    channel = s->audioChannel;
  }
  return QuvMedia_stop_record_screen(channel);
}


int QuvCallStateMachine::startRecordPlayout(const char* callid, const char* file) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_start_record_playout(s->audioChannel, file);
}

int QuvCallStateMachine::stopRecordPlayout(const char* callid) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_stop_record_playout(s->audioChannel);
}

int QuvCallStateMachine::startRecordMicrophone(const char* file) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_start_record_microphone(file);
}
int QuvCallStateMachine::stopRecordMicrophone() { return QuvMedia_stop_record_microphone(); }
int QuvCallStateMachine::startRecordSendVoice(const char* file) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_start_record_send_voice(file);
}
int QuvCallStateMachine::stopRecordSendVoice() { return QuvMedia_stop_record_send_voice(); }


// ---------------------------------------------------------------- live streams

void QuvCallStateMachine::OnPlayStatus(int status) {
  QUV_LOG_INFO("Status=%d\n", status);
  ServiceCore* core = GetServiceCore();
  if (core == nullptr) return;
  if (auto fn = CoreSlotAs<LiveStatusFn>(core->callbackSlot(kSlotPlayStatus))) fn(core, 0, status);
}

void QuvCallStateMachine::OnPushStatus(int status) {
  QUV_LOG_INFO("Status=%d\n", status);
  ServiceCore* core = GetServiceCore();
  if (core == nullptr) return;
  if (auto fn = CoreSlotAs<LiveStatusFn>(core->callbackSlot(kSlotPushStatus))) fn(core, 0, status);
}

int QuvCallStateMachine::createLiveStream(void** handle) {
  if (handle == nullptr) return ERR_CALL_BAD_ARGUMENT;
  *handle = QuvMedia_createLiveStream();
  // The engine's failure is no success: no handle, an error.
  return *handle != nullptr ? 0 : -1;
}

int QuvCallStateMachine::playLiveStream(void* handle, const char* url) {
  return QuvMedia_playLiveStream(handle, url, &QuvCallStateMachine::OnPlayStatus);
}

int QuvCallStateMachine::pushLiveStream(void* handle, const char* url) {
  return QuvMedia_pushLiveStream(handle, url, &QuvCallStateMachine::OnPushStatus);
}

int QuvCallStateMachine::stopLiveStream(void* handle) {
  if (handle == nullptr) return -1;
  QuvMedia_stopLiveStream(handle);
  return 0;
}

int QuvCallStateMachine::releaseLiveStream(void* handle) {
  if (handle == nullptr) return -1;
  QuvMedia_releaseLiveStream(handle);
  return 0;
}

int QuvCallStateMachine::setLiveStreamViewer(void* handle, void* view) {
  return QuvMedia_setVideoPreviewViewer(handle, view);
}

int QuvCallStateMachine::switchLiveStreamCamera(void* handle, int camera) {
  return QuvMedia_SwitchLiveCamera(handle, camera);
}

int QuvCallStateMachine::setVideoProfileLiveStream(void* handle, int fps, int camera, bool auto_bitrate,
                                                   int resolution, int rotation) {
  return QuvMedia_ConfigLiveVideoStream(handle, fps, camera, auto_bitrate, rotation, resolution);
}

int QuvCallStateMachine::setLiveVideoFrameDegree(void* handle, int degree) {
  return QuvMedia_setLiveVideoFrameDegree(handle, degree);
}


}  // namespace vantor
