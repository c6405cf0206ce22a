/*
 * Holds the base behaviour of root windows: creation, lookup by browser, and deletion on the main
 * thread once the last reference goes.
 */
#include "cef/cefclient/browser/root_window.h"

#include "cef/cefclient/browser/main_context.h"
#include "cef/cefclient/browser/main_message_loop.h"
#include "cef/cefclient/browser/root_window_manager.h"
#include "cef/cefclient/browser/root_window_win.h"

namespace client {

RootWindowConfig::RootWindowConfig() {
  if (MainContext* context = MainContext::GetInstance()) url = context->GetMainURL();
}

CefRefPtr<RootWindow> RootWindow::Create(bool /*use_views*/) { return new RootWindowWin(); }

CefRefPtr<RootWindow> RootWindow::GetForBrowser(int browser_id) {
  MainContext* context = MainContext::GetInstance();
  RootWindowManager* manager = context ? context->GetRootWindowManager() : nullptr;
  return manager ? manager->GetWindowForBrowser(browser_id) : nullptr;
}

bool RootWindow::Release() const {
  // fetch_sub returns the old count, so 1 means this was the last reference. Acquire-release
  // ordering makes other threads' earlier writes visible to the deletion.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
  DeleteOnMainThread(this);
  return true;
}

void RootWindow::OnExtensionsChanged(const ExtensionSet& extensions) {
  if (!delegate_) return;
  for (const auto& extension : extensions) {
    delegate_->CreateExtensionWindow(extension, CefRect(), nullptr, nullptr, IsWindowless());
  }
}

void DeleteOnMainThread(const RootWindow* window) {
  MainMessageLoop* loop = MainMessageLoop::Get();
  if (!loop || loop->RunsTasksOnCurrentThread()) {
    delete window;
    return;
  }
  // When the loop refuses the task, the window is deleted on the calling thread, since no later
  // step would do it.
  if (!loop->PostClosure([window] { DeleteOnMainThread(window); })) delete window;
}

}  // namespace client
