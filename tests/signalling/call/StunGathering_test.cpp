// Gathering in a video call on the media engine's real sockets: Binding
// Requests leave from the voice channel's RTP and RTCP sockets and from the
// video channel's, stund and coturn on loopback answer, and the engine's
// STUN callbacks hand the answers back. All four mapped addresses are those
// sockets'.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "call/QuvcallMediaLayer.h"
#include "call/QuvcallP2P.h"
#include "qortest_free_port.h"
#include "qortest_stun_server.h"

namespace {

using namespace std::chrono_literals;
using vantor::QuvcallMediaLayer;
using vantor::QuvcallP2P;

// The engine's receiving threads reach the object under this lock, so the
// test never frees an object a callback still uses.
std::mutex g_lock;
QuvcallP2P* g_p2p = nullptr;

void SetTarget(QuvcallP2P* p2p) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_p2p = p2p;
}

void StunPacket(int channel, const unsigned char* packet, int length, const char* address, int port, int is_rtcp,
                int is_video) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (QuvcallP2P* p2p = g_p2p) {
    p2p->processReceiveStun(channel, reinterpret_cast<const char*>(packet), length, address,
                            static_cast<uint16_t>(port), is_rtcp != 0, is_video != 0);
  }
}

bool WaitUntil(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

uint16_t Bind(QuvcallMediaLayer* layer, int channel, bool video) {
  for (int tries = 0; tries < 50; ++tries) {
    const uint16_t rtp = static_cast<uint16_t>(qortest::FreeUdpPort() & 0xFFFEu);
    const int ret = video ? layer->QuvML_video_set_local_receiver(channel, rtp, rtp + 1, false)
                          : layer->QuvML_set_local_receiver(channel, rtp, rtp + 1, false);
    if (ret == 0) return rtp;
  }
  return 0;
}

TEST(StunGathering, VideoCallMapsAllFourSocketsAgainstStundAndCoturn) {
  auto layer = std::make_unique<QuvcallMediaLayer>();
  ASSERT_EQ(0, layer->QuvML_init_audio());
  ASSERT_EQ(0, layer->QuvML_init_video());
  for (auto kind : {qortest::StunServer::kStund, qortest::StunServer::kCoturn}) {
    qortest::StunServer stun(kind);
    SCOPED_TRACE(stun.name());
    ASSERT_TRUE(stun.ok()) << stun.error();
    const uint16_t server = stun.port();
    int audio = -1, video = -1;
    ASSERT_EQ(0, layer->QuvML_audio_create_channel(&audio, false));
    ASSERT_EQ(0, layer->QuvML_audio_create_channel(&video, true));
    const uint16_t audio_rtp = Bind(layer.get(), audio, false);
    const uint16_t video_rtp = Bind(layer.get(), video, true);
    ASSERT_NE(0, audio_rtp);
    ASSERT_NE(0, video_rtp);
    layer->QuvML_set_stun_cb(audio, &StunPacket);
    layer->QuvML_set_stun_cb_video(video, &StunPacket);
    layer->QuvML_audio_start_receive(audio);
    layer->QuvML_video_start_receive(video);
    {
      int64_t clock = 1000;
      vantor::P2PHooks hooks;
      vantor::SetMediaLayerStunSender(&hooks, layer.get(), audio, video);
      hooks.now = [&clock] { return clock; };
      QuvcallP2P p2p(hooks);
      vantor::P2PCallView view;
      view.hasVideo = true;
      view.audioChannel = audio;
      view.videoChannel = video;
      view.audioPort = audio_rtp;
      view.videoPort = video_rtp;
      view.localIp = "127.0.0.1";
      view.stunHost = "127.0.0.1";
      view.stunPort = server;
      view.sdpCallid = "far";
      p2p.init(&view);
      SetTarget(&p2p);
      // Asked again every 3 s of the object's clock, as the object's own
      // timer would, until all four sockets are mapped.
      auto all = [&] {
        for (int stream = 1; stream <= 4; ++stream) {
          if (!p2p.m_mapped[stream].known()) return false;
        }
        return true;
      };
      const bool mapped = WaitUntil([&] {
        if (all()) return true;
        clock += 3;
        p2p.start_gather_candidate();
        std::this_thread::sleep_for(50ms);
        return false;
      });
      SetTarget(nullptr);
      ASSERT_TRUE(mapped);
      const uint16_t expect[5] = {0, audio_rtp, static_cast<uint16_t>(audio_rtp + 1), video_rtp,
                                  static_cast<uint16_t>(video_rtp + 1)};
      for (int stream = 1; stream <= 4; ++stream) {
        EXPECT_EQ("127.0.0.1", p2p.m_mapped[stream].ip) << stream;
        EXPECT_EQ(expect[stream], p2p.m_mapped[stream].port) << stream;
      }
    }
    layer->QuvML_video_stop_receive(video);
    layer->QuvML_audio_stop_receive(audio);
    layer->QuvML_delete_channel(&video, true);
    layer->QuvML_delete_channel(&audio, false);
  }
  layer->QuvML_uninit_video();
  layer->QuvML_uninit_audio();
}

}  // namespace
