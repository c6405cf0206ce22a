// The shared-mode audio surface over the virtual devices, as a capture
// device of the Windows audio stack sees it: an enumerator of endpoints
// (microphones capture, speakers render), default endpoints by role, and
// per endpoint an audio client with its mix format, event-driven shared
// capture (or loopback of what a speaker plays), a capture client and a
// render client. Results are HRESULT-like codes: 0 success, the constants
// below for failures.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/VirtualDevices.h"

namespace devices {
namespace shared {

constexpr int32_t kOk = 0;
constexpr int32_t kNotFound = static_cast<int32_t>(0x80070490);
constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057);
constexpr int32_t kDeviceInvalidated = static_cast<int32_t>(0x88890004);
constexpr int32_t kNotInitialized = static_cast<int32_t>(0x88890001);
constexpr int32_t kAlreadyInitialized = static_cast<int32_t>(0x88890002);
constexpr int32_t kUnsupportedFormat = static_cast<int32_t>(0x88890008);
constexpr int32_t kBufferTooLarge = static_cast<int32_t>(0x88890006);
constexpr int32_t kOutOfOrder = static_cast<int32_t>(0x88890007);

enum class Flow { kRender, kCapture };
enum class Role { kConsole, kMultimedia, kCommunications };

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

struct WaveFormat {
  uint16_t tag = kFormatFloat;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  // Extensible formats only.
  uint16_t validBits = 0;
  uint16_t subFormat = kFormatFloat;
};

constexpr uint32_t kStreamFlagsEventCallback = 0x00040000;
constexpr uint32_t kStreamFlagsLoopback = 0x00020000;

// An auto-reset event the client sets when capture data is ready.
class AudioEvent {
 public:
  void Set();
  // True when set within `ms` (and then reset), false on time-out.
  bool Wait(int ms);

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool set_ = false;
};

class CaptureClient {
 public:
  virtual ~CaptureClient() = default;
  // Frames of the next packet (10 ms of audio), 0 when none is ready.
  virtual int32_t GetNextPacketSize(uint32_t* frames) = 0;
  virtual int32_t GetBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags, uint64_t* devicePosition,
                            uint64_t* qpcPosition) = 0;
  virtual int32_t ReleaseBuffer(uint32_t frames) = 0;
};

class RenderClient {
 public:
  virtual ~RenderClient() = default;
  virtual int32_t GetBuffer(uint32_t frames, uint8_t** data) = 0;
  virtual int32_t ReleaseBuffer(uint32_t frames, uint32_t flags) = 0;
};

class AudioClient {
 public:
  virtual ~AudioClient() = default;
  virtual int32_t GetMixFormat(WaveFormat* format) = 0;
  // Shared mode; `format` 16-bit integer or 32-bit float PCM at the mix
  // format's rate and channels.
  virtual int32_t Initialize(uint32_t streamFlags, int64_t bufferDuration100ns, const WaveFormat& format) = 0;
  virtual int32_t GetBufferSize(uint32_t* frames) = 0;
  virtual int32_t SetEventHandle(AudioEvent* event) = 0;
  virtual int32_t Start() = 0;
  virtual int32_t Stop() = 0;
  // Owned by the client; valid while it lives.
  virtual int32_t GetCaptureClient(CaptureClient** client) = 0;
  virtual int32_t GetRenderClient(RenderClient** client) = 0;
};

class Endpoint {
 public:
  virtual ~Endpoint() = default;
  virtual std::string Id() const = 0;
  virtual std::string FriendlyName() const = 0;
  virtual Flow DataFlow() const = 0;
  virtual int32_t Activate(std::unique_ptr<AudioClient>* client) = 0;
};

class DeviceEnumerator {
 public:
  // Microphones (capture) and speakers (render) of the device table; the
  // first of each list is the default for every role.
  int32_t GetDefaultAudioEndpoint(Flow flow, Role role, std::unique_ptr<Endpoint>* endpoint);
  int32_t EnumAudioEndpoints(Flow flow, std::vector<std::unique_ptr<Endpoint>>* endpoints);
  int32_t GetDevice(const std::string& id, std::unique_ptr<Endpoint>* endpoint);
  // Ids are unique within a flow only here (a microphone and a speaker may
  // share one): the endpoint of that id in `flow`.
  int32_t GetDevice(Flow flow, const std::string& id, std::unique_ptr<Endpoint>* endpoint);
};

// What speaker streams play reaches the loopback captures of that speaker
// (called by SpeakerStream::Write).
void FeedLoopback(const std::string& guid, const int16_t* samples, size_t count, int sampleRate, int channels);

}  // namespace shared
}  // namespace devices
