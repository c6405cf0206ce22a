#pragma once
// The renderer side: its main thread, the browsers it shows, their frames
// and script contexts, and the events it gives the render-process handler.
//
// Pages run in WebKit's web processes: the renderer side of an application
// runs there, in a web extension that the layer loads into every web
// process (see cef_app.h, QorCefRendererMain). Its main thread is the web
// process's main thread; the layer raises the handler's events there as
// WebKit reports pages, frames and their script contexts:
//   - OnBrowserCreated when a page is made, OnBrowserDestroyed when it goes;
//   - OnContextCreated for every new document of every frame (WebKit's
//     "window-object-cleared"), with the frame's own script context;
//   - OnContextReleased, which WebKit does not report, is raised by the
//     nearest stand-ins: before the next document's context of the same
//     frame, when the frame itself goes (the iframe is removed, the page
//     closes) and when the page goes; a web process that dies releases
//     nothing, it is simply gone;
//   - OnFocusedNodeChanged from the page's own focus events;
//   - OnProcessMessageReceived for each message the browser sends.
// Frame identifiers are the web process's own.
//
// The same core can be hosted in the calling process without a page engine
// (unit tests, tools): the thread that calls StartRenderer becomes the
// renderer main thread, frames get bare script contexts, and the driver
// calls below, made on that thread, raise the events.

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
// Destroys every browser (their contexts first), collects what their
// pages' script values held, and unbinds the thread: nothing of this
// renderer is destroyed later, under another.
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
// A frame with a bare script context (no document): the browser's main
// frame when it has none yet, else a sub-frame; OnContextCreated follows.
CEF_EXPORT CefRefPtr<CefFrame> RendererAddFrame(CefRefPtr<CefBrowser> browser, const CefString& name,
                                                const CefString& url);
// Frames of the browser with a live context, main frame first.
CEF_EXPORT std::vector<CefRefPtr<CefFrame>> RendererFrames(CefRefPtr<CefBrowser> browser);
CEF_EXPORT CefRefPtr<CefV8Context> RendererFrameContext(CefRefPtr<CefFrame> frame);
// Removes a sub-frame from its page (its context is released first).
CEF_EXPORT bool RendererRemoveFrame(CefRefPtr<CefBrowser> browser, const CefString& frame_name);
CEF_EXPORT void RendererDestroyBrowser(CefRefPtr<CefBrowser> browser);
// Focus moves to a node of the main frame; an empty name means no node.
CEF_EXPORT void RendererFocusNode(CefRefPtr<CefBrowser> browser, const CefString& node_name, bool editable);
// A message from the browser process; whether the handler consumed it.
CEF_EXPORT bool RendererDeliverMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message);

}  // namespace qor::cef
