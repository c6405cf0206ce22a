#include "cef/shared/renderer/client_app_renderer.h"

#include <log4cplus/loggingmacros.h>

#include <cstdint>
#include <string>

namespace client {

ClientAppRenderer::ClientAppRenderer()
    : logger_(log4cplus::Logger::getInstance(
          "ClientAppRenderer." + std::to_string(static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(this))))) {
  LOG4CPLUS_DEBUG(logger_, "new ClientAppRenderer");
}

ClientAppRenderer::~ClientAppRenderer() { LOG4CPLUS_DEBUG(logger_, "delete ClientAppRenderer"); }

void ClientAppRenderer::OnWebKitInitialized() {
  BuildCrashInfoJson("renderer");
  LOG4CPLUS_DEBUG(logger_, "OnWebKitInitialized");
}

}  // namespace client
