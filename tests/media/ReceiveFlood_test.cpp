// A voice channel flooded while it plays its far end's tone: datagrams
// from other addresses, other SSRCs from the far end's own socket, and
// packets of the far end's SSRC from there, plain and (with SRTP) failing to
// authenticate. The flood goes as fast as its senders send and the
// receiver takes it: what it has sent and the channel has not yet taken
// never weighs more than a quarter of the receiving socket's queue, so that
// nothing is lost in the kernel and what the tone keeps depends on the
// channel's rules, not on the machine's speed (the rate it reached is
// printed). The good stream keeps its packets and its tone; what others
// sent is counted.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "QuvMediaEngine.h"
#include "QuvMediaExport.h"
#include "ToneSupport.h"
#include "UdpPeer.h"
#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "qortest_temp_dir.h"
#include "webrtc/voice_engine.h"

namespace {

using namespace std::chrono_literals;
using namespace udptest;

constexpr int kRate = 48000;
constexpr int kToneHz = 1000;
constexpr uint32_t kFloodThreads = 3;
constexpr size_t kFloodBatch = 32;
// 30 bytes of key and salt, Base64.
const char* kKey = "UVpNYXJrZXIxMjM0YWJjZGVmZ2hpamtsbW5vcHFy";

using tonetest::ToneShare;
using tonetest::WaitFor;

std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ssrc, uint8_t pt, size_t payload, std::mt19937& random) {
  std::vector<uint8_t> p(12 + payload);
  p[0] = 0x80;
  p[1] = pt;
  p[2] = static_cast<uint8_t>(seq >> 8);
  p[3] = static_cast<uint8_t>(seq);
  const uint32_t ts = random();
  for (int i = 0; i < 4; ++i) {
    p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
    p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  }
  for (size_t i = 12; i < p.size(); i += 4) {
    const uint32_t bytes = random();
    for (size_t b = 0; b < 4 && i + b < p.size(); ++b) p[i + b] = static_cast<uint8_t>(bytes >> (8 * b));
  }
  return p;
}

// A datagram of a flood and whether it goes from the far end's address.
struct Datagram {
  std::vector<uint8_t> bytes;
  bool fromFarEnd = true;
};
using Flood = std::function<void(std::mt19937&, Datagram*)>;

// A UDP socket of this process bound to 127.0.0.1:`port`, beside the one
// bound there already (which lets others share its port): what it sends
// comes from that socket's address. -1 when binding fails.
int SocketAt(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The socket of this process that the engine bound to `port`, -1 if none.
int EngineSocketAt(uint16_t port) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int found = -1;
  while (dirent* entry = readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd == dirfd(dir)) continue;
    int type = 0;
    socklen_t typeLength = sizeof(type);
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_DGRAM &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET &&
        ntohs(local.sin_port) == port) {
      found = fd;
      break;
    }
  }
  closedir(dir);
  return found;
}

// A socket's receive queue: bytes held, its bound and datagrams dropped.
struct Queue {
  uint32_t held = 0, bound = 0, drops = 0;
};
Queue QueueOf(int fd) {
  uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t length = sizeof(info);
  Queue q;
  if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info, &length) != 0) return q;
  q.held = info[SK_MEMINFO_RMEM_ALLOC];
  q.bound = info[SK_MEMINFO_RCVBUF];
  q.drops = info[SK_MEMINFO_DROPS];
  return q;
}

// The smallest datagram any flood here sends.
constexpr size_t kLeastDatagram = 20;

// What the kernel charges a receiving socket's memory for a datagram of
// `bytes`: 64 of them queued on a socket of this process, each waited for.
// 0 when it cannot be measured.
uint32_t ChargeOf(size_t bytes) {
  constexpr uint32_t kCount = 64;
  const int in = SocketAt(0), out = SocketAt(0);
  uint32_t charge = 0;
  sockaddr_in at{};
  socklen_t length = sizeof(at);
  if (in >= 0 && out >= 0 && getsockname(in, reinterpret_cast<sockaddr*>(&at), &length) == 0) {
    const std::vector<uint8_t> datagram(bytes, 0x5A);
    uint32_t held = QueueOf(in).held;
    bool queued = true;
    for (uint32_t i = 0; i < kCount && queued; ++i) {
      queued = sendto(out, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&at), length) ==
                   static_cast<ssize_t>(datagram.size()) &&
               WaitFor([&] { return QueueOf(in).held > held; });
      held = QueueOf(in).held;
    }
    if (queued) charge = held / kCount;
  }
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  return charge;
}

// A datagram's bytes as a channel counts its traffic.
uint64_t WireBytes(const Datagram& d) { return d.bytes.size() + vantor_rtc::ChannelTraffic::kIpUdpHeaderBytes; }

// Sends `batch` from `fd` to 127.0.0.1:`port` in one call; the bytes of
// what could not be sent, as WireBytes counts them.
uint64_t SendBatch(int fd, uint16_t port, std::vector<Datagram*>& batch) {
  if (batch.empty()) return 0;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  std::vector<mmsghdr> messages(batch.size());
  std::vector<iovec> parts(batch.size());
  for (size_t i = 0; i < batch.size(); ++i) {
    parts[i] = {batch[i]->bytes.data(), batch[i]->bytes.size()};
    messages[i] = {};
    messages[i].msg_hdr.msg_name = &to;
    messages[i].msg_hdr.msg_namelen = sizeof(to);
    messages[i].msg_hdr.msg_iov = &parts[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  size_t done = 0;
  while (done < batch.size()) {
    const int n = sendmmsg(fd, messages.data() + done, static_cast<unsigned>(batch.size() - done), 0);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  uint64_t unsent = 0;
  for (size_t i = done; i < batch.size(); ++i) unsent += WireBytes(*batch[i]);
  batch.clear();
  return unsent;
}

class ReceiveFlood : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    devices::AudioDevice mic;
    mic.name = "Tone";
    mic.guid = "mic-tone";
    mic.toneHz = kToneHz;
    devices::AudioDevice spk;
    spk.name = "File";
    spk.guid = "spk-file";
    spk.file = dir_ / "speaker.wav";
    devices::SetMicrophones({mic});
    devices::SetSpeakers({spk});
    // The engine writes its trace, as in a call.
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), nullptr, 19, 0));
    ASSERT_EQ(0, QuvMedia_init_audio());
  }
  void TearDown() override {
    QuvMedia_un_trace();
    mediatest::ResetEngine();
    devices::SetMicrophones({});
    devices::SetSpeakers({});
  }
  vantor_rtc::ChannelStatistics Stats(int ch) {
    vantor_rtc::ChannelStatistics s;
    quvmedia::Part<vantor_rtc::VoERTP_RTCP> rtp(quvmedia::Voe());
    rtp->GetChannelStatistics(ch, s);
    return s;
  }
  // The bytes a channel sent or took, its datagrams' IP and UDP headers
  // counted.
  uint64_t Traffic(int ch, bool sent) {
    vantor_rtc::ChannelTraffic t;
    quvmedia::Part<vantor_rtc::VoENetwork> network(quvmedia::Voe());
    network->GetTrafficStatistics(ch, t);
    return t.bytes[sent ? vantor_rtc::ChannelTraffic::kSentOther : vantor_rtc::ChannelTraffic::kReceivedOther];
  }

  // a sends its tone to b, each the other's far end on 127.0.0.1, SRTP on
  // when asked. While a sends 200 packets (4 s of its tone), kFloodThreads
  // threads send the floods' datagrams in turn, as fast as b's socket takes
  // them, and b's playout is recorded; then what b took of a's stream and
  // the recording's 10 ms blocks are checked.
  void Run(bool srtp, const std::vector<Flood>& floods, uint32_t seed) {
    int a = -1, b = -1;
    ASSERT_EQ(0, QuvMedia_audio_create_channel(&a, false));
    ASSERT_EQ(0, QuvMedia_audio_create_channel(&b, false));
    aRtp_ = FreePort();
    bRtp_ = FreePort();
    ASSERT_EQ(0, QuvMedia_set_local_receiver(a, aRtp_, FreePort(), false));
    ASSERT_EQ(0, QuvMedia_set_local_receiver(b, bRtp_, FreePort(), false));
    ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, bRtp_, "127.0.0.1", 0, FreePort(), "127.0.0.1"));
    ASSERT_EQ(0, QuvMedia_audio_set_send_destination(b, aRtp_, "127.0.0.1", 0, FreePort(), "127.0.0.1"));
    if (srtp) {
      ASSERT_EQ(0, QuvMedia_init_srtp_audio(a));
      ASSERT_EQ(0, QuvMedia_init_srtp_audio(b));
      ASSERT_EQ(0, QuvMedia_enable_srtp_send_audio(a, 1, kKey));
      ASSERT_EQ(0, QuvMedia_enable_srtp_recv_audio(b, 1, kKey));
    }
    ASSERT_EQ(0, QuvMedia_audio_start_receive(b));
    ASSERT_EQ(0, QuvMedia_audio_start_playout(b));
    const int probe = SocketAt(aRtp_);
    ASSERT_GE(probe, 0);
    close(probe);
    const int queue = EngineSocketAt(bRtp_);
    ASSERT_GE(queue, 0);
    ASSERT_GT(QueueOf(queue).bound, 0u);
    ASSERT_EQ(0, QuvMedia_audio_start_send(a));
    ASSERT_TRUE(WaitFor([&] { return Stats(b).rtpPacketsReceived >= 25; }));
    ssrc_ = Stats(a).localSSRC;
    const uint32_t drops0 = QueueOf(queue).drops;
    // What the flood has sent and b not yet taken, in b's count of bytes:
    // on a loaded machine the kernel holds loopback's datagrams in queues
    // of its own before the socket's memory shows them, and delivers them
    // all at once. It weighs no more than a quarter of b's queue, each
    // byte charged as much as the smallest datagram's.
    const uint32_t charge = ChargeOf(kLeastDatagram);
    ASSERT_GT(charge, 0u);
    const uint64_t inFlightMost = static_cast<uint64_t>(QueueOf(queue).bound / 4) *
                                  (kLeastDatagram + vantor_rtc::ChannelTraffic::kIpUdpHeaderBytes) / charge;
    std::mutex sending;
    uint64_t floodBytes = 0;
    const uint64_t aSent0 = Traffic(a, true), bTook0 = Traffic(b, false);
    const auto inFlight = [&] {
      // a's stream is b's too. b's count is read first: what a sends
      // meanwhile only adds to what seems in flight.
      const uint64_t took = Traffic(b, false) - bTook0;
      const uint64_t aSent = Traffic(a, true) - aSent0;
      return floodBytes + aSent > took ? floodBytes + aSent - took : 0;
    };

    // Senders on threads of their own, each from sockets of its own: one
    // thread alone does not reach the rate on a loaded machine.
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> datagrams{0};
    std::vector<std::thread> flood;
    struct Joined {
      std::atomic<bool>& stop;
      std::vector<std::thread>& threads;
      ~Joined() {
        stop = true;
        for (std::thread& t : threads) {
          if (t.joinable()) t.join();
        }
      }
    } joined{stop, flood};
    for (uint32_t t = 0; t < kFloodThreads; ++t) {
      flood.emplace_back([&, t] {
        const int farEnd = SocketAt(aRtp_), other = SocketAt(0);
        std::mt19937 random(seed * kFloodThreads + t);
        std::vector<Datagram> made(kFloodBatch);
        std::vector<Datagram*> fromFarEnd, fromOther;
        size_t kind = 0;
        uint64_t bytes = 0;
        while (!stop && farEnd >= 0 && other >= 0) {
          if (bytes == 0) {
            for (Datagram& d : made) {
              floods[kind](random, &d);
              kind = (kind + 1) % floods.size();
              (d.fromFarEnd ? fromFarEnd : fromOther).push_back(&d);
              bytes += WireBytes(d);
            }
          }
          bool room = false;
          {
            // What the kernel drops would be lost to the channel's rules
            // unseen, the far end's packets with it. A batch goes alone
            // however much it weighs, that the flood never waits on itself.
            std::lock_guard<std::mutex> guard(sending);
            const uint64_t flying = inFlight();
            room = flying == 0 || flying + bytes <= inFlightMost;
            if (room) floodBytes += bytes;
          }
          if (!room) {
            std::this_thread::sleep_for(50us);
            continue;
          }
          bytes = 0;
          const uint64_t unsent = SendBatch(farEnd, bRtp_, fromFarEnd) + SendBatch(other, bRtp_, fromOther);
          if (unsent > 0) {
            std::lock_guard<std::mutex> guard(sending);
            floodBytes -= unsent;
          }
          datagrams.fetch_add(made.size(), std::memory_order_relaxed);
        }
        if (farEnd >= 0) close(farEnd);
        if (other >= 0) close(other);
      });
    }
    // The recording begins and ends under the flood.
    ASSERT_TRUE(WaitFor([&] { return datagrams >= 10000; }));
    const std::string heard = dir_ / ("heard" + std::to_string(seed) + ".wav");
    const auto sent0 = Stats(a).rtpPacketsSent;
    const auto received0 = Stats(b).rtpPacketsReceived;
    const uint64_t datagrams0 = datagrams;
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(0, QuvMedia_start_record_playout(b, heard.c_str()));
    const bool ran = WaitFor([&] { return Stats(a).rtpPacketsSent >= sent0 + 200; });
    EXPECT_EQ(0, QuvMedia_stop_record_playout(b));
    const auto sent = Stats(a).rtpPacketsSent - sent0;
    const auto received = Stats(b).rtpPacketsReceived - received0;
    const uint64_t flooded = datagrams - datagrams0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    stop = true;
    for (std::thread& t : flood) t.join();
    const uint32_t drops = QueueOf(queue).drops - drops0;
    // All b took, read before all a sent: the far end's packets queued
    // behind the flood when the window's counts were read fall into b's
    // window but not a's, however many a busy machine holds.
    const auto receivedAll = Stats(b).rtpPacketsReceived;
    const auto sentAll = Stats(a).rtpPacketsSent;
    ASSERT_TRUE(ran);
    const auto others = Stats(b).rtpPacketsFromOthers;
    std::printf("[flood] %llu datagrams in %.2f s (%.0f a second); %llu of the far end's %llu packets taken, "
                "%llu of others dropped, %u lost in the kernel (a queue of %u bytes, %llu in flight at most, "
                "%u charged for %zu)\n",
                static_cast<unsigned long long>(flooded), seconds, static_cast<double>(flooded) / seconds,
                static_cast<unsigned long long>(received), static_cast<unsigned long long>(sent),
                static_cast<unsigned long long>(others), drops, QueueOf(queue).bound,
                static_cast<unsigned long long>(inFlightMost), charge, kLeastDatagram);
    EXPECT_EQ(0u, drops);
    // Nearly all of the far end's packets, and nothing of the others'.
    EXPECT_GE(received * 10, sent * 9);
    EXPECT_LE(receivedAll, sentAll);
    // Nine of ten 10 ms blocks carry the far end's tone.
    devices::WavData wav;
    ASSERT_TRUE(devices::ReadWav(heard, &wav));
    size_t blocks = 0, tone = 0;
    for (size_t at = 0; at + kRate / 100 <= wav.samples.size(); at += kRate / 100, ++blocks) {
      const std::vector<int16_t> block(wav.samples.begin() + static_cast<long>(at),
                                       wav.samples.begin() + static_cast<long>(at + kRate / 100));
      double power = 0;
      for (int16_t x : block) power += static_cast<double>(x) * x;
      tone += power / static_cast<double>(block.size()) > 1e5 && ToneShare(block, kRate, kToneHz) > 0.5 ? 1 : 0;
    }
    std::printf("[flood] %zu of %zu blocks of 10 ms carry the far end's tone (%.1f %%)\n", tone, blocks,
                blocks > 0 ? 100.0 * static_cast<double>(tone) / static_cast<double>(blocks) : 0.0);
    EXPECT_GE(blocks, 300u);
    EXPECT_GE(tone * 10, blocks * 9);
    // SRTP's failures are its own; other sources are counted as such.
    if (!srtp) {
      EXPECT_GT(others, 0u);
    }
    EXPECT_EQ(0, QuvMedia_delete_channel(&a, false));
    EXPECT_EQ(0, QuvMedia_delete_channel(&b, false));
  }

  // Datagrams of the far end's SSRC, from its address.
  Flood OfTheStream(size_t payload) {
    return [this, payload](std::mt19937& r, Datagram* d) {
      d->bytes = Rtp(static_cast<uint16_t>(r()), ssrc_, static_cast<uint8_t>(r() & 0x7F), payload, r);
      d->fromFarEnd = true;
    };
  }

  qortest::TempDir dir_;
  uint16_t aRtp_ = 0, bRtp_ = 0;
  std::atomic<uint32_t> ssrc_{0};
};

// Garbage and a spoofed SSRC from another socket, other SSRCs from the far
// end's socket: the channel keeps to the far end's address and stream.
TEST_F(ReceiveFlood, AVoiceChannelKeepsToItsFarEndsAddressAndStream) {
  const std::vector<Flood> floods = {
      [](std::mt19937& r, Datagram* d) {
        d->bytes.resize(20 + r() % 180);
        for (uint8_t& c : d->bytes) c = static_cast<uint8_t>(r());
        d->fromFarEnd = false;
      },
      [&](std::mt19937& r, Datagram* d) {
        d->bytes = Rtp(static_cast<uint16_t>(r()), ssrc_, 0, 160, r);
        d->fromFarEnd = false;
      },
      [](std::mt19937& r, Datagram* d) {
        d->bytes = Rtp(static_cast<uint16_t>(r()), r(), 0, 160, r);
        d->fromFarEnd = true;
      },
  };
  Run(false, floods, 7);
}

// Plain RTP: forged packets of the far end's SSRC, numbers, time stamps and
// payload types at random, from its own address and port, as fast as the
// channel takes them. Their numbers fall near the stream's once in some
// hundreds, their time stamps next to its own almost never: none is taken,
// and the tone plays on. Three runs of their own.
TEST_F(ReceiveFlood, PlainRtpKeepsItsToneAgainstForgedPacketsOfItsSsrcFromTheFarEnd) {
  for (uint32_t seed : {7u, 8u, 9u}) {
    SCOPED_TRACE(seed);
    Run(false, {OfTheStream(160)}, seed);
  }
}

// Packets of the far end's SSRC from its own socket that fail to
// authenticate: each is dropped at the cost of its check.
TEST_F(ReceiveFlood, SrtpDropsWhatFailsToAuthenticateCheaply) { Run(true, {OfTheStream(170)}, 7); }

}  // namespace
