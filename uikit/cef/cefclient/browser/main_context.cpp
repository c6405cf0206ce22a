/*
 * Turns the command line into fixed choices at construction, then copies them into the framework's
 * settings on request. The caller fills CefSettings through PopulateSettings, passes them to
 * Initialize, and ends with Shutdown; both of these work once and only on the constructing thread.
 * The live context is published in an atomic pointer, through which the rest of the browser
 * process finds it. The path helpers return an empty string on failure.
 */
#include "cef/cefclient/browser/main_context.h"

#include <log4cplus/loggingmacros.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "KitFolders.h"
#include "cef/cefclient/browser/root_window_manager.h"
#include "win32/shell.h"

namespace client {
namespace {
std::atomic<MainContext*> g_main_context{nullptr};

// The user's documents folder: $XDG_DOCUMENTS_DIR, else ~/Documents.
std::string DocumentsFolder() {
  // A variable that is set but empty counts as unset, here and for HOME below.
  if (const char* xdg = std::getenv("XDG_DOCUMENTS_DIR"); xdg && *xdg) return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return "";
  return std::string(home) + "/Documents";
}
}  // namespace

MainContext* MainContext::GetInstance() { return g_main_context.load(); }

MainContext::MainContext() { g_main_context.store(this); }

MainContext::~MainContext() {
  MainContext* self = this;
  // Clears the pointer only if it still names this object, so a context registered later is not
  // wiped out by the end of an earlier one.
  g_main_context.compare_exchange_strong(self, nullptr);
}

cef_color_t ParseColor(const std::string& name) {
  std::string lower;
  // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "black") return 0xFF000000;
  if (lower == "blue") return 0xFF0000FF;
  if (lower == "green") return 0xFF00FF00;
  if (lower == "red") return 0xFFFF0000;
  if (lower == "white") return 0xFFFFFFFF;
  // Zero can stand for "unknown" because each known colour has a full alpha byte.
  return 0;
}

MainContextImpl::MainContextImpl(CefRefPtr<CefCommandLine> command_line, bool terminate_when_all_windows_closed)
    : command_line_(std::move(command_line)),
      terminate_when_all_windows_closed_(terminate_when_all_windows_closed),
      thread_(std::this_thread::get_id()),
      logger_(log4cplus::Logger::getInstance(
          "MainContextImpl." + std::to_string(static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(this))))) {
  // A null command line is replaced by an empty one, so the later members can use command_line_
  // without a check.
  if (!command_line_) command_line_ = CefCommandLine::CreateCommandLine();
  if (command_line_->HasSwitch("url")) main_url_ = command_line_->GetSwitchValue("url");
  use_windowless_rendering_ = command_line_->HasSwitch("off-screen-rendering-enabled");
  if (use_windowless_rendering_ && command_line_->HasSwitch("off-screen-frame-rate")) {
    windowless_frame_rate_ = std::atoi(command_line_->GetSwitchValue("off-screen-frame-rate").c_str());
  }
  const bool transparent = use_windowless_rendering_ && command_line_->HasSwitch("transparent-painting-enabled");
  shared_texture_enabled_ = use_windowless_rendering_ && command_line_->HasSwitch("shared-texture-enabled");
  external_begin_frame_enabled_ =
      use_windowless_rendering_ && command_line_->HasSwitch("external-begin-frame-enabled");
  // Needs shared_texture_enabled_ to be set already. A missing switch, "abc" (atoi gives 0) and
  // "-5" all end here as 30, or as 60 with shared textures; "25" is kept.
  if (windowless_frame_rate_ < 1) windowless_frame_rate_ = shared_texture_enabled_ ? 60 : 30;
  use_views_ = command_line_->HasSwitch("use-views");
  if (use_windowless_rendering_ && use_views_) {
    LOG4CPLUS_ERROR(logger_, "Windowless rendering is not supported by the Views framework.");
    use_views_ = false;
  }
  if (command_line_->HasSwitch("background-color")) {
    background_color_ = ParseColor(command_line_->GetSwitchValue("background-color"));
  }
  // Without Views, a missing or unknown colour becomes opaque white; with Views it stays 0. This
  // must follow the step above that may turn use_views_ off.
  if (background_color_ == 0 && !use_views_) background_color_ = 0xFFFFFFFF;
  // With transparent painting this stays 0, and the Populate methods then leave the framework's
  // colour field untouched. For "Blue" GetBackgroundColor still answers 0xFF0000FF.
  if (!transparent) browser_background_color_ = background_color_;
  const std::string widevine = command_line_->GetSwitchValue("widevine-cdm-path");
  if (!widevine.empty()) CefRegisterWidevineCdm(widevine, nullptr);
}

// Defined here, where RootWindowManager is a complete type; the unique_ptr in the header could not
// delete it otherwise.
MainContextImpl::~MainContextImpl() = default;

// The name is appended without a separator, so the data folder has to end in one.
std::string MainContextImpl::GetConsoleLogPath() { return GetDataFolder() + "console.log"; }

std::string MainContextImpl::GetDownloadPath(const std::string& file_name) {
  const std::string folder = DocumentsFolder();
  if (folder.empty()) return "";
  const int rc = SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
  // A folder that already exists is as good as a new one. With HOME "/home/u" and file "a.pdf" the
  // result is "/home/u/Documents/a.pdf".
  if (rc != static_cast<int>(ERROR_SUCCESS) && rc != static_cast<int>(ERROR_ALREADY_EXISTS)) return "";
  return folder + "/" + file_name;
}

std::string MainContextImpl::GetAppWorkingDirectory() {
  char buffer[MAX_PATH];
  if (!getcwd(buffer, sizeof(buffer))) return "";
  std::string folder = buffer;
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool MainContextImpl::TouchEventsEnabled() { return command_line_->GetSwitchValue("touch-events") == "enabled"; }

void MainContextImpl::PopulateSettings(CefSettings* settings) {
  if (!settings) return;
  settings->multi_threaded_message_loop = command_line_->HasSwitch("multi-threaded-message-loop");
  // The external pump is looked at only when the framework does not run its loop on a thread of
  // its own; otherwise the field keeps the caller's value.
  if (!settings->multi_threaded_message_loop) {
    settings->external_message_pump = command_line_->HasSwitch("external-message-pump");
  }
  settings->cache_path = command_line_->GetSwitchValue("cache-path");
  if (use_windowless_rendering_) settings->windowless_rendering_enabled = true;
  if (browser_background_color_ != 0) settings->background_color = browser_background_color_;
}

void MainContextImpl::PopulateBrowserSettings(CefBrowserSettings* settings) {
  if (!settings) return;
  settings->windowless_frame_rate = windowless_frame_rate_;
  if (browser_background_color_ != 0) settings->background_color = browser_background_color_;
}

bool MainContextImpl::Initialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                                 void* windows_sandbox_info) {
  if (std::this_thread::get_id() != thread_ || initialized_ || shutdown_) return false;
  // A failed start leaves both flags false, so Initialize may be tried again. The manager is made
  // only after a successful start.
  if (!CefInitialize(args, settings, application, windows_sandbox_info)) return false;
  root_window_manager_ = std::make_unique<RootWindowManager>(terminate_when_all_windows_closed_);
  initialized_ = true;
  return true;
}

void MainContextImpl::Shutdown() {
  if (std::this_thread::get_id() != thread_ || !initialized_ || shutdown_) return;
  // The manager goes first because it holds framework objects, such as the shared request context
  // and the extensions, which must be released before CefShutdown.
  root_window_manager_.reset();
  std::this_thread::sleep_for(shutdown_delay_);
  CefShutdown();
  // initialized_ stays true, so this flag is what blocks a second Shutdown and a new Initialize.
  shutdown_ = true;
}

}  // namespace client
