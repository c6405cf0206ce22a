// The process-wide link to the classroom hardware boxes on the LAN: it
// hears their announcements (multicast 224.0.0.33:4085), proves the member
// to each box, relays the application's commands and the boxes' messages,
// keeps a heartbeat and prepares the desktop video a box asks for.
//
// Threads: HandleAppCommand and the start (50001) run on the application's
// thread. The command worker runs queued application commands; the box
// worker runs received messages; three delivery workers call the
// application (answers, box messages, device events) with `callback_lock_`
// held; the heartbeat timer sends heartbeats and expires silent boxes; the
// two sockets' receive threads feed OnRecv. Locks: each queue has its own;
// `video_lock_` is taken before `device_lock_` (recursive: the heartbeat
// sends under it); `socket_lock_` guards the socket pointers only;
// `lifecycle_lock_` serialises start and stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Utility/event.h"
#include "hardware/HardwareDevice.h"
#include "hardware/LoopThread.h"
#include "hardware/MulticastSocket.h"
#include "hardware/PeriodicTimer.h"
#include "hardware/SignalSocket.h"
#include "hardware/SocketRecvCallback.h"

namespace vantor {

// Command and message codes ("cmd").
enum HardwareCommand : int32_t {
  kHwStartPairing = 50001,
  kHwStopPairing = 50002,
  kHwKeepAlive = 50004,
  kHwAnnounce = 0x5000001,
  kHwVerify = 0x5000003,
  kHwVerifyAnswer = 0x5000004,
  kHwVideoAck = 0x5000005,
  kHwVideoRequest = 0x5000006,
  kHwVideoStop = 0x5000007,
  kHwBoxMessage = 0x5000008,
  kHwVideoOffer = 0x5000009,
  kHwVideoDetails = 0x500000A,
  kHwHeartbeat = 0x500000B,
};

struct HardwareTimings {
  int32_t heartbeatMs = 1000;
  // A box not announced for this long leaves the table.
  uint64_t boxExpiryMs = 30000;
};

class HardwareSignalManager final : public SocketRecvCallback {
 public:
  using ReplyCallback = void (*)(int32_t match_key, const char* json);
  using BoxMessageCallback = void (*)(int32_t command, const char* json);
  // Receives a HardwareDeviceInfo, valid only during the call.
  using DeviceCallback = void (*)(const void* info);

  // Creates the manager with its command and box workers on the first call.
  static HardwareSignalManager* GetInstance();
  // Stops everything, joins every thread and deletes the manager.
  static void DestroyInstance();
  static bool HasInstance();

  // 0 accepted, -1 refused (not started), or the start's result for 50001.
  int HandleAppCommand(const char* command);
  // Each returns 0; null switches that delivery off. A callback may set a
  // callback.
  int SetReplyCallback(ReplyCallback callback);
  int SetBoxMessageCallback(BoxMessageCallback callback);
  int SetDeviceCallback(DeviceCallback callback);

  void OnRecv(const char* json) override;

  // The box's record, or none.
  bool FindDevice(const std::string& hardware_id, HardwareDeviceRecord* out);
  // Removes a box: stops its video, posts a type-2 event. False when unknown.
  bool RemoveDevice(const std::string& hardware_id);
  // Stops the video to one box, or to every box for "".
  void StopVideo(const std::string& hardware_id);
  // 0 when the heartbeat timer's thread ended, else -1.
  int Stop();
  bool started() const { return started_; }
  // The signal socket's bound port, 0 when there is none.
  int32_t signal_port();

  static void SetTimingsForTesting(const HardwareTimings& timings);

 private:
  HardwareSignalManager();
  ~HardwareSignalManager();

  template <typename Queue>
  struct Worker {
    std::mutex lock;
    Queue items;  // guarded by lock
    Event event{false, false};
    std::atomic<bool> running{false};
    std::unique_ptr<LoopThread> thread;
  };

  int Start(const std::string& command);
  void StopWorker(std::atomic<bool>& running, Event& event, LoopThread& thread);

  static bool RunAppCommand(void* self);
  static bool RunBoxMessage(void* self);
  static bool RunReply(void* self);
  static bool RunBoxNotify(void* self);
  static bool RunDeviceEvent(void* self);
  static void Heartbeat(void* self);

  void DoAppCommand(const std::string& text);
  void DoBoxMessage(const std::string& text);
  void VideoOffer(const std::string& text);
  void VideoRequest(const std::string& text);
  int SendToBox(const std::string& hardware_id, const std::string& text);
  int SendTo(const std::string& text, const std::string& ip, int32_t port);
  bool UpdateDevice(HardwareDeviceRecord record, bool seen);
  void PostDeviceEvent(const HardwareDeviceRecord& record, int32_t type);
  void Answer(const std::string& command, int result);
  void Notify(const std::string& text);

  std::mutex lifecycle_lock_;
  std::mutex socket_lock_;
  std::unique_ptr<SignalSocket> signal_socket_;        // guarded by socket_lock_
  std::unique_ptr<MulticastSocket> multicast_socket_;  // guarded by socket_lock_

  Worker<std::deque<std::string>> app_commands_;
  Worker<std::deque<std::string>> box_messages_;
  Worker<std::deque<HardwareDeviceInfo>> device_events_;
  Worker<std::map<int32_t, std::string>> replies_;
  Worker<std::deque<std::string>> box_notices_;

  std::recursive_mutex callback_lock_;
  ReplyCallback reply_callback_ = nullptr;            // guarded by callback_lock_
  BoxMessageCallback box_message_callback_ = nullptr;  // guarded by callback_lock_
  DeviceCallback device_callback_ = nullptr;          // guarded by callback_lock_

  std::mutex video_lock_;
  std::map<std::string, std::unique_ptr<HardwareVideoSender>> video_senders_;  // guarded by video_lock_
  std::recursive_mutex device_lock_;
  std::map<std::string, HardwareDeviceRecord> devices_;  // guarded by device_lock_

  PeriodicTimer heartbeat_timer_;
  std::atomic<bool> started_{false};
  std::mutex identity_lock_;
  std::string user_id_;   // guarded by identity_lock_
  std::string password_;  // guarded by identity_lock_; never logged
};

}  // namespace vantor
