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

namespace {

constexpr int kCaptureWidth = 640;
constexpr int kCaptureHeight = 480;
constexpr int kPreviewFps = 30;
constexpr int kVideoAlign = 8;
constexpr int kDeviceTextBytes = 256;
constexpr int kNoCameraCaptureFailed = 2;
constexpr int kNoCameraNoRecord = 3;
constexpr int kNoCameraNoCapability = 4;
constexpr int kSlotNoCamera = 105;
// The engine's H.264 high profile gets fixed rates; others the sums of the
// two simulcast streams.
constexpr int kCodecTypeHigh = 2;

int IdLength(const char* id) { return static_cast<int>(std::strlen(id)) + 1; }

}  // namespace

int QuvCallStateMachine::RotationFromCode(int code) {
  switch (code) {
    case 0: return -1;
    case 2: return 90;
    case 3: return 180;
    case 4: return 270;
    default: return 0;
  }
}

int QuvCallStateMachine::PreviewRotationFromCode(int code) { return code == -1 ? -1 : RotationFromCode(code); }

int QuvCallStateMachine::CodeFromRotation(int degrees) {
  switch (degrees) {
    case 0: return 1;
    case 90: return 2;
    case 180: return 3;
    case 270: return 4;
    default: return 0;
  }
}

void QuvCallStateMachine::ReportNoCamera(int device, const char* callid, int reason) {
  QUV_LOG_ERR("<%s> no camera, device=%d, reason=%d", SafeCString(callid), device, reason);
  if (core_ == nullptr) return;
  using NoCameraFn = void (*)(ServiceCore*, const char*);
  if (auto fn = CoreSlotAs<NoCameraFn>(core_->callbackSlot(kSlotNoCamera))) fn(core_, callid);
}

const CameraInfo* QuvCallStateMachine::GetCurrentCameraInfo() {
  const auto valid = [this] {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int count = static_cast<int>(cameras_.size());
    return count >= 1 && current_camera_ >= 0 && current_camera_ <= count - 1 && camera_fps_ >= 1;
  };
  if (!valid()) {
    getCameraInfo(nullptr);
    if (!valid()) return nullptr;
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return &cameras_[current_camera_];
}

const CameraCapability* QuvCallStateMachine::GetCurrentCameraCapability() {
  const CameraInfo* info = GetCurrentCameraInfo();
  if (info == nullptr) {
    ReportNoCamera(-1, nullptr, kNoCameraNoRecord);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (info->capabilityCount <= 0 || current_capability_ < 0 || current_capability_ >= info->capabilityCount ||
      info->capability == nullptr) {
    ReportNoCamera(-1, nullptr, kNoCameraNoCapability);
    return nullptr;
  }
  const CameraCapability* cap = &info->capability[current_capability_];
  if (camera_fps_ > cap->maxfps || camera_fps_ <= 0) camera_fps_ = cap->maxfps;
  return cap;
}

int QuvCallStateMachine::StartCameraCapture(int device, const std::string& callid) {
  int fps = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    fps = camera_fps_;
  }
  const int ret = media_layer_->QuvML_start_capture(device, kCaptureWidth, kCaptureHeight, fps);
  QUV_LOG_INFO("<%s> QuvML_start_capture ret=%d,device=%d,fps=%d", callid.c_str(), ret, device, fps);
  if (ret != 0) ReportNoCamera(device, callid.c_str(), kNoCameraCaptureFailed);
  return ret;
}

void QuvCallStateMachine::SetEncoderRates(QuvMediaVideoCodec* codec, bool auto_mode, int auto_width, int auto_height,
                                          int auto_bitrate) {
  QuvMediaSimulcastStream* st = codec->simulcastStream;
  std::memset(st, 0, sizeof(codec->simulcastStream[0]) * 2);
  if (auto_mode) {
    const int aw = auto_width, ah = auto_height;
    uint32_t target = auto_bitrate >= 1 ? static_cast<uint32_t>(auto_bitrate)
                                        : SetVideoCodeStartBitrate(aw, ah, codec->maxFramerate);
    st[0].width = static_cast<uint16_t>(aw);
    st[0].height = static_cast<uint16_t>(ah);
    st[0].targetBitrate = target;
    st[0].maxBitrate = target * 3 / 2;
    st[0].minBitrate = target / 2;
    target = SetVideoCodeStartBitrate(aw * 2, ah * 2, codec->maxFramerate);
    st[1].width = static_cast<uint16_t>(aw * 2);
    st[1].height = static_cast<uint16_t>(ah * 2);
    st[1].targetBitrate = target;
    st[1].maxBitrate = target * 3 / 2;
    st[1].minBitrate = target / 2;
  } else {
    st[0].width = 320;
    st[0].height = 240;
    st[0].maxBitrate = 300;
    st[0].targetBitrate = 250;
    st[0].minBitrate = 200;
    st[1].width = 480;
    st[1].height = 640;
    st[1].maxBitrate = 850;
    st[1].targetBitrate = 650;
    st[1].minBitrate = 450;
  }
  for (int i = 0; i < 2; ++i) {
    st[i].numberOfTemporalLayers = 2;
  }
  if (codec->codecType == kCodecTypeHigh) {
    codec->startBitrate = 300;
    codec->maxBitrate = 450;
    codec->minBitrate = 210;
  } else {
    codec->startBitrate = st[0].targetBitrate + st[1].targetBitrate;
    codec->maxBitrate = st[0].maxBitrate + st[1].maxBitrate;
    codec->minBitrate = st[0].minBitrate + st[1].minBitrate;
  }
}

void QuvCallStateMachine::ConfigureEncoder(int video_channel, const std::string& callid) {
  QuvMediaVideoCodec codec{};
  if (media_layer_->QuvML_get_send_codec_video(video_channel, &codec) != 0) return;
  const CameraCapability* cap = GetCurrentCameraCapability();
  int fps = 0, rotate = 0, cap_width = 0, cap_height = 0;
  float scale = 1.0f;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    fps = camera_fps_;
    rotate = camera_rotate_;
    scale = camera_scale_;
    if (cap != nullptr) {
      cap_width = cap->width;
      cap_height = cap->height;
    }
  }
  int width = static_cast<int>(static_cast<float>(cap_width) * scale);
  int height = static_cast<int>(static_cast<float>(cap_height) * scale);
  if (rotate == 90 || rotate == 270) std::swap(width, height);
  width -= width % kVideoAlign;
  height -= height % kVideoAlign;
  codec.maxFramerate = static_cast<unsigned char>(fps);

  uint32_t ssrc = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (Session* s = FindLocked(callid.c_str())) ssrc = s->m_LocalVideoSSRC;
  }
  if (ssrc != 0) {
    setSsrcMediaType(&ssrc, 1);
    setSsrcMediaAttribute(&ssrc, static_cast<uint16_t>(width), static_cast<uint16_t>(height), codec.maxFramerate);
    codec.numberOfSimulcastStreams = codec.codecType == 0 ? 2 : 0;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (Session* s = FindLocked(callid.c_str())) s->m_LocalVideoSSRC = ssrc;
  }
  media_layer_->QuvML_video_set_local_ssrc(video_channel, ssrc);

  SetEncoderRates(&codec, auto_mode_, auto_width_, auto_height_, auto_bitrate_);
  const QuvMediaSimulcastStream* st = codec.simulcastStream;
  codec.width = static_cast<uint16_t>(encoder_width_.load());
  codec.height = static_cast<uint16_t>(encoder_height_.load());
  QUV_LOG_INFO("<%s> encoder %dx%d,start=%u,max=%u,min=%u,stream0=%dx%d %u/%u/%u,stream1=%dx%d %u/%u/%u",
               callid.c_str(), codec.width, codec.height, codec.startBitrate, codec.maxBitrate, codec.minBitrate,
               st[0].width, st[0].height, st[0].maxBitrate, st[0].targetBitrate, st[0].minBitrate, st[1].width,
               st[1].height, st[1].maxBitrate, st[1].targetBitrate, st[1].minBitrate);
  media_layer_->QuvML_set_send_codec_video(video_channel, &codec);
}

int QuvCallStateMachine::selectCamera(int camera, int capability, int fps, int rotate_code, bool force, float scale) {
  const int rotate = RotationFromCode(rotate_code);
  QUV_LOG_INFO("camera=%d,capability=%d,fps=%d,rotate=%d,force=%d,scale=%f", camera, capability, fps, rotate,
               force ? 1 : 0, static_cast<double>(scale));
  if (fps < 1) return ERR_CALL_FRAME_RATE;
  std::string callid;
  int video_channel = -1;
  bool same = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (scale > 0) camera_scale_ = scale;
    Session* s = m_pCurrentSession;
    const int state = s == nullptr ? static_cast<int>(stEnd) : s->state.load();
    if (s == nullptr || state == stEnd || state == stSendCancelWait200 || state == stContinueWaitBye200 ||
        capture_source_mode_ != 0) {
      current_camera_ = camera;
      current_capability_ = capability;
      camera_fps_ = fps;
      camera_rotate_ = rotate;
      return 0;
    }
    callid = s->callId;
    video_channel = s->videoChannel;
    same = !force && camera == current_camera_ && capability == current_capability_;
  }

  int device = captureDeviceId();
  if (same) {
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      camera_rotate_ = rotate;
    }
    media_layer_->QuvML_set_rotate_captured_frames(device, rotate);
    if (GetCurrentCameraCapability() != nullptr && enable_local_camera_) {
      // The engine refuses to start a capture that runs: stop it first, as
      // the camera switch does.
      media_layer_->QuvML_stop_capture(device);
      StartCameraCapture(device, callid);
    }
  } else {
    char name[kDeviceTextBytes] = {};
    char id[kDeviceTextBytes] = {};
    const int named = media_layer_->QuvML_get_capture_device(camera, name, kDeviceTextBytes, id, kDeviceTextBytes);
    if (named != 0) {
      // Nothing changes; the engine's failure is the answer.
      QUV_LOG_ERR("<%s> get_capture_device ret=%d,camera=%d", callid.c_str(), named, camera);
      return named < 0 ? named : -1;
    }
    if (device >= 0) {
      media_layer_->QuvML_stop_capture(device);
      media_layer_->QuvML_release_capture_device(device);
    }
    bool beauty = false;
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      current_camera_ = camera;
      current_capability_ = capability;
      camera_fps_ = fps;
      camera_rotate_ = rotate;
      capture_id_ = -1;
      beauty = video_filter_ == 1;
    }
    device = -1;
    media_layer_->QuvML_allocate_capture_device(id, IdLength(id), &device);
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      capture_id_ = device;
    }
    media_layer_->QuvML_set_no_camera_capture_cb(device, &QuvCallStateMachine::AdapterNoCamera);
    media_layer_->QuvML_enable_EnableBeautyFilter(device, beauty ? 1 : 0);
    {
      const CameraInfo* info = GetCurrentCameraInfo();
      if (info == nullptr) return -1;
      std::lock_guard<std::recursive_mutex> guard(lock_);
      CopyField(cameras_[current_camera_].id, sizeof(cameras_[current_camera_].id), id);
    }
    if (m_bConnectCameraToChannel) {
      const int connected = media_layer_->QuvML_connect_capture_device(device, video_channel);
      if (connected != 0) QUV_LOG_ERR("<%s> connect_capture_device ret=%d", callid.c_str(), connected);
    }
    int orientation = rotate;
    media_layer_->QuvML_getOrientation(id, &orientation);
    if (rotate != -1) orientation = rotate;
    media_layer_->QuvML_set_rotate_captured_frames(device, orientation);
    if (GetCurrentCameraCapability() == nullptr) return -1;
    if (enable_local_camera_) StartCameraCapture(device, callid);
  }

  intptr_t local_view = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    local_view = views_[1];
  }
  if (local_view != 0) media_layer_->QuvML_set_local_video_window(device, reinterpret_cast<void*>(local_view));
  ConfigureEncoder(video_channel, callid);
  return 0;
}

int QuvCallStateMachine::setLocalCamera(const char* callid, bool on) {
  QUV_LOG_INFO("callid=%s,on=%d", SafeCString(callid), on ? 1 : 0);
  enable_local_camera_ = on;
  std::string id;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindOrCurrentLocked(callid);
    if (s == nullptr) return Empty(callid) ? 0 : ERR_CALL_BAD_ARGUMENT;
    id = s->callId;
  }
  const int device = captureDeviceId();
  if (!on) return device >= 0 ? media_layer_->QuvML_stop_capture(device) : 0;
  if (device >= 0) {
    if (GetCurrentCameraCapability() == nullptr) return -1;
    // The call may capture already (it opens its camera): the engine
    // refuses a second start of a running capture.
    media_layer_->QuvML_stop_capture(device);
    return StartCameraCapture(device, id);
  }
  int camera = 0, capability = 0, fps = 0, rotate = 0;
  float scale = 1.0f;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    camera = current_camera_;
    capability = current_capability_;
    fps = camera_fps_;
    rotate = camera_rotate_;
    scale = camera_scale_;
  }
  return selectCamera(camera, capability, fps, CodeFromRotation(rotate), true, scale);
}

int QuvCallStateMachine::getLocalCamera(bool* on) {
  if (on == nullptr) return ERR_CALL_BAD_ARGUMENT;
  *on = enable_local_camera_;
  return 0;
}

// ---------------------------------------------------------------- still picture

int QuvCallStateMachine::startPushImageVideo() {
  int video_channel = -1;
  std::string file;
  int device = -1;
  intptr_t local_view = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (m_pCurrentSession == nullptr) return -1;
    video_channel = m_pCurrentSession->videoChannel;
    file = capture_source_file_;
    device = image_device_id_;
    local_view = views_[1];
  }
  int ret = 0;
  if (device == -1) {
    ret |= media_layer_->QuvML_allocate_capture_file(&device, file.c_str());
    std::lock_guard<std::recursive_mutex> guard(lock_);
    image_device_id_ = device;
  }
  ret |= media_layer_->QuvML_connect_capture_device(device, video_channel);
  if (local_view != 0) ret |= media_layer_->QuvML_set_local_video_window(device, reinterpret_cast<void*>(local_view));
  QuvMediaCaptureCapability cap{};
  ret |= media_layer_->QuvML_get_file_capture_capability(device, &cap);
  ret |= media_layer_->QuvML_start_capture(device, cap.width, cap.height, cap.maxfps);
  QUV_LOG_INFO("startPushImageVideo,device=%d,%dx%d@%d,ret=%d", device, cap.width, cap.height, cap.maxfps, ret);
  return ret;
}

int QuvCallStateMachine::stopPushImageVideo() {
  int device = -1, video_channel = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    device = image_device_id_;
    image_device_id_ = -1;
    if (m_pCurrentSession != nullptr) video_channel = m_pCurrentSession->videoChannel;
  }
  if (device == -1) return 0;
  int ret = media_layer_->QuvML_stop_capture(device);
  if (video_channel >= 0) ret |= media_layer_->QuvML_disconnect_capture_device(video_channel);
  ret |= media_layer_->QuvML_release_capture_device(device);
  QUV_LOG_INFO("stopPushImageVideo,device=%d,ret=%d", device, ret);
  return ret;
}

int QuvCallStateMachine::imageDeviceId() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return image_device_id_;
}

// ---------------------------------------------------------------- preview

int QuvCallStateMachine::startCameraPreview(int camera, int, int, int rotate_code, intptr_t window) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (preview_capture_id_ != -1 || preview_channel_ != -1) return -1002;
  }
  int channel = -1;
  media_layer_->QuvML_audio_create_channel(&channel, true);
  bool have_list = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    preview_channel_ = channel;
    have_list = !cameras_.empty();
  }
  if (!have_list) getCameraInfo(nullptr);
  const auto drop_channel = [this] {
    int ch = -1;
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      ch = preview_channel_;
      preview_channel_ = -1;
    }
    if (ch >= 0) media_layer_->QuvML_delete_channel(&ch, true);
  };
  int count = 0;
  std::string current_id;
  int call_device = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    count = static_cast<int>(cameras_.size());
    if (current_camera_ >= 0 && current_camera_ < count) current_id = cameras_[current_camera_].id;
    if (m_pCurrentSession != nullptr) call_device = capture_id_;
  }
  if (camera < 0 || camera >= count) {
    drop_channel();
    return -1003;
  }
  char name[kDeviceTextBytes] = {};
  char id[kDeviceTextBytes] = {};
  if (media_layer_->QuvML_get_capture_device(camera, name, kDeviceTextBytes, id, kDeviceTextBytes) != 0) {
    drop_channel();
    return -1004;
  }
  int device = -1;
  int ret = 0;
  if (current_id == id && call_device > 0) {
    device = call_device;
  } else {
    ret = media_layer_->QuvML_allocate_capture_device(id, IdLength(id), &device);
    if (ret < 0) return ret;
  }
  if (device < 0) return -1007;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    preview_capture_id_ = device;
  }
  if (media_layer_->QuvML_connect_capture_device(device, channel) != 0) {
    drop_channel();
    return -1005;
  }
  int orientation = PreviewRotationFromCode(rotate_code);
  if (orientation == -1) media_layer_->QuvML_getOrientation(id, &orientation);
  media_layer_->QuvML_set_rotate_captured_frames(device, orientation);
  media_layer_->QuvML_start_capture(device, kCaptureWidth, kCaptureHeight, kPreviewFps);
  if (video_frame_callback_) {
    // The application draws the frames itself.
    media_layer_->QuvML_set_local_rgba_frame_callback(channel, &QuvCallStateMachine::AdapterFrame);
  } else if (window != 0) {
    ret = media_layer_->QuvML_add_render(device, reinterpret_cast<void*>(window), 0);
  }
  QUV_LOG_INFO("startCameraPreview,camera=%d,device=%d,channel=%d,ret=%d", camera, device, channel, ret);
  return ret;
}

int QuvCallStateMachine::previewDeviceId() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return preview_capture_id_;
}

int QuvCallStateMachine::previewChannelId() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return preview_channel_;
}

int QuvCallStateMachine::stopCameraPreview() {
  int channel = -1, device = -1, call_device = -1;
  bool has_session = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    channel = preview_channel_;
    device = preview_capture_id_;
    has_session = m_pCurrentSession != nullptr;
    call_device = capture_id_;
    preview_channel_ = preview_capture_id_ = -1;
  }
  if (device >= 0 && (!has_session || device != call_device)) {
    if (channel >= 0) media_layer_->QuvML_disconnect_capture_device(channel);
    media_layer_->QuvML_stop_capture(device);
    media_layer_->QuvML_release_capture_device(device);
  } else if (device >= 0 && !enable_local_camera_) {
    if (channel >= 0) media_layer_->QuvML_disconnect_capture_device(channel);
    media_layer_->QuvML_stop_capture(device);
  }
  if (channel >= 0) media_layer_->QuvML_delete_channel(&channel, true);
  return 0;
}

// ---------------------------------------------------------------- devices

int QuvCallStateMachine::getCameraInfo(CameraInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetCameraInfoImpl(out);
}

int QuvCallStateMachine::GetCameraInfoImpl(CameraInfo** out) {
  // The engine is asked first; the kept list changes only under the lock.
  const int count = media_layer_->QuvML_num_of_capture_devices();
  std::vector<CameraInfo> fresh(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    CameraInfo& c = fresh[i];
    std::memset(&c, 0, sizeof(c));
    c.index = i;
    media_layer_->QuvML_get_capture_device(i, c.name, 255, c.id, 255);
    const int id_length = IdLength(c.id);
    c.capabilityCount = media_layer_->QuvML_num_of_capabilities(c.id, id_length);
    if (c.capabilityCount > 0) {
      c.capability = new CameraCapability[c.capabilityCount];
      for (int k = 0; k < c.capabilityCount; ++k) {
        QuvMediaCaptureCapability cap{};
        media_layer_->QuvML_get_capture_capability(c.id, id_length, k, &cap);
        c.capability[k] = {cap.width, cap.height, cap.maxfps};
      }
    }
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (count <= 0) {
    if (!cameras_.empty()) current_camera_ = -1;
    for (auto& c : cameras_) delete[] c.capability;
    cameras_.clear();
    if (out != nullptr) *out = nullptr;
    return std::max(count, 0);
  }
  bool changed = static_cast<int>(cameras_.size()) != count;
  for (int i = 0; i < count; ++i) {
    if (!changed && (std::strcmp(fresh[i].name, cameras_[i].name) != 0 || std::strcmp(fresh[i].id, cameras_[i].id) != 0)) {
      changed = true;
    }
    // From the first difference on, the last camera with capabilities is
    // the selection.
    if (changed && fresh[i].capabilityCount > 0) {
      current_camera_ = i;
      current_capability_ = 0;
      camera_fps_ = fresh[i].capability[0].maxfps;
    }
  }
  if (changed) {
    for (auto& c : cameras_) delete[] c.capability;
    cameras_.swap(fresh);
  } else {
    for (auto& c : fresh) delete[] c.capability;
  }
  if (out != nullptr) *out = cameras_.data();
  return count;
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


// ---------------------------------------------------------------- windows

int QuvCallStateMachine::resetVideoViews(const char* callid, intptr_t remote, intptr_t local) {
  if (Empty(callid)) return ERR_CALL_BAD_ARGUMENT;
  int video = -1, device = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr || !s->hasVideo || s->videoChannel < 0) return ERR_CALL_NOT_SUPPORTED;
    video = s->videoChannel;
    device = capture_id_;
    views_[0] = remote;
    views_[1] = local;
  }
  media_layer_->QuvML_stop_render(video, device);
  if (remote != 0) media_layer_->QuvML_add_render(video, reinterpret_cast<void*>(remote), &AdapterRemoteVideoSize);
  if (local != 0 && device >= 0) media_layer_->QuvML_set_local_video_window(device, reinterpret_cast<void*>(local));
  return 0;
}

int QuvCallStateMachine::setRemoteShow(const char* callid, int camera, int share) {
  const bool no_id = Empty(callid);
  int video = -1, device = -1, share_channel = -1, share_device = -1;
  intptr_t remote = 0, remote_share = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindOrCurrentLocked(callid);
    if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
    if (camera == 0 || camera == 1) s->showRemoteCamera = camera == 1;
    if (share == 0 || share == 1) s->showRemoteShare = share == 1;
    video = s->videoChannel;
    device = capture_id_;
    share_channel = s->m_channelidShare;
    share_device = s->m_deviceidShare;
    remote = views_[0];
    remote_share = views_[2];
  }
  int ret = no_id ? ERR_CALL_BAD_ARGUMENT : 0;
  auto show = [&](int side, int channel, int capture, intptr_t window) {
    if (side == 1 && window != 0) {
      media_layer_->QuvML_stop_render(channel, capture);
      ret = media_layer_->QuvML_add_render(channel, reinterpret_cast<void*>(window), &AdapterRemoteVideoSize);
    } else if (side == 0) {
      ret = media_layer_->QuvML_stop_render(channel, capture);
    }
  };
  show(camera, video, device, remote);
  show(share, share_channel, share_device, remote_share);
  QUV_LOG_INFO("<%s>camera=%d,share=%d,ret=%d\n", SafeCString(callid), camera, share, ret);
  return ret;
}

}  // namespace vantor
