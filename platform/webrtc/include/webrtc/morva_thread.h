// The player kit's message threads (namespace morva_rtc): a thread with a
// queue of messages, each sent to a handler, optionally after a delay.
//
// Posting may happen from any thread, also before Start and after Stop
// (the message then waits for the next run, or is freed with the thread).
// A message owns its data; the data is deleted after it was handled or
// when the message is removed. A class deriving from Thread must call
// Stop in its own destructor, before its members go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace morva_rtc {

constexpr uint32_t MQID_ANY = static_cast<uint32_t>(-1);
constexpr int kForever = -1;

class MessageData {
 public:
  virtual ~MessageData() = default;
};

template <class T>
class TypedMessageData : public MessageData {
 public:
  explicit TypedMessageData(T data) : data_(std::move(data)) {}
  T& data() { return data_; }

 private:
  T data_;
};

class MessageHandler;

struct Message {
  MessageHandler* phandler = nullptr;
  uint32_t message_id = 0;
  MessageData* pdata = nullptr;
};

class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  virtual void OnMessage(Message* msg) = 0;
};

class Thread {
 public:
  Thread();
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  void SetName(const std::string& name) { name_ = name; }
  // The monotonic clock the queue runs on; tests inject one (null: the
  // steady clock). While one is injected the thread re-reads it at least
  // every few milliseconds.
  using Clock = std::chrono::steady_clock::time_point (*)();
  void SetClock(Clock clock);
  // Starts the thread on Run; false when it runs already.
  bool Start();
  // Handles every message that is due, drops the delayed ones not yet due,
  // then joins. Never call it on the thread itself.
  void Stop();
  // The thread's body; the default handles messages until Stop.
  virtual void Run();
  // Handles messages for `cms` milliseconds (kForever: until Stop); false
  // once the thread is stopping and nothing due is left.
  bool ProcessMessages(int cms);
  bool IsCurrent() const;
  bool IsQuitting() const;

  void Post(MessageHandler* handler, uint32_t id = 0, MessageData* data = nullptr);
  void PostDelayed(int delayMs, MessageHandler* handler, uint32_t id = 0, MessageData* data = nullptr);
  // Removes the handler's pending messages with this id (MQID_ANY: all).
  void Clear(MessageHandler* handler, uint32_t id = MQID_ANY);
  // Pending messages (delayed ones included); for tests.
  size_t Pending() const;

 private:
  struct Queued {
    Message msg;
    std::chrono::steady_clock::time_point due;
    uint64_t seq;
  };
  void Enqueue(MessageHandler* handler, uint32_t id, MessageData* data, int delayMs);
  std::chrono::steady_clock::time_point Now() const;

  std::string name_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Queued> queue_;  // kept in (due, seq) order
  uint64_t seq_ = 0;
  bool quitting_ = false;
  Clock clock_ = nullptr;
  std::thread thread_;
  std::thread::id threadId_;
};

}  // namespace morva_rtc
