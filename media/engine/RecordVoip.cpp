#include "RecordVoip.h"

#include <libyuv.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "QuvMedia.h"
#include "webrtc/trace.h"

using namespace vantor_rtc;

#define RECORD_INFO(...) VANTOR_TRACE(kTraceInfo, kTraceUtility, -1, __VA_ARGS__)

namespace {

bool NameFits(const char* fileName) {
  return fileName != nullptr && std::strlen(fileName) <= h264_record::kMaxFileName;
}

// `from` at another rate and length brought to `length` samples by linear
// interpolation over the same span of time.
std::vector<int16_t> Stretch(const int16_t* from, int fromLength, int length) {
  std::vector<int16_t> out(static_cast<size_t>(std::max(length, 0)));
  if (fromLength <= 0) return out;
  for (int i = 0; i < length; ++i) {
    const double position = (static_cast<double>(i) + 0.5) * fromLength / length - 0.5;
    const int a = std::max(0, std::min(fromLength - 1, static_cast<int>(position)));
    const int b = std::min(fromLength - 1, a + 1);
    const double t = std::max(0.0, position - a);
    out[static_cast<size_t>(i)] = static_cast<int16_t>(from[a] + (from[b] - from[a]) * std::min(t, 1.0));
  }
  return out;
}

}  // namespace

RecordVoip::RecordVoip()
    : videoLock_(CriticalSectionWrapper::CreateCriticalSection()),
      audioLock_(CriticalSectionWrapper::CreateCriticalSection()),
      screenLock_(CriticalSectionWrapper::CreateCriticalSection()) {
  videoEvent_ = EventWrapper::Create();
  audioEvent_ = EventWrapper::Create();
  captureWake_.reset(EventWrapper::Create());
  videoThread_ = ThreadWrapper::CreateThread(&RecordVoip::VideoThreadRun, this, kHighestPriority, "RecordVideo_Thread");
  audioThread_ = ThreadWrapper::CreateThread(&RecordVoip::AudioThreadRun, this, kHighestPriority, "RecordAudio_Thread");
  unsigned int id = 0;
  if (videoThread_ != nullptr) videoThread_->Start(id);
  if (audioThread_ != nullptr) audioThread_->Start(id);
}

RecordVoip::~RecordVoip() {
  WriteLogToFile("%s in.\n", "RecordVoip::~RecordVoip");
  if (videoThread_ != nullptr) videoThread_->SetNotAlive();
  if (audioThread_ != nullptr) audioThread_->SetNotAlive();
  videoEvent_->Set();
  audioEvent_->Set();
  StopRecordRemoteVideo();
  StopRecordLocalVideo();
  StopRecordScreen();
  if (videoThread_ != nullptr) {
    if (videoThread_->Stop()) {
      delete videoEvent_;
      delete videoThread_;
    } else {
      WriteLogToFile("RecordVoip failed to stop thread, leaking");
    }
  }
  if (audioThread_ != nullptr) {
    if (audioThread_->Stop()) {
      delete audioEvent_;
      delete audioThread_;
    } else {
      WriteLogToFile("RecordVoip failed to stop thread, leaking");
    }
  }
  delete screenLock_;
  delete videoLock_;
  delete audioLock_;
  WriteLogToFile("%s out.", "RecordVoip::~RecordVoip");
  ClearFrames(_remoteVideoList);
  ClearFrames(_localVideoList);
  ClearFrames(_screenVideoList);
  ClearBlocks(_playbackList);
  ClearBlocks(_recordingList);
}

std::atomic<bool>& RecordVoip::Active(Kind kind) {
  return kind == kRemote ? remoteActive_ : kind == kLocal ? localActive_ : screenActive_;
}

h264_record*& RecordVoip::Muxer(Kind kind) {
  return kind == kRemote ? _h264RecordRemote : kind == kLocal ? _h264RecordLocal : _h264RecordScreen;
}

ListWrapper& RecordVoip::Queue(Kind kind) {
  return kind == kRemote ? _remoteVideoList : kind == kLocal ? _localVideoList : _screenVideoList;
}

void RecordVoip::ClearFrames(ListWrapper& list) {
  while (ListItem* item = list.First()) {
    delete static_cast<RecordFrame*>(item->GetItem());
    list.PopFront();
  }
}

void RecordVoip::ClearBlocks(ListWrapper& list) {
  while (ListItem* item = list.First()) {
    delete static_cast<AudioBlock*>(item->GetItem());
    list.PopFront();
  }
}

void RecordVoip::ScreenCaptureRect(int* left, int* top, int* width, int* height) const {
  *left = captureLeft_;
  *top = captureTop_;
  *width = captureWidth_;
  *height = captureHeight_;
}

unsigned int RecordVoip::QueuedVideoFrames() {
  CriticalSectionScoped video(videoLock_);
  return _remoteVideoList.GetSize() + _localVideoList.GetSize() + _screenVideoList.GetSize();
}

// ------------------------------------------------------------ video kinds

int RecordVoip::StartVideoKind(Kind kind, const char* fileName) {
  if (!NameFits(fileName)) return -1;
  if (Active(kind)) StopVideoKind(kind);
  char* name = kind == kRemote ? remoteFileName_ : localFileName_;
  std::memcpy(name, fileName, std::strlen(fileName) + 1);
  auto* muxer = new h264_record();
  muxer->set_file_name(name);
  Muxer(kind) = muxer;
  Active(kind) = true;
  return 0;
}

int RecordVoip::StopVideoKind(Kind kind) {
  CriticalSectionScoped video(videoLock_);
  CriticalSectionScoped audio(audioLock_);
  if (!Active(kind)) return 0;
  Active(kind) = false;
  videoEvent_->Set();
  h264_record*& muxer = Muxer(kind);
  const bool hadVideo = muxer->has_video();
  muxer->close();
  delete muxer;
  muxer = nullptr;
  return hadVideo ? 0 : -2;
}

int RecordVoip::StartRecordLocalVideo(const char* fileName) { return StartVideoKind(kLocal, fileName); }
int RecordVoip::StopRecordLocalVideo() { return StopVideoKind(kLocal); }
int RecordVoip::StartRecordRemoteVideo(const char* fileName) { return StartVideoKind(kRemote, fileName); }
int RecordVoip::StopRecordRemoteVideo() { return StopVideoKind(kRemote); }

// ------------------------------------------------------------ screen

int RecordVoip::StartRecordScreen(const char* fileName, int bitrate, int frameRate, int screenIndex) {
  return StartScreen("RecordVoip::StartRecordScreen", fileName, bitrate, frameRate, screenIndex, false, 0, 0, 0, 0);
}

int RecordVoip::StartRecordScreenEx(const char* fileName, int bitrate, int frameRate, int screenIndex, int left,
                                    int top, int width, int height) {
  return StartScreen("RecordVoip::StartRecordScreenEx", fileName, bitrate, frameRate, screenIndex, true, left, top,
                     width, height);
}

int RecordVoip::StartScreen(const char* op, const char* fileName, int bitrate, int frameRate, int screenIndex,
                            bool useRect, int left, int top, int width, int height) {
  RECORD_INFO("%s in.\n", op);
  if (fileName == nullptr) {
    RECORD_INFO("%s failed, filename is NULL.\n", op);
    return -1;
  }
  if (!NameFits(fileName)) {
    RECORD_INFO("%s failed, filename is longer than %d.\n", op, static_cast<int>(h264_record::kMaxFileName));
    return -1;
  }
  // The capture interval is 1000 / frame rate.
  if (frameRate <= 0) {
    RECORD_INFO("%s failed, frameRate:%d is invalid.\n", op, frameRate);
    return -1;
  }
  if (screenActive_) StopRecordScreen();
  std::memcpy(screenFileName_, fileName, std::strlen(fileName) + 1);
  auto* muxer = new h264_record();
  muxer->set_file_name(screenFileName_);
  auto* grabber = new CaptureScreen();
  MonitorRect* monitors = nullptr;
  const int count = grabber->GetMonitors(&monitors);
  if (screenIndex < 0 || screenIndex >= count) {
    RECORD_INFO("%s screenIndex:%d is out of range:%d.\n", op, screenIndex, count);
    delete grabber;
    delete muxer;
    return -1;
  }
  const MonitorRect& m = monitors[screenIndex];
  int captureLeft = m.left, captureTop = m.top, captureWidth = m.width, captureHeight = m.height;
  if (useRect) {
    const int dstLeft = std::max(m.left, left);
    const int dstTop = std::max(m.top, top);
    const int dstRight = std::min(m.right, left + width);
    const int dstButtom = std::min(m.bottom, top + height);
    if (dstLeft >= dstRight || dstTop >= dstButtom) {
      RECORD_INFO("%s failed, invalid range. dstLeft:%d dstRight:%d dstTop:%d dstButtom:%d .\n", op, dstLeft,
                  dstRight, dstTop, dstButtom);
      delete grabber;
      delete muxer;
      return -1;
    }
    captureLeft = dstLeft;
    captureTop = dstTop;
    captureWidth = dstRight - dstLeft;
    captureHeight = dstButtom - dstTop;
  }
  // Whole groups of four pixels: rows of the 24-bit grab carry no padding.
  captureWidth -= captureWidth % 4;
  captureLeft_ = captureLeft;
  captureTop_ = captureTop;
  captureWidth_ = captureWidth;
  captureHeight_ = captureHeight;
  screenIndex_ = screenIndex;
  bitrate_ = bitrate;
  frameRate_ = frameRate;
  captureInterval_ = 1000 / frameRate;
  _h264RecordScreen = muxer;
  _captureScreen = grabber;
  captureWake_->Reset();
  captureThread_ = ThreadWrapper::CreateThread(&RecordVoip::CaptureThreadRun, this, kNormalPriority, "CaptureScreen");
  screenActive_ = true;
  unsigned int id = 0;
  captureThread_->Start(id);
  RECORD_INFO("%s out.\n", op);
  return 0;
}

int RecordVoip::StopRecordScreen() {
  const char* op = "RecordVoip::StopRecordScreen";
  RECORD_INFO("%s in.\n", op);
  if (!screenActive_) return 0;
  if (captureThread_ != nullptr) {
    captureThread_->SetNotAlive();
    captureWake_->Set();
    if (captureThread_->Stop()) delete captureThread_;
    captureThread_ = nullptr;
  }
  screenActive_ = false;
  videoEvent_->Set();
  {
    CriticalSectionScoped video(videoLock_);
    CriticalSectionScoped audio(audioLock_);
    RECORD_INFO("%s 000.\n", op);
    _h264RecordScreen->close();
    delete _h264RecordScreen;
    _h264RecordScreen = nullptr;
    RECORD_INFO("%s 111.\n", op);
  }
  // The screen lock comes first in the lock order: taken alone.
  {
    CriticalSectionScoped screen(screenLock_);
    delete _screenEncoder;
    _screenEncoder = nullptr;
  }
  delete _captureScreen;
  _captureScreen = nullptr;
  RECORD_INFO("%s out.\n", op);
  return 0;
}

bool RecordVoip::ScreenAudioReady() const {
  return _h264RecordScreen != nullptr && _h264RecordScreen->sample_rate() > 0;
}

bool RecordVoip::CaptureScreenLoop() {
  if (ScreenAudioReady()) {
    uint8_t* pixels = nullptr;
    int size = 0, width = 0, height = 0;
    if (_captureScreen->Capture(&pixels, &size, &width, &height, captureLeft_, captureTop_, captureWidth_,
                                captureHeight_) == 0) {
      ++screenGrabs_;
      CapturedScreeImage(pixels, size, width, height);
    }
  }
  ++capturePasses_;
  // A stop wakes the wait at once.
  captureWake_->Wait(static_cast<unsigned long>(captureInterval_.load()));
  return true;
}

int RecordVoip::CapturedScreeImage(uint8_t* pixels, int imageSize, int width, int height) {
  const char* op = "RecordVoip::CapturedScreeImage";
  CriticalSectionScoped screen(screenLock_);
  I420VideoFrame frame, flipped;
  const int half = (width + 1) / 2;
  if (width <= 0 || height <= 0 || frame.CreateEmptyFrame(width, height, width, half, half) != 0 ||
      flipped.CreateEmptyFrame(width, height, width, half, half) != 0) {
    RECORD_INFO("%s Failed to create empty frame, this should only happen due to bad parameters.", op);
    return -1;
  }
  const int stride = ((24 * width + 31) / 32) * 4;
  if (pixels == nullptr || imageSize < stride * height ||
      libyuv::RGB24ToI420(pixels, stride, frame.buffer(kYPlane), frame.stride(kYPlane), frame.buffer(kUPlane),
                          frame.stride(kUPlane), frame.buffer(kVPlane), frame.stride(kVPlane), width, height) != 0) {
    RECORD_INFO("%s Failed to convert capture frame from type KRGB24 to I420.", op);
    return -1;
  }
  // The grab is bottom-up: a copy of negative height turns it upright.
  if (libyuv::I420Copy(frame.buffer(kYPlane), frame.stride(kYPlane), frame.buffer(kUPlane), frame.stride(kUPlane),
                       frame.buffer(kVPlane), frame.stride(kVPlane), flipped.buffer(kYPlane),
                       flipped.stride(kYPlane), flipped.buffer(kUPlane), flipped.stride(kUPlane),
                       flipped.buffer(kVPlane), flipped.stride(kVPlane), width, -height) != 0) {
    RECORD_INFO("%s Failed to mirror capture frame.", op);
    return -1;
  }
  if (_screenEncoder == nullptr) {
    auto* encoder = new H264Encoder();
    encoder->RegisterEncodeCompleteCallback(this);
    VideoCodec codec;
    codec.codecType = kVideoCodecH264;
    std::snprintf(codec.plName, sizeof(codec.plName), "%s", "H264");
    codec.plType = 96;
    codec.width = static_cast<uint16_t>(width);
    codec.height = static_cast<uint16_t>(height);
    codec.startBitrate = static_cast<uint32_t>(bitrate_);
    codec.minBitrate = static_cast<uint32_t>(bitrate_ * 3 / 5);
    codec.maxBitrate = static_cast<uint32_t>(bitrate_ * 7 / 5);
    codec.maxFramerate = static_cast<uint8_t>(std::min(frameRate_, 255));
    codec.mode = kRecordingStream;
    if (encoder->InitEncode(&codec, 1, 0) != 0) {
      delete encoder;
      return -1;
    }
    _screenEncoder = encoder;
  }
  flipped.set_timestamp(static_cast<uint32_t>(Clock::GetRealTimeClock()->TimeInMilliseconds() * 90));
  const std::vector<VideoFrameType> types{kKeyFrame};
  _screenEncoder->Encode(flipped, nullptr, &types);
  return 0;
}

// ------------------------------------------------------------ intake

void RecordVoip::OnAudioBlock(int, ProcessingTypes type, const int16_t* samples, int length, int samplingFreq,
                              bool) {
  if (samples == nullptr || length <= 0) return;
  if (type != kPlaybackPerChannel && type != kRecordingPerChannel) return;
  CriticalSectionScoped audio(audioLock_);
  if (!IsRecording()) return;
  samplesPerBlock_ = length;
  sampleRate_ = samplingFreq;
  auto* block = new AudioBlock;
  block->samples.reset(new int16_t[static_cast<size_t>(length)]);
  std::memcpy(block->samples.get(), samples, static_cast<size_t>(length) * 2);
  block->length = length;
  block->rate = samplingFreq;
  if (type == kPlaybackPerChannel) {
    _playbackList.PushBack(block);
  } else {
    _recordingList.PushBack(block);
  }
  if (_recordingList.GetSize() > RecordVoipTimings::kAudioWakeBlocks) audioEvent_->Set();
  WriteLogToFile("audio in %s RL=%d LL=%d\n", type == kPlaybackPerChannel ? "R" : "L",
                 static_cast<int>(_playbackList.GetSize()), static_cast<int>(_recordingList.GetSize()));
}

void RecordVoip::OnReceivedFrame(const EncodedVideoData& frame) {
  CriticalSectionScoped video(videoLock_);
  if (!remoteActive_ || _h264RecordRemote == nullptr || frame.payloadData == nullptr || frame.payloadSize == 0) return;
  auto* record = new RecordFrame;
  record->timeStamp = frame.timeStamp;
  record->width = frame.encodedWidth;
  record->height = frame.encodedHeight;
  record->completeFrame = frame.completeFrame;
  record->frameType = frame.frameType;
  record->codec = frame.codec;
  record->fragmentation = frame.fragmentationHeader;
  record->payload = new uint8_t[frame.payloadSize];
  std::memcpy(record->payload, frame.payloadData, frame.payloadSize);
  record->payloadLength = frame.payloadSize;
  _remoteVideoList.PushBack(record);
  videoEvent_->Set();
}

void RecordVoip::OnSentFrame(uint8_t, const EncodedImage& image, const RTPFragmentationHeader& fragmentation,
                             const RTPVideoHeader*) {
  CriticalSectionScoped video(videoLock_);
  if (!localActive_ || _h264RecordLocal == nullptr || image._buffer == nullptr || image._size == 0 ||
      !image._completeFrame) {
    return;
  }
  const size_t fragments = fragmentation.fragmentationVectorSize();
  auto* record = new RecordFrame;
  record->timeStamp = image._timeStamp;
  record->width = image._encodedWidth;
  record->height = image._encodedHeight;
  record->completeFrame = image._completeFrame;
  record->frameType = image._frameType;
  record->fragmentation = fragmentation;
  // Annex B again: a four-byte start code before each NAL unit.
  record->payload = new uint8_t[image._length + 4 * fragments];
  size_t at = 0;
  for (size_t i = 0; i < fragments; ++i) {
    const size_t offset = fragmentation.fragmentationOffset[i];
    const size_t length = fragmentation.fragmentationLength[i];
    if (offset > image._length || length > image._length - offset) continue;
    static const uint8_t kStartCode[4] = {0, 0, 0, 1};
    std::memcpy(record->payload + at, kStartCode, 4);
    std::memcpy(record->payload + at + 4, image._buffer + offset, length);
    at += 4 + length;
  }
  record->payloadLength = at;
  _localVideoList.PushBack(record);
  videoEvent_->Set();
}

void RecordVoip::OnScreenEncoded(const EncodedImage& image, const CodecSpecificInfo*,
                                 const RTPFragmentationHeader* fragmentation) {
  CriticalSectionScoped video(videoLock_);
  if (!screenActive_ || _h264RecordScreen == nullptr || image._buffer == nullptr || image._size == 0 ||
      !image._completeFrame) {
    return;
  }
  auto* record = new RecordFrame;
  record->timeStamp = image._timeStamp;
  record->width = image._encodedWidth;
  record->height = image._encodedHeight;
  record->completeFrame = image._completeFrame;
  record->frameType = image._frameType;
  if (fragmentation != nullptr) record->fragmentation = *fragmentation;
  record->payload = new uint8_t[std::max<size_t>(image._length, 1)];
  std::memcpy(record->payload, image._buffer, image._length);
  record->payloadLength = image._length;
  _screenVideoList.PushBack(record);
  videoEvent_->Set();
}

void RecordVoip::Process(int channel, ProcessingTypes type, int16_t audio10ms[], int length, int samplingFreq,
                         bool isStereo) {
  OnAudioBlock(channel, type, audio10ms, length, samplingFreq, isStereo);
}

int32_t RecordVoip::StoreReceivedFrame(const EncodedVideoData& frameToStore) {
  OnReceivedFrame(frameToStore);
  return 0;
}

int32_t RecordVoip::Encoded(const EncodedImage& image, const CodecSpecificInfo* info,
                            const RTPFragmentationHeader* fragmentation) {
  OnScreenEncoded(image, info, fragmentation);
  return 0;
}

int32_t RecordVoip::SendData(uint8_t payloadType, const EncodedImage& encodedImage,
                             const RTPFragmentationHeader& fragmentationHeader, const RTPVideoHeader* rtpVideoHdr) {
  OnSentFrame(payloadType, encodedImage, fragmentationHeader, rtpVideoHdr);
  return 0;
}

// ------------------------------------------------------------ passes

void RecordVoip::MixInto(int16_t* playback, const int16_t* microphone, int count) {
  for (int i = 0; i < count; ++i) {
    const int sum = playback[i] + microphone[i];
    playback[i] = static_cast<int16_t>(std::max(-32768, std::min(32767, sum)));
  }
}

bool RecordVoip::ProcessAudioData() {
  if (audioEvent_->Wait(RecordVoipTimings::kAudioWaitMs) != kEventSignaled) return true;
  CriticalSectionScoped audio(audioLock_);
  for (int i = 0; i < RecordVoipTimings::kAudioBlocksPerPass && !_recordingList.Empty(); ++i) {
    std::unique_ptr<AudioBlock> mic(static_cast<AudioBlock*>(_recordingList.First()->GetItem()));
    _recordingList.PopFront();
    std::unique_ptr<AudioBlock> playback;
    if (!_playbackList.Empty()) {
      playback.reset(static_cast<AudioBlock*>(_playbackList.First()->GetItem()));
      _playbackList.PopFront();
    }
    std::vector<int16_t> mixed(mic->samples.get(), mic->samples.get() + mic->length);
    if (playback) {
      // Playback at another rate is brought to the microphone's rate and
      // length, so that both voices keep their pitch.
      std::vector<int16_t> remote =
          playback->rate == mic->rate && playback->length == mic->length
              ? std::vector<int16_t>(playback->samples.get(), playback->samples.get() + playback->length)
              : Stretch(playback->samples.get(), playback->length, mic->length);
      MixInto(remote.data(), mic->samples.get(), mic->length);
      mixed.swap(remote);
    }
    for (Kind kind : {kRemote, kLocal, kScreen}) {
      if (Active(kind) && Muxer(kind) != nullptr) {
        Muxer(kind)->write_audio_data(mixed.data(), mic->length, mic->rate);
      }
    }
  }
  while (_playbackList.GetSize() > RecordVoipTimings::kAudioKeptBlocks) {
    delete static_cast<AudioBlock*>(_playbackList.First()->GetItem());
    _playbackList.PopFront();
    RECORD_INFO("%s _playbackList delete.\n", "RecordVoip::ProcessAudioData");
  }
  while (_recordingList.GetSize() > RecordVoipTimings::kAudioKeptBlocks) {
    delete static_cast<AudioBlock*>(_recordingList.First()->GetItem());
    _recordingList.PopFront();
    RECORD_INFO("%s _recordingList delete.\n", "RecordVoip::ProcessAudioData");
  }
  return true;
}

bool RecordVoip::ProcessVideoData() {
  if (videoEvent_->Wait(RecordVoipTimings::kVideoWaitMs) != kEventSignaled) return true;
  CriticalSectionScoped video(videoLock_);
  for (Kind kind : {kRemote, kLocal, kScreen}) {
    ListWrapper& queue = Queue(kind);
    for (int i = 0; i < RecordVoipTimings::kVideoFramesPerPass && !queue.Empty(); ++i) {
      std::unique_ptr<RecordFrame> frame(static_cast<RecordFrame*>(queue.First()->GetItem()));
      queue.PopFront();
      // Frames of a kind that stopped are released unwritten.
      if (Active(kind) && Muxer(kind) != nullptr) {
        Muxer(kind)->write_video_data(frame->payload, static_cast<int>(frame->payloadLength), frame->timeStamp);
      }
    }
  }
  return true;
}
