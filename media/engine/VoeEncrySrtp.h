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
// A packet the receive session refuses as a replay is dropped. It starts
// the receive direction afresh only when the far end has plainly begun its
// numbering anew under the same key: kSrtpRestartPackets packets that
// follow each other, authenticate as a fresh numbering and are none of
// the packets already taken, spread over kSrtpRestartSpanMs while no
// packet of the current numbering is taken (packets sent once and lost on
// the way, replayed, come as a burst or beside the stream). Then only that
// SSRC's stream starts afresh; the send direction and every other stream
// keep their roll-over counters and replay windows. A copy of a packet
// taken is known by a fingerprint kept per sequence number of the first
// roll-over, the only packets a fresh numbering would authenticate; the
// fingerprints outlive a restart, so that a copy of what was taken before
// it is dropped after it.
//
// Key texts are kept for the probes and never written to the trace.
// Threads: the channel serialises enabling and disabling with the packet
// calls; `encrypt` may run beside `decrypt`, which share nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "webrtc/encryption.h"
#include "webrtc/trace.h"

struct srtp_ctx_t_;

namespace quvmedia {

// The longest key text a direction keeps.
constexpr size_t kSrtpMaxKeyText = 255;
constexpr int kSrtpReplayWindow = 1024;
// Packets refused as replays are checked for a restarted peer at most this
// many times per window of this length: a flood of them costs no more.
constexpr int kSrtpRestartProbes = 16;
constexpr int kSrtpRestartProbeWindowMs = 100;
// A far end's numbering has begun anew at this many of its new packets,
// each at most kSrtpRestartGap numbers after the one before.
constexpr int kSrtpRestartPackets = 3;
constexpr int kSrtpRestartGap = 3;
// ... the last at least this long after the first, no packet of the
// current numbering taken meanwhile.
constexpr int64_t kSrtpRestartSpanMs = 40;

// The clock of the probes' budget (monotonic milliseconds); tests set their
// own, null restores the real one.
void SetSrtpClockForTest(int64_t (*clock)());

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
  // Received packets dropped as too old for the replay window, and the
  // times the receive direction started afresh for a restarted far end.
  uint64_t TooOldPackets() const { return tooOld_; }
  uint64_t Restarts() const { return restarts_; }
  // Process-wide initialisations held.
  static int InitCount();

 private:
  int Enable(bool send, int channel, int crypt_type, const char* key, uint32_t ssrc);
  // Both directions' sessions.
  void FreeSession();
  // After the receive session refused `packet` as a replay: whether it
  // completes a restart of the far end's numbering (see the top).
  bool CompletesRestart(const uint8_t* packet, int length);
  // A fresh numbering's session for the probes, made with the receive key.
  bool MakeProbeSession();
  // The receive session took `packet` (as it came from the network).
  void Remember(const uint8_t* packet, int length);
  void Rekey(uint32_t ssrc);

  const int32_t id_;
  srtp_ctx_t_* sendSession_ = nullptr;
  srtp_ctx_t_* recvSession_ = nullptr;
  srtp_ctx_t_* probeSession_ = nullptr;
  bool probeUsed_ = false;  // it took a packet: no longer a fresh numbering's
  int64_t probeWindowStartMs_ = 0;
  int probesInWindow_ = 0;
  // A fingerprint per sequence number of what the receive session took in
  // the first roll-over (0: nothing), allocated with the first; a restart
  // keeps them.
  std::vector<uint16_t> taken_;
  // The restart under way: its packets so far, when its first came, their
  // SSRC, the next number.
  int restartRun_ = 0;
  int64_t restartSinceMs_ = 0;
  uint32_t restartSsrc_ = 0;
  uint16_t restartNext_ = 0;
  uint64_t tooOld_ = 0, restarts_ = 0;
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
