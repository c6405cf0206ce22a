// SRTP (RFC 3711, libsrtp 2) for one voice or video channel: six suites,
// Base64 master key and salt checked against the suite, replay window 1024.
// Once a direction is enabled the object is the channel's external
// encryption.
//
// Each direction has a session of its own, holding nothing but its own key:
// the send session protects whatever SSRC the channel sends with (its SSRC
// may be set after SRTP is enabled), the receive session takes any inbound
// SSRC, even one equal to the channel's own. One session for both would
// protect an SSRC its send stream does not name with the receive key, and
// unprotect a far end's packet carrying the channel's own SSRC with the
// send key.
//
// Key texts are kept for re-keying and never written to the trace.
// Threads: the channel serialises enabling, disabling and the packet calls.
#pragma once

#include <cstdint>
#include <string>

#include "webrtc/encryption.h"
#include "webrtc/trace.h"

struct srtp_ctx_t_;

namespace quvmedia {

// The longest key text a direction keeps.
constexpr size_t kSrtpMaxKeyText = 255;
constexpr int kSrtpReplayWindow = 1024;
// Packets too old for the replay window are checked for a restarted peer
// at most this many times per window of this length: a flood of them
// costs no more.
constexpr int kSrtpRestartProbes = 16;
constexpr int kSrtpRestartProbeWindowMs = 100;

class VoeEncrySrtp : public vantor_rtc::SrtpTransform {
 public:
  explicit VoeEncrySrtp(int32_t id) : id_(id) {}
  ~VoeEncrySrtp() override;
  VoeEncrySrtp(const VoeEncrySrtp&) = delete;
  VoeEncrySrtp& operator=(const VoeEncrySrtp&) = delete;

  int EnableSRTPSend(int channel, int crypt_type, const char* key, uint32_t ssrc) override;
  int DisableSRTPSend(int channel) override;
  int EnableSRTPReceive(int channel, int crypt_type, const char* key) override;
  int DisableSRTPReceive(int channel) override;
  // The process-wide libsrtp initialisation, counted.
  int InitSrtp(int channel) override;
  int ShutdownSrtp(int channel) override;
  int RegisterExternalEncryption();
  int DeRegisterExternalEncryption();

  void encrypt(int channel, const uint8_t* in, uint8_t* out, int in_length, int* out_length) override;
  void decrypt(int channel, const uint8_t* in, uint8_t* out, int in_length, int* out_length) override;
  void encrypt_rtcp(int channel, const uint8_t* in, uint8_t* out, int in_length, int* out_length) override;
  void decrypt_rtcp(int channel, const uint8_t* in, uint8_t* out, int in_length, int* out_length) override;

  // Either direction's session.
  bool HasSession() const { return sendSession_ != nullptr || recvSession_ != nullptr; }
  // Process-wide initialisations held.
  static int InitCount();

 private:
  int Enable(bool send, int channel, int crypt_type, const char* key, uint32_t ssrc);
  // Both directions' sessions.
  void FreeSession();
  // Whether `packet` authenticates under the stored receive key, on a
  // session of its own kept for these probes: a peer that sends old
  // indices at full rate costs a check each, not a session each.
  bool AuthenticatesUnderReceiveKey(const uint8_t* packet, int length);
  void Rekey();

  const int32_t id_;
  srtp_ctx_t_* sendSession_ = nullptr;
  srtp_ctx_t_* recvSession_ = nullptr;
  srtp_ctx_t_* probeSession_ = nullptr;
  int64_t probeWindowStartMs_ = 0;
  int probesInWindow_ = 0;
  // Failed packets: a peer may send them at will.
  vantor_rtc::TraceRun decryptFailures_;
  int suite_ = 1;
  int sendChannel_ = -1, sendSuite_ = 0;
  std::string sendKey_;
  uint32_t sendSsrc_ = 0;
  int recvChannel_ = -1, recvSuite_ = 0;
  std::string recvKey_;
};

// Makes every channel created from now on own a VoeEncrySrtp.
void InstallVoeEncrySrtp();

}  // namespace quvmedia
