// The video engine's network estimate: a channel sends RTP at a given
// bitrate to its send destination for a given time (payload type 127, the
// probe parameter in the first four payload bytes, network order), counted
// in the channel's statistics and traffic. Beside ViEBase's slots; failures
// go to ViEBase::LastError.
#pragma once

namespace vantor_rtc {

class ViEBase;

// 0, or -1 for an unknown channel, a bitrate <= 0 or no send destination.
// A negative duration sends nothing.
int StartNetworkEstimate(ViEBase* base, int videoChannel, int durationSeconds, int bitrateKbps, int param);
// 0 once a probe was started on the channel (also after it ran out); ends it.
int StopNetworkEstimate(ViEBase* base, int videoChannel);

}  // namespace vantor_rtc
