#pragma once
// The page's native-control object "qorNativeModule": the hosting window's
// minimise, maximise, restore, drag and close (argument-less messages to the
// browser process; a classroom is left before its window closes), the
// remembered window state, whether a classroom or the device check is open
// in this renderer process, versions and machine figures, feedback
// telemetry, small settings per main class and per user, screenshots and
// the upload of the kit's logs. Events: "onSaveScreenShot",
// "OnUploadUikitLogProgess" and "onNetStateChangeNtf".
//
// Threads: the page's calls, Set and the browser's messages run on the
// renderer thread. NativeResponse runs on the log upload's thread and
// onErrorResult on a screenshot's thread; both only hand their event to
// each live instance, which posts it to the renderer thread. A screenshot
// thread is detached: nothing waits for it.

#include <cstdint>

#include "cef/shared/renderer/v8_script_objects.h"
#include "native/devices/ScreenCapture.h"

namespace client {

class V8NativeControl : public V8ScriptObject {
 public:
  // Every live instance; an instance is in it from the building of its
  // script object until its destruction begins.
  static V8ObjectSet& Registry();

  // The browser is not kept: each call takes the browser of the calling
  // context.
  V8NativeControl(ClientAppRenderer::DelegateSet* delegates, CefRefPtr<CefBrowser> browser,
                  std::int64_t context_id);

  // The log upload's report sink: (name, JSON text, code) to every page
  // function stored under the name. A null name does nothing; a null JSON
  // is the empty text.
  static void NativeResponse(const char* name, const char* json, int code);
  // A screenshot's end: "onSaveScreenShot" with 1 (success) or 0 to every
  // page, and the screenshot telemetry.
  static void onErrorResult(screen_capture::ErrorCode code);

  // "onNetStateChangeNtf" from the browser process to the stored function;
  // without one the message stays for the delegates after this one.
  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                CefProcessId source, CefRefPtr<CefProcessMessage> message) override;

 protected:
  void Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
            CefString& exception) override;

 private:
  void SendToBrowser(const std::string& name);
  void CloseWindow();
};

// The handler of the page's calls is the frame's, named for this object in
// its log lines.
using V8NativeControlHandler = V8ScriptObjectHandler;

}  // namespace client
