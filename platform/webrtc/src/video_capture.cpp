/*
 * Runs a capture device, which can be a camera, a Y4M file or a drawn test pattern, on a thread of
 * its own. Start launches Run, which makes a frame for each tick, rotates and stamps it, and
 * passes it to Deliver for filtering and for handing on to the channels and renderer. Watch,
 * called from outside with the current time, compares the counters left by Deliver and informs
 * observers. lock_ guards settings and counters, filterLock_ the beauty and watermark filters, and
 * observerLock_ the observers and their alarms.
 */
#include "video_capture.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "render_manager.h"
#include "video_channel.h"
#include "video_frames.h"
#include "webrtc/engine_errors.h"
#include "webrtc/trace.h"

#include <libyuv.h>

namespace vantor_rtc {
namespace {

// A steady clock, so setting the system time neither raises an alarm nor disturbs the pacing.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How often the capture thread looks whether its camera is still plugged.
constexpr int64_t kPluggedCheckMs = 100;
// Mean luminance outside this range raises the brightness alarm.
constexpr int kDarkLuma = 40;
constexpr int kBrightLuma = 220;
constexpr int kMaxCaptureSide = 4096;
constexpr int kMaxCaptureFps = 120;

// Which beauty configuration was set last, process-wide: the large one at
// start, as a filter is made with it.
std::atomic<bool> g_beautyLarge{true};

}  // namespace

CaptureDevice::CaptureDevice(int id, devices::Camera camera, RenderManager* renders)
    : id_(id),
      uniqueId_(camera.uniqueId),
      file_(camera.y4mFile),
      source_(camera.source),
      renders_(renders),
      modes_(camera.modes) {}

CaptureDevice::CaptureDevice(int id, const std::string& file, const std::string& splitText, RenderManager* renders)
    : id_(id), file_(file), splitText_(splitText), renders_(renders) {
  // Opened here only to learn the file's size and rate; Start opens its own reader. If it fails,
  // ok_ is false and there is no mode.
  devices::Y4mReader reader;
  ok_ = reader.Open(file);
  if (ok_) modes_.push_back({reader.width(), reader.height(), reader.frameRate()});
}

CaptureDevice::~CaptureDevice() { Stop(); }

int CaptureDevice::Start(const CaptureCapability& asked) {
  std::unique_lock<std::mutex> guard(lock_);
  if (capturing_) return kViECaptureDeviceAlreadyStarted;
  CaptureCapability c = asked;
  const devices::CameraMode first = modes_.empty() ? devices::CameraMode{640, 480, 30} : modes_.front();
  // One missing side replaces both, so 1280x0 becomes the first mode's size and not a mix of the
  // two.
  if (c.width <= 0 || c.height <= 0) {
    c.width = first.width;
    c.height = first.height;
  }
  if (c.maxFPS <= 0) c.maxFPS = first.maxFps > 0 ? first.maxFps : 30;
  if (c.width > kMaxCaptureSide || c.height > kMaxCaptureSide || c.maxFPS > kMaxCaptureFps) {
    return kViECaptureDeviceInvalidArgument;
  }
  if (!file_.empty()) {
    // Opened before any state changes, so a failure leaves the device stopped. Each start gets a
    // fresh reader.
    auto reader = std::make_unique<devices::Y4mReader>();
    if (!reader->Open(file_)) return kViECaptureDeviceUnknownError;
    reader_ = std::move(reader);
  }
  capability_ = c;
  capturing_ = true;
  stop_ = false;
  startedMs_ = NowMs();
  lastFrameMs_ = 0;
  framesThisSecond_ = 0;
  nextRateMs_ = startedMs_ + 1000;
  plugged_ = true;
  // Zero makes the first frame check the plug at once, without waiting for the interval.
  pluggedCheckMs_ = 0;
  // Released first, so that lock_ and observerLock_ are not held together here.
  guard.unlock();
  {
    std::lock_guard<std::mutex> observer(observerLock_);
    alarmRaised_ = false;
  }
  thread_ = std::thread([this, c] { Run(c.width, c.height, c.maxFPS); });
  return 0;
}

// Returns once the capture thread has ended. It must not be called from that thread, for instance
// by a channel that is being given a frame, since a thread cannot join itself.
int CaptureDevice::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!capturing_) return kViECaptureDeviceNotStarted;
    capturing_ = false;
    // Set under the mutex that Run waits with, so the wake-up cannot fall between its test and its
    // sleep.
    stop_ = true;
  }
  wake_.notify_all();
  // Joined without lock_, which the thread needs to finish its current frame.
  if (thread_.joinable()) thread_.join();
  return 0;
}

bool CaptureDevice::Capturing() {
  std::lock_guard<std::mutex> guard(lock_);
  return capturing_;
}

// Gives what Start settled on while capturing, otherwise the device's first mode.
CaptureCapability CaptureDevice::Capability() {
  std::lock_guard<std::mutex> guard(lock_);
  if (capturing_) return capability_;
  CaptureCapability c;
  if (!modes_.empty()) {
    c.width = modes_.front().width;
    c.height = modes_.front().height;
    c.maxFPS = modes_.front().maxFps;
  }
  return c;
}

void CaptureDevice::SetRotation(int degrees) {
  std::lock_guard<std::mutex> guard(lock_);
  // Stored as it comes; Run turns the picture only for 90, 180 and 270. The next frame takes it
  // up.
  rotation_ = degrees;
}

void CaptureDevice::EnableBrightnessAlarm(bool enable) {
  std::lock_guard<std::mutex> guard(lock_);
  brightnessAlarm_ = enable;
}

void CaptureDevice::EnableDeflickering(bool enable) {
  std::lock_guard<std::mutex> guard(lock_);
  deflicker_ = enable;
  // Forgets the running mean, so the next frame sets it afresh.
  deflickerMean_ = 0;
}

void CaptureDevice::SetFilter(int type) {
  std::lock_guard<std::mutex> guard(lock_);
  filter_ = type;
}

int CaptureDevice::Filter() {
  std::lock_guard<std::mutex> guard(lock_);
  return filter_;
}

int CaptureDevice::AttachWaterMark(std::unique_ptr<vie_watermark> filter) {
  // Deliver holds this lock for a whole frame, so the filter is never exchanged in the middle of
  // one. A null pointer removes the watermark.
  std::lock_guard<std::mutex> guard(filterLock_);
  watermark_ = std::move(filter);
  return 0;
}

bool CaptureDevice::WaterMark(WaterMarkInfo* out) {
  std::lock_guard<std::mutex> guard(filterLock_);
  if (!watermark_) return false;
  *out = watermark_->info();
  return true;
}

void CaptureDevice::EnableBeauty(bool on) {
  std::lock_guard<std::mutex> guard(filterLock_);
  if (on) {
    beauty_ = std::make_unique<BeautyFilter>(kBeautyLarge);
  } else {
    beauty_.reset();
  }
}

bool CaptureDevice::BeautyAvailable() {
  std::lock_guard<std::mutex> guard(filterLock_);
  return beauty_ != nullptr;
}

void CaptureDevice::SetBeautyFace(bool on) {
  std::lock_guard<std::mutex> guard(filterLock_);
  beautyFace_ = on;
}

// The caller holds filterLock_. The filter depends on the frame size, so it is made again when the
// size class differs from the one set last.
void CaptureDevice::BeautifyLocked(I420VideoFrame* frame) {
  if (!beauty_) return;
  // Both sides must reach the limit; a frame that is long but narrow counts as small.
  const bool large = frame->width() >= kBeautyLargeSide && frame->height() >= kBeautyLargeSide;
  if (large != g_beautyLarge.load()) {
    const BeautyConfig config = large ? kBeautyLarge : kBeautySmall;
    beauty_ = std::make_unique<BeautyFilter>(config);
    g_beautyLarge = large;
    VANTOR_TRACE(kTraceStateInfo, kTraceVideoCapture, id_, "beauty filter re-created with (%d, %d) for %dx%d",
                 config.level, config.threshold, frame->width(), frame->height());
  }
  const int w = frame->width(), h = frame->height();
  // Rows are packed without padding: 640x480 takes 921600 bytes.
  rgb_.resize(static_cast<size_t>(w) * h * 3);
  // libyuv's "RGB24" is B, G, R in memory; its RAW is R, G, B.
  libyuv::I420ToRAW(frame->buffer(kYPlane), frame->stride(kYPlane), frame->buffer(kUPlane), frame->stride(kUPlane),
                    frame->buffer(kVPlane), frame->stride(kVPlane), rgb_.data(), w * 3, w, h);
  SkinMap(rgb_.data(), w, h, &skin_);
  beauty_->Process(frame, skin_, beautyFace_);
}

// The caller holds filterLock_. Marks only frames of exactly the watermark's size; otherwise, or
// if Apply fails, the frame stays untouched and false is returned.
bool CaptureDevice::WaterMarkLocked(I420VideoFrame* frame) {
  const int w = frame->width(), h = frame->height();
  if (!watermark_ || w != watermark_->width() || h != watermark_->height()) return false;
  // Chroma sides round up, so a width of 641 has 321 chroma columns.
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  // Apply gets one buffer and no strides, so the planes are packed one after another: 640x480
  // takes 307200 bytes and twice 76800. Working on this copy also keeps a failed Apply out of the
  // frame.
  filterBuffer_.resize(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
  uint8_t* planes[3] = {filterBuffer_.data(), filterBuffer_.data() + static_cast<size_t>(w) * h,
                        filterBuffer_.data() + static_cast<size_t>(w) * h + static_cast<size_t>(cw) * ch};
  libyuv::I420Copy(frame->buffer(kYPlane), frame->stride(kYPlane), frame->buffer(kUPlane), frame->stride(kUPlane),
                   frame->buffer(kVPlane), frame->stride(kVPlane), planes[0], w, planes[1], cw, planes[2], cw, w, h);
  if (!watermark_->Apply(filterBuffer_.data(), w, h)) return false;
  libyuv::I420Copy(planes[0], w, planes[1], cw, planes[2], cw, frame->buffer(kYPlane), frame->stride(kYPlane),
                   frame->buffer(kUPlane), frame->stride(kUPlane), frame->buffer(kVPlane), frame->stride(kVPlane), w, h);
  return true;
}

void CaptureDevice::SetObserver(ViECaptureObserver* observer) {
  std::lock_guard<std::mutex> guard(observerLock_);
  observer_ = observer;
  // Starts from Normal, so if the picture is already dark, the new observer hears of it at the
  // next check.
  brightness_ = Normal;
}

bool CaptureDevice::AddStatisticsObserver(ViECaptureObserver* observer) {
  std::lock_guard<std::mutex> guard(observerLock_);
  if (std::find(statisticsObservers_.begin(), statisticsObservers_.end(), observer) != statisticsObservers_.end()) {
    return false;
  }
  statisticsObservers_.push_back(observer);
  return true;
}

bool CaptureDevice::RemoveStatisticsObserver(ViECaptureObserver* observer) {
  std::lock_guard<std::mutex> guard(observerLock_);
  auto it = std::find(statisticsObservers_.begin(), statisticsObservers_.end(), observer);
  if (it == statisticsObservers_.end()) return false;
  statisticsObservers_.erase(it);
  return true;
}

bool CaptureDevice::HasObserver() {
  std::lock_guard<std::mutex> guard(observerLock_);
  return observer_ != nullptr;
}

void CaptureDevice::Connect(const std::shared_ptr<VideoChannel>& channel) {
  std::lock_guard<std::mutex> guard(lock_);
  // Not checked for duplicates: a channel connected twice gets each frame twice, and one
  // Disconnect removes both entries.
  channels_.push_back(channel);
}

// Deliver works on a copy of the list, so a frame already under way may still reach the channel
// after this returns. The shared pointer keeps it alive meanwhile.
bool CaptureDevice::Disconnect(int channelId) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto before = channels_.size();
  channels_.erase(std::remove_if(channels_.begin(), channels_.end(),
                                 [&](const std::shared_ptr<VideoChannel>& c) { return c->id() == channelId; }),
                  channels_.end());
  return channels_.size() != before;
}

bool CaptureDevice::ConnectedTo(int channelId) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& c : channels_) {
    if (c->id() == channelId) return true;
  }
  return false;
}

bool CaptureDevice::LatestFrame(I420VideoFrame* out, int waitMs) {
  std::unique_lock<std::mutex> guard(lock_);
  // Waits only for the very first frame. After that the last picture is returned at once, even
  // when capture has stopped.
  if (!haveLatest_ && capturing_ && waitMs > 0) {
    frameReady_.wait_for(guard, std::chrono::milliseconds(waitMs), [this] { return haveLatest_ || !capturing_; });
  }
  if (!haveLatest_) return false;
  *out = latest_;
  return true;
}

// Returns false when there is no picture for this tick, and Run then skips it. A file comes before
// a camera source, and the test pattern serves when there is neither.
bool CaptureDevice::MakeFrame(int width, int height, I420VideoFrame* out) {
  if (!uniqueId_.empty()) {
    const int64_t now = NowMs();
    // The answer is kept for 100 ms, so at 30 frames a second about one frame in three asks again.
    if (now >= pluggedCheckMs_) {
      plugged_ = devices::CameraPlugged(uniqueId_);
      pluggedCheckMs_ = now + kPluggedCheckMs;
    }
    if (!plugged_) return false;
  }
  if (reader_) {
    if (!reader_->Next(&picture_)) return false;
    I420VideoFrame raw;
    CopyPicture(picture_, &raw);
    if (raw.width() == width && raw.height() == height) {
      *out = std::move(raw);
    } else {
      ScaleFrame(raw, width, height, out);
    }
    return true;
  }
  if (source_) {
    if (picture_.width != width || picture_.height != height) picture_.Allocate(width, height);
    source_(width, height, &picture_);
  } else if (picture_.width != width || picture_.height != height) {
    // The pattern does not move, so it is drawn only when the size changes and copied out each
    // time.
    devices::DrawTestPattern(width, height, &picture_);
  }
  CopyPicture(picture_, out);
  return true;
}

void CaptureDevice::Run(int width, int height, int fps) {
  const auto start = std::chrono::steady_clock::now();
  const int64_t startMs = NowMs();
  // At 30 frames a second this is 33333 microseconds. Start has made sure that fps is at least 1.
  const auto period = std::chrono::microseconds(1000000 / fps);
  I420VideoFrame made, rotated;
  for (int64_t n = 0;; ++n) {
    {
      std::unique_lock<std::mutex> guard(lock_);
      // Each deadline counts from the start, not from the last frame, so delays do not add up.
      // After a slow frame the overdue ones follow without a pause until the schedule is met
      // again.
      if (wake_.wait_until(guard, start + n * period, [this] { return stop_; })) return;
    }
    if (!MakeFrame(width, height, &made)) continue;
    int rotation;
    {
      std::lock_guard<std::mutex> guard(lock_);
      rotation = rotation_;
    }
    I420VideoFrame* frame = &made;
    if (rotation == 90 || rotation == 180 || rotation == 270) {
      RotateFrame(made, rotation, &rotated);
      frame = &rotated;
    }
    // Stamped with its place in the camera's schedule: frames a busy
    // machine hands on late keep the pace they were taken at.
    const int64_t takenMs = startMs + n * 1000 / fps;
    frame->set_render_time_ms(takenMs);
    // RTP's 90 kHz video clock has 90 ticks a millisecond. The cast lets it wrap around, about
    // every 13 hours.
    frame->set_timestamp(static_cast<uint32_t>(takenMs * 90));
    Deliver(*frame);
  }
}

void CaptureDevice::Deliver(I420VideoFrame& frame) {
  std::vector<std::shared_ptr<VideoChannel>> channels;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Done under lock_ because EnableDeflickering resets the mean from other threads.
    if (deflicker_) {
      // Pulls each frame's mean luminance toward the running mean, which
      // evens out the flicker of mains-lit rooms.
      const int mean = MeanLuma(frame);
      // The first frame sets the mean. With a mean of 100, a frame of 120 moves it to about 102
      // and is itself darkened by about 18.
      deflickerMean_ = deflickerMean_ <= 0 ? mean : deflickerMean_ * 0.9 + mean * 0.1;
      const int shift = static_cast<int>(deflickerMean_) - mean;
      if (shift != 0) {
        for (int r = 0; r < frame.height(); ++r) {
          uint8_t* row = frame.buffer(kYPlane) + static_cast<size_t>(r) * frame.stride(kYPlane);
          for (int c = 0; c < frame.width(); ++c) row[c] = static_cast<uint8_t>(std::clamp(row[c] + shift, 0, 255));
        }
      }
    }
    channels = channels_;
  }
  // Held to the end, callbacks included, so a channel or renderer must not call back into the
  // filter methods of this device. lock_ is taken inside it, so code that needs both must take
  // filterLock_ first.
  std::lock_guard<std::mutex> filters(filterLock_);
  BeautifyLocked(&frame);
  {
    std::lock_guard<std::mutex> guard(lock_);
    // LatestFrame thus gives the rotated and beautified picture, but without the watermark.
    latest_ = frame;
    haveLatest_ = true;
    lastFrameMs_ = NowMs();
    ++framesThisSecond_;
    if (frame.width() != lastWidth_ || frame.height() != lastHeight_) {
      lastWidth_ = frame.width();
      lastHeight_ = frame.height();
      sizeReported_ = false;
    }
  }
  frameReady_.notify_all();
  const bool renderer = renders_->Has(id_);
  const size_t consumers = channels.size() + (renderer ? 1 : 0);
  if (!watermark_ || consumers <= 1) {
    // One consumer (or none) gets the watermarked frame.
    WaterMarkLocked(&frame);
    for (const auto& channel : channels) channel->OnCapturedFrame(frame);
    renders_->Deliver(id_, frame);
    return;
  }
  // Several: encoders get the watermark (burnt in once per encoder), the
  // local renderer the picture as captured.
  const I420VideoFrame unfiltered = frame;
  for (const auto& channel : channels) {
    WaterMarkLocked(&frame);
    channel->OnCapturedFrame(frame);
  }
  renders_->Deliver(id_, unfiltered);
}

// Copies what it needs under lock_ and then informs observers under observerLock_ alone. An
// observer may therefore ask for the capability from its callback, but must not call Start or the
// observer methods, which take that lock again. nowMs must come from the same clock as NowMs.
void CaptureDevice::Watch(int64_t nowMs) {
  bool capturing, brightnessOn, sizeChanged = false, rateDue = false;
  int64_t lastFrame, started;
  int frames = 0, width = 0, height = 0, luma = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    capturing = capturing_;
    brightnessOn = brightnessAlarm_;
    lastFrame = lastFrameMs_;
    started = startedMs_;
    if (!sizeReported_) {
      sizeReported_ = true;
      sizeChanged = true;
      width = lastWidth_;
      height = lastHeight_;
    }
    // Due about once a second. The next time counts from now, so a late call is not followed by
    // several in a row to catch up.
    if (capturing && nowMs >= nextRateMs_) {
      rateDue = true;
      nextRateMs_ = nowMs + 1000;
      frames = framesThisSecond_;
      framesThisSecond_ = 0;
      // Taken only with the rate, as it needs the whole picture; luma stays -1 if it was not
      // measured.
      if (brightnessOn && haveLatest_) luma = MeanLuma(latest_);
    }
  }
  const bool unplugged = !uniqueId_.empty() && !devices::CameraPlugged(uniqueId_);
  std::lock_guard<std::mutex> guard(observerLock_);
  // Reported once for each removal; plugging the camera back in arms it again.
  if (unplugged && !removedReported_) {
    removedReported_ = true;
    EachObserverLocked([&](ViECaptureObserver* o) { o->CaptureDeviceRemoved(id_); });
  } else if (!unplugged) {
    removedReported_ = false;
  }
  // Removal is reported for a stopped device too, but the reports below need a running one.
  if (!capturing) return;
  if (sizeChanged) EachObserverLocked([&](ViECaptureObserver* o) { o->CapturedFrameSize(id_, width, height); });
  if (startupAlarmDue_) {
    // The first start has no picture yet: the alarm is raised at once, and
    // the first picture clears it.
    startupAlarmDue_ = false;
    alarmRaised_ = true;
    EachObserverLocked([&](ViECaptureObserver* o) { o->NoPictureAlarm(id_, AlarmRaised); });
  }
  // Before the first frame lastFrame is 0, so the wait counts from the start and a device just
  // restarted is not in alarm at once.
  const int64_t since = std::max(lastFrame, started);
  if (!alarmRaised_ && nowMs - since > kNoPictureAlarmMs) {
    alarmRaised_ = true;
    EachObserverLocked([&](ViECaptureObserver* o) { o->NoPictureAlarm(id_, AlarmRaised); });
  } else if (alarmRaised_ && lastFrame > 0 && nowMs - lastFrame <= kNoPictureAlarmMs) {
    // Cleared only by a frame of this run, since Start sets lastFrame to 0.
    alarmRaised_ = false;
    EachObserverLocked([&](ViECaptureObserver* o) { o->NoPictureAlarm(id_, AlarmCleared); });
  }
  if (rateDue) {
    // The callback takes one byte, and without the limit 300 frames would be reported as 44.
    const auto rate = static_cast<unsigned char>(std::min(frames, 255));
    EachObserverLocked([&](ViECaptureObserver* o) { o->CapturedFrameRate(id_, rate); });
    if (luma >= 0) {
      // 39 is Dark, 40 to 220 Normal and 221 Bright. Only a change is reported, so a room that
      // stays dark raises one alarm.
      const Brightness now = luma < kDarkLuma ? Dark : luma > kBrightLuma ? Bright : Normal;
      if (now != brightness_) {
        brightness_ = now;
        EachObserverLocked([&](ViECaptureObserver* o) { o->BrightnessAlarm(id_, now); });
      }
    }
  }
}

}  // namespace vantor_rtc
