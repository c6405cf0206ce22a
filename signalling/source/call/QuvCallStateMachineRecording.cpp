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

namespace {
// What a call-bound recording needs of its session.
struct CallChannels {
  int audio = -1;
  int video = -1;
  int capture = -1;
};
}  // namespace

static bool LookupChannels(QuvCallStateMachine* machine, const char* callid, CallChannels* out) {
  if (Empty(callid)) return false;
  if (!machine->sessionChannels(callid, &out->audio, &out->video)) return false;
  out->capture = machine->captureDeviceId();
  return true;
}

int QuvCallStateMachine::saveLocalVideoSnapshot(const char* callid, const char* file) {
  CallChannels c;
  if (!LookupChannels(this, callid, &c)) return ERR_CALL_BAD_ARGUMENT;
  return media_layer_->QuvML_save_local_video_snapshot(c.capture, file);
}

int QuvCallStateMachine::saveRemoteVideoSnapshot(const char* callid, const char* file) {
  CallChannels c;
  if (!LookupChannels(this, callid, &c)) return ERR_CALL_BAD_ARGUMENT;
  return media_layer_->QuvML_save_remote_video_snapshot(c.video, file);
}

static int CopySnapshot(int ret, unsigned char** buf, int* size, std::vector<unsigned char>* copy) {
  if (ret != 0 || copy == nullptr || buf == nullptr || *buf == nullptr || size == nullptr || *size <= 0) return ret;
  copy->assign(*buf, *buf + *size);
  *buf = copy->data();
  return ret;
}

int QuvCallStateMachine::getLocalVideoSnapshot(const char* callid, unsigned char** buf, int* size, int* width,
                                               int* height, std::vector<unsigned char>* copy) {
  CallChannels c;
  if (!LookupChannels(this, callid, &c)) return ERR_CALL_BAD_ARGUMENT;
  return CopySnapshot(media_layer_->QuvML_get_local_video_snapshot(c.capture, buf, size, width, height), buf, size,
                      copy);
}

int QuvCallStateMachine::getRemoteVideoSnapshot(const char* callid, unsigned char** buf, int* size, int* width,
                                                int* height, std::vector<unsigned char>* copy) {
  CallChannels c;
  if (!LookupChannels(this, callid, &c)) return ERR_CALL_BAD_ARGUMENT;
  return CopySnapshot(media_layer_->QuvML_get_remote_video_snapshot(c.video, buf, size, width, height), buf, size,
                      copy);
}

int QuvCallStateMachine::startRecordRemoteVideo(const char* callid, const char* file) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  CallChannels c;
  if (!LookupChannels(this, callid, &c)) return ERR_CALL_BAD_ARGUMENT;
  return media_layer_->QuvML_start_record_remote_video(c.audio, c.video, file);
}

int QuvCallStateMachine::stopRecordRemoteVideo(const char* callid) {
  CallChannels c;
  if (!LookupChannels(this, callid, &c)) return ERR_CALL_BAD_ARGUMENT;
  return media_layer_->QuvML_stop_record_remote_video(c.audio, c.video);
}

int QuvCallStateMachine::startRecordLocalVideo(const char* callid, const char* file) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  CallChannels c;
  if (!LookupChannels(this, callid, &c)) return ERR_CALL_BAD_ARGUMENT;
  return media_layer_->QuvML_start_record_local_video(c.audio, c.video, file);
}

int QuvCallStateMachine::stopRecordLocalVideo(const char* callid) {
  CallChannels c;
  if (!LookupChannels(this, callid, &c)) return ERR_CALL_BAD_ARGUMENT;
  return media_layer_->QuvML_stop_record_local_video(c.audio, c.video);
}

int QuvCallStateMachine::startRecordScreen(const char* callid, const char* file, int bitrate, int fps, int screen) {
  CallChannels c;
  if (!LookupChannels(this, callid, &c)) return ERR_CALL_BAD_ARGUMENT;
  return media_layer_->QuvML_start_record_screen(c.audio, file, bitrate, fps, screen);
}

int QuvCallStateMachine::startRecordScreenEx(const char* callid, const char* file, int bitrate, int fps, int screen,
                                             int left, int top, int width, int height) {
  CallChannels c;
  if (!LookupChannels(this, callid, &c)) return ERR_CALL_BAD_ARGUMENT;
  return media_layer_->QuvML_start_record_screen_ex(c.audio, file, bitrate, fps, screen, left, top, width, height);
}

int QuvCallStateMachine::stopRecordScreen(const char* callid) {
  CallChannels c;  // an empty id: the engine stops whatever records, channel -1
  if (!Empty(callid) && !LookupChannels(this, callid, &c)) return ERR_CALL_BAD_ARGUMENT;
  return media_layer_->QuvML_stop_record_screen(c.audio);
}

int QuvCallStateMachine::startRecordPlayout(const char* callid, const char* file) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  CallChannels c;
  if (!LookupChannels(this, callid, &c)) return ERR_CALL_BAD_ARGUMENT;
  return media_layer_->QuvML_start_record_playout(c.audio, file);
}

int QuvCallStateMachine::stopRecordPlayout(const char* callid) {
  CallChannels c;
  if (!LookupChannels(this, callid, &c)) return ERR_CALL_BAD_ARGUMENT;
  return media_layer_->QuvML_stop_record_playout(c.audio);
}

int QuvCallStateMachine::startRecordMicrophone(const char* file) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  return media_layer_->QuvML_start_record_microphone(file);
}

int QuvCallStateMachine::stopRecordMicrophone() { return media_layer_->QuvML_stop_record_microphone(); }

int QuvCallStateMachine::startRecordSendVoice(const char* file) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  return media_layer_->QuvML_start_record_send_voice(file);
}

int QuvCallStateMachine::stopRecordSendVoice() { return media_layer_->QuvML_stop_record_send_voice(); }

// ---------------------------------------------------------------- in-call requests

// 0 when the request may be queued: a session that is no conference's and,
// for a media switch, carries video.
int QuvCallStateMachine::InCallRequestAllowed(const char* callid, bool needs_video) {
  if (Empty(callid)) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr || !s->confId.empty()) return ERR_CALL_NOT_SUPPORTED;
  if (needs_video && !s->hasVideo) return ERR_CALL_NOT_SUPPORTED;
  return 0;
}

int QuvCallStateMachine::QueueInCallRequest(const char* callid, int message_id, bool needs_video, int value) {
  const int ret = InCallRequestAllowed(callid, needs_video);
  if (ret != 0) return ret;
  CallMsg msg(message_id);
  msg.m_callid = callid;
  msg.m_CallType = value;
  PushCallMsg(msg);
  return 0;
}

int QuvCallStateMachine::pauseCall(const char* callid) {
  return QueueInCallRequest(callid, CallMsg_User_pause, false, 0);
}

int QuvCallStateMachine::resumeCall(const char* callid) {
  return QueueInCallRequest(callid, CallMsg_User_resume, false, 0);
}

int QuvCallStateMachine::requestSwitchCallMediaType(const char* callid, int video) {
  return QueueInCallRequest(callid, CallMsg_User_requestSwitchCallMedia, true, video);
}

int QuvCallStateMachine::responseSwitchCallMediaType(const char* callid, int video) {
  return QueueInCallRequest(callid, CallMsg_User_responseSwitchCallMedia, true, video);
}

// ---------------------------------------------------------------- live streams

int QuvCallStateMachine::createLiveStream(void** handle) {
  if (handle == nullptr) return ERR_CALL_BAD_ARGUMENT;
  *handle = media_layer_->QuvML_createLiveStream();
  // The engine's failure is no success: no handle, an error.
  return *handle != nullptr ? 0 : -1;
}

int QuvCallStateMachine::playLiveStream(void* handle, const char* url) {
  return media_layer_->QuvML_playLiveStream(handle, url, &QuvCallStateMachine::AdapterPlayStatus);
}

int QuvCallStateMachine::pushLiveStream(void* handle, const char* url) {
  return media_layer_->QuvML_pushLiveStream(handle, url, &QuvCallStateMachine::AdapterPushStatus);
}

int QuvCallStateMachine::stopLiveStream(void* handle) {
  if (handle == nullptr) return -1;
  media_layer_->QuvML_stopLiveStream(handle);
  return 0;
}

int QuvCallStateMachine::releaseLiveStream(void* handle) {
  if (handle == nullptr) return -1;
  media_layer_->QuvML_releaseLiveStream(handle);
  return 0;
}

int QuvCallStateMachine::setLiveStreamViewer(void* handle, void* view) {
  return media_layer_->QuvML_setVideoPreviewViewer(handle, view);
}

int QuvCallStateMachine::switchLiveStreamCamera(void* handle, int camera) {
  return media_layer_->QuvML_SwitchLiveCamera(handle, camera);
}

int QuvCallStateMachine::setVideoProfileLiveStream(void* handle, int fps, int camera, bool auto_bitrate,
                                                   int resolution, int rotation) {
  return media_layer_->QuvML_ConfigLiveVideoStream(handle, fps, camera, auto_bitrate, resolution, rotation);
}

int QuvCallStateMachine::setLiveVideoFrameDegree(void* handle, int degree) {
  return media_layer_->QuvML_setLiveVideoFrameDegree(handle, degree);
}


}  // namespace vantor
