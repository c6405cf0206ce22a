// Frame delivery: conversion to RGBA, letterbox scaling, the size reports,
// re-delivery by SetVideoSize, first-frame telemetry and the window.
#include <gtest/gtest.h>

#include <libyuv/convert_argb.h>
#include <libyuv/scale_argb.h>

#include <cstring>
#include <mutex>

#include "../VideoSupport.h"
#include "MorvaPlayer.h"
#include "PlayerSupport.h"
#include "ScriptedPlayer.h"
#include "morva_media_core.h"

namespace morva_media_kit {
namespace {

using playertest::LogCapture;
using playertest::ScriptedFactory;
using playertest::WaitFor;

// Rows of `dst` (RGBA) that are entirely `color`, counted from the top
// while they are, and in the whole picture.
bool PixelIs(const std::vector<uint8_t>& p, size_t i, const uint8_t c[4]) { return std::memcmp(&p[i * 4], c, 4) == 0; }

// Rows of bar colour and rows of picture are told apart by two sentinel values: the source is
// filled with 200 and the target starts at 77. A bar that was never painted still reads 77 and
// fails, just as one painted over the picture would.
TEST(RgbaZoomFill, Table) {
  const uint8_t color[4] = {1, 2, 3, 4};
  struct Row {
    uint32_t sw, sh, dw, dh;
    int ret;
    // The bar before the picture gets half of the spare room, rounded down. For 640x359 into
    // 640x480 the spare is 121 rows, so 60 go above and 61 below.
    uint32_t before, picture, after;  // bar rows (or columns when `columns`)
    bool columns;
  };
  // The aspect ratio is kept and the picture fills one side of the target. 480x640 into 640x480
  // takes the full height, so its width is 480 * 480 / 640 = 360, and the spare 280 columns split
  // into 140 on either side. A zero side, or a width of 3841, gives -2.
  const Row rows[] = {
      {640, 360, 640, 480, 0, 60, 360, 60, false},   {480, 640, 640, 480, 0, 140, 360, 140, true},
      {1280, 720, 640, 360, 0, 0, 360, 0, false},     {640, 359, 640, 480, 0, 60, 359, 61, false},
      {3840, 2160, 3840, 2160, 0, 0, 2160, 0, false}, {3841, 2160, 640, 480, -2, 0, 0, 0, false},
      {640, 480, 3841, 2160, -2, 0, 0, 0, false},     {0, 480, 640, 480, -2, 0, 0, 0, false},
      {640, 0, 640, 480, -2, 0, 0, 0, false},
  };
  std::vector<uint8_t> scratch;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.sw) + "x" + std::to_string(r.sh) + " -> " + std::to_string(r.dw) + "x" +
                 std::to_string(r.dh));
    // Rows with a zero side would make an empty vector, so at least one byte is allocated and
    // data() has something to point at.
    std::vector<uint8_t> src(std::max<size_t>(1, size_t{r.sw} * r.sh * 4), 200);
    std::vector<uint8_t> dst(std::max<size_t>(1, size_t{r.dw} * r.dh * 4), 77);  // a stale picture
    ASSERT_EQ(MorvaMediaCore::RGBAZoomFill(src.data(), r.sw, r.sh, dst.data(), r.dw, r.dh, color, &scratch), r.ret);
    // A refused size has no picture to look at; the return code was the whole check.
    if (r.ret != 0) continue;
    if (!r.columns) {
      for (uint32_t y = 0; y < r.dh; y += 1) {
        const bool bar = y < r.before || y >= r.before + r.picture;
        ASSERT_EQ(PixelIs(dst, size_t{y} * r.dw, color), bar) << y;
        // The last pixel of the row is read as well as the first, so a bar that stops short of the
        // right edge fails.
        ASSERT_EQ(PixelIs(dst, size_t{y} * r.dw + r.dw - 1, color), bar) << y;
      }
    } else {
      for (uint32_t x = 0; x < r.dw; ++x) {
        const bool bar = x < r.before || x >= r.before + r.picture;
        // With side bars the top row is enough to find where the columns change, so x alone is the
        // pixel index.
        ASSERT_EQ(PixelIs(dst, x, color), bar) << x;
      }
    }
  }
  EXPECT_EQ(MorvaMediaCore::RGBAZoomFill(nullptr, 2, 2, scratch.data(), 2, 2, color, &scratch), -2);
  LogCapture capture;
  std::vector<uint8_t> src(16), dst(16);
  // The source holds just 16 bytes while the call claims 3841x2160, so this relies on the size
  // being refused before a pixel is read.
  EXPECT_EQ(MorvaMediaCore::RGBAZoomFill(src.data(), 3841, 2160, dst.data(), 2, 2, color, &scratch), -2);
  EXPECT_NE(capture.Find("video resolution limit to 4k resolution"), "");
  MorvaPlayer player(nullptr, true);
  // The player's wrapper takes no scratch buffer, and a null colour is refused there with -2 as
  // well.
  EXPECT_EQ(player.RGBAZoomFill(src.data(), 2, 2, dst.data(), 2, 2, nullptr), -2);
  uint8_t c[4] = {9, 9, 9, 9};
  EXPECT_EQ(player.RGBAZoomFill(src.data(), 2, 2, dst.data(), 2, 2, c), 0);
}

// A picture whose left half is red and right half blue (BT.601 limited range).
VideoFrame RedBlue(int w, int h, int64_t ts = 0, int rotation = 0) {
  // Chroma planes cover two pixels each way and round up, so a 63x47 picture has 32x24 chroma
  // samples.
  std::vector<uint8_t> y(size_t(w) * h), u(size_t((w + 1) / 2) * ((h + 1) / 2)), v(u.size());
  for (int r = 0; r < h; ++r) {
    // Luma 81 with chroma 90/240 gives red, and luma 41 with chroma 240/110 gives blue. The chroma
    // edge sits at cw / 2, which lines up with w / 2 when the width is a multiple of four.
    for (int c = 0; c < w; ++c) y[size_t(r) * w + c] = c < w / 2 ? 81 : 41;
  }
  const int cw = (w + 1) / 2;
  for (int r = 0; r < (h + 1) / 2; ++r) {
    for (int c = 0; c < cw; ++c) {
      u[size_t(r) * cw + c] = c < cw / 2 ? 90 : 240;
      v[size_t(r) * cw + c] = c < cw / 2 ? 240 : 110;
    }
  }
  return VideoFrame(I420Buffer::Copy(w, h, y.data(), w, u.data(), cw, v.data(), cw), rotation, ts);
}

// Collects what the callbacks receive. frames and pixels grow together, so index i means the same
// delivery in both, while sizes grows separately, when a size is reported. The one lock covers all
// three lists.
struct Delivered {
  std::mutex lock;
  std::vector<MorvaVideoFrame> frames;
  // The bytes are copied inside the callback, so a later check does not depend on how long the
  // frame's data pointer stays valid.
  std::vector<std::vector<uint8_t>> pixels;
  std::vector<std::pair<int, int>> sizes;
  size_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return frames.size();
  }
};

// Both lambdas hold `d` by reference, so it has to be alive for as long as frames can still be
// delivered.
MorvaPlayerCallback Collect(Delivered& d) {
  MorvaPlayerCallback cb;
  cb.videoFrameCallback = [&d](MorvaVideoFrame& f, void*) {
    std::lock_guard<std::mutex> guard(d.lock);
    d.frames.push_back(f);
    d.pixels.emplace_back(f.data, f.data + f.size);
  };
  cb.videoSizeCallback = [&d](int w, int h) {
    std::lock_guard<std::mutex> guard(d.lock);
    d.sizes.emplace_back(w, h);
  };
  return cb;
}

class FramesTest : public ::testing::Test {
 protected:
  // The audio manager is a process-wide instance, so it is released here to keep one test's state
  // out of the next.
  void TearDown() override { MorvaAudioManager::ReleaseInstance(); }
  ScriptedFactory factory_;
};

TEST_F(FramesTest, ConversionTargetSizeAndSizeReports) {
  MorvaMediaCore core(nullptr, true);
  Delivered d;
  core.SetPlayerCallback(Collect(d));
  core.Start(1, "clip.mp4", 0, false);
  // Start returns before the player exists, so the test waits until the factory has made it;
  // Last() is not useful earlier.
  ASSERT_TRUE(WaitFor([&] { return factory_.Made() == 1; }));
  // Calling these callbacks by hand plays the part of the decoder, which lets the test choose the
  // size, time and rotation of the frames.
  auto& cb = factory_.Last()->callbacks;
  VideoFrame first = RedBlue(64, 48, 4000, 90);
  cb.onFrame(first);
  VideoFrame wide = RedBlue(64, 36);
  cb.onFrame(wide);
  cb.onFrame(wide);
  // The count is read without waiting, which holds because delivery happens inside onFrame, on the
  // calling thread.
  ASSERT_EQ(d.Count(), 3u);
  EXPECT_EQ(d.frames[0].type, 1);
  EXPECT_EQ(d.frames[0].width, 64);
  EXPECT_EQ(d.frames[0].height, 48);
  EXPECT_EQ(d.frames[0].size, 64 * 48 * 4);
  EXPECT_EQ(d.frames[0].rotation, 90);
  EXPECT_EQ(d.frames[0].timestamp, 4000);
  const auto& px = d.pixels[0];
  // Finds the first byte of a pixel in a tightly packed picture. For x 5, y 20 and width 64 that
  // is (20 * 64 + 5) * 4 = 5140.
  auto at = [&](const std::vector<uint8_t>& p, int x, int y, int w) { return &p[(size_t(y) * w + x) * 4]; };
  const uint8_t* red = at(px, 5, 20, 64);
  // Loose limits leave room for the rounding of the colour conversion, and columns 5 and 60 lie
  // far from the red and blue edge at 32.
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 60);
  EXPECT_LT(red[2], 60);
  EXPECT_EQ(red[3], 255);
  const uint8_t* blue = at(px, 60, 20, 64);
  EXPECT_LT(blue[0], 60);
  EXPECT_LT(blue[1], 60);
  EXPECT_GT(blue[2], 200);
  // The second size is scaled into the first: 64x36 in 64x48 has 6 bar rows on top.
  EXPECT_EQ(d.frames[1].width, 64);
  EXPECT_EQ(d.frames[1].height, 48);
  EXPECT_EQ(at(d.pixels[1], 5, 2, 64)[0], 0);
  EXPECT_GT(at(d.pixels[1], 5, 20, 64)[0], 200);
  // Reports carry the source size, not the delivered one: 64x36 is listed though that frame went
  // out as 64x48. The repeated 64x36 frame adds no third entry.
  EXPECT_EQ(d.sizes, (std::vector<std::pair<int, int>>{{64, 48}, {64, 36}}));

  // Pause and error reports clear the last reported size.
  cb.onState(kMorvaPlayerPaused, 0, "paused");
  cb.onFrame(wide);
  cb.onState(kMorvaPlayerError, 7, "e");
  cb.onFrame(wide);
  // The size is the same as before, yet the frame after the pause and the frame after the error
  // are both reported again, which takes the list from two to four.
  EXPECT_EQ(d.sizes.size(), 4u);
  core.StopPlay();
}

TEST_F(FramesTest, SetVideoSizeRedeliversOnlyWhileNotPlaying) {
  MorvaMediaCore core(nullptr, true);
  Delivered d;
  core.SetPlayerCallback(Collect(d));
  core.SetVideoSize(32, 32);  // no player: only stored
  EXPECT_EQ(d.Count(), 0u);
  core.Start(1, "clip.mp4", 0, false);
  ASSERT_TRUE(WaitFor([&] { return factory_.Made() == 1; }));
  auto& cb = factory_.Last()->callbacks;
  VideoFrame f = RedBlue(64, 48);
  cb.onFrame(f);
  ASSERT_EQ(d.Count(), 1u);
  // The size stored before Start wins over the size of the first frame, which would otherwise have
  // become the target.
  EXPECT_EQ(d.frames[0].width, 32);

  cb.onState(kMorvaPlayerPlaying, 0, "playing");
  core.SetVideoSize(40, 30);
  EXPECT_EQ(d.Count(), 1u);  // the next frame comes at the new size
  cb.onFrame(f);
  EXPECT_EQ(d.frames[1].width, 40);

  cb.onState(kMorvaPlayerPaused, 0, "paused");
  core.SetVideoSize(64, 24);
  // No onFrame came in between, so the third delivery is the kept last frame, scaled anew by
  // SetVideoSize itself before it returned.
  ASSERT_EQ(d.Count(), 3u);
  EXPECT_EQ(d.frames[2].width, 64);
  EXPECT_EQ(d.frames[2].height, 24);
  EXPECT_EQ(d.frames[2].timestamp, 0);
  // Bars of a re-delivered frame have alpha 1, unlike the all-zero bars of a frame that comes
  // through onFrame, so all four bytes are compared.
  const uint8_t bar[4] = {0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(&d.pixels[2][0], bar, 4), 0);      // left bar
  // 64x48 fits into 64x24 as 32x24 with 16 bar columns on either side. Row 10, column 25 is
  // therefore in the picture, whose red half covers columns 16 to 31.
  EXPECT_GT(d.pixels[2][(10 * 64 + 25) * 4], 200);         // red picture
  core.StopPlay();
}

// What a frame's pictures were before delivery went straight into place:
// the whole picture converted, scaled into a picture of its own and copied
// between the bars.
std::vector<uint8_t> ConvertedThenPlaced(const VideoFrame& frame, int dw, int dh, const uint8_t color[4]) {
  const int sw = frame.width(), sh = frame.height();
  std::vector<uint8_t> rgba(size_t(sw) * sh * 4);
  const I420Buffer& b = *frame.video_frame_buffer();
  // libyuv names formats by little-endian word, so its ABGR lies in memory as R, G, B, A, the
  // order that is delivered.
  libyuv::I420ToABGR(b.DataY(), b.StrideY(), b.DataU(), b.StrideU(), b.DataV(), b.StrideV(), rgba.data(), sw * 4, sw,
                     sh);
  // fitW is the width at full target height and fitH the height at full target width. 64x36 into
  // 64x48 gives 85 and 36. The products are taken in 64 bits so that large sizes do not overflow.
  const int fitW = int(int64_t(sw) * dh / sh), fitH = int(int64_t(sh) * dw / sw);
  // A fitW below the target width means side bars, otherwise the full width is used and the height
  // shrinks. 48x48 into 64x48 has fitW 48, so the picture is 48x48 with 8 columns on either side.
  const int pw = fitW < dw ? fitW : dw, ph = fitW < dw ? dh : fitH < dh ? fitH : dh;
  // An odd spare leaves the extra row or column after the picture: 47 rows in 48 start at row 0
  // and leave one bar row below.
  const int top = (dh - ph) / 2, left = (dw - pw) / 2;
  std::vector<uint8_t> picture(size_t(pw) * ph * 4), out(size_t(dw) * dh * 4);
  // The comparison is byte for byte, so the filter has to be the one delivery uses; any smoothing
  // would change pixels.
  libyuv::ARGBScale(rgba.data(), sw * 4, sw, sh, picture.data(), pw * 4, pw, ph, libyuv::kFilterNone);
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      const bool in = y >= top && y < top + ph && x >= left && x < left + pw;
      std::memcpy(&out[(size_t(y) * dw + x) * 4], in ? &picture[(size_t(y - top) * pw + x - left) * 4] : color, 4);
    }
  }
  return out;
}

// A picture of every colour the frame can carry.
VideoFrame Varied(int w, int h) {
  std::vector<uint8_t> y(size_t(w) * h), u(size_t((w + 1) / 2) * ((h + 1) / 2)), v(u.size());
  // Luma stays within 16 to 235, the limited range, because the remainder is at most 219.
  for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(16 + (i * 37) % 220);
  // The casts wrap modulo 256, so u climbs and v falls through the byte range again and again in a
  // picture with enough samples.
  for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<uint8_t>(i * 11), v[i] = static_cast<uint8_t>(255 - i * 7);
  return VideoFrame(I420Buffer::Copy(w, h, y.data(), w, u.data(), (w + 1) / 2, v.data(), (w + 1) / 2), 0, 0);
}

TEST_F(FramesTest, DeliveredPicturesAreTheConvertedPicturesScaledIntoPlace) {
  const uint8_t black[4] = {0, 0, 0, 0}, bars[4] = {0, 0, 0, 1};
  // Target first, then the frames delivered into it: its own size, bars
  // above and below, bars at the sides, a plain scale, odd spares.
  const struct {
    int dw, dh;
    std::vector<std::pair<int, int>> frames;
  } cases[] = {{64, 48, {{64, 48}, {64, 36}, {48, 48}, {128, 96}, {63, 47}}}, {50, 37, {{50, 37}, {20, 30}}}};
  for (const auto& c : cases) {
    MorvaMediaCore core(nullptr, true);
    Delivered d;
    core.SetPlayerCallback(Collect(d));
    core.SetVideoSize(c.dw, c.dh);
    // The factory lives across both cases, so its count is taken first and the wait is for one
    // more.
    const int made = factory_.Made();
    core.Start(1, "clip.mp4", 0, false);
    ASSERT_TRUE(WaitFor([&] { return factory_.Made() == made + 1; }));
    auto& cb = factory_.Last()->callbacks;
    for (const auto& [w, h] : c.frames) {
      VideoFrame f = Varied(w, h);
      cb.onFrame(f);
      ASSERT_EQ(d.pixels.back(), ConvertedThenPlaced(f, c.dw, c.dh, black)) << w << "x" << h << " into " << c.dw;
    }
    // The last frame came at the target's own size (or not): a new size
    // while paused re-delivers that frame.
    VideoFrame last = Varied(c.dw, c.dh);
    cb.onFrame(last);
    cb.onState(kMorvaPlayerPaused, 0, "paused");
    // Halving the width forces bars above and below: 64x48 into 32x48 becomes 32x24 with 12 rows
    // on either side, and 50x37 into 25x37 becomes 25x18 with 9 rows above and 10 below.
    core.SetVideoSize(c.dw / 2, c.dh);
    ASSERT_EQ(d.pixels.back(), ConvertedThenPlaced(last, c.dw / 2, c.dh, bars));
    core.StopPlay();
  }
  // A source that overlaps the destination is scaled as one that does not.
  std::vector<uint8_t> scratch, buffer(64 * 48 * 4), apart(32 * 48 * 4);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 13);
  // The overlapping call writes over its own input, so the separate call gets an untouched copy
  // taken beforehand.
  const std::vector<uint8_t> source = buffer;
  ASSERT_EQ(MorvaMediaCore::RGBAZoomFill(source.data(), 64, 48, apart.data(), 32, 48, black, &scratch), 0);
  // The output fills the first 32 * 48 * 4 = 6144 bytes of the same 12288-byte buffer it is read
  // from. Scaling straight into place would read pixels already overwritten.
  ASSERT_EQ(MorvaMediaCore::RGBAZoomFill(buffer.data(), 64, 48, buffer.data(), 32, 48, black, &scratch), 0);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + apart.size()), apart);
}

TEST_F(FramesTest, FirstFrameTelemetryOncePerRtmpStart) {
  std::mutex lock;
  std::vector<morva_pulvar::VideoFrameMatedata> records;
  morva_pulvar::MorvaPulvarCallback pulvar;
  pulvar.videoCallback = [&](const morva_pulvar::VideoFrameMatedata& r) {
    std::lock_guard<std::mutex> guard(lock);
    records.push_back(r);
  };
  MorvaMediaKit::SetPulvarCallback(pulvar);
  MorvaMediaCore core(nullptr, true);
  core.SetUserInfo(static_cast<morva_pulvar::MorvaRole>(2), "user-9", true);
  // Two RTMP plays and one file on the same core, with two frames sent in each. The second frame
  // of a play and both frames of the file must add nothing, which leaves two records.
  for (const char* url : {"rtmp://h/live/a", "rtmp://h/live/b", "file.mp4"}) {
    const size_t made = factory_.Made();
    core.Start(1, url, 0, false);
    ASSERT_TRUE(WaitFor([&] { return factory_.Made() == made + 1; }));
    VideoFrame f = RedBlue(16, 8, 0, 180);
    factory_.Last()->callbacks.onFrame(f);
    factory_.Last()->callbacks.onFrame(f);
  }
  core.StopPlay();
  // The callback is process-wide and captures locals by reference, so it is cleared after the play
  // has stopped and before `records` and `lock` go away.
  MorvaMediaKit::SetPulvarCallback({});
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].label, "1000");
  EXPECT_EQ(records[0].userId, "user-9");
  EXPECT_EQ(records[0].role, 2);
  EXPECT_EQ(records[0].pts, 0);
  // The three values are the frame's width, height and rotation, as passed to RedBlue above.
  EXPECT_EQ(records[0].value1, 16);
  EXPECT_EQ(records[0].value2, 8);
  EXPECT_EQ(records[0].value3, 180);
  EXPECT_TRUE(records[0].firstFrame);
}

TEST_F(FramesTest, FrameAppearsInTheWindow) {
  HWND window = videotest::MakeWindow(64, 48);
  ASSERT_NE(window, nullptr);
  MorvaMediaCore core(window, true);
  core.Start(1, "clip.mp4", 0, false);
  ASSERT_TRUE(WaitFor([&] { return factory_.Made() == 1; }));
  VideoFrame f = RedBlue(64, 48);
  factory_.Last()->callbacks.onFrame(f);
  // Drawing may land after onFrame returns, so the surface is waited for rather than read at once.
  const qor::gdi::Surface s = videotest::WaitSurface(window);
  ASSERT_EQ(s.width, 64);
  // Colours are compared as 0xRRGGBB with some tolerance, since conversion from limited-range YUV
  // does not hit pure red exactly.
  EXPECT_TRUE(videotest::Near(videotest::At(s, 5, 20), 0xFF0000));
  EXPECT_TRUE(videotest::Near(videotest::At(s, 60, 20), 0x0000FF));
  // The play stops before the window is destroyed, so no frame is drawn into a handle that is
  // gone.
  core.StopPlay();
  DestroyWindow(window);
}

}  // namespace
}  // namespace morva_media_kit
