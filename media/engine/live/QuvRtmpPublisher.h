// Publishes encoded media to an RTMP server. The media machine hands it AAC
// and H.264 frames on the encoder threads; they are queued under the queue
// lock, and the thread "rtmpPublishThread_" connects (handshake,
// application connect, publish), then sends the queue in order, starting
// at a key frame, and reports its progress through the status callback
// (on that thread). Connection failures end the thread; nothing retries.
//
// The flags and the state shared between the threads are atomic. After a
// connect or send failure nothing more is queued, so a dead stream does not
// grow until it is stopped. The status callback and the bitrate controller
// must outlive the publisher; start and stop come from one thread (the live
// engine's), and the publisher is not restarted after stop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "LiveStatus.h"
#include "Quv_RTMP_BitrateController.h"
#include "srs_librtmp.h"
#include "webrtc/system_wrappers.h"

namespace vantor_rtc {

class QuvRtmpPublisher : public Quv_CapturerCallback {
 public:
  static constexpr int kTimeoutMs = 3000;
  static constexpr unsigned long kSendWaitMs = 10;

  // Connection states of publishProcess.
  enum State {
    kStateIdle = 0,
    kStateHandshaken = 1,
    kStateConnected = 2,
    kStatePublishing = 3,
    kStateConnectFailed = 5,
    kStateSendFailed = 6,
  };

  struct Packet {
    uint8_t* data = nullptr;  // owned
    int size = 0;
    uint32_t timestamp = 0;
    int kind = 0;  // 0 video, 1 audio
  };

  QuvRtmpPublisher(LiveStatusCallback callback, Quv_RTMP_BitrateController* controller);
  ~QuvRtmpPublisher() override;
  QuvRtmpPublisher(const QuvRtmpPublisher&) = delete;
  QuvRtmpPublisher& operator=(const QuvRtmpPublisher&) = delete;

  void start(const std::string& url);
  void stop();
  void onAacFrameComing(const uint8_t* data, int size, uint32_t timestamp) override;
  void onH264FrameComing(const uint8_t* data, int size, uint32_t timestamp) override;
  void requestFlush() { flushRequested_ = true; }

  // For tests: takes frames as after an accepted publish, with no thread
  // sending them.
  void setReadyForTest() { ready_ = true; }
  // For tests: what the threads see.
  int state() const { return state_; }
  bool ready() const { return ready_; }
  bool waitingForKeyFrame() const { return waitingForKeyFrame_; }
  size_t queueLength();
  // A copy of the queue's (kind, bytes) in order.
  std::list<std::pair<int, std::string>> queueSnapshot();

 private:
  static bool Run(void* self);
  bool publishProcess();
  int sendPacket();
  void pushVideoPacket(const uint8_t* data, int size, uint32_t timestamp);
  void clearQueue();
  void report(int status);
  void failConnect();

  std::string url_;
  std::unique_ptr<ThreadWrapper> thread_;
  std::unique_ptr<EventWrapper> event_;
  std::atomic<bool> running_{false};
  srs_rtmp_t connection_ = nullptr;
  std::atomic<int> state_{kStateIdle};
  std::atomic<bool> waitingForKeyFrame_{false};
  std::atomic<bool> firstPassReported_{false};
  std::atomic<bool> ready_{false};
  std::atomic<bool> dead_{false};
  std::atomic<bool> flushRequested_{false};
  std::list<Packet*> queue_;
  std::unique_ptr<CriticalSectionWrapper> queueLock_;
  LiveStatusCallback callback_;
  Quv_RTMP_BitrateController* controller_;
};

}  // namespace vantor_rtc
