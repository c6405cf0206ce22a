#pragma once
// The renderer core's objects, shared by the core and the web extension
// that drives it inside WebKit's web processes. Renderer main thread only.

#include <functional>
#include <string>
#include <vector>

#include "cef/cef_renderer.h"

namespace qor::cef {

class RendererFrame;

// What the core asks of the page engine that shows a browser's frames.
class RendererEngine {
 public:
  virtual ~RendererEngine() = default;
  virtual bool SendToBrowser(CefRefPtr<CefProcessMessage> message) = 0;
  virtual void LoadURL(const std::string& url) = 0;
  virtual void LoadString(RendererFrame* frame, const std::string& html, const std::string& url) = 0;
  // The frame leaves its page (its context is released by the core).
  virtual void RemoveFrame(RendererFrame* frame) = 0;
};

class RendererBrowser;

class CEF_EXPORT RendererFrame : public CefFrame {
 public:
  // An id of 0 takes the next one of the process.
  RendererFrame(RendererBrowser* browser, bool main, CefString name, CefString url, long long id = 0);

  bool IsMain() override { return main_; }
  CefString GetName() override { return name_; }
  long long GetIdentifier() override { return id_; }
  CefString GetURL() override { return url_; }
  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  void LoadString(const CefString& html, const CefString& url) override;

  void set_url(const CefString& url) { url_ = url; }
  void set_name(const CefString& name) { name_ = name; }
  void Detach() { browser_ = nullptr; }
  CefRefPtr<CefV8Context> context;
  // The engine's own object of the frame, not owned.
  void* engine_frame = nullptr;

 private:
  RendererBrowser* browser_;  // cleared when the browser goes
  bool main_;
  CefString name_;
  CefString url_;
  long long id_;
  IMPLEMENT_REFCOUNTING(RendererFrame);
};

class CEF_EXPORT RendererBrowser : public CefBrowser {
 public:
  RendererBrowser(int id, bool popup);
  int GetIdentifier() override { return id_; }
  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  bool IsPopup() override { return popup_; }
  bool IsLoading() override { return false; }
  bool CanGoBack() override { return false; }
  bool CanGoForward() override { return false; }
  void GoBack() override {}
  void GoForward() override {}
  void Reload() override {}
  void StopLoad() override {}
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

  RendererEngine* engine() const { return engine_; }
  void set_engine(RendererEngine* engine) { engine_ = engine; }
  void set_popup(bool popup) { popup_ = popup; }
  // Frames with a live context, main frame first, then in creation order.
  std::vector<CefRefPtr<RendererFrame>> LiveFrames() const;
  CefRefPtr<RendererFrame> FindFrame(long long id) const;
  CefRefPtr<RendererFrame> FindFrameByName(const CefString& name) const;

  CefRefPtr<RendererFrame> main_;
  std::vector<CefRefPtr<RendererFrame>> subframes_;
  bool closed_ = false;

 private:
  int id_;
  bool popup_;
  RendererEngine* engine_ = nullptr;
  CefRefPtr<RendererFrame> empty_main_;
  IMPLEMENT_REFCOUNTING(RendererBrowser);
};

CEF_EXPORT CefRefPtr<RendererBrowser> CreateRendererBrowser(int browser_id, bool is_popup, RendererEngine* engine);
CEF_EXPORT CefRefPtr<RendererBrowser> FindRendererBrowser(int browser_id);
CEF_EXPORT RendererBrowser* AsRendererBrowser(CefRefPtr<CefBrowser> browser);
// A frame's new document with its context: the frame's old context (if
// any) is released first, then OnContextCreated.
CEF_EXPORT CefRefPtr<RendererFrame> AttachFrame(RendererBrowser* browser, long long id, bool main, const CefString& name,
                                     const CefString& url,
                                     const std::function<CefRefPtr<CefV8Context>(RendererFrame*)>& make_context,
                                     void* engine_frame);
CEF_EXPORT void ReleaseFrameContext(RendererBrowser* browser, RendererFrame* frame);
// The frame is gone: its context is released and it leaves the browser.
CEF_EXPORT void DetachFrame(RendererBrowser* browser, RendererFrame* frame);
CEF_EXPORT void RunScript(RendererBrowser* browser, RendererFrame* frame, const std::string& code, const std::string& url,
               int start_line);
CEF_EXPORT void RendererFocusChanged(RendererBrowser* browser, const CefString& node_name, bool editable);
CEF_EXPORT CefRefPtr<CefRenderProcessHandler> RendererHandler();
// Called on each task post, from the posting thread.
CEF_EXPORT void SetRendererWakeup(std::function<void()> wakeup);
CEF_EXPORT bool HasRendererTasks();

// A script context over a frame's own engine context (JSGlobalContextRef);
// released with ReleaseV8Context.
CEF_EXPORT CefRefPtr<CefV8Context> WrapV8Context(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      const void* global_context);
// Values made outside a context belong to this engine context group (the
// web process's one VM) from now on.
CEF_EXPORT void SetV8ContextGroup(const void* context_group);

// Inside a web process the layer's extension is bound: a renderer
// application given to CefExecuteProcess is kept for it.
CEF_EXPORT bool InWebProcess();
CEF_EXPORT void SetInWebProcess();
CEF_EXPORT void SetWebProcessApplication(CefRefPtr<CefApp> application);
CEF_EXPORT CefRefPtr<CefApp> WebProcessApplication();

}  // namespace qor::cef
