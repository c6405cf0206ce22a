// A launcher as the kit's tests need one: registers its callbacks,
// initialises the kit and enters it the way the environment asks, then
// prints what it saw, one "key=value" line each.
//
//   QOR_TEST_ENTRY  "none" (no record), "auth" (a record from QOR_TEST_AUTH_*),
//                   "ex" (QOR_TEST_JSON), "exnull" (a null text), "check"
//                   (the device check)
//   QOR_TEST_INIT_TWICE  initialises the kit twice
//   QOR_TEST_SECOND_ENTRY_FIFO  a FIFO; once a line can be read from it, a
//                   second thread enters again while the first entry runs
//   QOR_TEST_CLOSE  "1": once the kit's main window exists, print its page
//                   state and close it, as a user would

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "QorUiKit.h"
#include "cef/cef_crash_util.h"
#include "win32/window.h"
#include "win32/version.h"

// Stands in for the client program, whose version the uploads carry.
QOR_VERSION_RESOURCE(5, 1, 0, 12);

namespace {

void OnEnterClassRoom(std::int32_t code) {
  std::printf("onEnterClassRoom=%d\n", code);
  std::fflush(stdout);
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

int main() {
  qor_callbacks callbacks{};
  callbacks.onEnterClassRoom = &OnEnterClassRoom;
  libQorSetCallBack(&callbacks);
  qor_config config;
  config.language = "en";
  libQorClientInitialize(config);
  if (!Env("QOR_TEST_INIT_TWICE").empty()) libQorClientInitialize(config);

  std::printf("version=%s\n", libQorVersion());
  std::printf("sameVersionPointer=%d\n", libQorVersion() == libQorVersion());
  std::printf("hasType=%d\n", libHasSwitchType("type"));
  std::printf("mainWindowNull=%d\n", libGetMainWindow() == nullptr);
  std::fflush(stdout);

  if (Env("QOR_TEST_CLOSE") == "1") {
    // The browser process never returns from the entry: close from aside.
    std::thread([] {
      HWND window = nullptr;
      while (!(window = libGetMainWindow())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::printf("mainWindow=%s\n", qor::win32::GetClassNameUtf8(window).c_str());
      // The crash information comes once the message loop runs.
      for (int i = 0; i < 500 && qor::cef::GetCrashKeyValue("sentry").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      std::printf("crash.sentry=%s\n", qor::cef::GetCrashKeyValue("sentry").c_str());
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      PostMessageW(window, WM_CLOSE, 0, 0);
    }).detach();
  }

  std::thread second;
  const std::string fifo = Env("QOR_TEST_SECOND_ENTRY_FIFO");
  if (!fifo.empty()) {
    second = std::thread([fifo] {
      std::ifstream in(fifo);
      std::string line;
      std::getline(in, line);
      std::printf("second=%d\n", libEnterClassRoom(nullptr));
      std::fflush(stdout);
    });
  }

  const std::string entry = Env("QOR_TEST_ENTRY");
  int result = -1;
  if (entry == "check") {
    libCheckMachine(0);
    result = 0;
  } else if (entry == "auth") {
    _qor_authinfo auth;
    auth.userId = std::atoi(Env("QOR_TEST_AUTH_USERID").c_str());
    auth.userName = Env("QOR_TEST_AUTH_USERNAME");
    auth.token = Env("QOR_TEST_AUTH_TOKEN");
    result = libEnterClassRoom(&auth);
  } else if (entry == "ex") {
    result = libEnterClassRoomEx(Env("QOR_TEST_JSON").c_str());
  } else if (entry == "exnull") {
    result = libEnterClassRoomEx(nullptr);
  } else {
    result = libEnterClassRoom(nullptr);
  }
  std::printf("enter=%d\n", result);
  for (const char* key : {"classId", "userId", "userName", "realName", "testMode", "sentry"}) {
    std::printf("crash.%s=%s\n", key, qor::cef::GetCrashKeyValue(key).c_str());
  }
  libLeaveClassRoom();
  if (second.joinable()) second.join();
  return 0;
}

// The script engine keeps some of its own allocations until the process
// ends; they are not ours to free.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() { return "leak:libjavascriptcoregtk-4.1.so\n"; }
