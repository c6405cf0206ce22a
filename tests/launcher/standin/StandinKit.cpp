// A stand-in for the UI kit with the same exports, for the launcher tests:
// it records every call to a file and behaves as the environment says.
//
//   QOR_STANDIN_LOG       file that receives one "<pid> <call>" line per call
//   QOR_STANDIN_ENTER     "return" (default): an enter call returns at once;
//                         "block": the first enter call waits until the file
//                         QOR_STANDIN_RELEASE exists, and a later one made
//                         meanwhile calls slot 0 with 0 and returns, as the
//                         kit does while its browser runs
//   QOR_STANDIN_CALLS     callbacks that the first enter call makes from a
//                         thread of its own: "0:100,1,2,4:77" (slot:argument)
//   QOR_STANDIN_WINDOW    what libGetMainWindow returns (decimal), default 0
//   QOR_STANDIN_INIT_DELAY_MS  how long libQorClientInitialize takes
//   QOR_STANDIN_MAIN_WAITS_MS  an enter call on the main thread first waits,
//                         at most this long, for an enter call on another
//                         thread to reach the kit (so that a later enter,
//                         if the launcher lets it, takes the classroom)

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "QorUiKit.h"

namespace {

constexpr auto kReleasePoll = std::chrono::milliseconds(5);

std::mutex g_lock;
qor_callbacks g_callbacks{};
std::atomic<bool> g_entered{false};
std::mutex g_others_lock;
std::condition_variable g_others_cv;
int g_others = 0;  // guarded by g_others_lock: enter calls of other threads in the kit

bool OnMainThread() { return gettid() == getpid(); }

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void Record(const std::string& call) {
  const std::string path = Env("QOR_STANDIN_LOG");
  if (path.empty()) return;
  const std::string line = std::to_string(getpid()) + " " + call + "\n";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!write(fd, line.data(), line.size());
  close(fd);
}

qor_callbacks Callbacks() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_callbacks;
}

void RunCalls() {
  const qor_callbacks callbacks = Callbacks();
  std::stringstream list(Env("QOR_STANDIN_CALLS"));
  std::string item;
  while (std::getline(list, item, ',')) {
    if (item.empty()) continue;
    const int slot = std::atoi(item.c_str());
    const std::size_t colon = item.find(':');
    const int argument = colon == std::string::npos ? 0 : std::atoi(item.c_str() + colon + 1);
    if (slot == 0 && callbacks.onEnterClassRoom) callbacks.onEnterClassRoom(argument);
    if (slot == 1 && callbacks.onClassRoomWillClosed) callbacks.onClassRoomWillClosed();
    if (slot == 2 && callbacks.onClassRoomDidClosed) callbacks.onClassRoomDidClosed();
    if (slot == 4 && callbacks.onEvent) callbacks.onEvent(argument, 0, 0);
  }
}

std::int32_t Enter() {
  const bool later = g_entered.exchange(true);
  if (!OnMainThread()) {
    {
      std::lock_guard<std::mutex> guard(g_others_lock);
      ++g_others;
    }
    g_others_cv.notify_all();
  }
  if (later) {
    const qor_callbacks callbacks = Callbacks();
    std::thread second([callbacks] {
      if (callbacks.onEnterClassRoom) callbacks.onEnterClassRoom(0);
    });
    second.join();
    Record("Enter returned");
    return 0;
  }
  std::thread browser(&RunCalls);
  browser.join();
  if (Env("QOR_STANDIN_ENTER") == "block") {
    const std::string release = Env("QOR_STANDIN_RELEASE");
    while (access(release.c_str(), F_OK) != 0) std::this_thread::sleep_for(kReleasePoll);
  }
  Record("Enter returned");
  g_entered = false;
  return 0;
}

}  // namespace

QOR_UIKIT_API void libQorSetCallBack(const qor_callbacks* callbacks) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_callbacks = *callbacks;
  }
  Record("SetCallBack");
}

QOR_UIKIT_API void libQorClientInitialize(const qor_config& config) {
  Record("Initialize language=" + config.language + " reserver1=" + config.reserver1 +
         " reserver2=" + std::to_string(config.reserver2));
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(Env("QOR_STANDIN_INIT_DELAY_MS").c_str())));
  Record("Initialize returned");
}

QOR_UIKIT_API std::int32_t libEnterClassRoom(const _qor_authinfo* auth) {
  Record(auth ? "EnterClassRoom record" : "EnterClassRoom null");
  return Enter();
}

QOR_UIKIT_API std::int32_t libEnterClassRoomEx(const char* json) {
  if (!json) return 1;
  const int wait_ms = std::atoi(Env("QOR_STANDIN_MAIN_WAITS_MS").c_str());
  if (wait_ms > 0 && OnMainThread()) {
    std::unique_lock<std::mutex> lock(g_others_lock);
    g_others_cv.wait_for(lock, std::chrono::milliseconds(wait_ms), [] { return g_others > 0; });
  }
  Record(std::string("EnterClassRoomEx ") + json);
  return Enter();
}

QOR_UIKIT_API void libLeaveClassRoom() { Record("LeaveClassRoom"); }

QOR_UIKIT_API const char* libQorVersion() { return "0.0.0.0"; }

QOR_UIKIT_API void libCheckMachine(std::int32_t) {}

QOR_UIKIT_API HWND libGetMainWindow() {
  Record("GetMainWindow");
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::atoll(Env("QOR_STANDIN_WINDOW").c_str())));
}

QOR_UIKIT_API bool libHasSwitchType(const char*) { return false; }
