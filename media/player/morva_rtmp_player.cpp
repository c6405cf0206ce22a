/*
 * Joins a pulling thread to a decoder and keeps the pull alive: media arrives in callbacks that go
 * straight to the decoder, and the audio caller takes finished sound from it. A failed pull posts
 * a delayed message to the player's own thread, which stops and starts the puller while the
 * decoder runs on. Start, Stop and that restart take the same lock; the pull and audio callbacks
 * go without it and rely on atomics.
 */
#include "morva_rtmp_player.h"

#include "MorvaPlayer.h"
#include "webrtc/morva_logging.h"

namespace morva_media_kit {

namespace {

std::atomic<int> g_repullDelayMs{kRtmpRepullDelayMs};
std::atomic<int> g_pullTimeoutMs{kRtmpPullerTimeoutMs};

// Play URLs may carry keys in their query; lines never show it.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace

void MorvaRtmplayer::SetTimingsForTesting(int repullDelayMs, int pullTimeoutMs) {
  // Zero or a negative value restores the default.
  g_repullDelayMs = repullDelayMs > 0 ? repullDelayMs : kRtmpRepullDelayMs;
  g_pullTimeoutMs = pullTimeoutMs > 0 ? pullTimeoutMs : kRtmpPullerTimeoutMs;
}

MorvaRtmplayer::MorvaRtmplayer(int playerId) : playerId_(playerId), repullDelayMs_(g_repullDelayMs.load()) {
  decoder_ = std::make_unique<MorvaRtmpDecoder>(playerId_, telemetry_);
  // callbacks_ is read when the error comes, so handlers set after construction are still reached.
  decoder_->SetErrorCallback([this](int code, const char* text) {
    if (callbacks_.onState) callbacks_.onState(kMorvaPlayerError, code, text);
  });
  puller_ = std::make_unique<MorvaRtmpPuller>(playerId_, this, telemetry_, g_pullTimeoutMs.load());
  SetName("MorvaRtmplayer");
  morva_rtc::Thread::Start();
}

MorvaRtmplayer::~MorvaRtmplayer() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    started_ = false;
    running_ = false;
  }
  // The order matters: a waiting restart is removed and the message thread stopped before the
  // puller it uses goes, and the puller goes before the decoder its callbacks feed.
  Clear(this, kMsgRepull);
  morva_rtc::Thread::Stop();
  puller_.reset();
  decoder_.reset();
}

bool MorvaRtmplayer::SetUserInfo(morva_pulvar::MorvaRole role, const char* userId, bool report) {
  role_ = static_cast<int>(role);
  telemetry_ = report;
  userId_.clear();
  hasUserId_ = false;
  // Role and telemetry are kept even when this returns false; without a user id, Start passes null
  // on.
  if (userId == nullptr || *userId == '\0') return false;
  userId_ = userId;
  hasUserId_ = true;
  return true;
}

int MorvaRtmplayer::Start(const char* url, int64_t, bool) {
  std::lock_guard<std::mutex> guard(lock_);
  const std::string text = url == nullptr ? std::string() : std::string(url);
  MORVA_LOG_CODE(LS_INFO, playerId_, 2002001)
      << "MorvaRtmplayer Start play rtmp url: " << WithoutQuery(text) << ", stream id:" << playerId_;
  // A second Start while playing returns 0 and keeps the present URL, even if another was given.
  if (started_) return 0;
  started_ = true;
  // Set before the puller starts, because OnPullFailed ignores failures while this is false and an
  // early one would get no restart.
  running_ = true;
  url_ = text;
  const char* user = hasUserId_ ? userId_.c_str() : nullptr;
  decoder_->SetUserInfo(role_, user, telemetry_);
  decoder_->Start(telemetry_);
  puller_->SetUserInfo(role_, user, telemetry_);
  puller_->Start(url_, telemetry_);
  return 0;
}

int MorvaRtmplayer::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!started_) return 0;
  MORVA_LOG_CODE(LS_INFO, playerId_, 2002002) << "MorvaRtmplayer Stop play rtmp, stream id: " << playerId_;
  started_ = false;
  running_ = false;
  puller_->Stop();
  decoder_->Stop();
  // lock_ is still held here, so the handler must not call Start or Stop on this thread.
  if (callbacks_.onState) callbacks_.onState(kMorvaPlayerStopped, 0, "stop");
  return 0;
}

int MorvaRtmplayer::Get10msAudioData(uint8_t* buffer, int sampleRate, int channels) {
  uint64_t sync = 0;
  const int n = decoder_->Get10msAudioData(buffer, sampleRate, channels, &sync);
  if (sync != 0 && sync != lastSyncTime_.load()) {
    lastSyncTime_ = sync;
    if (callbacks_.onSyncTime) callbacks_.onSyncTime(sync);
  }
  // The flag is taken only when there is sound, so empty reads leave the report due. A pull
  // failure sets it again, and the next sound reports "playing" once more.
  if (n > 0 && reportPlaying_.exchange(false)) {
    if (callbacks_.onState) callbacks_.onState(kMorvaPlayerPlaying, 0, "playing");
  }
  return n;
}

int MorvaRtmplayer::SetCallbacks(MorvaPlayCallbacks callbacks) {
  callbacks_ = std::move(callbacks);
  // Taken from the member, since the parameter has been moved from.
  decoder_->SetFrameCallback(callbacks_.onFrame);
  return 0;
}

void MorvaRtmplayer::GetStatistics(MorvaPlayerStatistics* statistics) { decoder_->GetStatistics(statistics); }

void MorvaRtmplayer::OnPullFailed(int error, int eventCode, const char* text) {
  // Never takes the lock: Stop holds it while it joins this thread.
  if (!running_.load()) return;
  reportPlaying_ = true;
  // The restart runs on the player's thread, as stopping the puller joins the thread this runs on.
  PostDelayed(repullDelayMs_, this, kMsgRepull);
  const int32_t failures = ++failureCount_;
  const std::string line = "rtmp repull url:" + WithoutQuery(url_) + (text ? text : "") + " ,err code:" +
                           std::to_string(error);
  MORVA_LOG_CODE(LS_ERROR, playerId_, eventCode) << line;
  // The count runs on across restarts: failures 1 and 2 are only logged unless they are time-outs,
  // and 3 is reported once whatever its kind.
  if (failures % kRtmpFailuresPerReport == 0) {
    MORVA_LOG_CODE(LS_ERROR, playerId_, eventCode) << line << "retrycnt: " << failures;
    if (callbacks_.onState) callbacks_.onState(kMorvaPlayerError, error, "rtmp pull failed");
  } else if (error == ERROR_SOCKET_TIMEOUT) {
    // A stall is told when it happens: the picture froze a whole time-out
    // ago, and the next pull may stall as long again.
    if (callbacks_.onState) callbacks_.onState(kMorvaPlayerError, error, "rtmp pull failed");
  }
}

void MorvaRtmplayer::OnVideoData(const uint8_t* data, int length, uint32_t timestamp) {
  decoder_->AddVideo(data, length, timestamp);
}

void MorvaRtmplayer::OnAudioData(const uint8_t* data, int length, uint32_t timestamp, uint64_t syncTime) {
  decoder_->AddAudio(data, length, timestamp, syncTime);
}

void MorvaRtmplayer::OnAudioConfiguration() { decoder_->AddAudioConfiguration(); }

void MorvaRtmplayer::OnVideoSequence() { decoder_->DropQueuedVideo(); }

void MorvaRtmplayer::OnVideoRebased(uint32_t timestamp) { decoder_->DropVideoAfter(timestamp); }

void MorvaRtmplayer::OnAudioRebased(uint32_t timestamp) { decoder_->DropAudioAfter(timestamp); }

void MorvaRtmplayer::OnMessage(morva_rtc::Message* msg) {
  if (msg->message_id != kMsgRepull) return;
  std::lock_guard<std::mutex> guard(lock_);
  // Stop leaves a posted restart in the queue, so one that arrives after it ends here.
  if (!started_ || !puller_) return;
  puller_->Stop();
  puller_->SetUserInfo(role_, hasUserId_ ? userId_.c_str() : nullptr, telemetry_);
  puller_->Start(url_, telemetry_);
}

}  // namespace morva_media_kit
