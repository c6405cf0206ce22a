#include "RtmpGuesterImpl.h"

#include <algorithm>
#include <list>

#include "rtmp_kit_log.h"

namespace vantor_live_kit {
namespace {

// Callers use the statics, Create and Destory from one thread.
std::list<VantorRtmplayerImpl*>& Players() {
  static std::list<VantorRtmplayerImpl*>* players = new std::list<VantorRtmplayerImpl*>;
  return *players;
}
int gDefaultVolume = -1;
int gDefaultDevice = -1;

std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace

void ResetGuesterDefaultsForTesting() {
  gDefaultVolume = -1;
  gDefaultDevice = -1;
}

RtmpGuesterImpl::RtmpGuesterImpl(RTMPGuesterEvent& event)
    : event_(&event), player_(std::make_unique<VantorRtmplayerImpl>(*this)) {
  Players().push_back(player_.get());
}

RtmpGuesterImpl::~RtmpGuesterImpl() {
  Players().remove(player_.get());
  StopPlay();
  player_.reset();
  renderer_.reset();
}

void RtmpGuesterImpl::StartPlay(const char* url, void* window, int streamId) {
  if (playing_) return;
  streamId_ = streamId;
  LIVE_LOG(LS_INFO) << " ";
  LIVE_LOG(LS_INFO) << "+--------- vantor rtmp live kit log, stream id: " << streamId << " ---------+";
  LIVE_LOG(LS_INFO) << "rtmp sdk version: " << RtmpLiveKitCore::GetVersion();
  url_ = url == nullptr ? std::string() : std::string(url);
  renderer_ = VideoRenderer::Create(window, 640, 480);
  playing_ = true;
  player_->SetVideoRender(renderer_.get());
  player_->PresetPlayoutDevice(gDefaultDevice);
  player_->PresetAudioVolume(gDefaultVolume);
  player_->StartPlay(url_.c_str(), streamId);
  LIVE_LOG(LS_INFO) << "RtmpGuesterImpl start play url: " << WithoutQuery(url_)
                    << " render:" << static_cast<const void*>(renderer_.get()) << " instance id:" << streamId
                    << " this: " << static_cast<const void*>(this);
}

void RtmpGuesterImpl::StopPlay() {
  if (!playing_) return;
  playing_ = false;
  url_.clear();
  player_->StopPlay();
  player_->SetVideoRender(nullptr);
  renderer_.reset();
  LIVE_LOG(LS_INFO) << "RtmpGuesterImpl stop rtmp this: " << static_cast<const void*>(this);
}

void RtmpGuesterImpl::SetVideoFrameObserver(IVideoFrameObserver* observer, int userData) {
  if (observer == nullptr) {
    LIVE_LOG(LS_WARNING) << "error, observer is null.";
    return;
  }
  player_->SetVideoFrameObserver(observer, userData);
}

}  // namespace vantor_live_kit

RTMPGuester* RTMPGuester::Create(RTMPGuesterEvent& event) {
  LIVE_LOG(LS_INFO) << "Create A New RTMPGuester.";
  return new vantor_live_kit::RtmpGuesterImpl(event);
}

void RTMPGuester::Destory(RTMPGuester* guest) {
  LIVE_LOG(LS_INFO) << "Destory RTMPGuester.";
  if (guest == nullptr) return;
  delete guest->Self();
}

int RTMPGuester::SetSpeakerVolume(unsigned int volume) {
  for (auto* player : vantor_live_kit::Players()) player->SetAudioVolume(static_cast<int>(volume));
  vantor_live_kit::gDefaultVolume = static_cast<int>(volume);
  return 0;
}

int RTMPGuester::SetPlayoutDevice(unsigned short index) {
  for (auto* player : vantor_live_kit::Players()) {
    LIVE_LOG(LS_INFO) << "set playout device: " << index;
    player->SetPlayoutDevice(index);
  }
  vantor_live_kit::gDefaultDevice = index;
  return 0;
}
