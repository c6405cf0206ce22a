// The own back-end's device managers over the signalling SDK's device
// exports. Each lists the devices again when asked for the count and
// selects by device id, compared byte for byte. Volumes but the
// microphone's, the device tests and the network test log their call and
// answer with failure as yet.
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "IDeviceManagers.h"
#include "IVideoSdk.h"
#include "MorvaPlayer.h"
#include "QuvsdkDeviceExports.h"

namespace vantor {
namespace {

constexpr size_t kDeviceText = 512;

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("Vantor"); }

struct Device {
  int index = 0;
  std::string name;
  std::string id;
};

void CopyOut(const std::string& text, char* out) {
  if (!out) return;
  std::memset(out, 0, kDeviceText);
  std::memcpy(out, text.data(), std::min(text.size(), kDeviceText - 1));
}

// The shared steps of the three managers; `list` enumerates, `select`
// selects a found device in the SDK.
class DeviceList {
 public:
  using Enumerate = std::vector<Device> (*)();
  using Select = int (*)(const Device&, const char* id);
  DeviceList(Enumerate enumerate, Select select) : enumerate_(enumerate), select_(select) {}

  unsigned int Count() {
    std::vector<Device> fresh = enumerate_();
    std::lock_guard<std::mutex> guard(lock_);
    devices_ = std::move(fresh);
    listed_ = true;
    return static_cast<unsigned int>(devices_.size());
  }
  const char* Current() {
    std::lock_guard<std::mutex> guard(lock_);
    return current_.c_str();
  }
  bool SetCurrent(const char* id) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!listed_ || !id) return false;
    for (const Device& device : devices_) {
      if (device.id == id) {
        LOG4CPLUS_DEBUG(Logger(), "Found deviceId index:" << device.index);
        select_(device, id);
        current_ = id;
        return true;
      }
    }
    LOG4CPLUS_DEBUG(Logger(), "Not Found deviceId index:" << -1);
    return false;
  }
  bool Get(unsigned int index, char* name, char* id) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!listed_) return false;
    if (index >= devices_.size()) {
      LOG4CPLUS_DEBUG(Logger(), "nIndex is invalid, m_Count:" << devices_.size());
      return false;
    }
    CopyOut(devices_[index].name, name);
    CopyOut(devices_[index].id, id);
    return true;
  }
  // The list taken at construction, as the managers take one.
  void Prime() { Count(); }

 private:
  Enumerate enumerate_;
  Select select_;
  std::mutex lock_;
  std::vector<Device> devices_;  // guarded by lock_
  std::string current_;          // guarded by lock_
  bool listed_ = false;          // guarded by lock_
};

std::vector<Device> Audio(int count, const _QuvSpeakerInfo* info) {
  std::vector<Device> out;
  for (int i = 0; info && i < count; ++i) {
    out.push_back({info[i].index, std::string(info[i].name, strnlen(info[i].name, sizeof(info[i].name))),
                   std::string(info[i].guid, strnlen(info[i].guid, sizeof(info[i].guid)))});
  }
  return out;
}

std::vector<Device> Microphones() {
  _QuvMicroPhoneInfo* info = nullptr;
  const int count = GetMicroPhoneInfo(&info);
  return Audio(count, info);
}

std::vector<Device> Speakers() {
  _QuvSpeakerInfo* info = nullptr;
  const int count = GetSpeakerInfo(&info);
  return Audio(count, info);
}

std::vector<Device> Cameras() {
  _QuvCameraInfo* info = nullptr;
  const int count = GetCameraInfoEx(&info);
  std::vector<Device> out;
  for (int i = 0; info && i < count; ++i) {
    out.push_back({info[i].index, std::string(info[i].name, strnlen(info[i].name, sizeof(info[i].name))),
                   std::string(info[i].id, strnlen(info[i].id, sizeof(info[i].id)))});
  }
  if (info) FreeCameraInfoEx(&info);
  return out;
}

class AudioInputManager final : public IAudioInputManager {
 public:
  AudioInputManager() : list_(Microphones, [](const Device& d, const char* id) { return SelectMicroPhone(d.index, id); }) {
    if (list_.Count() > 0) SelectMicroPhone(0, nullptr);
  }
  unsigned int GetVolume() override {
    LOG4CPLUS_DEBUG(Logger(), "GetVolume");
    return 0;
  }
  bool SetVolume(unsigned int volume) override {
    LOG4CPLUS_DEBUG(Logger(), "SetVolume " << volume);
    return ::SetMicVolume(static_cast<int>(volume)) == 0;
  }
  void TestAudInputDevice(bool on, int interval, int smooth) override {
    LOG4CPLUS_DEBUG(Logger(), "TestAudInputDevice " << on << " " << interval << " " << smooth);
  }
  unsigned int GetDeviceCount() override { return list_.Count(); }
  const char* GetCurDeviceID() override { return list_.Current(); }
  bool SetCurDevice(const char* id) override {
    LOG4CPLUS_DEBUG(Logger(), "SetCurDevice " << (id ? id : ""));
    return list_.SetCurrent(id);
  }
  bool GetDevice(unsigned int index, char* name, char* id) override { return list_.Get(index, name, id); }

 private:
  DeviceList list_;
};

class PlayoutManager final : public IAudioPlayoutManager {
 public:
  PlayoutManager()
      : list_(Speakers, [](const Device& d, const char* id) {
          // Every player's sound follows the speaker.
          morva_media_kit::MorvaPlayer::SetPlayoutDevice(id);
          return SelectSpeaker(d.index, id);
        }) {
    if (list_.Count() > 0) SelectSpeaker(0, nullptr);
  }
  unsigned int GetVolume() override {
    LOG4CPLUS_DEBUG(Logger(), "GetVolume");
    return 0;
  }
  bool SetVolume(unsigned int volume) override {
    LOG4CPLUS_DEBUG(Logger(), "SetVolume " << volume);
    return false;
  }
  void TestPlaybackDevice(bool on, const char* file, double*, bool loop) override {
    LOG4CPLUS_DEBUG(Logger(), "TestPlaybackDevice " << on << " " << (file ? file : "") << " " << loop);
  }
  unsigned int GetDeviceCount() override { return list_.Count(); }
  const char* GetCurDeviceID() override { return list_.Current(); }
  bool SetCurDevice(const char* id) override {
    LOG4CPLUS_DEBUG(Logger(), "SetCurDevice " << (id ? id : ""));
    return list_.SetCurrent(id);
  }
  bool GetDevice(unsigned int index, char* name, char* id) override { return list_.Get(index, name, id); }

 private:
  DeviceList list_;
};

class CameraManager final : public IVideoCameraManager {
 public:
  CameraManager()
      : list_(Cameras, [](const Device& d, const char* id) { return SelectCamera(d.index, id, 0, 15, 0, true); }) {
    list_.Prime();
  }
  unsigned int GetDeviceCount() override { return list_.Count(); }
  const char* GetCurDeviceID() override { return list_.Current(); }
  bool SetCurDevice(const char* id) override {
    LOG4CPLUS_DEBUG(Logger(), "SetCurDevice " << (id ? id : ""));
    list_.Count();
    if (id && !*id) return true;  // no camera: nothing selected in the SDK
    return list_.SetCurrent(id);
  }
  bool GetDevice(unsigned int index, char* name, char* id) override { return list_.Get(index, name, id); }
  int TestCameraDevice(void* window, bool on) override {
    LOG4CPLUS_DEBUG(Logger(), "TestCameraDevice " << window << " " << on);
    return -1;
  }
  void SetTestNetworkCallBack(NetworkStateCallBack callback) override {
    LOG4CPLUS_DEBUG(Logger(), "SetTestNetworkCallBack " << reinterpret_cast<void*>(callback));
    m_pNetworkStateCallBack = callback;
  }
  void TestNetworkState(const char*, const char* user_name, const char* app_id, double value) override {
    // The signing token stays out of the log.
    LOG4CPLUS_DEBUG(Logger(), "TestNetworkState *** " << (user_name ? user_name : "") << " "
                                                      << (app_id ? app_id : "") << " " << value);
  }
  char* GetNetworkState() override {
    LOG4CPLUS_DEBUG(Logger(), "GetNetworkState");
    return nullptr;
  }

 private:
  DeviceList list_;
};

std::atomic<IAudioInputManager*> g_input_for_testing{nullptr};
std::atomic<IAudioPlayoutManager*> g_playout_for_testing{nullptr};
std::atomic<IVideoCameraManager*> g_camera_for_testing{nullptr};

// The in-house managers; the outside engine's exist only with an engine,
// which none supplies yet.
std::mutex g_managers_lock;
AudioInputManager* g_input = nullptr;  // guarded by g_managers_lock
PlayoutManager* g_playout = nullptr;   // guarded by g_managers_lock
CameraManager* g_camera = nullptr;     // guarded by g_managers_lock

template <class Manager>
Manager* Made(Manager*& slot) {
  if (!slot) slot = new Manager;
  return slot;
}

template <class Manager>
void Destroy(Manager*& slot) {
  delete slot;
  slot = nullptr;
}

}  // namespace

std::atomic<IAudioInputManager*> IAudioInputManager::m_pIAudioInputManager{nullptr};
std::atomic<IVideoCameraManager*> IVideoCameraManager::m_pIVideoCameraManager{nullptr};

IAudioInputManager::~IAudioInputManager() = default;

IAudioInputManager* IAudioInputManager::GetInstance() {
  if (IAudioInputManager* manager = g_input_for_testing.load()) return manager;
  const int type = IVideoSdk::GetSdkType();
  std::lock_guard<std::mutex> guard(g_managers_lock);
  if (type == 1) m_pIAudioInputManager = Made(g_input);
  if (type == 0) m_pIAudioInputManager = nullptr;
  return m_pIAudioInputManager;
}
void IAudioInputManager::CloseInstance() {
  std::lock_guard<std::mutex> guard(g_managers_lock);
  if (IVideoSdk::GetSdkType() != 1) return;
  if (m_pIAudioInputManager == g_input) m_pIAudioInputManager = nullptr;
  Destroy(g_input);
}
void IAudioInputManager::SetInstanceForTesting(IAudioInputManager* manager) { g_input_for_testing = manager; }

IAudioPlayoutManager* IAudioPlayoutManager::GetInstance() {
  if (IAudioPlayoutManager* manager = g_playout_for_testing.load()) return manager;
  if (IVideoSdk::GetSdkType() != 1) return nullptr;
  std::lock_guard<std::mutex> guard(g_managers_lock);
  return Made(g_playout);
}
void IAudioPlayoutManager::CloseInstance() {
  std::lock_guard<std::mutex> guard(g_managers_lock);
  if (IVideoSdk::GetSdkType() == 1) Destroy(g_playout);
}
void IAudioPlayoutManager::SetInstanceForTesting(IAudioPlayoutManager* manager) { g_playout_for_testing = manager; }

int IVideoCameraManager::SetCaptureSource(int, const char*) { return -1; }

IVideoCameraManager* IVideoCameraManager::GetInstance() {
  if (IVideoCameraManager* manager = g_camera_for_testing.load()) return manager;
  const int type = IVideoSdk::GetSdkType();
  std::lock_guard<std::mutex> guard(g_managers_lock);
  if (type == 1) m_pIVideoCameraManager = Made(g_camera);
  if (type == 0) m_pIVideoCameraManager = nullptr;
  return m_pIVideoCameraManager;
}
void IVideoCameraManager::CloseInstance() {
  std::lock_guard<std::mutex> guard(g_managers_lock);
  if (IVideoSdk::GetSdkType() != 1) return;
  if (m_pIVideoCameraManager == g_camera) m_pIVideoCameraManager = nullptr;
  Destroy(g_camera);
}
void IVideoCameraManager::SetInstanceForTesting(IVideoCameraManager* manager) { g_camera_for_testing = manager; }

}  // namespace vantor
