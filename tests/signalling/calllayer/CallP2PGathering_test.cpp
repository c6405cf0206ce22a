// Gathering on a real voice channel of the media engine: the P2P object's
// Binding Requests leave from the channel's RTP and RTCP sockets through the
// media layer, stund and coturn on loopback answer, and the engine's STUN
// callback hands the answers back. The mapped addresses are those sockets.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "call/QuvcallMediaLayer.h"
#include "call/QuvcallP2P.h"
#include "qortest_free_port.h"
#include "qortest_stun_server.h"
#include "stun_fixture.h"

namespace {

using vantor::QuvcallMediaLayer;
using vantor::QuvcallP2P;

void Gather(QuvcallMediaLayer* layer, int channel, uint16_t rtp_port, uint16_t stun_port) {
  int64_t clock = 1000;
  vantor::P2PHooks hooks;
  vantor::SetMediaLayerStunSender(&hooks, layer, channel, -1);
  hooks.now = [&clock] { return clock; };
  QuvcallP2P p2p(hooks);
  vantor::P2PCallView view;
  view.audioChannel = channel;
  view.audioPort = rtp_port;
  view.localIp = "127.0.0.1";
  view.stunHost = "127.0.0.1";
  view.stunPort = stun_port;
  view.sdpCallid = "far";
  p2p.init(&view);
  ASSERT_TRUE(qortest::GatherUntilMapped(p2p, clock, 2));
  EXPECT_EQ("127.0.0.1", p2p.m_mapped[1].ip);
  EXPECT_EQ(rtp_port, p2p.m_mapped[1].port);
  EXPECT_EQ("127.0.0.1", p2p.m_mapped[2].ip);
  EXPECT_EQ(rtp_port + 1, p2p.m_mapped[2].port);
  EXPECT_EQ(QuvcallP2P::kGathering, p2p.stat());
}

TEST(CallP2PGathering, AudioSocketsAgainstStundAndCoturn) {
  auto layer = std::make_unique<QuvcallMediaLayer>();
  ASSERT_EQ(0, layer->QuvML_init_audio());
  for (auto kind : {qortest::StunServer::kStund, qortest::StunServer::kCoturn}) {
    qortest::StunServer stun(kind);
    SCOPED_TRACE(stun.name());
    ASSERT_TRUE(stun.ok()) << stun.error();
    const uint16_t server = stun.port();
    int channel = -1;
    ASSERT_EQ(0, layer->QuvML_audio_create_channel(&channel, false));
    uint16_t rtp = 0;
    for (int tries = 0; tries < 50; ++tries) {
      rtp = static_cast<uint16_t>(qortest::FreeUdpPort() & 0xFFFEu);
      if (layer->QuvML_set_local_receiver(channel, rtp, rtp + 1, false) == 0) break;
    }
    layer->QuvML_set_stun_cb(channel, &qortest::StunTarget::Packet);
    layer->QuvML_audio_start_receive(channel);
    Gather(layer.get(), channel, rtp, server);
    layer->QuvML_audio_stop_receive(channel);
    layer->QuvML_delete_channel(&channel, false);
  }
  layer->QuvML_uninit_audio();
}

}  // namespace
