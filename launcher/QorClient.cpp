// The main program: one running instance per log-on, which enters the UI
// kit without an identity so that the kit shows its start page. Started with
// the browser's "type" switch it is a browser sub-process instead.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "ClientCallbacks.h"
#include "QorUiKit.h"
#include "cef/cef_capi.h"
#include "win32/event.h"
#include "win32/synch.h"
#include "win32/version.h"
#include "win32/window.h"

// The version the crash reporter sends with every dump.
QOR_VERSION_RESOURCE(QOR_CLIENT_VERSION_MAJOR, QOR_CLIENT_VERSION_MINOR, QOR_CLIENT_VERSION_PATCH,
                     QOR_CLIENT_VERSION_BUILD);

namespace {

// Plain names: every log-on has its own.
constexpr char kInstanceMutex[] = "D001106C-7688-43AA-BA22-2AEE07B20B69";
constexpr char kActivateEvent[] = "5816A1A2-7A08-46CF-903E-1D2F247A0E22";
constexpr int kExitHandedOver = 1;

// Set before the last wake-up, so that the watcher ends whatever the kit
// reports then.
std::atomic<bool> g_stop_watching{false};

// Brings the running window to the front each time a second instance
// signals the event; ends when the kit has no window.
void WatchSecondInstance(HANDLE event) {
  for (;;) {
    if (WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0) return;
    if (g_stop_watching.load()) return;
    HWND window = libGetMainWindow();
    if (!window) return;
    SwitchToThisWindow(window, TRUE);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  CefRefPtr<CefCommandLine> command_line = cef_command_line_create();
  command_line->InitFromArgv(argc, argv);

  // Registered before the "type" test: every process started from this
  // program has the table.
  const qor_callbacks callbacks = qorclient::Callbacks();
  libQorSetCallBack(&callbacks);

  qor_config config;
  if (command_line->HasSwitch("type")) {
    libQorClientInitialize(config);
    libEnterClassRoom(nullptr);
    return 0;
  }

  HANDLE instance_mutex = CreateMutexA(nullptr, FALSE, kInstanceMutex);
  (void)instance_mutex;  // held until the process ends
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, kActivateEvent);
  if (event && GetLastError() == ERROR_ALREADY_EXISTS && !command_line->HasSwitch("uitest")) {
    SetEvent(event);
    CloseHandle(event);
    return kExitHandedOver;
  }

  std::mutex started_lock;
  std::condition_variable started_cv;
  bool started = false;
  std::thread watcher([&] {
    {
      std::lock_guard<std::mutex> guard(started_lock);
      started = true;
    }
    started_cv.notify_all();
    WatchSecondInstance(event);
  });
  {
    std::unique_lock<std::mutex> lock(started_lock);
    started_cv.wait(lock, [&] { return started; });
  }

  // In the browser process the kit ends the process inside this call.
  libQorClientInitialize(config);
  libEnterClassRoom(nullptr);

  g_stop_watching = true;
  SetEvent(event);
  watcher.join();
  if (event) CloseHandle(event);
  return 0;
}
