#pragma once
// The renderer side: its main thread, the browsers it shows, their frames
// and script contexts, and the events it gives the render-process handler.
//
// A renderer sub-process ("--type=renderer") runs its main thread in
// CefExecuteProcess and is driven by the browser over its channel. The
// same renderer can be hosted in the calling process (tests, tools): the
// thread that calls StartRenderer becomes the renderer main thread, and
// the driver calls below, made on that thread, raise its events.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cef/cef_task.h"
#include "cef/cef_v8.h"

class CEF_EXPORT CefDOMNode : public virtual CefBaseRefCounted {
 public:
  virtual CefString GetName() = 0;
  virtual bool IsEditable() = 0;
};


namespace qor::cef {

// Messages a renderer's browser sends to the browser process reach the
// sink, on the renderer main thread.
using RendererMessageSink = std::function<void(int browser_id, CefRefPtr<CefProcessMessage>)>;

// Makes the calling thread the renderer main thread, takes the
// application's render-process handler and raises OnRenderThreadCreated
// and OnWebKitInitialized.
CEF_EXPORT void StartRenderer(CefRefPtr<CefApp> application, RendererMessageSink sink);
// Destroys every browser (their contexts first) and unbinds the thread.
CEF_EXPORT void StopRenderer();
CEF_EXPORT bool PostRendererTask(CefRefPtr<CefTask> task);
CEF_EXPORT bool OnRendererThread();
// Runs the pending renderer tasks, waiting up to wait_ms for the first;
// the number run.
CEF_EXPORT size_t RunRendererTasks(int wait_ms);

// A browser of the renderer (OnBrowserCreated); its main frame is empty
// until a page loads.
CEF_EXPORT CefRefPtr<CefBrowser> RendererCreateBrowser(int browser_id, bool is_popup);
CEF_EXPORT CefRefPtr<CefBrowser> RendererGetBrowser(int browser_id);
// Loads the URL into the main frame: file, qorfile (a local path) and
// http/https. The old frames' contexts are released first; then the main
// frame's context is created, its scripts (inline and src) run in document
// order, and each iframe gets a frame and a context of its own with its
// "name" and URL, its own page loaded the same way. False when the page
// could not be fetched (the frame stays empty).
CEF_EXPORT bool RendererLoadURL(CefRefPtr<CefBrowser> browser, const CefString& url);
CEF_EXPORT bool RendererLoadString(CefRefPtr<CefBrowser> browser, const CefString& html, const CefString& url);
// Frames of the browser with a live context, main frame first.
CEF_EXPORT std::vector<CefRefPtr<CefFrame>> RendererFrames(CefRefPtr<CefBrowser> browser);
CEF_EXPORT CefRefPtr<CefV8Context> RendererFrameContext(CefRefPtr<CefFrame> frame);
// Removes a sub-frame (its context is released).
CEF_EXPORT bool RendererRemoveFrame(CefRefPtr<CefBrowser> browser, const CefString& frame_name);
CEF_EXPORT void RendererDestroyBrowser(CefRefPtr<CefBrowser> browser);
// Focus moves to a node of the main frame; an empty name means no node.
CEF_EXPORT void RendererFocusNode(CefRefPtr<CefBrowser> browser, const CefString& node_name, bool editable);
// A message from the browser process; whether the handler consumed it.
CEF_EXPORT bool RendererDeliverMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message);

// Serves a renderer sub-process's channel on the calling thread, which
// becomes the renderer main thread, until the browser closes it.
CEF_EXPORT int ServeRendererChannel(int fd, CefRefPtr<CefApp> application);

// Browser side of one renderer sub-process, started from the sub-process
// executable with "--type=renderer"; ends it when destroyed.
class CEF_EXPORT RendererHost {
 public:
  // Messages the renderer's browsers send, on the host's reader thread.
  using MessageHandler = std::function<void(int browser_id, CefRefPtr<CefProcessMessage>)>;
  // The renderer ended on its own (a crash, a kill, a failure exit code),
  // on the host's reader thread; not called for a clean exit or once the
  // host is being destroyed.
  using ExitHandler = std::function<void(cef_termination_status_t)>;
  // The renderer's requests for resources of schemes other than file, http
  // and https are answered by the handler factories registered in the
  // calling process (CefRegisterSchemeHandlerFactory).
  static std::unique_ptr<RendererHost> Launch(const std::string& executable,
                                              const std::vector<std::string>& extra_args, MessageHandler on_message,
                                              ExitHandler on_exit = nullptr);
  ~RendererHost();

  bool CreateBrowser(int browser_id, bool is_popup);
  bool LoadURL(int browser_id, const std::string& url);
  bool LoadString(int browser_id, const std::string& html, const std::string& url);
  // Runs the code in the browser's main frame.
  bool ExecuteJavaScript(int browser_id, const std::string& code, const std::string& script_url);
  bool SendProcessMessage(int browser_id, CefRefPtr<CefProcessMessage> message);
  bool RemoveFrame(int browser_id, const std::string& frame_name);
  bool FocusNode(int browser_id, const std::string& node_name, bool editable);
  bool DestroyBrowser(int browser_id);
  // Test driver: the JSON of the expression in the browser's n-th frame
  // (main frame first), after every command sent before it.
  std::string Evaluate(int browser_id, int frame_index, const std::string& expression,
                       std::chrono::milliseconds limit);
  int ProcessId() const;

 private:
  RendererHost();
  bool Send(CefRefPtr<CefListValue> command);
  struct State;
  std::unique_ptr<State> state_;
};

// The browser process's renderer: started from the settings' sub-process
// executable with the first browser, when that names an executable file;
// every browser of the process is shown there, under its own identifier.
// Null when none runs; tests drive it through this.
CEF_EXPORT std::shared_ptr<RendererHost> BrowserRenderer();
// Ends the browser process's renderer (CefShutdown does this too).
CEF_EXPORT void StopBrowserRenderer();

}  // namespace qor::cef
