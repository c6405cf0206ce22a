// The player kit's RTMP player against the scripted hostile RTMP peers:
// bounded memory, errors within the read time-out, the next stream playing
// and one bad piece costing only itself (the cases of HostileRtmp.h). The
// puller runs with a read time-out of 3 s instead of 10 s.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "HostileRtmp.h"
#include "MorvaPlayer.h"
#include "morva_rtmp_player.h"

namespace {

using morva_media_kit::MorvaRtmplayer;
using qortest::DecodedPicture;

constexpr int kTimeoutMs = 3000;

class PlayerUnderTest : public qortest::PullerUnderTest {
 public:
  // Every failure the puller reports to its player.
  class Player : public MorvaRtmplayer {
   public:
    Player(int id, PlayerUnderTest* owner) : MorvaRtmplayer(id), owner_(owner) {}
    void OnPullFailed(int error, int eventCode, const char* text) override {
      {
        std::lock_guard<std::mutex> guard(owner_->lock_);
        owner_->failures_.push_back(error);
      }
      MorvaRtmplayer::OnPullFailed(error, eventCode, text);
    }

   private:
    PlayerUnderTest* owner_;
  };

  PlayerUnderTest() {
    MorvaRtmplayer::SetTimingsForTesting(0, kTimeoutMs);
    player_ = std::make_unique<Player>(41, this);
    MorvaRtmplayer::SetTimingsForTesting(0, 0);
    morva_media_kit::MorvaPlayCallbacks callbacks;
    callbacks.onFrame = [this](morva_media_kit::VideoFrame& frame) {
      std::lock_guard<std::mutex> guard(lock_);
      pictures_.push_back({static_cast<uint32_t>(frame.timestamp()), frame.width(), std::chrono::steady_clock::now()});
    };
    callbacks.onState = [this](int state, int code, const char*) {
      if (state == morva_media_kit::kMorvaPlayerError && code == 2002009) refused_ = true;
    };
    player_->SetCallbacks(callbacks);
  }
  ~PlayerUnderTest() override { Stop(); }
  void Start(const std::string& url) override {
    player_->Start(url.c_str(), 0, false);
    // The audio output: 10 ms pulls, as the media core makes them.
    output_ = std::thread([this] {
      uint8_t pcm[3840];
      while (!stop_) {
        player_->Get10msAudioData(pcm, 48000, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  void Stop() override {
    stop_ = true;
    if (output_.joinable()) output_.join();
    if (player_) player_->Stop();
    player_.reset();
  }
  std::vector<int> Failures() override {
    std::lock_guard<std::mutex> guard(lock_);
    return failures_;
  }
  std::vector<DecodedPicture> Pictures() override {
    std::lock_guard<std::mutex> guard(lock_);
    return pictures_;
  }
  bool SizeRefused() override { return refused_; }
  int64_t Dropped() override { return static_cast<int64_t>(player_->decoder()->droppedFrames()); }
  int timeoutMs() const override { return kTimeoutMs; }

 private:
  std::mutex lock_;
  std::vector<int> failures_;
  std::vector<DecodedPicture> pictures_;
  std::atomic<bool> refused_{false};
  std::atomic<bool> stop_{false};
  std::thread output_;
  std::unique_ptr<Player> player_;
};

class PlayerHostilePeers : public ::testing::TestWithParam<qortest::HostileCase> {};

TEST_P(PlayerHostilePeers, Survives) {
  PlayerUnderTest player;
  qortest::RunHostileCase(GetParam(), player);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, PlayerHostilePeers, ::testing::ValuesIn(qortest::HostileRtmpCases()),
                         [](const ::testing::TestParamInfo<qortest::HostileCase>& info) {
                           return qortest::HostileCaseName(info.param);
                         });

}  // namespace
