// What both hardware box sockets share: one receive thread that reads one
// datagram per turn and hands it, with the sender's address filled in, to
// the socket's callback.
//
// Threads: the receive thread reads `fd_` and calls the callback under
// `lock_`; SetCallback, Start and Stop run on the owner's thread. Stop
// wakes a receive in progress (shutdown), joins the thread, and only then
// may the owner close the descriptor, so its number is never reused under
// a running receive.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "hardware/LoopThread.h"
#include "hardware/SocketRecvCallback.h"

namespace vantor {

class DatagramReceiver {
 public:
  // A datagram holds at most this many bytes; a longer one is dropped.
  static constexpr std::size_t kMaxDatagram = 4096;

  DatagramReceiver();
  ~DatagramReceiver();

  void SetCallback(SocketRecvCallback* callback);
  // With the check on, a datagram whose "signalIp" names another host than
  // its sender is dropped, so no host can point the link at a third one.
  void SetSenderCheck(bool on) { sender_check_ = on; }
  // Starts receiving on fd; with no socket (-1) the thread ends at once.
  void Start(int fd);
  // Stops receiving and joins the thread; true when it ended.
  bool Stop();

 private:
  static bool ReceiveOnce(void* self);

  std::mutex lock_;
  SocketRecvCallback* callback_ = nullptr;  // guarded by lock_
  std::atomic<int> fd_{-1};
  std::atomic<bool> receiving_{false};
  std::atomic<bool> sender_check_{false};
  LoopThread thread_;
};

}  // namespace vantor
