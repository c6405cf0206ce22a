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
  bool attempted = false;  // the text was long enough to compress
  int zlibResult = 0;      // zlib's result when attempted (Z_OK = 0)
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

// The inflated bytes that one frame or answer may produce in total, over all
// its messages. Once spent, every further content of that frame fails to
// inflate (and travels as received).
struct InflateBudget {
  explicit InflateBudget(size_t bytes = kMaxInflateBytes) : remaining(bytes) {}
  size_t remaining;
};

// Turns received content into its plain bytes. msgContentLen 0 (or absent)
// means the bytes are plain. Inflates as a stream into at most
// msgContentLen + 1 bytes, so memory follows the bytes really produced, not
// the size announced; a failure, an announced size above `limit`, or more
// bytes than the budget has left (which then spends it) yields
// kErrorInflate with *out set to the bytes as received. Otherwise kResultOk,
// the bytes produced taken from the budget.
int InflateContent(const std::string& stored, uint32_t msgContentLen, std::string* out,
                   size_t limit = kMaxInflateBytes, InflateBudget* budget = nullptr);

// A text that ends at its first zero byte (or where its bytes end): the
// first keep + 1 bytes of it at most go to *text, so that one byte more
// than `keep` says it is longer, and nothing else is held; the stream is
// still inflated to its end, so the result is InflateContent's (without a
// budget). msgContentLen 0: `stored` is the plain text, zero bytes and
// all. On failure *text is empty.
int InflateText(const std::string& stored, uint32_t msgContentLen, size_t keep, std::string* text,
                size_t limit = kMaxInflateBytes);

// InflateContent, then Base64 over every inflated byte (zero bytes included).
int ContentToBase64(const std::string& stored, uint32_t msgContentLen, std::string* base64,
                    size_t limit = kMaxInflateBytes, InflateBudget* budget = nullptr);

// What AppendContentBase64 tells of the plain bytes besides their Base64.
struct AppendedContent {
  int result = 0;         // InflateContent's
  size_t plainSize = 0;   // the bytes the content stood for
  std::string head;       // their first kHeadBytes
  static constexpr size_t kHeadBytes = 16;
};

// InflateContent's bytes appended to *out as Base64, inflated straight
// into it a step at a time: no inflated copy and no growing buffer of
// them, so a content costs its Base64 once. On failure what it appended is
// taken back and the Base64 of `stored` follows instead. Reserve *out for
// what ContentBase64Bound gives, or it grows as strings do.
AppendedContent AppendContentBase64(const std::string& stored, uint32_t msgContentLen, std::string* out,
                                    size_t limit = kMaxInflateBytes, InflateBudget* budget = nullptr);
// The most AppendContentBase64 appends for such a content, within what
// `budget` has left.
size_t ContentBase64Bound(const std::string& stored, uint32_t msgContentLen, size_t limit = kMaxInflateBytes,
                          const InflateBudget* budget = nullptr);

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
