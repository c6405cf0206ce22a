// Reading AMR storage files: the playing time GetDuration reports for
// whole, cut and damaged files, and the 16-bit bound of the payload
// decoder, directly and through the service core's decodeAmrNB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QorClient/QorClient.h"
#include "Utility/RecordAndPlay.h"
#include "Utility/amr/AmrFile.h"
#include "Utility/amr/AmrNB.h"
#include "qortest_temp_dir.h"

namespace {

// `count` frames of type `ft` (zero speech bits) after the magic.
std::string Frames(int count, int ft = 0) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += static_cast<char>((ft << 3) | 0x04);
    out += std::string(static_cast<size_t>(quvsdk::AmrFramePayloadBytes(ft)), '\x11');
  }
  return out;
}

TEST(AmrFile, DurationOfWholeCutAndDamagedFiles) {
  qortest::TempDir dir;
  const std::string magic = "#!AMR\n";
  struct Case {
    const char* name;
    std::string bytes;
    int ret;
    int ms;
  };
  const Case cases[] = {
      {"magic alone", magic, 0, 0},
      {"200 frames", magic + Frames(200), 0, 4000},
      {"201 frames", magic + Frames(201), 0, 4019},
      {"no-data frames count", magic + Frames(3) + Frames(2, 15), 0, 100},
      {"every frame type", magic + Frames(1, 0) + Frames(1, 7) + Frames(1, 8) + Frames(1, 9) + Frames(1, 11), 0, 100},
      {"cut last frame", magic + Frames(10) + std::string("\x04\x11\x11", 3), 0, 200},
      {"five bytes", "#!AMR", 170210, -1},
      {"wrong magic", "#!AMR-WB\n" + Frames(3), 170210, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "voice.amr";
    qortest::WriteFile(path, c.bytes);
    int ms = -1;
    EXPECT_EQ(c.ret, quvsdk::CRecordAndPlay::Instance().GetDuration(path.c_str(), &ms));
    EXPECT_EQ(c.ms, ms);
  }
  int ms = -1;
  EXPECT_EQ(170209, quvsdk::CRecordAndPlay::Instance().GetDuration((dir / "missing.amr").c_str(), &ms));
  EXPECT_EQ(170216, quvsdk::CRecordAndPlay::Instance().GetDuration(nullptr, &ms));
  EXPECT_EQ(170216, quvsdk::CRecordAndPlay::Instance().GetDuration("", &ms));
  EXPECT_EQ(-1, ms);
}

// An octet-aligned payload: a CMR byte, `frames` table entries of FT 0,
// then the frames.
std::vector<uint8_t> Payload(int frames) {
  std::vector<uint8_t> payload{0xF0};
  for (int i = 0; i < frames; ++i) payload.push_back(static_cast<uint8_t>((i + 1 < frames ? 0x80 : 0) | 0x04));
  payload.insert(payload.end(), static_cast<size_t>(frames) * 12, 0x11);
  return payload;
}

TEST(AmrFile, DecoderRefusesMoreFramesThanItsCountHolds) {
  ASSERT_EQ(0, AmrNBCreateDec());
  for (int frames : {204, 205}) {
    SCOPED_TRACE(frames);
    const std::vector<uint8_t> payload = Payload(frames);
    std::vector<int16_t> out(205 * 160 + 16, 0x5A5A);
    const int direct = AmrNBDecode(payload.data(), static_cast<int16_t>(payload.size()), out.data());
    EXPECT_EQ(frames == 204 ? 32640 : -1, direct);
    if (frames == 205) {
      for (int16_t sample : out) ASSERT_EQ(0x5A5A, sample);  // nothing written
    }
    EXPECT_EQ(direct, decodeAmrNB(payload.data(), static_cast<uint16_t>(payload.size()), out.data()));
  }
  AmrNBFreeDec();
}

}  // namespace
