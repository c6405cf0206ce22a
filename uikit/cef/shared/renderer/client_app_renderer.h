#pragma once
// The renderer process's application; its script bridge is bound per
// script context as the renderer side grows.

#include <log4cplus/logger.h>

#include "cef/shared/common/client_app_other.h"

namespace client {

class ClientAppRenderer : public ClientAppOther, public CefRenderProcessHandler {
 public:
  ClientAppRenderer();
  ~ClientAppRenderer() override;

  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnWebKitInitialized() override;

 private:
  log4cplus::Logger logger_;
};

}  // namespace client
