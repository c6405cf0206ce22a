// The SDK as the host sees it: a test starts with no services, initialises
// through the export and leaves uninitialised.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "DrawManager.h"
#include "FileService.h"
#include "ServiceManage.h"
#include "TavlaSdk.h"
#include "TavlaVersion.h"
#include "TransportService.h"

namespace tavlatest {

// Generous: only a failing test waits this long, and the sanitizer build's
// software GL on a loaded machine can take half a minute for a first frame.
constexpr std::chrono::seconds kSdkWait{120};

class SdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tavla::SdkInitialized()) {
      tavla::ServiceManage::destroyInstance();
      tavla::DrawManager::destroyInstance();
      tavla::FileService::destroyInstance();
      tavla::TransportService::destroyInstance();
    }
    table = {};
    saves = 0;
    lastSaveCode = 0;
  }
  void TearDown() override {
    if (tavla::SdkInitialized()) tavlaUninitialize();
  }

  int Initialize() { return tavlaInitialize(&table); }

  // Waits until `done` holds; callbacks wake the wait.
  static bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> hold(mutex);
    return cond.wait_for(hold, kSdkWait, done);
  }
  static void Notify() {
    { std::lock_guard<std::mutex> hold(mutex); }
    cond.notify_all();
  }

 public:
  static void OnSave(int code, int64_t, int, int) {
    lastSaveCode = code;
    ++saves;
    Notify();
  }

  TavlaCallbackInterface table{};
  static inline std::atomic<int> saves{0};
  static inline std::atomic<int> lastSaveCode{0};
  static inline std::mutex mutex;
  static inline std::condition_variable cond;
};

}  // namespace tavlatest
