// The flat AMR-NB functions over Debian's opencore-amr: state handling,
// payload checks, and a round trip of a generated tone whose ".amr" file
// ffprobe reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "QorClient/QorClient.h"
#include "qortest_temp_dir.h"

namespace {

constexpr int kFrame = 160;
constexpr int kFrames = 50;  // one second at 8000 Hz

class AmrTest : public ::testing::Test {
 protected:
  void TearDown() override {
    freeEncAmrNB();
    freeDecAmrNB();
  }
};

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
  pclose(pipe);
  return out;
}

TEST_F(AmrTest, StatesAndPayloadChecks) {
  int16_t speech[kFrame] = {};
  uint8_t out[64] = {};
  int16_t pcm[kFrame * 4] = {};
  EXPECT_EQ(-1, encodeAmrNB(speech, kFrame, out, 7));
  EXPECT_EQ(-1, encoderInitAmrNB(0));
  EXPECT_EQ(0, freeEncAmrNB());
  EXPECT_EQ(0, freeDecAmrNB());
  EXPECT_EQ(0, createEncAmrNB());
  EXPECT_EQ(0, createEncAmrNB());
  EXPECT_EQ(0, encoderInitAmrNB(0));
  EXPECT_EQ(32, encodeAmrNB(speech, kFrame, out, 7));
  EXPECT_EQ(0, encodeAmrNB(speech, kFrame, out, 9));  // no such mode: the codec's error
  EXPECT_EQ(0, freeEncAmrNB());
  EXPECT_EQ(-1, encodeAmrNB(speech, kFrame, out, 7));

  const uint8_t one_frame_header[] = {0xF0, 0x3C};
  EXPECT_EQ(-1, decodeAmrNB(one_frame_header, 2, pcm));  // no decoder
  ASSERT_EQ(0, createDecAmrNB());
  EXPECT_EQ(-1, decodeAmrNB(one_frame_header, 0, pcm));
  EXPECT_EQ(-1, decodeAmrNB(one_frame_header, 1, pcm));
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
  };
  std::vector<uint8_t> runs_past = {0xF0, 0x3C};  // type 7 needs 31 bytes
  runs_past.resize(2 + 30);
  std::vector<uint8_t> bad_type = {0xF0, 9 << 3};
  bad_type.resize(2 + 40);
  std::vector<uint8_t> toc_without_end = {0xF0, 0x80 | 0x3C, 0x80 | 0x3C};
  for (const Case& c : {Case{"frame runs past the payload", runs_past}, Case{"type above 8", bad_type},
                        Case{"table of contents never ends", toc_without_end}}) {
    EXPECT_EQ(-1, decodeAmrNB(c.payload.data(), static_cast<uint16_t>(c.payload.size()), pcm)) << c.name;
  }

  char version[7];
  EXPECT_EQ(-1, getVersionAmrNB(version, 6));
  EXPECT_EQ(0, getVersionAmrNB(version, 7));
  EXPECT_STREQ("1.0.0\n", version);
}

TEST_F(AmrTest, ToneRoundTripAndFileFfprobeReads) {
  ASSERT_EQ(0, createEncAmrNB());
  ASSERT_EQ(0, encoderInitAmrNB(0));
  ASSERT_EQ(0, createDecAmrNB());

  std::vector<int16_t> tone(kFrame * kFrames);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 8000.0));

  std::string file = "#!AMR\n";
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < kFrames; ++f) {
    uint8_t out[64] = {};
    const int n = encodeAmrNB(&tone[f * kFrame], kFrame, out, 7);
    ASSERT_EQ(32, n) << f;
    file.append(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
    frames.emplace_back(out, out + n);
  }

  // One payload of all frames: a header byte, the table of contents (top
  // bit set on all entries but the last), then the frames' speech bits.
  std::vector<uint8_t> payload = {0xF0};
  for (int f = 0; f < kFrames; ++f) payload.push_back(static_cast<uint8_t>(frames[f][0] | (f + 1 < kFrames ? 0x80 : 0)));
  for (const auto& frame : frames) payload.insert(payload.end(), frame.begin() + 1, frame.end());
  std::vector<int16_t> decoded(kFrame * kFrames);
  ASSERT_EQ(kFrame * kFrames, decodeAmrNB(payload.data(), static_cast<uint16_t>(payload.size()), decoded.data()));
  // The tone survives: after the codec's start-up its energy is back.
  double in = 0, back = 0;
  for (size_t i = kFrame * 10; i < decoded.size(); ++i) {
    in += static_cast<double>(tone[i]) * tone[i];
    back += static_cast<double>(decoded[i]) * decoded[i];
  }
  EXPECT_GT(back, in * 0.25);
  EXPECT_LT(back, in * 4);

  // Frame by frame as well: 160 samples each.
  for (int f = 0; f < 3; ++f) {
    std::vector<uint8_t> single = {0xF0, frames[f][0]};
    single.insert(single.end(), frames[f].begin() + 1, frames[f].end());
    int16_t pcm[kFrame];
    EXPECT_EQ(kFrame, decodeAmrNB(single.data(), static_cast<uint16_t>(single.size()), pcm));
  }

  qortest::TempDir dir;
  const std::string path = dir / "tone.amr";
  std::ofstream(path, std::ios::binary) << file;
  const std::string probe =
      Output("ffprobe -v error -count_frames -show_entries stream=codec_name,sample_rate,channels,nb_read_frames -of "
          "default=nw=1 '" + path + "' 2>&1");
  EXPECT_NE(std::string::npos, probe.find("codec_name=amr_nb")) << probe;
  EXPECT_NE(std::string::npos, probe.find("sample_rate=8000")) << probe;
  EXPECT_NE(std::string::npos, probe.find("channels=1")) << probe;
  EXPECT_NE(std::string::npos, probe.find("nb_read_frames=" + std::to_string(kFrames))) << probe;
}

}  // namespace
