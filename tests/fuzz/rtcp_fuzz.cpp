// The voice and video channels' RTCP reader: compound packets with report
// blocks, NACK and FIR feedback; and the RTP header reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtp_rtcp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<vantor_rtc::RtcpPacket> packets;
  if (vantor_rtc::ParseRtcp(data, size, &packets)) {
    for (const auto& p : packets) {
      for (const auto& b : p.blocks) vantor_rtc::RoundTripMs(b, vantor_rtc::NtpNow());
    }
  }
  vantor_rtc::RtpHeader header;
  vantor_rtc::ParseRtpHeader(data, size, 1, &header);
  return 0;
}
