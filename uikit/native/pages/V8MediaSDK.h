#pragma once
// The page's "qorMediaModule": the classroom's audio and video over the
// adapter's video object. Every method checks its arguments, calls one
// adapter operation on the renderer thread and answers at once; the
// adapter's later results come back as events broadcast to every live
// media object, each delivering to its own page.
//
// Not a delegate of the renderer: it takes no browser-process messages.

#include <cstdint>
#include <string>

#include "cef/shared/renderer/v8_script_objects.h"

namespace vantor {
class IVideoSdk;
}

namespace client {

class V8MediaSDK : public V8ScriptObject {
 public:
  static V8ObjectSet& Registry();
  explicit V8MediaSDK(std::int64_t context_id);
  ~V8MediaSDK() override;

  // The script object with its methods and its four device sub-objects.
  CefRefPtr<CefV8Value> CreateScriptObject() { return GetV8Object(); }

  // Hands one event to the media object of every context; any thread.
  static void BroadcastSDKMessage(CefRefPtr<CefProcessMessage> message);
  using V8ScriptObject::OnProcessSDKMessage;

  // The registry is the frame's; kept as named entry points.
  static void AddInstance(V8MediaSDK* object);
  static void RemoveInstance(V8MediaSDK* object);

  // The user id as the transcoding takes it: atoi's reading of the text
  // (blanks, a sign, leading digits; 0 when none) cut to its low 32 bits.
  static unsigned int TranscodingUid(const std::string& user_id);

 protected:
  void Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
            CefString& exception) override;
  void AddSubObjects(CefRefPtr<CefV8Value> object) override;
  // The channel key stays out of the call's log line and slow-call record.
  std::string CallParams(const std::string& method, const CefV8ValueList& arguments) override;

 private:
  void Dispatch(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                CefString& exception);
  // The adapter's video object, or null with one ERROR line.
  vantor::IVideoSdk* Video(const std::string& method);
  void Transcode(bool enable);
  void SetupLocalVideo(const CefV8ValueList& arguments, CefString& exception);
  void SetupRemoteVideo(const CefV8ValueList& arguments, CefString& exception);
};

}  // namespace client
