#include "cef/shared/browser/client_app_browser.h"

#include <log4cplus/loggingmacros.h>

#include <cstdint>
#include <string>

namespace client {

ClientAppBrowser::ClientAppBrowser()
    : logger_(log4cplus::Logger::getInstance(
          "ClientAppBrowser." + std::to_string(static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(this))))) {
  LOG4CPLUS_DEBUG(logger_, "new ClientAppBrowser");
}

ClientAppBrowser::~ClientAppBrowser() { LOG4CPLUS_DEBUG(logger_, "delete ClientAppBrowser"); }

void ClientAppBrowser::OnContextInitialized() { LOG4CPLUS_DEBUG(logger_, "OnContextInitialized"); }

}  // namespace client
