// Gathering in a video call on the media engine's real sockets: Binding
// Requests leave from the voice channel's RTP and RTCP sockets and from the
// video channel's, stund and coturn on loopback answer, and the engine's
// STUN callbacks hand the answers back. All four mapped addresses are those
// sockets'.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "../calllayer/stun_fixture.h"
#include "call/QuvcallMediaLayer.h"
#include "call/QuvcallP2P.h"
#include "qortest_free_port.h"
#include "qortest_stun_server.h"

namespace {

using vantor::QuvcallMediaLayer;
using vantor::QuvcallP2P;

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
    layer->QuvML_set_stun_cb(audio, &qortest::StunTarget::Packet);
    layer->QuvML_set_stun_cb_video(video, &qortest::StunTarget::Packet);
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
      ASSERT_TRUE(qortest::GatherUntilMapped(p2p, clock, 4));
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
