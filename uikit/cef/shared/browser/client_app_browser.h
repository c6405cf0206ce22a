#pragma once
// The browser process's application.

#include <log4cplus/logger.h>

#include "cef/shared/common/client_app_other.h"

namespace client {

class ClientAppBrowser : public ClientAppOther, public CefBrowserProcessHandler {
 public:
  ClientAppBrowser();
  ~ClientAppBrowser() override;

  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnContextInitialized() override;

 private:
  log4cplus::Logger logger_;
};

}  // namespace client
