// Cameras, capture and preview, and the copied device lists.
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

int QuvCallStateMachine::OpenCameraLocked(int camera, int capability, int fps, int rotate) {
  if (camera < 0 || camera >= static_cast<int>(cameras_.size())) return -1;
  const CameraInfo& info = cameras_[camera];
  if (info.capabilityCount <= 0 || capability < 0 || capability >= info.capabilityCount) return -1;
  if (capture_id_ < 0) {
    const int ret =
        QuvMedia_allocate_capture_device(info.id, static_cast<int>(std::strlen(info.id)) + 1, &capture_id_);
    if (ret != 0) {
      capture_id_ = -1;
      return ret;
    }
  }
  (void)rotate;  // the engine rotates by the device's own orientation here
  const CameraCapability& cap = info.capability[capability];
  return QuvMedia_start_capture(capture_id_, cap.width, cap.height, fps > 0 ? fps : cap.maxfps);
}

int QuvCallStateMachine::setLocalCamera(const char* callid, bool on) {
  enable_local_camera_ = on;
  bool have_list = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    have_list = !cameras_.empty();
  }
  if (on && !have_list) getCameraInfo(nullptr);  // the configured camera needs the list
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindOrCurrentLocked(callid);
  if (s == nullptr) return Empty(callid) ? 0 : ERR_CALL_BAD_ARGUMENT;
  if (!on) return capture_id_ >= 0 ? QuvMedia_stop_capture(capture_id_) : 0;
  if (current_camera_ < 0 && !cameras_.empty()) current_camera_ = 0;
  return OpenCameraLocked(current_camera_, current_capability_, camera_fps_, camera_rotate_);
}

int QuvCallStateMachine::getLocalCamera(bool* on) {
  if (on == nullptr) return ERR_CALL_BAD_ARGUMENT;
  *on = enable_local_camera_;
  return 0;
}


// ---------------------------------------------------------------- devices

int QuvCallStateMachine::getCameraInfo(CameraInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetCameraInfoImpl(out);
}

int QuvCallStateMachine::GetCameraInfoImpl(CameraInfo** out) {
  const int count = QuvMdeia_num_of_capture_devices();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (count <= 0) {
    for (auto& c : cameras_) delete[] c.capability;
    cameras_.clear();
    current_camera_ = -1;
    if (out != nullptr) *out = nullptr;
    return 0;
  }
  std::vector<CameraInfo> fresh(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    CameraInfo& c = fresh[i];
    std::memset(&c, 0, sizeof(c));
    c.index = i;
    QuvMedia_get_capture_device(i, c.name, 256, c.id, 256);
    const int id_length = static_cast<int>(std::strlen(c.id)) + 1;
    c.capabilityCount = QuvMedia_num_of_capabilities(c.id, id_length);
    if (c.capabilityCount > 0) {
      c.capability = new CameraCapability[c.capabilityCount];
      for (int k = 0; k < c.capabilityCount; ++k) {
        QuvMediaCaptureCapability cap{};
        QuvMedia_get_capture_capability(c.id, id_length, k, &cap);
        c.capability[k] = {cap.width, cap.height, cap.maxfps};
      }
    }
  }
  int first_difference = -1;
  for (int i = 0; i < count; ++i) {
    if (i >= static_cast<int>(cameras_.size()) || std::strcmp(fresh[i].name, cameras_[i].name) != 0 ||
        std::strcmp(fresh[i].id, cameras_[i].id) != 0) {
      first_difference = i;
      break;
    }
  }
  if (first_difference < 0 && static_cast<int>(cameras_.size()) != count) first_difference = count;
  if (first_difference >= 0) {
    for (auto& c : cameras_) delete[] c.capability;
    cameras_.swap(fresh);
    for (int i = count - 1; i >= 0 && i >= first_difference; --i) {
      if (cameras_[i].capabilityCount > 0) {
        current_camera_ = i;
        current_capability_ = 0;
        camera_fps_ = cameras_[i].capability[0].maxfps;
        break;
      }
    }
    if (current_camera_ >= count) current_camera_ = -1;
  } else {
    for (auto& c : fresh) delete[] c.capability;
  }
  if (out != nullptr) *out = cameras_.data();
  return count;
}

int QuvCallStateMachine::selectCamera(int camera, int capability, int fps, int rotate, bool force, float scale) {
  if (fps < 1) return ERR_CALL_FRAME_RATE;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (scale > 0) camera_scale_ = scale;
  const bool changed = camera != current_camera_ || capability != current_capability_ || force;
  current_camera_ = camera;
  current_capability_ = capability;
  camera_fps_ = fps;
  camera_rotate_ = rotate;
  Session* s = m_pCurrentSession;
  const bool live = s != nullptr && s->state != stSendCancelWait200 && s->state != stContinueWaitBye200 &&
                    s->state != stEnd && capture_source_mode_ == 0;
  if (!live || !changed) return 0;
  if (capture_id_ >= 0) {
    QuvMedia_stop_capture(capture_id_);
    QuvMedia_release_capture_device(capture_id_);
    capture_id_ = -1;
  }
  return OpenCameraLocked(camera, capability, fps, rotate) == 0 ? 0 : -1;
}

int QuvCallStateMachine::startCameraPreview(int camera, int, int, int rotate, intptr_t window) {
  std::unique_lock<std::recursive_mutex> guard(lock_);
  if (preview_channel_ >= 0) return -1002;
  if (cameras_.empty()) {
    guard.unlock();
    CameraInfo* list = nullptr;
    getCameraInfo(&list);
    guard.lock();
    if (preview_channel_ >= 0) return -1002;
  }
  if (camera < 0 || camera >= static_cast<int>(cameras_.size())) return -1003;
  const CameraInfo& info = cameras_[camera];
  if (info.capabilityCount <= 0) return -1004;
  int capture = -1;
  if (QuvMedia_allocate_capture_device(info.id, static_cast<int>(std::strlen(info.id)) + 1, &capture) != 0) {
    return -1005;
  }
  if (capture < 0) return -1007;
  int channel = -1;
  const int ret = QuvMedia_audio_create_channel(&channel, true);
  if (ret != 0) {
    QuvMedia_release_capture_device(capture);
    return ret;
  }
  (void)rotate;  // 0 and -1: the device's own orientation
  QuvMedia_start_capture(capture, info.capability[0].width, info.capability[0].height, 30);
  QuvMedia_connect_capture_device(capture, channel);
  preview_capture_id_ = capture;
  preview_channel_ = channel;
  return window != 0 ? QuvMedia_add_render(channel, reinterpret_cast<void*>(window), 0) : 0;
}

int QuvCallStateMachine::stopCameraPreview() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (preview_channel_ < 0) return 0;
  QuvMedia_stop_capture(preview_capture_id_);
  if (preview_capture_id_ != capture_id_) QuvMedia_release_capture_device(preview_capture_id_);
  QuvMedia_delete_channel(&preview_channel_, true);
  preview_channel_ = preview_capture_id_ = -1;
  return 0;
}



int QuvCallStateMachine::captureDeviceId() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return capture_id_;
}


int QuvCallStateMachine::getCameraInfoCopy(CameraListCopy* copy) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  CameraInfo* list = nullptr;
  const int count = GetCameraInfoImpl(&list);
  copy->items.clear();
  copy->capabilities.clear();
  for (int i = 0; list != nullptr && i < count; ++i) {
    copy->items.push_back(list[i]);
    const int n = list[i].capabilityCount > 0 ? list[i].capabilityCount : 0;
    copy->capabilities.emplace_back(list[i].capability, list[i].capability + n);
  }
  for (size_t i = 0; i < copy->items.size(); ++i) {
    copy->items[i].capability = copy->capabilities[i].empty() ? nullptr : copy->capabilities[i].data();
  }
  return count;
}

template <typename T>
static int CopyList(int count, T* list, std::vector<T>* copy) {
  copy->clear();
  if (list != nullptr && count > 0) copy->assign(list, list + count);
  return count;
}

int QuvCallStateMachine::getShareScreenInfoCopy(std::vector<ScreenInfo>* copy) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  ScreenInfo* list = nullptr;
  const int count = GetShareScreenInfoImpl(&list);
  return CopyList(count, list, copy);
}

int QuvCallStateMachine::getShareWindowInfoCopy(std::vector<WindowInfo>* copy) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  WindowInfo* list = nullptr;
  const int count = GetShareWindowInfoImpl(&list);
  return CopyList(count, list, copy);
}

int QuvCallStateMachine::getShareDeviceInfoCopy(std::vector<ShareDeviceInfo>* copy) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  ShareDeviceInfo* list = nullptr;
  const int count = GetShareDeviceInfoImpl(&list);
  return CopyList(count, list, copy);
}

int QuvCallStateMachine::getSpeakerInfoCopy(std::vector<SpeakerInfo>* copy) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  SpeakerInfo* list = nullptr;
  const int count = GetSpeakerInfoImpl(&list);
  return CopyList(count, list, copy);
}

int QuvCallStateMachine::getMicroPhoneInfoCopy(std::vector<MicroPhoneInfo>* copy) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  MicroPhoneInfo* list = nullptr;
  const int count = GetMicroPhoneInfoImpl(&list);
  return CopyList(count, list, copy);
}


}  // namespace vantor
