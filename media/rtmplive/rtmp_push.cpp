#include "rtmp_push.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "live_tick.h"

namespace vantor_live_kit {

namespace {

void Progress(const char* text) {
  std::printf("[%s] %s\n", srs_human_format_time(), text);
  std::fflush(stdout);
}

// The length of a start code at `i` (4 or 3), 0 when none begins there.
size_t StartCodeAt(const uint8_t* p, size_t length, size_t i) {
  if (i + 4 <= length && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0 && p[i + 3] == 1) return 4;
  if (i + 3 <= length && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return 3;
  return 0;
}

}  // namespace

VantorRtmpPush::VantorRtmpPush(VantorRtmpushCallback* callback, const std::string& url)
    : callback_(callback), url_(url) {
  client_ = srs_rtmp_create(url_.c_str());
  SetName("VantorRtmpPush");
  Start();
}

VantorRtmpPush::~VantorRtmpPush() {
  running_ = false;
  state_ = 4;
  std::this_thread::sleep_for(std::chrono::milliseconds(kPushCloseSleepMs));
  {
    std::lock_guard<std::mutex> guard(clientLock_);
    srs_rtmp_close_socket(client_);
  }
  Stop();
  std::lock_guard<std::mutex> guard(clientLock_);
  srs_rtmp_destroy(client_);
  client_ = nullptr;
  std::lock_guard<std::mutex> queueGuard(queueLock_);
  queue_.clear();
}

void VantorRtmpPush::SetAudioFields(char soundRate, char soundSize, char soundType) {
  soundRate_ = soundRate;
  soundSize_ = soundSize;
  soundType_ = soundType;
}

void VantorRtmpPush::Queue(const uint8_t* data, size_t length, uint32_t timestamp, int kind) {
  if (length == 0) return;
  Entry entry;
  entry.data.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + length);
  entry.timestamp = timestamp;
  entry.kind = kind;
  std::lock_guard<std::mutex> guard(queueLock_);
  queue_.push_back(std::move(entry));
  ++entriesQueued_;
}

void VantorRtmpPush::PushVideo(const uint8_t* data, int length, uint32_t timestamp) {
  if (data == nullptr || length <= 4) return;
  const size_t size = static_cast<size_t>(length);
  const int type = data[4] & 0x1F;
  if (type == 7) waitKeyFrame_ = false;
  if (waitKeyFrame_) return;
  if (type != 7) {
    Queue(data, size, timestamp, 0);
    return;
  }
  // SPS, PPS, then the IDR slice; a unit between PPS and IDR (SEI) is left out.
  std::vector<size_t> starts, codes;
  for (size_t i = 4; i + 4 <= size && starts.size() < 3;) {
    const size_t code = StartCodeAt(data, size, i);
    if (code == 0) {
      ++i;
      continue;
    }
    starts.push_back(i);
    codes.push_back(code);
    i += code;
  }
  if (starts.empty()) {
    Queue(data, size, timestamp, 0);
    return;
  }
  Queue(data, starts[0], timestamp, 0);
  if (starts.size() < 2) {
    Queue(data + starts[0], size - starts[0], timestamp, 0);
    return;
  }
  Queue(data + starts[0], starts[1] - starts[0], timestamp, 0);
  const size_t afterThird = starts[1] + codes[1];
  if (afterThird < size && (data[afterThird] & 0x1F) == 5) {
    Queue(data + starts[1], size - starts[1], timestamp, 0);
  } else if (starts.size() >= 3) {
    Queue(data + starts[2], size - starts[2], timestamp, 0);
  }
}

void VantorRtmpPush::PushAudio(const uint8_t* data, int length, uint32_t timestamp) {
  if (data == nullptr || length <= 0) return;
  if (waitKeyFrame_ && !audioWithoutVideo_) return;
  Queue(data, static_cast<size_t>(length), timestamp, 1);
}

std::vector<VantorRtmpPush::Entry> VantorRtmpPush::QueuedForTesting() {
  std::lock_guard<std::mutex> guard(queueLock_);
  return {queue_.begin(), queue_.end()};
}

void VantorRtmpPush::Run() {
  while (running_ && !IsQuitting()) {
    ProcessMessages(kPushTurnMs);
    if (!running_) break;
    Turn();
  }
}

void VantorRtmpPush::Turn() {
  if (client_ == nullptr || !running_) return;
  int ret = 0;
  switch (state_.load()) {
    case 0:
      ret = srs_rtmp_dns_resolve(client_);
      if (ret == 0) ret = srs_rtmp_connect_server(client_);
      if (ret == 0) ret = srs_rtmp_do_simple_handshake(client_);
      if (!running_) return;  // the socket was closed under it
      if (ret != 0) {
        Reconnect();
        return;
      }
      Progress("SRS: simple handshake ok.");
      state_ = 1;
      break;
    case 1:
      ret = srs_rtmp_connect_app(client_);
      if (!running_) return;
      if (ret != 0) {
        Reconnect();
        return;
      }
      Progress("SRS: connect vhost/app ok.");
      state_ = 2;
      break;
    case 2:
      ret = srs_rtmp_publish_stream(client_);
      if (!running_) return;
      if (ret != 0) {
        Reconnect();
        return;
      }
      Progress("SRS: publish stream ok.");
      state_ = 3;
      OnPublished();
      break;
    case 3:
      SendOne();
      break;
    default:
      break;
  }
}

void VantorRtmpPush::OnPublished() {
  waitKeyFrame_ = true;
  retryCount_ = 0;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    queue_.clear();
  }
  callback_->OnRtmpushConnected();
}

void VantorRtmpPush::Reconnect() {
  waitKeyFrame_ = true;
  {
    std::lock_guard<std::mutex> guard(clientLock_);
    srs_rtmp_destroy(client_);
    client_ = nullptr;
  }
  // Being destroyed: no new client and no event.
  if (state_ == 4 || !running_) return;
  ++retryCount_;
  state_ = 0;
  if (retryCount_ > kPushMaxRetries) {
    callback_->OnRtmpushFailed();
    return;
  }
  {
    std::lock_guard<std::mutex> guard(clientLock_);
    client_ = srs_rtmp_create(url_.c_str());
  }
  callback_->OnRtmpushReconnecting(retryCount_);
}

void VantorRtmpPush::SendOne() {
  Entry entry;
  bool have = false;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    if (!queue_.empty()) {
      entry = std::move(queue_.front());
      queue_.pop_front();
      have = true;
    }
  }
  if (have) {
    const int size = static_cast<int>(entry.data.size());
    if (entry.kind == 0) {
      const int ret = srs_h264_write_raw_frames(client_, entry.data.data(), size, entry.timestamp, entry.timestamp);
      if (ret != 0 && !srs_h264_is_dvbsp_error(ret) && !srs_h264_is_duplicated_sps_error(ret) &&
          !srs_h264_is_duplicated_pps_error(ret)) {
        Reconnect();
        return;
      }
    } else {
      const int ret = srs_audio_write_raw_frame(client_, soundFormat_, soundRate_, soundSize_, soundType_,
                                                entry.data.data(), size, entry.timestamp);
      if (ret != 0) {
        char line[64];
        std::snprintf(line, sizeof line, "send audio raw data failed. ret=%d", ret);
        Progress(line);
        Reconnect();
        return;
      }
    }
    bytesSent_ += size;
    totalBytesSent_ += size;
    ++entriesSent_;
  }
  const int64_t now = LiveNowMs();
  if (now >= nextStatsTime_) {
    nextStatsTime_ = now + kPushStatsIntervalMs;
    int cacheMs = 0;
    {
      std::lock_guard<std::mutex> guard(queueLock_);
      if (!queue_.empty()) cacheMs = static_cast<int>(queue_.back().timestamp - queue_.front().timestamp);
    }
    callback_->OnRtmpushStats(cacheMs, static_cast<int>(bytesSent_ * 9));
    bytesSent_ = 0;
  }
}

}  // namespace vantor_live_kit
