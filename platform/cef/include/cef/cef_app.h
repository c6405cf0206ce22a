#pragma once
// Applications, process start and the UI-thread message loop.
//
// Process model: the browser process (no "type" switch) initialises the
// framework and runs the message loop on the thread that called
// CefInitialize, its UI thread; that loop is GLib's default main loop, on
// which the page engine (WebKitGTK) runs too, with the window system's
// message queue as one of its sources. Pages run in WebKit's own web
// processes, not in a sub-process of the program: the program's renderer
// road runs there from its renderer module (QorCefRendererMain below).
// CefExecuteProcess returns -1 in the browser process and 0 in every
// sub-process, which has nothing to serve here.

#include <string>
#include <vector>

#include "cef/cef_base.h"
#include "cef/cef_command_line.h"
#include "cef/cef_process_message.h"

// Program arguments; Linux has no module instance to carry.
class CEF_EXPORT CefMainArgs {
 public:
  CefMainArgs() = default;
  CefMainArgs(int argc, char** argv) : argc(argc), argv(argv) {}
  int argc = 0;
  char** argv = nullptr;
};

enum cef_log_severity_t {
  LOGSEVERITY_DEFAULT,
  LOGSEVERITY_VERBOSE,
  LOGSEVERITY_DEBUG = LOGSEVERITY_VERBOSE,
  LOGSEVERITY_INFO,
  LOGSEVERITY_WARNING,
  LOGSEVERITY_ERROR,
  LOGSEVERITY_FATAL,
  LOGSEVERITY_DISABLE = 99
};

using cef_color_t = unsigned int;

// Global settings handed to CefInitialize.
struct CefSettings {
  bool no_sandbox = false;
  CefString browser_subprocess_path;
  bool multi_threaded_message_loop = false;
  bool external_message_pump = false;
  bool windowless_rendering_enabled = false;
  bool command_line_args_disabled = false;
  CefString cache_path;
  CefString user_data_path;
  bool persist_session_cookies = false;
  CefString user_agent;
  CefString locale;
  CefString log_file;
  cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;
  CefString javascript_flags;
  CefString resources_dir_path;
  CefString locales_dir_path;
  int remote_debugging_port = 0;
  bool ignore_certificate_errors = false;
  cef_color_t background_color = 0;
  CefString accept_language_list;
};

class CefApp;

class CEF_EXPORT CefBrowserProcessHandler : public virtual CefBaseRefCounted {
 public:
  // On the UI thread once the framework's context exists.
  virtual void OnContextInitialized() {}
  virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> /*command_line*/) {}
  virtual void OnScheduleMessagePumpWork(long long /*delay_ms*/) {}
};

class CefBrowser;
class CefFrame;
class CefV8Context;
class CefV8Exception;
class CefV8StackTrace;
class CefDOMNode;
class CefLoadHandler;

// Events of a renderer, on its main thread (see cef_renderer.h).
class CEF_EXPORT CefRenderProcessHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info);
  // Once, when a renderer sub-process starts serving.
  virtual void OnWebKitInitialized() {}
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser);
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser);
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler();
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context);
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context);
  virtual void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                                   CefRefPtr<CefV8StackTrace> stack_trace);
  virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefDOMNode> node);
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message);
};

class CEF_EXPORT CefApp : public virtual CefBaseRefCounted {
 public:
  // Called in every process before its command line is used; the process
  // type is empty in the browser process.
  virtual void OnBeforeCommandLineProcessing(const CefString& /*process_type*/,
                                             CefRefPtr<CefCommandLine> /*command_line*/) {}
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// -1 in the browser process (no "type" switch, or "browser"); otherwise runs
// the sub-process to its end and returns its exit code (0 or more).
CEF_EXPORT int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                                 void* windows_sandbox_info);
// Browser process: checks the settings, takes the user data folder (one
// browser process per folder), opens the log file and makes the calling
// thread the UI thread. False when the framework cannot start.
CEF_EXPORT bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                              CefRefPtr<CefApp> application, void* windows_sandbox_info);
CEF_EXPORT void CefShutdown();
// Runs UI-thread tasks until CefQuitMessageLoop; on the UI thread only.
CEF_EXPORT void CefRunMessageLoop();
// Any thread: the running loop returns once it has handled what came before.
CEF_EXPORT void CefQuitMessageLoop();
// Handles every task and window message pending on the UI thread without
// waiting; on the UI thread only.
CEF_EXPORT void CefDoMessageLoopWork();
// Loads a certificate revocation list set file.
CEF_EXPORT void CefLoadCRLSets(const CefString& path);
class CEF_EXPORT CefRegisterCdmCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnCdmRegistrationComplete(int /*result*/, const CefString& /*error_message*/) {}
};
CEF_EXPORT void CefRegisterWidevineCdm(const CefString& path, CefRefPtr<CefRegisterCdmCallback> callback);
CEF_EXPORT void CefEnableHighDPISupport();

// The framework's own log, the log file of CefSettings: lines of at least
// the settings' severity (LOGSEVERITY_DEFAULT stands for LOGSEVERITY_INFO)
// are appended there; LOGSEVERITY_DISABLE, no log file or no framework
// writes nothing. Severities are those of cef_log_severity_t.
CEF_EXPORT int cef_get_min_log_level();
CEF_EXPORT void cef_log(const char* file, int line, int severity, const char* message);

// The renderer side of the program named by browser_subprocess_path. WebKit
// runs pages in web processes of its own, so what the program does when
// started with "--type=renderer" runs there from a shared object, its
// renderer module: the path itself when it ends in ".so", else the path
// followed by "-renderer.so". The module defines this entry with C
// linkage; the layer calls it once in each web process, on its main
// thread, with the command line the program would have had (the program,
// "--type=renderer" and the browser process's switches, which are also the
// global command line there). It does what the program's main does with
// such a line, ending in CefExecuteProcess with the renderer application,
// and returns. A program without a module shows pages without a renderer
// application.
extern "C" typedef int QorCefRendererMainFunction(int argc, char* argv[]);
inline constexpr char kRendererMainSymbol[] = "QorCefRendererMain";

namespace qor::cef {
// Whether CefInitialize ran and CefShutdown did not yet.
CEF_EXPORT bool IsInitialized();
// The settings given to CefInitialize.
CEF_EXPORT CefSettings GetSettings();
// Whether CefEnableHighDPISupport was called in this process.
CEF_EXPORT bool HighDpiSupportEnabled();
// The CRL set and Widevine paths last given, empty when none.
CEF_EXPORT CefString LoadedCRLSetsPath();
CEF_EXPORT CefString RegisteredWidevinePath();
}  // namespace qor::cef
