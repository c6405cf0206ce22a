#include "cef/cefclient/browser/client_handler.h"

#include <log4cplus/loggingmacros.h>

#include <cstdint>
#include <cstdlib>

#include "AppDoc.h"
#include "cef/cefclient/browser/main_context.h"
#include "cef/cefclient/browser/main_message_loop.h"
#include "cef/cefclient/browser/root_window_manager.h"
#include "cef/cefclient/browser/root_window_win.h"

namespace client {
namespace {

RootWindowManager* Manager() {
  MainContext* context = MainContext::GetInstance();
  return context ? context->GetRootWindowManager() : nullptr;
}

}  // namespace

ClientHandler::ClientHandler(Delegate* delegate, bool is_osr, const std::string& startup_url)
    : delegate_(delegate),
      is_osr_(is_osr),
      startup_url_(startup_url),
      logger_(log4cplus::Logger::getInstance(
          "ClientHandler." + std::to_string(static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(this))))) {
  LOG4CPLUS_DEBUG(logger_, "new ClientHandler");
}

ClientHandler::~ClientHandler() { LOG4CPLUS_DEBUG(logger_, "delete ClientHandler"); }

void ClientHandler::OnMain(std::function<void()> closure) {
  MainMessageLoop* loop = MainMessageLoop::Get();
  if (!loop || loop->RunsTasksOnCurrentThread()) {
    closure();
  } else {
    loop->PostClosure(std::move(closure));
  }
}

void ClientHandler::OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, const CefString& url) {
  if (!frame || !frame->IsMain()) return;
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, url] {
    if (self->delegate_) self->delegate_->OnAddressText(url);
  });
}

void ClientHandler::OnTitleChange(CefRefPtr<CefBrowser>, const CefString&) {
  // The window shows the application's title, never the page's.
  const std::string title = qor::win32::WideToUtf8(AppDoc::GetInstance()->GetTitle());
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, title] {
    if (self->delegate_) self->delegate_->OnTitleText(title);
  });
}

void ClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, browser] {
    if (self->delegate_) self->delegate_->OnBrowserReady(browser);
  });
}

bool ClientHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, browser] {
    if (self->delegate_) self->delegate_->OnBrowserClosing(browser);
  });
  return false;
}

void ClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, browser] {
    if (self->delegate_) self->delegate_->OnBrowserGone(browser);
  });
}

void ClientHandler::OnLoadingStateChange(CefRefPtr<CefBrowser>, bool is_loading, bool can_go_back,
                                         bool can_go_forward) {
  if (!is_loading) initial_navigation_ = false;
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, is_loading, can_go_back, can_go_forward] {
    if (self->delegate_) self->delegate_->OnLoadingState(is_loading, can_go_back, can_go_forward);
  });
}

void ClientHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status_code) {
  if (frame && frame->IsMain()) {
    RootWindowManager* manager = Manager();
    CefRefPtr<RootWindow> active = manager ? manager->GetActiveRootWindow() : nullptr;
    HWND window = active ? active->GetWindowHandle() : nullptr;
    if (window) {
      EnumChildWindows(window, &RootWindowWin::SubclassForDragMove, reinterpret_cast<LPARAM>(this));
      if (!IsZoomed(window)) PostMessageW(window, kCenterWindowMessage, 0, 0);
    }
  } else if (frame) {
    const std::string name = frame->GetName();
    if (name == "testpaper" || name == "interactive_courseware") {
      CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("iframeloadstatu");
      CefRefPtr<CefListValue> args = message->GetArgumentList();
      args->SetString(0, name);
      args->SetString(1, frame->GetURL());
      args->SetInt(2, http_status_code);
      browser->SendProcessMessage(PID_RENDERER, message);
    }
  }
  if (delegate_) delegate_->OnFrameLoadEnd(browser, frame, http_status_code);
}

void ClientHandler::OnDraggableRegionsChanged(CefRefPtr<CefBrowser>, const std::vector<DraggableRegion>& regions) {
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, regions] {
    if (self->delegate_) self->delegate_->OnDragRegions(regions);
  });
}

void ClientHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t status) {
  // A crash is a fault: the launcher sees a non-zero exit, unlike a close.
  LOG4CPLUS_ERROR(logger_, "render process terminated, status " << static_cast<int>(status));
  std::exit(kCrashExitCode);
}

void ClientHandler::OnPluginCrashed(CefRefPtr<CefBrowser>, const CefString& plugin_path) {
  LOG4CPLUS_ERROR(logger_, "plug-in crashed: " << plugin_path);
  std::exit(kCrashExitCode);
}

}  // namespace client
