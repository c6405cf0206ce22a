#pragma once
// The adapter's microphone, speaker and camera managers. The kit calls them
// through their virtual tables, so the order of the operations is binding.
// Name and id buffers of GetDevice hold 512 bytes.
//
// The kit calls them on its renderer thread and at class entry on the SDK's
// response thread; each manager serialises its own state.

#include <atomic>

#include "KelvaneExport.h"

namespace vantor {

class KELVANE_API IAudioInputManager {
 protected:
  virtual ~IAudioInputManager();

 public:
  virtual unsigned int GetVolume() = 0;
  // 0..255.
  virtual bool SetVolume(unsigned int volume) = 0;
  virtual unsigned int GetDeviceCount() = 0;
  virtual const char* GetCurDeviceID() = 0;
  virtual bool SetCurDevice(const char* device_id) = 0;
  virtual bool GetDevice(unsigned int index, char* name, char* id) = 0;
  virtual void TestAudInputDevice(bool on, int interval, int smooth) = 0;

  // The selected back-end's manager, made on first use and stored in
  // m_pIAudioInputManager; another type leaves the stored one.
  static IAudioInputManager* GetInstance();
  static void CloseInstance();
  // Tests: the manager GetInstance returns (null restores the back-end's).
  static void SetInstanceForTesting(IAudioInputManager* manager);

  static std::atomic<IAudioInputManager*> m_pIAudioInputManager;
};

class KELVANE_API IAudioPlayoutManager {
 protected:
  // Callers never delete a manager.
  ~IAudioPlayoutManager() = default;

 public:
  virtual unsigned int GetVolume() = 0;
  virtual bool SetVolume(unsigned int volume) = 0;
  virtual unsigned int GetDeviceCount() = 0;
  virtual const char* GetCurDeviceID() = 0;
  // A device found also moves the media kit's shared audio output.
  virtual bool SetCurDevice(const char* device_id) = 0;
  virtual bool GetDevice(unsigned int index, char* name, char* id) = 0;
  virtual void TestPlaybackDevice(bool on, const char* sound_file, double* volume, bool loop) = 0;

  // The selected back-end's manager; null for any other type.
  static IAudioPlayoutManager* GetInstance();
  static void CloseInstance();
  static void SetInstanceForTesting(IAudioPlayoutManager* manager);
};

class KELVANE_API IVideoCameraManager {
 public:
  // Receives the JSON text of a network test.
  using NetworkStateCallBack = void (*)(const char* json);

  virtual unsigned int GetDeviceCount() = 0;
  virtual const char* GetCurDeviceID() = 0;
  // An empty id deselects the camera.
  virtual bool SetCurDevice(const char* device_id) = 0;
  virtual bool GetDevice(unsigned int index, char* name, char* id) = 0;
  virtual int TestCameraDevice(void* window, bool on) = 0;
  virtual void SetTestNetworkCallBack(NetworkStateCallBack callback) = 0;
  virtual void TestNetworkState(const char* token, const char* user_name, const char* app_id, double value) = 0;
  virtual char* GetNetworkState() = 0;
  virtual int SetCaptureSource(int kind, const char* path);

  static IVideoCameraManager* GetInstance();
  static void CloseInstance();
  static void SetInstanceForTesting(IVideoCameraManager* manager);

  static std::atomic<IVideoCameraManager*> m_pIVideoCameraManager;

 protected:
  IVideoCameraManager() = default;
  IVideoCameraManager(const IVideoCameraManager&) = default;
  IVideoCameraManager& operator=(const IVideoCameraManager&) = default;
  ~IVideoCameraManager() = default;

  NetworkStateCallBack m_pNetworkStateCallBack = nullptr;
};

}  // namespace vantor
