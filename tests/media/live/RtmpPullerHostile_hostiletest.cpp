// The live engine's RTMP pull (the puller and its AV cache, whose units
// are decoded here by the engine's H.264 decoder as the media machine's
// video channel does, with the audio taken every 10 ms as the audio device
// does) against the scripted hostile RTMP peers: bounded memory, errors
// within the read time-out, the next stream playing and one bad piece
// costing only itself (the cases of HostileRtmp.h).
#include <gtest/gtest.h>

#include "HostileRtmp.h"
#include "LiveEngineUnderTest.h"

namespace {

using livetest::EngineUnderTest;

class EngineHostilePeers : public ::testing::TestWithParam<qortest::HostileCase> {};

TEST_P(EngineHostilePeers, Survives) {
  EngineUnderTest engine;
  qortest::RunHostileCase(GetParam(), engine);
}

INSTANTIATE_TEST_SUITE_P(Rtmp, EngineHostilePeers, ::testing::ValuesIn(qortest::HostileRtmpCases()),
                         qortest::HostileCaseNamer());

}  // namespace
