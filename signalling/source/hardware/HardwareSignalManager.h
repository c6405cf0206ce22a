// The process-wide link to the hardware box. The application's commands
// arrive as JSON texts: command 50001 starts the pairing; while the link
// runs, other commands are queued for its worker, which hands each one to
// the box side and, for a command that carried "matchKey", gives the answer
// callback the key and a copy of the command with its "result" set. The box
// side itself (the transport to the device) is installed by the device
// layer; without it the link never starts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantor {

class HardwareSignalManager {
 public:
  using AnswerCallback = void (*)(int32_t match_key, const char* text);
  using MessageCallback = void (*)(int32_t command, const char* json);
  using DataCallback = void (*)(const void* record);
  // Sends one command to the box and returns its result (an integer the
  // answer carries as "result"). Runs on the link's worker thread.
  using BoxTransport = std::function<int(const std::string& command_json)>;

  static constexpr int kPairingCommand = 50001;

  // Creates the instance, with its worker thread, on the first call.
  static HardwareSignalManager* GetInstance();
  // Stops the worker and deletes the instance when one exists.
  static void DestroyInstance();
  static bool HasInstance();

  // 50001 starts the pairing when idle (0; -1 without a box transport);
  // other commands are queued while the link runs (0), -1 when it is not
  // started.
  int HandleAppCommand(const char* command);
  int SetAnswerCallback(AnswerCallback callback);
  int SetMessageCallback(MessageCallback callback);
  int SetDataCallback(DataCallback callback);

  void SetBoxTransport(BoxTransport transport);
  // A message from the box: the worker hands it to the message callback.
  void DeliverMessage(int32_t command, const std::string& json);
  // A data record from the box, handed to the data callback on the
  // delivering thread.
  void DeliverData(const void* record);
  bool started() const { return started_; }
  // Commands queued and not yet taken by the worker, oldest first.
  std::vector<std::string> PendingCommands() const;

 private:
  HardwareSignalManager();
  ~HardwareSignalManager();
  void Run();

  struct Item {
    bool fromBox = false;
    int32_t command = 0;
    std::string json;
  };

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Item> queue_;  // guarded by lock_
  bool stop_ = false;       // guarded by lock_
  BoxTransport transport_;  // guarded by lock_
  std::atomic<bool> started_{false};
  // The callbacks are called under callback_lock_, which their setters take
  // too: a callback is never replaced in the middle of its call.
  std::mutex callback_lock_;
  AnswerCallback answer_ = nullptr;    // guarded by callback_lock_
  MessageCallback message_ = nullptr;  // guarded by callback_lock_
  DataCallback data_ = nullptr;        // guarded by callback_lock_
  std::thread worker_;
};

}  // namespace vantor
