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

#include <log4cplus/logger.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "MorvaAudioDeviceInterface.h"
#include "cef/cef_process_message.h"
#include "cef/cef_v8.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/VantorAISound.h"

namespace client {

class V8AISound : public CefV8Accessor,
                  public CefV8Interceptor,
                  public ClientAppRenderer::Delegate,
                  public morva_media_kit::MorvaAudioRecordCallback {
 public:
  V8AISound(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id);
  ~V8AISound() override;
  V8AISound(const V8AISound&) = delete;
  V8AISound& operator=(const V8AISound&) = delete;

  int32_t OnAudioRecordData(const void* samples, size_t samplesPerChannel, size_t bytesPerSampleFrame,
                            size_t channels, uint32_t sampleRate, uint32_t delayMs) override;
  // One page call; false for a name that is not a method.
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception);

  // The script object the window keeps as "qorAISound".
  CefRefPtr<CefV8Value> CreateObject();

  bool Get(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
           CefString& exception) override;
  bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
           CefString& exception) override;
  bool Get(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval, CefString& exception) override;
  bool Set(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value, CefString& exception) override;

  // Any thread: moves to the renderer thread, then calls the page.
  void OnProcessSDKMessage(CefRefPtr<CefProcessMessage> message);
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
  static void AddLiveAISound(V8AISound* sound);
  // Drops the page functions of a released context's objects, which would
  // otherwise keep that context's script, and so the object, alive; stops
  // their recording.
  static void ForgetContext(std::int64_t context_id);
  // Tests: what makes the microphone recorder (null restores the kit's).
  using RecorderFactory = morva_media_kit::MorvaAudioDeviceInterface* (*)();
  static void SetRecorderFactoryForTesting(RecorderFactory factory);

  std::int64_t context_id() const { return context_id_; }

  IMPLEMENT_REFCOUNTING(V8AISound);

 private:
  bool Start(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception);
  void SlowCallCheck(const std::string& method, const std::string& params, std::int64_t start_ns, int line);

  std::int64_t context_id_;
  std::map<std::string, CefRefPtr<CefV8Value>> callbacks_;
  std::atomic<morva_media_kit::MorvaAudioDeviceInterface*> recorder_{nullptr};
  std::atomic<vantor_ai_sound::IVantorAISound*> engine_{nullptr};
  log4cplus::Logger logger_;
};

class V8AISoundHandler : public CefV8Handler {
 public:
  explicit V8AISoundHandler(V8AISound* sound);
  ~V8AISoundHandler() override;
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  V8AISound* sound_;
  log4cplus::Logger logger_;
  IMPLEMENT_REFCOUNTING(V8AISoundHandler);
};

// The engine's result function.
int evaluateResultCallBack(int type, const void* data, int length);

}  // namespace client
