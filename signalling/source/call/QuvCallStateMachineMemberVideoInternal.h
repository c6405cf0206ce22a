// Helpers shared by the two halves of the conference member video (by
// datagram, by SSRC): the log category, the error codes, the application's
// member-video callback slots and the small text and codec helpers.
#pragma once

#include <strings.h>

#include <cstdint>

#include "QuvMedia.h"
#include "Utility/common/LogManager.h"

namespace vantor {
namespace callsm {
namespace membervideo {

#define MV_CONF_LOG(lvl, ...) QUV_CATEGORY_LOG("Conference", spdlog::level::lvl, __VA_ARGS__)

constexpr int kH264CodecType = 96;

constexpr int kMvBadArgument = 171550;
constexpr int kMvChannelFailed = 171555;
constexpr int kMvNotStopped = 171557;
constexpr int kMvNotHeld = 171558;
constexpr int kMvCryptoUnknown = 171560;
constexpr int kMvNoCall = 171561;
constexpr int kMvNoCodec = 171562;
constexpr int kMvPoolFull = 171563;
constexpr int kMvPoolAddress = 171564;

constexpr int kSlotRequestMemberVideo = 110;
constexpr int kSlotCancelMemberVideo = 111;

inline const char* OrNull(const char* text) { return text != nullptr ? text : "NULL"; }

inline bool Same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The start, minimum and maximum bit rates from the machine's video bit rate.
inline void ApplyBitrate(QuvMediaVideoCodec* codec, int bitrate) {
  if (bitrate > 0 && static_cast<uint32_t>(bitrate) > codec->startBitrate) {
    codec->startBitrate = static_cast<uint32_t>(bitrate);
    codec->minBitrate = static_cast<uint32_t>(bitrate / 2);
    codec->maxBitrate = static_cast<uint32_t>(bitrate * 3 / 2);
  }
}

}  // namespace membervideo
}  // namespace callsm
}  // namespace vantor
