// The puller's tag handling on synthetic FLV tags: Annex B access units,
// ADTS frames, metadata times and timestamp jumps.
#include <gtest/gtest.h>

#include <cstring>

#include "PullSupport.h"
#include "hex.h"
#include "rtmp_kit_utils.h"

using namespace pulltest;
using vantor_live_kit::VantorRtmpPull;

namespace {

// Hands hand-built FLV tags to HandlePacket on the test's own thread, without Start or a server,
// and checks what the Recorder receives. Types 8, 9 and 18 are audio, video and script data. A
// sequence header goes in first, since the puller keeps its parameter sets or AAC settings for the
// tags that follow. Byte counters, metadata time and the last timestamps also live in the puller,
// so each case makes a new one. Feed takes the tag by value, which gives HandlePacket a writable
// copy of its own.
void Feed(VantorRtmpPull& pull, char type, uint32_t ts, Bytes tag) {
  pull.HandlePacket(type, ts, tag.data(), static_cast<int>(tag.size()));
}

TEST(RtmpPullTagsTest, VideoTagsBecomeAnnexBAccessUnits) {
  // The low five bits of the first byte are the unit type: 0x65 gives 5, an IDR slice, 0x41 gives
  // 1, a plain slice, 0x06 gives 6, SEI, and 0x09 gives 9, a delimiter.
  const Bytes idr = B({0x65, 0x88, 0x84, 0x21});
  const Bytes s1 = B({0x41, 0x9A, 0x01}), s2 = B({0x41, 0x9B, 0x02});
  const Bytes sei = B({0x06, 0x05, 0x11}), aud = B({0x09, 0xF0});
  // Each expected entry is one call to the recorder. A key frame gets the stored SPS and PPS put
  // in front, unless its unit already brings them behind start codes. One tag can give two entries
  // when such a unit is followed by a slice, and a zero-size unit drops the whole tag, including
  // its good slices.
  struct Case {
    const char* name;
    std::vector<Bytes> tags;  // after the sequence header
    std::vector<Bytes> expected;
  } cases[] = {
      {"key frame", {AvcNalus(true, {idr})}, {kSc4 + kSps + kSc4 + kPps + kSc3 + idr}},
      {"two slices", {AvcNalus(false, {s1, s2})}, {kSc4 + s1 + kSc4 + s2}},
      {"sei and delimiter dropped", {AvcNalus(false, {aud, sei, s1})}, {kSc4 + s1}},
      {"sequence header only", {}, {}},
      {"annex b unit split",
       {AvcNalus(true, {kSc4 + kSps + kSc4 + kPps + kSc3 + idr})},
       {kSc4 + kSps + kSc4 + kPps + kSc4 + idr}},
      {"annex b unit with sei",
       {AvcNalus(true, {kSc4 + kSps + kSc4 + kPps + kSc4 + sei + kSc4 + idr})},
       {kSc4 + kSps + kSc4 + kPps + kSc4 + idr}},
      {"annex b unit without slice unchanged", {AvcNalus(true, {kSc4 + kSps + kSc4 + kPps})}, {kSc4 + kSps + kSc4 + kPps}},
      {"annex b unit then slice", {AvcNalus(false, {kSc4 + kSps + kSc3 + kPps + kSc3 + idr, s1})},
       {kSc4 + kSps + kSc3 + kPps + kSc4 + idr, kSc4 + s1}},
      {"zero-size unit", {AvcNalus(false, {s1, Bytes(), s2})}, {}},
      {"video info frame", {B({0x57, 0x01})}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    VantorRtmpPull pull(&rec);
    // The header itself gives no access unit, so it is not among the expected ones.
    Feed(pull, 9, 0, AvcSequenceHeader());
    for (const Bytes& tag : c.tags) Feed(pull, 9, 40, tag);
    ASSERT_EQ(c.expected.size(), rec.video.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(qortest::Hex(c.expected[i]), qortest::Hex(rec.video[i].data));
      EXPECT_EQ(40u, rec.video[i].ts);
    }
  }
}

TEST(RtmpPullTagsTest, OtherVideoCodecsAreLoggedAndCounted) {
  LogCapture log;
  Recorder rec;
  VantorRtmpPull pull(&rec);
  // The high four bits of 0x22 are the frame type and the low four the codec id, 2 here, where AVC
  // would be 7.
  Bytes tag = B({0x22, 0x01, 0, 0, 0, 1, 2, 3});
  Feed(pull, 9, 0, tag);
  EXPECT_TRUE(rec.video.empty());
  EXPECT_EQ(1u, log.Count("Don't support video format, video codec id: 2\n"));
  // A tag that is not passed on still counts with its full size, 8 bytes.
  EXPECT_EQ(static_cast<int32_t>(tag.size()), pull.videoBytes());
}

TEST(RtmpPullTagsTest, AccessUnitsGrowToTheMaximumAndPastItAreDropped) {
  LogCapture log;
  Recorder rec;
  // The second argument caps the access unit at 1000 bytes, start codes included: 990 + 4 = 994
  // passes.
  VantorRtmpPull pull(&rec, 1000);
  Feed(pull, 9, 0, AvcSequenceHeader());
  Feed(pull, 9, 40, AvcNalus(false, {Filled(990, 0x41, 0x55)}));
  Feed(pull, 9, 80, AvcNalus(false, {Filled(997, 0x41, 0x55)}));  // 1001 bytes with its start code
  ASSERT_EQ(1u, rec.video.size());
  EXPECT_EQ(994u, rec.video[0].data.size());
  EXPECT_EQ(1u, log.Count("h264 access unit larger than"));

  Recorder big;
  // Without the argument the default maximum applies, and a unit of 400000 bytes has to come
  // through whole.
  VantorRtmpPull wide(&big);
  Feed(wide, 9, 0, AvcSequenceHeader());
  const Bytes unit = Filled(400000, 0x41, 0x5A);
  Feed(wide, 9, 40, AvcNalus(false, {unit}));
  ASSERT_EQ(1u, big.video.size());
  EXPECT_EQ(kSc4 + unit, big.video[0].data);
}

TEST(RtmpPullTagsTest, AacFramesGetTheirAdtsHeader) {
  LogCapture log;
  Recorder rec;
  VantorRtmpPull pull(&rec);
  Feed(pull, 8, 0, AacSequenceHeader(2, 4, 2));
  EXPECT_TRUE(rec.audio.empty());
  EXPECT_EQ(0, pull.audioBytes() - 4);  // the header tag counts

  const Bytes f371 = Filled(371, 0x21, 0x11);
  Feed(pull, 8, 23, AacRaw(f371));
  ASSERT_EQ(1u, rec.audio.size());
  // The length field counts the header too: 371 + 7 = 378, stored as 0x2F (378 >> 3 = 47) and the
  // top three bits of 0x5F (378 & 7 = 2).
  EXPECT_EQ(qortest::Hex(qortest::Unhex("FFF950802F5FFC")), qortest::Hex(rec.audio[0].data.substr(0, 7)));
  EXPECT_EQ(f371, rec.audio[0].data.substr(7));
  EXPECT_EQ(23u, rec.audio[0].ts);
  EXPECT_EQ(0, rec.audio[0].sync);  // no metadata time yet

  const Bytes f1100 = Filled(1100, 0x21, 0x12);
  Feed(pull, 8, 46, AacRaw(f1100));
  ASSERT_EQ(2u, rec.audio.size());
  EXPECT_EQ(1107u, rec.audio[1].data.size());

  // With its header this frame would be 8199 bytes, above the 8191 that the 13-bit ADTS length can
  // hold. Neither it nor the empty frame below reaches the recorder.
  Feed(pull, 8, 69, AacRaw(Filled(8192, 0x21, 0x13)));
  Feed(pull, 8, 70, AacRaw(Bytes()));
  EXPECT_EQ(2u, rec.audio.size());

  // A valid MP3 tag goes on as its frame and counts; the line for an MP3
  // tag that does not parse stays unwritten.
  int32_t before = pull.audioBytes();
  // The high four bits of the first byte are the sound format, 2 for MP3. The three bytes after it
  // are the frame and still follow a seven-byte header in the recorded data.
  Feed(pull, 8, 92, B({0x2F, 0xFF, 0xFB, 0x90}));  // MP3
  ASSERT_EQ(3u, rec.audio.size());
  EXPECT_EQ(qortest::Hex(B({0xFF, 0xFB, 0x90})), qortest::Hex(rec.audio[2].data.substr(7)));
  EXPECT_EQ(before + 4, pull.audioBytes());
  EXPECT_EQ(0u, log.Count("Don't support audio format"));
  before = pull.audioBytes();
  Feed(pull, 8, 93, B({0x3F, 0x01}));  // PCM
  // Either wording will do, but only one line in total may be written.
  EXPECT_EQ(1u, log.Count("Audio packet data demux format error, only support AAC\n") +
                    log.Count("Rtmp audio packet format error, only support AAC\n"));
  // Refused audio is not counted, unlike refused video.
  EXPECT_EQ(before, pull.audioBytes());
}

TEST(RtmpPullTagsTest, AdtsHeaderTable) {
  // The size is the payload without the header. With 2041 the length is 2048, which needs bit 11
  // and so sets the lowest bit of the fourth byte: 0x80 for the channels becomes 0x81.
  struct Case {
    int object, index, channels, size;
    const char* hex;
  } cases[] = {
      {2, 4, 2, 371, "FFF950802F5FFC"},  // LC stereo 44.1 kHz
      {2, 4, 1, 100, "FFF950400D7FFC"},  // LC mono, length 107
      {1, 3, 6, 2041, "FFF90D81001FFC"},
      {5, 6, 2, 10, "FFF95880023FFC"},
      {3, 4, 2, 10, "FFF99080023FFC"},
      {0, 4, 2, 10, "FFF9D080023FFC"},
  };
  for (const Case& c : cases) {
    uint8_t h[7];
    // The profile is the object type minus one in two bits: 3 gives 2, and 0 wraps to 3, hence
    // 0xD0. Object 5 is written as LC, with the same profile bits as 2.
    vantor_live_kit::MakeAdtsHeader(c.object, c.index, c.channels, c.size, h);
    EXPECT_EQ(qortest::Hex(qortest::Unhex(c.hex)), qortest::Hex(Bytes(reinterpret_cast<char*>(h), 7))) << c.object << " " << c.size;
  }
}

// AMF0 pieces for metadata.
Bytes Str(const std::string& s) { return B({0x02, 0, static_cast<int>(s.size())}) + s; }
// Property names carry no type marker, only the two-byte length. Its high byte is fixed at 0 here,
// so names must stay below 256 bytes.
Bytes Key(const std::string& s) { return B({0, static_cast<int>(s.size())}) + s; }
Bytes Num(double v) {
  uint64_t bits;
  memcpy(&bits, &v, 8);
  Bytes out = B({0x00});
  // AMF0 numbers are big-endian doubles, so the highest byte goes first: 320 starts with 0x40,
  // 0x74.
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((bits >> (i * 8)) & 0xFF));
  return out;
}
// An empty name followed by the object end marker.
const Bytes kEnd = B({0, 0, 0x09});

TEST(RtmpPullTagsTest, MetadataSyncTimestamp) {
  // Only a non-zero number inside a plain object counts. An ECMA array, a missing property and a
  // zero all end in the "Not got" line, and a number cut short is a decode error.
  struct Case {
    const char* name;
    Bytes metadata;
    long long expectedSync;  // of the audio tag at 540
    const char* line;
  } cases[] = {
      {"object", Str("onMetaData") + B({0x03}) + Key("width") + Num(320) + Key("sync_timestamp") + Num(1.7e12) + kEnd,
       1700000000040LL, "Got rtmp metadata synchronized timestamp: "},
      {"set data frame", Str("@setDataFrame") + Str("onMetaData") + B({0x03}) + Key("sync_timestamp") + Num(9000) + kEnd,
       9040, "Got rtmp metadata synchronized timestamp: "},
      {"ecma array", Str("onMetaData") + B({0x08, 0, 0, 0, 1}) + Key("sync_timestamp") + Num(9000) + kEnd, 0,
       "Not got rmtp metadata synchronized timestamp.\n"},
      {"no property", Str("onMetaData") + B({0x03}) + Key("width") + Num(320) + kEnd, 0,
       "Not got rmtp metadata synchronized timestamp.\n"},
      {"zero", Str("onMetaData") + B({0x03}) + Key("sync_timestamp") + Num(0) + kEnd, 0,
       "Not got rmtp metadata synchronized timestamp.\n"},
      {"broken", Str("onMetaData") + B({0x03}) + Key("sync_timestamp") + B({0x00, 0x40}), 0,
       "Decode rtmp metadata packet error.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Recorder rec;
    VantorRtmpPull pull(&rec);
    Feed(pull, 8, 0, AacSequenceHeader(2, 4, 1));
    Feed(pull, 8, 500, AacRaw(Filled(20, 0x21, 1)));
    Feed(pull, 18, 520, c.metadata);
    Feed(pull, 8, 540, AacRaw(Filled(20, 0x21, 1)));
    ASSERT_EQ(2u, rec.audio.size());
    // The metadata time moves on with the media: 9000 + (540 - 500) = 9040, counted from the audio
    // tag at 500 and not from the metadata's own 520.
    EXPECT_EQ(c.expectedSync, rec.audio[1].sync);
    // The puller keeps the metadata value itself, without the 40 ms added for the audio tag.
    EXPECT_EQ(c.expectedSync == 0 ? 0u : static_cast<uint64_t>(c.expectedSync - 40), pull.metadataSyncTimestamp());
    EXPECT_EQ(1u, log.Count(c.line)) << log.Text();
  }
}

// The jump lines tell the stamps as they came; the media goes on with the
// stream clock's: the first tag 99 s back is re-based onto the track where
// it stands, each true tag after it is on its stamp, and the copies of the
// lie that follow are dropped.
TEST(RtmpPullTagsTest, BackwardJumpsAreLoggedAtTheFirstAndEveryThirtieth) {
  LogCapture log;
  Recorder rec;
  VantorRtmpPull pull(&rec);
  Feed(pull, 9, 0, AvcSequenceHeader());
  std::vector<unsigned> sent;
  // 61 pairs make 61 backward jumps, just enough to reach the third logged one: 1, 31 and 61.
  for (int i = 0; i < 61; ++i) {
    sent.push_back(100000);
    sent.push_back(1000);  // 99 s back
  }
  for (unsigned ts : sent) Feed(pull, 9, ts, AvcNalus(false, {B({0x41, 0x01})}));
  // 122 tags give 62 frames: the 61 at 100000 and the first one sent at 1000.
  ASSERT_EQ(sent.size() / 2 + 1, rec.video.size());
  // The re-based frame may not lie before the one in front of it.
  EXPECT_GE(rec.video[1].ts, 100000u);
  for (size_t i = 0; i < rec.video.size(); ++i) {
    if (i != 1) EXPECT_EQ(100000u, rec.video[i].ts) << i;
  }
  // The total is checked first, so a line for another jump number would fail here.
  EXPECT_EQ(3u, log.Count("rtmp pkt timestamp jump times: "));
  for (int n : {1, 31, 61}) {
    EXPECT_EQ(1u, log.Count("rtmp pkt timestamp jump times: " + std::to_string(n) +
                            ", dt: -99000 pre packet ts: 100000 current packet ts: 1000\n"));
  }
}

TEST(RtmpPullTagsTest, StatisticsReportCountsAndResets) {
  // The record must exist before the report, because updates for an unknown id store nothing.
  vantor_live_kit::rtmp_kit_utils::AddRtmpStatistics(55);
  Recorder rec;
  VantorRtmpPull pull(&rec);
  // Sequence headers produce no media but count as received bytes, which is enough to fill both
  // counters.
  Feed(pull, 9, 0, AvcSequenceHeader());
  Feed(pull, 8, 0, AacSequenceHeader(2, 4, 1));
  pull.ReportStatistics(55);
  const vantor_live_kit::RtmpStatistics* r = nullptr;
  for (auto* s : *vantor_live_kit::RtmpLiveKitCore::GetLiveKitStatistics()) {
    if (s->streamId == 55) r = s;
  }
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(static_cast<int32_t>(AvcSequenceHeader().size()), r->videoBitrateBps);
  EXPECT_EQ(4, r->audioBitrateBps);
  // Reporting also clears the counters, so each report covers only the bytes since the one before.
  EXPECT_EQ(0, pull.videoBytes());
  EXPECT_EQ(0, pull.audioBytes());
  // The list outlives this test, so its record is taken out again.
  vantor_live_kit::rtmp_kit_utils::RemoveRtmpStatistics(55);
}

}  // namespace
