// Message content as instant, customer-service and group messages carry it:
// zlib-compressed (RFC 1950) above 200 bytes with the plain length beside it,
// and handed to the application in standard Base64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace vantor::proto {

constexpr size_t kPlainContentMaxBytes = 200;
constexpr int kDefaultCompressLevel = 6;
// A peer picks the inflate size (msgContentLen + 1); never allocate more.
constexpr size_t kMaxInflateBytes = 64 * 1024 * 1024;

struct PackedContent {
  std::string bytes;
  bool compressed = false;
  uint32_t plainLen = 0;  // meaningful only when compressed
};

// Plain up to 200 bytes; above that the zlib stream at `level`, or the plain
// text again when compression fails (a bad level included).
PackedContent PackContent(const std::string& text, int level = kDefaultCompressLevel);

// Stores `text` into msgContent/msgContentLen of any message that has them
// (SendMsgInner, MCSendMsgInner, group::SendGroupMsgInner).
template <class Message>
void SetMessageContent(Message* msg, const std::string& text, int level = kDefaultCompressLevel) {
  PackedContent packed = PackContent(text, level);
  msg->set_msgcontent(std::move(packed.bytes));
  if (packed.compressed) msg->set_msgcontentlen(packed.plainLen);
  else msg->clear_msgcontentlen();
}

// Turns received content into its plain bytes. msgContentLen 0 (or absent)
// means the bytes are plain. Inflates into at most msgContentLen + 1 bytes;
// a failure, or a size above `limit`, yields kErrorInflate with *out set to
// the bytes as received. Otherwise kResultOk.
int InflateContent(const std::string& stored, uint32_t msgContentLen, std::string* out,
                   size_t limit = kMaxInflateBytes);

// InflateContent, then Base64 over every inflated byte (zero bytes included).
int ContentToBase64(const std::string& stored, uint32_t msgContentLen, std::string* base64,
                    size_t limit = kMaxInflateBytes);

// Standard alphabet, "=" padding.
std::string Base64Encode(const std::string& bytes);
// False on characters outside the alphabet or a bad length/padding.
bool Base64Decode(const std::string& text, std::string* bytes);

// A peer-to-peer signal: type 13 and extOpts decoding to "P2P" in any case.
bool IsP2PSignal(uint32_t msgType, const std::string& extOpts);

// The first protoPlainLen bytes of a decrypted payload; false when the
// decrypted data is shorter, which the caller treats as a failed decode.
bool TakePlainPayload(const std::string& decrypted, uint32_t protoPlainLen, std::string* out);

}  // namespace vantor::proto
