/*
 * Turns a caller's play controls into messages for one worker thread and carries the player's
 * pictures, states and sync times back to the caller's callbacks. The controls check the atomic
 * flags, change them at once and post, so a result of 0 means accepted, not done; Handle later
 * makes, drives and deletes the player in the order of posting. Frames arrive on the player's
 * threads, are converted to four-byte pixels, letterboxed to the target size and delivered from a
 * buffer that the next frame overwrites. Sound goes the other way: it is pulled through
 * Get10msAudioData, which takes the same lock as the making and stopping of the player. Start has
 * to come first, as Pause, Resume, Seek and SetLoop refuse while nothing plays.
 */
#include "morva_media_core.h"

#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>
#include <libyuv/video_common.h>

#include <cstring>
#include <regex>

#include "morva_util_internal.h"
#include "webrtc/morva_logging.h"

namespace morva_media_kit {
namespace {

// The limit is on the area, not on each side, so 2160x3840 passes as well. At four bytes a pixel
// it comes to 33,177,600 bytes, which keeps the row strides and picture sizes computed in
// RGBAZoomFill within a 32-bit int.
constexpr uint32_t kMaxZoomPixels = 3840u * 2160u;
constexpr size_t kMaxPlayoutIdChars = 127;

std::mutex g_factoryLock;
MorvaMediaCore::PlayerFactory g_factory;  // guarded by g_factoryLock
MediaCoreTimings g_timings;               // guarded by g_factoryLock
std::mutex g_playoutLock;
std::string g_playoutDevice;  // guarded by g_playoutLock

// Each core takes its copy once, in its constructor, so a later SetTimings changes only the cores
// built after it.
MediaCoreTimings Timings() {
  std::lock_guard<std::mutex> guard(g_factoryLock);
  return g_timings;
}

bool Matches(const std::string& url, const char* pattern) { return std::regex_match(url, std::regex(pattern)); }

bool IsRtmpUrl(const std::string& url) { return Matches(url, "rtmp://.*"); }

// Buffers only grow, so size() can be larger than the picture inside; take the extent from the
// width and height kept beside it. Growing may move the storage, so call data() after this, not
// before.
void Grow(std::vector<uint8_t>* buffer, size_t size) {
  if (buffer->size() < size) buffer->resize(size, 0);
}

// The count is in pixels, not bytes. Copying the four color bytes into one word keeps their order
// in memory, so color[0] is the first byte of every pixel on any byte order.
void FillPixels(uint8_t* dst, size_t pixels, const uint8_t color[4]) {
  uint32_t pixel;
  std::memcpy(&pixel, color, 4);
  uint32_t* out = reinterpret_cast<uint32_t*>(dst);
  for (size_t i = 0; i < pixels; ++i) out[i] = pixel;
}

}  // namespace

// The kit's players; each player's own file defines it when it is built.
MorvaPlayBase* CreateKitPlayer(bool isRtmp, int playerId);

void MorvaMediaCore::SetPlayerFactory(PlayerFactory factory) {
  std::lock_guard<std::mutex> guard(g_factoryLock);
  g_factory = std::move(factory);
}

void MorvaMediaCore::SetTimings(MediaCoreTimings timings) {
  std::lock_guard<std::mutex> guard(g_factoryLock);
  g_timings = timings;
}

// Without a window there is no renderer, and pictures reach the caller through videoFrameCallback
// alone. The statistics message posted here starts a chain that DoStatistics keeps going by
// posting the next one itself.
MorvaMediaCore::MorvaMediaCore(void* window, bool externalAudio)
    : externalAudio_(externalAudio), timings_(Timings()) {
  LogStreamStart();
  if (window != nullptr) renderer_.reset(VideoRenderer::Create(window, 640, 480));
  SetName("MorvaMediaCore");
  Thread::Start();
  PostDelayed(timings_.statisticsMs, this, kMsgStatistics);
}

// The thread is stopped before the renderer and the audio output are let go, because its handlers
// use them. The track is unregistered after that, since a start or resume message handled later
// would register the core again.
MorvaMediaCore::~MorvaMediaCore() {
  if (playing_) {
    MORVA_LOG(LS_ERROR, playerId_) << "error, not call stop api befor dealloc class.";
    StopPlay();
  }
  Clear(this, kMsgStatistics);
  Clear(this, kMsgCheckRendered);
  Stop();
  renderer_.reset();
  UnregisterAudioTrack();
  audioOutput_.reset();
}

void MorvaMediaCore::LogStreamStart() {
  MORVA_LOG(LS_INFO, -1) << "*** stream start ***";
  MORVA_LOG(LS_INFO, -1) << "*** " << MorvaMediaKit::Version() << " ***";
}

// Gives -2 for a null url or a negative position, and then leaves a running play alone. Otherwise
// a running play is stopped first, so its kMsgStop stands in the queue ahead of the new kMsgStart.
// With `paused` set the result is that of Pause, which is -1 for an RTMP url although the start
// has been posted.
int MorvaMediaCore::Start(int32_t playerId, const char* url, int64_t position, bool paused) {
  playerId_ = playerId;
  if (url == nullptr || position < 0) return -2;
  if (playing_) StopPlay();
  firstFrameDelay_ = 0;
  const int64_t now = MorvaUtil::NowMs();
  startTime_ = now;
  waitingFirstFrame_ = true;
  playing_ = true;
  // Both stall clocks begin at the start of this play; left at the old play's times, the first
  // statistics run could report a stall that did not happen.
  lastAudioTime_ = now;
  lastVideoTime_ = now;
  url_ = url;
  startPosition_ = position;
  // No frame has a size of zero by zero to match, so the first frame of the new play reports its
  // size even when it equals the last one of the play before.
  lastReportedWidth_ = 0;
  lastReportedHeight_ = 0;
  // The new play's kind decides Start's own pause, not the previous play's.
  isRtmp_ = IsRtmpUrl(url_);
  Post(this, kMsgStart, new morva_rtc::TypedMessageData<std::string>(url_));
  return paused ? Pause() : 0;
}

// The flag changes on the caller's thread at once, so a second Pause gives -1 even before the
// player has handled the first. RTMP plays can be neither paused nor resumed.
int MorvaMediaCore::Pause() {
  if (!playing_ || paused_ || isRtmp_) return -1;
  paused_ = true;
  Post(this, kMsgPause);
  return 0;
}

int MorvaMediaCore::Resume() {
  if (!playing_ || !paused_ || isRtmp_) return -1;
  paused_ = false;
  Post(this, kMsgResume);
  return 0;
}

// The message carries no value: the handler reads loop_ when its turn comes, so after several
// quick calls the latest value wins.
int MorvaMediaCore::SetLoop(bool loop) {
  if (!playing_ || isRtmp_) return -1;
  loop_ = loop;
  Post(this, kMsgLoop);
  return 0;
}

// Stopping when nothing plays is no error. playing_ falls at once, so Pause, Seek and SetLoop are
// refused while the player is still waiting to be stopped on the core's thread.
int MorvaMediaCore::StopPlay() {
  if (!playing_) return 0;
  Post(this, kMsgStop);
  playing_ = false;
  paused_ = false;
  return 0;
}

// Until kMsgStart has made the player, Duration gives -1, so even position 0 is refused (0 > -1).
// A position equal to the duration is accepted.
int MorvaMediaCore::Seek(int64_t position) {
  if (!playing_ || isRtmp_) return -1;
  if (position < 0 || position > Duration()) return -1;
  Post(this, kMsgSeek, new morva_rtc::TypedMessageData<int64_t>(position));
  return 0;
}

// Holding the lock through the call keeps kMsgStop from deleting the player under it. -1 means
// there is no player at the moment.
int64_t MorvaMediaCore::Position() {
  std::lock_guard<std::mutex> guard(playerLock_);
  return player_ != nullptr ? player_->Position() : -1;
}

int64_t MorvaMediaCore::Duration() {
  std::lock_guard<std::mutex> guard(playerLock_);
  return player_ != nullptr ? player_->Duration() : -1;
}

// Role and report flag are stored even when the id is null or empty and the result is false. The
// player itself is told only once, when kMsgStart makes it; a change during a play reaches just
// what the core reads later, the first-frame record and the report flag in DoStatistics.
bool MorvaMediaCore::SetUserInfo(morva_pulvar::MorvaRole role, const char* userId, bool report) {
  role_ = role;
  report_ = report;
  std::lock_guard<std::mutex> guard(userLock_);
  if (userId == nullptr || *userId == 0) {
    userId_.clear();
    return false;
  }
  userId_ = userId;
  return true;
}

void MorvaMediaCore::SetMute(bool mute) { mute_ = mute; }

// callback_ is written with no lock while the core's thread and the player's threads read it, so
// the callbacks belong in place before Start.
int MorvaMediaCore::SetPlayerCallback(const MorvaPlayerCallback& callback) {
  callback_.videoFrameCallback = callback.videoFrameCallback;
  callback_.stateCallback = callback.stateCallback;
  callback_.syncTimeCallback = callback.syncTimeCallback;
  callback_.videoSizeCallback = callback.videoSizeCallback;
  callback_.statisticsCallback = callback.statisticsCallback;
  callback_.userData = callback.userData;
  return 0;
}

// Runs on the puller's thread. The time noted is that of the last pull, whether or not the player
// had sound for it, so the audio stall check in DoStatistics tells of pulls that stopped coming.
int MorvaMediaCore::Get10msAudioData(uint8_t* buffer, int sampleRate, int channels) {
  if (buffer == nullptr) return -2;
  std::lock_guard<std::mutex> guard(playerLock_);
  if (player_ == nullptr) return 0;
  lastAudioTime_ = MorvaUtil::NowMs();
  const int n = player_->Get10msAudioData(buffer, sampleRate, channels);
  // A muted play is still pulled, so its sound queue keeps draining; only the samples are blanked.
  // All 10 ms are cleared whatever the player returned: at 48000 Hz and 2 channels that is 480 * 2
  // * 2 = 1920 bytes.
  if (mute_ && sampleRate > 0 && channels > 0) std::memset(buffer, 0, static_cast<size_t>(sampleRate / 100 * 2 * channels));
  MORVA_LOG_CODE(LS_VERBOSE, playerId_, 2000000) << "morva media core, need more audio: " << n << "this" << this;
  return n;
}

std::vector<uint32_t> MorvaMediaCore::HandledMessages() {
  std::lock_guard<std::mutex> guard(handledLock_);
  return handled_;
}

// The id is noted after the work, so an id seen in HandledMessages stands for a finished message.
void MorvaMediaCore::OnMessage(morva_rtc::Message* msg) {
  Handle(msg);
  std::lock_guard<std::mutex> guard(handledLock_);
  handled_.push_back(msg->message_id);
}

void MorvaMediaCore::Handle(morva_rtc::Message* msg) {
  switch (msg->message_id) {
    case kMsgStatistics:
      DoStatistics();
      break;
    case kMsgStart: {
      const std::string url = static_cast<morva_rtc::TypedMessageData<std::string>*>(msg->pdata)->data();
      // Taken before the player exists, so its threads only ever read it.
      if (!audioOutput_) audioOutput_ = MorvaAudioManager::Instance();
      MorvaPlayBase* player = CreatePlayer(url);
      if (player != nullptr) {
        std::string userId;
        {
          std::lock_guard<std::mutex> guard(userLock_);
          userId = userId_;
        }
        // The user id was copied out so that userLock_ is free during this call; an empty id is
        // passed on as null.
        player->SetUserInfo(static_cast<morva_pulvar::MorvaRole>(role_.load()), userId.empty() ? nullptr : userId.c_str(),
                            report_);
        {
          // The pointer is set and the player started under one lock, so an audio pull or Position
          // cannot reach a player that has not been started. It starts unpaused here: a paused
          // start follows as the kMsgPause that Start posts after this message.
          std::lock_guard<std::mutex> guard(playerLock_);
          player_ = player;
          hasPlayer_ = true;
          player_->Start(url.c_str(), startPosition_, false);
        }
      } else {
        MORVA_LOG_CODE(LS_ERROR, playerId_, 2000002) << "create player failed.";
        OnStreamState(kMorvaPlayerError, 2000002, "create player failed.");
      }
      // Registered with no lock held: the audio output pulls this core
      // under its mixer's lock, and the pull takes the player lock.
      RegisterAudioTrack();
      break;
    }
    case kMsgPause:
      // Read without the player lock: only this thread changes player_, so nothing can delete it
      // in between. Other threads need the lock.
      if (player_ != nullptr) player_->Pause();
      UnregisterAudioTrack();
      break;
    case kMsgResume:
      if (player_ != nullptr) player_->Resume();
      RegisterAudioTrack();
      break;
    case kMsgStop: {
      // Comes before the player lock is taken. The pull takes the mixer's lock and then the player
      // lock, so unregistering while holding the player lock would take them in the opposite order
      // and could deadlock.
      UnregisterAudioTrack();
      MorvaPlayBase* player;
      {
        std::lock_guard<std::mutex> guard(playerLock_);
        player = player_;
        if (player != nullptr) player->Stop();
        player_ = nullptr;
        hasPlayer_ = false;
      }
      // Once player_ is null no pull or query can find the player, and its threads ended in Stop,
      // so the delete needs no lock.
      delete player;
      break;
    }
    case kMsgSeek:
      if (player_ != nullptr) player_->Seek(static_cast<morva_rtc::TypedMessageData<int64_t>*>(msg->pdata)->data());
      break;
    case kMsgLoop:
      if (player_ != nullptr) player_->SetLoop(loop_);
      break;
    case kMsgCheckRendered:
      CheckVideoRendered();
      break;
    default:
      break;
  }
}

// Runs on the core's thread, within kMsgStart. The render check is scheduled before the player is
// made, so it also comes when making it fails.
MorvaPlayBase* MorvaMediaCore::CreatePlayer(const std::string& url) {
  isNetworkStream_ = Matches(url, "rtmp://.*") || Matches(url, "http://.*") || Matches(url, "https://.*");
  videoRendered_ = false;
  PostDelayed(timings_.renderCheckMs, this, kMsgCheckRendered);
  const bool rtmp = IsRtmpUrl(url);
  if (rtmp) {
    MORVA_LOG_CODE(LS_INFO, playerId_, 2000000) << "create player for with rtmp, this:" << this << ", url: " << MaskUrl(url);
  } else {
    MORVA_LOG_CODE(LS_INFO, playerId_, 2000000) << "create player with ffplay, this:" << this << ", url: " << MaskUrl(url);
  }
  isRtmp_ = rtmp;
  // The factory is copied and then called with g_factoryLock free, so a factory that builds a core
  // or sets the timings does not wait for a lock its own caller holds.
  PlayerFactory factory;
  {
    std::lock_guard<std::mutex> guard(g_factoryLock);
    factory = g_factory;
  }
  MorvaPlayBase* player = factory ? factory(rtmp, playerId_) : CreateKitPlayer(rtmp, playerId_);
  if (player == nullptr) return nullptr;
  // The callbacks hold a plain `this`, so the core has to outlive the player's threads; Stop in
  // kMsgStop ends them. They are set before the player starts, so its first frame and state are
  // not lost.
  MorvaPlayCallbacks callbacks;
  callbacks.onFrame = [this](VideoFrame& frame) { OnVideoFrame(frame); };
  callbacks.onState = [this](int state, int code, const char* text) { OnStreamState(state, code, text); };
  callbacks.onSyncTime = [this](uint64_t t) { OnSyncTime(t); };
  player->SetCallbacks(std::move(callbacks));
  return player;
}

// The chosen device is applied again at every start and resume, and before the track is added.
// With external audio the core is not registered as a track, and its sound comes only to whoever
// calls Get10msAudioData.
void MorvaMediaCore::RegisterAudioTrack() {
  if (!audioOutput_) audioOutput_ = MorvaAudioManager::Instance();
  const std::string device = PlayoutDevice();
  if (!device.empty()) audioOutput_->SetPlayoutDevice(device.c_str());
  if (externalAudio_) return;
  audioOutput_->RegAudioTrack(this, isRtmp_);
}

void MorvaMediaCore::UnregisterAudioTrack() {
  if (audioOutput_) audioOutput_->UnregAudioTrack(this);
}

// Comes from the player's threads, or from the core's own when no player could be made. After an
// error or a pause the reported size is forgotten, so the next frame reports it again. A finished
// play gives up its audio track but keeps its player until StopPlay.
void MorvaMediaCore::OnStreamState(int state, int code, const char* text) {
  state_ = state;
  switch (state) {
    case kMorvaPlayerError:
      lastReportedWidth_ = 0;
      lastReportedHeight_ = 0;
      break;
    case kMorvaPlayerPlaying:
      MORVA_LOG(LS_INFO, playerId_) << "stream state playing.";
      break;
    case kMorvaPlayerStopped:
      MORVA_LOG(LS_INFO, playerId_) << "stream state stopped.";
      break;
    case kMorvaPlayerPaused:
      MORVA_LOG(LS_INFO, playerId_) << "stream state pause.";
      lastReportedWidth_ = 0;
      lastReportedHeight_ = 0;
      break;
    case kMorvaPlayerBuffering:
      MORVA_LOG(LS_INFO, playerId_) << "stream state buffering.";
      break;
    case kMorvaPlayerFinished:
      MORVA_LOG(LS_INFO, playerId_) << "stream state finished.";
      if (audioOutput_) audioOutput_->UnregAudioTrack(this);
      break;
    default:
      break;
  }
  if (callback_.stateCallback) {
    callback_.stateCallback(static_cast<MorvaPlayerState>(state), code, text != nullptr ? text : "", callback_.userData);
  }
}

void MorvaMediaCore::OnSyncTime(uint64_t syncTime) {
  MORVA_LOG_CODE(LS_VERBOSE, playerId_, 2000000) << "morva player stream sync time: " << syncTime;
  if (callback_.syncTimeCallback) callback_.syncTimeCallback(syncTime);
}

void MorvaMediaCore::DoStatistics() {
  // Posted first, so the early return below, taken while there is no player or the play is not
  // RTMP, does not break the chain.
  PostDelayed(timings_.statisticsMs, this, kMsgStatistics);
  {
    std::lock_guard<std::mutex> guard(playerLock_);
    if (player_ == nullptr || !isRtmp_) return;
    statistics_.streamId = playerId_;
    player_->GetStatistics(&statistics_);
  }
  // From here on the player lock is free, so a statisticsCallback may call Position or Duration,
  // which take it.
  statistics_.firstFrameDelay = firstFrameDelay_;
  MORVA_LOG(LS_INFO, playerId_) << "morva player statistics" << ", stream id: " << statistics_.streamId
                                << ", video render framerate: " << statistics_.videoRenderFramerate
                                << ", video decode framerate: " << statistics_.videoDecodeFramerate
                                << ", video width: " << statistics_.videoWidth
                                << ", video height: " << statistics_.videoHeight
                                << ", audio samplerate: " << statistics_.audioSamplerate
                                << ", play cache len: " << statistics_.playCacheLen
                                << ", audio bps: " << statistics_.audioBps << ", video bps: " << statistics_.videoBps;
  if (callback_.statisticsCallback) callback_.statisticsCallback(statistics_);
  if (report_) {
    MorvaPlayerStatistics copy = statistics_;
    MorvaUtil::Instance().ReportStatistics(copy);
  }
  const int64_t now = MorvaUtil::NowMs();
  // Sound must be arriving (audioBps above 0) while nobody pulls it. With stallMs at 10000 and the
  // last pull at 5000, a run at 15000 stays quiet and one at 15001 logs. Moving the time to now
  // spaces a lasting stall's log lines by more than stallMs.
  if (statistics_.audioBps > 0 && now - lastAudioTime_ > timings_.stallMs) {
    lastAudioTime_ = now;
    MORVA_LOG_CODE(LS_ERROR, playerId_, 2002015) << "no audio packet played for more than 10 seconds.";
  }
  if (statistics_.videoBps > 0 && now - lastVideoTime_ > timings_.stallMs) {
    lastVideoTime_ = now;
    MORVA_LOG_CODE(LS_ERROR, playerId_, 2002016) << "no video frame render for more than 10 seconds.";
  }
}

// Only logs, and says nothing for rtmp, http and https urls.
void MorvaMediaCore::CheckVideoRendered() {
  if (isNetworkStream_) return;
  if (videoRendered_) {
    MORVA_LOG(LS_INFO, playerId_) << "video stream has rendered.";
  } else {
    MORVA_LOG_CODE(LS_ERROR, playerId_, 2001030) << "no video frame coming to render, may be black screen.";
  }
}

void MorvaMediaCore::OnVideoFrame(VideoFrame& frame) {
  videoRendered_ = true;
  const int64_t now = MorvaUtil::NowMs();
  lastVideoTime_ = now;
  // The exchange lets exactly one frame after each Start through, even if two threads deliver at
  // once. The delay counts from the Start call and so includes the wait in the queue: started at
  // 1000 and first shown at 1420 gives 420 ms.
  if (waitingFirstFrame_.exchange(false)) {
    firstFrameTime_ = now;
    firstFrameDelay_ = now - startTime_;
    if (isRtmp_ && report_) {
      const morva_pulvar::MorvaPulvarCallback pulvar = MorvaUtil::Instance().GetPulvarCallback();
      if (pulvar.videoCallback) {
        morva_pulvar::VideoFrameMatedata record;
        record.role = static_cast<morva_pulvar::MorvaRole>(role_.load());
        record.label = "1000";
        {
          std::lock_guard<std::mutex> guard(userLock_);
          record.userId = userId_;
        }
        record.pts = 0;
        record.value1 = frame.width();
        record.value2 = frame.height();
        record.value3 = frame.rotation();
        record.firstFrameDelay = firstFrameDelay_;
        record.firstFrame = true;
        pulvar.videoCallback(record);
      }
    }
  }
  const int w = frame.width(), h = frame.height();
  // Called before the frame lock is taken, so the caller may answer with SetVideoSize from inside
  // it, and this same frame is then delivered at the new size.
  if (callback_.videoSizeCallback && (w != lastReportedWidth_ || h != lastReportedHeight_)) {
    lastReportedWidth_ = w;
    lastReportedHeight_ = h;
    callback_.videoSizeCallback(w, h);
  }
  if (callback_.videoFrameCallback && w > 0 && h > 0) {
    // Held until videoFrameCallback has returned, as out.data points into output_. SetVideoSize
    // takes the same lock, which is not recursive, so that callback must not call it, and a caller
    // who wants the picture afterwards has to copy it.
    std::lock_guard<std::mutex> guard(frameLock_);
    // The first frame's size becomes the target and stays: when a 640x360 stream turns to
    // 1280x720, its frames are scaled to 640x360 until SetVideoSize says otherwise.
    if (targetWidth_ == 0 || targetHeight_ == 0) {
      targetWidth_ = w;
      targetHeight_ = h;
    }
    Grow(&output_, static_cast<size_t>(targetWidth_) * targetHeight_ * 4);
    // libyuv names a pixel from the high byte down, so FOURCC_ABGR lies in memory as R, G, B, A on
    // a little-endian machine.
    if (w == targetWidth_ && h == targetHeight_) {
      // Delivered at its own size: converted straight into the delivered
      // buffer, which is then the last frame too.
      ConvertFromI420(frame, libyuv::FOURCC_ABGR, w * 4, output_.data());
      lastFrameInOutput_ = true;
    } else {
      Grow(&converted_, static_cast<size_t>(w) * h * 4);
      ConvertFromI420(frame, libyuv::FOURCC_ABGR, w * 4, converted_.data());
      lastFrameInOutput_ = false;
      const uint8_t black[4] = {0, 0, 0, 0};
      RGBAZoomFill(converted_.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), output_.data(),
                   static_cast<uint32_t>(targetWidth_), static_cast<uint32_t>(targetHeight_), black, &scratch_);
    }
    MorvaVideoFrame out;
    out.type = 1;
    out.width = targetWidth_;
    out.height = targetHeight_;
    out.data = output_.data();
    out.size = targetWidth_ * targetHeight_ * 4;
    out.rotation = frame.rotation();
    out.timestamp = frame.timestamp();
    MORVA_LOG(LS_VERBOSE, playerId_) << "origin width:" << w << ", height:" << h << ", dst width:" << targetWidth_
                                     << ",dst height:" << targetHeight_ << "buffer:" << static_cast<void*>(out.data);
    callback_.videoFrameCallback(out, callback_.userData);
    // SetVideoSize needs these to read the kept picture again, since the target size may differ
    // from it.
    lastFrameWidth_ = w;
    lastFrameHeight_ = h;
  }
  // The window gets the frame unscaled and apart from the caller's callback, so it is drawn even
  // when no videoFrameCallback is set.
  if (renderer_) renderer_->OnFrame(VideoFrame(frame.video_frame_buffer(), frame.rotation(), 0));
}

// While playing, this only changes the target and the next frame follows it. In any other state no
// frame may come for a while, so the last picture is drawn again at the new size and delivered
// from here, on the caller's thread. A zero size makes the next frame's own size the target.
int MorvaMediaCore::SetVideoSize(int width, int height) {
  // Not the player lock: a stop holds it while it waits for the player's
  // video thread, which may wait for the frame lock.
  const bool hasPlayer = hasPlayer_;
  std::lock_guard<std::mutex> guard(frameLock_);
  if ((width != targetWidth_ || height != targetHeight_) && hasPlayer && state_ != kMorvaPlayerPlaying &&
      width > 0 && height > 0) {
    // output_ is about to be overwritten, so the picture moves to converted_ first. It stays
    // there, and further resizes scale from the original picture, not from an already scaled one.
    if (lastFrameInOutput_) {
      // The last frame went out at its own size: it is what output_ holds.
      Grow(&converted_, static_cast<size_t>(lastFrameWidth_) * lastFrameHeight_ * 4);
      std::memcpy(converted_.data(), output_.data(), static_cast<size_t>(lastFrameWidth_) * lastFrameHeight_ * 4);
      lastFrameInOutput_ = false;
    }
    Grow(&output_, static_cast<size_t>(width) * height * 4);
    const uint8_t bars[4] = {0, 0, 0, 1};
    // An empty converted_ means that there is no picture to scale.
    const int ret = converted_.empty() ? -2
                                       : RGBAZoomFill(converted_.data(), static_cast<uint32_t>(lastFrameWidth_),
                                                      static_cast<uint32_t>(lastFrameHeight_), output_.data(),
                                                      static_cast<uint32_t>(width), static_cast<uint32_t>(height), bars,
                                                      &scratch_);
    if (ret != 0) {
      MORVA_LOG_CODE(LS_INFO, playerId_, 2000000) << "[Player] RGBAZoomFill failed.. this=" << this << ", width=" << width
                                                  << ", height=" << height;
    }
    if (callback_.videoFrameCallback) {
      MorvaVideoFrame out;
      out.type = 1;
      out.width = width;
      out.height = height;
      out.data = output_.data();
      out.size = width * height * 4;
      callback_.videoFrameCallback(out, callback_.userData);
    }
  }
  // Stored last, because the test above compares with the old target, and stored whether or not
  // anything was drawn.
  targetWidth_ = width;
  targetHeight_ = height;
  return 0;
}

// Fits the source into dst with its aspect kept and fills the rest with color. 1920x1080 into
// 800x800: fitW is 1422, too wide, and fitH is 450, so the picture is 800x450 with 175 rows above
// and 175 below. Gives 0, or -2 for a null pointer, a zero size or too large an area.
int MorvaMediaCore::RGBAZoomFill(const uint8_t* src, uint32_t sw, uint32_t sh, uint8_t* dst, uint32_t dw, uint32_t dh,
                                 const uint8_t color[4], std::vector<uint8_t>* scratch) {
  if (src == nullptr || dst == nullptr || color == nullptr || scratch == nullptr) return -2;
  // Multiplied in 64 bits: 65536 * 65536 would wrap to 0 in 32 bits and pass the limit.
  if (static_cast<uint64_t>(sw) * sh > kMaxZoomPixels || static_cast<uint64_t>(dw) * dh > kMaxZoomPixels) {
    MORVA_LOG(LS_ERROR, 0) << "video resolution limit to 4k resolution";
    return -2;
  }
  // A zero size has no aspect to keep (and would divide by zero).
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return -2;
  const uint32_t fitW = static_cast<uint32_t>(static_cast<uint64_t>(sw) * dh / sh);
  const uint32_t fitH = static_cast<uint32_t>(static_cast<uint64_t>(sh) * dw / sw);
  uint32_t pw, ph, spareX = 0, spareY = 0;
  // At most one direction has bars. 640x480 into 1280x720 gives fitW 960, so 320 columns are
  // spare, 160 of them on the left.
  if (fitW < dw) {
    pw = fitW;
    ph = dh;
    spareX = dw - fitW;
  } else if (fitH < dh) {
    pw = dw;
    ph = fitH;
    spareY = dh - fitH;
  } else {
    pw = dw;
    ph = dh;
  }
  // Rounding down can leave nothing of a very flat or narrow source: 4000x1 into 100x100 has fitH
  // 100 / 4000 = 0. The whole of dst is then bars, which counts as success.
  if (pw == 0 || ph == 0) {
    FillPixels(dst, static_cast<size_t>(dw) * dh, color);
    return 0;
  }
  // Scaled straight into its place in dst, the bars around it; a source
  // that overlaps dst is scaled into the scratch first.
  const uint32_t top = spareY / 2, left = spareX / 2;
  uint8_t* picture = dst + (static_cast<size_t>(top) * dw + left) * 4;
  const uint8_t* srcEnd = src + static_cast<size_t>(sw) * sh * 4;
  const uint8_t* dstEnd = dst + static_cast<size_t>(dw) * dh * 4;
  // The two byte ranges overlap when each begins before the other ends. The core's own calls pass
  // converted_ and output_, which are separate buffers, so they take the direct path.
  if (src < dstEnd && dst < srcEnd) {
    Grow(scratch, static_cast<size_t>(pw) * ph * 4);
    libyuv::ARGBScale(src, static_cast<int>(sw * 4), static_cast<int>(sw), static_cast<int>(sh), scratch->data(),
                      static_cast<int>(pw * 4), static_cast<int>(pw), static_cast<int>(ph), libyuv::kFilterNone);
    libyuv::ARGBCopy(scratch->data(), static_cast<int>(pw * 4), picture, static_cast<int>(dw * 4),
                     static_cast<int>(pw), static_cast<int>(ph));
  } else {
    libyuv::ARGBScale(src, static_cast<int>(sw * 4), static_cast<int>(sw), static_cast<int>(sh), picture,
                      static_cast<int>(dw * 4), static_cast<int>(pw), static_cast<int>(ph), libyuv::kFilterNone);
  }
  if (spareY > 0) {
    // The odd row of an odd spare count is filled too (bottom), so no
    // stale picture stays in a reused buffer.
    FillPixels(dst, static_cast<size_t>(top) * dw, color);
    FillPixels(dst + static_cast<size_t>(top + ph) * dw * 4, static_cast<size_t>(dh - top - ph) * dw, color);
  } else if (spareX > 0) {
    // The right bar takes the odd column: 960 columns in 1281 leave 321 spare, 160 on the left and
    // 161 on the right.
    const uint32_t right = dw - left - pw;
    for (uint32_t y = 0; y < dh; ++y) {
      uint8_t* row = dst + static_cast<size_t>(y) * dw * 4;
      FillPixels(row, left, color);
      FillPixels(row + static_cast<size_t>(left + pw) * 4, right, color);
    }
  }
  return 0;
}

// Acts on the audio output that the whole kit shares, so it changes the volume of every play.
int MorvaMediaCore::SetPlayoutVolume(uint32_t volume) {
  return MorvaAudioManager::Instance()->SetSpeakerVolume(static_cast<int>(volume));
}

// At most 127 characters of the id are kept. The id is remembered before the output is asked and
// whatever it answers, so RegisterAudioTrack tries it again at the next start or resume; the
// output's own result is only logged.
int MorvaMediaCore::SetPlayoutDevice(const char* deviceId) {
  if (deviceId == nullptr) return -2;
  std::string id(deviceId, strnlen(deviceId, kMaxPlayoutIdChars));
  {
    std::lock_guard<std::mutex> guard(g_playoutLock);
    g_playoutDevice = id;
  }
  const int ret = MorvaAudioManager::Instance()->SetPlayoutDevice(id.c_str());
  MORVA_LOG_CODE(LS_INFO, 0, 2000000) << " SetPlayoutDevice ret " << ret;
  return 0;
}

std::string MorvaMediaCore::PlayoutDevice() {
  std::lock_guard<std::mutex> guard(g_playoutLock);
  return g_playoutDevice;
}

int MorvaMediaCore::Release() { return MorvaAudioManager::ReleaseInstance(); }

}  // namespace morva_media_kit
