#pragma once
// Between the framework's library and its engine library.
//
// The framework's library holds no page engine: loading it (and the kit
// that links it) starts no thread. The engine library (WebKitGTK, GTK) is
// loaded on the first browser, and its browsers register here, so that the
// framework's calls and test drivers reach them through this base.

#include <chrono>
#include <string>

#include "cef/cef_browser.h"

namespace qor::cef {

class PluginProcess;

// Log severities by the names of the "log-severity" switch ("verbose",
// "info", "warning", "error", "fatal", "disable"); an unknown name is info.
CEF_EXPORT int LogSeverityFromName(const std::string& name);
CEF_EXPORT std::string LogSeverityName(int severity);

class CEF_EXPORT BrowserHostBase : public CefBrowser, public CefBrowserHost {
 public:
  virtual CefRefPtr<CefClient> client() = 0;
  virtual CefRefPtr<CefFrame> main_frame() = 0;
  // A sub-frame object with the name and URL, for the framework's events.
  virtual CefRefPtr<CefFrame> NewSubFrame(const CefString& name, const CefString& url) = 0;
  // UI thread: a popup of this browser, created now.
  virtual CefRefPtr<CefBrowser> MakePopup(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                          const CefString& url) = 0;
  virtual CefRefPtr<CefBrowser> devtools() = 0;
  virtual bool accessibility() = 0;
  virtual int moves() = 0;
  virtual void DeliverMessage(CefRefPtr<CefProcessMessage> message, bool* handled) = 0;
  virtual void Terminated(cef_termination_status_t status) = 0;
  virtual std::string Evaluate(int frame_index, const std::string& expression, std::chrono::milliseconds limit) = 0;
  virtual long long web_process() = 0;
  virtual bool Snapshot(ViewSnapshot* snapshot, std::chrono::milliseconds limit) = 0;
  virtual void SendMouseClick(int x, int y, int button) = 0;
  virtual bool RunMenuCommand(int id) = 0;
  virtual PluginProcess* plugin_process(const std::string& mime_type) = 0;
  // Shutdown: the browser goes now, its client told nothing more.
  virtual void CloseNow() = 0;
};

class CEF_EXPORT FrameHostBase : public CefFrame {
 public:
  // The HTML text last given to LoadString.
  virtual CefString loaded_string() = 0;
};

// The live browsers, by identifier; the registry does not own them.
CEF_EXPORT void RegisterBrowser(int id, BrowserHostBase* browser);
CEF_EXPORT void UnregisterBrowser(int id);
CEF_EXPORT ProcessMessageObserver CurrentProcessMessageObserver();
CEF_EXPORT ScriptObserver CurrentScriptObserver();
CEF_EXPORT FileDialogProvider CurrentFileDialogProvider();

// Destroys every browser still open; UI thread, at shutdown.
void CloseAllBrowsersNow();

// Entry of the engine library that makes a browser; C linkage.
using CreateBrowserFunction = bool(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext> request_context);
inline constexpr char kEngineLibrary[] = "libqorcef_engine.so";
// Loads the engine library once; its entry, or null when it cannot load.
CreateBrowserFunction* Engine();
inline constexpr char kCreateBrowserSymbol[] = "qorcef_engine_create_browser";

}  // namespace qor::cef
