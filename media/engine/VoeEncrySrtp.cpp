#include "VoeEncrySrtp.h"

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

bool VoeEncrySrtp::AuthenticatesUnderReceiveKey(const uint8_t* packet, int length) {
  if (recvSuite_ < 1 || recvSuite_ > 6) return false;
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  if (now - probeWindowStartMs_ >= kSrtpRestartProbeWindowMs) {
    probeWindowStartMs_ = now;
    probesInWindow_ = 0;
  }
  if (++probesInWindow_ > kSrtpRestartProbes) return false;
  if (probeSession_ == nullptr) {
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
    if (probeSession_ == nullptr) return false;
  }
  // A packet that fails changes nothing of the session; one that passes
  // starts the re-key, which makes it anew.
  std::vector<uint8_t> copy(packet, packet + length);
  int n = length;
  return srtp_unprotect(probeSession_, copy.data(), &n) == srtp_err_status_ok;
}

void VoeEncrySrtp::Rekey() {
  const int sendChannel = sendChannel_, recvChannel = recvChannel_;
  const int sendSuite = sendSuite_, recvSuite = recvSuite_;
  const std::string sendKey = sendKey_, recvKey = recvKey_;
  const uint32_t sendSsrc = sendSsrc_;
  DisableSRTPReceive(recvChannel);
  DisableSRTPSend(sendChannel);
  FreeSession();
  EnableSRTPReceive(recvChannel, recvSuite, recvKey.c_str());
  if (sendChannel != -1) EnableSRTPSend(sendChannel, sendSuite, sendKey.c_str(), sendSsrc);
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
  std::memcpy(out, in, static_cast<size_t>(in_length));
  int length = in_length;
  const srtp_err_status_t status = srtp_unprotect(recvSession_, out, &length);
  if (status == srtp_err_status_ok) {
    *out_length = length;
    return;
  }
  if (decryptFailures_.Next()) {
    VANTOR_TRACE(kTraceError, kTraceSrtp, id_, "VoeEncrySrtp->decrypt srtp_unprotect() failed (%d)\n",
                 static_cast<int>(status));
  }
  // A restarted peer (same key and SSRC) falls behind the replay window:
  // start afresh, but only for a packet that is really the peer's.
  if (status == srtp_err_status_replay_old && recvChannel_ != -1 && AuthenticatesUnderReceiveKey(in, in_length)) {
    Rekey();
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
