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
// camera at capture, read back from bob's decoded pictures, against an
// ffmpeg VP8 RTP sender and receiver with the encoder settings of the
// call's send codec, fed the same camera size from a pipe. Both encoders
// run two threads that take the picture's rows in turn and wait for each
// other by spinning: on idle cores a picture takes about 1 ms from glass to
// glass, but where the run's cores also carry other work (a pinned run on
// a busy machine), a thread that is not running holds its partner and the
// picture for scheduler slices, and the figure grows to tens of
// milliseconds, for the ffmpeg pair as for the call.
// Printed: the mean of the voice rounds and of their floors, the median of
// the pictures, and the ratios.
//
// Usage: bench_call_latency [voice rounds, default 15] [video seconds, default 10]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <opus/opus.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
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
#include "login/UserAuthResp.pb.h"
#include "qortest_free_port.h"
#include "qortest_temp_dir.h"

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
// less a period, and a read that ran late stamps the tone late: a floor
// past the round's own delay takes the ear's period before.
int64_t RoundFloorNs(const Heard& h, int64_t packet_ns, int64_t lookahead_ns) {
  int64_t wait = (h.periodNs - packet_ns - kTransitNs) % kDevicePeriodNs;
  if (wait < 0) wait += kDevicePeriodNs;
  const int64_t floor = packet_ns + kTransitNs + wait + lookahead_ns;
  return floor > h.ns ? floor - kDevicePeriodNs : floor;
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

// A child process with its standard input or output on a pipe.
struct Child {
  pid_t pid = -1;
  int fd = -1;
};

Child Spawn(const std::vector<std::string>& args, bool writeTo) {
  int fds[2];
  Child c;
  if (pipe(fds) != 0) return c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(writeTo ? fds[0] : fds[1], writeTo ? STDIN_FILENO : STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(writeTo ? fds[0] : fds[1]);
  c.fd = writeTo ? fds[1] : fds[0];
  return c;
}

void End(Child& c) {
  if (c.fd >= 0) close(c.fd);
  if (c.pid > 0) {
    kill(c.pid, SIGTERM);
    waitpid(c.pid, nullptr, 0);
  }
  c = Child{};
}

struct Encoder {
  int width = 320, height = 240, fps = 30, kbps = 300, qpMax = 56;
};

// The ffmpeg pair: a 640 x 480 camera at the send codec's frame rate (so
// that no rate conversion waits for a frame) drawn here and piped to the
// sender, which scales to the send size and encodes as the
// call's VP8 encoder does (real time, speed -6, two threads, no lag, CBR,
// quantisers 2 to the codec's maximum, a key frame every two seconds,
// static threshold 1); the receiver decodes without frame threads and
// pipes grey pictures back. Median milliseconds from drawing to reading.
double FfmpegPair(const Encoder& e, int seconds, int* read, int* unread) {
  qortest::TempDir dir;
  const std::string sdp = dir / "vp8.sdp";
  const int port = qortest::FreeUdpPort() & 0xFFFE;
  const std::string k = std::to_string(e.kbps) + "k";
  Child sender = Spawn({"ffmpeg",
                        "-v",
                        "error",
                        "-f",
                        "rawvideo",
                        "-pix_fmt",
                        "yuv420p",
                        "-s",
                        "640x480",
                        "-r",
                        std::to_string(e.fps),
                        "-i",
                        "-",
                        "-vf",
                        "scale=" + std::to_string(e.width) + ":" + std::to_string(e.height),
                        "-c:v",
                        "libvpx",
                        "-deadline",
                        "realtime",
                        "-cpu-used",
                        "-6",
                        "-threads",
                        "2",
                        "-lag-in-frames",
                        "0",
                        "-b:v",
                        k,
                        "-minrate",
                        k,
                        "-maxrate",
                        k,
                        "-qmin",
                        "2",
                        "-qmax",
                        std::to_string(e.qpMax),
                        "-g",
                        std::to_string(2 * e.fps),
                        "-static-thresh",
                        "1",
                        "-vsync",
                        "passthrough",
                        "-flush_packets",
                        "1",
                        "-sdp_file",
                        sdp,
                        "-f",
                        "rtp",
                        "rtp://127.0.0.1:" + std::to_string(port) + "?pkt_size=1200"},
                       true);
  std::atomic<bool> stop{false};
  std::thread camera([&] {
    std::vector<uint8_t> frame(640 * 480 * 3 / 2, 128);
    auto next = Clock::now();
    while (!stop) {
      qortest::DrawTimeCode(frame.data(), 640, 640, 480, qortest::TimeCodeNowMs());
      if (write(sender.fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) break;
      next += std::chrono::microseconds(1000000 / e.fps);
      std::this_thread::sleep_until(next);
    }
  });
  // The sender writes the SDP once it has encoded its first packet.
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until && !(std::filesystem::exists(sdp) && std::filesystem::file_size(sdp) > 0))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Child receiver = Spawn({"ffmpeg",
                          "-v",
                          "error",
                          "-protocol_whitelist",
                          "file,udp,rtp",
                          "-fflags",
                          "nobuffer",
                          "-flags",
                          "low_delay",
                          "-max_delay",
                          "0",
                          "-reorder_queue_size",
                          "0",
                          "-threads",
                          "1",
                          "-i",
                          sdp,
                          "-vsync",
                          "passthrough",
                          "-f",
                          "rawvideo",
                          "-pix_fmt",
                          "gray",
                          "-flush_packets",
                          "1",
                          "-"},
                         false);
  std::vector<double> ms;
  *read = *unread = 0;
  const size_t bytes = static_cast<size_t>(e.width) * e.height;
  std::vector<uint8_t> picture(bytes);
  const auto from = Clock::now() + std::chrono::seconds(3);  // past the start's backlog
  const auto end = from + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    size_t got = 0;
    while (got < bytes) {
      const ssize_t n = ::read(receiver.fd, picture.data() + got, bytes - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got < bytes) break;
    const uint32_t now = qortest::TimeCodeNowMs();
    if (Clock::now() < from) continue;
    uint32_t code = 0;
    if (qortest::ReadTimeCode(picture.data(), e.width, e.width, e.height, &code)) {
      ms.push_back(static_cast<int32_t>(now - code));
    } else {
      ++*unread;
    }
  }
  stop = true;
  End(receiver);
  camera.join();
  End(sender);
  *read = static_cast<int>(ms.size());
  return Median(ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 7 && std::string(argv[1]) == "plain-send") {
    return PlainSend(std::atoi(argv[2]), argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  }
  if (argc >= 5 && std::string(argv[1]) == "plain-receive")
    return PlainReceive(std::atoi(argv[2]), argv[3], std::atoi(argv[4]));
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
  for (int i = 0; i < rounds; ++i) {
    const auto c = Rounds(alice, bob, 1, &call_lost);
    const auto p = Rounds(plain_mouth, plain_ear, 1, &plain_lost);
    call.insert(call.end(), c.begin(), c.end());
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
    if (h.ns < packet_ns + lookahead_ns) ++short_rounds;
  }
  for (const Heard& h : plain) {
    plain_rounds.push_back(h.ms());
    plain_floors.push_back(RoundFloorNs(h, packet_ns, lookahead_ns) / 1e6);
  }
  const double call_ms = Mean(call_rounds), plain_ms = Mean(plain_rounds);
  const double floor_ms = Mean(floors), plain_floor_ms = Mean(plain_floors);
  std::printf("codec %s/%d, %.0f ms packets, %d rounds\n", codec[1].c_str(), codec_rate, packet_ms, rounds);
  std::printf("path floor of the call's rounds (packet %.1f ms + look-ahead %.1f ms + jitter minimum 0 + the wait from "
              "the packet's arrival to the ear's device period, %.1f ms in the mean): %.1f ms; above its round in %d "
              "of %zu rounds (%d rounds shorter than packet and look-ahead: the mouth's read stamped late)\n",
              packet_ms, lookahead_ms, floor_ms - base_ms, floor_ms, above, call.size(), short_rounds);
  std::printf("plain pair over UDP (baseline):       %.1f ms (mean of %zu, %d lost)\n", plain_ms, plain.size(),
              plain_lost);
  std::printf("call between two SDK processes:       %.1f ms (mean of %zu, %d lost)\n", call_ms, call.size(),
              call_lost);
  if (call_ms > 0 && plain_ms > 0) {
    std::printf("ratio to the floor %.2f (goal <= 1.3), ratio to the plain pair %.2f; the plain pair to its own "
                "floor (%.1f ms) %.2f\n",
                call_ms / floor_ms, call_ms / plain_ms, plain_floor_ms, plain_ms / plain_floor_ms);
  }

  // Video: bob's decoded pictures of alice's camera, once the call's video
  // runs, over the same span as the ffmpeg pair's.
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
  bob.Ask("glass");
  std::this_thread::sleep_for(std::chrono::seconds(video_seconds));
  const auto glass = CallPeerProcess::Words(bob.Ask("glass"));
  alice.Ask("hangup");
  int pair_read = 0, pair_unread = 0;
  const double pair_ms = FfmpegPair(e, video_seconds, &pair_read, &pair_unread);
  const double call_video_ms = glass.size() == 4 ? std::atof(glass[2].c_str()) : -1;
  std::printf("video %s %dx%d at %d frames/s, %d kbit/s, qp max %d, %d s\n", enc[1].c_str(), e.width, e.height, e.fps,
              e.kbps, e.qpMax, video_seconds);
  std::printf("ffmpeg VP8 RTP pair (baseline):       %.1f ms (median of %d pictures, %d unread)\n", pair_ms, pair_read,
              pair_unread);
  std::printf("call between two SDK processes:       %.1f ms (median of %s pictures, %s unread)\n", call_video_ms,
              glass.size() == 4 ? glass[1].c_str() : "0", glass.size() == 4 ? glass[3].c_str() : "-");
  if (call_video_ms > 0 && pair_ms > 0) std::printf("video ratio to the ffmpeg pair %.2f\n", call_video_ms / pair_ms);
  return 0;
}
