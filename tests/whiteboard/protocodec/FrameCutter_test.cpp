/*
 * Runs CutFrame over the start of a byte stream and checks both its verdict and how many bytes it
 * takes. A frame is a four-byte big-endian length followed by that many bytes, and a length of
 * zero is a keep-alive.
 */
#include "protocodec/FrameCutter.h"

#include <gtest/gtest.h>

#include <string>

#include "hex.h"

using qortest::Unhex;
using tavla::CutFrame;
using tavla::FrameCut;

namespace {

TEST(FrameCutter, CutsTheStream) {
  struct Case {
    const char* what;
    std::string bytes;
    FrameCut cut;
    // Includes the length field: a length of 3 gives 4 + 3 = 7. It stays 0 when no frame can be
    // taken yet.
    size_t frameBytes;
  };
  const Case cases[] = {
      {"nothing", "", FrameCut::kNeedMore, 0},
      {"three bytes of length", Unhex("00 00 00"), FrameCut::kNeedMore, 0},
      {"keep-alive", Unhex("00 00 00 00"), FrameCut::kKeepAlive, 4},
      {"keep-alive then more", Unhex("00 00 00 00 00 00 00 0A"), FrameCut::kKeepAlive, 4},
      {"frame short by one", Unhex("00 00 00 03 01 02"), FrameCut::kNeedMore, 0},
      {"whole frame", Unhex("00 00 00 03 01 02 03"), FrameCut::kFrame, 7},
      {"frame and the next one's start", Unhex("00 00 00 02 01 02 00 00"), FrameCut::kFrame, 6},
      {"largest length, body pending", Unhex("00 A0 00 00"), FrameCut::kNeedMore, 0},
      {"one past the largest", Unhex("00 A0 00 01"), FrameCut::kTooLarge, 0},
      {"negative length", Unhex("80 00 00 00"), FrameCut::kTooLarge, 0},
      {"all ones", Unhex("FF FF FF FF"), FrameCut::kTooLarge, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t frameBytes = 0;
    EXPECT_EQ(CutFrame(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &frameBytes), c.cut);
    EXPECT_EQ(frameBytes, c.frameBytes);
  }
  // The two rows around the largest length depend on this value.
  EXPECT_EQ(tavla::kMaxFrameLength, 0x00A00000);
}

}  // namespace
