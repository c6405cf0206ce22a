// The AMR-NB exports: payload checks before every read, the storage form
// of the encoder and a tone through encoder and decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "QuvMedia.h"

namespace {

class AmrNB : public ::testing::Test {
 protected:
  void SetUp() override {
    QuvMedia_AmrNBFreeDec();
    QuvMedia_AmrNBFreeEnc();
  }
  void TearDown() override {
    QuvMedia_AmrNBFreeDec();
    QuvMedia_AmrNBFreeEnc();
  }
};

TEST_F(AmrNB, DecodeChecksThePayloadBeforeReading) {
  short out[160 * 4];
  const unsigned char one[1] = {0xF0};
  EXPECT_EQ(-1, QuvMedia_AmrNBDecode(one, 1, out));  // no decoder yet
  ASSERT_EQ(0, QuvMedia_AmrNBCreateDec());
  EXPECT_EQ(0, QuvMedia_AmrNBCreateDec());

  struct Case {
    const char* name;
    std::vector<unsigned char> payload;
    int expected;
  };
  auto payload = [](std::vector<unsigned char> head, size_t speech) {
    head.insert(head.end(), speech, 0x55);
    return head;
  };
  const Case cases[] = {
      {"one byte", {0xF0}, -1},
      {"two FT 7 frames", payload({0xF0, 0x80 | (7 << 3) | 4, (7 << 3) | 4}, 62), 320},
      {"FT 9", payload({0xF0, (9 << 3) | 4}, 40), -1},
      {"speech past the end", payload({0xF0, 0x80 | (7 << 3) | 4, (7 << 3) | 4}, 61), -1},
      {"table past the end", {0xF0, 0x80 | (7 << 3), 0x80 | (7 << 3)}, -1},
      {"SID", payload({0xF0, (8 << 3) | 4}, 5), 160},
  };
  for (const Case& c : cases) {
    // The payload sits at the very end of its own allocation, so a read past
    // it is seen by the sanitizer build.
    std::vector<unsigned char> exact(c.payload);
    EXPECT_EQ(c.expected, QuvMedia_AmrNBDecode(exact.data(), static_cast<int>(exact.size()), out)) << c.name;
  }
}

TEST_F(AmrNB, VersionAndEncoderStates) {
  char buffer[16];
  EXPECT_EQ(-1, QuvMedia_AmrNBVersion(buffer, 6));
  ASSERT_EQ(0, QuvMedia_AmrNBVersion(buffer, 7));
  EXPECT_STREQ("1.0.0\n", buffer);

  short samples[160] = {};
  unsigned char out[64];
  EXPECT_EQ(-1, QuvMedia_AmrNBEncode(samples, 0, out, 7));
  EXPECT_EQ(-1, QuvMedia_AmrNBEncoderInit(0));
  ASSERT_EQ(0, QuvMedia_AmrNBCreateEnc());
  EXPECT_EQ(0, QuvMedia_AmrNBCreateEnc());
  ASSERT_EQ(0, QuvMedia_AmrNBEncoderInit(0));
  EXPECT_EQ(32, QuvMedia_AmrNBEncode(samples, 0, out, 7));
  EXPECT_EQ(0, QuvMedia_AmrNBFreeEnc());
  EXPECT_EQ(-1, QuvMedia_AmrNBEncode(samples, 0, out, 7));
}

TEST_F(AmrNB, ToneSurvivesEncodeAndPayloadDecode) {
  ASSERT_EQ(0, QuvMedia_AmrNBCreateEnc());
  ASSERT_EQ(0, QuvMedia_AmrNBEncoderInit(0));
  ASSERT_EQ(0, QuvMedia_AmrNBCreateDec());
  std::vector<short> decoded;
  long n = 0;
  for (int frame = 0; frame < 50; ++frame) {
    short samples[160];
    for (short& s : samples) s = static_cast<short>(8000 * std::sin(2 * M_PI * 500 * (n++) / 8000.0));
    unsigned char stored[64];
    const int bytes = QuvMedia_AmrNBEncode(samples, 0, stored, 7);
    ASSERT_EQ(32, bytes);
    ASSERT_EQ(7, (stored[0] >> 3) & 0x0F);
    ASSERT_EQ(0x04, stored[0] & 0x04);  // Q bit
    // The payload form: codec mode request, then the stored frame.
    std::vector<unsigned char> payload{0xF0};
    payload.insert(payload.end(), stored, stored + bytes);
    short out[160];
    ASSERT_EQ(160, QuvMedia_AmrNBDecode(payload.data(), static_cast<int>(payload.size()), out));
    decoded.insert(decoded.end(), out, out + 160);
  }
  // The last 30 frames carry the tone: 500 Hz against 1,500 Hz.
  auto strength = [&](double hz) {
    double re = 0, im = 0;
    for (size_t i = decoded.size() - 4800; i < decoded.size(); ++i) {
      re += decoded[i] * std::cos(2 * M_PI * hz * i / 8000.0);
      im += decoded[i] * std::sin(2 * M_PI * hz * i / 8000.0);
    }
    return std::sqrt(re * re + im * im);
  };
  EXPECT_GT(strength(500), 20 * strength(1500));
}

}  // namespace
