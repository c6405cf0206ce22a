#pragma once
// The adapter's microphone, speaker and camera managers, as far as the kit
// uses them yet: the device lists and the selected device; the microphone's
// volume (0..255). Name and id buffers of GetDevice hold 512 bytes.
//
// The kit calls them on its renderer thread and at class entry on the SDK's
// response thread; each manager serialises its own state.

namespace vantor {

class IAudioInputManager {
 public:
  virtual bool SetVolume(unsigned int volume) = 0;
  virtual unsigned int GetDeviceCount() = 0;
  virtual const char* GetCurDeviceID() = 0;
  virtual bool SetCurDevice(const char* device_id) = 0;
  virtual bool GetDevice(unsigned int index, char* name, char* id) = 0;

  // The selected back-end's manager, made on first use; null when the
  // back-end has none.
  static IAudioInputManager* GetInstance();
  // Tests: the manager GetInstance returns (null restores the back-end's).
  static void SetInstanceForTesting(IAudioInputManager* manager);

 protected:
  virtual ~IAudioInputManager() = default;
};

class IAudioPlayoutManager {
 public:
  virtual unsigned int GetDeviceCount() = 0;
  virtual const char* GetCurDeviceID() = 0;
  // A device found also moves the media kit's shared audio output.
  virtual bool SetCurDevice(const char* device_id) = 0;
  virtual bool GetDevice(unsigned int index, char* name, char* id) = 0;

  static IAudioPlayoutManager* GetInstance();
  static void SetInstanceForTesting(IAudioPlayoutManager* manager);

 protected:
  virtual ~IAudioPlayoutManager() = default;
};

class IVideoCameraManager {
 public:
  virtual unsigned int GetDeviceCount() = 0;
  virtual const char* GetCurDeviceID() = 0;
  // An empty id deselects the camera (true).
  virtual bool SetCurDevice(const char* device_id) = 0;
  virtual bool GetDevice(unsigned int index, char* name, char* id) = 0;

  static IVideoCameraManager* GetInstance();
  static void SetInstanceForTesting(IVideoCameraManager* manager);

 protected:
  virtual ~IVideoCameraManager() = default;
};

}  // namespace vantor
