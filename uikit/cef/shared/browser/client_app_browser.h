#pragma once
// The browser process's application: adds the switches the classroom pages
// need before the command line is used, and records crash information and
// loads a CRL set once the context is ready. One per browser process; it
// keeps nothing that changes after construction.

#include <log4cplus/logger.h>

#include <string>

#include "cef/shared/common/client_app_other.h"

namespace client {

class ClientAppBrowser : public ClientAppOther, public CefBrowserProcessHandler {
 public:
  ClientAppBrowser();
  ~ClientAppBrowser() override;

  void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnContextInitialized() override;

  // The value of "--register-pepper-plugins" for the configuration's
  // plug-ins; empty when there are none.
  static std::string PluginSwitchValue();

 private:
  log4cplus::Logger logger_;
};

// A plug-in file text with a Windows library name ("Vispen.dll;") in the
// platform's library naming ("libVispen.so;"); other texts unchanged.
std::string PlatformPluginFile(const std::string& file_text);

}  // namespace client
