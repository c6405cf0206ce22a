/*
 * AAC comes in through AddAac, is decoded on the caller's thread and cut into packets for the
 * PlyBuffer, from which GetAudio serves them. Pictures take another way: the buffer releases
 * access units through OnVideoPacket into frameQueue_, Run takes them out on the decoder's own
 * thread, and the H.264 decoder hands its pictures back through Decoded. Start creates the buffer
 * and the H.264 decoder and Stop destroys them, while the AAC decoder is opened by the first frame
 * that needs one. gRegistry lists the running decoders, so that SpeedRule can compare one cache
 * with the others.
 */
#include "plydecoder.h"

#include <libyuv.h>
#include <neaacdec.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "rtmp_kit_log.h"
#include "rtmp_kit_utils.h"
#include "srs_librtmp.h"

namespace vantor_live_kit {
namespace {

// The mutex is allocated once and never deleted, so a decoder destroyed while the process winds
// down its statics can still lock it.
std::mutex& RegistryLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
// Guarded by RegistryLock; a null entry is a free slot.
PlyDecoder* gRegistry[kDecoderSlots] = {};

// Reads the NAL header behind a four-byte start code; its low five bits are the type, and 7 is an
// SPS. A header of 0x67 gives 0x67 & 0x1F = 7. A unit of four bytes or fewer has no header to read
// and counts as no key frame.
bool StartsWithSps(const PlyPacket* p) { return p->length > 4 && (p->data[4] & 0x1F) == 7; }

// Decodes the frame, twice when FAAD2 gives nothing without an error: it
// gives nothing for the first frame a decoder decodes well, and decoded
// again the frame is heard.
void* DecodeAac(void* decoder, unsigned char* frame, int length, NeAACDecFrameInfo* info) {
  for (int i = 0; i < 2; ++i) {
    *info = NeAACDecFrameInfo{};
    void* samples =
        NeAACDecDecode(static_cast<NeAACDecHandle>(decoder), info, frame, static_cast<unsigned long>(length));
    // An error ends the loop at once and is left in info, so the caller must look at info->error
    // and not only at the pointer.
    if (info->error != 0 || info->samples > 0) return samples;
  }
  return nullptr;
}

}  // namespace

PlyDecoder::PlyDecoder(PlyDecoderCallback* callback) : callback_(callback) { SetName("ply_decoder"); }

PlyDecoder::~PlyDecoder() {
  // Stop leaves the units still queued where they are, so they are freed here, once the thread has
  // been told to stop.
  Stop();
  std::lock_guard<std::mutex> guard(queueLock_);
  for (PlyPacket* p : frameQueue_) delete p;
  frameQueue_.clear();
}

void PlyDecoder::Start() {
  if (started_.load()) return;
  gotKeyFrame_ = false;
  h264Decoder_ = std::make_unique<vantor_rtc::H264Decoder>();
  vantor_rtc::VideoCodec codec;
  codec.codecType = vantor_rtc::kVideoCodecH264;
  // The decoder wants a size to open; pictures come at the stream's own.
  codec.width = 640;
  codec.height = 480;
  h264Decoder_->InitDecode(&codec, 1);
  h264Decoder_->RegisterDecodeCompleteCallback(this);
  // Set before the thread starts, because Run loops only while it is true and would otherwise
  // return at once.
  started_ = true;
  vantor_live_rtc::Thread::Start();
  // The decoder is both the buffer's callback and its thread, so what the buffer sends to its
  // thread is handled in Run's message turn.
  buffer_ = new PlyBuffer(this, this);
  {
    std::lock_guard<std::mutex> guard(RegistryLock());
    // kDecoderSlots means "not registered". It stays so when all five slots are taken; such a
    // decoder still plays, but SpeedRule then leaves its speed as it was.
    registryIndex_ = kDecoderSlots;
    for (int i = 0; i < kDecoderSlots; ++i) {
      if (gRegistry[i] == nullptr) {
        gRegistry[i] = this;
        registryIndex_ = i;
        break;
      }
    }
  }
  LIVE_LOG(LS_INFO) << "Play decoder start.";
}

void PlyDecoder::Stop() {
  if (!started_.load()) return;
  started_ = false;
  cacheReady_ = false;
  // The thread goes first: Run uses h264Decoder_ and handles the buffer's messages, and both
  // objects are destroyed below.
  vantor_live_rtc::Thread::Stop();
  {
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (registryIndex_ < kDecoderSlots && gRegistry[registryIndex_] == this) gRegistry[registryIndex_] = nullptr;
    registryIndex_ = kDecoderSlots;
    // Deleted under the registry lock because another decoder's SpeedRule reads this buffer's
    // cache through gRegistry while holding the same lock.
    delete buffer_.exchange(nullptr);
  }
  CloseAac();
  h264Decoder_.reset();
  // With the size back at zero, the first picture after a new Start reports its size again.
  width_ = 0;
  height_ = 0;
  LIVE_LOG(LS_INFO) << "Shutdown play decoder.";
}

// Empties the decode queue alone; units and PCM still held by the PlyBuffer are not touched.
void PlyDecoder::Clear() {
  std::lock_guard<std::mutex> guard(queueLock_);
  if (!frameQueue_.empty()) {
    LIVE_LOG(LS_INFO) << "Clear play decoder buffer cache, buffer size: " << frameQueue_.size();
  }
  for (PlyPacket* p : frameQueue_) delete p;
  frameQueue_.clear();
  queueBytes_ = 0;
}

uint64_t PlyDecoder::droppedFrames() {
  PlyBuffer* buffer = buffer_.load();
  // A unit can be dropped at two bounds, the decode queue's and the buffer's; without a buffer
  // only the first is counted.
  return dropped_.load() + (buffer == nullptr ? 0 : buffer->droppedVideo());
}

size_t PlyDecoder::queuedFrames() {
  std::lock_guard<std::mutex> guard(queueLock_);
  return frameQueue_.size();
}

bool PlyDecoder::OpenAac(unsigned char* frame, int length) {
  // The key is kept even when the set-up below fails. aacDecoder_ then stays null, and the next
  // AddAac tries to open again from its own frame.
  aacKey_ = AdtsConfigKey(frame, length);
  NeAACDecHandle handle = NeAACDecOpen();
  NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(handle);
  // AddAac counts two bytes to a sample, which holds only for this output format.
  config->outputFormat = FAAD_FMT_16BIT;
  // The stream's own rate: no doubling for an SBR layer that is not signalled.
  config->dontUpSampleImplicitSBR = 1;
  NeAACDecSetConfiguration(handle, config);
  unsigned long rate = 0;
  unsigned char channels = 0;
  if (NeAACDecInit(handle, frame, static_cast<unsigned long>(length), &rate, &channels) < 0) {
    NeAACDecClose(handle);
  } else {
    aacDecoder_ = handle;
  }
  LIVE_LOG(LS_INFO) << "Open aac codec decoder, aac channels: " << static_cast<int>(channels)
                    << "aac sample rate: " << rate;
  // A failed set-up leaves rate and channels at zero; the rate of zero then gives a chunk of zero
  // bytes.
  if (channels == 0) channels = 1;
  sampleRate_ = static_cast<uint32_t>(rate);
  channels_ = channels;
  // Bytes in 10 ms of 16-bit PCM: 44100 Hz stereo gives 441 * 2 * 2 = 1764. The division drops a
  // fraction, so 22050 Hz counts 220 frames.
  chunkBytes_ = static_cast<int>(rate / 100) * channels * 2;
  return aacDecoder_ != nullptr;
}

void PlyDecoder::CloseAac() {
  if (aacDecoder_ != nullptr) NeAACDecClose(static_cast<NeAACDecHandle>(aacDecoder_));
  aacDecoder_ = nullptr;
}

void PlyDecoder::AddAac(const char* data, int length, unsigned timestamp, long long syncTimestamp) {
  if (buffer_.load() == nullptr || data == nullptr || length <= 0) return;
  auto* input = reinterpret_cast<unsigned char*>(const_cast<char*>(data));
  const int key = AdtsConfigKey(input, length);
  if (aacDecoder_ != nullptr && key != aacKey_) {
    LIVE_LOG(LS_INFO) << "aac configuration changed, the aac decoder is opened again.";
    CloseAac();
    // The uncut rest is PCM of the old format and must not be joined to samples of the new one;
    // the length used for silence is just as outdated.
    pcmBytes_ = 0;
    lastFrameBytes_ = 0;
  }
  if (aacDecoder_ == nullptr && !OpenAac(input, length)) return;
  // No 10-ms packet fits the accumulator (or none can be cut): nothing to queue.
  if (chunkBytes_ <= 0 || chunkBytes_ >= kPcmAccumulatorBytes) return;
  // Noted before decoding, so a frame that is then refused counts too when DropAudioAfter asks how
  // far the decoder has gone.
  lastDecodedStamp_ = timestamp;
  NeAACDecFrameInfo info{};
  void* samples = DecodeAac(aacDecoder_, input, length, &info);
  if (info.error != 0) {
    // A decoder that took a bad frame may refuse what a new one decodes
    // (FAAD2 after noise of the same configuration): the frame is tried
    // once more on a new one.
    CloseAac();
    if (!OpenAac(input, length)) return;
    samples = DecodeAac(aacDecoder_, input, length, &info);
  }
  const char* src = static_cast<const char*>(samples);
  // FAAD2 counts samples over all channels: a stereo frame of 1024 per channel reports 2048, which
  // is 4096 bytes.
  size_t left = info.samples * 2;
  if (info.error != 0 || samples == nullptr || info.samples == 0) {
    // A frame that does not decode passes as silence of its length, so
    // that the frames after it play at their time.
    if (info.error == 0 || lastFrameBytes_ == 0) return;
    // A null source makes the loop below write zeros. This point is reached only after an error
    // and with an earlier frame's length known; otherwise the frame has already been given up.
    src = nullptr;
    left = lastFrameBytes_;
  } else {
    lastFrameBytes_ = left;
  }
  // Copied in pieces, packets cut between them, so the accumulator is
  // never written past whatever a frame decodes to.
  while (left > 0) {
    // n is never zero here: CutPackets leaves at most chunkBytes_ behind, and that is below
    // kPcmAccumulatorBytes, so the loop ends.
    const size_t n = std::min(left, static_cast<size_t>(kPcmAccumulatorBytes - pcmBytes_));
    if (src != nullptr) {
      memcpy(pcm_ + pcmBytes_, src, n);
      src += n;
    } else {
      memset(pcm_ + pcmBytes_, 0, n);
    }
    pcmBytes_ += static_cast<int>(n);
    left -= n;
    // The packets cut here share this frame's stamps, including one that begins with the rest of
    // the frame before.
    CutPackets(timestamp, syncTimestamp);
  }
}

void PlyDecoder::DropAudioAfter(unsigned timestamp) {
  // The signed difference keeps the order across the 32-bit wrap: a last stamp of 10 against
  // 4294967290 gives 16, which is later.
  if (aacDecoder_ != nullptr && static_cast<int32_t>(lastDecodedStamp_ - timestamp) > 0) {
    // The decoder overlaps each frame with the one before: the next true
    // frame would be heard over the end of the lie's last.
    CloseAac();
    pcmBytes_ = 0;
  }
  PlyBuffer* buffer = buffer_.load();
  // Reached with or without a reset above. When the buffer drops nothing, an uncut rest that is
  // still there stays, as it belongs to sound that is kept.
  if (buffer == nullptr || buffer->DropAudioAfter(timestamp) == 0) return;
  pcmBytes_ = 0;
}

void PlyDecoder::CutPackets(unsigned timestamp, long long syncTimestamp) {
  PlyBuffer* buffer = buffer_.load();
  int offset = 0;
  // The comparison is strict, so exactly one packet's worth waits for more bytes. At 1764 bytes a
  // packet, 4096 bytes give two packets and leave 568.
  while (pcmBytes_ - offset > chunkBytes_) {
    // Without a buffer the bytes are still consumed, so the accumulator keeps room for the next
    // piece.
    if (buffer != nullptr) buffer->AddAudio(pcm_ + offset, chunkBytes_, timestamp, syncTimestamp);
    offset += chunkBytes_;
  }
  if (offset > 0) {
    // The regions can overlap, which memmove allows and memcpy does not.
    memmove(pcm_, pcm_ + offset, pcmBytes_ - offset);
    pcmBytes_ -= offset;
  }
}

// Below 700 ms of cache the speed is normal and above 1000 ms it is fast. In between, the lead
// over the smallest cache among the registered decoders decides: at 900 ms against 850 the lead is
// 50, above 40, so it plays fast; against 870 it is 30 and stays normal.
float PlyDecoder::SpeedRule() {
  if (registryIndex_ >= kDecoderSlots) return speed_.load();
  std::lock_guard<std::mutex> guard(RegistryLock());
  PlyBuffer* own = buffer_.load();
  if (own == nullptr) return 1.0f;
  const int64_t c = own->cacheMs();
  if (c < kNormalSpeedCacheMs) return 1.0f;
  if (c > kSpeedUpCacheMs) return kFastSpeed;
  int64_t least = c;
  for (PlyDecoder* d : gRegistry) {
    if (d == nullptr) continue;
    PlyBuffer* b = d->buffer_.load();
    least = std::min<int64_t>(least, b == nullptr ? 0 : b->cacheMs());
  }
  const int64_t lead = c - least;
  LIVE_LOG(LS_VERBOSE) << "play decoder can play -> dlt_buf_len: " << lead << " index:" << registryIndex_;
  return lead > kSpeedUpLeadMs ? kFastSpeed : 1.0f;
}

int PlyDecoder::GetAudio(char* out, int* sampleRateOut, int* channelsOut, long long* syncTimestamp,
                         float* speedOut) {
  // While the cache fills nothing is written to the outputs, the speed included.
  if (!cacheReady_.load()) return 0;
  speed_ = SpeedRule();
  if (speedOut != nullptr) *speedOut = speed_.load();
  const uint32_t rate = sampleRate_.load();
  const int channels = channels_.load();
  // After a failed AAC set-up the rate is zero, and the caller's own values are left standing.
  if (rate != 0 && channels != 0) {
    if (sampleRateOut != nullptr) *sampleRateOut = static_cast<int>(rate);
    if (channelsOut != nullptr) *channelsOut = channels;
  }
  LIVE_LOG(LS_VERBOSE) << "Audio track need more audio sample data, samples per second: " << rate
                       << "audio channels: " << channels;
  PlyBuffer* buffer = buffer_.load();
  return buffer == nullptr ? -1 : buffer->GetAudio(out, syncTimestamp);
}

void PlyDecoder::SetVideoFrameObserver(IVideoFrameObserver* observer, int userData) {
  frameObserver_ = observer;
  observerUserData_ = userData;
}

void PlyDecoder::SetVideoRender(vantor_live_rtc::VideoSinkInterface* sink) {
  // Decoded holds this lock while it draws, so once this returns the former sink is no longer in
  // use. A sink must not call this from OnFrame, as the mutex is not recursive.
  std::lock_guard<std::mutex> guard(sinkLock_);
  renderSink_ = sink;
}

void PlyDecoder::ReportStatistics(int streamId) {
  const uint32_t id = static_cast<uint32_t>(streamId);
  rtmp_kit_utils::UpdateVideoWidth(width_.load(), id);
  rtmp_kit_utils::UpdateVideoHeight(height_.load(), id);
  rtmp_kit_utils::UpdateRenderFrameRate(renderCount_.load(), id);
  rtmp_kit_utils::UpdateDecodeFrameRate(decodeCount_.load(), id);
  rtmp_kit_utils::UpdateAudioSampleRate(static_cast<int32_t>(sampleRate_.load()), id);
  rtmp_kit_utils::UpdateDroppedFrames(static_cast<int64_t>(droppedFrames()), id);
  // The counts cover the time since the last report, so they equal frames per second when this is
  // called once a second.
  renderCount_ = 0;
  decodeCount_ = 0;
}

void PlyDecoder::OnCacheReady() {
  LIVE_LOG(LS_INFO) << "PlayDecoder: stream cache ready at index: " << registryIndex_;
  cacheReady_ = true;
}

void PlyDecoder::OnStartCache() {
  LIVE_LOG(LS_INFO) << "PlayDecoder: stream start cache at index: " << registryIndex_;
  cacheReady_ = false;
  // Forgetting the size makes the next picture call OnVideoSize even when its size is the same.
  width_ = 0;
  height_ = 0;
}

// Returning true takes ownership of the packet, which Run, Clear or the destructor then deletes;
// false leaves it with the buffer.
bool PlyDecoder::OnVideoPacket(PlyPacket* packet) {
  if (packet->isVideo) {
    ++decodeCount_;
    if (StartsWithSps(packet)) gotKeyFrame_ = true;
  }
  // Only Start resets this flag, so from the first SPS on this test lets units through.
  if (!gotKeyFrame_.load()) {
    LIVE_LOG(LS_WARNING) << "frame is not key frame, before recv first h264 key frame, we drop it.";
    return false;
  }
  std::lock_guard<std::mutex> guard(queueLock_);
  // While a key frame is awaited the queue is already empty, so the bound need not be tested
  // again.
  if (!awaitingKey_ && queueBytes_ + static_cast<size_t>(packet->length) > kMaxDecodeQueueBytes) {
    const size_t n = frameQueue_.size();
    for (PlyPacket* p : frameQueue_) delete p;
    frameQueue_.clear();
    queueBytes_ = 0;
    dropped_ += n;
    awaitingKey_ = true;
    LIVE_LOG(LS_WARNING) << "decode queue beyond " << kMaxDecodeQueueBytes << " bytes: " << n
                         << " frames dropped up to the next key frame.";
  }
  if (awaitingKey_) {
    // The unit that broke the bound is judged here as well: if it begins with an SPS it is queued
    // at once, otherwise it is counted as dropped.
    if (!StartsWithSps(packet)) {
      ++dropped_;
      return false;
    }
    awaitingKey_ = false;
  }
  frameQueue_.push_back(packet);
  queueBytes_ += static_cast<size_t>(packet->length);
  return true;
}

void PlyDecoder::Run() {
  while (started_.load()) {
    // Comes before the pop, so a unit released during this turn can be decoded in the same pass.
    ProcessMessages(1);
    PlyPacket* packet = nullptr;
    {
      // The lock covers only the pop; decoding under it would hold up Clear and queuedFrames for a
      // whole picture.
      std::lock_guard<std::mutex> guard(queueLock_);
      if (!frameQueue_.empty()) {
        packet = frameQueue_.front();
        frameQueue_.pop_front();
        queueBytes_ -= static_cast<size_t>(packet->length);
      }
    }
    if (packet == nullptr) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (h264Decoder_) {
      vantor_rtc::EncodedImage image;
      image._buffer = reinterpret_cast<uint8_t*>(packet->data);
      image._length = static_cast<size_t>(packet->length);
      // Tells the decoder that padding follows the data, so a video packet must be allocated with
      // kVideoPaddingBytes to spare.
      image._size = static_cast<size_t>(packet->length) + kVideoPaddingBytes;
      image._timeStamp = packet->timestamp;
      image._frameType = StartsWithSps(packet) ? vantor_rtc::kKeyFrame : vantor_rtc::kDeltaFrame;
      image._completeFrame = true;
      vantor_rtc::RTPFragmentationHeader fragmentation;
      const int32_t result = h264Decoder_->Decode(image, false, &fragmentation, nullptr, -1);
      if (result == vantor_rtc::kVideoCodecErrSize && !refusing_) {
        LIVE_LOG(LS_ERROR) << "h264 picture size beyond " << vantor_rtc::kMaxDecodedWidth << "x"
                           << vantor_rtc::kMaxDecodedHeight << ", the stream's pictures are not decoded.";
        rtmp_kit_utils::ReportLiveKitState("ply_decoder", "h264 picture size beyond the limit", __LINE__, result);
      }
      // Keeps a run of refusals to one report: the flag is set by a size error, survives other
      // errors and falls only when a unit decodes.
      refusing_ = result == vantor_rtc::kVideoCodecErrSize || (refusing_ && result != vantor_rtc::kVideoCodecOk);
    }
    delete packet;
  }
}

int32_t PlyDecoder::Decoded(vantor_rtc::I420VideoFrame& frame) {
  const int w = frame.width(), h = frame.height();
  ++pictures_;
  LIVE_LOG(LS_VERBOSE) << "Got decoded frame image for video rending, width:" << w << " height:" << h
                       << " pts: " << frame.timestamp();
  {
    std::lock_guard<std::mutex> guard(sinkLock_);
    if (renderSink_ != nullptr) {
      ++renderCount_;
      vantor_live_rtc::VideoFrame out;
      // The sink gets a pointer to the decoder's own frame, not a copy.
      out.buffer = &frame;
      out.rotation = 0;
      out.timestampNs = frame.render_time_ms() * 1000000;
      renderSink_->OnFrame(out);
    }
  }
  if (w != width_.load() || h != height_.load()) {
    width_ = w;
    height_ = h;
    // The height goes first, as the callback declares it. The call comes after the sink has drawn
    // and before the observer sees the picture.
    callback_->OnVideoSize(h, w);
  }
  IVideoFrameObserver* observer = frameObserver_.load();
  if (observer != nullptr && w > 0 && h > 0) {
    const size_t size = static_cast<size_t>(w) * h * 4;
    // Four bytes to a pixel: 1280x720 takes 3686400 bytes. If the allocation fails, only the
    // observer misses this picture.
    auto* pixels = new (std::nothrow) uint8_t[size];
    if (pixels != nullptr) {
      // libyuv's "ABGR" is R, G, B, A in memory.
      libyuv::I420ToABGR(frame.buffer(vantor_rtc::kYPlane), frame.stride(vantor_rtc::kYPlane),
                         frame.buffer(vantor_rtc::kUPlane), frame.stride(vantor_rtc::kUPlane),
                         frame.buffer(vantor_rtc::kVPlane), frame.stride(vantor_rtc::kVPlane), pixels, w * 4, w, h);
      IVideoFrameObserver::VideoFrame out{};
      out.type = 1;
      out.width = w;
      out.height = h;
      out.bufferSize = static_cast<int32_t>(size);
      out.buffer = pixels;
      out.rotation = 0;
      out.renderTimeMs = frame.render_time_ms();
      observer->onRenderVideoFrame(out, observerUserData_.load());
      // The pixels live only for the callback, so an observer must copy what it wants to keep.
      delete[] pixels;
    }
  }
  return 0;
}

}  // namespace vantor_live_kit
