/*
 * Copies encoded frames into a locked queue on the callers' threads and writes them to an RTMP
 * connection on one worker thread. Each call of publishProcess makes one connection step or sends
 * at most one packet, so a stop takes effect between steps. Frames are let in by three flags:
 * video needs an accepted publish, both kinds are refused after a failure, and after the queue is
 * cleared both wait for the next SPS. Packets belong to the queue until sendPacket takes them out
 * or clearQueue or the destructor frees them.
 */
#include "QuvRtmpPublisher.h"

#include <cstring>

namespace vantor_rtc {
namespace {

// FLV audio flags of what the media machine encodes: AAC, 44 kHz, 16 bit, mono.
constexpr char kSoundFormatAac = 10;
constexpr char kSoundRate44k = 3;
constexpr char kSoundSize16 = 1;
constexpr char kSoundTypeMono = 0;

// Copies the bytes, so the caller's buffer need not outlive the call. Null data or a size of 0 or
// less gives a packet with null data and size 0, which onH264FrameComing uses as a placeholder.
QuvRtmpPublisher::Packet* MakePacket(const uint8_t* data, int size, uint32_t timestamp, int kind) {
  auto* packet = new QuvRtmpPublisher::Packet;
  if (data != nullptr && size > 0) {
    packet->data = new uint8_t[static_cast<size_t>(size)];
    std::memcpy(packet->data, data, static_cast<size_t>(size));
    packet->size = size;
  }
  packet->timestamp = timestamp;
  packet->kind = kind;
  return packet;
}

// Packet has no destructor, so its bytes must be freed here before it; deleting the packet alone
// would leak them.
void FreePacket(QuvRtmpPublisher::Packet* packet) {
  delete[] packet->data;
  delete packet;
}

// The length of a start code at `i`: 3 or 4, 0 for none.
int StartCodeAt(const uint8_t* p, int size, int i) {
  // The bounds tests come first so that nothing past the end is read. For 00 00 00 01 67 the
  // result is 4 at index 0 but 3 at index 1.
  if (i + 3 < size && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0 && p[i + 3] == 1) return 4;
  if (i + 2 < size && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return 3;
  return 0;
}

}  // namespace

// The thread object is only created here and first runs in start(), so Run does not see a
// half-built publisher.
QuvRtmpPublisher::QuvRtmpPublisher(LiveStatusCallback callback, Quv_RTMP_BitrateController* controller)
    : thread_(ThreadWrapper::CreateThread(&Run, this, kNormalPriority, "rtmpPublishThread_")),
      event_(EventWrapper::Create()),
      queueLock_(CriticalSectionWrapper::CreateCriticalSection()),
      callback_(callback),
      controller_(controller) {}

// The thread has to be stopped before its event and the queue go, since publishProcess uses both.
QuvRtmpPublisher::~QuvRtmpPublisher() {
  stop();
  event_.reset();
  thread_.reset();
  CriticalSectionScoped guard(queueLock_.get());
  for (Packet* packet : queue_) FreePacket(packet);
  queue_.clear();
}

void QuvRtmpPublisher::start(const std::string& url) {
  WriteLogToFile("[QuvRtmpPublisher INFO] %s: begin", "vantor_rtc::QuvRtmpPublisher::start");
  if (!running_) {
    // Set before the thread starts, because publishProcess ends the thread when it finds this
    // false.
    running_ = true;
    url_ = url;
    event_->StartTimer(true, kSendWaitMs);
    connection_ = srs_rtmp_create(url_.c_str());
    // Limits how long a silent server can hold the worker in one blocking receive or send.
    srs_rtmp_set_timeout(connection_, kTimeoutMs, kTimeoutMs);
    if (controller_ != nullptr) controller_->start();
    unsigned int id = 0;
    thread_->Start(id);
  }
  WriteLogToFile("[QuvRtmpPublisher INFO] %s: end.", "vantor_rtc::QuvRtmpPublisher::start");
}

void QuvRtmpPublisher::stop() {
  WriteLogToFile("[QuvRtmpPublisher INFO] %s: begin", "vantor_rtc::QuvRtmpPublisher::stop");
  if (running_) {
    running_ = false;
    // Makes a network call the worker is blocked in return early. That call then takes the usual
    // failure path, so a failure status may still be reported while stop waits for the thread.
    srs_rtmp_close_socket(connection_);
    event_->Set();
    thread_->Stop();
    // Only after the thread has ended: the worker uses connection_ without a lock.
    srs_rtmp_destroy(connection_);
    connection_ = nullptr;
    if (controller_ != nullptr) controller_->stop();
    event_->StopTimer();
    firstPassReported_ = false;
  }
  WriteLogToFile("[QuvRtmpPublisher INFO] %s: end.", "vantor_rtc::QuvRtmpPublisher::stop");
}

bool QuvRtmpPublisher::Run(void* self) { return static_cast<QuvRtmpPublisher*>(self)->publishProcess(); }

void QuvRtmpPublisher::report(int status) {
  if (callback_ != nullptr) callback_(status);
}

// Closes the entry to new frames before reporting, so the queue no longer grows by the time the
// callback hears of the failure.
void QuvRtmpPublisher::failConnect() {
  ready_ = false;
  dead_ = true;
  state_ = kStateConnectFailed;
  report(kLiveStatusConnectFailed);
}

// The result tells the thread whether to call again: true for the next step, false to end it.
bool QuvRtmpPublisher::publishProcess() {
  if (!running_) return false;
  if (connection_ == nullptr) {
    // A URL the client could not take: nothing to do until stop.
    event_->Wait(kSendWaitMs);
    return true;
  }
  switch (state_) {
    case kStateIdle:
      report(kLiveStatusConnecting);
      if (srs_rtmp_handshake(connection_) != SRS_SUCCESS) {
        failConnect();
        return false;
      }
      state_ = kStateHandshaken;
      return true;
    case kStateHandshaken:
      if (srs_rtmp_connect_app(connection_) != SRS_SUCCESS) {
        failConnect();
        return false;
      }
      state_ = kStateConnected;
      return true;
    case kStateConnected:
      if (srs_rtmp_publish_stream(connection_) != SRS_SUCCESS) {
        failConnect();
        return false;
      }
      state_ = kStatePublishing;
      ready_ = true;
      // Audio is not held back by ready_, so sound may have queued up while connecting. It is
      // dropped here, and the stream begins with the next SPS.
      clearQueue();
      report(kLiveStatusAccepted);
      return true;
    case kStatePublishing:
      if (sendPacket() != 0) {
        ready_ = false;
        dead_ = true;
        state_ = kStateSendFailed;
        report(kLiveStatusSendFailed);
        return false;
      }
      // sendPacket also returns 0 for an empty queue, so this status can come before any media is
      // written.
      if (!firstPassReported_) {
        firstPassReported_ = true;
        report(kLiveStatusFirstSendPass);
      }
      return true;
    default:
      return false;
  }
}

int QuvRtmpPublisher::sendPacket() {
  Packet* packet = nullptr;
  {
    // The lock covers only the removal, so a slow network write does not block the encoder threads
    // in their push.
    CriticalSectionScoped guard(queueLock_.get());
    if (!queue_.empty()) {
      packet = queue_.front();
      queue_.pop_front();
    }
  }
  if (packet == nullptr) {
    event_->Wait(kSendWaitMs);
    return 0;
  }
  if (packet->kind == 0) {
    const int ret = srs_h264_write_raw_frames(connection_, reinterpret_cast<const char*>(packet->data), packet->size,
                                              packet->timestamp, packet->timestamp);
    if (ret != SRS_SUCCESS) {
      // These errors concern one piece of video, not the connection, so the packet is given up and
      // the stream goes on. Any other error ends it.
      if (srs_h264_is_dvbsp_error(ret)) {
        WriteLogToFile("ignore drop video error, code=%d", ret);
      } else if (!srs_h264_is_duplicated_sps_error(ret) && !srs_h264_is_duplicated_pps_error(ret)) {
        WriteLogToFile("send h264 raw data failed. ret=%d", ret);
        FreePacket(packet);
        return -1;
      }
    }
  } else {
    const int ret = srs_audio_write_raw_frame(connection_, kSoundFormatAac, kSoundRate44k, kSoundSize16,
                                              kSoundTypeMono, reinterpret_cast<const char*>(packet->data),
                                              packet->size, packet->timestamp);
    if (ret != SRS_SUCCESS) {
      WriteLogToFile("send audio raw data failed. ret=%d", ret);
      FreePacket(packet);
      return -1;
    }
  }
  if (controller_ != nullptr) controller_->addSentBytes(static_cast<uint32_t>(packet->size));
  FreePacket(packet);
  return 0;
}

void QuvRtmpPublisher::onAacFrameComing(const uint8_t* data, int size, uint32_t timestamp) {
  if (waitingForKeyFrame_ || dead_) return;
  Packet* packet = MakePacket(data, size, timestamp, 1);
  // Counted before the push, so the worker cannot count a packet as sent before it was counted as
  // queued.
  if (controller_ != nullptr) controller_->addQueuedBytes(static_cast<uint32_t>(packet->size));
  CriticalSectionScoped guard(queueLock_.get());
  queue_.push_back(packet);
}

void QuvRtmpPublisher::onH264FrameComing(const uint8_t* data, int size, uint32_t timestamp) {
  if (!ready_ || dead_ || data == nullptr || size < 5) return;
  // The unit's header byte follows a 4-byte start code, and its low five bits are the type: 0x67
  // gives 7 (SPS), 0x65 gives 5 (IDR slice).
  const int type = data[4] & 0x1F;
  if (type == 7) waitingForKeyFrame_ = false;
  if (waitingForKeyFrame_) return;
  if (type != 7) {
    pushVideoPacket(data, size, timestamp);
    return;
  }
  // SPS, PPS and the rest (from the IDR slice on, or from the unit after
  // the one following the PPS) go as three packets; the unit between the
  // PPS and the rest (an SEI) is not sent.
  int spsEnd = -1, ppsEnd = -1, restStart = -1;
  // With start codes at 0, 14 and 22 and an IDR slice at 22, the packets are bytes 0-13, 14-21 and
  // 22 to the end. If 22 holds another type and the next code is at 30, the last packet starts at
  // 30. The loop bound keeps data[i + code] inside the buffer.
  for (int i = 4; i < size - 4;) {
    const int code = StartCodeAt(data, size, i);
    if (code == 0) {
      ++i;
      continue;
    }
    if (spsEnd < 0) {
      spsEnd = i;
      // Steps past both leading zeros; a step of one would find the tail of a 4-byte code again as
      // a 3-byte code.
      i += 2;
      continue;
    }
    if (ppsEnd < 0) {
      ppsEnd = i;
      if ((data[i + code] & 0x1F) == 5) {
        restStart = i;
        break;
      }
      i += 2;
      continue;
    }
    restStart = i;
    break;
  }
  // Empty packets fill the missing places, so a frame that starts with an SPS gives three pushes
  // on each path.
  if (spsEnd < 0) {
    pushVideoPacket(data, size, timestamp);
    pushVideoPacket(nullptr, 0, timestamp);
    pushVideoPacket(nullptr, 0, timestamp);
    return;
  }
  pushVideoPacket(data, spsEnd, timestamp);
  if (ppsEnd < 0) {
    pushVideoPacket(data + spsEnd, size - spsEnd, timestamp);
  } else {
    pushVideoPacket(data + spsEnd, ppsEnd - spsEnd, timestamp);
  }
  if (restStart < 0) {
    pushVideoPacket(nullptr, 0, timestamp);
  } else {
    pushVideoPacket(data + restStart, size - restStart, timestamp);
  }
}

void QuvRtmpPublisher::pushVideoPacket(const uint8_t* data, int size, uint32_t timestamp) {
  Packet* packet = MakePacket(data, size, timestamp, 0);
  // The exchange consumes the request, so one requestFlush clears the queue once. The new packet
  // is not queued yet and survives the clearing.
  if (flushRequested_.exchange(false)) {
    clearQueue();
    // A flush at a key frame's first piece need not wait for the next one.
    if (size > 4 && (data[StartCodeAt(data, size, 0)] & 0x1F) == 7) waitingForKeyFrame_ = false;
  }
  if (controller_ != nullptr) controller_->addQueuedBytes(static_cast<uint32_t>(packet->size));
  CriticalSectionScoped guard(queueLock_.get());
  queue_.push_back(packet);
}

void QuvRtmpPublisher::clearQueue() {
  // Raised before the queue is emptied, so sound arriving from here on is refused until an SPS
  // lowers it.
  waitingForKeyFrame_ = true;
  CriticalSectionScoped guard(queueLock_.get());
  for (Packet* packet : queue_) FreePacket(packet);
  queue_.clear();
}

size_t QuvRtmpPublisher::queueLength() {
  CriticalSectionScoped guard(queueLock_.get());
  return queue_.size();
}

// Copies the bytes under the lock, as the worker may free a packet as soon as it has left the
// queue.
std::list<std::pair<int, std::string>> QuvRtmpPublisher::queueSnapshot() {
  CriticalSectionScoped guard(queueLock_.get());
  std::list<std::pair<int, std::string>> out;
  for (const Packet* packet : queue_) {
    out.emplace_back(packet->kind, std::string(reinterpret_cast<const char*>(packet->data),
                                               static_cast<size_t>(packet->size)));
  }
  return out;
}

}  // namespace vantor_rtc
