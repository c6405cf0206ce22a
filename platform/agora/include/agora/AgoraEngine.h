#pragma once
// The outside video engine the adapter's second back-end drives: the
// interfaces it calls and the events it hears. Nothing here carries media;
// `LocalEngine` answers the calls in process and reports the events a
// caller asks for, on a thread of its own as an engine would.

#include <cstdint>

namespace agora_engine {

// Every operation answers 0 for success.
enum InterfaceId {
  kAudioDeviceManager = 1,
  kVideoDeviceManager = 2,
  kParameterEngine = 3,
  kMediaEngine = 4,
};

constexpr int kDeviceTextSize = 512;

// A session's totals; the adapter passes it on as its own record of the
// same layout.
struct SessionStats {
  uint32_t duration = 0;
  uint32_t txBytes = 0;
  uint32_t rxBytes = 0;
  uint16_t txKBitRate = 0;
  uint16_t rxKBitRate = 0;
  uint16_t rxAudioKBitRate = 0;
  uint16_t txAudioKBitRate = 0;
  uint16_t rxVideoKBitRate = 0;
  uint16_t txVideoKBitRate = 0;
  uint16_t lastmileDelay = 0;
  uint32_t userCount = 0;
  double cpuAppUsage = 0;
  double cpuTotalUsage = 0;
};

struct SpeakerVolume {
  uint32_t uid = 0;
  uint32_t volume = 0;
};

struct Canvas {
  void* view = nullptr;
  int renderMode = 1;
  unsigned int uid = 0;
};

struct EncoderConfiguration {
  int width = 640;
  int height = 480;
  int frameRate = 15;
  int bitrate = 0;
};

struct Rectangle {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct CaptureParameters {
  int width = 0;
  int height = 0;
  int frameRate = 0;
  int bitrate = 0;
};

// An I420 picture; rows may be padded (stride >= width, halved for chroma).
struct Picture {
  int width = 0;
  int height = 0;
  int yStride = 0;
  int uStride = 0;
  int vStride = 0;
  const uint8_t* yBuffer = nullptr;
  const uint8_t* uBuffer = nullptr;
  const uint8_t* vBuffer = nullptr;
  int rotation = 0;
  int64_t renderTimeMs = 0;
};

// Events come on the engine's own thread; each does nothing unless
// overridden.
class IEventHandler {
 public:
  virtual ~IEventHandler() = default;
  virtual void onWarning(int, const char*) {}
  virtual void onError(int, const char*) {}
  virtual void onJoinChannelSuccess(const char*, unsigned int, int) {}
  virtual void onRejoinChannelSuccess(const char*, unsigned int, int) {}
  virtual void onLeaveChannel(const SessionStats&) {}
  virtual void onUserJoined(unsigned int, int) {}
  virtual void onUserOffline(unsigned int, int) {}
  virtual void onUserEnableVideo(unsigned int, bool) {}
  virtual void onUserMuteVideo(unsigned int, bool) {}
  virtual void onUserMuteAudio(unsigned int, bool) {}
  virtual void onAudioVolumeIndication(const SpeakerVolume*, unsigned int, int) {}
  virtual void onNetworkQuality(unsigned int, int, int) {}
  virtual void onConnectionLost() {}
};

// Pictures: the local capture and each member's decoded one.
class IPictureObserver {
 public:
  virtual ~IPictureObserver() = default;
  virtual bool onCaptureVideoFrame(Picture& picture) = 0;
  virtual bool onRenderVideoFrame(unsigned int uid, Picture& picture) = 0;
};

class IDeviceCollection {
 public:
  virtual ~IDeviceCollection() = default;
  virtual int getCount() = 0;
  // name and id hold kDeviceTextSize bytes.
  virtual int getDevice(int index, char* name, char* id) = 0;
  virtual void release() = 0;
};

class IAudioDeviceManager {
 public:
  virtual ~IAudioDeviceManager() = default;
  virtual IDeviceCollection* enumeratePlaybackDevices() = 0;
  virtual IDeviceCollection* enumerateRecordingDevices() = 0;
  virtual int setPlaybackDevice(const char* id) = 0;
  virtual int getPlaybackDevice(char* id) = 0;
  virtual int setPlaybackDeviceVolume(int volume) = 0;
  virtual int getPlaybackDeviceVolume(int* volume) = 0;
  virtual int setRecordingDevice(const char* id) = 0;
  virtual int getRecordingDevice(char* id) = 0;
  virtual int setRecordingDeviceVolume(int volume) = 0;
  virtual int getRecordingDeviceVolume(int* volume) = 0;
  virtual int startPlaybackDeviceTest(const char* soundFile) = 0;
  virtual int stopPlaybackDeviceTest() = 0;
  virtual int startRecordingDeviceTest(int intervalMs) = 0;
  virtual int stopRecordingDeviceTest() = 0;
  virtual void release() = 0;
};

class IVideoDeviceManager {
 public:
  virtual ~IVideoDeviceManager() = default;
  virtual IDeviceCollection* enumerateVideoDevices() = 0;
  virtual int setDevice(const char* id) = 0;
  virtual int getDevice(char* id) = 0;
  virtual void release() = 0;
};

class IParameterEngine {
 public:
  virtual ~IParameterEngine() = default;
  // A JSON object of key and value pairs.
  virtual int setParameters(const char* json) = 0;
  virtual int setParameter(const char* key, const char* value) = 0;
  virtual void release() = 0;
};

class IMediaEngine {
 public:
  virtual ~IMediaEngine() = default;
  // Null unregisters.
  virtual int registerVideoFrameObserver(IPictureObserver* observer) = 0;
  virtual void release() = 0;
};

struct EngineContext {
  IEventHandler* eventHandler = nullptr;
  const char* appId = nullptr;
};

class IEngine {
 public:
  virtual ~IEngine() = default;
  virtual int initialize(const EngineContext& context) = 0;
  virtual int enableVideo() = 0;
  virtual int disableVideo() = 0;
  virtual int setChannelProfile(int profile) = 0;
  virtual int setClientRole(int role) = 0;
  virtual int joinChannel(const char* key, const char* channel, const char* info, unsigned int uid) = 0;
  virtual int leaveChannel() = 0;
  virtual int setVideoEncoderConfiguration(const EncoderConfiguration& configuration) = 0;
  virtual int setupLocalVideo(const Canvas& canvas) = 0;
  virtual int setupRemoteVideo(const Canvas& canvas) = 0;
  virtual int startPreview() = 0;
  virtual int stopPreview() = 0;
  virtual int startScreenCaptureByWindow(void* window, const Rectangle& region, const CaptureParameters& p) = 0;
  virtual int startScreenCaptureByScreen(const Rectangle& screen, const Rectangle& region,
                                         const CaptureParameters& p) = 0;
  virtual int stopScreenCapture() = 0;
  virtual int enableSecondStream() = 0;
  virtual int disableSecondStream() = 0;
  // An object of the kind asked for, which the caller releases; 0 or a
  // failure code.
  virtual int queryInterface(InterfaceId id, void** object) = 0;
  virtual void release() = 0;
};

}  // namespace agora_engine
