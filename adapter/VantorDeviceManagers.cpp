// The own back-end's device managers over the signalling SDK's device
// exports. Each lists the devices again when asked for the count and
// selects by device id, compared byte for byte.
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

class AudioInputManager : public IAudioInputManager {
 public:
  AudioInputManager() : list_(Microphones, [](const Device& d, const char* id) { return SelectMicroPhone(d.index, id); }) {
    if (list_.Count() > 0) SelectMicroPhone(0, nullptr);
  }
  bool SetVolume(unsigned int volume) override {
    LOG4CPLUS_DEBUG(Logger(), "SetVolume " << volume);
    return ::SetMicVolume(static_cast<int>(volume)) == 0;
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

class PlayoutManager : public IAudioPlayoutManager {
 public:
  PlayoutManager()
      : list_(Speakers, [](const Device& d, const char* id) {
          // Every player's sound follows the speaker.
          morva_media_kit::MorvaPlayer::SetPlayoutDevice(id);
          return SelectSpeaker(d.index, id);
        }) {
    if (list_.Count() > 0) SelectSpeaker(0, nullptr);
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

class CameraManager : public IVideoCameraManager {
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

 private:
  DeviceList list_;
};

std::atomic<IAudioInputManager*> g_input_for_testing{nullptr};
std::atomic<IAudioPlayoutManager*> g_playout_for_testing{nullptr};
std::atomic<IVideoCameraManager*> g_camera_for_testing{nullptr};

}  // namespace

IAudioInputManager* IAudioInputManager::GetInstance() {
  if (IAudioInputManager* manager = g_input_for_testing.load()) return manager;
  if (IVideoSdk::GetSdkType() != 1) return nullptr;
  static AudioInputManager* own = new AudioInputManager;  // lives as long as the process
  return own;
}
void IAudioInputManager::SetInstanceForTesting(IAudioInputManager* manager) { g_input_for_testing = manager; }

IAudioPlayoutManager* IAudioPlayoutManager::GetInstance() {
  if (IAudioPlayoutManager* manager = g_playout_for_testing.load()) return manager;
  if (IVideoSdk::GetSdkType() != 1) return nullptr;
  static PlayoutManager* own = new PlayoutManager;  // lives as long as the process
  return own;
}
void IAudioPlayoutManager::SetInstanceForTesting(IAudioPlayoutManager* manager) { g_playout_for_testing = manager; }

IVideoCameraManager* IVideoCameraManager::GetInstance() {
  if (IVideoCameraManager* manager = g_camera_for_testing.load()) return manager;
  if (IVideoSdk::GetSdkType() != 1) return nullptr;
  static CameraManager* own = new CameraManager;  // lives as long as the process
  return own;
}
void IVideoCameraManager::SetInstanceForTesting(IVideoCameraManager* manager) { g_camera_for_testing = manager; }

}  // namespace vantor
