// Audio devices and settings, cameras, video views, encoding and frame
// delivery.
#include "client/QuvsdkDeviceExports.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "call/QuvCallTypes.h"
#include "client/ClientQor.h"
#include "client/QuvsdkExportShape.h"

namespace {

constexpr int kLogPointBase = 56000;

using quvsdk::exports::CoreResult;
using quvsdk::exports::Flag;
using quvsdk::exports::Text;

static_assert(sizeof(_QuvWatermark) == sizeof(vantor::VideoWatermarkInfo), "the watermark passes whole");
static_assert(sizeof(vantor::SpeakerInfo::name) < sizeof(_QuvSpeakerInfo::name), "room for the terminator");
static_assert(sizeof(vantor::CameraInfo::name) < sizeof(_QuvCameraInfo::name), "room for the terminator");

// A call-layer text field (which may fill its field without a terminator)
// into a wider field, with its terminator.
template <size_t From, size_t To>
void CopyText(char (&to)[To], const char (&from)[From]) {
  static_assert(From < To, "room for the terminator");
  const size_t length = strnlen(from, From);
  std::memcpy(to, from, length);
  to[length] = '\0';
}

// One list export's own array: replaced under its lock, so that two threads
// never free one array twice.
template <typename Record>
struct OwnArray {
  std::mutex lock;
  Record* array = nullptr;  // guarded by lock
};

template <typename Record, typename Source>
int ListDevices(OwnArray<Record>& own, Record** info, int count, const Source* source) {
  std::lock_guard<std::mutex> guard(own.lock);
  if (count > 0 && source != nullptr) {
    Record* fresh = new Record[static_cast<size_t>(count)]();
    for (int i = 0; i < count; ++i) {
      fresh[i].index = source[i].index;
      CopyText(fresh[i].name, source[i].name);
      CopyText(fresh[i].guid, source[i].guid);
    }
    delete[] own.array;
    own.array = fresh;
  }
  if (info != nullptr) *info = own.array;
  return count;
}

OwnArray<_QuvSpeakerInfo> g_speakers;
OwnArray<_QuvMicroPhoneInfo> g_microphones;

// The camera list as the exports return it: a new array with its
// capability arrays, or null when there is no camera.
_QuvCameraInfo* CopyCameras(const char* exportName, int count, const vantor::CameraInfo* source) {
  if (count <= 0 || source == nullptr) return nullptr;
  _QuvCameraInfo* cameras = new _QuvCameraInfo[static_cast<size_t>(count)]();
  for (int i = 0; i < count; ++i) {
    _QuvCameraInfo& to = cameras[i];
    const vantor::CameraInfo& from = source[i];
    to.index = from.index;
    to.capabilityCount = from.capabilityCount;
    to.capability = from.capabilityCount >= 1 ? new _QuvCameraCapability[from.capabilityCount]() : nullptr;
    CopyText(to.name, from.name);
    CopyText(to.id, from.id);
    if (to.capability == nullptr || from.capability == nullptr) continue;
    for (int c = 0; c < from.capabilityCount; ++c) {
      to.capability[c].width = from.capability[c].width;
      to.capability[c].height = from.capability[c].height;
      to.capability[c].maxfps = from.capability[c].maxfps;
      QUVSDK_LOG("      %s,m_info[%d].capability[%d].height=%d", exportName, i, c, to.capability[c].height);
    }
  }
  return cameras;
}

void FreeCameras(_QuvCameraInfo* cameras, int count) {
  if (cameras == nullptr) return;
  for (int i = 0; i < count; ++i) delete[] cameras[i].capability;
  delete[] cameras;
}

// The arrays GetCameraInfoEx handed out, with their lengths: an array that
// is not one of them is never released.
std::mutex g_handedOutLock;
std::map<const _QuvCameraInfo*, int> g_handedOut;  // guarded by g_handedOutLock

// GetCameraInfo's own array and its length; guarded by the camera lock.
_QuvCameraInfo* g_cameras = nullptr;
int g_cameraCount = 0;

// The codec a type names; "none" for a type the engine does not know.
const char* CodecName(int type) {
  switch (type) {
    case 1: return "G729";
    case 2: return "PCMU";
    case 3: return "PCMA";
    case 4: return "H264";
    case 7: return "VP8";
    case 9: return "OPUS48K";
    case 10: return "OPUS16K";
    case 11: return "OPUS8K";
    case 12: return "H264_HIGH";
    default: return "none";
  }
}

// Window handles of this platform are 32-bit ids carried in a pointer.
int32_t WindowId(void* handle) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(handle)); }

}  // namespace

QUVSDK_API int GetSpeakerInfo(_QuvSpeakerInfo** info) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  vantor::SpeakerInfo* list = nullptr;
  const int found = getSpeakerInfo(&list);
  const int count = ListDevices(g_speakers, info, found, list);
  QUVSDK_LOG("      %s, count:%d  ", __FUNCTION__, count);
  return count;
}

QUVSDK_API int GetMicroPhoneInfo(_QuvMicroPhoneInfo** info) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  vantor::MicroPhoneInfo* list = nullptr;
  const int found = getMicroPhoneInfo(&list);
  const int count = ListDevices(g_microphones, info, found, list);
  QUVSDK_LOG("      %s, count:%d  ", __FUNCTION__, count);
  return count;
}

QUVSDK_API int SelectSpeaker(int speakerIndex, const char* deviceID) {
  if (deviceID != nullptr) {
    QUVSDK_LOG("      %s  deviceID=%s", __FUNCTION__, deviceID);
  } else {
    QUVSDK_LOG("      %s  speakerIndex=%d", __FUNCTION__, speakerIndex);
  }
  return selectSpeaker(speakerIndex, deviceID);
}

QUVSDK_API int SelectMicroPhone(int microphoneIndex, const char* deviceID) {
  if (deviceID != nullptr) {
    QUVSDK_LOG("      %s  deviceID=%s", __FUNCTION__, deviceID);
  } else {
    QUVSDK_LOG("      %s  microphoneIndex=%d", __FUNCTION__, microphoneIndex);
  }
  return selectMicroPhone(microphoneIndex, deviceID);
}

QUVSDK_API int TestSpeakerStart(const char* fileName, int interval, int ringMode, int playParam, bool playFlag) {
  QUVSDK_LOG("      %s  fileName:%s, interval:%d, ringMode:%d", __FUNCTION__, Text(fileName), interval, ringMode);
  return testSpeakerStart(fileName, interval, ringMode, playParam, playFlag);
}

QUVSDK_API int TestSpeakerStop(int ringMode) {
  QUVSDK_LOG("      %s  ringMode:%d", __FUNCTION__, ringMode);
  return testSpeakerStop(ringMode);
}

QUVSDK_API int TestMicroPhone() {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  const int ret = testMicroPhone();
  QUVSDK_LOG("      %s  end", __FUNCTION__);
  return ret;
}

QUVSDK_API int TestMicroPhoneStop() {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  const int ret = testMicroPhoneStop();
  QUVSDK_LOG("      %s  end", __FUNCTION__);
  return ret;
}

QUVSDK_API int EnableLoudsSpeaker(bool enable) {
  QUVSDK_LOG("      %s  enable:%d", __FUNCTION__, Flag(enable));
  return enableLoudsSpeaker(enable);
}

QUVSDK_API bool GetLoudsSpeakerStatus() {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  return getLoudsSpeakerStatus();
}

QUVSDK_API int GetMicVolume(int* volume) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  return getMicVolume(reinterpret_cast<uint32_t*>(volume));
}

QUVSDK_API int SetMicVolume(int volume) {
  QUVSDK_LOG("      %s  volume:%d", __FUNCTION__, volume);
  return setMicVolume(static_cast<uint32_t>(volume));
}

QUVSDK_API int GetSpeakerVolume(int* volume) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  if (volume == nullptr) return -1;
  return getSpeakerVolume(reinterpret_cast<uint32_t*>(volume));
}

QUVSDK_API int SetSpeakerVolume(unsigned int volume) {
  QUVSDK_LOG("      %s  volume:%u", __FUNCTION__, volume);
  return setSpeakerVolume(volume);
}

QUVSDK_API int SetMute(bool mute) {
  QUVSDK_LOG("      %s  mute:%d", __FUNCTION__, Flag(mute));
  return setMute(mute);
}

QUVSDK_API bool GetMuteStatus() {
  const bool muted = getMuteStatus();
  QUVSDK_LOG("      %s, nRet:%d", __FUNCTION__, Flag(muted));
  return muted;
}

QUVSDK_API int SetSoftMute(const char* callId, bool mute) {
  QUVSDK_LOG("      %s  callId:%s, mute:%d", __FUNCTION__, Text(callId), Flag(mute));
  return setSoftMute(callId, mute);
}

QUVSDK_API int GetSoftMuteStatus(const char* callId, bool* mute) {
  QUVSDK_LOG("      %s  callId:%s", __FUNCTION__, Text(callId));
  return getSoftMuteStatus(callId, mute);
}

QUVSDK_API int SetSoftSpeak(const char* callId, bool on) {
  QUVSDK_LOG("      %s  callId:%s, on:%d", __FUNCTION__, Text(callId), Flag(on));
  return setSoftSpeak(callId, on);
}

QUVSDK_API int SetAudioConfigEnabled(int type, bool enabled, int mode) {
  QUVSDK_LOG("      %s  type:%d, enabled:%d, mode:%d", __FUNCTION__, type, Flag(enabled), mode);
  return setAudioConfigEnabled(type, enabled, mode);
}

QUVSDK_API int GetAudioConfigEnabled(int type, bool* enabled, int* mode) {
  QUVSDK_LOG("      %s  type:%d", __FUNCTION__, type);
  return getAudioConfigEnabled(type, enabled, mode);
}

QUVSDK_API int SetCodecEnabled(int type, bool enabled) {
  QUVSDK_LOG("      %s  type:%d, codec:%s, enabled:%d", __FUNCTION__, type, CodecName(type), Flag(enabled));
  return setCodecEnabled(type, enabled);
}

QUVSDK_API bool GetCodecEnabled(int type) {
  QUVSDK_LOG("      %s  type:%d", __FUNCTION__, type);
  return getCodecEnabled(type);
}

QUVSDK_API int SetCodecNack(bool audioNack, bool videoNack) {
  QUVSDK_LOG("      %s  audioNack:%d, videoNack:%d", __FUNCTION__, Flag(audioNack), Flag(videoNack));
  return setCodecNack(Flag(audioNack), Flag(videoNack));
}

QUVSDK_API int GetCodecNack(bool* audioNack, bool* videoNack) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  int32_t audio = 0;
  int32_t video = 0;
  const int ret = getCodecNack(&audio, &video);
  if (audioNack != nullptr) *audioNack = audio != 0;
  if (videoNack != nullptr) *videoNack = video != 0;
  return ret;
}

QUVSDK_API int SetCodecRed(bool audioRed) {
  QUVSDK_LOG("      %s  audioRed:%d", __FUNCTION__, Flag(audioRed));
  return setCodecRed(Flag(audioRed));
}

QUVSDK_API int SetDtxEnabled(bool enabled) {
  QUVSDK_LOG("      %s  enabled:%d", __FUNCTION__, Flag(enabled));
  setDtxEnabled(enabled);
  return CoreResult();
}

QUVSDK_API int SetSrtpEnabled(int transportType, int cryptoType) {
  setSrtpEnabled(transportType, cryptoType);
  QUVSDK_LOG("      %s  transportType:%d, cryptoType:%d", __FUNCTION__, transportType, cryptoType);
  return CoreResult();
}

QUVSDK_API int SetAudiolevelStatus(bool sendStatus, bool recvStatus) {
  const int ret = setAudiolevelStatus(sendStatus, recvStatus);
  QUVSDK_LOG("      %s, nRet:%d, sendStatus:%d, recvStatus:%d", __FUNCTION__, ret, Flag(sendStatus),
             Flag(recvStatus));
  return ret;
}

QUVSDK_API int SetAudioMicrophoneGain(const char* callId, float gain) {
  const int ret = setAudioMicrophoneGain(callId, gain);
  QUVSDK_LOG("      %s, nRet:%d, callId:%s, gain:%f", __FUNCTION__, ret, Text(callId), static_cast<double>(gain));
  return ret;
}

QUVSDK_API int SetAudioSpeakerGain(const char* callId, float gain) {
  const int ret = setAudioSpeakerGain(callId, gain);
  QUVSDK_LOG("      %s, nRet:%d, callId:%s, gain:%f", __FUNCTION__, ret, Text(callId), static_cast<double>(gain));
  return ret;
}

QUVSDK_API int SetMagicSound(const char* callId, bool enable, int pitch, int tempo) {
  const int ret = setMagicSound(callId, enable, pitch, tempo);
  QUVSDK_LOG("      %s, nRet:%d, callId:%s, enable:%d, pitch:%d, tempo:%d", __FUNCTION__, ret, Text(callId),
             Flag(enable), pitch, tempo);
  return ret;
}

QUVSDK_API int SetEasyMagicSound(const char* callId, bool enable, int mode) {
  const int ret = setEasyMagicSound(callId, enable, mode);
  QUVSDK_LOG("      %s, nRet:%d, callId:%s, enable:%d, mode:%d", __FUNCTION__, ret, Text(callId), Flag(enable),
             mode);
  return ret;
}

QUVSDK_API int GetCameraInfo(_QuvCameraInfo** info) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  std::lock_guard<std::mutex> guard(quvsdk::CClientQor::instance().m_cameraLock);
  vantor::CameraInfo* list = nullptr;
  const int count = getCameraInfo(&list);
  if (_QuvCameraInfo* fresh = CopyCameras(__FUNCTION__, count, list)) {
    FreeCameras(g_cameras, g_cameraCount);
    g_cameras = fresh;
    g_cameraCount = count;
  }
  if (info != nullptr) *info = g_cameras;
  return count;
}

QUVSDK_API int GetCameraInfoEx(_QuvCameraInfo** info) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  std::lock_guard<std::mutex> guard(quvsdk::CClientQor::instance().m_cameraLock);
  vantor::CameraInfo* list = nullptr;
  const int count = getCameraInfo(&list);
  _QuvCameraInfo* fresh = CopyCameras(__FUNCTION__, count, list);
  if (info == nullptr) {
    FreeCameras(fresh, count);
    return count;
  }
  if (fresh != nullptr) {
    std::lock_guard<std::mutex> handed(g_handedOutLock);
    g_handedOut[fresh] = count;
  }
  *info = fresh;
  return count;
}

QUVSDK_API int FreeCameraInfoEx(_QuvCameraInfo** info) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  if (info == nullptr || *info == nullptr) return 0;
  int count = 0;
  {
    std::lock_guard<std::mutex> guard(g_handedOutLock);
    const auto it = g_handedOut.find(*info);
    if (it == g_handedOut.end()) return 0;
    count = it->second;
    g_handedOut.erase(it);
  }
  FreeCameras(*info, count);
  *info = nullptr;
  return 0;
}

QUVSDK_API int SelectCamera(int cameraIndex, const char* /*deviceId*/, int capabilityIndex, int fps, int rotate,
                            bool force) {
  QUVSDK_LOG("      %s, cameraIndex:%d, capabilityIndex:%d, fps:%d, rotate:%d, force:%d", __FUNCTION__, cameraIndex,
             capabilityIndex, fps, rotate, Flag(force));
  std::lock_guard<std::mutex> guard(quvsdk::CClientQor::instance().m_cameraLock);
  return selectCamera(cameraIndex, capabilityIndex, fps, rotate, force, 1.0f);
}

QUVSDK_API int SelectCameraScale(int cameraIndex, int capabilityIndex, int fps, int rotate, bool force,
                                 float scale) {
  QUVSDK_LOG("      %s, cameraIndex:%d, capabilityIndex:%d, fps:%d, rotate:%d, force:%d, scale:%f", __FUNCTION__,
             cameraIndex, capabilityIndex, fps, rotate, Flag(force), static_cast<double>(scale));
  return selectCamera(cameraIndex, capabilityIndex, fps, rotate, force, scale);
}

QUVSDK_API int SetLocalCamera(const char* callId, bool enable) {
  QUVSDK_LOG("      %s  callId:%s, enable:%d", __FUNCTION__, Text(callId), Flag(enable));
  return setLocalCamera(callId, enable);
}

QUVSDK_API int StartCameraPreview(int cameraIndex, int videoW, int videoH, int rotate, void* videoWnd) {
  QUVSDK_LOG("      %s  cameraIndex:%d, videoW:%d, videoH:%d, rotate:%d, videoWnd:%p", __FUNCTION__, cameraIndex,
             videoW, videoH, rotate, videoWnd);
  return startCameraPreview(cameraIndex, videoW, videoH, rotate, WindowId(videoWnd));
}

QUVSDK_API int StopCameraPreview() {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  return stopCameraPreview();
}

QUVSDK_API int SetCaptureSource(int mode, const char* fileUTF8) {
  QUVSDK_LOG("      %s  mode:%d, file:%s", __FUNCTION__, mode, fileUTF8 != nullptr ? fileUTF8 : "");
  return setCaptureSource(mode, fileUTF8);
}

QUVSDK_API int EnableVideoFrameCallBack(bool enable) {
  QUVSDK_LOG("      %s  enable:%d", __FUNCTION__, Flag(enable));
  return enableVideoFrameCallBack(enable);
}

QUVSDK_API int SetVideoView(void* view, void* localView) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  return setVideoView(WindowId(view), WindowId(localView), 0, 0);
}

QUVSDK_API int SetVideoViewEX(void* view, void* localView, void* remoteShareView, void* localShareView) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  return setVideoView(WindowId(view), WindowId(localView), WindowId(remoteShareView), WindowId(localShareView));
}

QUVSDK_API int SetVideoViewAttribute(int width, int height) {
  const int ret = setVideoViewAttribute(width, height);
  QUVSDK_LOG("      %s, nRet:%d, width:%d, height:%d", __FUNCTION__, ret, width, height);
  return ret;
}

QUVSDK_API int ResetVideoView(const char* callId, void* view, void* localView) {
  QUVSDK_LOG("      %s  callId:%s", __FUNCTION__, Text(callId));
  return resetVideoView(callId, WindowId(view), WindowId(localView));
}

QUVSDK_API int SetLevelIdc(int width, int height, float fps, int level) {
  QUVSDK_LOG("      %s  width:%d, height:%d, fps:%f, level:%d", __FUNCTION__, width, height, static_cast<double>(fps),
             level);
  return setLevelIdc(width, height, fps, level);
}

QUVSDK_API int SetRequestKeyFrameMode(int mode) {
  QUVSDK_LOG("      %s  mode:%d", __FUNCTION__, mode);
  return setRequestKeyFrameMode(mode);
}

QUVSDK_API int SetVideoBitRates(int bitrates) {
  QUVSDK_LOG("      %s  bitrates:%d", __FUNCTION__, bitrates);
  setVideoBitRates(bitrates);
  return CoreResult();
}

// The service core writes the line of this request.
QUVSDK_API int SetVideoEncoderConfiguration(int width, int height, int reserved) {
  return setVideoEncoderConfiguration(width, height, reserved);
}

QUVSDK_API int SetBeautyFilter(bool enable) {
  const int ret = setBeautyFilter(enable);
  QUVSDK_LOG("      %s, nRet:%d, enable:%d", __FUNCTION__, ret, Flag(enable));
  return ret;
}

QUVSDK_API int SetVideoWatermark(_QuvWatermark watermark, int width, int height) {
  vantor::VideoWatermarkInfo record;
  std::memcpy(&record, &watermark, sizeof record);
  const int ret = setVideoWatermark(record, width, height);
  QUVSDK_LOG("      %s, nRet:%d, width:%d, height:%d, flag:%d", __FUNCTION__, ret, width, height, watermark.flag);
  return ret;
}

QUVSDK_API int SetCaptureDataCallbackEnabled(bool bAudio, bool bVideo) {
  const int ret = setCaptureDataCallbackEnabled(bAudio, bVideo);
  QUVSDK_LOG("      %s, nRet:%d, bAudio:%d, bVideo:%d", __FUNCTION__, ret, Flag(bAudio), Flag(bVideo));
  return ret;
}

QUVSDK_API int SetProcessDataEnabled(bool bAudio, bool bVideo) {
  const int ret = setProcessDataEnabled(bAudio, bVideo);
  QUVSDK_LOG("      %s, nRet:%d, bAudio:%d, bVideo:%d", __FUNCTION__, ret, Flag(bAudio), Flag(bVideo));
  return ret;
}

QUVSDK_API int SetRemoteDataCallbackEnabled(QuvRemoteDataCallBack callback) {
  const int ret = setRemoteDataCallbackEnabled(callback);
  QUVSDK_LOG("      %s, nRet:%d, callback:%p", __FUNCTION__, ret, reinterpret_cast<void*>(callback));
  return ret;
}
