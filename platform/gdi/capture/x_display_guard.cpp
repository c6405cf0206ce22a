#include "gdi/x_display_guard.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace qor::gdi {
namespace {

// The I/O error handler is process-wide and its default ends the process:
// a guarded display returns from it (its exit handler then marks it lost),
// any other display goes to the handler that was there before.
std::mutex g_lock;
std::vector<Display*> g_guarded;  // guarded by g_lock
XIOErrorHandler g_previous = nullptr;

int OnIoError(Display* d) {
  bool guarded = false;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    guarded = std::find(g_guarded.begin(), g_guarded.end(), d) != g_guarded.end();
  }
  if (!guarded) return g_previous != nullptr ? g_previous(d) : 0;
  std::fprintf(stderr, "X connection to %s broken: its capture ends\n", DisplayString(d));
  return 0;
}

}  // namespace

void GuardXDisplay(void* display, std::atomic<bool>* lost) {
  auto* d = static_cast<Display*>(display);
  static std::once_flag installed;
  std::call_once(installed, [] { g_previous = XSetIOErrorHandler(&OnIoError); });
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_guarded.push_back(d);
  }
  XSetIOErrorExitHandler(
      d, [](Display*, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, lost);
}

void UnguardXDisplay(void* display) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_guarded.erase(std::remove(g_guarded.begin(), g_guarded.end(), static_cast<Display*>(display)), g_guarded.end());
}

}  // namespace qor::gdi
