#pragma once
// The outside engine's device managers (back-end type 0). Each exists only
// over an engine whose device interfaces answer.

#include <mutex>
#include <string>

#include "IDeviceManagers.h"
#include "agora/AgoraEngine.h"

namespace vantor {

class CAgoraAudInputManager final : public IAudioInputManager {
 public:
  // Null without an engine or when its recording devices cannot be listed.
  static CAgoraAudInputManager* Create();
  ~CAgoraAudInputManager() override;

  unsigned int GetVolume() override;
  bool SetVolume(unsigned int volume) override;
  unsigned int GetDeviceCount() override;
  const char* GetCurDeviceID() override;
  bool SetCurDevice(const char* device_id) override;
  bool GetDevice(unsigned int index, char* name, char* id) override;
  void TestAudInputDevice(bool on, int interval, int smooth) override;
  virtual bool IsTesting();

 private:
  CAgoraAudInputManager(agora_engine::IAudioDeviceManager* manager, agora_engine::IDeviceCollection* devices);
  std::mutex lock_;
  agora_engine::IAudioDeviceManager* manager_;
  agora_engine::IDeviceCollection* devices_;
  std::string current_;  // guarded by lock_
  bool testing_ = false;  // guarded by lock_
};

class CAgoraPlayoutManager final : public IAudioPlayoutManager {
 public:
  static CAgoraPlayoutManager* Create();
  ~CAgoraPlayoutManager();

  unsigned int GetVolume() override;
  bool SetVolume(unsigned int volume) override;
  unsigned int GetDeviceCount() override;
  const char* GetCurDeviceID() override;
  bool SetCurDevice(const char* device_id) override;
  bool GetDevice(unsigned int index, char* name, char* id) override;
  void TestPlaybackDevice(bool on, const char* sound_file, double* volume, bool loop) override;

 private:
  CAgoraPlayoutManager(agora_engine::IAudioDeviceManager* manager, agora_engine::IDeviceCollection* devices);
  std::mutex lock_;
  agora_engine::IAudioDeviceManager* manager_;
  agora_engine::IDeviceCollection* devices_;
  std::string current_;  // guarded by lock_
  bool testing_ = false;  // guarded by lock_
};

class CAgoraCameraManager final : public IVideoCameraManager {
 public:
  static CAgoraCameraManager* Create();
  ~CAgoraCameraManager();

  unsigned int GetDeviceCount() override;
  const char* GetCurDeviceID() override;
  bool SetCurDevice(const char* device_id) override;
  bool GetDevice(unsigned int index, char* name, char* id) override;
  int TestCameraDevice(void* window, bool on) override;
  void SetTestNetworkCallBack(NetworkStateCallBack callback) override;
  void TestNetworkState(const char* token, const char* user_name, const char* app_id, double value) override;
  // The engine has no network test: "{\"state\":0}" (the page parses it).
  char* GetNetworkState() override;

 private:
  CAgoraCameraManager(agora_engine::IVideoDeviceManager* manager, agora_engine::IDeviceCollection* devices);
  std::mutex lock_;
  agora_engine::IVideoDeviceManager* manager_;
  agora_engine::IDeviceCollection* devices_;
  std::string current_;  // guarded by lock_
  bool testing_ = false;  // guarded by lock_
  char network_state_[16] = "{\"state\":0}";
};

}  // namespace vantor
