// The application's callbacks inside the channels, driven by real channels
// on 127.0.0.1: raw UDP sockets of the test inject packets (STUN, result
// texts, telephone events, RTP) and watch what the channels send (hooked
// payloads, key-frame requests); pictures come from a camera through a
// real encoder and decoder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "QuvMediaEngine.h"
#include "QuvMediaExport.h"
#include "UdpPeer.h"
#include "VideoSupport.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"
#include "webrtc/engine_errors.h"
#include "webrtc/video_engine.h"
#include "webrtc/voice_engine.h"

namespace {

using mediatest::HookLines;
using namespace udptest;
using namespace videotest;

// What the callbacks saw; they are plain functions, so the record is
// process-wide and reset by each test.
struct Stun {
  int channel;
  int length;
  // Held as an owned string, so the record does not depend on how long the callback's pointer
  // stays valid.
  std::string address;
  int port;
  int isRtcp;
  int isVideo;
};
struct Hooked {
  int channel;
  int length;
  // The tests expect 1 for a payload being sent and 0 for one that was received.
  int direction;
};
struct Picture {
  // The last two fields serve both picture kinds. For I420 they are the sizes of the luma plane
  // and of one chroma plane; for RGBA luma is -1 and chroma holds the row length in pixels.
  int channel, bytes, width, height, luma, chroma;
  std::vector<uint8_t> head;  // the first pixels
};

// The callbacks run while the test thread polls, so the mutex guards the vectors. hookOutput is
// atomic instead, because OnData reads it after it has released the lock.
struct Record {
  std::mutex lock;
  std::vector<Stun> stun;
  std::vector<std::vector<int>> conf;
  std::vector<std::pair<int, char>> dtmf;
  std::vector<std::vector<int>> participants;
  std::vector<Hooked> hooked;
  std::vector<int> timeouts, keyRequests, soundCards;
  std::vector<std::pair<int, int>> voeErrors;
  std::vector<Picture> localI420, localRgba, remoteI420;
  // A value of 0 or more is reported as the output length while the output buffer is left
  // unwritten.
  std::atomic<int> hookOutput{-1};  // -1: pass the payload on unchanged
};
Record& R() {
  static Record record;
  return record;
}
// Pass a vector of the Record, since the lock taken is the Record's. The mutex is not recursive,
// so calling this or Copy while holding it would deadlock.
template <class T>
size_t CountOf(std::vector<T>& v) {
  std::lock_guard<std::mutex> guard(R().lock);
  return v.size();
}
// Returns a snapshot made under the lock, so a test can loop over it or index it while callbacks
// keep appending to the original.
template <class T>
std::vector<T> Copy(std::vector<T>& v) {
  std::lock_guard<std::mutex> guard(R().lock);
  return v;
}

void OnStun(int channel, const unsigned char*, int length, const char* address, int port, int isRtcp, int isVideo) {
  std::lock_guard<std::mutex> guard(R().lock);
  R().stun.push_back({channel, length, address, port, isRtcp, isVideo});
}
void OnConf(int channel, int first, int second) {
  std::lock_guard<std::mutex> guard(R().lock);
  R().conf.push_back({channel, first, second});
}
void OnDtmf(int channel, char key) {
  std::lock_guard<std::mutex> guard(R().lock);
  R().dtmf.emplace_back(channel, key);
}
// Plays the application's payload hook in both directions. The inner block gives the lock back
// before the payload is copied, and hookOutput decides what the channel gets back.
void OnData(int channel, const unsigned char* payload, int length, unsigned char* out, int* outLength, int direction) {
  {
    std::lock_guard<std::mutex> guard(R().lock);
    R().hooked.push_back({channel, length, direction});
  }
  const int mode = R().hookOutput.load();
  if (mode < 0) {
    std::memcpy(out, payload, static_cast<size_t>(length));
    *outLength = length;
  } else {
    *outLength = mode;
  }
}
// A count of 0 records an empty vector, which still counts as a report; the participants test
// relies on that to see the "nobody" report.
void OnParticipants(int* list, int count) {
  std::lock_guard<std::mutex> guard(R().lock);
  R().participants.emplace_back(list, list + count);
}
void OnTimeout(int channel) {
  std::lock_guard<std::mutex> guard(R().lock);
  R().timeouts.push_back(channel);
}
void OnVoeError(int id, int code) {
  std::lock_guard<std::mutex> guard(R().lock);
  R().voeErrors.emplace_back(id, code);
}
void OnKeyRequest(int channel) {
  std::lock_guard<std::mutex> guard(R().lock);
  R().keyRequests.push_back(channel);
}
void OnSoundCard(int kind) {
  std::lock_guard<std::mutex> guard(R().lock);
  R().soundCards.push_back(kind);
}
// Stores the sizes and a four-byte sample rather than the whole picture. A negative luma marks
// RGBA, which has four bytes per pixel; I420 has one luma byte per pixel.
void Keep(std::vector<Picture>& into, int channel, const unsigned char* picture, int bytes, int width, int height,
          int luma, int chroma) {
  std::lock_guard<std::mutex> guard(R().lock);
  // Bounds the memory of a long run. Further pictures are ignored, so the count of a list stops at
  // 50.
  if (into.size() >= 50) return;
  Picture p{channel, bytes, width, height, luma, chroma, {}};
  const int row = width / 8;  // the middle of the first bar, on the middle row
  // For 641x481, row is 80 and the middle row is 240, so the pixel index is 240 * 641 + 80 =
  // 153920. That is the byte offset in the luma plane, and times 4, 615680, in RGBA. It takes rows
  // to be packed without padding.
  const size_t at = (static_cast<size_t>(height / 2) * width + row) * (luma < 0 ? 4 : 1);
  // Four luma samples for I420, or the R, G, B and A of a single pixel for RGBA.
  p.head.assign(picture + at, picture + at + 4);
  into.push_back(std::move(p));
}
void OnLocalI420(int channel, const unsigned char* picture, int bytes, int width, int height, int luma, int chroma) {
  Keep(R().localI420, channel, picture, bytes, width, height, luma, chroma);
}
void OnRemoteI420(int channel, const unsigned char* picture, int bytes, int width, int height, int luma, int chroma) {
  Keep(R().remoteI420, channel, picture, bytes, width, height, luma, chroma);
}
void OnLocalRgba(int channel, const unsigned char* picture, int bytes, int width, int height, int rowPixels) {
  // The -1 in place of the luma size makes Keep use four bytes per pixel, and rowPixels lands in
  // the chroma field.
  Keep(R().localRgba, channel, picture, bytes, width, height, -1, rowPixels);
}

// An RTP packet of `size` bytes.
std::vector<uint8_t> Rtp(uint8_t pt, uint16_t seq, uint32_t ts, uint32_t ssrc, size_t size, uint8_t first = 0x80) {
  // The header writes below fill bytes 0 to 11 unchecked, so size must be at least 12. What lies
  // behind them stays 0x55 filler.
  std::vector<uint8_t> p(size, 0x55);
  p[0] = first;
  // The whole byte is taken from pt, so a caller can set the marker bit by or-ing in 0x80.
  p[1] = pt;
  p[2] = static_cast<uint8_t>(seq >> 8);
  p[3] = static_cast<uint8_t>(seq);
  for (int i = 0; i < 4; ++i) {
    // Network byte order: i = 0 shifts by 24 and stores the highest byte first.
    p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
    p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  }
  return p;
}

// 32 bytes, the first 0x00 and 12 in bytes 2-3: a STUN message.
std::vector<uint8_t> StunPacket(uint8_t first) {
  std::vector<uint8_t> p(32, 0x11);
  // This byte alone decides the path in the tests: 0x00 makes the packet STUN, 0x80 makes the same
  // bytes RTP version 2.
  p[0] = first;
  p[1] = 0x01;
  p[2] = 0;
  p[3] = 12;
  return p;
}

std::vector<uint8_t> WithText(std::vector<uint8_t> packet, const std::string& text) {
  // Cuts the packet to its fixed header, so the text starts at byte 12 whatever payload was there
  // before.
  packet.resize(12);
  packet.insert(packet.end(), text.begin(), text.end());
  return packet;
}

// Whether a compound RTCP packet holds a PLI.
bool HasPli(const Packet& p) {
  const auto& b = p.bytes;
  // Walks the packets of the compound. The length field counts 32-bit words less one, so a field
  // of 2 advances (2 + 1) * 4 = 12 bytes. Each step is at least 4 bytes, so the loop ends, and the
  // bound keeps the four header reads inside the buffer.
  for (size_t at = 0; at + 4 <= b.size();) {
    // Packet type 206 is payload-specific feedback, and format 1 in the low five bits of the first
    // byte is the picture loss indication.
    if (b[at + 1] == 206 && (b[at] & 0x1F) == 1) return true;
    at += (static_cast<size_t>((b[at + 2] << 8) | b[at + 3]) + 1) * 4;
  }
  return false;
}

class ChannelCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine is reset before the record is cleared; in the other order, channels left running
    // could still add entries to the fresh record.
    mediatest::ResetEngine();
    {
      std::lock_guard<std::mutex> guard(R().lock);
      R().stun.clear();
      R().conf.clear();
      R().dtmf.clear();
      R().participants.clear();
      R().hooked.clear();
      R().timeouts.clear();
      R().keyRequests.clear();
      R().soundCards.clear();
      R().voeErrors.clear();
      R().localI420.clear();
      R().localRgba.clear();
      R().remoteI420.clear();
    }
    R().hookOutput = -1;
    devices::Camera camera;
    camera.name = "Pattern";
    camera.uniqueId = "cam-pattern";
    // Both sides are odd on purpose of the plane sizes checked in the picture test, where half a
    // side has to be rounded up.
    camera.modes = {{641, 481, 15}};
    devices::SetCameras({camera});
    devices::AudioDevice mic;
    mic.name = "Tone";
    mic.guid = "mic-tone";
    mic.toneHz = 1000;
    devices::AudioDevice speaker;
    speaker.name = "Null";
    speaker.guid = "spk-null";
    devices::SetMicrophones({mic});
    devices::SetSpeakers({speaker});
    // Seen depends on this hook to get its lines. A failure here is fatal for SetUp, so the test
    // body does not run without a trace.
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
  }
  void TearDown() override {
    QuvMedia_un_trace();
    mediatest::ResetEngine();
    devices::SetCameras({});
    devices::SetMicrophones({});
    devices::SetSpeakers({});
  }
  // Counts over the lines gathered since the test began, not just the new ones. That makes it
  // usable inside WaitFor, and a second occurrence of a message is awaited with 2, not 1.
  size_t Seen(const std::string& part) {
    const auto lines = HookLines::Take();
    kept_.insert(kept_.end(), lines.begin(), lines.end());
    return HookLines::Count(kept_, part);
  }
  // The tests use this counter in two ways: as proof that a packet did or did not reach the RTP
  // path, and as the point to wait for before the next step.
  uint64_t VoiceReceived(int channel) {
    quvmedia::Part<vantor_rtc::VoERTP_RTCP> rtp(quvmedia::Voe());
    vantor_rtc::ChannelStatistics s;
    rtp->GetChannelStatistics(channel, s);
    return s.rtpPacketsReceived;
  }
  // A voice channel that receives on two fresh ports.
  int VoiceReceiver(uint16_t* rtp, uint16_t* rtcp) {
    int ch = -1;
    // EXPECT is used here and in VideoReceiver because the ASSERT macros return without a value
    // and so do not compile in a function that returns the channel.
    EXPECT_EQ(0, QuvMedia_audio_create_channel(&ch, false));
    *rtp = FreePort();
    *rtcp = FreePort();
    EXPECT_EQ(0, QuvMedia_set_local_receiver(ch, *rtp, *rtcp, false));
    EXPECT_EQ(0, QuvMedia_audio_start_receive(ch));
    return ch;
  }
  int VideoReceiver(uint16_t* rtp, uint16_t* rtcp) {
    int ch = -1;
    EXPECT_EQ(0, QuvMedia_audio_create_channel(&ch, true));
    *rtp = FreePort();
    *rtcp = FreePort();
    EXPECT_EQ(0, QuvMedia_video_set_local_receiver(ch, *rtp, *rtcp, false));
    // The loop below indexes this array up to the count the library reports, so that count must
    // not exceed 8.
    QuvMediaVideoCodec list[8] = {};
    EXPECT_EQ(0, QuvMedia_get_supported_codecs_video(list));
    for (int i = 0; i < QuvMedia_num_of_supported_codecs_video(); ++i) {
      // Registering the whole list lets the channel take any of the supported codecs, so a test
      // need not agree on one with the sender first.
      EXPECT_EQ(0, QuvMedia_set_receive_codec_video(ch, &list[i]));
    }
    EXPECT_EQ(0, QuvMedia_video_start_receive(ch));
    return ch;
  }
  // As a member it outlives TearDown, so the directory is still there when the trace writing into
  // it is closed.
  qortest::TempDir dir_;
  std::vector<std::string> kept_;
};

TEST_F(ChannelCallbacks, StunAndResultTextsStopWhereTheyAreMeantTo) {
  ASSERT_EQ(0, QuvMedia_init_audio());
  ASSERT_EQ(0, QuvMedia_init_video());
  uint16_t vRtp = 0, vRtcp = 0, wRtp = 0, wRtcp = 0;
  const int voice = VoiceReceiver(&vRtp, &vRtcp);
  const int video = VideoReceiver(&wRtp, &wRtcp);
  ASSERT_EQ(0, QuvMedia_set_stun_cb(voice, &OnStun));
  ASSERT_EQ(0, QuvMedia_set_stun_cb_video(video, &OnStun));
  ASSERT_EQ(0, QuvMedia_set_video_conf_cb(video, &OnConf));
  // Set so that the test can show which packets get as far as the hook: result texts must not,
  // malformed ones must.
  ASSERT_EQ(0, QuvMedia_set_video_data_cb(video, &OnData));
  Peer peer;

  struct Case {
    uint16_t port;
    int isRtcp, isVideo, channel;
  };
  // Each channel kind is tried on both its RTP and its RTCP port, since the callback has to tell
  // all four apart by its last two arguments.
  const Case cases[] = {{vRtp, 0, 0, voice}, {vRtcp, 1, 0, voice}, {wRtp, 0, 1, video}, {wRtcp, 1, 1, video}};
  for (const Case& c : cases) {
    peer.Send(c.port, StunPacket(0x00));
    // The pointer difference is the index of the case, so the second case waits for 2 records.
    // Sending one packet at a time makes back() the answer to this very packet.
    ASSERT_TRUE(WaitFor([&] { return CountOf(R().stun) == static_cast<size_t>(&c - cases + 1); }));
    const Stun got = Copy(R().stun).back();
    EXPECT_EQ(c.channel, got.channel);
    EXPECT_EQ(32, got.length);
    EXPECT_EQ("127.0.0.1", got.address);
    EXPECT_EQ(peer.port(), got.port);
    EXPECT_EQ(c.isRtcp, got.isRtcp);
    EXPECT_EQ(c.isVideo, got.isVideo);
  }
  // A STUN packet went no further: the voice channel counted no RTP.
  EXPECT_EQ(0u, VoiceReceived(voice));
  // The same bytes as RTP version 2 take the RTP path.
  peer.Send(vRtp, StunPacket(0x80));
  ASSERT_TRUE(WaitFor([&] { return VoiceReceived(voice) == 1; }));
  // Still the four from the loop: the 0x80 packet was counted as RTP and did not reach the STUN
  // callback.
  EXPECT_EQ(4u, CountOf(R().stun));

  // Result texts from byte 12, in any case; the video hook sees only what
  // goes on.
  peer.Send(wRtp, WithText(Rtp(96, 1, 1, 9, 12), "[RESULT:3,x:5]"));
  peer.Send(wRtcp, WithText(Rtp(96, 2, 1, 9, 12), "[result:-7,label:12]"));
  ASSERT_TRUE(WaitFor([&] { return CountOf(R().conf) == 2; }));
  // The numbers are those behind the first and the second colon. The label between them does not
  // matter: "x" gives 3 and 5 here, "label" gives -7 and 12 below.
  EXPECT_EQ((std::vector<int>{video, 3, 5}), Copy(R().conf)[0]);
  EXPECT_EQ((std::vector<int>{video, -7, 12}), Copy(R().conf)[1]);
  EXPECT_EQ(0u, CountOf(R().hooked));
  // Without its ",", second ":" or "]" it is no result text and goes on.
  for (const char* text : {"[result:3", "[result:3,x5]", "[result:3,x:5"}) {
    // Taken afresh for each text, so the wait ends on this packet's own hook call.
    const size_t before = CountOf(R().hooked);
    peer.Send(wRtp, WithText(Rtp(96, 3, 1, 9, 12), text));
    ASSERT_TRUE(WaitFor([&] { return CountOf(R().hooked) == before + 1; })) << text;
    // The hook gets the payload without the 12-byte header: "[result:3" is reported as 9 bytes.
    EXPECT_EQ(static_cast<int>(std::strlen(text)), Copy(R().hooked).back().length);
    EXPECT_EQ(0, Copy(R().hooked).back().direction);
  }
  EXPECT_EQ(2u, CountOf(R().conf));
}

TEST_F(ChannelCallbacks, TelephoneEventsGiveOneKeyPerEvent) {
  ASSERT_EQ(0, QuvMedia_init_audio());
  uint16_t rtp = 0, rtcp = 0;
  const int ch = VoiceReceiver(&rtp, &rtcp);
  ASSERT_EQ(0, QuvMedia_set_recv_telephone_event_payload_type(ch, 101));
  ASSERT_EQ(0, QuvMedia_set_dtmf_cb(ch, &OnDtmf));
  Peer peer;
  uint16_t seq = 100;
  auto event = [&](int code, uint32_t ts) {
    // Twelve header bytes and a four-byte event. The sequence number moves on with every packet,
    // so repeats are not duplicates on the network level; the timestamp alone tells whether the
    // event is new.
    std::vector<uint8_t> p = Rtp(101, seq++, ts, 0x4444, 16);
    p[12] = static_cast<uint8_t>(code);
    p[13] = 10;
    // The duration is the 16-bit value 0x00A0, 160 timestamp units.
    p[14] = 0;
    p[15] = 160;
    peer.Send(rtp, p);
  };
  // One event repeats its timestamp: one key.
  for (int i = 0; i < 3; ++i) event(11, 8000);
  // Codes 12 to 18, each a new event; 18 gives nothing, the 1 after it
  // shows that it was passed.
  uint32_t ts = 9000;
  // Code 12 goes out at 9800 and code 18 at 14600, each 800 later than the one before, so none is
  // taken for a repeat.
  for (int code = 12; code <= 18; ++code) event(code, ts += 800);
  event(1, ts += 800);
  // Eight keys: one for the three packets of code 11, six for codes 12 to 17, and one for code 1.
  ASSERT_TRUE(WaitFor([&] { return CountOf(R().dtmf) >= 8; }));
  event(1, ts);  // the same event again: nothing
  // A new event after the repeat. Once its key has arrived as the ninth, a key for the repeat
  // would already show up in the string.
  event(5, ts + 800);
  ASSERT_TRUE(WaitFor([&] { return CountOf(R().dtmf) >= 9; }));
  std::string keys;
  for (const auto& d : Copy(R().dtmf)) {
    EXPECT_EQ(ch, d.first);
    keys.push_back(d.second);
  }
  // Code 17 is delivered as a zero character. It is built with the counted constructor because a
  // zero inside the literal would end the string there.
  EXPECT_EQ(std::string("#ABCDF") + std::string(1, '\0') + "15", keys);
}

// A PCMU packet whose header names the contributing sources `csrcs`.
std::vector<uint8_t> Mixed(uint16_t seq, const std::vector<uint32_t>& csrcs) {
  // The low four bits of the first byte carry the number of sources, so at most 15 fit. Two
  // sources give 0x82 and 12 + 8 + 160 = 180 bytes. The timestamp grows by 160 per packet, 20 ms
  // at 8 kHz.
  std::vector<uint8_t> p = Rtp(0, seq, seq * 160u, 0x4242, 12 + 4 * csrcs.size() + 160, 0x80 | csrcs.size());
  for (size_t i = 0; i < csrcs.size(); ++i) {
    for (int b = 0; b < 4; ++b) p[12 + 4 * i + b] = static_cast<uint8_t>(csrcs[i] >> (24 - 8 * b));
  }
  return p;
}

TEST_F(ChannelCallbacks, ConferenceParticipantsAreTheContributingSourcesOfEachInterval) {
  ASSERT_EQ(0, QuvMedia_init_audio());
  uint16_t rtp = 0, rtcp = 0;
  const int ch = VoiceReceiver(&rtp, &rtcp);
  ASSERT_EQ(0, QuvMedia_setQuvMedia_ConferenceParticipantCallback(ch, &OnParticipants));
  // Without an interval the sources gather and nothing is reported.
  Peer peer;
  // The first value has its top bit set and turns negative as an int, which checks that the
  // callback passes the full 32 bits on.
  const uint32_t a = 0x80000040, b = 0x1234, c = 0x5678;
  peer.Send(rtp, Mixed(1, {a, b}));
  peer.Send(rtp, Mixed(2, {b, c}));
  peer.Send(rtp, Mixed(3, {}));
  // A list longer than the packet is no RTP at all.
  peer.Send(rtp, Rtp(0, 4, 640, 0x4242, 40, 0x8F));
  // Sequence number 4 again, this time well formed. The packet before it claimed 15 sources, 12 +
  // 15 * 4 = 72 bytes in a packet of 40, so five packets are sent and four are counted.
  peer.Send(rtp, Mixed(4, {}));
  ASSERT_TRUE(WaitFor([&] { return VoiceReceived(ch) == 4; }));
  EXPECT_EQ(0u, CountOf(R().participants));

  // The interval set before the callback is kept when the callback is set
  // again; the first report names each source once, in order of arrival.
  ASSERT_EQ(0, QuvMedia_setQuvMedia_ConferenceParticipantCallbackTimeInterVal(ch, 20));
  ASSERT_EQ(0, QuvMedia_setQuvMedia_ConferenceParticipantCallback(ch, &OnParticipants));
  ASSERT_TRUE(WaitFor([&] { return CountOf(R().participants) >= 2; }));
  // The packets named {a, b} and {b, c}; b is listed once, at its first place.
  EXPECT_EQ((std::vector<int>{static_cast<int>(a), static_cast<int>(b), static_cast<int>(c)}),
            Copy(R().participants)[0]);
  // Then nobody, once: packets without sources report nothing more.
  EXPECT_TRUE(Copy(R().participants)[1].empty());
  peer.Send(rtp, Mixed(5, {}));
  // Waits until the packet without sources has been counted. The third report then being {c} shows
  // that it caused no further empty one.
  ASSERT_TRUE(WaitFor([&] { return VoiceReceived(ch) == 5; }));
  peer.Send(rtp, Mixed(6, {c}));
  ASSERT_TRUE(WaitFor([&] { return CountOf(R().participants) >= 3; }));
  EXPECT_EQ((std::vector<int>{static_cast<int>(c)}), Copy(R().participants)[2]);
}

TEST_F(ChannelCallbacks, VoiceDataHooksSeeEachPacketBehindItsHeader) {
  ASSERT_EQ(0, QuvMedia_init_audio());
  Peer listener;
  int sender = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&sender, false));
  ASSERT_EQ(0, QuvMedia_set_local_receiver(sender, FreePort(), FreePort(), false));
  ASSERT_EQ(0, QuvMedia_audio_set_send_destination(sender, listener.port(), "127.0.0.1", 0, FreePort(), "127.0.0.1"));
  ASSERT_EQ(0, QuvMedia_set_audio_data_cb(sender, &OnData));
  // A hook that produces nothing: the channel sends bare 12-byte headers.
  R().hookOutput = 0;
  // Sending starts after the hook and its output length are set, so even the first packet goes out
  // without a payload.
  ASSERT_EQ(0, QuvMedia_audio_start_send(sender));
  // RTCP packet types lie in 192 to 223 in the second byte, a range that RTP avoids when both
  // share a port. Anything outside it counts as RTP here.
  auto isRtp = [](const Packet& p) { return p.bytes.size() >= 12 && (p.bytes[1] < 192 || p.bytes[1] > 223); };
  ASSERT_TRUE(WaitFor([&] { return listener.Count(isRtp) >= 5; }));
  // Stopped before the record is cleared further down, so the sender's hook calls do not mix with
  // those of the receiver.
  EXPECT_EQ(0, QuvMedia_audio_stop_send(sender));
  for (const Packet& p : listener.Packets()) {
    if (isRtp(p)) EXPECT_EQ(12u, p.bytes.size());
  }
  for (const Hooked& h : Copy(R().hooked)) {
    EXPECT_EQ(1, h.direction);
    // The hook was given a real payload, so the bare headers on the wire come from its output
    // length of 0.
    EXPECT_GT(h.length, 0);
  }

  uint16_t rtp = 0, rtcp = 0;
  const int receiver = VoiceReceiver(&rtp, &rtcp);
  ASSERT_EQ(0, QuvMedia_set_audio_data_cb(receiver, &OnData));
  {
    std::lock_guard<std::mutex> guard(R().lock);
    R().hooked.clear();
  }
  Peer peer;
  // A bare header skips the hook; a bare output is processed as RTP.
  peer.Send(rtp, Rtp(0, 1, 160, 0x77, 12));
  peer.Send(rtp, Rtp(0, 2, 320, 0x77, 40));
  ASSERT_TRUE(WaitFor([&] { return VoiceReceived(receiver) == 2; }));
  // Two packets were counted but one reached the hook: the 12-byte packet has no payload to show.
  ASSERT_EQ(1u, CountOf(R().hooked));
  // 40 bytes less the 12-byte header.
  EXPECT_EQ(28, Copy(R().hooked)[0].length);
  EXPECT_EQ(0, Copy(R().hooked)[0].direction);
  // An output longer than the buffer drops the packet.
  R().hookOutput = 2000;
  peer.Send(rtp, Rtp(0, 3, 480, 0x77, 40));
  // The dropped packet moves no counter, so the trace line is what the test can wait for. It must
  // be seen before hookOutput changes, or the packet could be handled with the new value.
  ASSERT_TRUE(WaitFor([&] { return Seen("data callback output length 2000 outside 0 to 721") == 1; }));
  R().hookOutput = 0;
  peer.Send(rtp, Rtp(0, 4, 640, 0x77, 40));
  // Packets 1, 2 and 4; packet 3 is missing from the count.
  ASSERT_TRUE(WaitFor([&] { return VoiceReceived(receiver) == 3; }));
}

TEST_F(ChannelCallbacks, PacketTimeoutOnlyWhileTheChannelReceivesOrPlays) {
  ASSERT_EQ(0, QuvMedia_init_audio());
  uint16_t rtp = 0, rtcp = 0;
  const int ch = VoiceReceiver(&rtp, &rtcp);
  // The 77 is the caller's own id and comes back as the first argument of OnVoeError.
  ASSERT_EQ(0, QuvMedia_set_voe_cb(77, &OnVoeError));
  ASSERT_EQ(0, QuvMedia_set_media_packet_timeout_cb(ch, &OnTimeout));
  ASSERT_EQ(0, QuvMedia_set_packet_timeout_noti(ch, 1));
  Peer peer;
  peer.Send(rtp, Rtp(0, 1, 160, 0x77, 40));
  ASSERT_TRUE(WaitFor([&] { return CountOf(R().timeouts) == 1; }));
  ASSERT_TRUE(WaitFor([&] { return CountOf(R().voeErrors) == 1; }));
  EXPECT_EQ(ch, Copy(R().timeouts)[0]);
  EXPECT_EQ(std::make_pair(77, vantor_rtc::kVoeReceivePacketTimeout), Copy(R().voeErrors)[0]);
  EXPECT_EQ(1u, Seen("Channel::OnPacketTimeout() voice receive packet timeout channelId"));

  // Packets again, then the channel stops receiving: the time-out is still
  // seen, but nobody hears of it.
  peer.Send(rtp, Rtp(0, 2, 320, 0x77, 40));
  // The packet has to be counted before the channel stops, or the stop could overtake it and there
  // would be no second time-out to observe.
  ASSERT_TRUE(WaitFor([&] { return VoiceReceived(ch) == 2; }));
  ASSERT_EQ(0, QuvMedia_audio_stop_receive(ch));
  // Seen adds up, so 2 means the line of the first time-out plus that of the second.
  ASSERT_TRUE(WaitFor([&] { return Seen("Channel::OnPacketTimeout(id=") == 2; }));
  EXPECT_EQ(1u, CountOf(R().timeouts));
  EXPECT_EQ(1u, CountOf(R().voeErrors));
}

TEST_F(ChannelCallbacks, KeyFrameRequestsGoOutAsRtcpOrToTheCallback) {
  ASSERT_EQ(0, QuvMedia_init_video());
  Peer feedback, peer;
  uint16_t rtp = 0, rtcp = 0;
  const int ch = VideoReceiver(&rtp, &rtcp);
  // RTP and RTCP get the same destination port, so feedback sees the channel's RTCP on its single
  // socket.
  ASSERT_EQ(0, QuvMedia_video_set_send_destination(ch, "127.0.0.1", feedback.port(), "127.0.0.1", feedback.port()));
  // Delta frames only: the decoder keeps asking for a key frame.
  uint16_t seq = 1;
  auto delta = [&] {
    // The marker bit is set along with payload type 120, so each packet ends its own frame.
    // Timestamps advance by 3000, one frame at 30 per second on the 90 kHz video clock.
    std::vector<uint8_t> p = Rtp(0x80 | 120, seq, seq * 3000u, 0x99, 40);
    // In VP8 terms, 0x10 is the payload descriptor of a packet that starts a partition, and the
    // set low bit of the next byte marks the frame as not a key frame.
    p[12] = 0x10;
    p[13] = 0x01;
    peer.Send(rtp, p);
    ++seq;
  };
  // The first round sends requests as RTCP, the second hands them to the callback. Both use one
  // running channel, so the switch between them is tested too.
  for (int round = 0; round < 2; ++round) {
    const bool flag = round == 0;
    ASSERT_EQ(0, QuvMedia_set_key_frame_request_cb(ch, flag, &OnKeyRequest));
    feedback.Clear();
    const size_t calls = CountOf(R().keyRequests);
    ASSERT_TRUE(WaitFor([&] {
      // A new delta frame goes out at every poll, which gives the decoder a reason to ask again
      // for as long as the test waits.
      delta();
      return flag ? feedback.Count(HasPli) >= 2 : CountOf(R().keyRequests) >= calls + 2;
    })) << flag;
    if (flag) {
      EXPECT_EQ(calls, CountOf(R().keyRequests));
    } else {
      for (int k : Copy(R().keyRequests)) EXPECT_EQ(ch, k);
      // Requests in flight before the switch are through by now.
      feedback.Clear();
      const size_t now = CountOf(R().keyRequests);
      // Two further callbacks show that requests are still being made, so the absence of a PLI
      // afterwards means something.
      ASSERT_TRUE(WaitFor([&] {
        delta();
        return CountOf(R().keyRequests) >= now + 2;
      }));
      EXPECT_EQ(0u, feedback.Count(HasPli));
    }
  }
  // One line, from the first round; the second round sets the flag to false.
  EXPECT_EQ(1u, Seen("vantor_rtc::ViEChannel::SetRequestKeyFrameCb,_isVideoConf:1, channel:"));
}

TEST_F(ChannelCallbacks, PicturesOfTheEncoderAndTheDecoder) {
  ASSERT_EQ(0, QuvMedia_init_video());
  uint16_t rtp = 0, rtcp = 0;
  const int b = VideoReceiver(&rtp, &rtcp);
  int a = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&a, true));
  ASSERT_EQ(0, QuvMedia_video_set_local_receiver(a, FreePort(), FreePort(), false));
  ASSERT_EQ(0, QuvMedia_video_set_send_destination(a, "127.0.0.1", rtp, "127.0.0.1", rtcp));
  // The kit's own send codec keeps the odd size.
  {
    quvmedia::Part<vantor_rtc::ViECodec> codec(quvmedia::Vie());
    vantor_rtc::VideoCodec vp8;
    ASSERT_EQ(0, codec->GetCodec(0, vp8));
    // Set on the engine's codec directly, after GetCodec has filled in the remaining fields.
    vp8.width = 641;
    vp8.height = 481;
    ASSERT_EQ(0, codec->SetSendCodec(a, vp8));
  }
  ASSERT_EQ(0, QuvMedia_set_i420_framecallback(a, &OnLocalI420));
  ASSERT_EQ(0, QuvMedia_set_local_rgba_frame_callback(a, &OnLocalRgba));
  // Registering again also answers 0 but leaves the trace line checked next. A count of 1 shows
  // that the first registration did not log it.
  ASSERT_EQ(0, QuvMedia_set_local_rgba_frame_callback(a, &OnLocalRgba));
  EXPECT_EQ(1u, Seen("rgba callback already set, instance: "));
  ASSERT_EQ(0, QuvMedia_set_remote_i420_framecallback(b, &OnRemoteI420));
  EXPECT_EQ(1u, Seen("ends with video channelid "));
  int capture = -1;
  ASSERT_EQ(0, QuvMedia_allocate_capture_device("cam-pattern", 11, &capture));
  ASSERT_EQ(0, QuvMedia_start_capture(capture, 641, 481, 15));
  ASSERT_EQ(0, QuvMedia_connect_capture_device(capture, a));
  ASSERT_EQ(0, QuvMedia_video_start_send(a));
  ASSERT_TRUE(WaitFor([&] { return CountOf(R().remoteI420) >= 3 && CountOf(R().localRgba) >= 3; }));

  for (auto* list : {&R().localI420, &R().remoteI420}) {
    for (const Picture& p : Copy(*list)) {
      EXPECT_EQ(641, p.width);
      EXPECT_EQ(481, p.height);
      // 641 * 481 luma bytes. Each chroma plane has its sides rounded up, 321 * 241 = 77361, and
      // there are two of them in the total.
      EXPECT_EQ(308321, p.luma);
      EXPECT_EQ(77361, p.chroma);
      EXPECT_EQ(308321 + 2 * 77361, p.bytes);
    }
  }
  EXPECT_EQ(a, Copy(R().localI420)[0].channel);
  EXPECT_EQ(b, Copy(R().remoteI420)[0].channel);
  for (const Picture& p : Copy(R().localRgba)) {
    EXPECT_EQ(641 * 481 * 4, p.bytes);
    EXPECT_EQ(641, p.chroma);  // the row length in pixels
    // R, G, B, A of the first (red) bar.
    const uint32_t rgb = (uint32_t{p.head[0]} << 16) | (p.head[1] << 8) | p.head[2];
    // The pixel packed as 0xRRGGBB must fall into bar 0, the one Keep samples at an eighth of the
    // width.
    EXPECT_EQ(0, Bar(rgb)) << std::hex << rgb;
    EXPECT_EQ(255, p.head[3]);
  }

  // A null callback is kept and stops delivery.
  EXPECT_EQ(0, QuvMedia_set_local_rgba_frame_callback(a, nullptr));
  EXPECT_EQ(1u, Seen("Error, rgba frame callback is null."));
  // Counted after the null callback is in place, so pictures delivered up to then do not disturb
  // the comparison.
  const size_t rgba = CountOf(R().localRgba);
  const size_t i420 = CountOf(R().localI420);
  // Three more I420 pictures show that the encoder is still running, so the unchanged RGBA count
  // is due to the null callback.
  ASSERT_TRUE(WaitFor([&] { return CountOf(R().localI420) >= i420 + 3; }));
  EXPECT_EQ(rgba, CountOf(R().localRgba));

  // A receive-only channel has no encoder of its own.
  quvmedia::Part<vantor_rtc::ViEBase> base(quvmedia::Vie());
  quvmedia::Part<vantor_rtc::ViECodec> codec(quvmedia::Vie());
  int receiveOnly = -1;
  ASSERT_EQ(0, base->CreateReceiveChannel(receiveOnly, b));
  EXPECT_EQ(-1, QuvMedia_set_local_rgba_frame_callback(receiveOnly, &OnLocalRgba));
  EXPECT_EQ(vantor_rtc::kViECodecReceiveOnlyChannel, codec->LastError());
  EXPECT_EQ(-1, QuvMedia_set_i420_framecallback(receiveOnly, &OnLocalI420));
  EXPECT_EQ(1u, Seen("vantor_rtc::ViECodecImpl::AddI420FrameCallback Receive only channel."));
  // An unknown channel also answers -1, but through another path with its own trace line.
  EXPECT_EQ(-1, QuvMedia_set_i420_framecallback(99, &OnLocalI420));
  EXPECT_EQ(1u, Seen("Error, vie_encoder is null."));
  EXPECT_EQ(0, QuvMedia_video_stop_send(a));
  EXPECT_EQ(0, QuvMedia_stop_capture(capture));
}

TEST_F(ChannelCallbacks, SetterCodesOfTheEngines) {
  // Before their engines.
  EXPECT_EQ(-998, QuvMedia_set_dtmf_cb(0, &OnDtmf));
  EXPECT_EQ(-998, QuvMedia_set_i420_framecallback(0, &OnLocalI420));
  EXPECT_EQ(-998, QuvMedia_set_local_rgba_frame_callback(0, &OnLocalRgba));
  EXPECT_EQ(-998, QuvMedia_set_soundcard_on_cb(&OnSoundCard));
  ASSERT_EQ(0, QuvMedia_init_audio());
  ASSERT_EQ(0, QuvMedia_init_video());
  quvmedia::Part<vantor_rtc::VoEBase> voe(quvmedia::Voe());
  quvmedia::Part<vantor_rtc::ViENetwork> network(quvmedia::Vie());
  quvmedia::Part<vantor_rtc::ViECodec> codec(quvmedia::Vie());
  // Unknown channels: logged engine failures, and 0 from the marked group.
  EXPECT_EQ(0, QuvMedia_set_pcm_audio_data_cb(5, nullptr));
  // The setter answered 0, so the failure shows only in the engine's last error and in the trace.
  EXPECT_EQ(vantor_rtc::kVoeChannelNotValid, voe->LastError());
  EXPECT_EQ(1u, Seen("SetPCMAudioDataCallBack() failed to locate channel"));
  EXPECT_EQ(0, QuvMedia_set_media_packet_timeout_cb(5, nullptr));
  EXPECT_EQ(1u, Seen("SetMediaTimeoutCb() failed to locate channel"));
  EXPECT_EQ(0, QuvMedia_set_stun_cb_video(5, &OnStun));
  EXPECT_EQ(vantor_rtc::kViENetworkInvalidChannel, network->LastError());
  EXPECT_EQ(1u, Seen("vantor_rtc::ViENetworkImpl::setStunCb Channel doesn't exist"));
  EXPECT_EQ(0, QuvMedia_set_key_frame_request_cb(5, false, &OnKeyRequest));
  EXPECT_EQ(vantor_rtc::kViECodecChannelDoesNotExist, codec->LastError());
  // Unlike the setters around it, this one passes the failure on to the caller.
  EXPECT_EQ(-1, QuvMedia_set_remote_i420_framecallback(5, &OnRemoteI420));
  EXPECT_EQ(0, QuvMedia_set_soundcard_on_cb(&OnSoundCard));
  EXPECT_EQ(1u, Seen("vantor_rtc::VoEBaseImpl::RegisterSoundCardOnCb"));
  // The desktop-share setters answer 0; the engine keeps its failure.
  quvmedia::Part<vantor_rtc::ViEBase> vie(quvmedia::Vie());
  EXPECT_EQ(0, QuvMedia_set_desktop_share_err_code_cb(8208, 0, nullptr));
  EXPECT_EQ(vantor_rtc::kViEDesktopShareCaptureDoesNotExist, vie->LastError());
  EXPECT_EQ(0, QuvMedia_set_desktop_share_window_change_cb(8208, 0, nullptr));
  // One line from each of the two setters above, for a capture device that was never allocated.
  EXPECT_EQ(2u, Seen("Capture device 8208 doesn't exist"));
  // A voice engine that is not initialised.
  vantor_rtc::VoiceEngine* bare = vantor_rtc::VoiceEngine::Create();
  {
    // The inner block ends the hold on the engine's interface before the engine is deleted.
    quvmedia::Part<vantor_rtc::VoEBase> b(bare);
    EXPECT_EQ(-1, b->SetDtmfCb(0, &OnDtmf));
    EXPECT_EQ(vantor_rtc::kVoeNotInitialised, b->LastError());
  }
  vantor_rtc::VoiceEngine::Delete(bare);
}

TEST_F(ChannelCallbacks, ASpeakerThatAppearsLaterIsReportedOnce) {
  devices::AudioDevice broken;
  broken.name = "Broken";
  broken.guid = "spk-broken";
  broken.failsToOpen = true;
  devices::SetSpeakers({broken});
  ASSERT_EQ(0, QuvMedia_init_audio());
  ASSERT_EQ(0, QuvMedia_set_soundcard_on_cb(&OnSoundCard));
  int ch = -1;
  ASSERT_EQ(0, QuvMedia_audio_create_channel(&ch, false));
  // The result is left unchecked, since the one speaker present cannot be opened at this point;
  // the call is there to make the channel want playout.
  QuvMedia_audio_start_playout(ch);
  devices::AudioDevice speaker;
  speaker.name = "Speaker";
  speaker.guid = "spk-ok";
  // Replaces the broken speaker while the engine runs, which is the event the callback is to
  // report.
  devices::SetSpeakers({speaker});
  ASSERT_TRUE(WaitFor([&] { return Seen("sta insert play out device") == 1; }));
  // One entry of kind 0, for the speaker. The microphone was there from the start, so no record
  // device is reported.
  EXPECT_EQ(std::vector<int>{0}, Copy(R().soundCards));
  EXPECT_EQ(0u, Seen("sta insert record device"));
}

}  // namespace
