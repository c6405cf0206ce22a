// The recording muxer: files of the engine's H.264 units and AAC from
// 16-bit samples, read back by ffprobe; when a file comes into being, how
// units and packets are stamped, and the sequence parameter set reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "MediaTrace.h"
#include "QuvMedia.h"
#include "RecordSupport.h"
#include "SpsReader.h"
#include "h264_record.h"
#include "qortest_temp_dir.h"

namespace {

using mediatest::HookLines;
using recordtest::ManualClock;
using recordtest::UnitSource;

class H264Record : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
    HookLines::Take();
  }
  void TearDown() override { mediatest::ResetEngine(); }

  // 160 samples of a 1 kHz tone at the rate.
  static std::vector<int16_t> Block(int rate, int count = 160) {
    std::vector<int16_t> b(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) b[i] = static_cast<int16_t>(8000 * ((i * 1000 / (rate / 4)) % 4 < 2 ? 1 : -1));
    return b;
  }

  // The milliseconds ("frame_count") of every per-unit line so far.
  static std::vector<long> UnitTimes() {
    std::vector<long> times;
    for (const std::string& line : HookLines::Take()) {
      const size_t at = line.find("frame_count=");
      if (line.find("baseH264TimeStamp_=") == std::string::npos || at == std::string::npos) continue;
      times.push_back(std::atol(line.c_str() + at + 12));
    }
    return times;
  }

  qortest::TempDir dir_;
};

// One second of 30 frames and 100 blocks of 10 ms at 16 kHz, interleaved as
// a call delivers them, into MP4 and into FLV.
TEST_F(H264Record, EncoderUnitsAndSixteenKilohertzBlocksMakeMp4AndFlv) {
  for (const char* name : {"a.mp4", "a.flv"}) {
    SCOPED_TRACE(name);
    UnitSource source(640, 480);
    ASSERT_TRUE(source.ok());
    ManualClock clock;
    h264_record record;
    record.set_clock_for_test(&clock);
    const std::string path = dir_ / name;
    ASSERT_EQ(0, record.set_file_name(path.c_str()));
    const std::vector<int16_t> block = Block(16000);
    int blocks = 0;
    for (int frame = 0; frame < 31; ++frame) {
      // Audio up to this frame's time, then the frame.
      while (blocks * 10 <= frame * 1000 / 30 && blocks < 100) {
        record.write_audio_data(block.data(), 160, 16000);
        clock.Advance(10);
        ++blocks;
      }
      const std::vector<uint8_t> unit = source.Next(frame == 0);
      if (frame == 0) {
        // The creating unit: parameter sets first, with four-byte start codes.
        ASSERT_GE(unit.size(), 5u);
        EXPECT_EQ(0x67, unit[4]);
      }
      EXPECT_EQ(0, record.write_video_data(unit.data(), static_cast<int>(unit.size()),
                                           1000u + static_cast<uint32_t>(frame) * 3000u));
    }
    while (blocks < 100) {
      record.write_audio_data(block.data(), 160, 16000);
      clock.Advance(10);
      ++blocks;
    }
    EXPECT_TRUE(record.has_video());
    EXPECT_EQ(16000, record.sample_rate());
    EXPECT_EQ(0, record.close());

    const recordtest::Probe probe = recordtest::ProbeFile(path);
    const recordtest::Fields* video = probe.Stream("video");
    const recordtest::Fields* audio = probe.Stream("audio");
    ASSERT_NE(nullptr, video);
    ASSERT_NE(nullptr, audio);
    EXPECT_EQ("h264", video->at("codec_name"));
    EXPECT_EQ("640", video->at("width"));
    EXPECT_EQ("480", video->at("height"));
    EXPECT_EQ("31", video->at("nb_read_packets"));
    EXPECT_EQ("aac", audio->at("codec_name"));
    EXPECT_EQ("16000", audio->at("sample_rate"));
    EXPECT_EQ("1", audio->at("channels"));
    EXPECT_EQ(std::string(name) == "a.mp4" ? "mov,mp4,m4a,3gp,3g2,mj2" : "flv", probe.format.at("format_name"));
    // 1,600 ms of samples are 15 frames of 1,024, of which the encoder's
    // delay keeps one back.
    EXPECT_EQ("14", audio->at("nb_read_packets"));
    // The fed second: 30 frame intervals, and the audio stamped by the clock.
    const double duration = std::atof(probe.format.at("duration").c_str());
    EXPECT_GT(duration, 0.95);
    EXPECT_LT(duration, 1.1);
  }
}

// FLV keeps the encoder's configured rate in its metadata, from which
// ffprobe reports the stream's bit rate.
TEST_F(H264Record, AudioBitRateIsTwiceTheSampleRate) {
  for (int rate : {8000, 16000, 48000}) {
    SCOPED_TRACE(rate);
    UnitSource source(320, 240);
    h264_record record;
    const std::string path = dir_ / ("rate" + std::to_string(rate) + ".flv");
    record.set_file_name(path.c_str());
    const std::vector<int16_t> block = Block(rate, 1024);
    record.write_audio_data(block.data(), 1024, rate);
    const std::vector<uint8_t> unit = source.Next(true);
    ASSERT_EQ(0, record.write_video_data(unit.data(), static_cast<int>(unit.size()), 90000));
    record.close();
    const recordtest::Probe probe = recordtest::ProbeFile(path);
    ASSERT_NE(nullptr, probe.Stream("audio"));
    EXPECT_EQ(std::to_string(2 * rate), probe.Stream("audio")->at("bit_rate"));
  }
}

TEST_F(H264Record, OnlyAnSpsUnitAfterAudioCreatesTheFile) {
  UnitSource source(320, 240);
  const std::vector<uint8_t> key = source.Next(true);
  const std::vector<uint8_t> idr = recordtest::From(key, 5);
  const std::vector<uint8_t> sei = recordtest::From(key, 6);
  ASSERT_FALSE(idr.empty());
  ASSERT_FALSE(sei.empty());
  const std::string path = dir_ / "gate.mp4";
  h264_record record;
  record.set_file_name(path.c_str());

  // Before any audio every unit is ignored.
  EXPECT_EQ(0, record.write_video_data(key.data(), static_cast<int>(key.size()), 1000));
  EXPECT_FALSE(record.has_video());
  EXPECT_FALSE(std::filesystem::exists(path));
  // Audio without a file is dropped, but tells the rate.
  const std::vector<int16_t> block = Block(16000);
  EXPECT_EQ(-1, record.write_audio_data(block.data(), 160, 16000));
  EXPECT_EQ(16000, record.sample_rate());

  // An IDR slice or an SEI first creates nothing.
  EXPECT_EQ(-1, record.write_video_data(idr.data(), static_cast<int>(idr.size()), 2000));
  EXPECT_EQ(-1, record.write_video_data(sei.data(), static_cast<int>(sei.size()), 3000));
  EXPECT_FALSE(record.has_video());
  EXPECT_FALSE(std::filesystem::exists(path));

  EXPECT_EQ(0, record.write_video_data(key.data(), static_cast<int>(key.size()), 4000));
  EXPECT_TRUE(record.has_video());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(0, record.close());
  EXPECT_EQ("h264", recordtest::ProbeFile(path).Stream("video")->at("codec_name"));
}

TEST_F(H264Record, FrameTypeByTheFirstNalUnit) {
  struct Case {
    std::vector<uint8_t> bytes;
    int type;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e}, 0},  // sequence parameter set
      {{0, 0, 1, 0x41, 0x9a, 0x00, 0x10}, 1},     // non-IDR slice, short start code
      {{0, 0, 0, 1, 0x06, 0x05, 0xff, 0x00}, -1},  // SEI
      {{0, 0, 0, 1, 0x65, 0x88, 0x80}, -1},        // IDR slice without parameter sets
      {{0, 0, 0, 1, 0x67, 0x42}, -1},              // 6 bytes
      {{1, 0, 0, 0, 0x67, 0x42, 0x00, 0x1e}, -1},  // no start code
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.type, h264_record::frame_type(c.bytes.data(), static_cast<int>(c.bytes.size())));
  }
  EXPECT_EQ(-1, h264_record::frame_type(nullptr, 10));
}

// Until the first key frame nothing is written; the stamps come from the
// RTP timestamps in single precision.
TEST_F(H264Record, VideoStampsFollowTheRtpClock) {
  UnitSource source(320, 240);
  const std::string path = dir_ / "stamps.mp4";
  h264_record record;
  record.set_file_name(path.c_str());
  const std::vector<int16_t> block = Block(16000);
  record.write_audio_data(block.data(), 160, 16000);
  const uint32_t base = 500000;
  const std::vector<uint8_t> key = source.Next(true);
  ASSERT_EQ(0, record.write_video_data(key.data(), static_cast<int>(key.size()), base));
  for (uint32_t t : {base + 3000, base + 3000, base + 90000, base - 1000, base + 93000}) {
    const std::vector<uint8_t> unit = source.Next();
    record.write_video_data(unit.data(), static_cast<int>(unit.size()), t);
  }
  // 3,000 units are 33 ms; the same timestamp again is the last + 1; a
  // second is 999 ms; a unit behind the base (a restarted sender) follows
  // the last one, and the sender's later units go on from there: 94,000
  // units after the restart are 1,044 ms after it.
  EXPECT_EQ((std::vector<long>{0, 33, 34, 999, 1000, 2044}), UnitTimes());
  record.close();
  std::vector<long long> pts;
  for (const recordtest::PacketInfo& p : recordtest::Packets(path)) {
    if (p.stream == 0) pts.push_back(p.pts);
  }
  ASSERT_EQ(6u, pts.size());
  for (size_t i = 1; i < pts.size(); ++i) EXPECT_LT(pts[i - 1], pts[i]) << i;
}

TEST_F(H264Record, TheBaseTimestampAgainStaysAtZero) {
  UnitSource source(320, 240);
  h264_record record;
  record.set_file_name((dir_ / "zero.flv").c_str());
  const std::vector<int16_t> block = Block(16000);
  record.write_audio_data(block.data(), 160, 16000);
  const std::vector<uint8_t> key = source.Next(true);
  record.write_video_data(key.data(), static_cast<int>(key.size()), 7000);
  const std::vector<uint8_t> second = source.Next();
  record.write_video_data(second.data(), static_cast<int>(second.size()), 7000);
  EXPECT_EQ((std::vector<long>{0, 0}), UnitTimes());
  record.close();
}

TEST_F(H264Record, AudioFramesOf1024SamplesStampedByTheWallClock) {
  UnitSource source(320, 240);
  ManualClock clock;
  const std::string path = dir_ / "audio.mp4";
  h264_record record;
  record.set_clock_for_test(&clock);
  record.set_file_name(path.c_str());
  const std::vector<int16_t> frame = Block(16000, 1024);
  EXPECT_EQ(-1, record.write_audio_data(frame.data(), 1024, 16000));
  const std::vector<uint8_t> key = source.Next(true);
  ASSERT_EQ(0, record.write_video_data(key.data(), static_cast<int>(key.size()), 90000));
  // The encoder keeps its first frame back: no packet, -1.
  EXPECT_EQ(-1, record.write_audio_data(frame.data(), 1024, 16000));
  const int64_t first = 5000;
  for (int64_t at : {first, first + 64, first + 1000}) {
    clock.Set(at);
    EXPECT_EQ(0, record.write_audio_data(frame.data(), 1024, 16000));
  }
  record.close();
  std::vector<long long> pts;
  for (const recordtest::PacketInfo& p : recordtest::Packets(path)) {
    if (p.stream == 1) pts.push_back(p.pts);
  }
  EXPECT_EQ((std::vector<long long>{0, 1023, 15999}), pts);
}

// Blocks of 160 samples fill a 1,024-sample frame every 6.4 blocks; what a
// completing block holds beyond the frame begins the next one.
TEST_F(H264Record, BlocksOf160CarryTheirRestIntoTheNextFrame) {
  struct Case {
    int blocks;
    int packets;  // frames completed, less the encoder's one frame of delay
  };
  for (const Case c : {Case{32, 4}, Case{33, 4}, Case{38, 4}, Case{39, 5}, Case{64, 9}}) {
    SCOPED_TRACE(c.blocks);
    UnitSource source(320, 240);
    ManualClock clock;
    const std::string path = dir_ / ("blocks" + std::to_string(c.blocks) + ".mp4");
    h264_record record;
    record.set_clock_for_test(&clock);
    record.set_file_name(path.c_str());
    const std::vector<int16_t> block = Block(16000);
    record.write_audio_data(block.data(), 160, 16000);
    const std::vector<uint8_t> key = source.Next(true);
    ASSERT_EQ(0, record.write_video_data(key.data(), static_cast<int>(key.size()), 90000));
    for (int i = 0; i < c.blocks; ++i) {
      record.write_audio_data(block.data(), 160, 16000);
      clock.Advance(10);
    }
    record.close();
    EXPECT_EQ(std::to_string(c.packets), recordtest::ProbeFile(path).Stream("audio")->at("nb_read_packets"));
  }
}

// A block longer than a frame fills as many frames as it holds instead of
// running past the frame's buffer.
TEST_F(H264Record, ABlockLongerThanAFrameFillsSeveralFrames) {
  UnitSource source(320, 240);
  ManualClock clock;
  const std::string path = dir_ / "long.mp4";
  h264_record record;
  record.set_clock_for_test(&clock);
  record.set_file_name(path.c_str());
  const std::vector<int16_t> block = Block(16000, 2560);
  record.write_audio_data(block.data(), 160, 16000);
  const std::vector<uint8_t> key = source.Next(true);
  ASSERT_EQ(0, record.write_video_data(key.data(), static_cast<int>(key.size()), 90000));
  // 2.5 frames, then half a frame: three frames, of which the encoder's
  // delay keeps one back.
  record.write_audio_data(block.data(), 2560, 16000);
  clock.Advance(160);
  record.write_audio_data(block.data(), 512, 16000);
  record.close();
  EXPECT_EQ("2", recordtest::ProbeFile(path).Stream("audio")->at("nb_read_packets"));
}

TEST_F(H264Record, NamesAreLocalFilesAndUnknownExtensionsFail) {
  UnitSource source(320, 240);
  const std::vector<uint8_t> key = source.Next(true);
  const std::vector<int16_t> block = Block(16000);

  h264_record unknown;
  const std::string xyz = dir_ / "a.xyz";
  unknown.set_file_name(xyz.c_str());
  unknown.write_audio_data(block.data(), 160, 16000);
  HookLines::Take();
  EXPECT_EQ(-1, unknown.write_video_data(key.data(), static_cast<int>(key.size()), 1000));
  EXPECT_EQ(1u, HookLines::Count(HookLines::Take(), "Could not find create context fileLen=" + xyz));
  EXPECT_FALSE(unknown.has_video());
  EXPECT_EQ(0, unknown.close());
  EXPECT_FALSE(std::filesystem::exists(xyz));

  // A muxer that never opened a file closes with 0 and writes nothing.
  h264_record idle;
  const std::string never = dir_ / "never.mp4";
  idle.set_file_name(never.c_str());
  EXPECT_EQ(0, idle.close());
  EXPECT_FALSE(std::filesystem::exists(never));

  // A colon does not make a URL: "rec:1.mp4" is a file in the folder.
  const std::string cwd = std::filesystem::current_path().string();
  ASSERT_EQ(0, chdir(dir_.path().c_str()));
  h264_record colon;
  colon.set_file_name("rec:1.mp4");
  colon.write_audio_data(block.data(), 160, 16000);
  EXPECT_EQ(0, colon.write_video_data(key.data(), static_cast<int>(key.size()), 1000));
  colon.close();
  ASSERT_EQ(0, chdir(cwd.c_str()));
  EXPECT_EQ("h264", recordtest::ProbeFile(dir_ / "rec:1.mp4").Stream("video")->at("codec_name"));

  // A name beyond 255 characters changes nothing.
  h264_record longName;
  const std::string kept = dir_ / "kept.flv";
  longName.set_file_name(kept.c_str());
  const std::string tooLong = dir_.path() + "/" + std::string(260, 'n') + ".flv";
  EXPECT_EQ(0, longName.set_file_name(tooLong.c_str()));
  longName.write_audio_data(block.data(), 160, 16000);
  EXPECT_EQ(0, longName.write_video_data(key.data(), static_cast<int>(key.size()), 1000));
  longName.close();
  EXPECT_TRUE(std::filesystem::exists(kept));
}

// An SPS written bit by bit, for the fields an encoder here never sets.
class BitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1);
  }
  void Ue(uint32_t value) {
    const uint64_t v = uint64_t{value} + 1;
    int n = 0;
    while ((v >> (n + 1)) != 0) ++n;
    Bits(0, n);
    Bits(static_cast<uint32_t>(v), n + 1);
  }
  void Se(int32_t value) { Ue(value > 0 ? static_cast<uint32_t>(2 * value - 1) : static_cast<uint32_t>(-2 * value)); }
  std::vector<uint8_t> Done() {
    Bit(1);
    while (bits_ % 8 != 0) Bit(0);
    return bytes_;
  }

 private:
  void Bit(uint32_t b) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (b != 0) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
    ++bits_;
  }
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

// The profiles whose set carries chroma format, bit depths and scaling lists.
const std::vector<uint32_t> kHighProfiles = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135, 144};

std::vector<uint8_t> HighSps(uint32_t profile, uint32_t chroma, bool scaling, int pocType, int mbsWide,
                             int mapUnitsHigh, bool frames = true) {
  BitWriter w;
  w.Bits(0x67, 8);
  w.Bits(profile, 8);
  w.Bits(0, 8);
  w.Bits(40, 8);
  w.Ue(0);
  if (std::find(kHighProfiles.begin(), kHighProfiles.end(), profile) != kHighProfiles.end()) {
    w.Ue(chroma);
    if (chroma == 3) w.Bits(0, 1);
    w.Ue(2);
    w.Ue(2);
    w.Bits(0, 1);
    w.Bits(scaling ? 1 : 0, 1);
    if (scaling) {
      for (int i = 0; i < (chroma != 3 ? 8 : 12); ++i) {
        const bool present = i % 2 == 0;
        w.Bits(present ? 1 : 0, 1);
        if (!present) continue;
        for (int j = 0; j < (i < 6 ? 16 : 64); ++j) w.Se(j == 0 ? 5 : (j % 3) - 1);
      }
    }
  }
  w.Ue(4);
  w.Ue(static_cast<uint32_t>(pocType));
  if (pocType == 0) {
    w.Ue(2);
  } else if (pocType == 1) {
    w.Bits(1, 1);
    w.Se(-3);
    w.Se(2);
    w.Ue(2);
    w.Se(1);
    w.Se(-1);
  }
  w.Ue(1);
  w.Bits(0, 1);
  w.Ue(static_cast<uint32_t>(mbsWide - 1));
  w.Ue(static_cast<uint32_t>(mapUnitsHigh - 1));
  w.Bits(frames ? 1 : 0, 1);  // frame_mbs_only_flag
  return w.Done();
}

// The first sequence parameter set of an Annex B file, start code left out.
std::vector<uint8_t> FirstSps(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t i = 0; i + 4 < all.size(); ++i) {
    if (all.compare(i, 3, std::string("\0\0\1", 3)) != 0 || (all[i + 3] & 0x1F) != 7) continue;
    const size_t end = all.find(std::string("\0\0\1", 3), i + 3);
    std::string sps = all.substr(i + 3, end == std::string::npos ? std::string::npos : end - i - 3);
    while (!sps.empty() && sps.back() == 0) sps.pop_back();  // a four-byte start code's zero
    return {sps.begin(), sps.end()};
  }
  return {};
}

TEST_F(H264Record, SpsReaderFindsTheSizeInWholeMacroblocks) {
  struct Case {
    const char* what;
    std::vector<uint8_t> sps;
    int width, height;
  };
  UnitSource high(1280, 720, true);
  UnitSource wide(1366, 768);
  const std::vector<uint8_t> highKey = high.Next(true);
  const std::vector<uint8_t> wideKey = wide.Next(true);
  ASSERT_FALSE(highKey.empty());
  ASSERT_FALSE(wideKey.empty());
  ASSERT_EQ(100, highKey[5]);  // profile_idc of the high-profile encoder
  const std::vector<Case> cases = {
      {"high profile 1280x720", {highKey.begin() + 4, highKey.end()}, 1280, 720},
      {"1366 wide, whole macroblocks", {wideKey.begin() + 4, wideKey.end()}, 1376, 768},
      {"profile 122, 4:4:4, scaling lists, poc 1", HighSps(122, 3, true, 1, 80, 45), 1280, 720},
      {"profile 144, scaling lists", HighSps(144, 1, true, 0, 40, 30), 640, 480},
      {"profile 110, poc 2", HighSps(110, 1, false, 2, 20, 15), 320, 240},
      {"baseline", HighSps(66, 1, true, 0, 22, 18), 352, 288},
      {"fields: a map unit is two macroblocks high", HighSps(100, 1, false, 0, 120, 34, false), 1920, 1088},
      {"an emulation prevention byte", [] {
         std::vector<uint8_t> sps = HighSps(66, 1, false, 0, 22, 18);
         sps[2] = 0;  // constraint flags
         sps[3] = 0;  // level_idc
         sps.insert(sps.begin() + 4, 3);
         return sps;
       }(), 352, 288},
  };
  std::vector<Case> all = cases;
  for (uint32_t profile : kHighProfiles) {
    all.push_back({"high profile id", HighSps(profile, 3, true, 0, 160, 90), 2560, 1440});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.sps.size() > 1 ? c.sps[1] : 0));
    SpsReader reader(c.sps.data(), c.sps.size());
    int width = 0, height = 0;
    ASSERT_TRUE(reader.read_sps(&width, &height));
    EXPECT_EQ(c.width, width);
    EXPECT_EQ(c.height, height);
  }
  // Cut before the size fields: refused, never read past the end.
  const std::vector<uint8_t> full = HighSps(122, 3, true, 1, 80, 45);
  for (size_t cut : {size_t{0}, size_t{3}, full.size() / 2, full.size() - 2}) {
    std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<long>(cut));
    SpsReader reader(part.data(), part.size());
    int width = 0, height = 0;
    EXPECT_FALSE(reader.read_sps(&width, &height)) << cut;
  }
}

// A scaling list's delta lies within a byte: one beyond it, up to what an
// Exp-Golomb code of 32 bits carries, refuses the set without a signed
// overflow (the sanitizer build aborts on one).
TEST_F(H264Record, SpsReaderRefusesAScalingDeltaBeyondAByte) {
  struct Case {
    int64_t delta;
    bool reads;
  } cases[] = {{-8, true}, {127, true}, {-128, true}, {128, false}, {-129, false}, {2147483647, false},
               {-2147483647, false}};
  for (const Case& c : cases) {
    BitWriter w;
    w.Bits(0x67, 8);
    w.Bits(100, 8);
    w.Bits(0, 8);
    w.Bits(30, 8);
    w.Ue(0);
    w.Ue(1);
    w.Ue(0);
    w.Ue(0);
    w.Bits(0, 1);
    w.Bits(1, 1);  // scaling matrix
    w.Bits(1, 1);  // the first list
    w.Ue(static_cast<uint32_t>(c.delta > 0 ? 2 * c.delta - 1 : -2 * c.delta));
    const int64_t scale = ((8 + c.delta) % 256 + 256) % 256;
    if (scale != 0) {
      const int64_t back = scale <= 128 ? -scale : 256 - scale;
      w.Ue(static_cast<uint32_t>(back > 0 ? 2 * back - 1 : -2 * back));
    }
    w.Bits(0, 7);
    w.Ue(0);
    w.Ue(2);
    w.Ue(1);
    w.Bits(0, 1);
    w.Ue(19);
    w.Ue(14);
    w.Bits(1, 1);
    // Emulation prevention, as an encoder writes it: the long codes hold
    // runs of zeros.
    std::vector<uint8_t> sps;
    int zeros = 0;
    for (uint8_t b : w.Done()) {
      if (zeros >= 2 && b <= 3) {
        sps.push_back(3);
        zeros = 0;
      }
      sps.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    SpsReader reader(sps.data(), sps.size());
    int width = 0, height = 0;
    EXPECT_EQ(c.reads, reader.read_sps(&width, &height)) << c.delta;
    if (c.reads) {
      EXPECT_EQ(320, width) << c.delta;
      EXPECT_EQ(240, height) << c.delta;
    }
  }
}

// The set of what libx264 writes for a 2560x1440 picture in 4:4:4 (profile
// 244), read as the engine's live pull reads it before its size rule.
TEST_F(H264Record, SpsReaderReadsAHigh444StreamOfFfmpeg) {
  const std::string h264 = dir_ / "444.h264";
  ASSERT_EQ(0, std::system(("ffmpeg -v error -y -f lavfi -i color=c=gray:s=2560x1440:d=0.1 -pix_fmt yuv444p "
                            "-c:v libx264 -frames:v 1 -f h264 '" + h264 + "'")
                               .c_str()));
  const std::vector<uint8_t> sps = FirstSps(h264);
  ASSERT_GT(sps.size(), 4u);
  SpsReader reader(sps.data(), sps.size());
  int width = 0, height = 0;
  ASSERT_TRUE(reader.read_sps(&width, &height));
  std::printf("[sps] libx264 yuv444p 2560x1440: profile %d reads %dx%d\n", sps[1], width, height);
  EXPECT_EQ(244, sps[1]);
  EXPECT_EQ(2560, width);
  EXPECT_EQ(1440, height);
}

// A 20-byte creating unit: the extradata and the reader stay inside it
// (the sanitizer build would catch a read beyond).
TEST_F(H264Record, AShortCreatingUnitIsReadNoFurtherThanItsLength) {
  UnitSource source(640, 480);
  const std::vector<uint8_t> key = source.Next(true);
  std::vector<uint8_t> shortUnit(key.begin(), key.begin() + 20);
  const std::string path = dir_ / "short.flv";
  h264_record record;
  record.set_file_name(path.c_str());
  const std::vector<int16_t> block = Block(16000);
  record.write_audio_data(block.data(), 160, 16000);
  auto* exact = new uint8_t[20];
  std::copy(shortUnit.begin(), shortUnit.end(), exact);
  EXPECT_EQ(0, record.write_video_data(exact, 20, 1000));
  delete[] exact;
  EXPECT_EQ(0, record.close());
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
