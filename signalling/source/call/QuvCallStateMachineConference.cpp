// What the conference service asks of the current call when a member starts
// or stops publishing: the still picture in place of the camera, and sending
// stopped on the call's channels.
#include <string>

#include "QuvMedia.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceMask.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineInternal.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
using namespace callsm;  // NOLINT

int QuvCallStateMachine::startPushImageVideo() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = m_pCurrentSession;
  if (s == nullptr) return -1;
  int ret = 0;
  if (m_imageDeviceId == -1) {
    int device = -1;
    ret = QuvMedia_allocate_capture_file(&device, capture_source_file_.c_str(), nullptr);
    // Nothing to connect or start without a device.
    if (ret != 0) return ret;
    m_imageDeviceId = device;
  }
  ret |= QuvMedia_connect_capture_device(m_imageDeviceId, s->videoChannel);
  QuvMediaCaptureCapability capability{};
  ret |= QuvMedia_get_file_capture_capability(m_imageDeviceId, &capability);
  ret |= QuvMedia_start_capture(m_imageDeviceId, capability.width, capability.height, capability.maxfps);
  QUV_LOG_INFO("startPushImageVideo, device=%d, channel=%d, ret=%d", m_imageDeviceId, s->videoChannel, ret);
  return ret;
}

int QuvCallStateMachine::stopPushImageVideo() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (m_imageDeviceId == -1) return 0;
  int ret = QuvMedia_stop_capture(m_imageDeviceId);
  if (m_pCurrentSession != nullptr) ret |= QuvMedia_disconnect_capture_device(m_pCurrentSession->videoChannel);
  ret |= QuvMedia_release_capture_device(m_imageDeviceId);
  QUV_LOG_INFO("stopPushImageVideo, device=%d, ret=%d", m_imageDeviceId, ret);
  m_imageDeviceId = -1;
  return ret;
}

int QuvCallStateMachine::StopSendChannelVideo(const char* callid) {
  int channel = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s != nullptr) channel = s->videoChannel;
  }
  return channel < 0 ? -1 : QuvMedia_video_stop_send(channel);
}

int QuvCallStateMachine::StopSendChannelAudio(const char* callid) {
  int channel = -1;
  bool found = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindLocked(callid);
    found = s != nullptr;
    if (found) channel = s->audioChannel;
  }
  if (!found) {
    QUV_LOG_ERR("[VideoLive] <%s> Audio Stop Send Error, Not Found Call Session\n", SafeCString(callid));
    return -1;
  }
  return channel < 0 ? -1 : QuvMedia_audio_stop_send(channel);
}

bool QuvCallStateMachine::CurrentSessionVideo(int* videoChannel, int* captureDeviceId) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = m_pCurrentSession;
  if (s == nullptr) return false;
  if (videoChannel != nullptr) *videoChannel = s->videoChannel;
  if (captureDeviceId != nullptr) *captureDeviceId = capture_id_;
  return true;
}

int QuvCallStateMachine::imageDeviceId() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return m_imageDeviceId;
}

int QuvCallStateMachine::setRemoteShowSides(const char* callid, int camera, int share) {
  bool showCamera = true, showShare = true;
  if (!remoteShown(callid, &showCamera, &showShare)) return -1;
  return setRemoteShow(callid, camera < 0 ? showCamera : camera != 0, share < 0 ? showShare : share != 0);
}

bool QuvCallStateMachine::remoteShown(const char* callid, bool* camera, bool* share) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindOrCurrentLocked(callid);
  if (s == nullptr) return false;
  *camera = s->showRemoteCamera;
  *share = s->showRemoteShare;
  return true;
}

bool QuvCallStateMachine::CurrentConferenceId(std::string* confId) {
  static const std::string kConferencePrefix = "nconf";
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = m_pCurrentSession;
  if (s == nullptr) return false;
  if (!s->confId.empty()) {
    *confId = s->confId;
    return true;
  }
  if (s->called.size() <= kConferencePrefix.size() || s->called.compare(0, kConferencePrefix.size(), kConferencePrefix) != 0) {
    return false;
  }
  *confId = s->called.substr(kConferencePrefix.size());
  return true;
}

void QuvCallStateMachine::CallEvt_QuvMediaConferenceParticipant(const uint32_t* csrcs, int count) {
  std::string list = "[";
  for (int i = 0; csrcs != nullptr && i < count; ++i) list += std::to_string(csrcs[i]) + ",";
  list += "]";
  QUV_LOG_INFO("count:%d, arrOfCSRCs=%s", count, list.c_str());
  std::string confId;
  if (core_ == nullptr || !CurrentConferenceId(&confId)) return;
  core_->parlix_getConfMemberListFromCSRCS(confId.c_str(), csrcs, count);
}

}  // namespace vantor
