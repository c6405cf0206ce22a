// Signs the kit's shared signalling SDK in the way the kit does, through the
// signal adapter, at an access look-up on 127.0.0.1 (the signalling test
// server's, see kit_signal_server.h). For tests and their helper programs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "IVantorSignalSdk.h"
#include "QuvsdkLifecycleExports.h"

namespace qortest {

// Sign-in outcomes, for the life of the process (the adapter keeps the
// pointer; SDK threads may call it at exit).
class KitLoginEvents : public vantor::IVantorSignalEventHandler {
 public:
  static KitLoginEvents& Get() {
    static KitLoginEvents* events = new KitLoginEvents;
    return *events;
  }
  void onLoginConnect(int code, unsigned long long) override {
    std::lock_guard<std::mutex> hold(lock_);
    codes_.push_back(code);
    changed_.notify_all();
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return codes_.size();
  }
  // Whether `code` came from index `from` on, within `wait`.
  bool WaitFor(int code, size_t from, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, wait, [&] {
      for (size_t i = from; i < codes_.size(); ++i)
        if (codes_[i] == code) return true;
      return false;
    });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<int> codes_;
};

// Starts the SDK (through the adapter) and signs `user` in with the access
// look-up at 127.0.0.1:access_port; true once the sign-in ended 200. The
// adapter's event handler becomes KitLoginEvents. Stop the SDK with
// vantor::IVantorSignalSdk::CloseIVantorSignalSdk().
inline bool SignInKitSdk(uint16_t access_port, unsigned long long ssoid, const std::string& user,
                         std::chrono::milliseconds wait = std::chrono::seconds(60)) {
  vantor::IVantorSignalSdk* adapter = vantor::IVantorSignalSdk::GetIVantorSignalSdk();
  if (adapter == nullptr) return false;
  if (SetAccessServer("127.0.0.1", access_port, false) != 0) return false;
  KitLoginEvents& events = KitLoginEvents::Get();
  const size_t from = events.Count();
  adapter->SetEventHandler(&events);
  adapter->SetAppInfo("app-kit", "token-kit");
  if (!adapter->Login(ssoid, user.c_str(), user.c_str())) return false;
  return events.WaitFor(200, from, wait);
}

}  // namespace qortest
