#include "cef/cefclient/browser/main_context.h"

#include <atomic>

#include "cef/cefclient/browser/root_window_manager.h"

namespace client {
namespace {
std::atomic<MainContext*> g_main_context{nullptr};
}  // namespace

MainContext* MainContext::Get() { return g_main_context.load(); }

MainContext::MainContext() { g_main_context.store(this); }

MainContext::~MainContext() {
  MainContext* self = this;
  g_main_context.compare_exchange_strong(self, nullptr);
}

MainContextImpl::MainContextImpl(CefRefPtr<CefCommandLine> command_line, bool terminate_when_all_windows_closed)
    : command_line_(std::move(command_line)),
      terminate_when_all_windows_closed_(terminate_when_all_windows_closed) {
  if (command_line_) main_url_ = command_line_->GetSwitchValue("url");
}

MainContextImpl::~MainContextImpl() = default;

void MainContextImpl::PopulateSettings(CefSettings* settings) {
  if (!settings || !command_line_) return;
  settings->multi_threaded_message_loop = command_line_->HasSwitch("multi-threaded-message-loop");
  settings->external_message_pump = command_line_->HasSwitch("external-message-pump");
}

bool MainContextImpl::Initialize(const CefMainArgs& args, const CefSettings& settings,
                                 CefRefPtr<CefApp> application, void* windows_sandbox_info) {
  if (initialized_) return false;
  if (!CefInitialize(args, settings, application, windows_sandbox_info)) return false;
  root_window_manager_ = std::make_unique<RootWindowManager>(terminate_when_all_windows_closed_);
  initialized_ = true;
  return true;
}

void MainContextImpl::Shutdown() {
  if (!initialized_) return;
  root_window_manager_.reset();
  CefShutdown();
  initialized_ = false;
}

}  // namespace client
