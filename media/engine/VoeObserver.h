// The voice engine observer of QuvMedia_set_voe_cb: turns the engine's
// error reports into calls of the application's callback with the id it
// stored (the channel is not passed on). One per process, made by the first
// QuvMedia_set_voe_cb and deleted by QuvMedia_uninit_audio after the
// engine is gone.
#pragma once

#include <mutex>

#include "webrtc/channel_callbacks.h"

extern "C" {
typedef void (*QuvMediaVoeCallback)(int id, int error_code);
}

class VoeObserver : public vantor_rtc::VoiceEngineObserver {
 public:
  // Replaces both.
  void Set(int id, QuvMediaVoeCallback callback);
  // On the engine thread that met the error.
  void OnEngineError(int channel, int errorCode);
  void CallbackOnError(int channel, int errorCode) override { OnEngineError(channel, errorCode); }
  ~VoeObserver() override = default;

  // The process's observer: made on first use, deleted by Delete.
  static VoeObserver* Get(bool create);
  static void Delete();

 private:
  std::mutex lock_;
  int id_ = 0;
  QuvMediaVoeCallback callback_ = nullptr;
};
