// The live kit's guest player against the scripted hostile RTMP peers:
// bounded memory, errors within the read time-out, the next stream playing
// and one bad piece costing only itself (the cases of HostileRtmp.h).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "HostileRtmp.h"
#include "PullingOutput.h"
#include "rtmp_kit_utils.h"
#include "rtmp_live_kit.h"
#include "rtmp_player.h"

namespace {

using vantor_live_kit::VantorRtmplayerImpl;

constexpr int kStreamId = 77;

struct NoEvents : VantorRtmplayerEvent {
  void OnRtmplayerConnected() override {}
  void OnRtmplayerStats(int, int) override {}
  void OnRtmplayerCache(int, int) override {}
  void OnRtmplayerClosed(int) override {}
  void OnRtmplayerSyncTimestamp(long long) override {}
  void OnDecoderEvent(int, int) override {}
};

using pulltest::MakePullingOutput;

class GuestUnderTest : public qortest::PullerUnderTest,
                       public vantor_live_rtc::VideoSinkInterface,
                       public vantor_live_kit::ILiveKitState {
 public:
  // Every failure the puller reports to its player.
  class Player : public VantorRtmplayerImpl {
   public:
    Player(VantorRtmplayerEvent& events, GuestUnderTest* owner) : VantorRtmplayerImpl(events), owner_(owner) {}
    void OnRtmpullFailed(int code) override {
      owner_->AddFailure(code);
      VantorRtmplayerImpl::OnRtmpullFailed(code);
    }

   private:
    GuestUnderTest* owner_;
  };

  GuestUnderTest() {
    vantor_live_kit::SetPlayerAudioOutputFactory(&MakePullingOutput);
    vantor_live_kit::RtmpLiveKitCore::SetLiveKitStateCallback(this);
    player_ = std::make_unique<Player>(events_, this);
    player_->SetVideoRender(this);
  }
  ~GuestUnderTest() override {
    player_.reset();
    vantor_live_kit::RtmpLiveKitCore::SetLiveKitStateCallback(nullptr);
    vantor_live_kit::SetPlayerAudioOutputFactory(nullptr);
  }
  void Start(const std::string& url) override { player_->StartPlay(url.c_str(), kStreamId); }
  void Stop() override { player_.reset(); }
  int64_t Dropped() override {
    for (const vantor_live_kit::RtmpStatistics* s : *vantor_live_kit::RtmpLiveKitCore::GetLiveKitStatistics()) {
      if (s->streamId == kStreamId) return s->droppedVideoFrames;
    }
    return -1;
  }
  int timeoutMs() const override { return vantor_live_kit::kRtmpPullTimeoutMs; }

  void OnFrame(const vantor_live_rtc::VideoFrame& frame) override {
    AddPicture(frame.buffer->timestamp(), frame.buffer->width());
  }
  void OnLiveKitState(const vantor_live_kit::LiveKitStateInfo& info) override {
    if (info.file == "ply_decoder" && info.message.find("beyond") != std::string::npos) RefuseSize();
  }

 private:
  NoEvents events_;
  std::unique_ptr<Player> player_;
};

class GuestHostilePeers : public ::testing::TestWithParam<qortest::HostileCase> {};

TEST_P(GuestHostilePeers, Survives) {
  GuestUnderTest guest;
  qortest::RunHostileCase(GetParam(), guest);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, GuestHostilePeers, ::testing::ValuesIn(qortest::HostileRtmpCases()),
                         qortest::HostileCaseNamer());

}  // namespace
