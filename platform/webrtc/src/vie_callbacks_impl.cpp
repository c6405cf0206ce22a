// The video engine's setters of the application's callbacks on its
// channels and their encoders, and receive-only channels.
#include "video_channel.h"
#include "video_engine_impl.h"
#include "webrtc/engine_errors.h"
#include "webrtc/trace.h"

namespace vantor_rtc {

int ViEBaseImpl::CreateReceiveChannel(int& videoChannel, int originalChannel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "CreateReceiveChannel(original=%d)", originalChannel);
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  if (!e_->Channel(originalChannel)) {
    return e_->Fail(kViEBaseInvalidChannel, "CreateReceiveChannel() original channel doesn't exist");
  }
  int created = -1;
  if (CreateChannel(created, 0) != 0) return -1;
  e_->Channel(created)->MarkReceiveOnly();
  videoChannel = created;
  return 0;
}

int ViEBaseImpl::SetRemoteI420FrameCallback(int videoChannel, I420FrameCallback callback) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "SetRemoteI420FrameCallback(channel=%d)", videoChannel);
  auto ch = e_->Channel(videoChannel);
  if (!ch) return -1;
  ch->SetRemoteI420Callback(callback);
  return 0;
}

int ViEBaseImpl::SetRemoteRGBAFrameCallback(int videoChannel, RgbaFrameCallback callback) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "SetRemoteRGBAFrameCallback(channel=%d)", videoChannel);
  auto ch = e_->Channel(videoChannel);
  if (!ch) return -1;
  ch->SetRemoteRgbaCallback(callback);
  return 0;
}

namespace {

// The channel of a network callback setter, or null after 12500.
std::shared_ptr<VideoChannel> NetworkChannel(VideoEngineImpl* e, const char* name, int videoChannel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e->id, "%s channel: %d", name, videoChannel);
  auto ch = e->Channel(videoChannel);
  if (!ch) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e->id, "%s Channel doesn't exist", name);
    e->Fail(kViENetworkInvalidChannel, "channel doesn't exist");
  }
  return ch;
}

}  // namespace

int ViENetworkImpl::setStunCb(int videoChannel, StunCallback callback) {
  auto ch = NetworkChannel(e_, "vantor_rtc::ViENetworkImpl::setStunCb", videoChannel);
  if (!ch) return -1;
  ch->SetStunCallback(callback);
  return 0;
}

int ViENetworkImpl::setVideoConfCb(int videoChannel, VideoConfCallback callback) {
  auto ch = NetworkChannel(e_, "vantor_rtc::ViENetworkImpl::setVideoConfCb", videoChannel);
  if (!ch) return -1;
  ch->SetConfCallback(callback);
  return 0;
}

int ViENetworkImpl::setVideoDataCb(int videoChannel, MediaDataCallback callback) {
  auto ch = NetworkChannel(e_, "vantor_rtc::ViENetworkImpl::setVideoDataCb", videoChannel);
  if (!ch) return -1;
  ch->SetDataCallback(callback);
  return 0;
}

int ViECodecImpl::AddI420FrameCallback(int videoChannel, I420FrameCallback callback) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "SetSendCodec for channel %d", videoChannel);
  if (callback == nullptr) VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "Error, i420 frame callback is null.");
  auto ch = e_->Channel(videoChannel);
  if (!ch) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "Error, vie_encoder is null.");
    return -1;
  }
  if (ch->ReceiveOnly()) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "%s Receive only channel.",
                 "vantor_rtc::ViECodecImpl::AddI420FrameCallback");
    return e_->Fail(kViECodecReceiveOnlyChannel, "AddI420FrameCallback() receive only channel");
  }
  ch->SetLocalI420Callback(callback);
  return 0;
}

int ViECodecImpl::AddRGBAFrameCallback(int videoChannel, RgbaFrameCallback callback) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "AddRGBAFrameCallback video channel: %d", videoChannel);
  if (callback == nullptr) VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "Error, rgba frame callback is null.");
  auto ch = e_->Channel(videoChannel);
  if (!ch) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "Error, vie_encoder is null.");
    return -1;
  }
  if (ch->ReceiveOnly()) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "%s Receive only channel.",
                 "vantor_rtc::ViECodecImpl::AddRGBAFrameCallback");
    return e_->Fail(kViECodecReceiveOnlyChannel, "AddRGBAFrameCallback() receive only channel");
  }
  if (ch->SetLocalRgbaCallback(callback)) {
    VANTOR_TRACE(kTraceInfo, kTraceVideo, e_->id, "add rgba callback success, this: %p", static_cast<void*>(ch.get()));
  } else {
    VANTOR_TRACE(kTraceInfo, kTraceVideo, e_->id, "rgba callback already set, instance: %p",
                 static_cast<void*>(ch.get()));
  }
  return 0;
}

int ViECodecImpl::SetKeyFrameRequestCb(int videoChannel, bool flag, KeyFrameRequestCallback callback) {
  auto ch = e_->Channel(videoChannel);
  if (!ch) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "%s: No channel %d", "vantor_rtc::ViECodecImpl::SetKeyFrameRequestCb",
                 videoChannel);
    return e_->Fail(kViECodecChannelDoesNotExist, "SetKeyFrameRequestCb() no channel");
  }
  ch->SetRequestKeyFrameCb(flag, callback);
  return 0;
}

}  // namespace vantor_rtc
