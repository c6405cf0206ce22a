#pragma once
// The browser process's main context: the command line it was started
// with and the choices derived from it, the fill-in of the framework's
// settings, and the root window manager, which exists between a successful
// Initialize and Shutdown. Created, initialised, shut down and destroyed on
// the kit's browser thread; the accessors read values fixed at construction
// and may be called from any thread. At most one exists at a time.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <log4cplus/logger.h>

#include "cef/cef_app.h"
#include "cef/cef_browser.h"

namespace client {

class RootWindowManager;

// How long Shutdown waits between the last window and the framework's end.
inline constexpr std::chrono::milliseconds kShutdownDelay{1000};

class MainContext {
 public:
  // The registered context, or null.
  static MainContext* GetInstance();
  static MainContext* Get() { return GetInstance(); }

  virtual std::string GetConsoleLogPath() = 0;
  virtual std::string GetDownloadPath(const std::string& file_name) = 0;
  virtual std::string GetAppWorkingDirectory() = 0;
  virtual std::string GetMainURL() = 0;
  virtual cef_color_t GetBackgroundColor() = 0;
  virtual bool UseViews() = 0;
  virtual bool UseWindowlessRendering() = 0;
  virtual bool TouchEventsEnabled() = 0;
  virtual void PopulateSettings(CefSettings* settings) = 0;
  virtual void PopulateBrowserSettings(CefBrowserSettings* settings) = 0;
  // Null until Initialize succeeded and after Shutdown; use on the browser
  // thread only.
  virtual RootWindowManager* GetRootWindowManager() = 0;
  virtual ~MainContext();

 protected:
  MainContext();
};

class MainContextImpl : public MainContext {
 public:
  MainContextImpl(CefRefPtr<CefCommandLine> command_line, bool terminate_when_all_windows_closed);
  ~MainContextImpl() override;
  MainContextImpl(const MainContextImpl&) = delete;
  MainContextImpl& operator=(const MainContextImpl&) = delete;

  std::string GetConsoleLogPath() override;
  std::string GetDownloadPath(const std::string& file_name) override;
  std::string GetAppWorkingDirectory() override;
  std::string GetMainURL() override { return main_url_; }
  cef_color_t GetBackgroundColor() override { return background_color_; }
  bool UseViews() override { return use_views_; }
  bool UseWindowlessRendering() override { return use_windowless_rendering_; }
  bool TouchEventsEnabled() override;
  void PopulateSettings(CefSettings* settings) override;
  void PopulateBrowserSettings(CefBrowserSettings* settings) override;
  RootWindowManager* GetRootWindowManager() override { return root_window_manager_.get(); }

  // Initialises the framework and creates the root window manager; false
  // (and nothing changed) when the framework does not start or when called
  // off the creating thread or a second time.
  bool Initialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                  void* windows_sandbox_info);
  // Destroys the manager, waits kShutdownDelay and shuts the framework down.
  void Shutdown();

  // For tests that need no real wait.
  void set_shutdown_delay(std::chrono::milliseconds delay) { shutdown_delay_ = delay; }

  cef_color_t browser_background_color() const { return browser_background_color_; }
  int windowless_frame_rate() const { return windowless_frame_rate_; }
  bool shared_texture_enabled() const { return shared_texture_enabled_; }
  bool external_begin_frame_enabled() const { return external_begin_frame_enabled_; }

 private:
  CefRefPtr<CefCommandLine> command_line_;
  const bool terminate_when_all_windows_closed_;
  bool initialized_ = false;
  bool shutdown_ = false;
  std::string main_url_;
  cef_color_t background_color_ = 0;
  cef_color_t browser_background_color_ = 0;
  bool use_windowless_rendering_ = false;
  int windowless_frame_rate_ = 0;
  bool use_views_ = false;
  std::unique_ptr<RootWindowManager> root_window_manager_;
  bool shared_texture_enabled_ = false;
  bool external_begin_frame_enabled_ = false;
  std::chrono::milliseconds shutdown_delay_ = kShutdownDelay;
  const std::thread::id thread_;
  log4cplus::Logger logger_;
};

// A colour name of the "background-color" switch (any case) as ARGB; 0 for
// a name that is not known.
cef_color_t ParseColor(const std::string& name);

}  // namespace client
