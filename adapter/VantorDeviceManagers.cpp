// The own back-end's device managers over the signalling SDK's device
// exports. Each lists the devices again when asked for the count and
// selects by device id, compared byte for byte.
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <atomic>
#include <memory>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "AgoraDeviceManagers.h"
#include "IDeviceManagers.h"
#include "VantorDeviceManagers.h"
#include "VideoSdkVantorImpl.h"
#include "IVideoSdk.h"
#include "MorvaPlayer.h"
#include "QuvsdkCallbacks.h"
#include "QuvsdkDeviceExports.h"
#include "QuvsdkStatsExports.h"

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

std::atomic<unsigned int> g_nAudioEnergy{0};

// The network-test record and the function's text.
std::mutex g_network_lock;
double g_bandwidth = 0;    // guarded by g_network_lock
double g_loss = 0;         // guarded by g_network_lock
double g_rtt = 0;          // guarded by g_network_lock
bool g_network_valid = false;  // guarded by g_network_lock

std::string NetworkJson(double bandwidth, double loss, double rtt) {
  char text[256];
  std::snprintf(text, sizeof text, "{\"state\":1,\"bandWidth\":%f,\"lossPercent\":%f,\"rtt\":%f}", bandwidth,
                loss, rtt);
  return text;
}

class CVantorAudioInputManager final : public IAudioInputManager {
 public:
  CVantorAudioInputManager()
      : list_(Microphones, [](const Device& d, const char* id) { return SelectMicroPhone(d.index, id); }) {
    if (list_.Count() > 0) SelectMicroPhone(0, nullptr);
    // The adapter's one VoIP table.
    VoIPCallBackInterface table{};
    table.pfonAudioEnergyFeedback = &VantorAudioEnergyFeedback;
    table.pfonRemoteVideoRatio = &CVideoSdkVantorImpl::onRemoteVideoRatio;
    SetVoIPCallBackFuction(&table);
  }
  ~CVantorAudioInputManager() override {
    if (testing_) TestMicroPhoneStop();
  }
  unsigned int GetVolume() override {
    const unsigned int energy = g_nAudioEnergy.load();
    LOG4CPLUS_DEBUG(Logger(), "GetVolume " << energy);
    return energy;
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
  void TestAudInputDevice(bool on, int interval, int smooth) override {
    LOG4CPLUS_DEBUG(Logger(), "TestAudInputDevice " << on << " " << interval << " " << smooth);
    std::lock_guard<std::mutex> guard(lock_);
    if (on && !testing_) {
      TestMicroPhone();
      testing_ = true;
    } else if (!on && testing_) {
      TestMicroPhoneStop();
      testing_ = false;
    }
  }

 private:
  DeviceList list_;
  std::mutex lock_;
  bool testing_ = false;  // guarded by lock_
};

class VantorPlayoutManager final : public IAudioPlayoutManager {
 public:
  VantorPlayoutManager()
      : list_(Speakers, [](const Device& d, const char* id) {
          // Every player's sound follows the speaker.
          morva_media_kit::MorvaPlayer::SetPlayoutDevice(id);
          return SelectSpeaker(d.index, id);
        }) {
    if (list_.Count() > 0) SelectSpeaker(0, nullptr);
  }
  ~VantorPlayoutManager() {
    if (testing_) TestSpeakerStop(0);
  }
  unsigned int GetVolume() override {
    int volume = 0;
    GetSpeakerVolume(&volume);
    LOG4CPLUS_DEBUG(Logger(), "GetVolume " << volume);
    return static_cast<unsigned int>(volume);
  }
  bool SetVolume(unsigned int volume) override {
    LOG4CPLUS_DEBUG(Logger(), "SetVolume " << volume);
    return SetSpeakerVolume(volume) == 0;
  }
  unsigned int GetDeviceCount() override { return list_.Count(); }
  const char* GetCurDeviceID() override { return list_.Current(); }
  bool SetCurDevice(const char* id) override {
    LOG4CPLUS_DEBUG(Logger(), "SetCurDevice " << (id ? id : ""));
    return list_.SetCurrent(id);
  }
  bool GetDevice(unsigned int index, char* name, char* id) override { return list_.Get(index, name, id); }
  void TestPlaybackDevice(bool on, const char* file, double*, bool loop) override {
    LOG4CPLUS_DEBUG(Logger(), "TestPlaybackDevice " << on << " " << (file ? file : "") << " " << loop);
    std::lock_guard<std::mutex> guard(lock_);
    if (on && !testing_) {
      // The SDK's export takes an int where a level pointer was: 0.
      TestSpeakerStart(file, 1000, 0, 0, loop);
      testing_ = true;
    } else if (!on && testing_) {
      TestSpeakerStop(0);
      testing_ = false;
    }
  }

 private:
  DeviceList list_;
  std::mutex lock_;
  bool testing_ = false;  // guarded by lock_
};

class CVantorCameraManager final : public IVideoCameraManager {
 public:
  CVantorCameraManager() { Enumerate(); }
  ~CVantorCameraManager() {
    for (std::thread& test : tests_)
      if (test.joinable()) test.join();
    if (previewing_) StopCameraPreview();
  }
  unsigned int GetDeviceCount() override { return Enumerate(); }
  const char* GetCurDeviceID() override {
    std::lock_guard<std::mutex> guard(lock_);
    return current_.c_str();
  }
  bool SetCurDevice(const char* id) override {
    LOG4CPLUS_DEBUG(Logger(), "SetCurDevice " << (id ? id : ""));
    Enumerate();
    std::lock_guard<std::mutex> guard(lock_);
    if (id && !*id) {  // no camera: nothing selected in the SDK
      index_ = -1;
      current_.clear();
      return true;
    }
    if (!id || cameras_.empty()) return false;
    for (const Device& camera : cameras_) {
      if (camera.id != id) continue;
      LOG4CPLUS_DEBUG(Logger(), "Found deviceId index:" << camera.index);
      SelectCamera(camera.index, id, 0, 15, 0, current_ != id);
      index_ = camera.index;
      current_ = id;
      return true;
    }
    LOG4CPLUS_DEBUG(Logger(), "Not Found deviceId index:" << -1);
    return false;
  }
  bool GetDevice(unsigned int index, char* name, char* id) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!listed_) return false;
    if (index >= cameras_.size()) {
      LOG4CPLUS_DEBUG(Logger(), "nIndex is invalid, m_Count:" << cameras_.size());
      return false;
    }
    CopyOut(cameras_[index].name, name);
    CopyOut(cameras_[index].id, id);
    return true;
  }
  int TestCameraDevice(void* window, bool on) override {
    LOG4CPLUS_DEBUG(Logger(), "TestCameraDevice " << window << " " << on);
    std::lock_guard<std::mutex> guard(lock_);
    if (cameras_.empty()) return -2;
    if (on) {
      const int ret = StartCameraPreview(index_, 320, 240, 0, window);
      if (ret != 0) {
        LOG4CPLUS_DEBUG(Logger(), "StartCameraPreview Error: " << ret);
        return -1;
      }
    } else {
      LOG4CPLUS_DEBUG(Logger(), "StopCameraPreview return :" << StopCameraPreview());
    }
    previewing_ = on;
    return 0;
  }
  void SetTestNetworkCallBack(NetworkStateCallBack callback) override {
    LOG4CPLUS_DEBUG(Logger(), "SetTestNetworkCallBack " << reinterpret_cast<void*>(callback));
    std::lock_guard<std::mutex> guard(lock_);
    m_pNetworkStateCallBack = callback;
  }
  void TestNetworkState(const char* token, const char* user_name, const char* app_id, double value) override {
    // The signing token stays out of the log.
    LOG4CPLUS_DEBUG(Logger(), "TestNetworkState *** " << (user_name ? user_name : "") << " "
                                                      << (app_id ? app_id : "") << " " << value);
    {
      std::lock_guard<std::mutex> guard(g_network_lock);
      g_network_valid = false;
    }
    long long bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::string t = token ? token : "", u = user_name ? user_name : "", a = app_id ? app_id : "";
    std::lock_guard<std::mutex> guard(lock_);
    tests_.emplace_back([t, u, a, bits] { StartAnalysisNetwork(a.c_str(), t.c_str(), u.c_str(), bits, &VantorNetworkTestResult); });
  }
  char* GetNetworkState() override {
    std::string text = "{\"state\":0}";
    {
      std::lock_guard<std::mutex> guard(g_network_lock);
      if (g_network_valid) text = NetworkJson(g_bandwidth, g_loss, g_rtt);
    }
    LOG4CPLUS_DEBUG(Logger(), "GetNetworkState " << text);
    std::lock_guard<std::mutex> guard(lock_);
    std::snprintf(state_text_, sizeof state_text_, "%s", text.c_str());
    return state_text_;
  }
  int SetCaptureSource(int kind, const char* path) override {
    if (!path) return -1;
    LOG4CPLUS_DEBUG(Logger(), "SetCaptureSource file :" << path);
    return ::SetCaptureSource(kind, path);
  }
  NetworkStateCallBack Callback() {
    std::lock_guard<std::mutex> guard(lock_);
    return m_pNetworkStateCallBack;
  }

 private:
  unsigned int Enumerate() {
    std::vector<Device> fresh = Cameras();
    std::lock_guard<std::mutex> guard(lock_);
    cameras_ = std::move(fresh);
    listed_ = true;
    return static_cast<unsigned int>(cameras_.size());
  }

  std::mutex lock_;
  std::vector<Device> cameras_;  // guarded by lock_
  bool listed_ = false;          // guarded by lock_
  std::string current_;          // guarded by lock_
  int index_ = 0;                // guarded by lock_
  bool previewing_ = false;      // guarded by lock_
  char state_text_[256] = {0};   // guarded by lock_
  std::vector<std::thread> tests_;  // guarded by lock_
};

std::atomic<IAudioInputManager*> g_input_for_testing{nullptr};
std::atomic<IAudioPlayoutManager*> g_playout_for_testing{nullptr};
std::atomic<IVideoCameraManager*> g_camera_for_testing{nullptr};

// The in-house managers; the outside engine's exist only with an engine,
// which none supplies yet.
std::mutex g_managers_lock;
CVantorAudioInputManager* g_input = nullptr;  // guarded by g_managers_lock
VantorPlayoutManager* g_playout = nullptr;  // guarded by g_managers_lock
CVantorCameraManager* g_camera = nullptr;    // guarded by g_managers_lock

template <class Manager>
Manager* Made(Manager*& slot) {
  if (!slot) slot = new Manager;
  return slot;
}

// Deleted by the caller once g_managers_lock is released: a camera
// manager joins its network tests, whose results take the lock.
template <class Manager>
std::unique_ptr<Manager> Take(Manager*& slot) {
  std::unique_ptr<Manager> taken(slot);
  slot = nullptr;
  return taken;
}

}  // namespace

void VantorAudioEnergyFeedback(int energy) {
  g_nAudioEnergy = static_cast<unsigned int>(energy);
  CVideoSdkVantorImpl::onAudioEnergyFeedback(energy);
}

void VantorNetworkTestResult(int protocol, int status, int isSend, double start, double end, int64_t bytes,
                             double bandwidth, double jitter, unsigned packets, unsigned lostPackets,
                             double lossPercent, double rtt) {
  LOG4CPLUS_DEBUG(Logger(), std::string(45, '-'));
  if (status == 1) {
    LOG4CPLUS_DEBUG(Logger(), "Testing ...");
  } else if (status == 2) {
    LOG4CPLUS_DEBUG(Logger(), "Test finished.");
    LOG4CPLUS_DEBUG(Logger(), "UDP send test network result.");
    std::string text;
    {
      std::lock_guard<std::mutex> guard(g_network_lock);
      g_bandwidth = bandwidth;
      g_loss = lossPercent;
      g_rtt = rtt;
      g_network_valid = true;
      text = NetworkJson(g_bandwidth, g_loss, g_rtt);
    }
    IVideoCameraManager::NetworkStateCallBack callback = nullptr;
    {
      std::lock_guard<std::mutex> guard(g_managers_lock);
      if (g_camera) callback = g_camera->Callback();
    }
    if (callback) callback(text.c_str());
  } else {
    LOG4CPLUS_ERROR(Logger(), "Unknown network test status!");
  }
  LOG4CPLUS_DEBUG(Logger(), "TestNetworkState protocol:" << protocol << " is_send:" << isSend << " start:" << start
                                                         << " end:" << end << " bytes:" << bytes << " bandwidth:"
                                                         << bandwidth << " jitter:" << jitter << " packets:"
                                                         << packets << " loss_packs:" << lostPackets
                                                         << " loss_percent:" << lossPercent << " rtt:" << rtt);
}

namespace {
// The outside engine's managers (type 0); guarded by g_managers_lock.
std::unique_ptr<CAgoraAudInputManager> g_agora_input;
std::unique_ptr<CAgoraPlayoutManager> g_agora_playout;
std::unique_ptr<CAgoraCameraManager> g_agora_camera;
}  // namespace

std::atomic<IAudioInputManager*> IAudioInputManager::m_pIAudioInputManager{nullptr};
std::atomic<IVideoCameraManager*> IVideoCameraManager::m_pIVideoCameraManager{nullptr};

IAudioInputManager::~IAudioInputManager() = default;

IAudioInputManager* IAudioInputManager::GetInstance() {
  if (IAudioInputManager* manager = g_input_for_testing.load()) return manager;
  const int type = IVideoSdk::GetSdkType();
  std::lock_guard<std::mutex> guard(g_managers_lock);
  if (type == 1) m_pIAudioInputManager = Made(g_input);
  if (type == 0) {
    if (!g_agora_input) g_agora_input.reset(CAgoraAudInputManager::Create());
    m_pIAudioInputManager = g_agora_input.get();
  }
  return m_pIAudioInputManager;
}
void IAudioInputManager::CloseInstance() {
  std::unique_ptr<CVantorAudioInputManager> closed;
  std::unique_ptr<CAgoraAudInputManager> closed_agora;
  std::lock_guard<std::mutex> guard(g_managers_lock);
  if (IVideoSdk::GetSdkType() == 0) {
    if (m_pIAudioInputManager == g_agora_input.get()) m_pIAudioInputManager = nullptr;
    closed_agora = std::move(g_agora_input);
    return;
  }
  if (IVideoSdk::GetSdkType() != 1) return;
  if (m_pIAudioInputManager == g_input) m_pIAudioInputManager = nullptr;
  closed = Take(g_input);
}
void IAudioInputManager::SetInstanceForTesting(IAudioInputManager* manager) { g_input_for_testing = manager; }

IAudioPlayoutManager* IAudioPlayoutManager::GetInstance() {
  if (IAudioPlayoutManager* manager = g_playout_for_testing.load()) return manager;
  const int type = IVideoSdk::GetSdkType();
  std::lock_guard<std::mutex> guard(g_managers_lock);
  if (type == 0) {
    if (!g_agora_playout) g_agora_playout.reset(CAgoraPlayoutManager::Create());
    return g_agora_playout.get();
  }
  if (type != 1) return nullptr;
  return Made(g_playout);
}
void IAudioPlayoutManager::CloseInstance() {
  std::unique_ptr<VantorPlayoutManager> closed;
  std::unique_ptr<CAgoraPlayoutManager> closed_agora;
  std::lock_guard<std::mutex> guard(g_managers_lock);
  if (IVideoSdk::GetSdkType() == 1) closed = Take(g_playout);
  if (IVideoSdk::GetSdkType() == 0) closed_agora = std::move(g_agora_playout);
}
void IAudioPlayoutManager::SetInstanceForTesting(IAudioPlayoutManager* manager) { g_playout_for_testing = manager; }

int IVideoCameraManager::SetCaptureSource(int, const char*) { return -1; }

IVideoCameraManager* IVideoCameraManager::GetInstance() {
  if (IVideoCameraManager* manager = g_camera_for_testing.load()) return manager;
  const int type = IVideoSdk::GetSdkType();
  std::lock_guard<std::mutex> guard(g_managers_lock);
  if (type == 1) m_pIVideoCameraManager = Made(g_camera);
  if (type == 0) {
    if (!g_agora_camera) g_agora_camera.reset(CAgoraCameraManager::Create());
    m_pIVideoCameraManager = g_agora_camera.get();
  }
  return m_pIVideoCameraManager;
}
void IVideoCameraManager::CloseInstance() {
  std::unique_ptr<CVantorCameraManager> closed;
  std::unique_ptr<CAgoraCameraManager> closed_agora;
  std::lock_guard<std::mutex> guard(g_managers_lock);
  if (IVideoSdk::GetSdkType() == 0) {
    if (m_pIVideoCameraManager == g_agora_camera.get()) m_pIVideoCameraManager = nullptr;
    closed_agora = std::move(g_agora_camera);
    return;
  }
  if (IVideoSdk::GetSdkType() != 1) return;
  if (m_pIVideoCameraManager == g_camera) m_pIVideoCameraManager = nullptr;
  closed = Take(g_camera);
}
void IVideoCameraManager::SetInstanceForTesting(IVideoCameraManager* manager) { g_camera_for_testing = manager; }

}  // namespace vantor
