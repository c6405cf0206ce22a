#pragma once
// Browsers, their frames and hosts, and the client interfaces through which
// the framework reports a browser's events.
//
// A browser is created asynchronously on the UI thread (CreateBrowser posts
// the work): its host window is made as a child of the window info's
// parent, then the life-span handler's OnAfterCreated runs, then the start
// URL loads (address change, loading state, load end or load error). A
// close asks the client (DoClose); when the client does not take it over,
// the framework sends WM_CLOSE to the top-level window, whose destruction
// destroys the host window; OnBeforeClose follows as a UI task.
//
// Every event also comes from tests through the qor::cef test calls below.

#include <functional>
#include <vector>

#include "cef/cef_app.h"
#include "cef/cef_process_message.h"
#include "cef/cef_types.h"
#include "win32/window.h"

class CefBrowser;
class CefBrowserHost;
class CefClient;
class CefRequestContext;

// Per-browser settings.
struct CefBrowserSettings {
  int windowless_frame_rate = 0;
  cef_color_t background_color = 0;
};

// Where a browser's window goes.
class CEF_EXPORT CefWindowInfo {
 public:
  void SetAsChild(HWND parent, RECT rect) {
    style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE;
    parent_window = parent;
    x = rect.left;
    y = rect.top;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
  }
  void SetAsPopup(HWND parent, const CefString& name) {
    style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE;
    parent_window = parent;
    window_name = name;
    x = y = width = height = CW_USEDEFAULT;
  }
  DWORD ex_style = 0;
  CefString window_name;
  DWORD style = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  HWND parent_window = nullptr;
  HMENU menu = nullptr;
  bool windowless_rendering_enabled = false;
  HWND window = nullptr;
};

class CEF_EXPORT CefFrame : public virtual CefBaseRefCounted {
 public:
  virtual bool IsMain() = 0;
  virtual CefString GetName() = 0;
  virtual long long GetIdentifier() = 0;
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Navigates the frame; the load's events follow as UI tasks.
  virtual void LoadURL(const CefString& url) = 0;
  virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) = 0;
};

class CEF_EXPORT CefBrowser : public virtual CefBaseRefCounted {
 public:
  virtual int GetIdentifier() = 0;
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual bool IsPopup() = 0;
  virtual bool IsLoading() = 0;
  virtual bool CanGoBack() = 0;
  virtual bool CanGoForward() = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual void Reload() = 0;
  virtual void StopLoad() = 0;
  // Queues the message for the browser's process; false when it cannot go.
  virtual bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) = 0;
};

enum cef_termination_status_t {
  TS_ABNORMAL_TERMINATION,
  TS_PROCESS_WAS_KILLED,
  TS_PROCESS_CRASHED,
  TS_PROCESS_OOM,
};

enum cef_state_t { STATE_DEFAULT, STATE_ENABLED, STATE_DISABLED };

class CEF_EXPORT CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> /*browser*/) {}
  // True when the client closes the window itself.
  virtual bool DoClose(CefRefPtr<CefBrowser> /*browser*/) { return false; }
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> /*browser*/) {}
};

class CEF_EXPORT CefDisplayHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnAddressChange(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                               const CefString& /*url*/) {}
  virtual void OnTitleChange(CefRefPtr<CefBrowser> /*browser*/, const CefString& /*title*/) {}
};

class CEF_EXPORT CefLoadHandler : public virtual CefBaseRefCounted {
 public:
  enum ErrorCode { ERR_NONE = 0, ERR_ABORTED = -3, ERR_FILE_NOT_FOUND = -6 };
  virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> /*browser*/, bool /*is_loading*/, bool /*can_go_back*/,
                                    bool /*can_go_forward*/) {}
  virtual void OnLoadStart(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/) {}
  virtual void OnLoadEnd(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/, int /*http_status*/) {}
  virtual void OnLoadError(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/, int /*error_code*/,
                           const CefString& /*error_text*/, const CefString& /*failed_url*/) {}
};

class CEF_EXPORT CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> /*browser*/, cef_termination_status_t /*status*/) {}
  virtual void OnPluginCrashed(CefRefPtr<CefBrowser> /*browser*/, const CefString& /*plugin_path*/) {}
};

class CEF_EXPORT CefClient : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
  virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
  // A message from the browser's renderer; true when handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> /*browser*/, CefProcessId /*source*/,
                                        CefRefPtr<CefProcessMessage> /*message*/) {
    return false;
  }
};

class CEF_EXPORT CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  // Asynchronous; false when the UI thread does not run.
  static bool CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client, const CefString& url,
                            const CefBrowserSettings& settings, CefRefPtr<CefRequestContext> request_context);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual void CloseBrowser(bool force_close) = 0;
  virtual HWND GetWindowHandle() = 0;
  virtual CefRefPtr<CefClient> GetClient() = 0;
  virtual CefRefPtr<CefRequestContext> GetRequestContext() = 0;
  virtual void SetFocus(bool focus) = 0;
  virtual void NotifyMoveOrResizeStarted() = 0;
  virtual void SetAccessibilityState(cef_state_t state) = 0;
};

// True while the system's modal loop runs (menus).
CEF_EXPORT void CefSetOSModalLoop(bool os_modal_loop);

namespace qor::cef {

// Host windows of browsers have this class.
inline constexpr char kBrowserWindowClass[] = "CefBrowserWindow";

// Every message a browser sends to a renderer reaches the observer (on the
// sending thread) until another observer replaces it; null removes it.
using ProcessMessageObserver =
    std::function<void(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>)>;
CEF_EXPORT void SetProcessMessageObserver(ProcessMessageObserver observer);
// The live browser with the identifier, or null.
CEF_EXPORT CefRefPtr<CefBrowser> GetBrowserById(int id);
// Test drivers of browser events, on the UI thread: a message from the
// renderer, a renderer crash, a load finishing in a frame.
CEF_EXPORT bool DeliverProcessMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message);
CEF_EXPORT void SimulateRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status);
CEF_EXPORT bool IsOSModalLoop();
// Whether the host's accessibility was switched on and the moves it was told.
CEF_EXPORT bool AccessibilityEnabled(CefRefPtr<CefBrowser> browser);
CEF_EXPORT int MoveNotifications(CefRefPtr<CefBrowser> browser);

}  // namespace qor::cef
