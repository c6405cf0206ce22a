#pragma once
// Streams that a puller must play through or tell about, for the hostile-
// peer tests of the RTMP pullers: a clock that lies (every tenth tag far
// back, every tag at random, one tag at an edge of the clock, video a whole
// turn of the clock ahead) and streams without a picture to show (no video,
// pictures beyond the decoders' size limit), a video-only stream and a
// server that falls silent once the stream plays.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "HostileRtmp.h"
#include "ScriptedRtmpServer.h"

namespace qortest {

// One way a stream's clock lies: the stamp each media tag is sent with,
// from its index among the media tags and the tag as made.
struct ClockLie {
  std::string name;
  std::function<uint32_t(size_t index, const FlvTag& tag)> stamp;
  // Discontinuities a puller must have counted at least.
  size_t minJumps = 0;
};

std::vector<ClockLie> ClockLies();
inline void PrintTo(const ClockLie& c, std::ostream* out) { *out << c.name; }
struct ClockLieNamer {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return info.param.name;
  }
};

struct ClockLieFigures {
  size_t videoTags = 0;
  size_t pictures = 0;          // shown from the first tag sent on
  int64_t firstPictureMs = -1;  // after the first tag was sent
  int64_t longestGapMs = -1;    // between two pictures
};

// Sends kLyingSeconds of a 320x240 stream with sound, its media tags
// stamped by `lie` and paced by their true times, to `puller` from a
// scripted server; waits for the pictures (or a generous limit), prints
// the figures and checks that at least nine in ten video tags were shown.
ClockLieFigures RunClockLie(const ClockLie& lie, PullerUnderTest& puller);
constexpr int kLyingSeconds = 8;

// Scripts of one connection each (they return when the client leaves):
// the stream without its sound, without its pictures, with pictures of
// 16000x16000, and a stream that plays two seconds and then sends nothing
// (`silent` is called when it falls silent).
void PlayVideoOnly(RtmpScriptSession& s);
void PlayAudioOnly(RtmpScriptSession& s);
void PlayOversizedPictures(RtmpScriptSession& s);
// The stream with its sound and its inter pictures only: none can start
// decoding.
void PlayWithoutKeyPictures(RtmpScriptSession& s);
void PlayThenFallSilent(RtmpScriptSession& s, const std::function<void()>& silent);
// The material of the streams above was made (ffmpeg); `error` otherwise.
bool LyingStreamsReady(std::string* error);
// The width of the pictures of these streams.
constexpr int kLyingWidth = 320;

}  // namespace qortest
