// Codec lookups, start bit rates, SRTP suite names and keys, SSRC bits.
#include <chrono>
#include <strings.h>
#include <sys/random.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/Base64.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

// Helpers that turn one value into another (picture size into a bit rate, suite numbers into names
// and back, random numbers into keys, payload types into codec entries), plus the choice of local
// RTP ports. The port choice and the codec lookups run under lock_. The last part is a thread that
// sends placeholder RTP packets until the session is gone or the machine stops; it counts itself
// out with EndImitation, so each such thread needs one BeginImitation beforehand.
constexpr const char* kCryptoSuites[] = {"AES_CM_128_HMAC_SHA1_80", "AES_CM_128_HMAC_SHA1_32",
                                         "AES_CM_256_HMAC_SHA1_80", "AES_CM_256_HMAC_SHA1_32"};
// Has to equal the number of names above, as it bounds both lookups. A suite's number is its
// position plus one, so reordering the names renumbers them.
constexpr int kCryptoSuiteCount = 4;
constexpr uint32_t kMinStartBitrateKbps = 30;
constexpr uint32_t kSsrcMediaTypeMask = 0x30;
constexpr uint32_t kSsrcAttributeMask = 0x0F;
constexpr uint32_t kSsrcAttributeCode = 3;

// A uniform value below `bound` from the secure random source, without the
// bias of a plain modulo.
uint32_t SecureBelow(uint32_t bound) {
  // Values of the incomplete last group are drawn again. For bound 10 the limit is 4294967290, so
  // the six values from there up are refused. bound must not be 0.
  const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  for (;;) {
    uint32_t value = 0;
    if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) continue;
    if (value < limit) return value % bound;
  }
}

}  // namespace

// Gives kbps: pixels per second, times a factor that falls with picture size, times 0.07, over
// 1000. 640x480 at 15 frames has factor 1.5, total 6912000 and rate 483.
uint32_t QuvCallStateMachine::SetVideoCodeStartBitrate(uint16_t width, uint16_t height, uint8_t max_frame_rate) {
  const double pixels = static_cast<double>(width) * height;
  float factor;
  if (pixels <= 76800) {
    factor = 3.0f;
  } else if (pixels <= 307200) {
    // The branches meet at their borders: 3.0 at 76800 pixels, about 1.5 at 307200, about 0.8 at
    // 2073600. Changing one constant alone makes the rate jump there.
    factor = static_cast<float>((537600 - pixels) / 153600);
  } else if (pixels <= 2073600) {
    factor = static_cast<float>((4092343 - pixels) / 2523429);
  } else {
    factor = 0.8f;
  }
  factor = std::fabs(factor);
  const double total = max_frame_rate * pixels * factor;
  uint32_t rate = static_cast<uint32_t>(total * 0.07 / 1000);
  if (rate < kMinStartBitrateKbps) rate = kMinStartBitrateKbps;
  QUV_LOG_INFO("ret=%u,tmp=%f,factor=%f,dwh=%f,width=%d,height=%d,maxFramerate=%d", rate, total, factor, pixels,
               width, height, max_frame_rate);
  return rate;
}

// Replaces bits 4 and 5 only: type 2 turns 0x12345678 into 0x12345668. Just the low two bits of
// type count, so 5 acts as 1.
uint32_t QuvCallStateMachine::setSsrcMediaType(uint32_t* ssrc, int type) {
  QUV_LOG_INFO("begin ssrc=%u,type=%d", *ssrc, type);
  *ssrc = (*ssrc & ~kSsrcMediaTypeMask) | ((static_cast<uint32_t>(type) & 3u) << 4);
  QUV_LOG_INFO("end ssrc=%u,type=%d", *ssrc, type & 3);
  return *ssrc;
}

// Puts 3 in the low four bits whatever the picture; size and frame rate only reach the log. These
// bits do not overlap those of setSsrcMediaType, so the two calls may come in either order.
uint32_t QuvCallStateMachine::setSsrcMediaAttribute(uint32_t* ssrc, uint16_t width, uint16_t height,
                                                   uint8_t max_frame_rate) {
  QUV_LOG_INFO("begin ssrc=%u,width=%d,height=%d,maxFramerate=%d", *ssrc, width, height, max_frame_rate);
  *ssrc = (*ssrc & ~kSsrcAttributeMask) | kSsrcAttributeCode;
  QUV_LOG_INFO("end ssrc=%u,type=%d", *ssrc, static_cast<int>(kSsrcAttributeCode));
  return *ssrc;
}

// Outside 1 to 4, name stays as it was and srtp_crypto_ is cleared, so a failed lookup also
// changes the machine.
int QuvCallStateMachine::CryptoTypeInt2String(int type, std::string* name) {
  int ret = -1;
  if (type >= 1 && type <= kCryptoSuiteCount) {
    *name = kCryptoSuites[type - 1];
    ret = 0;
  } else {
    srtp_crypto_ = 0;
  }
  QUV_LOG_INFO("ret=%d,type=%d,sType=%s", ret, type, name->c_str());
  return ret;
}

// Inverse of CryptoTypeInt2String, ignoring case: "aes_cm_256_hmac_sha1_80" gives 3. An unknown
// name sets type to 0, while a null or empty one leaves it alone; the log then reads it, so it
// must be initialised.
int QuvCallStateMachine::CryptoTypeString2Int(const char* name, int* type) {
  if (name == nullptr || name[0] == '\0') {
    QUV_LOG_INFO("ret=%d,sType=%s,type=%d", -1, "", *type);
    return -1;
  }
  int ret = -1;
  *type = 0;
  for (int i = 0; i < kCryptoSuiteCount; ++i) {
    if (strcasecmp(name, kCryptoSuites[i]) == 0) {
      *type = i + 1;
      ret = 0;
      break;
    }
  }
  QUV_LOG_INFO("ret=%d,sType=%s,type=%d", ret, name, *type);
  return ret;
}

void QuvCallStateMachine::CryptokeyGenerate(std::string* key, int length, bool base64) {
  if (length < 0) length = 0;
  std::string plain(static_cast<size_t>(length), '\0');
  for (char& c : plain) {
    switch (SecureBelow(3)) {
      case 0:
        c = static_cast<char>('A' + SecureBelow(26));
        break;
      case 1:
        c = static_cast<char>('a' + SecureBelow(26));
        break;
      default:
        c = static_cast<char>('0' + SecureBelow(10));
        break;
    }
  }
  if (base64) {
    // Four characters per started group of three bytes, plus the terminator that the assignment to
    // key relies on: length 30 needs 41.
    std::vector<char> encoded(static_cast<size_t>((length + 2) / 3 * 4 + 1));
    Base64Encode(encoded.data(), reinterpret_cast<const unsigned char*>(plain.data()), length);
    *key = encoded.data();
  } else {
    *key = plain;
  }
  QUV_LOG_INFO("CryptokeyGenerate,length=%d,keyLength=%zu,base64=%d", length, key->size(), base64 ? 1 : 0);
}

std::string QuvCallStateMachine::CreateCallId() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%02d%02d%02d", utc.tm_hour, utc.tm_min, utc.tm_sec);
  // Tells apart ids made in the same second. Call 7 at 09:05:03 UTC starts with Quv7090503@.
  const uint32_t n = ++call_counter_;
  std::string device;
  if (core_ != nullptr && core_->serviceManager() != nullptr) device = core_->serviceManager()->loginDeviceNumber();
  return "Quv" + std::to_string(n) + digits + "@" + device + localIPCall();
}

int QuvCallStateMachine::GetLocalRtpPort(int kind) {
  static constexpr int kLastPort = 65534;
  const int kAudioPort = preferred_audio_port_;
  const int kVideoPort = preferred_video_port_;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (kind < 0 || kind > 2) return rtp_port_counter_ & 0xFFFF;
  if (kind == 1 || kind == 2) {
    const int preferred = kind == 1 ? kAudioPort : kVideoPort;
    bool taken = false;
    // A preferred port counts as taken only once a session stores it; handing it out does not move
    // the counter.
    for (const auto& entry : sessions_) {
      if ((kind == 1 ? entry.second->audioRtpPort : entry.second->videoRtpPort) == preferred) taken = true;
    }
    if (!taken) return preferred;
  }
  int port = rtp_port_counter_ + 2;
  if (port > kLastPort) port = kFirstRtpPort + 2;  // never into port 0 or the privileged range
  if ((port == kAudioPort && kind != 1) || (port == kVideoPort && kind != 2)) port += 2;
  rtp_port_counter_ = port;
  return port & 0xFFFF;
}

// The result points into m_audioCodecs and is used after lock_ is released, so it is valid only
// until that vector changes. With duplicate payload types the first entry wins.
const QuvMediaAudioCodec* QuvCallStateMachine::GetCodecInst(int payload_type) const {
  QUV_LOG_INFO("pltype=%d", payload_type);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (m_audioCodecs.empty()) {
    QUV_LOG_ERR("m_audioCodecs == NULL");
    return nullptr;
  }
  const int count = static_cast<int>(m_audioCodecs.size());
  for (int i = 0; i < count; ++i) {
    const QuvMediaAudioCodec& c = m_audioCodecs[static_cast<size_t>(i)];
    QUV_LOG_INFO("m_audioCodecsNum=%d,i=%d,pltype=%d,name=%s", count, i, c.pltype, c.plname);
    if (c.pltype == payload_type) {
      QUV_LOG_INFO("return i=%d", i);
      return &c;
    }
  }
  return nullptr;
}

const QuvMediaVideoCodec* QuvCallStateMachine::GetCodecInstVideo(int payload_type) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (m_videoCodecs.empty()) {
    QUV_LOG_ERR("m_videoCodecs == NULL");
    return nullptr;
  }
  for (size_t i = 0; i < m_videoCodecs.size(); ++i) {
    if (m_videoCodecs[i].plType == payload_type) {
      QUV_LOG_INFO("return i=%d", static_cast<int>(i));
      return &m_videoCodecs[i];
    }
  }
  QUV_LOG_ERR(" return NULL");
  return nullptr;
}

int QuvCallStateMachine::sendImitateMediaPaket(int channel, const char* address, int port, int payload_type,
                                               const unsigned char* prefix, int prefix_length) {
  const int n = prefix_length > 0 && prefix != nullptr ? prefix_length : 0;
  std::vector<unsigned char> packet(static_cast<size_t>(n) + 20, 0);
  if (n > 0) std::memcpy(packet.data(), prefix, static_cast<size_t>(n));
  // RTP version 2 without padding, extension or contributing sources. The next byte sets the
  // marker bit, so payload type 96 becomes 0xE0; sequence number, timestamp and SSRC stay zero.
  packet[static_cast<size_t>(n)] = 0x80;
  packet[static_cast<size_t>(n) + 1] = static_cast<unsigned char>((payload_type & 0xFF) | 0x80);
  int sent = 0;
  return media_layer_->QuvML_sendUDPPacket(channel, packet.data(), static_cast<int>(packet.size()), &sent, false,
                                           static_cast<unsigned short>(port), address != nullptr ? address : "");
}

int QuvCallStateMachine::sendImitateMediaPaketProcess(const ImitatePacketTask* task) {
  const int n = std::min(std::max(task->prefixLength, 0), static_cast<int>(sizeof(task->prefix)));
  const int ret =
      sendImitateMediaPaket(task->channel, task->address, task->port, task->payloadType, task->prefix, n);
  if (ret != 0) QUV_LOG_INFO("sendImitateMediaPaketProcess,sendImitateMediaPaket,ret=%d\n", ret);
  // Checked after the send, so a packet goes out even if the session has just ended; the error
  // then ends the thread's loop.
  if (FindSession(task->callId) == nullptr) return ERR_CALL_BAD_ARGUMENT;
  // The pause ends early once the machine stops, so its destructor is not kept waiting.
  std::unique_lock<std::mutex> lock(imitate_lock_);
  // The predicate keeps the pause going when EndImitation of another thread wakes this one.
  imitate_cv_.wait_for(lock, std::chrono::microseconds(imitate_interval_us_.load()), [this] { return !running(); });
  return 0;
}

void QuvCallStateMachine::BeginImitation() {
  std::lock_guard<std::mutex> lock(imitate_lock_);
  ++imitate_threads_;
}

// Notifies under the lock: a waiter on the count cannot go on, and destroy the condition variable,
// before the notify is done.
void QuvCallStateMachine::EndImitation() {
  std::lock_guard<std::mutex> lock(imitate_lock_);
  --imitate_threads_;
  imitate_cv_.notify_all();
}

unsigned QuvCallStateMachine::ImitatePacketThread(void* argument) {
  std::unique_ptr<ImitatePacketTask> task(static_cast<ImitatePacketTask*>(argument));
  if (task == nullptr || task->machine == nullptr) return 0;
  QuvCallStateMachine* machine = task->machine;
  while (machine->running() && machine->sendImitateMediaPaketProcess(task.get()) == 0) {
  }
  // The task is freed first because EndImitation is the last touch of the machine, which may be
  // destroyed right after it.
  task.reset();
  machine->EndImitation();
  return 0;
}

}  // namespace vantor
