/*
 * Plays one RTMP stream by joining a puller, a decoder and an audio output, and keeps the
 * connection going by retrying. StartPlay and StopPlay only change the state and post messages;
 * the chain is built, torn down, reconnected and measured in OnMessage on the player's own thread.
 * Video and audio arrive through the OnRtmpull callbacks and go to the decoder, while the audio
 * output fetches sound through PullAudioData. Because these paths run beside each other, the
 * shared counters are atomic, and the URL and the audio output have a lock each. Events are raised
 * from whichever path notices them.
 */
#include "rtmp_player.h"

#include <chrono>

#include "h264_key_gate.h"
#include "srs_librtmp_error.h"

#include "rtmp_kit_log.h"
#include "rtmp_kit_utils.h"

namespace vantor_live_kit {
namespace {

std::atomic<PlayerAudioOutputFactory> gOutputFactory{nullptr};

// Keeps the query out of the log line: "a/b?c=1" gives "a/b". Without a "?" find returns npos and
// the whole text stays.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

// The steady clock is used because only differences matter here; a change of the system time must
// not shift them.
int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::unique_ptr<PlayerAudioOutput> MakeRtmpAudioDevice();

// Takes effect when StartChain next creates an output; an output that exists is not replaced.
void SetPlayerAudioOutputFactory(PlayerAudioOutputFactory factory) { gOutputFactory = factory; }

VantorRtmplayerImpl::VantorRtmplayerImpl(VantorRtmplayerEvent& event)
    : VantorRtmplayer(event),
      decoder_(std::make_unique<PlyDecoder>(this)),
      puller_(std::make_unique<VantorRtmpPull>(this)) {
  SetName("rtmp_player");
  // Started last, because the messages it runs use decoder_ and puller_.
  vantor_live_rtc::Thread::Start();
}

VantorRtmplayerImpl::~VantorRtmplayerImpl() {
  // Pending messages are dropped; a stop that has not run yet is done here,
  // so nothing keeps working against the released puller and decoder.
  vantor_live_rtc::Thread::Stop();
  // The exchange pairs with the one in StopPlay: whichever sees true removes the record, so it is
  // removed once.
  if (playing_.exchange(false)) {
    rtmp_kit_utils::RemoveRtmpStatistics(static_cast<uint32_t>(streamId_.load()));
  }
  {
    std::lock_guard<std::mutex> guard(outputLock_);
    if (audioOutput_) {
      // The output is stopped first because its pulls reach decoder_ through PullAudioData. The
      // puller follows, since its callbacks feed the decoder, and the decoder goes last. StopChain
      // keeps the same order.
      audioOutput_->StopPlayback();
      audioOutput_.reset();
    }
  }
  puller_->Stop();
  decoder_->Stop();
  decoder_->Clear();
  puller_.reset();
  decoder_.reset();
}

// A null URL is played as an empty one, and a call during a play is ignored. The stream id, the
// URL and playing_ are set before the messages are posted, because the player thread reads them as
// soon as it handles the start.
void VantorRtmplayerImpl::StartPlay(const char* url, int streamId) {
  const std::string text = url == nullptr ? std::string() : std::string(url);
  LIVE_LOG(LS_VERBOSE) << "Start play rtmp url: " << WithoutQuery(text);
  if (playing_.load()) return;
  reconnectCount_ = 0;
  videoSinceMs_ = 0;
  {
    std::lock_guard<std::mutex> guard(urlLock_);
    url_ = text;
  }
  streamId_ = streamId;
  playing_ = true;
  rtmp_kit_utils::AddRtmpStatistics(static_cast<uint32_t>(streamId));
  rtmp_kit_utils::ReportLiveKitState("rtmp_player", text, 76, 0);
  Post(this, kPlayerStartMessage);
  PostDelayed(kPlayerStatsIntervalMs, this, kPlayerStatsMessage);
}

// Only the call that turns playing_ from true to false goes on, so repeated stops post one
// message. The closed event comes later, from StopChain.
void VantorRtmplayerImpl::StopPlay() {
  if (!playing_.exchange(false)) return;
  rtmp_kit_utils::RemoveRtmpStatistics(static_cast<uint32_t>(streamId_.load()));
  rtmp_kit_utils::ReportLiveKitState("rtmp_player", "stop play rtmp stream.", 98, 0);
  Post(this, kPlayerStopMessage);
  LIVE_LOG(LS_VERBOSE) << "Stop play rtmp";
}

void VantorRtmplayerImpl::SetVideoFrameObserver(IVideoFrameObserver* observer, int userData) {
  decoder_->SetVideoFrameObserver(observer, userData);
  LIVE_LOG(LS_INFO) << "set video frame observer success.";
}

void VantorRtmplayerImpl::SetVideoRender(vantor_live_rtc::VideoSinkInterface* sink) {
  decoder_->SetVideoRender(sink);
  LIVE_LOG(LS_INFO) << "set video render success.";
}

// With no output this returns 0 and stores nothing; PresetAudioVolume is what sets a value for the
// next StartChain. The same split holds for SetPlayoutDevice and PresetPlayoutDevice.
int VantorRtmplayerImpl::SetAudioVolume(int volume) {
  std::lock_guard<std::mutex> guard(outputLock_);
  if (!audioOutput_) return 0;
  LIVE_LOG(LS_INFO) << "set audio volume: " << volume;
  speakerVolume_ = volume;
  audioOutput_->SetSpeakerVolume(volume);
  return 0;
}

int VantorRtmplayerImpl::SetPlayoutDevice(int index) {
  std::lock_guard<std::mutex> guard(outputLock_);
  if (!audioOutput_) return 0;
  LIVE_LOG(LS_INFO) << "set playout device: " << index;
  playoutDevice_ = static_cast<uint16_t>(index);
  audioOutput_->SetPlayoutDevice(static_cast<uint16_t>(index));
  return 0;
}

void VantorRtmplayerImpl::PresetAudioVolume(int volume) { speakerVolume_ = volume; }

void VantorRtmplayerImpl::PresetPlayoutDevice(int index) { playoutDevice_ = index; }

bool VantorRtmplayerImpl::hasAudioOutput() {
  std::lock_guard<std::mutex> guard(outputLock_);
  return audioOutput_ != nullptr;
}

void VantorRtmplayerImpl::OnMessage(vantor_live_rtc::Message* msg) {
  switch (msg->message_id) {
    case kPlayerStartMessage:
      StartChain();
      break;
    case kPlayerStopMessage:
      StopChain();
      break;
    case kPlayerStatsMessage:
      StatisticsTick();
      break;
    case kPlayerReconnectMessage: {
      std::string url;
      {
        std::lock_guard<std::mutex> guard(urlLock_);
        url = url_;
      }
      // The URL was copied so that urlLock_ is not held during the puller's calls. The old
      // connection is stopped before the new one starts.
      puller_->Stop();
      puller_->Start(url);
      break;
    }
    default:
      break;
  }
}

void VantorRtmplayerImpl::StartChain() {
  // A new play is told anew, and waits for its first key frame.
  noPictureTold_ = false;
  keySeen_ = false;
  sequenceUnits_ = 0;
  // Takes the current count as the baseline, so pictures of an earlier play are not mistaken for
  // progress in this one.
  ticksPictures_ = decoder_->pictures();
  std::string url;
  {
    std::lock_guard<std::mutex> guard(urlLock_);
    url = url_;
  }
  // The decoder starts before the puller that feeds it.
  decoder_->Start();
  puller_->Start(url);
  std::lock_guard<std::mutex> guard(outputLock_);
  if (!audioOutput_) {
    PlayerAudioOutputFactory factory = gOutputFactory.load();
    audioOutput_ = factory != nullptr ? factory() : MakeRtmpAudioDevice();
    if (audioOutput_) {
      audioOutput_->StartPlayback(this);
      // A negative value means that nothing was chosen, and the output keeps its own device or
      // volume.
      if (playoutDevice_.load() >= 0) audioOutput_->SetPlayoutDevice(playoutDevice_.load());
      if (speakerVolume_.load() >= 0) audioOutput_->SetSpeakerVolume(speakerVolume_.load());
    }
  }
}

void VantorRtmplayerImpl::StopChain() {
  {
    std::lock_guard<std::mutex> guard(outputLock_);
    if (audioOutput_) {
      audioOutput_->StopPlayback();
      audioOutput_.reset();
    }
  }
  puller_->Stop();
  decoder_->Stop();
  decoder_->Clear();
  LIVE_LOG(LS_INFO) << "Stop play.";
  Clear(this, kPlayerStatsMessage);
  // A retry still waiting out its delay would otherwise start the puller again after the stop.
  Clear(this, kPlayerReconnectMessage);
  // A start that came before this stop ran lost its first tick just now.
  if (playing_.load()) PostDelayed(kPlayerStatsIntervalMs, this, kPlayerStatsMessage);
  // Code 0 marks a requested stop; OnRtmpullFailed passes the puller's error code instead.
  event->OnRtmplayerClosed(0);
}

// Reports stats while the buffer is in a state other than 2, and otherwise a count of ticks in a
// row: three such ticks give 1, 2 and 3, and the next normal one sets the count back to 0. Bytes
// are taken from the counter only in the stats branch, so those that arrive during cache ticks are
// part of the next stats report.
void VantorRtmplayerImpl::StatisticsTick() {
  const int streamId = streamId_.load();
  PlyBuffer* buffer = decoder_->buffer();
  const int cache = buffer == nullptr ? 0 : static_cast<int>(buffer->cacheMs());
  if (buffer != nullptr && buffer->state() != 2) {
    const int32_t bytes = bytesThisSecond_.exchange(0);
    stallTicks_ = 0;
    event->OnRtmplayerStats(cache, bytes);
    LIVE_LOG(LS_VERBOSE) << "rtmp player cache: " << cache << "current bitrate: " << bytes;
  } else {
    LIVE_LOG(LS_VERBOSE) << "rtmp player cache: " << cache;
    event->OnRtmplayerCache(cache, ++stallTicks_);
  }
  CheckPictures();
  decoder_->ReportStatistics(streamId);
  rtmp_kit_utils::UpdateSyncTimestamp(lastSyncTimestamp_.load(), static_cast<uint32_t>(streamId));
  puller_->ReportStatistics(streamId);
  // Each tick posts the next one, so the chain runs until StopChain clears the message.
  PostDelayed(kPlayerStatsIntervalMs, this, kPlayerStatsMessage);
}

void VantorRtmplayerImpl::NoteVideo() {
  const int64_t now = MonotonicMs();
  lastVideoMs_ = now;
  // 0 means that no wait is being timed. Only the first unit after a reset sets the start; with
  // 5000 stored, a unit at 5040 leaves it alone and moves lastVideoMs_ only.
  int64_t none = 0;
  videoSinceMs_.compare_exchange_strong(none, now);
}

// Finds video that keeps coming but gives no pictures. If the count has moved since the last tick,
// say from 40 to 41, the wait is cleared and the next unit starts a new one. The report is made
// once and armed again by a new picture or a new play.
void VantorRtmplayerImpl::CheckPictures() {
  const int64_t now = MonotonicMs();
  const uint64_t pictures = decoder_->pictures();
  if (pictures != ticksPictures_) {
    ticksPictures_ = pictures;
    videoSinceMs_ = 0;
    noPictureTold_ = false;
    return;
  }
  const int64_t since = videoSinceMs_.load();
  // Only while video comes: a stall is told as a failure.
  if (noPictureTold_ || since == 0 || now - since < kNoPictureMs || now - lastVideoMs_.load() > kPlayerStatsIntervalMs) {
    return;
  }
  noPictureTold_ = true;
  LIVE_LOG(LS_ERROR) << "no picture decoded in " << now - since << " ms of video: none of it decodes.";
  rtmp_kit_utils::ReportLiveKitState("ply_decoder", "no decodable picture in the stream", __LINE__, ERROR_H264_FRAME);
}

void VantorRtmplayerImpl::OnRtmpullConnected() {
  LIVE_LOG(LS_INFO) << "Rtmp server connected ok.";
  event->OnRtmplayerConnected();
}

// Drops what the decoder holds and schedules another try. The number of tries has no limit here:
// they end when StopPlay clears playing_, and the count returns to 0 when audio flows or a new
// play starts.
void VantorRtmplayerImpl::OnRtmpullFailed(int errorCode) {
  decoder_->Clear();
  // The time without a connection is no time without pictures.
  videoSinceMs_ = 0;
  if (!playing_.load()) return;
  const int count = ++reconnectCount_;
  rtmp_kit_utils::ReportLiveKitState("rtmp_player", "try reconnect rtmp server.", 226, count);
  LIVE_LOG(LS_ERROR) << "rtmp pull failed, errorCode: " << errorCode << ", try reconnect rtmp server: " << count
                     << "th times";
  // A stall of the read time-out is told at once, before play as after
  // it; closes and refused connections every third time.
  const bool stalled = errorCode == ERROR_SOCKET_TIMEOUT;
  // For errors other than the time-out, counts 1 and 2 stay silent and 3, 6 and 9 are told. The
  // closed event does not end the play; the retry below is posted either way.
  if (stalled || count % 3 == 0) {
    LIVE_LOG(LS_INFO) << "callback rtmp pull error state.";
    event->OnRtmplayerClosed(errorCode);
  }
  PostDelayed(kPlayerReconnectDelayMs, this, kPlayerReconnectMessage);
}

// The gate is tried only until one unit passes; after that units go straight to the buffer until
// the next sequence header. The null and length tests come first because a negative length would
// turn into a huge size_t.
void VantorRtmplayerImpl::OnRtmpullVideo(const char* data, int length, unsigned timestamp) {
  // What comes before the first key frame of the play cannot be decoded,
  // nor can a "key" whose slice or sets do not read: dropped here, it does
  // not wait its turn in the buffer before the key frame.
  if (!keySeen_.load() && (data == nullptr || length <= 0 ||
                           !qor_media::OpensH264KeyGate(reinterpret_cast<const uint8_t*>(data),
                                                        static_cast<size_t>(length), std::string()))) {
    // A dropped unit still counts as received. Without NoteVideo here, a stream whose units never
    // pass the gate would not be reported by CheckPictures.
    bytesThisSecond_ += length;
    NoteVideo();
    return;
  }
  keySeen_ = true;
  ++sequenceUnits_;
  if (PlyBuffer* buffer = decoder_->buffer()) buffer->AddVideo(data, length, timestamp);
  bytesThisSecond_ += length;
  NoteVideo();
}

void VantorRtmplayerImpl::OnRtmpullVideoSequence() {
  // What waits of the sequence before decodes under its own sets, sent
  // with its key frames. A sequence of its key frame alone (noise that
  // passed the gate, one behind each header) is never shown ahead of the
  // new one's key frame.
  if (sequenceUnits_.exchange(0) <= 1) {
    // A header, one key frame and another header give a count of 1, and the queue is dropped. With
    // one more unit after the key frame the count is 2 and the queue stays.
    if (PlyBuffer* buffer = decoder_->buffer()) buffer->DropQueuedVideo();
  }
  // Closes the gate again, so units behind the new header wait for a key frame of their own.
  keySeen_ = false;
}

void VantorRtmplayerImpl::OnRtmpullVideoRebased(unsigned timestamp) {
  if (PlyBuffer* buffer = decoder_->buffer()) buffer->DropVideoAfter(timestamp);
}

void VantorRtmplayerImpl::OnRtmpullAudioRebased(unsigned timestamp) { decoder_->DropAudioAfter(timestamp); }

void VantorRtmplayerImpl::OnRtmpullAudio(const char* data, int length, unsigned timestamp, long long syncTimestamp) {
  decoder_->AddAac(data, length, timestamp, syncTimestamp);
  bytesThisSecond_ += length;
}

// Height comes before width, as in OnDecoderEvent. Both are int, so a swap would compile without a
// warning.
void VantorRtmplayerImpl::OnVideoSize(int height, int width) { event->OnDecoderEvent(height, width); }

int VantorRtmplayerImpl::PullAudioData(char* buffer, int* sampleRate, int* channels, float* speed) {
  long long sync = 0;
  const int n = decoder_->GetAudio(buffer, sampleRate, channels, &sync, speed);
  // Audio flows again: the next failure counts from 1.
  if (n > 0 && reconnectCount_.load() != 0) reconnectCount_ = 0;
  // 0 means that the packet brought no sync time. Repeats are held back: 500, 500, 520 raise two
  // events. They are raised on the thread that pulls the audio, so a slow handler delays the
  // sound.
  if (sync != 0 && sync != lastSyncTimestamp_.load()) {
    lastSyncTimestamp_ = sync;
    event->OnRtmplayerSyncTimestamp(sync);
  }
  return n;
}

}  // namespace vantor_live_kit

// Events go to the object passed in, so it has to outlive the player.
VantorRtmplayer* VantorRtmplayer::Create(VantorRtmplayerEvent& event) {
  return new vantor_live_kit::VantorRtmplayerImpl(event);
}
