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
// message and post it, and the posted task holds a reference to the object,
// so the object outlives its pending deliveries. The event map is locked
// only for a lookup or a store, never while a page function runs.

#include <log4cplus/logger.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "cef/cef_v8.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/tavla/ITavlaSdkCallBack.h"

namespace client {

class CTavlaMgr : public ITavlaSdkCallBack,
                  public CefV8Accessor,
                  public CefV8Interceptor,
                  public ClientAppRenderer::Delegate {
 public:
  // The page's call budget: calls of this length or longer are reported.
  static constexpr std::int64_t kSlowCallMs = 10;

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

  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception);
  // The role gate of the drawing methods, read afresh on every call.
  bool CanOperate();
  // Delivers an event message to the page function; any thread.
  void OnProcessSDKMessage(CefRefPtr<CefProcessMessage> message);

  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                CefProcessId source, CefRefPtr<CefProcessMessage> message) override;

  bool Get(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
           CefString& exception) override;
  bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
           CefString& exception) override;
  bool Get(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval, CefString& exception) override;
  bool Set(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value, CefString& exception) override;

  float scale() const { return scale_.load(); }
  int scroll_start() const { return scroll_start_.load(); }
  std::int64_t context_id() const { return context_id_; }

  // Lets go of the page functions of the objects of a released context
  // (they hold the context's script); renderer main thread.
  static void ForgetContext(std::int64_t context_id);

 private:
  bool HasEvent(const std::string& name);
  void SaveBlackBoard(const CefV8ValueList& arguments);

  std::atomic<int> scroll_start_{0};
  std::atomic<float> scale_{1.0f};
  log4cplus::Logger logger_;
  const std::int64_t context_id_;
  std::mutex events_lock_;
  std::map<std::string, CefRefPtr<CefV8Value>> events_;
  IMPLEMENT_REFCOUNTING(CTavlaMgr);
};

// The page methods' handler: every call goes to its CTavlaMgr, which the
// page object keeps alive as its user data.
class CTavlaMgrHandler : public CefV8Handler {
 public:
  explicit CTavlaMgrHandler(CTavlaMgr* manager);
  ~CTavlaMgrHandler() override;
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  log4cplus::Logger logger_;
  CTavlaMgr* manager_;
  IMPLEMENT_REFCOUNTING(CTavlaMgrHandler);
};

}  // namespace client
