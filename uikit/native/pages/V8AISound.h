#pragma once
// The page's read-aloud object "qorAISound": RealTimeSoundStart records the
// microphone at 16 kHz mono and feeds the speech engine; the engine's
// result reaches the page function stored in onAISoundResult.
//
// Threads: page calls, assignments and deliveries run on the renderer
// thread; samples come on the recorder's thread, results on the engine's.
//
// Lifetime: reference-counted; the script object's user data and posted
// deliveries hold references. A broadcast takes its reference under the
// set's mutex only while the count is above zero, and the object leaves
// the set in its destructor, so no result reaches a destroyed object.

#include <atomic>
#include <cstdint>
#include <string>

#include "MorvaAudioDeviceInterface.h"
#include "cef/cef_process_message.h"
#include "cef/cef_v8.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "cef/shared/renderer/v8_script_objects.h"
#include "native/speech/VantorAISound.h"

namespace client {

// On the common script-object frame: its handler, Set over the one event
// name, the timed Execute and the delivery are the frame's.
class V8AISound : public V8ScriptObject, public morva_media_kit::MorvaAudioRecordCallback {
 public:
  static V8ObjectSet& Registry();

  V8AISound(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id);
  ~V8AISound() override;

  int32_t OnAudioRecordData(const void* samples, size_t samplesPerChannel, size_t bytesPerSampleFrame,
                            size_t channels, uint32_t sampleRate, uint32_t delayMs) override;

  // The script object the window keeps as "qorAISound".
  CefRefPtr<CefV8Value> CreateObject() { return GetV8Object(); }

  // The result text without data, to this object's page at once.
  void SendResult(int code, int kind);
  // Stops and destroys the recorder, then deletes the engine.
  void ReleaseEngine();

  // Compact JSON: {"ai_se_type":kind,"commit_text":text}.
  static std::string BuildAISoundStartConfig(int kind, const std::string& text);
  // Compact JSON with sorted keys and a final newline; "data" only when
  // `data` parses.
  static std::string BuildAISoundResultJson(int code, int modeType, const std::string& data);
  // Hands the message to every live object.
  static void BroadcastAISoundMessage(CefRefPtr<CefProcessMessage> message);
  // Stops the recording of a released context's objects (the frame drops
  // their page functions).
  static void ForgetContext(std::int64_t context_id);
  // Tests: what makes the microphone recorder (null restores the kit's).
  using RecorderFactory = morva_media_kit::MorvaAudioDeviceInterface* (*)();
  static void SetRecorderFactoryForTesting(RecorderFactory factory);

 protected:
  void Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
            CefString& exception) override;

 private:
  void Start(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception);

  std::atomic<morva_media_kit::MorvaAudioDeviceInterface*> recorder_{nullptr};
  std::atomic<vantor_ai_sound::IVantorAISound*> engine_{nullptr};
};

// The engine's result function.
int evaluateResultCallBack(int type, const void* data, int length);

}  // namespace client
