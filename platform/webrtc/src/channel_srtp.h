// A channel's SRTP: the SRTP object made with the channel, enabled per
// direction with the channel's texts, and the two 1,500-byte buffers its
// sent and received RTP packets pass through while a direction is on.
// Protect is called with the channel's send lock held, the rest under the
// channel's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "webrtc/common_types.h"
#include "webrtc/encryption.h"
#include "webrtc/trace.h"

namespace vantor_rtc {

// Every SRTP failure of a channel.
constexpr int kSrtpChannelError = 9014;

struct SrtpResult {
  int code = 0;
  TraceLevel level = kTraceInfo;
  const char* text = "";
};

class ChannelSrtp {
 public:
  ChannelSrtp(int32_t traceId, int channel);

  SrtpResult Init();
  SrtpResult Shutdown();
  SrtpResult EnableSend(int cryptType, const char* key, uint32_t ssrc);
  SrtpResult EnableReceive(int cryptType, const char* key);
  SrtpResult DisableSend();
  SrtpResult DisableReceive();
  bool Sending() const { return send_.enabled(); }
  bool Receiving() const { return receive_.enabled(); }

  // The packet to send or to take in instead of `packet` (its length in
  // `out`), or null when it is dropped (traced).
  const uint8_t* Protect(const uint8_t* packet, size_t length, size_t* out);
  const uint8_t* Unprotect(const uint8_t* packet, size_t length, size_t* out);

 private:
  const int32_t traceId_;
  const int channel_;
  std::unique_ptr<SrtpTransform> srtp_;
  SrtpDirection send_, receive_;
  TraceRun protectFailures_, unprotectFailures_;
};

}  // namespace vantor_rtc
