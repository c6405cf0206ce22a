// The kit's external encryption of a channel's packets: the channel hands
// each outgoing RTP packet to encrypt and each incoming one to decrypt; an
// output length of 0 or less drops the packet. `out` holds at least the
// input length plus kEncryptionOverhead bytes.
//
// SRTP is such an encryption, made per channel by the factory the media
// engine installs (each channel owns one from its creation).
#pragma once

#include <cstdint>
#include <memory>

namespace vantor_rtc {

constexpr int kEncryptionOverhead = 148;

class Encryption {
 public:
  virtual void encrypt(int channel, const uint8_t* in, uint8_t* out, int in_length, int* out_length) = 0;
  virtual void decrypt(int channel, const uint8_t* in, uint8_t* out, int in_length, int* out_length) = 0;
  virtual void encrypt_rtcp(int channel, const uint8_t* in, uint8_t* out, int in_length, int* out_length) = 0;
  virtual void decrypt_rtcp(int channel, const uint8_t* in, uint8_t* out, int in_length, int* out_length) = 0;
  virtual ~Encryption() = default;
};

// SRTP of one channel: suites 1-6, a Base64 key per direction.
class SrtpTransform : public Encryption {
 public:
  virtual int EnableSRTPSend(int channel, int crypt_type, const char* key, uint32_t ssrc) = 0;
  virtual int DisableSRTPSend(int channel) = 0;
  virtual int EnableSRTPReceive(int channel, int crypt_type, const char* key) = 0;
  virtual int DisableSRTPReceive(int channel) = 0;
  virtual int InitSrtp(int channel) = 0;
  virtual int ShutdownSrtp(int channel) = 0;
};

// Makes the SRTP object of the channel with trace id `id`.
using SrtpFactory = std::unique_ptr<SrtpTransform> (*)(int32_t id);
void SetSrtpFactory(SrtpFactory factory);
// Null without a factory.
std::unique_ptr<SrtpTransform> CreateSrtpTransform(int32_t id);

// One direction's SRTP state of a channel: the object's enabling with the
// channel's texts, and its 1,500-byte packet buffer.
class SrtpDirection {
 public:
  static constexpr size_t kBufferBytes = 1500;
  bool enabled() const { return enabled_; }
  uint8_t* buffer() { return buffer_.get(); }
  void Enable() {
    buffer_ = std::make_unique<uint8_t[]>(kBufferBytes);
    enabled_ = true;
  }
  void Disable() {
    buffer_.reset();
    enabled_ = false;
  }

 private:
  bool enabled_ = false;
  std::unique_ptr<uint8_t[]> buffer_;
};

}  // namespace vantor_rtc
