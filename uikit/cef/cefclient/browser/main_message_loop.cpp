/*
 * Publishes the live message loop in an atomic pointer and maps its run, quit and post operations
 * onto the framework's own loop and UI thread.
 */
#include "cef/cefclient/browser/main_message_loop.h"

#include <atomic>

#include "cef/cef_app.h"
#include "cef/cef_task.h"

namespace client {
namespace {
std::atomic<MainMessageLoop*> g_main_message_loop{nullptr};
}  // namespace

MainMessageLoop* MainMessageLoop::Get() { return g_main_message_loop.load(); }

MainMessageLoop::MainMessageLoop() { g_main_message_loop.store(this); }

MainMessageLoop::~MainMessageLoop() {
  MainMessageLoop* self = this;
  g_main_message_loop.compare_exchange_strong(self, nullptr);
}

int MainMessageLoopStd::Run() {
  CefRunMessageLoop();
  return 0;
}

void MainMessageLoopStd::Quit() { CefQuitMessageLoop(); }

bool MainMessageLoopStd::PostClosure(std::function<void()> closure) {
  // The closure runs later, even when posted from the UI thread itself; on false it was not
  // queued.
  return CefPostTask(TID_UI, qor::cef::MakeTask(std::move(closure)));
}

bool MainMessageLoopStd::RunsTasksOnCurrentThread() const { return CefCurrentlyOn(TID_UI); }

}  // namespace client
