// Voice channels on 127.0.0.1: what one channel hears from the virtual
// microphone another plays into the virtual speaker; raw UDP sockets of the
// test watch, relay, drop and inject packets; ffprobe reads the WAV files.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
#include "ToneSupport.h"
#include "audio_codecs.h"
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

using tonetest::ToneShare;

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
  void Plug(int toneHz = 1000, double toneLevel = 0.5) {
    QuvMedia_uninit_audio();
    speaker_ = dir_ / ("speaker" + std::to_string(++plugs_) + ".wav");
    devices::AudioDevice mic;
    mic.name = "Tone";
    mic.guid = "mic-tone";
    mic.toneHz = toneHz;
    mic.toneLevel = toneLevel;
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

// A relay that passes every packet until it is told to drop, then drops
// 1.5 s of audio by the packets' timestamps and passes again. It notes the
// last timestamp before and the first after the outage.
class OutageRelay {
 public:
  explicit OutageRelay(uint32_t clock) : clock_(clock) {}
  void Arm() {
    std::lock_guard<std::mutex> guard(lock_);
    armed_ = true;
  }
  // The relay's drop test.
  bool Drop(const Packet& p) {
    if (IsRtcp(p)) return false;
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t ts = p.timestamp();
    if (!armed_ || resumed_) {
      if (resumed_) ++passedAfter_;
      else lastBefore_ = ts;
      return false;
    }
    if (!dropping_) {
      dropping_ = true;
      firstDropped_ = ts;
    }
    if (ts - firstDropped_ < clock_ * 3 / 2) return true;
    resumed_ = true;
    firstAfter_ = ts;
    ++passedAfter_;
    return false;
  }
  size_t PassedAfter() {
    std::lock_guard<std::mutex> guard(lock_);
    return passedAfter_;
  }
  // Audio (at the playout rate) between the end of the last packet before
  // the outage and the start of the first after it.
  double GapSamples(uint32_t step, int rate) {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<double>(firstAfter_ - lastBefore_ - step) * rate / clock_;
  }

 private:
  const uint32_t clock_;
  std::mutex lock_;
  bool armed_ = false, dropping_ = false, resumed_ = false;
  uint32_t lastBefore_ = 0, firstDropped_ = 0, firstAfter_ = 0;
  size_t passedAfter_ = 0;
};

// Loudness of each millisecond.
std::vector<double> MsLevels(const std::vector<int16_t>& x, int rate) {
  const size_t n = static_cast<size_t>(rate / 1000);
  std::vector<double> out;
  for (size_t at = 0; at + n <= x.size(); at += n) {
    double sum = 0;
    for (size_t i = at; i < at + n; ++i) sum += static_cast<double>(x[i]) * x[i];
    out.push_back(std::sqrt(sum / static_cast<double>(n)));
  }
  return out;
}

std::vector<int16_t> WavAll(const std::string& path) {
  devices::WavData wav;
  return devices::ReadWav(path, &wav) ? wav.samples : std::vector<int16_t>{};
}

// Each codec the engine offers carries a tone of its own from one channel to
// the other through a relay. When the relay drops every packet for 1.5 s of
// audio the receiver falls silent; when it passes them again the tone is
// back within 100 ms of audio: the silence it played is no longer than the
// audio the relay took out, counted in played samples and packet
// timestamps.
TEST_F(VoiceChannels, EachCodecCarriesItsToneAndResumesAtOnceAfterAnOutage) {
  struct Row {
    const char* name;
    int freq;
    uint32_t ssrc;
    int toneHz;
  };
  // Whole cycles in 10 ms: a playout that falls 10 ms behind on a loaded
  // machine keeps the tone's phase.
  const Row rows[] = {{"PCMU", 8000, 0x1234, 500},  {"PCMA", 8000, 0x2345, 600},  {"G729", 8000, 0x3456, 700},
                      {"opus", 48000, 0x4567, 800}, {"opus", 16000, 0x5678, 900}, {"opus", 8000, 0x6789, 1100},
                      {"L16", 8000, 0x789A, 1200},  {"L16", 16000, 0x89AB, 1300}, {"L16", 32000, 0x9ABC, 1400}};
  std::string table = "codec        tone  gap ms  silence ms  late ms (tone back after the packets)\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + "/" + std::to_string(row.freq));
    Plug(row.toneHz);
    uint16_t bRtp = 0, bRtcp = 0;
    int b = Receiver(&bRtp, &bRtcp);
    int a = Channel();
    const QuvMediaAudioCodec codec = Codec(row.name, row.freq);
    const uint32_t clock = std::strcmp(row.name, "opus") == 0 ? 48000 : static_cast<uint32_t>(row.freq);
    const uint32_t step = static_cast<uint32_t>(codec.pacsize) * clock / static_cast<uint32_t>(row.freq);
    OutageRelay outage(clock);
    // Where the speaker stood when the first packet after the outage went
    // on (plus one; 0 before).
    std::atomic<size_t> resumedAt{0};
    Peer relay;
    relay.ForwardTo(bRtp, [&](const Packet& p) {
      const bool drop = outage.Drop(p);
      if (!drop && resumedAt.load() == 0 && outage.PassedAfter() >= 1) resumedAt = WavSamples(speaker_) + 1;
      return drop;
    });
    ASSERT_EQ(0, QuvMedia_set_send_codec_audio(a, &codec));
    ASSERT_EQ(0, QuvMedia_audio_set_ssrc(a, row.ssrc, 0));
    ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, relay.port(), "127.0.0.1", 0, bRtcp, "127.0.0.1"));
    ASSERT_EQ(0, QuvMedia_audio_start_send(a));

    ASSERT_TRUE(WaitFor([&] { return relay.Packets().size() >= 20; }));
    // Half a second of what the speaker played once packets flowed.
    const size_t played = WavSamples(speaker_);
    ASSERT_TRUE(WaitFor([&] { return WavSamples(speaker_) >= played + kRate / 2; }));
    const std::vector<int16_t> tail = WavTail(speaker_, kRate / 2);
    EXPECT_GT(MeanSquare(tail), 1e5);
    EXPECT_GT(ToneShare(tail, kRate, row.toneHz), 0.5);
    EXPECT_LT(ToneShare(tail, kRate, row.toneHz + 120), 0.05);

    outage.Arm();
    ASSERT_TRUE(WaitFor([&] { return outage.PassedAfter() >= 1; }));
    const size_t resumed = WavSamples(speaker_);
    ASSERT_TRUE(WaitFor([&] { return WavSamples(speaker_) >= resumed + kRate / 2; }));
    const size_t upTo = WavSamples(speaker_);
    EXPECT_EQ(0, QuvMedia_audio_stop_send(a));

    // The longest quiet stretch after the tone began is the outage.
    std::vector<int16_t> all = WavAll(speaker_);
    all.resize(std::min(all.size(), upTo));
    const std::vector<double> levels = MsLevels(all, kRate);
    size_t firstTone = 0;
    while (firstTone < levels.size() && levels[firstTone] < 1000) ++firstTone;
    size_t quietFrom = 0, quietLength = 0;
    for (size_t ms = firstTone, run = 0; ms < levels.size(); ++ms) {
      run = levels[ms] < 50 ? run + 1 : 0;
      if (run > quietLength) {
        quietLength = run;
        quietFrom = ms + 1 - run;
      }
    }
    // The tone is back where 20 ms of it play at the strength it had before,
    // not where fading stand-in audio for lost packets begins.
    const double strength = MeanSquare(tail);
    const auto at = [&](size_t ms) { return all.begin() + static_cast<long>(ms * kRate / 1000); };
    const auto toneAt = [&](size_t ms) {
      const std::vector<int16_t> window(at(ms), at(ms + 20));
      return MeanSquare(window) > strength / 2 && ToneShare(window, kRate, row.toneHz) > 0.7;
    };
    size_t toneBack = quietFrom + quietLength;
    while ((toneBack + 20) * kRate / 1000 <= all.size() && !toneAt(toneBack)) ++toneBack;
    const double gapMs = outage.GapSamples(step, kRate) * 1000 / kRate;
    // From the packets' return, as the speaker played: the sender's pace
    // on a loaded machine is no part of it.
    ASSERT_GT(resumedAt.load(), 0u);
    const double lateMs = static_cast<double>(toneBack) - static_cast<double>(resumedAt.load() - 1) * 1000 / kRate;
    char line[128];
    std::snprintf(line, sizeof(line), "%-6s %5d  %4d  %6.0f  %10zu  %7.0f\n", row.name, row.freq, row.toneHz, gapMs,
                  quietLength, lateMs);
    table += line;
    EXPECT_NEAR(1500, gapMs, 60);
    EXPECT_LE(lateMs, 100);
    // Silence, not a tone, while nothing came: the stretch covers the outage
    // less what was still queued when it began.
    EXPECT_GE(static_cast<double>(quietLength), gapMs - 350);
    ASSERT_LE((quietFrom + quietLength + 300) * kRate / 1000, all.size());
    const std::vector<int16_t> back(at(quietFrom + quietLength + 20), at(quietFrom + quietLength + 300));
    EXPECT_GT(ToneShare(back, kRate, row.toneHz), 0.5);
    EXPECT_GT(MeanSquare(back), 1e5);

    for (const Packet& p : relay.Packets()) {
      if (IsRtcp(p)) continue;
      EXPECT_EQ(codec.pltype, p.pt());
      EXPECT_EQ(row.ssrc, p.ssrc());
    }
    EXPECT_EQ(0, QuvMedia_delete_channel(&a, false));
    EXPECT_EQ(0, QuvMedia_delete_channel(&b, false));
  }
  std::printf("%s", table.c_str());
}

// Both channels send and receive. A's packets reach B as they are, with the
// microphone's tone; the relay from B to A puts another tone, encoded by the
// test, into every payload: each channel plays what its packets carry, and
// neither plays the other's tone.
TEST_F(VoiceChannels, EachDirectionPlaysTheToneItsPacketsCarry) {
  struct Row {
    const char* name;
    int freq;
    int micHz, relayHz;
  };
  const Row rows[] = {{"PCMU", 8000, 700, 1300}, {"G729", 8000, 900, 500}, {"opus", 16000, 1200, 600}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + "/" + std::to_string(row.freq));
    Plug(row.micHz);
    uint16_t aRtp = 0, aRtcp = 0, bRtp = 0, bRtcp = 0;
    int a = Receiver(&aRtp, &aRtcp);
    int b = Receiver(&bRtp, &bRtcp);
    const QuvMediaAudioCodec codec = Codec(row.name, row.freq);
    vantor_rtc::CodecInst inst{};
    inst.pltype = codec.pltype;
    std::snprintf(inst.plname, sizeof(inst.plname), "%s", codec.plname);
    inst.plfreq = codec.plfreq;
    inst.pacsize = codec.pacsize;
    inst.channels = 1;
    inst.rate = codec.rate;
    auto encoder = vantor_rtc::AudioEncoder::Create(inst);
    ASSERT_TRUE(encoder);
    uint64_t n = 0;
    Peer toB, toA;
    toB.ForwardTo(bRtp);
    toA.ForwardTo(aRtp, nullptr, [&](Packet& p) {
      if (IsRtcp(p) || p.bytes.size() <= 12) return;
      std::vector<int16_t> pcm(static_cast<size_t>(inst.pacsize));
      for (int16_t& s : pcm) {
        s = static_cast<int16_t>(12000 * std::sin(2 * M_PI * row.relayHz * static_cast<double>(n++) / inst.plfreq));
      }
      uint8_t payload[1400];
      const int length = encoder->Encode(pcm.data(), payload, sizeof(payload));
      if (length <= 0) return;
      p.bytes.resize(12);
      p.bytes.insert(p.bytes.end(), payload, payload + length);
    });
    for (int ch : {a, b}) ASSERT_EQ(0, QuvMedia_set_send_codec_audio(ch, &codec));
    ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, toB.port(), "127.0.0.1", 0, bRtcp, "127.0.0.1"));
    ASSERT_EQ(0, QuvMedia_audio_set_send_destination(b, toA.port(), "127.0.0.1", 0, aRtcp, "127.0.0.1"));
    const std::string heardByA = dir_ / ("a" + std::to_string(plugs_) + ".wav");
    const std::string heardByB = dir_ / ("b" + std::to_string(plugs_) + ".wav");
    ASSERT_EQ(0, QuvMedia_start_record_playout(a, heardByA.c_str()));
    ASSERT_EQ(0, QuvMedia_start_record_playout(b, heardByB.c_str()));
    ASSERT_EQ(0, QuvMedia_audio_start_send(a));
    ASSERT_EQ(0, QuvMedia_audio_start_send(b));
    ASSERT_TRUE(WaitFor([&] {
      return toA.Count([](const Packet& p) { return !IsRtcp(p); }) >= 20 &&
             toB.Count([](const Packet& p) { return !IsRtcp(p); }) >= 20;
    }));
    const size_t at = std::min(WavSamples(heardByA), WavSamples(heardByB));
    ASSERT_TRUE(WaitFor([&] { return WavSamples(heardByA) >= at + kRate / 2 && WavSamples(heardByB) >= at + kRate / 2; }));
    const std::vector<int16_t> byA = WavTail(heardByA, kRate / 2), byB = WavTail(heardByB, kRate / 2);
    EXPECT_GT(MeanSquare(byA), 1e5);
    EXPECT_GT(MeanSquare(byB), 1e5);
    EXPECT_GT(ToneShare(byA, kRate, row.relayHz), 0.5);
    EXPECT_LT(ToneShare(byA, kRate, row.micHz), 0.05);
    EXPECT_GT(ToneShare(byB, kRate, row.micHz), 0.5);
    EXPECT_LT(ToneShare(byB, kRate, row.relayHz), 0.05);
    EXPECT_EQ(0, QuvMedia_audio_stop_send(a));
    EXPECT_EQ(0, QuvMedia_audio_stop_send(b));
    EXPECT_EQ(0, QuvMedia_stop_record_playout(a));
    EXPECT_EQ(0, QuvMedia_stop_record_playout(b));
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
  // The end packet goes three times back to back: the listener may have
  // the first of them only.
  auto ends = [&] { return listener.Count([](const Packet& p) { return p.pt() == 106 && (p.bytes[13] & 0x80) != 0; }); };
  ASSERT_TRUE(WaitFor([&] { return ends() >= 3; }));
  const auto e = events();
  for (const auto& p : e) {
    EXPECT_EQ(11, p.bytes[12]);          // '#': nothing was sent for 'A'
    EXPECT_EQ(10, p.bytes[13] & 0x3F);   // volume
  }
  EXPECT_TRUE((e.front().bytes[1] & 0x80) != 0);  // marker on the first
  const Packet& last = e.back();
  EXPECT_TRUE((last.bytes[13] & 0x80) != 0);
  EXPECT_EQ(1280, (last.bytes[14] << 8) | last.bytes[15]);  // 160 ms at 8 kHz

  // 200 ms of the '#' tone (941 Hz and 1477 Hz) in the speaker.
  ASSERT_TRUE(WaitFor([&] { return WavSamples(speaker_) >= before + kRate; }));
  EXPECT_EQ(3u, ends());  // and no more since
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

// What the application's PCM callback saw once the gain control had
// settled (from the 100th frame on).
struct PcmSeen {
  std::atomic<int> frames{0}, peak{0}, rate{0};
  std::atomic<bool> countsMatch{true};
};
PcmSeen g_pcm;
void OnPcm(int, const int16_t* samples, int bytes, int count, int rate, int channels) {
  if (bytes != 2 * count || channels != 1) g_pcm.countsMatch = false;
  g_pcm.rate = rate;
  if (g_pcm.frames++ < 100) return;
  int peak = 0;
  for (int i = 0; i < count; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  if (peak > g_pcm.peak) g_pcm.peak = peak;
}

// The PCM callback gets the microphone as the device gave it, in the send
// format (here the device's own 48 kHz), before the gain control; the far
// end hears what the gain control made of it: a 1 kHz tone peaking at 1638
// lifted towards -18 dBFS.
TEST_F(VoiceChannels, ThePcmCallbackGetsTheMicrophoneBeforeGainControl) {
  Plug(1000, 1638.0 / 32767);
  ASSERT_EQ(0, QuvMedia_set_AgcStatus(true, 2));
  uint16_t bRtp = 0, bRtcp = 0;
  int b = Receiver(&bRtp, &bRtcp);
  int a = Channel();
  const QuvMediaAudioCodec codec = Codec("opus", 48000);
  ASSERT_EQ(0, QuvMedia_set_send_codec_audio(a, &codec));
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(a, bRtp, "127.0.0.1", 0, bRtcp, "127.0.0.1"));
  ASSERT_EQ(0, QuvMedia_set_pcm_audio_data_cb(a, &OnPcm));
  const std::string farEnd = dir_ / "far.wav";
  ASSERT_EQ(0, QuvMedia_start_record_playout(b, farEnd.c_str()));
  ASSERT_EQ(0, QuvMedia_audio_start_send(a));
  ASSERT_TRUE(WaitFor([&] { return g_pcm.frames >= 200; }));
  const size_t at = WavSamples(farEnd);
  ASSERT_TRUE(WaitFor([&] { return WavSamples(farEnd) >= at + kRate / 2; }));
  EXPECT_EQ(0, QuvMedia_set_pcm_audio_data_cb(a, nullptr));
  EXPECT_EQ(0, QuvMedia_audio_stop_send(a));
  EXPECT_EQ(0, QuvMedia_stop_record_playout(b));
  EXPECT_TRUE(g_pcm.countsMatch);
  EXPECT_EQ(48000, g_pcm.rate.load());
  EXPECT_NEAR(1638, g_pcm.peak.load(), 16.4);
  const std::vector<int16_t> heard = WavTail(farEnd, kRate / 2);
  int peak = 0;
  for (int16_t v : heard) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 4000) << "the far end got the microphone without its gain control";
  EXPECT_GT(ToneShare(heard, kRate, 1000), 0.5);
  EXPECT_EQ(0, QuvMedia_delete_channel(&a, false));
  EXPECT_EQ(0, QuvMedia_delete_channel(&b, false));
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
    // A's RTCP goes to the relay's RTCP side, where B's feedback comes
    // to A from.
    EXPECT_EQ(0, QuvMedia_audio_set_send_destination(a, media.port(), "127.0.0.1", 0, feedback.port(), "127.0.0.1"));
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
