#include "cef/cefclient/browser/root_window.h"

#include "cef/cefclient/browser/main_message_loop.h"

namespace client {

bool RootWindow::Release() const {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
  DeleteOnMainThread(this);
  return true;
}

void DeleteOnMainThread(const RootWindow* window) {
  MainMessageLoop* loop = MainMessageLoop::Get();
  if (!loop || loop->RunsTasksOnCurrentThread()) {
    delete window;
    return;
  }
  if (!loop->PostClosure([window] { DeleteOnMainThread(window); })) delete window;
}

}  // namespace client
