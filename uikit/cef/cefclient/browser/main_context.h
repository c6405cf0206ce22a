#pragma once
// The browser process's main context: the parsed command line, the
// framework's settings, initialise and shutdown, and the root window
// manager. Created by the entry road on its browser thread.

#include <memory>
#include <string>

#include "cef/cef_app.h"

namespace client {

class RootWindowManager;

class MainContext {
 public:
  // The process's main context, or null; readable from any thread.
  static MainContext* Get();

  virtual std::string GetMainURL() = 0;
  virtual void PopulateSettings(CefSettings* settings) = 0;
  // Null until Initialize succeeded and after Shutdown.
  virtual RootWindowManager* GetRootWindowManager() = 0;
  virtual bool Initialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                          void* windows_sandbox_info) = 0;
  virtual void Shutdown() = 0;

 protected:
  MainContext();
  virtual ~MainContext();
};

class MainContextImpl : public MainContext {
 public:
  MainContextImpl(CefRefPtr<CefCommandLine> command_line, bool terminate_when_all_windows_closed);
  ~MainContextImpl() override;

  std::string GetMainURL() override { return main_url_; }
  void PopulateSettings(CefSettings* settings) override;
  RootWindowManager* GetRootWindowManager() override { return root_window_manager_.get(); }
  bool Initialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                  void* windows_sandbox_info) override;
  void Shutdown() override;

 private:
  CefRefPtr<CefCommandLine> command_line_;
  const bool terminate_when_all_windows_closed_;
  std::string main_url_;
  bool initialized_ = false;
  std::unique_ptr<RootWindowManager> root_window_manager_;
};

}  // namespace client
