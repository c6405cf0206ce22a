// Start bit rates, SSRC media bits, SRTP suite names and keys.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "Utility/common/Base64.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "qortest_trace_lines.h"

namespace {

using vantor::QuvCallStateMachine;

TEST(CallMachineCodecs, StartBitrateByResolutionAndFrameRate) {
  struct Case {
    uint16_t width, height;
    uint8_t fps;
    uint32_t kbps;
  };
  // The rate does not grow in step with the picture: four times the pixels at 15 frames, from
  // 320x240 to 640x480, only doubles it from 241 to 483.
  for (const Case& c : {Case{320, 240, 15, 241}, Case{640, 480, 15, 483}, Case{1280, 720, 30, 2431},
                        Case{176, 144, 5, 30}, Case{1920, 1080, 30, 3483}, Case{2560, 1440, 30, 6193}}) {
    EXPECT_EQ(c.kbps, QuvCallStateMachine::SetVideoCodeStartBitrate(c.width, c.height, c.fps))
        << c.width << "x" << c.height << "@" << int(c.fps);
  }
}

TEST(CallMachineCodecs, SsrcMediaBits) {
  uint32_t ssrc = 0xF5;
  // 0xF5 is 1111 0101; putting 2 into bits 4 and 5 gives 1110 0101, which is 0xE5. The result is
  // both returned and written through the pointer.
  EXPECT_EQ(0xE5u, QuvCallStateMachine::setSsrcMediaType(&ssrc, 2));
  EXPECT_EQ(0xE5u, ssrc);
  for (uint16_t width : {0, 640, 1920}) {
    // Reset so that each width starts from the same bits; the result is 0xF3 for all three.
    ssrc = 0xF5;
    EXPECT_EQ(0xF3u, QuvCallStateMachine::setSsrcMediaAttribute(&ssrc, width, 480, 30));
  }
}

TEST(CallMachineCodecs, CryptoSuiteNames) {
  QuvCallStateMachine machine(nullptr);
  int type = 77;
  EXPECT_EQ(0, QuvCallStateMachine::CryptoTypeString2Int("aes_cm_128_hmac_sha1_32", &type));
  EXPECT_EQ(2, type);
  type = 77;
  // An empty name leaves the output alone, while an unknown one sets it to 0; both return -1.
  EXPECT_EQ(-1, QuvCallStateMachine::CryptoTypeString2Int("", &type));
  EXPECT_EQ(77, type);
  EXPECT_EQ(-1, QuvCallStateMachine::CryptoTypeString2Int("AES_CM_512", &type));
  EXPECT_EQ(0, type);

  std::string name = "kept";
  EXPECT_EQ(0, machine.CryptoTypeInt2String(4, &name));
  EXPECT_EQ("AES_CM_256_HMAC_SHA1_32", name);
  machine.setSRTP(1, 3);
  name = "kept";
  // An unknown number leaves the name as it was.
  EXPECT_EQ(-1, machine.CryptoTypeInt2String(5, &name));
  EXPECT_EQ("kept", name);
  EXPECT_EQ(0, machine.srtpCryptoSuite());
}

bool LettersAndDigits(const std::string& text) {
  for (char c : text) {
    // The cast is needed because isalnum is undefined for negative char values. Empty text passes,
    // so callers check the length separately.
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

TEST(CallMachineCodecs, KeysAreRandomLettersAndDigitsAndNeverLogged) {
  qortest::TraceLines::Take();
  SetTraceLogCallback(&qortest::TraceLines::Capture);
  SetTraceLogLevel(vantor::kTraceDebug);
  OpenTraceLog();
  std::string key;
  QuvCallStateMachine::CryptokeyGenerate(&key, 30, true);
  // Base64 turns each 3 bytes into 4 characters: 30 bytes give 40, and 46 bytes, padded to 16
  // groups, give 64.
  ASSERT_EQ(40u, key.size());
  std::vector<unsigned char> decoded(static_cast<size_t>(Base64DecodedSize(key.c_str())) + 1);
  ASSERT_EQ(30, Base64Decode(decoded.data(), key.c_str()));
  const std::string plain(reinterpret_cast<const char*>(decoded.data()), 30);
  EXPECT_TRUE(LettersAndDigits(plain)) << plain;
  QuvCallStateMachine::CryptokeyGenerate(&key, 46, true);
  EXPECT_EQ(64u, key.size());
  QuvCallStateMachine::CryptokeyGenerate(&key, 30, false);
  EXPECT_EQ(30u, key.size());
  EXPECT_TRUE(LettersAndDigits(key));

  std::set<std::string> keys;
  // A repeated key would shrink the set below 1000.
  for (int i = 0; i < 1000; ++i) {
    QuvCallStateMachine::CryptokeyGenerate(&key, 30, true);
    keys.insert(key);
  }
  EXPECT_EQ(1000u, keys.size());
  CloseTraceLog();
  SetTraceLogCallback(nullptr);
  SetTraceLogLevel(vantor::kTraceErr);
  const std::vector<std::string> lines = qortest::TraceLines::Take();
  // Shows that logging was on, since the search below would pass trivially on an empty capture.
  EXPECT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    for (const std::string& k : keys) ASSERT_EQ(std::string::npos, line.find(k));
  }
}

}  // namespace
