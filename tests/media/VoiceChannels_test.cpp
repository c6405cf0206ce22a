// Voice channels on 127.0.0.1: what one channel hears from the virtual
// microphone another plays into the virtual speaker; raw UDP sockets of the
// test watch, relay, drop and inject packets; ffprobe reads the WAV files.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MediaTrace.h"
#include "UdpPeer.h"
#include "QuvMedia.h"
#include "QuvMediaExport.h"
#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "qortest_temp_dir.h"

namespace {

using namespace std::chrono_literals;
using mediatest::HookLines;
using namespace udptest;

// Waits for `done` while the engine works; the limit only stops a test that
// would otherwise hang.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}


bool IsRtcp(const Packet& p) { return p.type() >= 192 && p.type() <= 223; }

// The mean square of the `hz` component over the mean square of all: near 1
// for a pure tone of that frequency.
double ToneShare(const std::vector<int16_t>& x, int rate, double hz) {
  if (x.empty()) return 0;
  double re = 0, im = 0, total = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double w = 2 * M_PI * hz * static_cast<double>(i) / rate;
    re += x[i] * std::cos(w);
    im += x[i] * std::sin(w);
    total += static_cast<double>(x[i]) * x[i];
  }
  const double n = static_cast<double>(x.size());
  const double tone = 2 * (re * re + im * im) / (n * n);
  return total > 0 ? tone / (total / n) : 0;
}

double MeanSquare(const std::vector<int16_t>& x) {
  double total = 0;
  for (int16_t s : x) total += static_cast<double>(s) * s;
  return x.empty() ? 0 : total / x.size();
}

size_t WavSamples(const std::string& path) {
  devices::WavData wav;
  return devices::ReadWav(path, &wav) ? wav.samples.size() : 0;
}

std::vector<int16_t> WavTail(const std::string& path, size_t count) {
  devices::WavData wav;
  if (!devices::ReadWav(path, &wav) || wav.samples.size() < count) return {};
  return std::vector<int16_t>(wav.samples.end() - static_cast<long>(count), wav.samples.end());
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[256];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

QuvMediaAudioCodec Codec(const char* name, int freq) {
  const int count = QuvMedia_num_of_supported_codecs_audio();
  std::vector<QuvMediaAudioCodec> all(static_cast<size_t>(count));
  QuvMedia_get_supported_codecs_audio(all.data());
  for (const auto& c : all) {
    if (std::strcmp(c.plname, name) == 0 && c.plfreq == freq) return c;
  }
  ADD_FAILURE() << "no codec " << name << "/" << freq;
  return {};
}

constexpr int kRate = 48000;

class VoiceChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    Plug();
  }
  void TearDown() override {
    mediatest::ResetEngine();
    devices::SetMicrophones({});
    devices::SetSpeakers({});
  }
  // A 1 kHz microphone and a speaker that writes `speaker_`; the engine
  // reads the devices when it starts.
  void Plug(int toneHz = 1000) {
    QuvMedia_uninit_audio();
    speaker_ = dir_ / ("speaker" + std::to_string(++plugs_) + ".wav");
    devices::AudioDevice mic;
    mic.name = "Tone";
    mic.guid = "mic-tone";
    mic.toneHz = toneHz;
    devices::AudioDevice spk;
    spk.name = "File";
    spk.guid = "spk-file";
    spk.file = speaker_;
    devices::SetMicrophones({mic});
    devices::SetSpeakers({spk});
    ASSERT_EQ(0, QuvMedia_init_audio());
  }
  int Channel() {
    int ch = -1;
    EXPECT_EQ(0, QuvMedia_audio_create_channel(&ch, false));
    EXPECT_GE(ch, 0);
    return ch;
  }
  // A receiving and playing channel on fresh ports.
  int Receiver(uint16_t* rtp, uint16_t* rtcp) {
    const int ch = Channel();
    *rtp = FreePort();
    *rtcp = FreePort();
    EXPECT_EQ(0, QuvMedia_set_local_receiver(ch, *rtp, *rtcp, false));
    EXPECT_EQ(0, QuvMedia_audio_start_receive(ch));
    EXPECT_EQ(0, QuvMedia_audio_start_playout(ch));
    return ch;
  }
  vantor_rtc::ChannelStatistics Stats(int ch) {
    vantor_rtc::ChannelStatistics s;
    quvmedia::Part<vantor_rtc::VoERTP_RTCP> rtp(quvmedia::Voe());
    rtp->GetChannelStatistics(ch, s);
    return s;
  }
  qortest::TempDir dir_;
  std::string speaker_;
  int plugs_ = 0;
};

TEST_F(VoiceChannels, EachCodecCarriesTheToneToTheOtherChannel) {
  struct Row {
    const char* name;
    int freq;
    uint32_t ssrc;
  };
  const Row rows[] = {{"PCMU", 8000, 0x1234},  {"PCMA", 8000, 0x2345},  {"G729", 8000, 0x3456},
                      {"opus", 48000, 0x4567}, {"opus", 16000, 0x5678}, {"L16", 16000, 0x6789}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + "/" + std::to_string(row.freq));
    Plug();
    uint16_t bRtp = 0, bRtcp = 0;
    int b = Receiver(&bRtp, &bRtcp);
    Peer relay;
    relay.ForwardTo(bRtp);
    int a = Channel();
    const QuvMediaAudioCodec codec = Codec(row.name, row.freq);
    ASSERT_EQ(0, QuvMedia_set_send_codec_audio(a, &codec));
    ASSERT_EQ(0, QuvMedia_audio_set_ssrc(a, row.ssrc, 0));
    ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, relay.port(), "127.0.0.1", 0, bRtcp, "127.0.0.1"));
    ASSERT_EQ(0, QuvMedia_audio_start_send(a));

    ASSERT_TRUE(WaitFor([&] { return relay.Packets().size() >= 50; }));
    // Half a second of what the speaker played once packets flowed.
    const size_t played = WavSamples(speaker_);
    ASSERT_TRUE(WaitFor([&] { return WavSamples(speaker_) >= played + kRate / 2; }));
    const std::vector<int16_t> tail = WavTail(speaker_, kRate / 2);
    EXPECT_GT(MeanSquare(tail), 1e5);
    EXPECT_GT(ToneShare(tail, kRate, 1000), 0.5);
    for (const Packet& p : relay.Packets()) {
      EXPECT_EQ(codec.pltype, p.pt());
      EXPECT_EQ(row.ssrc, p.ssrc());
    }
    EXPECT_EQ(0, QuvMedia_audio_stop_send(a));
    EXPECT_EQ(0, QuvMedia_delete_channel(&a, false));
    EXPECT_EQ(0, QuvMedia_delete_channel(&b, false));
  }
}

TEST_F(VoiceChannels, TelephoneEventsGoOutOfBandAndSoundLocally) {
  Peer listener;
  const int a = Channel();
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, listener.port(), "127.0.0.1", 0, listener.port(), "127.0.0.1"));
  ASSERT_EQ(0, QuvMedia_audio_start_send(a));
  ASSERT_EQ(0, QuvMedia_audio_start_playout(a));
  EXPECT_EQ(-100, QuvMedia_send_dtmf(a, 'A'));
  const size_t before = WavSamples(speaker_);
  EXPECT_EQ(0, QuvMedia_send_dtmf(a, '#'));

  auto events = [&] {
    std::vector<Packet> out;
    for (const auto& p : listener.Packets()) {
      if (p.pt() == 106 && p.bytes.size() >= 16) out.push_back(p);
    }
    return out;
  };
  ASSERT_TRUE(WaitFor([&] {
    const auto e = events();
    return !e.empty() && (e.back().bytes[13] & 0x80) != 0;
  }));
  const auto e = events();
  for (const auto& p : e) {
    EXPECT_EQ(11, p.bytes[12]);          // '#': nothing was sent for 'A'
    EXPECT_EQ(10, p.bytes[13] & 0x3F);   // volume
  }
  EXPECT_TRUE((e.front().bytes[1] & 0x80) != 0);  // marker on the first
  const Packet& last = e.back();
  EXPECT_EQ(1280, (last.bytes[14] << 8) | last.bytes[15]);  // 160 ms at 8 kHz
  EXPECT_EQ(3u, listener.Count([](const Packet& p) { return p.pt() == 106 && (p.bytes[13] & 0x80) != 0; }));

  // 200 ms of the '#' tone (941 Hz and 1477 Hz) in the speaker.
  ASSERT_TRUE(WaitFor([&] { return WavSamples(speaker_) >= before + kRate; }));
  devices::WavData wav;
  ASSERT_TRUE(devices::ReadWav(speaker_, &wav));
  std::vector<int16_t> sound;
  for (int16_t s : wav.samples) {
    if (std::abs(s) > 300) sound.push_back(s);
  }
  // Zero crossings leave some quiet samples inside the tone.
  EXPECT_NEAR(0.2 * kRate * 0.9, static_cast<double>(sound.size()), 0.2 * kRate * 0.15);
  size_t start = 0;
  while (start < wav.samples.size() && std::abs(wav.samples[start]) <= 300) ++start;
  const std::vector<int16_t> tone(wav.samples.begin() + static_cast<long>(start),
                                  wav.samples.begin() + static_cast<long>(start + kRate / 10));
  EXPECT_GT(ToneShare(tone, kRate, 941) + ToneShare(tone, kRate, 1477), 0.8);
}

TEST_F(VoiceChannels, RingTonePlaysAFileOnAChannelOfItsOwn) {
  ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "t.log").c_str(), &HookLines::Hook, 19, 0));
  int ring = 77;
  EXPECT_EQ(0, QuvMedia_ring_start(&ring, (dir_ / "missing.wav").c_str(), true));
  EXPECT_EQ(77, ring);
  char cwd[1024];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), std::string("open file failed, current work path is: ") + cwd));

  // One second of 440 Hz at 16 kHz.
  const std::string file = dir_ / "ring.wav";
  {
    devices::WavWriter w;
    ASSERT_TRUE(w.Open(file, 16000, 1));
    std::vector<int16_t> s(16000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 16000.0));
    w.Write(s.data(), s.size());
  }
  ring = -1;
  EXPECT_EQ(0, QuvMedia_ring_start(&ring, file.c_str(), true));
  ASSERT_GE(ring, 0);
  const size_t before = WavSamples(speaker_);
  ASSERT_TRUE(WaitFor([&] { return WavSamples(speaker_) >= before + kRate / 2; }));
  EXPECT_GT(ToneShare(WavTail(speaker_, kRate / 4), kRate, 440), 0.8);

  int stopped = ring;
  EXPECT_EQ(0, QuvMedia_ring_stop(&stopped));
  EXPECT_EQ(-1, stopped);
  EXPECT_EQ(-1, QuvMedia_delete_channel(&ring, false));  // gone with the ring
  EXPECT_EQ(0, QuvMedia_ring_stop(&stopped));            // -1: nothing to do
}

TEST_F(VoiceChannels, DeleteAndNetworkTypeResults) {
  int ch = Channel();
  int bogus = 999;
  EXPECT_EQ(-1, QuvMedia_delete_channel(&bogus, false));
  EXPECT_EQ(999, bogus);
  EXPECT_EQ(0, QuvMedia_delete_channel(&ch, false));
  EXPECT_EQ(-1, ch);

  EXPECT_EQ(-99, QuvMedia_set_network_type(-1, -1, "noNetwork", false));
  EXPECT_EQ(-99, QuvMedia_set_network_type(-1, -1, nullptr, false));
  mediatest::ResetEngine();
  EXPECT_EQ(0, QuvMedia_set_network_type(-1, -1, "4g", true));
  EXPECT_EQ(-998, QuvMedia_set_network_type(-1, -1, "wifi", false));
  EXPECT_EQ(-1, QuvMedia_start_rtp_dump(-1, false, "x", 0));  // before the engine check
}

TEST_F(VoiceChannels, RtpDumpHoldsWhatTheListenerSaw) {
  Peer listener;
  const int a = Channel();
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, listener.port(), "127.0.0.1", 0, listener.port(), "127.0.0.1"));
  const std::string dump = dir_ / "out.rtp";
  ASSERT_EQ(0, QuvMedia_start_rtp_dump(a, false, dump.c_str(), 1));
  ASSERT_EQ(0, QuvMedia_audio_start_send(a));
  ASSERT_TRUE(WaitFor([&] { return listener.Count([](const Packet& p) { return !IsRtcp(p); }) >= 20; }));
  ASSERT_EQ(0, QuvMedia_audio_stop_send(a));
  ASSERT_EQ(0, QuvMedia_stop_rtp_dump(a, false, 1));

  const std::string bytes = qortest::ReadFile(dump);
  const std::string magic = "#!rtpplay1.0 ";
  ASSERT_EQ(0u, bytes.compare(0, magic.size(), magic));
  size_t pos = bytes.find('\n') + 1 + 16;
  std::set<uint16_t> seen;
  for (const auto& p : listener.Packets()) {
    if (!IsRtcp(p)) seen.insert(p.seq());
  }
  size_t rtp = 0;
  while (pos + 8 <= bytes.size()) {
    const auto* h = reinterpret_cast<const uint8_t*>(bytes.data() + pos);
    const size_t length = (h[0] << 8) | h[1];
    const size_t plen = (h[2] << 8) | h[3];
    ASSERT_GE(length, 8u);
    ASSERT_LE(pos + length, bytes.size());
    if (plen > 0) {
      ASSERT_EQ(length - 8, plen);
      const uint16_t seq = static_cast<uint16_t>((h[10] << 8) | h[11]);
      EXPECT_EQ(1u, seen.count(seq)) << seq;
      ++rtp;
    }
    pos += length;
  }
  EXPECT_EQ(pos, bytes.size());
  EXPECT_GE(rtp, 20u);
}

TEST_F(VoiceChannels, SsrcCodecListAndVadSettings) {
  const int ch = Channel();
  unsigned before = 0;
  {
    quvmedia::Part<vantor_rtc::VoERTP_RTCP> rtp(quvmedia::Voe());
    rtp->GetLocalSSRC(ch, before);
  }
  EXPECT_EQ(0, QuvMedia_audio_set_ssrc(ch, 0, 0));
  EXPECT_EQ(before, Stats(ch).localSSRC);
  EXPECT_EQ(0u, Stats(ch).remoteSSRC);

  const int count = QuvMedia_num_of_supported_codecs_audio();
  ASSERT_GT(count, 0);
  std::vector<QuvMediaAudioCodec> codecs(static_cast<size_t>(count) + 1);
  std::memset(codecs.data(), 0xAB, codecs.size() * sizeof(QuvMediaAudioCodec));
  EXPECT_EQ(0, QuvMedia_get_supported_codecs_audio(codecs.data()));
  const auto* guard = reinterpret_cast<const unsigned char*>(&codecs.back());
  for (size_t i = 0; i < sizeof(QuvMediaAudioCodec); ++i) ASSERT_EQ(0xAB, guard[i]);
  std::set<std::string> names;
  for (int i = 0; i < count; ++i) names.insert(codecs[i].plname);
  for (const char* n : {"opus", "PCMU", "PCMA", "G729", "L16", "telephone-event", "red"}) EXPECT_EQ(1u, names.count(n));

  EXPECT_EQ(0, QuvMedia_set_VAD_status(ch, 3, true));
  quvmedia::Part<vantor_rtc::VoECodec> codec(quvmedia::Voe());
  bool enabled = true, dtxOff = true;
  vantor_rtc::VadModes mode = vantor_rtc::kVadConventional;
  ASSERT_EQ(0, codec->GetVADStatus(ch, enabled, mode, dtxOff));
  EXPECT_FALSE(enabled);
  EXPECT_EQ(vantor_rtc::kVadAggressiveHigh, mode);
  EXPECT_FALSE(dtxOff);

  // A payload type read back as set, and refused for an unknown codec.
  QuvMediaAudioCodec opus = Codec("opus", 48000);
  opus.pltype = 111;
  EXPECT_EQ(0, QuvMedia_set_receive_playloadType_audio(ch, &opus));
  opus.pltype = 0;
  EXPECT_EQ(0, QuvMedia_get_receive_playloadType_audio(ch, &opus));
  EXPECT_EQ(111, opus.pltype);
  QuvMediaAudioCodec silk{};
  std::strcpy(silk.plname, "SILK");
  silk.plfreq = 16000;
  EXPECT_EQ(-1, QuvMedia_set_send_codec_audio(ch, &silk));
}

// A relay between A and B drops one RTP packet; B's RTCP to A passes it too.
struct NackRun {
  size_t nacksNaming = 0;
  size_t copiesOfDropped = 0;
};

class NackRelay : public VoiceChannels {
 protected:
  NackRun Run(bool nack) {
    NackRun run;
    uint16_t bRtp = 0, bRtcp = 0;
    const int b = Receiver(&bRtp, &bRtcp);
    const int a = Channel();
    const uint16_t aRtp = FreePort(), aRtcp = FreePort();
    EXPECT_EQ(0, QuvMedia_set_local_receiver(a, aRtp, aRtcp, false));
    EXPECT_EQ(0, QuvMedia_audio_start_receive(a));
    EXPECT_EQ(0, QuvMedia_set_NACK_status(a, nack));
    EXPECT_EQ(0, QuvMedia_set_NACK_status(b, nack));
    Peer media, feedback;
    std::atomic<int> dropped{-1};
    media.ForwardTo(bRtp, [&](const Packet& p) {
      // The 20th packet goes missing once.
      static thread_local int seen = 0;
      if (IsRtcp(p)) return false;
      if (++seen == 20) {
        dropped = p.seq();
        return true;
      }
      return false;
    });
    feedback.ForwardTo(aRtcp);
    EXPECT_EQ(0, QuvMedia_audio_set_send_destination(b, aRtp, "127.0.0.1", 0, feedback.port(), "127.0.0.1"));
    EXPECT_EQ(0, QuvMedia_audio_set_send_destination(a, media.port(), "127.0.0.1", 0, bRtcp, "127.0.0.1"));
    EXPECT_EQ(0, QuvMedia_audio_start_send(a));
    EXPECT_TRUE(WaitFor([&] { return media.Packets().size() >= 50; }));
    const uint16_t lost = static_cast<uint16_t>(dropped.load());
    auto copies = [&] { return media.Count([&](const Packet& p) { return !IsRtcp(p) && p.seq() == lost; }); };
    if (nack) EXPECT_TRUE(WaitFor([&] { return copies() >= 2; }));
    for (const auto& p : feedback.Packets()) {
      // Generic NACK: RTPFB (205), format 1, FCI at byte 12.
      if (p.bytes.size() >= 16 && p.type() == 205 && (p.bytes[0] & 0x1F) == 1) {
        run.nacksNaming += ((p.bytes[12] << 8) | p.bytes[13]) == lost ? 1 : 0;
      }
    }
    run.copiesOfDropped = copies();
    EXPECT_EQ(0, QuvMedia_audio_stop_send(a));
    return run;
  }
};

TEST_F(NackRelay, ALostPacketIsAskedForAndSentAgain) {
  const NackRun run = Run(true);
  EXPECT_GE(run.nacksNaming, 1u);
  EXPECT_EQ(2u, run.copiesOfDropped);
}

TEST_F(NackRelay, WithoutNackNothingIsSentAgain) {
  const NackRun run = Run(false);
  EXPECT_EQ(0u, run.nacksNaming);
  EXPECT_EQ(1u, run.copiesOfDropped);
}

TEST_F(VoiceChannels, EqualRtpAndRtcpPortsShareOneSocket) {
  const uint16_t port = FreePort();
  const int b = Channel();
  ASSERT_EQ(0, QuvMedia_set_local_receiver(b, port, port, false));
  ASSERT_EQ(0, QuvMedia_audio_start_receive(b));
  const int a = Channel();
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, port, "127.0.0.1", 0, port, "127.0.0.1"));
  ASSERT_EQ(0, QuvMedia_set_RTCP_status(a));
  ASSERT_EQ(0, QuvMedia_audio_start_send(a));
  ASSERT_TRUE(WaitFor([&] { return Stats(b).rtcpPacketsReceived >= 1 && Stats(b).rtpPacketsReceived >= 10; }));
  const auto s = Stats(b);
  // Reports counted as RTCP, never as media.
  EXPECT_EQ(Stats(a).rtpPacketsSent >= s.rtpPacketsReceived, true);
  EXPECT_EQ(Stats(a).localSSRC, s.remoteSSRC);
}

TEST_F(VoiceChannels, RecordingsAreWavFilesOfTheirLength) {
  uint16_t rtp = 0, rtcp = 0;
  const int b = Receiver(&rtp, &rtcp);
  const std::string mic = dir_ / "mic.wav";
  const std::string playout = dir_ / "playout.wav";
  ASSERT_EQ(0, QuvMedia_start_record_microphone(mic.c_str()));
  ASSERT_EQ(0, QuvMedia_start_record_playout(b, playout.c_str()));
  ASSERT_TRUE(WaitFor([&] { return WavSamples(mic) >= kRate && WavSamples(playout) >= kRate; }));
  ASSERT_EQ(0, QuvMedia_stop_record_microphone());
  ASSERT_EQ(0, QuvMedia_stop_record_playout(b));
  for (const std::string& file : {mic, playout}) {
    const double samples = static_cast<double>(WavSamples(file));
    const std::string seconds =
        Shell("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + file + "'");
    ASSERT_FALSE(seconds.empty()) << file;
    EXPECT_NEAR(samples / kRate, std::stod(seconds), 0.01) << file;
    EXPECT_GE(std::stod(seconds), 1.0) << file;
  }
  EXPECT_GT(ToneShare(WavTail(mic, kRate / 2), kRate, 1000), 0.9);

  ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "t.log").c_str(), &HookLines::Hook, 19, 0));
  HookLines::Take();
  EXPECT_EQ(-1, QuvMedia_stop_record_playout(b));
  const auto lines = HookLines::Take();
  EXPECT_EQ(1u, HookLines::Count(lines, "playout not recording or failed to stop record playout"));
  EXPECT_EQ(0u, HookLines::Count(lines, "ends..."));
}

}  // namespace
