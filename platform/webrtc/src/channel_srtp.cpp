#include "channel_srtp.h"

#include "webrtc/trace.h"

namespace vantor_rtc {
namespace {

SrtpResult Failure(const char* text, TraceLevel level = kTraceError) { return {kSrtpChannelError, level, text}; }

}  // namespace

ChannelSrtp::ChannelSrtp(int32_t traceId, int channel)
    : traceId_(traceId), channel_(channel), srtp_(CreateSrtpTransform(traceId)) {}

SrtpResult ChannelSrtp::Init() {
  if (!srtp_) return Failure("InitSrtp() no SRTP support");
  return srtp_->InitSrtp(channel_) == 0 ? SrtpResult{} : Failure("InitSrtp() failed to initialize SRTP");
}

SrtpResult ChannelSrtp::Shutdown() {
  if (!srtp_) return Failure("ShutdownSrtp() no SRTP support");
  return srtp_->ShutdownSrtp(channel_) == 0 ? SrtpResult{} : Failure("ShutdownSrtp() failed to shut SRTP down");
}

SrtpResult ChannelSrtp::EnableSend(int cryptType, const char* key, uint32_t ssrc) {
  if (send_.enabled()) return Failure("EnableSRTPSend() encryption already enabled", kTraceWarning);
  if (key == nullptr) return Failure("EnableSRTPSend() invalid key string");
  if (!srtp_ || srtp_->EnableSRTPSend(channel_, cryptType, key, ssrc) != 0) {
    return Failure("EnableSRTPSend() failed to enable SRTP encryption");
  }
  send_.Enable();
  return {};
}

SrtpResult ChannelSrtp::EnableReceive(int cryptType, const char* key) {
  if (receive_.enabled()) return Failure("EnableSRTPReceive() SRTP decryption already enabled", kTraceWarning);
  if (key == nullptr) return Failure("EnableSRTPReceive() invalid key string");
  if (!srtp_ || srtp_->EnableSRTPReceive(channel_, cryptType, key) != 0) {
    return Failure("EnableSRTPReceive() failed to enable SRTP decryption");
  }
  receive_.Enable();
  return {};
}

SrtpResult ChannelSrtp::DisableSend() {
  if (!send_.enabled()) return {0, kTraceWarning, "DisableSRTPSend() SRTP encryption already disabled"};
  send_.Disable();
  if (srtp_->DisableSRTPSend(channel_) != 0) return Failure("DisableSRTPSend() failed to disable SRTP encryption");
  return {};
}

SrtpResult ChannelSrtp::DisableReceive() {
  if (!receive_.enabled()) return {0, kTraceWarning, "DisableSRTPReceive() SRTP decryption already disabled"};
  receive_.Disable();
  if (srtp_->DisableSRTPReceive(channel_) != 0) {
    return Failure("DisableSRTPReceive() failed to disable SRTP decryption");
  }
  return {};
}

const uint8_t* ChannelSrtp::Protect(const uint8_t* packet, size_t length, size_t* out) {
  int produced = 0;
  // The buffer keeps room for the tag.
  if (length + kEncryptionOverhead <= SrtpDirection::kBufferBytes) {
    srtp_->encrypt(channel_, packet, send_.buffer(), static_cast<int>(length), &produced);
  }
  if (produced <= 0) {
    if (protectFailures_.Next()) {
      VANTOR_TRACE(kTraceError, kTraceVoice, traceId_,
                   "Channel::SendPacket() encryption failed encryptedBufferLength <= 0, is %d\n", produced);
    }
    return nullptr;
  }
  *out = static_cast<size_t>(produced);
  return send_.buffer();
}

const uint8_t* ChannelSrtp::Unprotect(const uint8_t* packet, size_t length, size_t* out) {
  int produced = 0;
  if (length <= SrtpDirection::kBufferBytes) {
    srtp_->decrypt(channel_, packet, receive_.buffer(), static_cast<int>(length), &produced);
  }
  if (produced <= 0) {
    if (unprotectFailures_.Next()) {
      VANTOR_TRACE(kTraceError, kTraceVoice, traceId_,
                   "Channel::IncomingRTPPacket() decryption failed  decryptedBufferLength = %d (%llu failures)\n",
                   produced, static_cast<unsigned long long>(unprotectFailures_.count()));
    }
    return nullptr;
  }
  *out = static_cast<size_t>(produced);
  return receive_.buffer();
}

}  // namespace vantor_rtc
