// Gathering on a real voice channel of the media engine: the P2P object's
// Binding Requests leave from the channel's RTP and RTCP sockets through the
// media layer, stund and coturn on loopback answer, and the engine's STUN
// callback hands the answers back. The mapped addresses are those sockets.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Utility/common/TraceLog.h"
#include "call/QuvcallMediaLayer.h"
#include "call/QuvcallP2P.h"
#include "qortest_free_port.h"
#include "qortest_stun_server.h"
#include "qortest_trace_lines.h"
#include "stun_fixture.h"

namespace {

using vantor::QuvcallMediaLayer;
using vantor::QuvcallP2P;

void CaptureLine(const char* line) { qortest::TraceLines::Capture(line); }

size_t CountLines(const std::vector<std::string>& lines, const std::string& part) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// The trace lines go to the test while one lives.
class TraceCapture {
 public:
  TraceCapture() {
    qortest::TraceLines::Take();
    SetTraceLogLevel(vantor::kTraceDebug);
    SetTraceLogCallback(&CaptureLine);
    OpenTraceLog();
  }
  ~TraceCapture() {
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
  }
};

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
  TraceCapture trace;
  ASSERT_TRUE(qortest::GatherUntilMapped(p2p, clock, 2));
  EXPECT_EQ("127.0.0.1", p2p.m_mapped[1].ip);
  EXPECT_EQ(rtp_port, p2p.m_mapped[1].port);
  EXPECT_EQ("127.0.0.1", p2p.m_mapped[2].ip);
  EXPECT_EQ(rtp_port + 1, p2p.m_mapped[2].port);
  EXPECT_EQ(QuvcallP2P::kGathering, p2p.stat());
  // Each pass names the audio sockets it sends from; so does the STUN
  // server's keep-alive, from both now that both are mapped.
  auto lines = qortest::TraceLines::Take();
  const std::string rtp = "audio QuvML_sendRaw,rtp,channel=" + std::to_string(channel);
  const std::string rtcp = "audio QuvML_sendRaw,rtcp,channel=" + std::to_string(channel);
  EXPECT_GE(CountLines(lines, rtp), 1u);
  EXPECT_GE(CountLines(lines, rtcp), 1u);
  p2p.send_indication_stunserver();
  lines = qortest::TraceLines::Take();
  EXPECT_EQ(1u, CountLines(lines, rtp));
  EXPECT_EQ(1u, CountLines(lines, rtcp));
  EXPECT_EQ(0u, CountLines(lines, "video QuvML_sendUDPPacket"));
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
