#include "VoeEncrySrtp.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <srtp2/srtp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "webrtc/trace.h"

namespace quvmedia {
namespace {

using vantor_rtc::kTraceDebug;
using vantor_rtc::kTraceError;
using vantor_rtc::kTraceSrtp;

std::mutex g_initLock;
int g_initCount = 0;  // under g_initLock
std::atomic<int64_t (*)()> g_clock{nullptr};

int64_t NowMs() {
  if (auto clock = g_clock.load()) return clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint16_t SeqOf(const uint8_t* p) { return static_cast<uint16_t>((p[2] << 8) | p[3]); }
uint32_t SsrcOf(const uint8_t* p) {
  return (uint32_t{p[8]} << 24) | (uint32_t{p[9]} << 16) | (uint32_t{p[10]} << 8) | p[11];
}

// 16 bits, never 0, from a packet as it came (FNV-1a): a copy has its
// original's, another packet of the same number almost never (a far end's
// packet after a restart is dropped where it matches one before it).
uint16_t Fingerprint(const uint8_t* p, int length) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < length; ++i) h = (h ^ p[i]) * 16777619u;
  const uint16_t print = static_cast<uint16_t>(h ^ (h >> 16));
  return print == 0 ? 1 : print;
}

struct Suite {
  const char* name;
  int keyBytes;  // master key + salt
  void (*set)(srtp_crypto_policy_t*);
};

// crypt_type 1..6.
const Suite kSuites[] = {
    {"AES_128_SHA1_80", 30, &srtp_crypto_policy_set_rtp_default},
    {"AES_128_SHA1_32", 30, &srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32},
    {"AES_256_SHA1_80", 46, &srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80},
    {"AES_256_SHA1_32", 46, &srtp_crypto_policy_set_aes_cm_256_hmac_sha1_32},
    {"AES_128_NO_AUTH", 30, &srtp_crypto_policy_set_aes_cm_128_null_auth},
    {"NO_CIPHER_SHA1_80", 0, &srtp_crypto_policy_set_null_cipher_hmac_sha1_80},
};

// Standard Base64; false for anything else. `bound` is 3 bytes per started
// group of 4 characters.
bool DecodeBase64(const std::string& text, std::vector<uint8_t>* out, int* bound) {
  *bound = static_cast<int>((text.size() + 3) / 4 * 3);
  out->clear();
  if (text.empty()) return true;
  if (text.size() % 4 != 0) return false;
  out->resize(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out->data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return false;
  size_t padding = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && padding < 2; --i) ++padding;
  out->resize(static_cast<size_t>(n) - padding);
  return true;
}

void LogHandler(srtp_log_level_t, const char* message, void*) {
  VANTOR_TRACE(kTraceDebug, kTraceSrtp, -1, "libsrtp: %s", message != nullptr ? message : "");
}

std::unique_ptr<vantor_rtc::SrtpTransform> MakeSrtp(int32_t id) { return std::make_unique<VoeEncrySrtp>(id); }

}  // namespace

void InstallVoeEncrySrtp() { vantor_rtc::SetSrtpFactory(&MakeSrtp); }

void SetSrtpClockForTest(int64_t (*clock)()) { g_clock = clock; }

VoeEncrySrtp::~VoeEncrySrtp() { FreeSession(); }

int VoeEncrySrtp::InitCount() {
  std::lock_guard<std::mutex> guard(g_initLock);
  return g_initCount;
}

int VoeEncrySrtp::InitSrtp(int) {
  VANTOR_TRACE(kTraceDebug, kTraceSrtp, id_, "srtp init\n");
  std::lock_guard<std::mutex> guard(g_initLock);
  if (g_initCount > 0) {
    ++g_initCount;
    return 0;
  }
  VANTOR_TRACE(kTraceDebug, kTraceSrtp, id_, "srtp init not init\n");
  const srtp_err_status_t status = srtp_init();
  if (status != srtp_err_status_ok) {
    VANTOR_TRACE(kTraceError, kTraceSrtp, id_, "Couldn't initialize SRTP library. st %d", static_cast<int>(status));
    srtp_install_log_handler(&LogHandler, nullptr);
    return static_cast<int>(status);
  }
  g_initCount = 1;
  return 0;
}

int VoeEncrySrtp::ShutdownSrtp(int) {
  std::lock_guard<std::mutex> guard(g_initLock);
  if (g_initCount <= 0) return 0;
  if (--g_initCount > 0) return 0;
  return static_cast<int>(srtp_shutdown());
}

int VoeEncrySrtp::RegisterExternalEncryption() {
  VANTOR_TRACE(kTraceDebug, kTraceSrtp, id_, "VoeEncrySrtp::RegisterExternalEncryption\n");
  return 0;
}

int VoeEncrySrtp::DeRegisterExternalEncryption() {
  VANTOR_TRACE(kTraceDebug, kTraceSrtp, id_, "VoeEncrySrtp::DeRegisterExternalEncryption\n");
  return 0;
}

namespace {
void Free(srtp_t* session) {
  if (*session != nullptr) srtp_dealloc(*session);
  *session = nullptr;
}
}  // namespace

void VoeEncrySrtp::FreeSession() {
  Free(&sendSession_);
  Free(&recvSession_);
  Free(&probeSession_);
}

int VoeEncrySrtp::Enable(bool send, int channel, int crypt_type, const char* key, uint32_t ssrc) {
  VANTOR_TRACE(kTraceDebug, kTraceSrtp, id_,
               send ? "EnableSRTPSend channel = %d;crypt_type = %d;\n" : "EnableSRTPReceive channel = %d;crypt_type = %d;\n",
               channel, crypt_type);
  const std::string text = key != nullptr ? key : "";
  if (text.size() > kSrtpMaxKeyText) {
    VANTOR_TRACE(kTraceError, kTraceSrtp, id_, "key text of %zu characters is longer than %zu\n", text.size(),
                 kSrtpMaxKeyText);
    return -1;
  }
  if (send) {
    sendChannel_ = channel;
    sendSuite_ = crypt_type;
    sendKey_ = text;
    sendSsrc_ = ssrc;
  } else {
    recvChannel_ = channel;
    recvSuite_ = crypt_type;
    recvKey_ = text;
    Free(&probeSession_);  // made with the key before
    taken_.clear();
    restartRun_ = 0;
  }
  suite_ = crypt_type;
  if (crypt_type < 1 || crypt_type > 6) {
    VANTOR_TRACE(kTraceError, kTraceSrtp, id_, "ERROR: NOT SUPPORT!\n");
    return -1;
  }
  const Suite& suite = kSuites[crypt_type - 1];
  VANTOR_TRACE(kTraceDebug, kTraceSrtp, id_, "%s\n", suite.name);
  srtp_t& session = send ? sendSession_ : recvSession_;
  if (session == nullptr) {
    const srtp_err_status_t status = srtp_create(&session, nullptr);
    if (status != srtp_err_status_ok) {
      VANTOR_TRACE(kTraceError, kTraceSrtp, id_, "Failed to create srtp session (%d)\n", static_cast<int>(status));
      session = nullptr;
      return -1;
    }
  }
  srtp_policy_t policy;
  std::memset(&policy, 0, sizeof(policy));
  suite.set(&policy.rtp);
  suite.set(&policy.rtcp);
  std::vector<uint8_t> decoded;
  int bound = 0;
  const bool parsed = DecodeBase64(text, &decoded, &bound);
  bool ok = true;
  if (!parsed || static_cast<int>(decoded.size()) != suite.keyBytes) {
    VANTOR_TRACE(kTraceError, kTraceSrtp, id_, "Key size (%d) doesn't match the selected srtp profile (required %d)\n",
                 bound, suite.keyBytes);
    ok = false;
  }
  // libsrtp reads the key even for the null cipher: never from an empty
  // buffer.
  decoded.resize(std::max<size_t>(decoded.size(), 64), 0);
  if (ok) {
    policy.key = decoded.data();
    // Every SSRC this channel sends is protected with the send key.
    policy.ssrc.type = send ? ssrc_any_outbound : ssrc_any_inbound;
    policy.ssrc.value = 0;
    policy.window_size = kSrtpReplayWindow;
    policy.allow_repeat_tx = 1;
    policy.next = nullptr;
    const srtp_err_status_t status = srtp_add_stream(session, &policy);
    if (status != srtp_err_status_ok) {
      VANTOR_TRACE(kTraceError, kTraceSrtp, id_, "Failed to add incoming stream to srtp session (%d)\n",
                   static_cast<int>(status));
      ok = false;
    }
  }
  OPENSSL_cleanse(decoded.data(), decoded.size());
  if (!ok) {
    FreeSession();
    if (!send) VANTOR_TRACE(kTraceError, kTraceSrtp, id_, "VoeEncrySrtp::EnableSRTPReceive srtp config failed\n");
    return -1;
  }
  return 0;
}

int VoeEncrySrtp::EnableSRTPSend(int channel, int crypt_type, const char* key, uint32_t ssrc) {
  return Enable(true, channel, crypt_type, key, ssrc);
}

int VoeEncrySrtp::EnableSRTPReceive(int channel, int crypt_type, const char* key) {
  return Enable(false, channel, crypt_type, key, 0);
}

int VoeEncrySrtp::DisableSRTPSend(int channel) {
  VANTOR_TRACE(kTraceDebug, kTraceSrtp, id_, "VoeEncrySrtp::DisableSRTPSend channel:%d send_channel:%d recv_channel:%d\n",
               channel, sendChannel_, recvChannel_);
  if (channel != sendChannel_) return 0;
  Free(&sendSession_);
  sendChannel_ = -1;
  return 0;
}

int VoeEncrySrtp::DisableSRTPReceive(int channel) {
  VANTOR_TRACE(kTraceDebug, kTraceSrtp, id_,
               "VoeEncrySrtp::DisableSRTPReceive channel:%d recv_channel:%d send_channel:%d\n", channel, recvChannel_,
               sendChannel_);
  if (channel != recvChannel_) return 0;
  Free(&recvSession_);
  Free(&probeSession_);
  taken_.clear();
  taken_.shrink_to_fit();
  restartRun_ = 0;
  recvChannel_ = -1;
  return 0;
}

void VoeEncrySrtp::encrypt(int, const uint8_t* in, uint8_t* out, int in_length, int* out_length) {
  *out_length = 0;
  if (sendSession_ == nullptr) {
    VANTOR_TRACE(kTraceDebug, kTraceSrtp, id_, "VoeEncrySrtp->encrypt  failed session is NULL\n");
    return;
  }
  std::memcpy(out, in, static_cast<size_t>(in_length));
  int length = in_length;
  const srtp_err_status_t status = srtp_protect(sendSession_, out, &length);
  if (status != srtp_err_status_ok) {
    VANTOR_TRACE(kTraceDebug, kTraceSrtp, id_, "VoeEncrySrtp->encrypt srtp_protect() failed (%d)\n",
                 static_cast<int>(status));
    return;
  }
  *out_length = length;
}

bool VoeEncrySrtp::MakeProbeSession() {
  Free(&probeSession_);
  probeUsed_ = false;
  const Suite& suite = kSuites[recvSuite_ - 1];
  std::vector<uint8_t> decoded;
  int bound = 0;
  if (!DecodeBase64(recvKey_, &decoded, &bound) || static_cast<int>(decoded.size()) != suite.keyBytes) return false;
  decoded.resize(std::max<size_t>(decoded.size(), 64), 0);
  srtp_policy_t policy;
  std::memset(&policy, 0, sizeof(policy));
  suite.set(&policy.rtp);
  suite.set(&policy.rtcp);
  policy.key = decoded.data();
  policy.ssrc.type = ssrc_any_inbound;
  policy.window_size = kSrtpReplayWindow;
  if (srtp_create(&probeSession_, &policy) != srtp_err_status_ok) probeSession_ = nullptr;
  OPENSSL_cleanse(decoded.data(), decoded.size());
  return probeSession_ != nullptr;
}

bool VoeEncrySrtp::CompletesRestart(const uint8_t* packet, int length) {
  if (recvSuite_ < 1 || recvSuite_ > 6 || length < 12) return false;
  const uint16_t seq = SeqOf(packet);
  const uint32_t ssrc = SsrcOf(packet);
  // A copy of a packet taken is no packet of a new numbering, whatever
  // else it is; telling so costs a hash, not a probe.
  if (!taken_.empty() && taken_[seq] == Fingerprint(packet, length)) return false;
  const int64_t now = NowMs();
  if (now - probeWindowStartMs_ >= kSrtpRestartProbeWindowMs) {
    probeWindowStartMs_ = now;
    probesInWindow_ = 0;
  }
  if (++probesInWindow_ > kSrtpRestartProbes) return false;
  const bool follows = restartRun_ > 0 && ssrc == restartSsrc_ &&
                       static_cast<uint16_t>(seq - restartNext_) < static_cast<uint16_t>(kSrtpRestartGap);
  // A run starts on a fresh numbering's session; one that goes on keeps
  // the session that took its packets so far.
  if (!follows && (probeSession_ == nullptr || probeUsed_) && !MakeProbeSession()) return false;
  // A packet that fails changes nothing of the probe's session.
  std::vector<uint8_t> copy(packet, packet + length);
  int n = length;
  if (srtp_unprotect(probeSession_, copy.data(), &n) != srtp_err_status_ok) return false;
  probeUsed_ = true;
  restartRun_ = follows ? restartRun_ + 1 : 1;
  if (restartRun_ == 1) restartSinceMs_ = now;
  restartSsrc_ = ssrc;
  restartNext_ = static_cast<uint16_t>(seq + 1);
  // Packets that were sent once and never came, replayed together, are a
  // burst; a numbering begun anew goes on in time.
  return restartRun_ >= kSrtpRestartPackets && now - restartSinceMs_ >= kSrtpRestartSpanMs;
}

void VoeEncrySrtp::Remember(const uint8_t* packet, int length) {
  restartRun_ = 0;  // the current numbering goes on
  uint32_t roc = 0;
  if (length < 12 || srtp_get_stream_roc(recvSession_, SsrcOf(packet), &roc) != srtp_err_status_ok || roc != 0) {
    return;
  }
  if (taken_.empty()) taken_.assign(65536, 0);
  taken_[SeqOf(packet)] = Fingerprint(packet, length);
}

void VoeEncrySrtp::Rekey(uint32_t ssrc) {
  // The SSRC's next packet makes its stream anew from the session's
  // template: a fresh numbering's roll-over counter and replay window.
  // The fingerprints stay: what was taken before stays refused.
  srtp_remove_stream(recvSession_, htonl(ssrc));
  Free(&probeSession_);
  restartRun_ = 0;
  ++restarts_;
  VANTOR_TRACE(kTraceDebug, kTraceSrtp, id_, "VoeEncrySrtp->decrypt the peer began its sequence anew, ssrc %u\n",
               ssrc);
}

void VoeEncrySrtp::decrypt(int, const uint8_t* in, uint8_t* out, int in_length, int* out_length) {
  if (recvSession_ == nullptr) {
    VANTOR_TRACE(kTraceDebug, kTraceSrtp, id_, "VoeEncrySrtp->decrypt failed session is NULL\n");
    return;
  }
  if (in_length >= 12 && (in[0] >> 6) != 2) {
    if (decryptFailures_.Next()) {
      VANTOR_TRACE(kTraceError, kTraceSrtp, id_, "rtp->version!=2, rtp->version = %d\n", in[0] >> 6);
    }
    return;
  }
  // A numbering begun anew takes again the numbers taken before it: a copy
  // of what was taken then is no packet of the new one. It goes before the
  // session sees it, which would move its window on.
  if (restarts_ > 0 && !taken_.empty() && in_length >= 12 && taken_[SeqOf(in)] == Fingerprint(in, in_length)) {
    return;
  }
  std::memcpy(out, in, static_cast<size_t>(in_length));
  int length = in_length;
  const srtp_err_status_t status = srtp_unprotect(recvSession_, out, &length);
  if (status == srtp_err_status_ok) {
    Remember(in, in_length);
    *out_length = length;
    return;
  }
  if (decryptFailures_.Next()) {
    VANTOR_TRACE(kTraceError, kTraceSrtp, id_, "VoeEncrySrtp->decrypt srtp_unprotect() failed (%d)\n",
                 static_cast<int>(status));
  }
  if (status == srtp_err_status_replay_old) ++tooOld_;
  // A far end that began its numbering anew (same key and SSRC) falls
  // behind the window, onto numbers taken, or, past the first roll-over,
  // onto a roll-over counter of its own: its packets fail one of these.
  const bool replay = status == srtp_err_status_replay_old || status == srtp_err_status_replay_fail;
  if ((replay || status == srtp_err_status_auth_fail) && recvChannel_ != -1 && in_length >= 12 &&
      CompletesRestart(in, in_length)) {
    Rekey(SsrcOf(in));
  }
}

void VoeEncrySrtp::encrypt_rtcp(int, const uint8_t* in, uint8_t* out, int in_length, int* out_length) {
  *out_length = in_length;
  if (sendSession_ == nullptr) {
    *out_length = 0;
    return;
  }
  std::memcpy(out, in, static_cast<size_t>(in_length));
  int length = in_length;
  const srtp_err_status_t status = srtp_protect_rtcp(sendSession_, out, &length);
  if (status != srtp_err_status_ok) {
    VANTOR_TRACE(kTraceError, kTraceSrtp, id_, "VoeEncrySrtp->encrypt_rtcp srtp_protect_rtcp() failed (%d)\n",
                 static_cast<int>(status));
    *out_length = 0;
    return;
  }
  VANTOR_TRACE(kTraceDebug, kTraceSrtp, id_, "VoeEncrySrtp->encrypt_rtcp srtp_protect_rtcp() err_status_ok\n");
  *out_length = length;
}

void VoeEncrySrtp::decrypt_rtcp(int, const uint8_t* in, uint8_t* out, int in_length, int* out_length) {
  if (recvSession_ == nullptr) return;
  std::memcpy(out, in, static_cast<size_t>(in_length));
  int length = in_length;
  const srtp_err_status_t status = srtp_unprotect_rtcp(recvSession_, out, &length);
  if (status != srtp_err_status_ok) {
    VANTOR_TRACE(kTraceDebug, kTraceSrtp, id_, "VoeEncrySrtp->decrypt_rtcp srtp_unprotect_rtcp() failed (%d)\n",
                 static_cast<int>(status));
    return;
  }
  *out_length = length;
}

}  // namespace quvmedia
