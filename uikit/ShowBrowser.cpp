/*
 * Runs the browser framework in the current process and takes a different path for each process
 * type. ShowBrowser claims the running flag, picks the application object and calls
 * cef_execute_process, which keeps a sub-process until its end. In the browser process it goes on
 * to build the context, settings, message loop and first window, blocks in the loop, tears
 * everything down and ends the process. The folders must be set beforehand, and AppDoc supplies
 * the start URL and window sizes. OnNetStateChange reaches the open windows through the
 * MainContext that ShowBrowser creates.
 */
#include "ShowBrowser.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>

#include "AppDoc.h"
#include "KitFolders.h"
#include "cef/cef_capi.h"
#include "cef/cefclient/browser/main_context.h"
#include "cef/cefclient/browser/main_message_loop.h"
#include "cef/cefclient/browser/root_window_manager.h"
#include "cef/cefclient/browser/scheme_handler.h"
#include "cef/shared/browser/client_app_browser.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/devices/NetStateListener.h"
#include "win32/process.h"
#include "win32/window.h"

namespace client {
namespace {

constexpr char kSubProcessExecutable[] = "VezaduvClient";

// Claimed by an atomic exchange, so of two threads entering together only one starts the
// framework.
std::atomic<bool> g_browser_running{false};

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("QorUiKit"); }

double ScreenScale() {
  static const double scale = [] {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    // 96 dots per inch count as scale 1.0, so 144 gives 1.5. A reading of zero or less falls back
    // to 1.0, which keeps window sizes from collapsing.
    return dpi > 0 ? dpi / 96.0 : 1.0;
  }();
  return scale;
}

// A second entry while this process's browser runs: bring its window up.
int SecondEntry() {
  NotifyEnterClassRoom(0);
  HWND window = MainContext::Get() ? GetMainWindowHandle() : nullptr;
  SwitchToThisWindow(window, TRUE);
  // Going topmost and then back lifts the window above the others without leaving it pinned there.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(window);
  return 0;
}

}  // namespace

bool IsBrowserRunning() { return g_browser_running.load(); }

std::string BrowserLogFileName(const std::string& data_folder, std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  char stamp[64];
  // Month and day are not padded: year 2024, month 3, day 7 at 09:05:02 gives "202437-090502". The
  // ".log" ending lets the data folder clean-up recognise the file.
  std::snprintf(stamp, sizeof(stamp), "%d%d%d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return data_folder + "console_" + stamp + ".log";
}

int ShowBrowser(const std::string& start_page) {
  if (g_browser_running.exchange(true)) return SecondEntry();

  log4cplus::Logger logger = Logger();
  LOG4CPLUS_DEBUG(logger, "ShowBrowser start");
  cef_enable_highdpi_support();
  CefMainArgs main_args;  // the framework reads the process's own arguments

  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine()->Copy();
  const std::string process_type = command_line->GetSwitchValue("type");
  LOG4CPLUS_INFO(logger, "------------------------ New App. type = " << process_type << " ------------------------");

  CefRefPtr<CefApp> app;
  // A process without the "type" switch is the browser process; a type other than "renderer" gets
  // the application for the remaining helpers.
  if (!command_line->HasSwitch("type")) {
    app = new ClientAppBrowser();
  } else if (process_type == "renderer") {
    app = new ClientAppRenderer();
  } else {
    app = new ClientAppOther();
  }

  LOG4CPLUS_DEBUG(logger, "CefExecuteProcess start");
  const int exit_code = cef_execute_process(main_args, app, nullptr);
  LOG4CPLUS_DEBUG(logger, "CefExecuteProcess end");
  // The framework returns -1 in the browser process, which continues below. Zero or more is the
  // exit code of a sub-process that has already finished its work.
  if (exit_code >= 0) {
    LOG4CPLUS_DEBUG(logger, "ShowBrowser end");
    g_browser_running = false;
    return exit_code;
  }

  auto context = std::make_unique<MainContextImpl>(command_line, true);
  const std::string data_folder = GetDataFolder();
  CefSettings settings;
  settings.browser_subprocess_path = GetModuleFolder() + kSubProcessExecutable;
  settings.log_file = BrowserLogFileName(data_folder, std::time(nullptr));
  // The name is exact to the second, so a file left by another start in the same second is removed
  // first.
  cef_delete_file(settings.log_file, true);
  settings.log_severity = LOGSEVERITY_INFO;
  settings.user_data_path = data_folder;
  context->PopulateSettings(&settings);

  auto message_loop = std::make_unique<MainMessageLoopStd>();
  if (!context->Initialize(main_args, settings, app, nullptr)) {
    // Nothing below can run without the framework: end with an error.
    LOG4CPLUS_ERROR(logger, "CefInitialize failed");
    HANDLE self = OpenProcess(PROCESS_TERMINATE, FALSE, GetCurrentProcessId());
    TerminateProcess(self, kBrowserInitFailedExitCode);
  }

  // Handler factories can be registered only after the framework is initialised, and they must be
  // in place before the first window loads its URL.
  RegisterSchemeHandlers();

  RootWindowConfig window_config;
  window_config.url = context->GetMainURL();
  // A URL from the context wins. Otherwise a non-empty start page is stored in the document object
  // first, and the window takes whatever URL that object then returns.
  if (window_config.url.empty()) {
    AppDoc* doc = AppDoc::GetInstance();
    if (!start_page.empty()) doc->SetMainUrl(start_page);
    window_config.url = doc->GetMainUrl();
  }
  // The URL must be settled by now, because the window size is looked up by it.
  ApplyWindowConfig(window_config, command_line->HasSwitch("hide-controls"));
  context->GetRootWindowManager()->CreateRootWindow(window_config);
  NotifyEnterClassRoom(100);

  {
    // The listener lives only for this block, so it is gone before the context its callback uses
    // is shut down.
    NetStateListener listener;
    listener.SetCallback(&OnNetStateChange);
    LOG4CPLUS_DEBUG(logger, "CefRunMessageLoop start");
    message_loop->Run();
    LOG4CPLUS_DEBUG(logger, "CefRunMessageLoop end");
  }

  // The context is shut down while the message loop object still exists; only then are the two
  // released.
  context->Shutdown();
  message_loop.reset();
  context.reset();
  LOG4CPLUS_DEBUG(logger, "ShowBrowser end");
  g_browser_running = false;
  TerminateProcessById(GetCurrentProcessId());
  return 0;
}

void ApplyWindowConfig(RootWindowConfig& config, bool hide_controls) {
  ApplyWindowConfig(config, hide_controls, ScreenScale());
}

void ApplyWindowConfig(RootWindowConfig& config, bool hide_controls, double scale) {
  AppDoc* doc = AppDoc::GetInstance();
  config.always_on_top = false;
  config.with_controls = !hide_controls;
  config.with_osr = false;
  // The configuration can only take the controls away: "0" hides them, while another value leaves
  // the choice made from the switch.
  if (doc->GetWithControls() == "0") config.with_controls = false;
  WindowSetting setting;
  if (doc->GetWindowSetting(config.url, setting)) {
    // Table sizes are scaled and truncated: 1001 by 600 at 1.25 gives 1251 by 750. The default
    // size below is used unscaled.
    config.bounds = CefRect(0, 0, static_cast<int>(setting.width * scale), static_cast<int>(setting.height * scale));
  } else {
    config.bounds = CefRect(kDefaultWindowPosition, kDefaultWindowPosition, kDefaultWindowWidth, kDefaultWindowHeight);
  }
}

void OnNetStateChange(const std::string& state_json, int /*code*/) {
  MainContext* context = MainContext::Get();
  RootWindowManager* manager = context ? context->GetRootWindowManager() : nullptr;
  if (!manager) return;
  for (const CefRefPtr<RootWindow>& window : manager->GetRootWindows()) {
    CefRefPtr<CefBrowser> browser = window->GetBrowser();
    // A root window may not have a browser yet, or no longer have one.
    if (!browser) continue;
    // Sending uses the message up, so a new one is made for each browser.
    CefRefPtr<CefProcessMessage> message = cef_process_message_create("onNetStateChangeNtf");
    message->GetArgumentList()->SetString(0, state_json);
    browser->SendProcessMessage(PID_RENDERER, message);
  }
}

void TerminateProcessById(unsigned process_id) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, process_id);
  if (!process) return;
  TerminateProcess(process, 0);
  WaitForProcess(process, kTerminateWaitMs);
  CloseHandle(process);
}

}  // namespace client
