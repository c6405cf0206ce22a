// The first-key gate of the RTMP pullers: which units can begin decoding.
// A key picture of x264 (high profile, its sets from the stream's AVC
// record) and a forged key of any readable size open it; IDR bytes with no
// slice behind them, a key without any set, sets beyond any size or that
// do not read, and inter pictures do not (hostile units reach the gate
// through the pullers' fuzz targets).
#include "h264_key_gate.h"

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

}  // namespace
