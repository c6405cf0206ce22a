// What a call feels like, between two SDK processes (tests/peers/call_peer,
// signed in at the signalling test server, real RTP on 127.0.0.1), each
// beside its baselines in the same run:
//
// Voice mouth-to-ear: the onset of a tone at alice's microphone to its
// onset in bob's speaker output, on the machine's steady clock, against
//   - the path's floor, round by round as the call runs it: the packet time
//     of the negotiated codec, plus the codec's look-ahead, plus the jitter
//     buffer's minimum (the engine plays a packet as soon as it is there:
//     0), plus the wait from the packet's arrival to the next period of
//     bob's device. A packet completes at a period of alice's device and
//     plays from a period of bob's, each device on its own 10 ms clock:
//     that wait is the phase of the two clocks, anywhere from 0 to 10 ms,
//     and the same in every round of a run (RoundFloorNs);
//   - a plain pair of processes (this program in two roles) exchanging the
//     same codec's packets over UDP, with the same 10 ms device ticks and a
//     minimal jitter buffer (a decoded packet plays at the next tick);
// rounds of the call and of the pair alternate.
//
// Video glass-to-glass in the same call: a time code drawn into alice's
// camera at capture, read back from bob's decoded pictures, against the
// path's floor run in this process over the same span (VideoFloor): the
// same camera picture scaled to the send size, libvpx with the call's send
// codec on one thread, RTP over UDP on 127.0.0.1 and libvpx's decoder,
// with nothing else that waits. The call's video holds no picture longer
// than its floor does but for its threads' hand-overs.
// Printed: the mean of the voice rounds and of their floors, each round
// above its floor, the median of the pictures and of the floor's, and the
// ratios and the difference.
//
// Usage: bench_call_latency [voice rounds, default 15] [video seconds, default 10]
//                           [--burners[=SECONDS]]
// (--burners: one spinning process per core beside the run, for the run
// or its first SECONDS).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <libyuv/scale.h>
#include <opus/opus.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CallFarEnd.h"
#include "CallPeerProcess.h"
#include "P2PRelay.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "SoundProbe.h"
#include "TimeCode.h"
#include "bench_burners.h"
#include "login/UserAuthResp.pb.h"
#include "qortest_free_port.h"

namespace {

using qortest::CallPeerProcess;
using qortest::SoundProbe;
using Clock = std::chrono::steady_clock;
constexpr int kTone = 1000;
constexpr int kTalking = 10;  // the call state machine's talk state
constexpr int kRate = 48000;
constexpr int kTick = kRate / 100;

std::string LoginAnswer() {
  auth::UserAuthRespInner answer;
  answer.set_authstate(0);
  answer.set_connectorid("c-1");
  return vantor::proto::EncodeDelimited(answer);
}

// An even port from which 8 ports are free (audio, video and share, RTP
// and RTCP), apart from the run from `other` on.
int FreePortRun(int other = -1) {
  for (int tries = 0; tries < 200; ++tries) {
    const int first = qortest::FreeUdpPort() & 0xFFFE;
    if (first < 1024 || first + 8 > 65535) continue;
    if (other >= 0 && first < other + 8 && other < first + 8) continue;
    bool free = true;
    for (int port = first; port < first + 8 && free; ++port) {
      const int fd = qortest::detail::BoundUdp(static_cast<uint16_t>(port));
      free = fd >= 0;
      if (fd >= 0) close(fd);
    }
    if (free) return first;
  }
  return -1;
}

int64_t Number(const std::string& reply) {
  const auto w = CallPeerProcess::Words(reply);
  return w.size() == 2 ? std::atoll(w[1].c_str()) : -1;
}

// A round, in nanoseconds from the first sample of the mouth's tone: to
// its onset at the ear, and to the start of the ear's device period that
// played the onset (-1 when lost).
struct Heard {
  int64_t ns = -1;
  int64_t periodNs = -1;
  double ms() const { return ns / 1e6; }
};

// One round: the mouth goes quiet, the ear hears 200 ms of silence, the
// mouth's tone starts.
Heard Round(CallPeerProcess& mouth, CallPeerProcess& ear) {
  if (mouth.Ask("quiet") != "ok 0" || ear.Ask("listen") != "ok 0") return {};
  const int64_t said = Number(mouth.Ask("burst"));
  const auto onset = CallPeerProcess::Words(ear.Ask("onset"));
  if (said < 0 || onset.size() != 3) return {};
  const int64_t heard = std::atoll(onset[1].c_str()), period = std::atoll(onset[2].c_str());
  if (heard < 0 || period < 0) return {};
  return {heard - said, period - said};
}

constexpr int64_t kDevicePeriodNs = 10000000;
// A datagram's way over loopback and its decoding take less than this.
constexpr int64_t kTransitNs = 1000000;

// The floor of a round: the packet, the codec's look-ahead and the wait
// from the packet's arrival (a packet time after the tone's first sample,
// whichever of the packet's device periods that sample began, and the
// transit) to the ear's next device period, the first from which the tone
// can play. The ear's periods lie whole periods before and after the one
// that played the onset, so that wait is the phase of the two devices'
// clocks in this round, whatever else delayed the sound. A call that holds
// a packet for one period more than it must lies one period above its
// floor; one that plays the tone late within the period shows that share
// as well. The mouth's stamp of the tone's first sample is its read's time
// less a period, and a read that ran late stamps the tone late: a round
// shorter than the packet, the look-ahead and the transit, which no sound
// can be, takes the ear's period before. A round at its floor may lie a
// little below it (the onset found in the last samples of the period
// before): it keeps its floor.
int64_t RoundFloorNs(const Heard& h, int64_t packet_ns, int64_t lookahead_ns) {
  int64_t wait = (h.periodNs - packet_ns - kTransitNs) % kDevicePeriodNs;
  if (wait < 0) wait += kDevicePeriodNs;
  const int64_t floor = packet_ns + kTransitNs + wait + lookahead_ns;
  return h.ns < packet_ns + lookahead_ns + kTransitNs ? floor - kDevicePeriodNs : floor;
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::vector<Heard> Rounds(CallPeerProcess& mouth, CallPeerProcess& ear, int rounds, int* lost) {
  std::vector<Heard> heard;
  for (int i = 0; i < rounds; ++i) {
    const Heard h = Round(mouth, ear);
    if (h.ns < 0)
      ++*lost;
    else
      heard.push_back(h);
  }
  return heard;
}

// The plain pair's roles: each answers the probe's commands on standard
// input, as the call peer does.
void Serve(SoundProbe& probe) {
  std::printf("ready\n");
  std::fflush(stdout);
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    std::string verb(line);
    while (!verb.empty() && (verb.back() == '\n' || verb.back() == '\r')) verb.pop_back();
    std::printf("%s\n", SoundProbe::Handles(verb) ? probe.Command(verb).c_str() : ("error " + verb).c_str());
    std::fflush(stdout);
  }
}

// G.711 mu-law, as ITU-T G.711 gives it.
uint8_t ToUlaw(int16_t pcm) {
  int x = pcm;
  const int sign = x < 0 ? 0x80 : 0;
  if (x < 0) x = -x;
  x = std::min(x, 32635) + 0x84;
  int exponent = 7;
  for (int mask = 0x4000; (x & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  const int mantissa = (x >> (exponent + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}
int16_t FromUlaw(uint8_t u) {
  u = static_cast<uint8_t>(~u);
  const int exponent = (u >> 4) & 0x07;
  const int x = (((u & 0x0F) << 3) + 0x84) << exponent;
  return static_cast<int16_t>((u & 0x80) != 0 ? 0x84 - x : x - 0x84);
}

// 10 ms device ticks on the steady clock, as the virtual devices' timer.
template <typename F>
void Ticks(std::atomic<bool>& stop, F&& tick) {
  auto next = Clock::now();
  while (!stop) {
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
    tick();
  }
}

// The same codec as the call's: opus at 48 kHz, or PCMU at 8 kHz (the
// device's 48 kHz taken down by averaging six samples).
int PlainSend(int port, const std::string& codec, int rate, int pacsize, int bitrate) {
  const bool opus = codec == "opus";
  if (!opus && (codec != "PCMU" || rate != 8000)) return 3;
  int error = 0;
  OpusEncoder* enc = opus ? opus_encoder_create(rate, 1, OPUS_APPLICATION_VOIP, &error) : nullptr;
  if (opus && enc == nullptr) return 3;
  if (enc != nullptr && bitrate > 0) opus_encoder_ctl(enc, OPUS_SET_BITRATE(bitrate));
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SoundProbe probe(kTone);
  std::atomic<bool> stop{false};
  const int step = kRate / rate;
  std::thread device([&] {
    std::vector<int16_t> frame;
    uint16_t seq = 0;
    uint32_t stamp = 0;
    Ticks(stop, [&] {
      int16_t tick[kTick];
      probe.Source(tick, kTick, kRate);
      for (int i = 0; i + step <= kTick; i += step) {
        int sum = 0;
        for (int j = 0; j < step; ++j) sum += tick[i + j];
        frame.push_back(static_cast<int16_t>(sum / step));
      }
      if (static_cast<int>(frame.size()) < pacsize) return;
      unsigned char packet[12 + 1500];
      int n = 0;
      if (opus) {
        n = opus_encode(enc, frame.data(), pacsize, packet + 12, 1500);
      } else {
        for (int i = 0; i < pacsize; ++i) packet[12 + i] = ToUlaw(frame[static_cast<size_t>(i)]);
        n = pacsize;
      }
      frame.clear();
      if (n <= 0) return;
      packet[0] = 0x80;
      packet[1] = opus ? 111 : 0;
      packet[2] = static_cast<unsigned char>(seq >> 8);
      packet[3] = static_cast<unsigned char>(seq);
      for (int i = 0; i < 4; ++i) packet[4 + i] = static_cast<unsigned char>(stamp >> (24 - 8 * i));
      std::memset(packet + 8, 0x11, 4);
      ++seq;
      stamp += static_cast<uint32_t>(pacsize);
      sendto(fd, packet, static_cast<size_t>(12 + n), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    });
  });
  Serve(probe);
  stop = true;
  device.join();
  close(fd);
  if (enc != nullptr) opus_encoder_destroy(enc);
  return 0;
}

int PlainReceive(int port, const std::string& codec, int rate) {
  const bool opus = codec == "opus";
  if (!opus && (codec != "PCMU" || rate != 8000)) return 3;
  int error = 0;
  OpusDecoder* dec = opus ? opus_decoder_create(rate, 1, &error) : nullptr;
  if (opus && dec == nullptr) return 3;
  const int step = kRate / rate;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return 3;
  timeval wait{0, 100000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  SoundProbe probe(0);
  std::mutex lock;
  std::deque<int16_t> playout;
  std::atomic<bool> stop{false};
  std::thread receiver([&] {
    std::vector<int16_t> pcm(kRate / 10);
    unsigned char packet[1600];
    while (!stop) {
      const ssize_t n = recv(fd, packet, sizeof packet, 0);
      if (n <= 12) continue;
      int samples = 0;
      if (opus) {
        samples = opus_decode(dec, packet + 12, static_cast<int>(n - 12), pcm.data(), kRate / 10, 0);
      } else {
        samples = static_cast<int>(std::min<ssize_t>(n - 12, kRate / 10));
        for (int i = 0; i < samples; ++i) pcm[static_cast<size_t>(i)] = FromUlaw(packet[12 + i]);
      }
      if (samples <= 0) continue;
      std::lock_guard<std::mutex> guard(lock);
      for (int i = 0; i < samples; ++i)
        playout.insert(playout.end(), static_cast<size_t>(step), pcm[static_cast<size_t>(i)]);
    }
  });
  std::thread device([&] {
    Ticks(stop, [&] {
      int16_t tick[kTick] = {};
      {
        std::lock_guard<std::mutex> guard(lock);
        const size_t have = std::min<size_t>(kTick, playout.size());
        std::copy(playout.begin(), playout.begin() + static_cast<long>(have), tick);
        playout.erase(playout.begin(), playout.begin() + static_cast<long>(have));
      }
      probe.Sink(tick, kTick, kRate);
    });
  });
  Serve(probe);
  stop = true;
  device.join();
  receiver.join();
  close(fd);
  if (dec != nullptr) opus_decoder_destroy(dec);
  return 0;
}

struct Encoder {
  int width = 320, height = 240, fps = 30, kbps = 300, qpMax = 56;
};

// The camera's size in the call peer, which the send codec's size is
// scaled from.
constexpr int kCameraWidth = 640, kCameraHeight = 480;
constexpr int kRtpVideoClock = 90000;
constexpr size_t kRtpVideoPayload = 1200;

// The floor of the call's video, run in this process beside the call: the
// camera's picture with its time code, scaled to the send size as the
// channel scales it, encoded by libvpx with the call's send codec on one
// thread (real time, speed -6, no lag, CBR at the codec's rate, quantisers
// 2 to its maximum, a key frame every two seconds, static threshold 1), cut
// into RTP packets with the VP8 descriptor to a UDP socket on 127.0.0.1,
// put together again on a receiving thread, decoded by libvpx on one
// thread and read back: nothing waits but the codec and the socket. The
// median milliseconds from drawing to reading over the pictures decoded
// while `measuring` is set, until `stop`.
struct FloorResult {
  double ms = -1;
  int read = 0, unread = 0;
};

FloorResult VideoFloor(const Encoder& e, const std::atomic<bool>& measuring, const std::atomic<bool>& stop) {
  FloorResult result;
  vpx_codec_enc_cfg_t c;
  if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &c, 0) != VPX_CODEC_OK) return result;
  c.g_w = static_cast<unsigned>(e.width);
  c.g_h = static_cast<unsigned>(e.height);
  c.g_threads = 1;
  c.g_timebase.num = 1;
  c.g_timebase.den = kRtpVideoClock;
  c.g_lag_in_frames = 0;
  c.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
  c.rc_end_usage = VPX_CBR;
  c.rc_target_bitrate = static_cast<unsigned>(e.kbps);
  c.rc_min_quantizer = 2;
  c.rc_max_quantizer = static_cast<unsigned>(e.qpMax);
  c.kf_mode = VPX_KF_AUTO;
  c.kf_max_dist = static_cast<unsigned>(2 * e.fps);
  vpx_codec_ctx_t encoder, decoder;
  if (vpx_codec_enc_init(&encoder, vpx_codec_vp8_cx(), &c, 0) != VPX_CODEC_OK) return result;
  vpx_codec_control(&encoder, VP8E_SET_CPUUSED, -6);
  vpx_codec_control(&encoder, VP8E_SET_STATIC_THRESHOLD, 1);
  vpx_codec_dec_cfg_t dc{};
  dc.threads = 1;
  if (vpx_codec_dec_init(&decoder, vpx_codec_vp8_dx(), &dc, 0) != VPX_CODEC_OK) {
    vpx_codec_destroy(&encoder);
    return result;
  }
  const int in = socket(AF_INET, SOCK_DGRAM, 0), out = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  timeval wait{0, 100000};
  setsockopt(in, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  if (bind(in, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      getsockname(in, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
    close(in);
    close(out);
    vpx_codec_destroy(&encoder);
    vpx_codec_destroy(&decoder);
    return result;
  }
  std::vector<double> ms;
  std::thread receiver([&] {
    std::vector<uint8_t> frame;
    unsigned char packet[1600];
    while (!stop) {
      const ssize_t n = recv(in, packet, sizeof packet, 0);
      if (n <= 13) continue;
      if ((packet[12] & 0x10) != 0) frame.clear();
      frame.insert(frame.end(), packet + 13, packet + n);
      if ((packet[1] & 0x80) == 0) continue;
      const bool decoded =
          vpx_codec_decode(&decoder, frame.data(), static_cast<unsigned>(frame.size()), nullptr, 0) == VPX_CODEC_OK;
      frame.clear();
      vpx_codec_iter_t iter = nullptr;
      while (const vpx_image_t* picture = decoded ? vpx_codec_get_frame(&decoder, &iter) : nullptr) {
        const uint32_t now = qortest::TimeCodeNowMs();
        if (!measuring) continue;
        uint32_t code = 0;
        if (qortest::ReadTimeCode(picture->planes[0], picture->stride[0], static_cast<int>(picture->d_w),
                                  static_cast<int>(picture->d_h), &code)) {
          ms.push_back(static_cast<int32_t>(now - code));
        } else {
          ++result.unread;
        }
      }
    }
  });
  std::vector<uint8_t> camera(kCameraWidth * kCameraHeight * 3 / 2, 128);
  std::vector<uint8_t> sent(static_cast<size_t>(e.width) * e.height * 3 / 2, 128);
  uint8_t* const y = sent.data();
  uint8_t* const u = y + e.width * e.height;
  uint8_t* const v = u + (e.width / 2) * (e.height / 2);
  const unsigned long duration = static_cast<unsigned long>(kRtpVideoClock / e.fps);
  vpx_image_t image;
  vpx_img_wrap(&image, VPX_IMG_FMT_I420, static_cast<unsigned>(e.width), static_cast<unsigned>(e.height), 1, y);
  uint16_t seq = 0;
  int64_t pts = 0;
  auto next = Clock::now();
  while (!stop) {
    qortest::DrawTimeCode(camera.data(), kCameraWidth, kCameraWidth, kCameraHeight, qortest::TimeCodeNowMs());
    const uint8_t* cy = camera.data();
    const uint8_t* cu = cy + kCameraWidth * kCameraHeight;
    const uint8_t* cv = cu + (kCameraWidth / 2) * (kCameraHeight / 2);
    libyuv::I420Scale(cy, kCameraWidth, cu, kCameraWidth / 2, cv, kCameraWidth / 2, kCameraWidth, kCameraHeight, y,
                      e.width, u, e.width / 2, v, e.width / 2, e.width, e.height, libyuv::kFilterBilinear);
    if (vpx_codec_encode(&encoder, &image, pts, duration, 0, VPX_DL_REALTIME) == VPX_CODEC_OK) {
      const uint32_t stamp = static_cast<uint32_t>(pts);
      vpx_codec_iter_t iter = nullptr;
      while (const vpx_codec_cx_pkt_t* p = vpx_codec_get_cx_data(&encoder, &iter)) {
        if (p->kind != VPX_CODEC_CX_FRAME_PKT) continue;
        const auto* bytes = static_cast<const uint8_t*>(p->data.frame.buf);
        const size_t size = p->data.frame.sz, chunk = kRtpVideoPayload - 1;
        for (size_t pos = 0; pos < size; pos += chunk) {
          const size_t n = std::min(chunk, size - pos);
          unsigned char packet[12 + kRtpVideoPayload];
          packet[0] = 0x80;
          packet[1] = static_cast<unsigned char>((pos + n == size ? 0x80 : 0) | 120);
          packet[2] = static_cast<unsigned char>(seq >> 8);
          packet[3] = static_cast<unsigned char>(seq);
          for (int i = 0; i < 4; ++i) packet[4 + i] = static_cast<unsigned char>(stamp >> (24 - 8 * i));
          std::memset(packet + 8, 0x22, 4);
          packet[12] = pos == 0 ? 0x10 : 0x00;
          std::memcpy(packet + 13, bytes + pos, n);
          ++seq;
          sendto(out, packet, 13 + n, 0, reinterpret_cast<sockaddr*>(&at), sizeof at);
        }
      }
    }
    pts += static_cast<int64_t>(duration);
    next += std::chrono::microseconds(1000000 / e.fps);
    std::this_thread::sleep_until(next);
  }
  receiver.join();
  close(in);
  close(out);
  vpx_codec_destroy(&encoder);
  vpx_codec_destroy(&decoder);
  result.read = static_cast<int>(ms.size());
  result.ms = ms.empty() ? -1 : Median(ms);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 7 && std::string(argv[1]) == "plain-send") {
    return PlainSend(std::atoi(argv[2]), argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  }
  if (argc >= 5 && std::string(argv[1]) == "plain-receive")
    return PlainReceive(std::atoi(argv[2]), argv[3], std::atoi(argv[4]));
  const auto run_start = Clock::now();
  const double burn = benchburn::TakeBurnersOption(&argc, argv);
  // Before anything opens that the burners would hold too.
  std::unique_ptr<benchburn::Burners> burners;
  if (burn >= 0) burners = std::make_unique<benchburn::Burners>(static_cast<int>(std::thread::hardware_concurrency()), burn);
  std::printf("load average %.1f at the start%s\n", benchburn::LoadAverage(),
              burn < 0 ? "" : burn == 0 ? ", beside a burner per core" : ", beside a burner per core at first");
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  const int video_seconds = argc > 2 ? std::max(3, std::atoi(argv[2])) : 10;

  qorpeer::SignalServer server;
  if (!server.Start()) {
    std::fprintf(stderr, "no signalling server\n");
    return 1;
  }
  qorpeer::P2PRelay relay{&server, LoginAnswer()};
  qorpeer::CallFarEnd far{&server};
  far.SetBridge(true);
  const std::string port = std::to_string(server.port());
  const int alice_first = FreePortRun();
  const int bob_first = FreePortRun(alice_first);
  CallPeerProcess alice(QOR_CALL_PEER,
                        {port, "3000000001", "alice", std::to_string(kTone), std::to_string(alice_first), "clock"});
  CallPeerProcess bob(QOR_CALL_PEER, {port, "3000000002", "bob", std::to_string(kTone), std::to_string(bob_first)});
  if (!alice.WaitLine("ready") || !bob.WaitLine("ready")) {
    std::fprintf(stderr, "the call peers did not sign in\n");
    return 1;
  }
  // The bridge holds the first invite and answers both with the other's offer.
  const auto a = CallPeerProcess::Words(alice.Ask("call 1 bob"));
  if (a.size() != 3 || a[1] != "0" || !far.WaitForEvent(1, 1, CallPeerProcess::kWait)) return 1;
  const auto b = CallPeerProcess::Words(bob.Ask("call 1 alice"));
  if (b.size() != 3 || b[1] != "0") return 1;
  if (!alice.WaitLine("answered " + a[2]) || !bob.WaitLine("answered " + b[2])) return 1;
  for (CallPeerProcess* peer : {&alice, &bob}) {
    if (!peer->AskUntil("state", [](const std::string& r) {
          const auto w = CallPeerProcess::Words(r);
          return w.size() >= 2 && w[1] == std::to_string(kTalking);
        })) {
      std::fprintf(stderr, "no talk state\n");
      return 1;
    }
    peer->Ask("mute 0");
    peer->Ask("send audio");
    peer->Ask("send video");
  }
  const auto codec = CallPeerProcess::Words(alice.Ask("codec audio"));
  if (codec.size() != 5 || (codec[1] != "opus" && !(codec[1] == "PCMU" && codec[2] == "8000"))) {
    std::printf("no plain pair for the call's codec: %s\n", alice.Ask("codec audio").c_str());
    return 1;
  }
  const int codec_rate = std::atoi(codec[2].c_str());
  const int pacsize = std::atoi(codec[3].c_str());
  const double packet_ms = 1000.0 * pacsize / codec_rate;
  const int64_t packet_ns = int64_t{1000000000} * pacsize / codec_rate;
  // Opus holds back its look-ahead; G.711 none.
  int64_t lookahead_ns = 0;
  if (codec[1] == "opus") {
    int error = 0;
    OpusEncoder* enc = opus_encoder_create(codec_rate, 1, OPUS_APPLICATION_VOIP, &error);
    opus_int32 samples = 0;
    if (enc != nullptr && opus_encoder_ctl(enc, OPUS_GET_LOOKAHEAD(&samples)) == OPUS_OK) {
      lookahead_ns = int64_t{1000000000} * samples / codec_rate;
    }
    if (enc != nullptr) opus_encoder_destroy(enc);
  }
  const double lookahead_ms = lookahead_ns / 1e6;
  const double base_ms = packet_ms + lookahead_ms + 0;  // no jitter buffer wait

  // The plain pair, started now so that both sides run alongside.
  const int plain_port = qortest::FreeUdpPort();
  const std::string self = "/proc/self/exe";
  char exe[4096];
  const ssize_t len = readlink(self.c_str(), exe, sizeof exe - 1);
  if (len <= 0) return 1;
  exe[len] = 0;
  CallPeerProcess plain_ear(exe, {"plain-receive", std::to_string(plain_port), codec[1], codec[2]});
  CallPeerProcess plain_mouth(exe, {"plain-send", std::to_string(plain_port), codec[1], codec[2], codec[3], codec[4]});
  if (!plain_ear.WaitLine("ready") || !plain_mouth.WaitLine("ready")) return 1;

  // Alternate rounds, so that both see the same load.
  std::vector<Heard> call, plain;
  int call_lost = 0, plain_lost = 0;
  // Whether each of the call's rounds began once burners for the run's
  // first seconds had ended.
  const auto burners_end = run_start + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(burn > 0 ? burn : 0));
  std::vector<bool> after_burners;
  const double rounds_from_s = std::chrono::duration<double>(Clock::now() - run_start).count();
  for (int i = 0; i < rounds; ++i) {
    const bool after = burn > 0 && Clock::now() >= burners_end;
    const auto c = Rounds(alice, bob, 1, &call_lost);
    const auto p = Rounds(plain_mouth, plain_ear, 1, &plain_lost);
    call.insert(call.end(), c.begin(), c.end());
    after_burners.insert(after_burners.end(), c.size(), after);
    plain.insert(plain.end(), p.begin(), p.end());
  }
  // The mean: a round's delay moves in steps of the 10 ms device ticks, by
  // how the two ends' ticks lie; each round beside its own floor.
  std::vector<double> call_rounds, plain_rounds, floors, plain_floors;
  int above = 0, short_rounds = 0;
  for (const Heard& h : call) {
    call_rounds.push_back(h.ms());
    const int64_t floor = RoundFloorNs(h, packet_ns, lookahead_ns);
    floors.push_back(floor / 1e6);
    if (floor > h.ns) ++above;
    if (h.ns < packet_ns + lookahead_ns + kTransitNs) ++short_rounds;
  }
  for (const Heard& h : plain) {
    plain_rounds.push_back(h.ms());
    plain_floors.push_back(RoundFloorNs(h, packet_ns, lookahead_ns) / 1e6);
  }
  const double call_ms = Mean(call_rounds), plain_ms = Mean(plain_rounds);
  const double floor_ms = Mean(floors), plain_floor_ms = Mean(plain_floors);
  std::printf("codec %s/%d, %.0f ms packets, %d rounds from %.1f s after the start\n", codec[1].c_str(), codec_rate,
              packet_ms, rounds, rounds_from_s);
  std::printf("path floor of the call's rounds (packet %.1f ms + look-ahead %.1f ms + jitter minimum 0 + the wait from "
              "the packet's arrival to the ear's device period, %.1f ms in the mean): %.1f ms; above its round in %d "
              "of %zu rounds (%d rounds shorter than packet, look-ahead and transit, the mouth's read stamped late: "
              "their floor is the ear's period before)\n",
              packet_ms, lookahead_ms, floor_ms - base_ms, floor_ms, above, call.size(), short_rounds);
  std::printf("each round above its floor, ms:");
  for (size_t i = 0; i < call_rounds.size(); ++i) std::printf(" %.1f", call_rounds[i] - floors[i]);
  std::printf("\n");
  std::printf("plain pair over UDP (baseline):       %.1f ms (mean of %zu, %d lost)\n", plain_ms, plain.size(),
              plain_lost);
  std::printf("call between two SDK processes:       %.1f ms (mean of %zu, %d lost)\n", call_ms, call.size(),
              call_lost);
  if (call_ms > 0 && plain_ms > 0) {
    std::printf("ratio to the floor %.2f (goal <= 1.3), ratio to the plain pair %.2f; the plain pair to its own "
                "floor (%.1f ms) %.2f\n",
                call_ms / floor_ms, call_ms / plain_ms, plain_floor_ms, plain_ms / plain_floor_ms);
  }
  if (burn > 0) {
    std::vector<double> later, later_floors;
    for (size_t i = 0; i < call_rounds.size(); ++i) {
      if (!after_burners[i]) continue;
      later.push_back(call_rounds[i]);
      later_floors.push_back(floors[i]);
    }
    if (!later.empty()) {
      std::printf("%zu rounds begun once the burners had ended (%.0f s after the start): %.1f ms against their floor "
                  "%.1f ms, ratio %.2f (goal <= 1.3)\n",
                  later.size(), burn, Mean(later), Mean(later_floors), Mean(later) / Mean(later_floors));
    }
  }

  // Video: bob's decoded pictures of alice's camera, once the call's video
  // runs, over the same span as its floor's.
  const auto enc = CallPeerProcess::Words(alice.Ask("encoder"));
  if (enc.size() != 7) {
    std::fprintf(stderr, "no video send codec: %s\n", alice.Ask("encoder").c_str());
    return 1;
  }
  Encoder e;
  e.width = std::atoi(enc[2].c_str());
  e.height = std::atoi(enc[3].c_str());
  e.fps = std::atoi(enc[4].c_str());
  e.kbps = std::atoi(enc[5].c_str());
  e.qpMax = std::atoi(enc[6].c_str());
  if (e.qpMax <= 0 || e.qpMax >= 64) e.qpMax = 56;
  if (e.kbps <= 0) e.kbps = 300;
  // The floor runs beside the call's video over the same span.
  std::atomic<bool> measuring{false}, floor_stop{false};
  FloorResult floor;
  std::thread floor_thread([&] { floor = VideoFloor(e, measuring, floor_stop); });
  std::this_thread::sleep_for(std::chrono::seconds(1));  // past the floor's first key frame
  bob.Ask("glass");
  measuring = true;
  std::this_thread::sleep_for(std::chrono::seconds(video_seconds));
  const auto glass = CallPeerProcess::Words(bob.Ask("glass"));
  measuring = false;
  floor_stop = true;
  floor_thread.join();
  alice.Ask("hangup");
  const double call_video_ms = glass.size() == 4 ? std::atof(glass[2].c_str()) : -1;
  std::printf("video %s %dx%d at %d frames/s, %d kbit/s, qp max %d, %d s\n", enc[1].c_str(), e.width, e.height, e.fps,
              e.kbps, e.qpMax, video_seconds);
  std::printf("one-process floor (libvpx, one thread, RTP over UDP): %.1f ms (median of %d pictures, %d unread)\n",
              floor.ms, floor.read, floor.unread);
  std::printf("call between two SDK processes:       %.1f ms (median of %s pictures, %s unread)\n", call_video_ms,
              glass.size() == 4 ? glass[1].c_str() : "0", glass.size() == 4 ? glass[3].c_str() : "-");
  if (call_video_ms > 0 && floor.ms >= 0) {
    std::printf("video: the call %.1f ms above its floor (goal <= 5)\n", call_video_ms - floor.ms);
  }
  std::printf("load average %.1f at the end\n", benchburn::LoadAverage());
  return 0;
}
