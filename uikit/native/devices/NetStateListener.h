#pragma once
// The network helpers of the kit: the connectivity listener of the browser
// process, over the network-list manager, and the averager of the video
// adapter's network-quality samples.
//
// NetStateListener: the first one constructed is the process-wide one
// (until it is destroyed). It reads whether the machine is on any network
// at start, then reports each change between online (IPv4 or IPv6
// internet) and offline to its callback as {"state":"online"} or
// {"state":"offline"} with the code 200. The callback runs on the thread
// that constructed the listener: changes reported on another thread (the
// manager's watcher) are posted to a hidden window of that thread and reach
// the callback while it pumps its messages. The listener is destroyed on
// that thread too.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "win32/netlist.h"
#include "win32/window.h"

class NetStateListener {
 public:
  using Callback = std::function<void(const std::string& json, int code)>;

  NetStateListener();
  ~NetStateListener();
  NetStateListener(const NetStateListener&) = delete;
  NetStateListener& operator=(const NetStateListener&) = delete;

  // The process-wide listener; one is made (and kept, without a callback)
  // when none exists.
  static NetStateListener* GetInstance();

  void SetCallback(Callback callback);
  // -1 unknown, 0 offline, 1 online.
  int GetState() const { return state_.load(); }
  // Reports a change of state to the callback; the same state again is
  // not reported. From another thread the change is posted to the
  // listener's own.
  void OnStateChanged(bool online);

 private:
  void Init();
  void Uninit();
  void Apply(bool online);
  static LRESULT OnWindowMessage(HWND window, UINT message, WPARAM w, LPARAM l);

  std::atomic<int> state_{-1};
  std::mutex callback_lock_;
  Callback callback_;
  INetworkListManager* manager_ = nullptr;
  IConnectionPointContainer* container_ = nullptr;
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
  bool advised_ = false;
  DWORD owner_thread_ = 0;
  HWND window_ = nullptr;  // owned by owner_thread_
};

// The connectivity sink: owned by the connection point once advised.
class MyNetWorkEvent : public INetworkListManagerEvents {
 public:
  MyNetWorkEvent() = default;
  HRESULT QueryInterface(const GUID& iid, void** object) override;
  unsigned long AddRef() override;
  unsigned long Release() override;
  HRESULT ConnectivityChanged(NLM_CONNECTIVITY newConnectivity) override;

 private:
  ~MyNetWorkEvent() = default;
  std::atomic<long> references_{1};
};

// The last ten network-quality samples and the level of their mean:
// under 15 gives 1, 30 or more 3, between 2. Fed from one thread at a time.
class Network {
 public:
  static Network* GetInstance();
  void AddSample(std::int32_t sample);
  int CalcLevel() const;
  void SetLevel(int level) { level_ = level; }
  int GetLevel() const { return level_; }
  // All samples, the position and the level back to 0.
  void ResetForTesting();

 private:
  Network() = default;
  static constexpr int kSamples = 10;
  std::int32_t level_ = 0;
  std::int32_t samples_[kSamples] = {};
  std::int32_t position_ = 0;
};
