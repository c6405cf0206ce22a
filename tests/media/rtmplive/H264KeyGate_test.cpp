// The first-key gate of the RTMP pullers: which units can begin decoding.
// A key picture of x264 (high profile, its sets from the stream's AVC
// record) and a forged key of any readable size open it; IDR bytes with no
// slice behind them, a key without any set, sets beyond any size or that
// do not read, and inter pictures do not (hostile units reach the gate
// through the pullers' fuzz targets). And which sequence headers a puller
// refuses, keeping the stream's last good sets.
#include "h264_key_gate.h"
#include "h264_stream_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlvPublisher.h"
#include "H264Forge.h"
#include "ScriptedRtmpServer.h"
#include "qortest_temp_dir.h"

namespace {

using qor_media::OpensH264KeyGate;

const std::string kStart("\x00\x00\x00\x01", 4);

bool Opens(const std::string& unit, const std::string& known = std::string()) {
  return OpensH264KeyGate(reinterpret_cast<const uint8_t*>(unit.data()), unit.size(), known);
}

// The first SPS and the first key picture's NAL units (Annex B) of an FLV
// made by ffmpeg's libx264.
struct X264Key {
  std::string sps, unit, inter;
};

bool ReadX264Key(X264Key* key) {
  qortest::TempDir dir;
  const std::string flv = dir / "key.flv";
  std::vector<qortest::FlvTag> tags;
  std::string error;
  if (!qortest::MakeTestFlv(flv, 320, 240, 1, false) || !qortest::ReadFlvTags(flv, &tags, &error)) return false;
  for (const qortest::FlvTag& t : tags) {
    if (t.type != 9 || t.data.size() < 9) continue;
    const auto* p = reinterpret_cast<const uint8_t*>(t.data.data());
    if (p[1] == 0 && t.data.size() > 13) {
      key->sps = t.data.substr(13, (size_t(p[11]) << 8) | p[12]);
      continue;
    }
    std::string unit;
    for (size_t at = 5; at + 4 <= t.data.size();) {
      const size_t n = (size_t(p[at]) << 24) | (size_t(p[at + 1]) << 16) | (size_t(p[at + 2]) << 8) | p[at + 3];
      unit += kStart + t.data.substr(at + 4, n);
      at += 4 + n;
    }
    if ((p[0] >> 4) == 1 && key->unit.empty()) key->unit = unit;
    if ((p[0] >> 4) == 2 && key->inter.empty()) key->inter = unit;
  }
  return !key->sps.empty() && !key->unit.empty() && !key->inter.empty();
}

TEST(H264KeyGateTest, OnlyUnitsThatCanBeginDecodingOpenIt) {
  X264Key x264;
  ASSERT_TRUE(ReadX264Key(&x264));
  const std::string sps = qortest::ForgedSps(320, 240), idr = qortest::ForgedIdr();
  const std::string pps("\x68\xCE\x38\x80", 4);
  std::string truncated = sps.substr(0, 4);
  struct Case {
    const char* name;
    std::string unit, known;
    bool opens;
  } cases[] = {
      {"x264's key picture under the stream's set", x264.unit, x264.sps, true},
      {"x264's key picture with its set in front", kStart + x264.sps + x264.unit, "", true},
      {"x264's key picture without any set", x264.unit, "", false},
      {"x264's inter picture", x264.inter, x264.sps, false},
      {"a forged key, the engine's form (first unit without start code)", sps + kStart + pps + kStart + idr, "", true},
      {"a forged key under the stream's set", idr, sps, true},
      {"a forged key of 16000x16000", idr, qortest::ForgedSps(16000, 16000), true},
      {"a forged key of 32768x16", idr, qortest::ForgedSps(32768, 16), false},
      {"0x65 0x88 under the stream's set", std::string("\x65\x88", 2), sps, false},
      {"0x65 0x88 behind the sets", kStart + sps + kStart + pps + kStart + std::string("\x65\x88", 2), "", false},
      {"the IDR header alone", idr.substr(0, 3), sps, false},
      {"a forged key under a truncated set", idr, truncated, false},
      {"a forged key under a set whose fields run past its end", idr, std::string("\x67\x42\x00\x1E\x00\x00\x00\x80", 8),
       false},
      {"sets alone", kStart + sps + kStart + pps, "", false},
      {"nothing", "", sps, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.opens, Opens(c.unit, c.known)) << c.name;
  }
}

// A slice of a non-IDR picture (NAL type 1) of `sliceType` under the forged
// set, with bytes of slice data behind its header.
std::string ForgedSlice(uint32_t sliceType) {
  qortest::BitWriter w;
  w.Bits(0x41, 8);
  w.Ue(0);  // first_mb_in_slice
  w.Ue(sliceType);
  w.Ue(0);       // pic_parameter_set_id
  w.Bits(3, 4);  // frame_num
  return w.Finish() + std::string(64, '\x5A');
}

// A key-flagged recovery point begins decoding under a set that reads:
// slices behind a recovery-point SEI, or a picture of intra slices alone.
TEST(H264KeyGateTest, AKeyFlaggedRecoveryPointOpensIt) {
  const std::string sps = qortest::ForgedSps(320, 240);
  const std::string recovery("\x06\x06\x02\x09\xC4\x80", 6);       // recovery_frame_cnt 49, as x264 writes it
  const std::string userData = std::string("\x06\x05\x10", 3) + std::string(16, '\x11') + "\x80";
  const std::string p = ForgedSlice(5), i = ForgedSlice(7);
  struct Case {
    const char* name;
    std::string unit, known;
    bool key, opens;
  } cases[] = {
      {"a P slice behind a recovery point", recovery + kStart + p, sps, true, true},
      {"the same with the set in front", sps + kStart + recovery + kStart + p, "", true, true},
      {"the recovery point behind user data", userData + kStart + recovery + kStart + p, sps, true, true},
      {"the same not flagged as a key", recovery + kStart + p, sps, false, false},
      {"a P slice alone", p, sps, true, false},
      {"an I slice alone", i, sps, true, true},
      {"I slices and a P slice", i + kStart + i + kStart + p, sps, true, false},
      {"an I slice without any set", i, "", true, false},
      {"a recovery point without any set", recovery + kStart + p, "", true, false},
      {"a recovery point alone", recovery, sps, true, false},
      {"user data and a P slice", userData + kStart + p, sps, true, false},
      {"a recovery point and a cut slice", recovery + kStart + p.substr(0, 2), sps, true, false},
      {"an SEI whose size runs past it", std::string("\x06\x05\xFF\xFF\x10", 5) + kStart + p, sps, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.opens,
              qor_media::OpensH264KeyGate(reinterpret_cast<const uint8_t*>(c.unit.data()), c.unit.size(), c.known, c.key))
        << c.name;
  }
}

// A scaling list's delta lies within a byte: beyond it, up to what 32 bits
// of Exp-Golomb code carry, the set does not read and nothing overflows
// (the sanitizer build aborts on a signed overflow).
TEST(H264KeyGateTest, ASetWhoseScalingDeltaLiesBeyondAByteDoesNotRead) {
  struct Case {
    const char* name;
    uint32_t code;
    bool reads;
  } cases[] = {
      {"-8", 16, true},           {"127", 253, true},         {"-128", 256, true},
      {"128", 255, false},        {"-129", 258, false},       {"2^31 - 1", 0xFFFFFFFDu, false},
      {"-(2^31 - 1)", 0xFFFFFFFEu, false},
  };
  const std::string idr = qortest::ForgedIdr();
  for (const Case& c : cases) {
    const std::string sps = qortest::ForgedScalingSps(c.code);
    qor_media::H264SpsInfo info;
    EXPECT_EQ(c.reads, qor_media::ReadH264Sps(reinterpret_cast<const uint8_t*>(sps.data()), sps.size(), &info))
        << c.name;
    if (c.reads) {
      EXPECT_EQ(320, info.width) << c.name;
      EXPECT_EQ(240, info.height) << c.name;
    }
    EXPECT_EQ(c.reads, Opens(idr, sps)) << c.name;
  }
}

// A header whose sets do not read, or lie beyond the decoder's limit while
// the stream's last sets lie within it, is refused; a stream whose only
// sets lie beyond it takes the next, within or beyond.
TEST(H264KeyGateTest, ASequenceHeaderIsRefusedOnlyWhereTheStreamsSetsStayGood) {
  const qor_media::H264PictureLimit limit{4096, 4096, int64_t{4096} * 2304};
  const std::string good = qortest::ForgedSps(320, 240), other = qortest::ForgedSps(640, 480);
  const std::string huge = qortest::ForgedSps(8192, 4320), wide = qortest::ForgedSps(4096, 2304);
  const std::string pps("\x68\xCE\x38\x80", 4);
  struct Case {
    const char* name;
    std::string sps, pps, stream;
    bool refused;
  } cases[] = {
      {"the first sets", good, pps, "", false},
      {"other sets after good ones", other, pps, good, false},
      {"the largest picture within the limit", wide, pps, good, false},
      {"no sets", "", "", good, true},
      {"no sets, the stream without sets", "", "", "", true},
      {"no picture parameter set", good, "", good, true},
      {"a picture set that is none", good, std::string("\x67\x42", 2), good, true},
      {"8192x4320 after good sets", huge, pps, good, true},
      {"8192x4320 first", huge, pps, "", false},
      {"8192x4320 after 8192x4320", huge, pps, huge, false},
      {"good sets after 8192x4320", good, pps, huge, false},
      {"a cut set after good sets", good.substr(0, 5), pps, good, true},
      {"a scaling delta of 2^31 - 1 after good sets", qortest::ForgedScalingSps(0xFFFFFFFDu), pps, good, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.refused, qor_media::RefuseH264Sets(c.sps, c.pps, c.stream, limit)) << c.name;
  }
}

}  // namespace
