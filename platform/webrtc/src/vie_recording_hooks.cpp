// What the recorders take from the video channels: the encoded pictures as
// they are sent (an observer, or the packetizer itself) and the received
// pictures before decoding.
#include "video_channel.h"
#include "video_engine_impl.h"
#include "webrtc/engine_errors.h"

namespace vantor_rtc {

// Declares ch in the calling method and returns from it when the channel is missing, so it has to
// come first and the parameter must be named videoChannel.
#define VIE_HOOK_CHANNEL(code)           \
  auto ch = e_->Channel(videoChannel);   \
  if (!ch) return e_->Fail(code, "channel doesn't exist")

int ViEFileImpl::RegisterVideoFrameStorageCallBack(int videoChannel, VCMFrameStorageCallback* callback) {
  VIE_HOOK_CHANNEL(kViEFileInvalidChannelId);
  ch->SetFrameStorage(callback);
  return 0;
}

int ViENetworkImpl::RegisterExternalPacketization(int videoChannel, VCMPacketizationCallback* packetization) {
  VIE_HOOK_CHANNEL(kViENetworkInvalidChannel);
  // Null is refused here, so this call cannot be used to remove a packetization callback.
  if (packetization == nullptr) return e_->Fail(kViENetworkInvalidArgument, "RegisterExternalPacketization() null");
  ch->SetPacketizationCallback(packetization);
  return 0;
}

int ViENetworkImpl::RegisterEncoderDataObserver(int videoChannel, VCMPacketizationCallback& observer) {
  VIE_HOOK_CHANNEL(kViENetworkInvalidChannel);
  // Keeps the observer's address, so the observer must outlive its registration.
  ch->SetEncoderObserver(&observer);
  return 0;
}

int ViENetworkImpl::DeregisterEncoderDataObserver(int videoChannel) {
  VIE_HOOK_CHANNEL(kViENetworkInvalidChannel);
  ch->SetEncoderObserver(nullptr);
  return 0;
}

// Takes encoderLock_ before lock_; code that needs both must use the same order. With both held
// for the write, a reader holding either one sees a stable pointer.
void VideoChannel::SetPacketizationCallback(VCMPacketizationCallback* callback) {
  std::lock_guard<std::mutex> encoding(encoderLock_);
  std::lock_guard<std::mutex> guard(lock_);
  packetizationCallback_ = callback;
}

void VideoChannel::SetEncoderObserver(VCMPacketizationCallback* observer) {
  std::lock_guard<std::mutex> encoding(encoderLock_);
  encoderObserver_ = observer;
}

void VideoChannel::SetFrameStorage(VCMFrameStorageCallback* callback) {
  std::lock_guard<std::mutex> guard(lock_);
  frameStorage_ = callback;
}

// Needs a non-null frameStorage_, which is used at the end without a test.
void VideoChannel::StoreFrameLocked(uint8_t payloadType, VideoCodecType type, const EncodedImage& image) {
  EncodedVideoData data;
  data.payloadType = payloadType;
  data.timeStamp = image._timeStamp;
  data.encodedWidth = lastDecoded_.width();
  data.encodedHeight = lastDecoded_.height();
  data.completeFrame = image._completeFrame;
  data.payloadData = image._buffer;
  data.payloadSize = image._length;
  data.bufferSize = image._size;
  data.frameType = image._frameType;
  data.codec = type;
  // One fragment per NAL unit behind each four-byte start code.
  if (type != kVideoCodecVP8) {
    const uint8_t* p = image._buffer;
    // Adding to i instead of subtracting from the length keeps images under four bytes from
    // wrapping the unsigned value. For 00 00 00 01 67 AA 00 00 00 01 68 BB the offsets are 4 and
    // 10, the lengths 2 and 2, and the types 7 and 8.
    for (size_t i = 0; i + 4 <= image._length; ++i) {
      if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 0 || p[i + 3] != 1) continue;
      RTPFragmentationHeader& f = data.fragmentationHeader;
      if (!f.fragmentationOffset.empty()) {
        // The previous unit ends where this start code begins; its length was 0 until now.
        f.fragmentationLength.back() = i - f.fragmentationOffset.back();
      }
      f.fragmentationOffset.push_back(i + 4);
      f.fragmentationLength.push_back(0);
      // The low five bits of the first byte are the H.264 NAL type. A start code at the very end
      // has no such byte and gets 0.
      f.fragmentationPlType.push_back(i + 4 < image._length ? (p[i + 4] & 0x1F) : 0);
      // Together with ++i this skips the whole start code.
      i += 3;
    }
    if (!data.fragmentationHeader.fragmentationOffset.empty()) {
      // The last unit has no start code after it, so it runs to the end of the image.
      data.fragmentationHeader.fragmentationLength.back() =
          image._length - data.fragmentationHeader.fragmentationOffset.back();
    }
  }
  frameStorage_->StoreReceivedFrame(data);
}

}  // namespace vantor_rtc
