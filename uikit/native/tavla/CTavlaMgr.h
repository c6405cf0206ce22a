#pragma once
// The page's whiteboard object, bound as "qorTavlaMgr" in every trusted
// context: sixteen page methods, checked, gated by role, lesson preparation
// and the native-whiteboard flag, and timed against a 10 ms budget; eight
// event properties that take page functions; whiteboard results delivered
// to those functions inside the page's own context.
//
// Threads: page calls, Set/Get and every page-function call run on the
// renderer main thread. The ITavlaSdkCallBack operations run on the
// whiteboard library's threads or the course manager's; they only build a
// message and hand it to the script-object frame, whose posted delivery
// holds a counted reference, so the object outlives its pending deliveries
// and one already going takes none. The page functions are the frame's;
// the names stored so far are kept under a lock for those threads.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "cef/cef_v8.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "cef/shared/renderer/v8_script_objects.h"
#include "native/tavla/ITavlaSdkCallBack.h"

namespace client {

class CTavlaMgr : public V8ScriptObject, public ITavlaSdkCallBack {
 public:
  // The page's call budget: calls of this length or longer are reported.
  static constexpr std::int64_t kSlowCallMs = kSlowMs;
  static V8ObjectSet& Registry();

  CTavlaMgr(ClientAppRenderer::DelegateSet* delegates, CefRefPtr<CefBrowser> browser, std::int64_t context_id);
  ~CTavlaMgr() override;

  // The page object: the sixteen methods, this object as its user data;
  // registers with the whiteboard callback registry (the first registered
  // object starts the whiteboard library).
  CefRefPtr<CefV8Value> BuildScriptObject();

  void OnSdkResponse(const char* event, const char* data, int code) override;
  void OnGetEncodeH5(const char* first, const char* second) override;
  void OnFontTexturePosition(int type, const char* drawId, const char* text, const char* font, int size,
                             unsigned color, const int32_t rect[4]) override;
  void OnViewPort(int x, int y, int width, int height) override;

  // The role gate of the drawing methods, read afresh on every call.
  bool CanOperate();

  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                CefProcessId source, CefRefPtr<CefProcessMessage> message) override;

  using V8ScriptObject::Set;
  bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
           CefString& exception) override;

  float scale() const { return scale_.load(); }
  int scroll_start() const { return scroll_start_.load(); }

  // Forgets the event names of a released context's objects (the frame
  // drops their page functions); renderer main thread.
  static void ForgetContext(std::int64_t context_id);

 protected:
  void Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
            CefString& exception) override;

 private:
  bool HasEvent(const std::string& name);
  void SaveBlackBoard(const CefV8ValueList& arguments);

  std::atomic<int> scroll_start_{0};
  std::atomic<float> scale_{1.0f};
  std::mutex events_lock_;
  std::set<std::string> events_;  // names with a stored function
};

}  // namespace client
