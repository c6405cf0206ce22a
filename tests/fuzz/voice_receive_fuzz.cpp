// A voice channel's receive path as its far end and strangers reach it: a
// real VoiceChannel on 127.0.0.1, plain or SRTP, whose clock the input
// drives. It sends to a sink socket of this process (its history for NACKs
// and its RTCP go there); datagrams reach it as its transport hands them
// over, from the far end's addresses or another.
//
// Input: a configuration byte (bit 7 NACK on; the SRTP suite, 1-6, is the
// rest mod 7, 0 plain), then records of kind (1 byte), clock step in ms (1
// byte), length (2 bytes, big-endian) and data:
//   0 RTP from the far end, as given        1 RTP from another address
//   2 RTCP from the far end                 3 RTCP from another address
//   4 the far end's next packet: codec (data[0]), flags (data[1]: 1 RED,
//     2 telephone event, 4 lost on the way, 8 numbering restarted, 16 new
//     SSRC), protected under SRTP
//   5 data[0] + 1 playout pulls of 10 ms and the process step
//   6 data[0] + 1 captures of 10 ms (the channel sends)
//   7 a NACK from the far end (data[0] bit 0: from another address) naming
//     (offset behind the newest number sent, mask) pairs, repeated
//     data[1..2] times up to a 64 KB datagram
//   8 control: data[0] 0 the far end restarts its SRTP, 1 a new source may
//     start (SSRC in data[1..4]), 2 the remote SSRC set
// Checked: a NACK never has more packets resent than the distinct numbers
// it names.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "UdpPeer.h"
#include "VoeEncrySrtp.h"
#include "audio_codecs.h"
#include "rtp_rtcp.h"
#include "voice_channel.h"

namespace {

using namespace vantor_rtc;

constexpr uint32_t kLocalSsrc = 0x11223344;
constexpr uint32_t kFarSsrc = 0x5EED5EED;
constexpr int kHistory = 450;

std::atomic<int64_t> g_nowUs{1000000};
int64_t NowMs() { return g_nowUs / 1000; }

class InputClock : public Clock {
 public:
  int64_t TimeInMilliseconds() override { return g_nowUs / 1000; }
  int64_t TimeInMicroseconds() override { return g_nowUs; }
};

// The sink's sockets, bound to 127.0.0.1 for the process's life, and two
// free ports the channel binds.
struct Ports {
  int sinkRtp = -1, sinkRtcp = -1;
  uint16_t sinkRtpPort = 0, sinkRtcpPort = 0, ownRtp = 0, ownRtcp = 0;
};
Ports& ThePorts() {
  static Ports ports = [] {
    Ports p;
    p.sinkRtp = udptest::BindUdp(&p.sinkRtpPort);
    p.sinkRtcp = udptest::BindUdp(&p.sinkRtcpPort);
    const int a = udptest::BindUdp(&p.ownRtp), b = udptest::BindUdp(&p.ownRtcp);
    close(a);
    close(b);
    return p;
  }();
  return ports;
}

// The newest number of what reached the sink, and drains it.
bool DrainSink(uint16_t* newest) {
  bool any = false;
  uint8_t buffer[2048];
  for (;;) {
    const ssize_t n = recv(ThePorts().sinkRtp, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n < 0) break;
    if (n < 12) continue;
    const uint16_t seq = static_cast<uint16_t>((buffer[2] << 8) | buffer[3]);
    if (!any || static_cast<int16_t>(seq - *newest) > 0) *newest = seq;
    any = true;
  }
  while (recv(ThePorts().sinkRtcp, buffer, sizeof(buffer), MSG_DONTWAIT) >= 0) {
  }
  return any;
}

const char* KeyOf(int suite) {
  switch (suite) {
    case 3:
    case 4:
      return "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLQ==";
    case 6:
      return "";
    default:
      return "S2V5TWFya2VyWFlaMTIzNDU2Nzg5MGFiY2RlZmdo";
  }
}

// The distinct numbers the NACKs of a compound name for `ssrc`, read here
// without the engine's reader.
size_t DistinctNacked(const uint8_t* p, size_t length, uint32_t ssrc) {
  std::vector<bool> seen(65536);
  size_t named = 0;
  auto name = [&](uint16_t seq) {
    named += seen[seq] ? 0 : 1;
    seen[seq] = true;
  };
  for (size_t at = 0; at + 4 <= length;) {
    if ((p[at] >> 6) != 2) break;
    const size_t size = (static_cast<size_t>((p[at + 2] << 8) | p[at + 3]) + 1) * 4;
    if (size > length - at) break;
    const uint32_t media = size >= 12 ? (uint32_t{p[at + 8]} << 24) | (uint32_t{p[at + 9]} << 16) |
                                            (uint32_t{p[at + 10]} << 8) | p[at + 11]
                                      : 0;
    if (p[at + 1] == 205 && (p[at] & 0x1F) == 1 && media == ssrc) {
      for (size_t f = at + 12; f + 4 <= at + size; f += 4) {
        const uint16_t pid = static_cast<uint16_t>((p[f] << 8) | p[f + 1]);
        const uint16_t blp = static_cast<uint16_t>((p[f + 2] << 8) | p[f + 3]);
        name(pid);
        for (int b = 0; b < 16; ++b) {
          if (blp & (1u << b)) name(static_cast<uint16_t>(pid + b + 1));
        }
      }
    }
    at += size;
  }
  return named;
}

// The far end: a tone in the codec each packet names, its numbering and
// SSRC, and its SRTP object.
struct FarEnd {
  uint16_t seq = 1000;
  uint32_t timestamp = 50000;
  uint32_t ssrc = kFarSsrc;
  uint64_t samples = 0;
  int suite = 0;
  std::unique_ptr<quvmedia::VoeEncrySrtp> srtp;
  std::vector<std::unique_ptr<AudioEncoder>> encoders;

  void Key(int s) {
    suite = s;
    if (srtp) srtp->ShutdownSrtp(0);
    srtp.reset();
    if (s == 0) return;
    srtp = std::make_unique<quvmedia::VoeEncrySrtp>(99);
    srtp->InitSrtp(0);
    srtp->EnableSRTPSend(0, s, KeyOf(s), ssrc);
  }
  ~FarEnd() {
    if (srtp) srtp->ShutdownSrtp(0);
  }
  std::vector<uint8_t> Protect(const std::vector<uint8_t>& plain) {
    if (!srtp || plain.size() < 12) return plain;
    std::vector<uint8_t> out(plain.size() + kEncryptionOverhead);
    int length = 0;
    srtp->encrypt(0, plain.data(), out.data(), static_cast<int>(plain.size()), &length);
    out.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return out;
  }
  std::vector<uint8_t> Next(uint8_t codecIndex, uint8_t flags) {
    std::vector<const CodecInst*> codecs;
    for (const CodecInst& c : AudioCodecList()) {
      if (!IsFeatureCodec(c)) codecs.push_back(&c);
    }
    const size_t index = codecIndex % codecs.size();
    const CodecInst& codec = *codecs[index];
    encoders.resize(codecs.size());
    if (!encoders[index]) encoders[index] = AudioEncoder::Create(codec);
    if (flags & 8) seq = static_cast<uint16_t>(seq + 30000);
    if (flags & 16) ssrc = ssrc * 2654435761u + 1;
    std::vector<uint8_t> packet(1500);
    const bool event = (flags & 2) != 0;
    const bool red = (flags & 1) != 0 && !event;
    size_t at = WriteRtpHeader(packet.data(), false, event ? 106 : red ? 116 : static_cast<uint8_t>(codec.pltype),
                               seq++, timestamp, ssrc);
    const uint32_t step =
        static_cast<uint32_t>(static_cast<int64_t>(codec.pacsize) * RtpClockRate(codec) / codec.plfreq);
    if (event) {
      packet[at++] = static_cast<uint8_t>(samples % 16);
      packet[at++] = 10;
      packet[at++] = 0;
      packet[at++] = 160;
      packet.resize(at);
      return packet;
    }
    std::vector<int16_t> pcm(static_cast<size_t>(codec.pacsize));
    for (int16_t& s : pcm) {
      s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 700.0 * static_cast<double>(samples++) / codec.plfreq));
    }
    if (red) packet[at++] = static_cast<uint8_t>(codec.pltype & 0x7F);
    const int n = encoders[index] ? encoders[index]->Encode(pcm.data(), packet.data() + at, packet.size() - at) : 0;
    packet.resize(at + static_cast<size_t>(n > 0 ? n : 0));
    timestamp += step;
    return packet;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quvmedia::InstallVoeEncrySrtp();
  quvmedia::SetSrtpClockForTest(&NowMs);
  ThePorts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  g_nowUs = 1000000;  // each input replays alike, whatever ran before it
  const Ports& ports = ThePorts();
  const int suite = (data[0] & 0x7F) % 7;
  const bool nack = (data[0] & 0x80) != 0;
  InputClock clock;
  VoiceChannel channel(1, 7300, &clock);
  if (channel.SetLocalReceiver(ports.ownRtp, ports.ownRtcp, false, "127.0.0.1") != 0) return 0;
  channel.SetSendDestination(ports.sinkRtpPort, "127.0.0.1", 0, ports.sinkRtcpPort, "127.0.0.1");
  channel.SetLocalSSRC(kLocalSsrc);
  channel.SetNack(nack, kHistory);
  FarEnd far;
  if (suite != 0) {
    channel.InitSrtp();
    channel.EnableSrtpReceive(suite, KeyOf(suite));
    channel.EnableSrtpSend(suite, KeyOf(suite));
    far.Key(suite);
  }
  channel.StartReceive();
  channel.SetPlaying(true);
  channel.SetSending(true);
  uint16_t newestSent = 0;
  DrainSink(&newestSent);

  auto rtcp = [&](const std::vector<uint8_t>& datagram, bool fromFarEnd) {
    const uint64_t before = channel.Statistics().retransmitted;
    channel.IncomingRTCPPacket(datagram.data(), datagram.size(), "127.0.0.1",
                               fromFarEnd ? ports.sinkRtcpPort : static_cast<uint16_t>(ports.sinkRtcpPort + 7));
    const uint64_t resent = channel.Statistics().retransmitted - before;
    if (resent > DistinctNacked(datagram.data(), datagram.size(), kLocalSsrc) || resent > kHistory) {
      std::fprintf(stderr, "a NACK had %llu packets resent, more than it names\n",
                   static_cast<unsigned long long>(resent));
      std::abort();
    }
    DrainSink(&newestSent);
  };

  size_t at = 1;
  while (at + 4 <= size) {
    const uint8_t kind = data[at];
    g_nowUs += int64_t{data[at + 1]} * 1000;
    const size_t length = std::min<size_t>((size_t{data[at + 2]} << 8) | data[at + 3], size - at - 4);
    const uint8_t* body = data + at + 4;
    const std::vector<uint8_t> bytes(body, body + length);
    at += 4 + length;
    auto byte = [&](size_t i) -> uint8_t { return i < length ? body[i] : 0; };
    switch (kind % 9) {
      case 0:
        channel.IncomingRTPPacket(body, length, "127.0.0.1", ports.sinkRtpPort);
        break;
      case 1:
        channel.IncomingRTPPacket(body, length, "127.0.0.1", static_cast<uint16_t>(ports.sinkRtpPort + 7));
        break;
      case 2:
      case 3:
        rtcp(bytes, kind % 9 == 2);
        break;
      case 4: {
        const std::vector<uint8_t> packet = far.Protect(far.Next(byte(0), byte(1)));
        if ((byte(1) & 4) == 0) {
          channel.IncomingRTPPacket(packet.data(), packet.size(), "127.0.0.1", ports.sinkRtpPort);
        }
        break;
      }
      case 5: {
        int16_t out[480];
        for (int i = 0; i <= byte(0) % 32; ++i) {
          channel.GetPlayout(out, 480, 48000);
          channel.Process(NowMs());
          g_nowUs += 10000;
        }
        DrainSink(&newestSent);
        break;
      }
      case 6: {
        std::vector<int16_t> pcm(480);
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 37) & 0x3FFF);
        for (int i = 0; i <= byte(0) % 64; ++i) {
          channel.SendAudio(pcm.data(), pcm.size(), 48000, pcm.data(), pcm.size(), 48000);
        }
        DrainSink(&newestSent);
        break;
      }
      case 7: {
        const size_t repeat = std::max<size_t>(1, (size_t{byte(1)} << 8) | byte(2));
        std::vector<uint8_t> fci;
        for (size_t i = 3; i + 2 < length; i += 3) {
          const uint16_t pid = static_cast<uint16_t>(newestSent - body[i]);
          fci.insert(fci.end(),
                     {static_cast<uint8_t>(pid >> 8), static_cast<uint8_t>(pid), body[i + 1], body[i + 2]});
        }
        if (fci.empty()) break;
        const size_t count = std::min<size_t>(16373, repeat * (fci.size() / 4));
        std::vector<uint8_t> datagram = {0x81, 205, static_cast<uint8_t>((2 + count) >> 8),
                                         static_cast<uint8_t>(2 + count)};
        for (uint32_t v : {0xFA12E5D0u, kLocalSsrc}) {
          for (int s = 24; s >= 0; s -= 8) datagram.push_back(static_cast<uint8_t>(v >> s));
        }
        for (size_t i = 0; i < count; ++i) {
          const auto first = fci.begin() + static_cast<long>(4 * (i % (fci.size() / 4)));
          datagram.insert(datagram.end(), first, first + 4);
        }
        rtcp(datagram, (byte(0) & 1) == 0);
        break;
      }
      case 8: {
        const uint32_t ssrc =
            (uint32_t{byte(1)} << 24) | (uint32_t{byte(2)} << 16) | (uint32_t{byte(3)} << 8) | byte(4);
        if (byte(0) % 3 == 0) {
          far.seq = 1;
          far.Key(suite);
        } else if (byte(0) % 3 == 1) {
          channel.NewSourceMayStart(ssrc);
        } else {
          channel.SetRemoteSSRC(ssrc);
        }
        break;
      }
    }
  }
  channel.Close();
  if (suite != 0) channel.ShutdownSrtp();
  return 0;
}
