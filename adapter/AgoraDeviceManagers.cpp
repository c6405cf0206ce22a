#include "AgoraDeviceManagers.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <cstring>

#include "AgoraObject.h"

namespace vantor {
namespace {

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("Agora"); }

template <typename T>
T* Query(agora_engine::InterfaceId id) {
  agora_engine::IEngine* engine = CAgoraObject::Engine();
  void* object = nullptr;
  if (!engine || engine->queryInterface(id, &object) != 0) return nullptr;
  return static_cast<T*>(object);
}

unsigned int Count(agora_engine::IDeviceCollection* devices) {
  if (!devices) return 0;
  const int count = devices->getCount();
  return count > 0 ? static_cast<unsigned int>(count) : 0;
}

bool DeviceAt(agora_engine::IDeviceCollection* devices, unsigned int index, char* name, char* id) {
  if (!devices || index >= Count(devices) || !name || !id) return false;
  return devices->getDevice(static_cast<int>(index), name, id) == 0;
}

void Release(agora_engine::IDeviceCollection* devices) {
  if (devices) devices->release();
}

std::string Current(int (agora_engine::IAudioDeviceManager::*get)(char*), agora_engine::IAudioDeviceManager* m) {
  char id[agora_engine::kDeviceTextSize] = {0};
  if (!m || (m->*get)(id) != 0) return std::string();
  id[sizeof id - 1] = 0;
  return id;
}

}  // namespace

// Microphones ---------------------------------------------------------------

CAgoraAudInputManager* CAgoraAudInputManager::Create() {
  auto* manager = Query<agora_engine::IAudioDeviceManager>(agora_engine::kAudioDeviceManager);
  if (!manager) return nullptr;
  agora_engine::IDeviceCollection* devices = manager->enumerateRecordingDevices();
  if (!devices) {
    manager->release();
    return nullptr;
  }
  return new CAgoraAudInputManager(manager, devices);
}

CAgoraAudInputManager::CAgoraAudInputManager(agora_engine::IAudioDeviceManager* manager,
                                             agora_engine::IDeviceCollection* devices)
    : manager_(manager), devices_(devices) {}

CAgoraAudInputManager::~CAgoraAudInputManager() {
  Release(devices_);
  manager_->release();
}

unsigned int CAgoraAudInputManager::GetVolume() {
  int volume = 0;
  manager_->getRecordingDeviceVolume(&volume);
  return volume > 0 ? static_cast<unsigned int>(volume) : 0;
}

bool CAgoraAudInputManager::SetVolume(unsigned int volume) {
  return manager_->setRecordingDeviceVolume(static_cast<int>(volume)) == 0;
}

unsigned int CAgoraAudInputManager::GetDeviceCount() { return Count(devices_); }

const char* CAgoraAudInputManager::GetCurDeviceID() {
  const std::string id = Current(&agora_engine::IAudioDeviceManager::getRecordingDevice, manager_);
  std::lock_guard<std::mutex> guard(lock_);
  current_ = id;
  return current_.c_str();
}

bool CAgoraAudInputManager::SetCurDevice(const char* device_id) {
  return manager_->setRecordingDevice(device_id) == 0;
}

bool CAgoraAudInputManager::GetDevice(unsigned int index, char* name, char* id) {
  return DeviceAt(devices_, index, name, id);
}

void CAgoraAudInputManager::TestAudInputDevice(bool on, int interval, int smooth) {
  std::lock_guard<std::mutex> guard(lock_);
  if (on && !testing_) {
    if (interval < 0) interval = 0;
    char json[64];
    std::snprintf(json, sizeof json, "{\"interval\":%d,\"smooth\":%d}", interval, smooth);
    if (auto* parameters = Query<agora_engine::IParameterEngine>(agora_engine::kParameterEngine)) {
      parameters->setParameter("che.audio.volume_indication", json);
      parameters->release();
    }
    LOG4CPLUS_DEBUG(Logger(), "startRecordingDeviceTest");
    manager_->startRecordingDeviceTest(interval);
  } else if (!on && testing_) {
    LOG4CPLUS_DEBUG(Logger(), "stopRecordingDeviceTest");
    manager_->stopRecordingDeviceTest();
  }
  testing_ = on;
}

bool CAgoraAudInputManager::IsTesting() {
  std::lock_guard<std::mutex> guard(lock_);
  return testing_;
}

// Speakers ------------------------------------------------------------------

CAgoraPlayoutManager* CAgoraPlayoutManager::Create() {
  auto* manager = Query<agora_engine::IAudioDeviceManager>(agora_engine::kAudioDeviceManager);
  if (!manager) return nullptr;
  agora_engine::IDeviceCollection* devices = manager->enumeratePlaybackDevices();
  if (!devices) {
    manager->release();
    return nullptr;
  }
  return new CAgoraPlayoutManager(manager, devices);
}

CAgoraPlayoutManager::CAgoraPlayoutManager(agora_engine::IAudioDeviceManager* manager,
                                           agora_engine::IDeviceCollection* devices)
    : manager_(manager), devices_(devices) {}

CAgoraPlayoutManager::~CAgoraPlayoutManager() {
  Release(devices_);
  manager_->release();
}

unsigned int CAgoraPlayoutManager::GetVolume() {
  int volume = 0;
  manager_->getPlaybackDeviceVolume(&volume);
  return volume > 0 ? static_cast<unsigned int>(volume) : 0;
}

bool CAgoraPlayoutManager::SetVolume(unsigned int volume) {
  return manager_->setPlaybackDeviceVolume(static_cast<int>(volume)) == 0;
}

unsigned int CAgoraPlayoutManager::GetDeviceCount() { return Count(devices_); }

const char* CAgoraPlayoutManager::GetCurDeviceID() {
  const std::string id = Current(&agora_engine::IAudioDeviceManager::getPlaybackDevice, manager_);
  std::lock_guard<std::mutex> guard(lock_);
  current_ = id;
  return current_.c_str();
}

bool CAgoraPlayoutManager::SetCurDevice(const char* device_id) { return manager_->setPlaybackDevice(device_id) == 0; }

bool CAgoraPlayoutManager::GetDevice(unsigned int index, char* name, char* id) {
  return DeviceAt(devices_, index, name, id);
}

void CAgoraPlayoutManager::TestPlaybackDevice(bool on, const char* sound_file, double*, bool) {
  std::lock_guard<std::mutex> guard(lock_);
  if (on && !testing_) manager_->startPlaybackDeviceTest(sound_file);
  if (!on && testing_) manager_->stopPlaybackDeviceTest();
  testing_ = on;
}

// Cameras -------------------------------------------------------------------

CAgoraCameraManager* CAgoraCameraManager::Create() {
  LOG4CPLUS_DEBUG(Logger(), "GetInstance()");
  auto* manager = Query<agora_engine::IVideoDeviceManager>(agora_engine::kVideoDeviceManager);
  if (!manager) return nullptr;
  agora_engine::IDeviceCollection* devices = manager->enumerateVideoDevices();
  if (!devices) {
    manager->release();
    return nullptr;
  }
  return new CAgoraCameraManager(manager, devices);
}

CAgoraCameraManager::CAgoraCameraManager(agora_engine::IVideoDeviceManager* manager,
                                         agora_engine::IDeviceCollection* devices)
    : manager_(manager), devices_(devices) {}

CAgoraCameraManager::~CAgoraCameraManager() {
  LOG4CPLUS_DEBUG(Logger(), "CloseInstance()");
  Release(devices_);
  manager_->release();
}

unsigned int CAgoraCameraManager::GetDeviceCount() {
  const int count = devices_ ? devices_->getCount() : 0;
  LOG4CPLUS_DEBUG(Logger(), "GetDeviceCount:" << count);
  return count > 0 ? static_cast<unsigned int>(count) : 0;
}

const char* CAgoraCameraManager::GetCurDeviceID() {
  char id[agora_engine::kDeviceTextSize] = {0};
  if (manager_->getDevice(id) != 0) id[0] = 0;
  id[sizeof id - 1] = 0;
  std::lock_guard<std::mutex> guard(lock_);
  current_ = id;
  return current_.c_str();
}

bool CAgoraCameraManager::SetCurDevice(const char* device_id) { return manager_->setDevice(device_id) == 0; }

bool CAgoraCameraManager::GetDevice(unsigned int index, char* name, char* id) {
  return DeviceAt(devices_, index, name, id);
}

int CAgoraCameraManager::TestCameraDevice(void* window, bool on) {
  std::unique_lock<std::mutex> guard(lock_);
  const bool was = testing_;
  testing_ = on;
  guard.unlock();
  if (on && !was) {
    LOG4CPLUS_DEBUG(Logger(), "LocalVideoPreview start");
    CAgoraObject::GetAgoraObject()->LocalVideoPreview(window, true);
  } else if (!on && was) {
    LOG4CPLUS_DEBUG(Logger(), "LocalVideoPreview stop");
    CAgoraObject::GetAgoraObject()->LocalVideoPreview(nullptr, false);
  }
  return 0;
}

void CAgoraCameraManager::SetTestNetworkCallBack(NetworkStateCallBack callback) {
  std::lock_guard<std::mutex> guard(lock_);
  m_pNetworkStateCallBack = callback;
}

void CAgoraCameraManager::TestNetworkState(const char*, const char*, const char*, double) {}

char* CAgoraCameraManager::GetNetworkState() { return network_state_; }

}  // namespace vantor
