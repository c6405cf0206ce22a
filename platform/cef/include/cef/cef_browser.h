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
// The page engine is WebKitGTK: a browser is a WebKitWebView, shown in the
// X11 window behind its host window (or off screen), its pages in WebKit's
// web processes. Browser identifiers are the engine's page identifiers.
// Where WebKit has no equivalent of an event, the layer builds the nearest
// stand-in and says so beside it. Every event can also come from tests
// through the qor::cef test calls below.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cef/cef_app.h"
#include "cef/cef_context_menu.h"
#include "cef/cef_process_message.h"
#include "cef/cef_ssl.h"
#include "cef/cef_values.h"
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
  // Shows the HTML text in the frame under the URL.
  virtual void LoadString(const CefString& html, const CefString& url) = 0;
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

struct CefPopupFeatures {
  int x = 0, y = 0, width = 0, height = 0;
  bool xSet = false, ySet = false, widthSet = false, heightSet = false;
};

enum cef_window_open_disposition_t {
  WOD_UNKNOWN,
  WOD_CURRENT_TAB,
  WOD_SINGLETON_TAB,
  WOD_NEW_FOREGROUND_TAB,
  WOD_NEW_BACKGROUND_TAB,
  WOD_NEW_POPUP,
};

enum cef_key_event_type_t { KEYEVENT_RAWKEYDOWN, KEYEVENT_KEYDOWN, KEYEVENT_KEYUP, KEYEVENT_CHAR };

struct CefKeyEvent {
  cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
  unsigned modifiers = 0;
  int windows_key_code = 0;
  int native_key_code = 0;
  bool is_system_key = false;
  bool focus_on_editable_field = false;
};

// Answers an asynchronous request (quota, certificate selection).
class CEF_EXPORT CefRequestCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(bool allow) = 0;
  virtual void Cancel() = 0;
};

class CEF_EXPORT CefSelectClientCertificateCallback : public virtual CefBaseRefCounted {
 public:
  // A null certificate selects none.
  virtual void Select(CefRefPtr<CefX509Certificate> cert) = 0;
};

// A download the page started.
struct CefDownloadItem {
  CefString url;
  CefString suggested_file_name;
  CefString full_path;        // where it is written, once chosen
  long long received_bytes = 0;
  long long total_bytes = -1;  // -1 while unknown
  bool complete = false;
  bool canceled = false;       // cancelled or failed; reported once
};

enum cef_jsdialog_type_t { JSDIALOGTYPE_ALERT = 0, JSDIALOGTYPE_CONFIRM, JSDIALOGTYPE_PROMPT };

// Answers a script dialog, once, now or later, from any thread.
class CEF_EXPORT CefJSDialogCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(bool success, const CefString& user_input) = 0;
};

// Script dialogs of the pages (alert, confirm, prompt, before-unload).
// Without a handler, or when it returns false, the engine shows its own
// dialog; the page waits until the dialog is answered.
class CEF_EXPORT CefJSDialogHandler : public virtual CefBaseRefCounted {
 public:
  // True when the handler answers through the callback; with
  // suppress_message set and false returned, the dialog is dismissed.
  virtual bool OnJSDialog(CefRefPtr<CefBrowser> /*browser*/, const CefString& /*origin_url*/,
                          cef_jsdialog_type_t /*dialog_type*/, const CefString& /*message_text*/,
                          const CefString& /*default_prompt_text*/, CefRefPtr<CefJSDialogCallback> /*callback*/,
                          bool& /*suppress_message*/) {
    return false;
  }
  virtual bool OnBeforeUnloadDialog(CefRefPtr<CefBrowser> /*browser*/, const CefString& /*message_text*/,
                                    bool /*is_reload*/, CefRefPtr<CefJSDialogCallback> /*callback*/) {
    return false;
  }
};

class CEF_EXPORT CefBeforeDownloadCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(const CefString& download_path, bool show_dialog) = 0;
};

class CEF_EXPORT CefDownloadHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnBeforeDownload(CefRefPtr<CefBrowser> /*browser*/, const CefDownloadItem& /*item*/,
                                const CefString& /*suggested_name*/,
                                CefRefPtr<CefBeforeDownloadCallback> /*callback*/) {}
  virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> /*browser*/, const CefDownloadItem& /*item*/) {}
};

struct CefDraggableRegion {
  CefRect bounds;
  bool draggable = false;
};

class CEF_EXPORT CefDragHandler : public virtual CefBaseRefCounted {
 public:
  // True refuses the drag.
  virtual bool OnDragEnter(CefRefPtr<CefBrowser> /*browser*/, int /*mask*/) { return false; }
  virtual void OnDraggableRegionsChanged(CefRefPtr<CefBrowser> /*browser*/,
                                         const std::vector<CefDraggableRegion>& /*regions*/) {}
};

enum cef_focus_source_t { FOCUS_SOURCE_NAVIGATION, FOCUS_SOURCE_SYSTEM };

class CEF_EXPORT CefFocusHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnTakeFocus(CefRefPtr<CefBrowser> /*browser*/, bool /*next*/) {}
  // True refuses the focus.
  virtual bool OnSetFocus(CefRefPtr<CefBrowser> /*browser*/, cef_focus_source_t /*source*/) { return false; }
};

class CEF_EXPORT CefContextMenuHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                   CefRefPtr<CefContextMenuParams> /*params*/, CefRefPtr<CefMenuModel> /*model*/) {}
  virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                    CefRefPtr<CefContextMenuParams> /*params*/, int /*command_id*/,
                                    int /*event_flags*/) {
    return false;
  }
};

class CEF_EXPORT CefKeyboardHandler : public virtual CefBaseRefCounted {
 public:
  virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> /*browser*/, const CefKeyEvent& /*event*/, void* /*os_event*/,
                             bool* /*is_keyboard_shortcut*/) {
    return false;
  }
};

class CEF_EXPORT CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
  // True cancels the popup; otherwise the framework creates it with the
  // window info, client and settings as the handler left them.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                             const CefString& /*target_url*/, const CefString& /*target_frame_name*/,
                             cef_window_open_disposition_t /*disposition*/, bool /*user_gesture*/,
                             const CefPopupFeatures& /*features*/, CefWindowInfo& /*window_info*/,
                             CefRefPtr<CefClient>& /*client*/, CefBrowserSettings& /*settings*/,
                             bool* /*no_javascript_access*/) {
    return false;
  }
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
  // The page's icons changed (the engine knows one icon per page).
  virtual void OnFaviconURLChange(CefRefPtr<CefBrowser> /*browser*/, const std::vector<CefString>& /*icon_urls*/) {}
  virtual void OnFullscreenModeChange(CefRefPtr<CefBrowser> /*browser*/, bool /*fullscreen*/) {}
  virtual bool OnConsoleMessage(CefRefPtr<CefBrowser> /*browser*/, const CefString& /*message*/,
                                const CefString& /*source*/, int /*line*/) {
    return false;
  }
  virtual bool OnAutoResize(CefRefPtr<CefBrowser> /*browser*/, const CefSize& /*new_size*/) { return false; }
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

enum cef_return_value_t { RV_CANCEL = 0, RV_CONTINUE, RV_CONTINUE_ASYNC };

class CefRequest;

class CEF_EXPORT CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  // On the IO thread; the request's URL may be changed.
  virtual cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                                  CefRefPtr<CefRequest> /*request*/) {
    return RV_CONTINUE;
  }
  virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                              const CefString& /*url*/, bool /*user_gesture*/, bool /*is_redirect*/) {
    return false;
  }
  virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                const CefString& /*target_url*/, cef_window_open_disposition_t /*disposition*/,
                                bool /*user_gesture*/) {
    return false;
  }
  virtual bool OnQuotaRequest(CefRefPtr<CefBrowser> /*browser*/, const CefString& /*origin_url*/,
                              long long /*new_size*/, CefRefPtr<CefRequestCallback> /*callback*/) {
    return false;
  }
  virtual void OnProtocolExecution(CefRefPtr<CefBrowser> /*browser*/, const CefString& /*url*/,
                                   bool& /*allow_os_execution*/) {}
  virtual bool OnCertificateError(CefRefPtr<CefBrowser> /*browser*/, int /*cert_error*/,
                                  const CefString& /*request_url*/, CefRefPtr<CefSSLInfo> /*ssl_info*/,
                                  CefRefPtr<CefRequestCallback> /*callback*/) {
    return false;
  }
  virtual bool OnSelectClientCertificate(CefRefPtr<CefBrowser> /*browser*/, bool /*is_proxy*/,
                                         const CefString& /*host*/, int /*port*/,
                                         const std::vector<CefRefPtr<CefX509Certificate>>& /*certificates*/,
                                         CefRefPtr<CefSelectClientCertificateCallback> /*callback*/) {
    return false;
  }
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> /*browser*/, cef_termination_status_t /*status*/) {}
  virtual void OnPluginCrashed(CefRefPtr<CefBrowser> /*browser*/, const CefString& /*plugin_path*/) {}
};

class CEF_EXPORT CefClient : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
  virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
  virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
  virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
  virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
  virtual CefRefPtr<CefFocusHandler> GetFocusHandler() { return nullptr; }
  virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
  virtual CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() { return nullptr; }
  // A message from the browser's renderer; true when handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> /*browser*/, CefProcessId /*source*/,
                                        CefRefPtr<CefProcessMessage> /*message*/) {
    return false;
  }
};

enum cef_file_dialog_mode_t {
  FILE_DIALOG_OPEN = 0,
  FILE_DIALOG_OPEN_MULTIPLE = 1,
  FILE_DIALOG_OPEN_FOLDER = 2,
  FILE_DIALOG_SAVE = 3,
  FILE_DIALOG_TYPE_MASK = 0xFF,
  FILE_DIALOG_OVERWRITEPROMPT_FLAG = 0x01000000,
  FILE_DIALOG_HIDEREADONLY_FLAG = 0x02000000,
};

class CEF_EXPORT CefRunFileDialogCallback : public virtual CefBaseRefCounted {
 public:
  // Once, on the UI thread; no paths on cancel.
  virtual void OnFileDialogDismissed(int selected_accept_filter, const std::vector<CefString>& file_paths) = 0;
};

// Receives an image the browser downloaded: PNG bytes, null when it failed.
class CEF_EXPORT CefDownloadImageCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnDownloadImageFinished(const CefString& image_url, int http_status_code,
                                       CefRefPtr<CefBinaryValue> image) = 0;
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
  // Returns at once; the callback gets the user's answer later.
  virtual void RunFileDialog(int mode, const CefString& title, const CefString& default_file_path,
                             const std::vector<CefString>& accept_filters, int selected_accept_filter,
                             CefRefPtr<CefRunFileDialogCallback> callback) = 0;
  virtual void SetMouseCursorChangeDisabled(bool disabled) = 0;
  virtual bool IsMouseCursorChangeDisabled() = 0;
  virtual void SetAutoResizeEnabled(bool enabled, const CefSize& min_size, const CefSize& max_size) = 0;
  // Asynchronous; the callback runs on the UI thread. A favicon comes from
  // the engine's icon of the page that named it (the engine loads and keeps
  // page icons itself), scaled down to max_image_size when larger.
  virtual void DownloadImage(const CefString& image_url, bool is_favicon, int max_image_size, bool bypass_cache,
                             CefRefPtr<CefDownloadImageCallback> callback) = 0;
  virtual bool HasDevTools() = 0;
  // Opens the developer tools as a popup of this browser (the client's
  // OnBeforePopup is not asked), or focuses the open ones.
  virtual void ShowDevTools(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                            const CefBrowserSettings& settings, const CefPoint& inspect_element_at) = 0;
};

// True while the system's modal loop runs (menus).
CEF_EXPORT void CefSetOSModalLoop(bool os_modal_loop);

namespace qor::cef {

// Host windows of browsers have this class.
inline constexpr char kBrowserWindowClass[] = "CefBrowserWindow";

// Every message a browser sends to a renderer reaches the observer (on the
// sending thread, with PID_RENDERER), and so does every message that comes
// from the renderer (on the UI thread before the client has it, with
// PID_BROWSER), until another observer replaces it; null removes it.
using ProcessMessageObserver =
    std::function<void(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>)>;
CEF_EXPORT void SetProcessMessageObserver(ProcessMessageObserver observer);
// The live browser with the identifier, or null.
CEF_EXPORT CefRefPtr<CefBrowser> GetBrowserById(int id);
// Test driver, on the UI thread: the JSON of the expression in the
// browser's n-th frame with a script context (main frame first, then in
// the order the frames got their contexts), evaluated in the web process
// after everything sent to it before; "no frame" when there is none,
// "throw:" and the message when it throws. The UI loop runs meanwhile.
CEF_EXPORT std::string EvaluateInFrame(CefRefPtr<CefBrowser> browser, int frame_index, const std::string& expression,
                                       std::chrono::milliseconds limit);
// Test driver, on the UI thread: what the browser's view shows, as the
// engine draws it (a snapshot of its visible part), in rows of 0xAARRGGBB
// pixels; false when there is none within the limit.
struct ViewSnapshot {
  int width = 0;
  int height = 0;
  std::vector<unsigned> pixels;
  unsigned At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
CEF_EXPORT bool TakeSnapshot(CefRefPtr<CefBrowser> browser, ViewSnapshot* snapshot, std::chrono::milliseconds limit);
// Test drivers of real input, on the UI thread: a mouse button (1 left,
// 3 right) pressed and released at a point of the view, as the display
// would deliver it; and an item of the context menu the view shows now,
// chosen (true when the client took the command).
CEF_EXPORT void SendMouseClick(CefRefPtr<CefBrowser> browser, int x, int y, int button);
CEF_EXPORT bool ChooseContextMenuItem(CefRefPtr<CefBrowser> browser, int command_id);
// The process id of the browser's web process once its page reported it;
// 0 before and after it ended.
CEF_EXPORT long long RendererProcessId(CefRefPtr<CefBrowser> browser);
// Test drivers of browser events, on the UI thread: a message from the
// renderer, a renderer crash, a load finishing in a frame.
CEF_EXPORT bool DeliverProcessMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message);
CEF_EXPORT void SimulateRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status);
CEF_EXPORT bool IsOSModalLoop();
// Whether the host's accessibility was switched on and the moves it was told.
CEF_EXPORT bool AccessibilityEnabled(CefRefPtr<CefBrowser> browser);
CEF_EXPORT int MoveNotifications(CefRefPtr<CefBrowser> browser);
// Scripts run in frames reach the observer (frame URL, code) on the calling
// thread; null removes it.
using ScriptObserver = std::function<void(CefRefPtr<CefBrowser>, const CefString& code, const CefString& url)>;
CEF_EXPORT void SetScriptObserver(ScriptObserver observer);
// The HTML text last loaded into the frame with LoadString, empty when none.
CEF_EXPORT CefString GetLoadedString(CefRefPtr<CefFrame> frame);
// More test drivers, each on the UI thread, each calling the client as the
// framework would:
// a right-click; returns the menu's entries left after the handler.
CEF_EXPORT size_t SimulateContextMenu(CefRefPtr<CefBrowser> browser, int type_flags, size_t entries);
CEF_EXPORT bool SimulateContextMenuCommand(CefRefPtr<CefBrowser> browser, int command_id);
// A finished load of a named sub-frame.
CEF_EXPORT void SimulateFrameLoadEnd(CefRefPtr<CefBrowser> browser, const CefString& frame_name,
                                     const CefString& url, int http_status);
CEF_EXPORT void SimulateLoadError(CefRefPtr<CefBrowser> browser, int error_code, const CefString& url);
// A certificate error; true when the request would go on.
CEF_EXPORT bool SimulateCertificateError(CefRefPtr<CefBrowser> browser, int cert_error, const CefString& url,
                                         CefRefPtr<CefSSLInfo> ssl_info);
// A quota request; the answer the callback was given (-1: none yet).
CEF_EXPORT int SimulateQuotaRequest(CefRefPtr<CefBrowser> browser, long long new_size);
// A key event; true when the handler took it.
CEF_EXPORT bool SimulateKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event);
// A page opening a popup; the new browser when one was created.
CEF_EXPORT CefRefPtr<CefBrowser> SimulatePopup(CefRefPtr<CefBrowser> opener, const CefString& target_url,
                                               const CefPopupFeatures& features);
// An external protocol URL; whether the handler let the system open it.
CEF_EXPORT bool SimulateProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url);
// Certificate selection; the outcome: -1 handler declined, -2 still
// waiting, -3 none selected, else the index of the selected certificate.
CEF_EXPORT int SimulateSelectClientCertificate(CefRefPtr<CefBrowser> browser,
                                               const std::vector<CefRefPtr<CefX509Certificate>>& certificates);
// The browser's own file dialog, as the user answers it.
struct FileDialogRequest {
  int mode = 0;
  CefString title;
  CefString default_file_path;
  std::vector<CefString> accept_filters;
  int selected_accept_filter = 0;
};
struct FileDialogAnswer {
  int selected_accept_filter = 0;
  std::vector<CefString> file_paths;  // empty: cancelled
};
// Without a provider every dialog is cancelled.
using FileDialogProvider = std::function<FileDialogAnswer(const FileDialogRequest&)>;
CEF_EXPORT void SetFileDialogProvider(FileDialogProvider provider);
// A download; the path and dialog flag the handler continued with.
CEF_EXPORT bool SimulateDownload(CefRefPtr<CefBrowser> browser, const CefString& suggested_name, CefString* path,
                                 bool* show_dialog);
// A drag entering the page; true when refused.
CEF_EXPORT bool SimulateDragEnter(CefRefPtr<CefBrowser> browser);
CEF_EXPORT void SimulateDraggableRegions(CefRefPtr<CefBrowser> browser,
                                         const std::vector<CefDraggableRegion>& regions);
// Focus asked for by the page; true when refused.
CEF_EXPORT bool SimulateSetFocus(CefRefPtr<CefBrowser> browser);
CEF_EXPORT void SimulateTakeFocus(CefRefPtr<CefBrowser> browser, bool next);
CEF_EXPORT bool SimulateAutoResize(CefRefPtr<CefBrowser> browser, const CefSize& size);
CEF_EXPORT void SimulateFullscreen(CefRefPtr<CefBrowser> browser, bool fullscreen);
// A resource request of the browser on the IO thread; the URL it goes to,
// empty when cancelled.
CEF_EXPORT CefString SimulateResourceLoad(CefRefPtr<CefBrowser> browser, const CefString& url);
// The developer tools browser of a browser, or null.
CEF_EXPORT CefRefPtr<CefBrowser> GetDevTools(CefRefPtr<CefBrowser> browser);

}  // namespace qor::cef
