#include "MorvaPlayer.h"

#include "morva_media_core.h"
#include "morva_util_internal.h"
#include "webrtc/morva_logging.h"

namespace morva_media_kit {

MorvaPlayer::MorvaPlayer(void* window) : MorvaPlayer(window, false) {}

MorvaPlayer::MorvaPlayer(void* window, bool externalAudio) : core_(new MorvaMediaCore(window, externalAudio)) {}

MorvaPlayer::~MorvaPlayer() {
  MORVA_LOG(LS_INFO, playerId_) << "MorvaPlayer destruct.";
  delete core_;
}

bool MorvaPlayer::SetUserInfo(morva_pulvar::MorvaRole role, const char* userId) {
  return core_->SetUserInfo(role, userId, true);
}

int MorvaPlayer::Start(const char* url, int64_t position, bool paused) {
  playerId_ = MorvaUtil::Instance().NextPlayerId();
  if (url == nullptr) {
    MORVA_LOG(LS_ERROR, playerId_) << "stream url is null.";
    return -1;
  }
  MORVA_LOG(LS_INFO, playerId_) << "[APICall] start play" << ", url=" << MaskUrl(url) << ", pos=" << position
                                << ", pause=" << paused;
  const int ret = core_->Start(playerId_, url, position, paused);
  if (ret < 0) MORVA_LOG(LS_ERROR, playerId_) << "play failed, ret=" << ret;
  return ret;
}

int MorvaPlayer::Start(morva_pulvar::MorvaRole role, const char* userId, const char* url, int64_t position,
                       bool paused) {
  SetUserInfo(role, userId);
  return Start(url, position, paused);
}

int MorvaPlayer::Pause() {
  MORVA_LOG(LS_INFO, playerId_) << "[APICall] pause.";
  const int ret = core_->Pause();
  if (ret < 0) MORVA_LOG(LS_ERROR, playerId_) << "pause failed, ret=" << ret;
  return ret;
}

int MorvaPlayer::Resume() {
  MORVA_LOG(LS_INFO, playerId_) << "[APICall] resume.";
  const int ret = core_->Resume();
  if (ret < 0) MORVA_LOG(LS_ERROR, playerId_) << "[APICall] resume failed, ret=" << ret;
  return ret;
}

int MorvaPlayer::SetLoop(bool loop) {
  MORVA_LOG(LS_INFO, playerId_) << "[APICall] setLoop, loop:" << loop;
  const int ret = core_->SetLoop(loop);
  if (ret < 0) MORVA_LOG(LS_ERROR, playerId_) << "[APICall] setLoop faild, ret:" << ret;
  return ret;
}

int MorvaPlayer::Stop() {
  MORVA_LOG(LS_INFO, playerId_) << "[APICall] stop.";
  return core_->StopPlay();
}

int MorvaPlayer::Seek(int64_t position) {
  MORVA_LOG(LS_INFO, playerId_) << "[APICall] seek, pos=" << position;
  const int ret = core_->Seek(position);
  if (ret < 0) MORVA_LOG(LS_INFO, playerId_) << "[APICall] seek failed, ret=" << ret;
  return ret;
}

int64_t MorvaPlayer::Position() {
  const int64_t value = core_->Position();
  MORVA_LOG(LS_INFO, playerId_) << "[APICall] positon: " << value;
  return value;
}

int64_t MorvaPlayer::Duration() {
  const int64_t value = core_->Duration();
  MORVA_LOG(LS_INFO, playerId_) << "[APICall] duration: " << value;
  return value;
}

void MorvaPlayer::SetMute(bool mute) {
  MORVA_LOG(LS_INFO, playerId_) << "[APICall] SetMute: " << mute;
  core_->SetMute(mute);
}

int MorvaPlayer::Get10msAudioData(uint8_t* buffer, int sampleRate, int channels) {
  if (buffer == nullptr) return -2;
  return core_->Get10msAudioData(buffer, sampleRate, channels);
}

int MorvaPlayer::SetVideoSize(int width, int height) {
  MORVA_LOG(LS_INFO, playerId_) << "[APICall] SetVideoSize, this=" << this << ", width=" << width
                                << ", height=" << height;
  return core_->SetVideoSize(width, height);
}

int MorvaPlayer::SetPlayerCallback(MorvaPlayerCallback* callback) {
  MORVA_LOG(LS_INFO, playerId_) << "[APICall] SetPlayerCallback, this=" << this << ", callback=" << callback;
  if (callback == nullptr) return -2;
  return core_->SetPlayerCallback(*callback);
}

int MorvaPlayer::ClearDisplayView(int, int, uint8_t, uint8_t, uint8_t) { return 0; }

int MorvaPlayer::RGBAZoomFill(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst,
                              uint32_t dstWidth, uint32_t dstHeight, uint8_t* const color) {
  MORVA_LOG(LS_INFO, -1) << "[APICall] RGBAZoomFill src_buf=" << static_cast<const void*>(src) << ", src_w=" << srcWidth
                         << ", src_h=" << srcHeight << ", dst_buf=" << static_cast<const void*>(dst)
                         << ", dst_w=" << dstWidth << ", dst_h=" << dstHeight << ", color="
                         << (color ? std::to_string(color[0]) + " " + std::to_string(color[1]) + " " +
                                         std::to_string(color[2]) + " " + std::to_string(color[3])
                                   : std::string("null"));
  int ret = -2;
  if (color != nullptr) {
    std::vector<uint8_t> scratch;
    ret = MorvaMediaCore::RGBAZoomFill(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, color, &scratch);
  }
  if (ret != 0) MORVA_LOG(LS_ERROR, -1) << "[APICall] RGBAZoomFill failed.. ret=" << ret;
  return ret;
}

int MorvaPlayer::SetPlayoutVolume(uint32_t volume) {
  MORVA_LOG(LS_INFO, -1) << "[APICall] Set playout volume volume=" << volume;
  MorvaMediaCore::SetPlayoutVolume(volume);
  return 0;
}

int MorvaPlayer::SetPlayoutDevice(const char* deviceId) {
  MORVA_LOG(LS_INFO, -1) << "[APICall] SetPlayoutDevice, deviceId=" << (deviceId != nullptr ? deviceId : "(null)");
  const int ret = MorvaMediaCore::SetPlayoutDevice(deviceId);
  if (ret != 0) MORVA_LOG(LS_ERROR, -1) << "[APICall] SetPlayoutDevice failed, ret:" << ret;
  return 0;
}

std::string MorvaPlayer::GetPlayoutDevice() { return MorvaMediaCore::PlayoutDevice(); }

int MorvaPlayer::Release() { return MorvaMediaCore::Release(); }

}  // namespace morva_media_kit
