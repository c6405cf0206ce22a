#include "Quvprotobuf/ContentCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "Quvprotobuf/MessageResults.h"
#include "Utility/common/Base64.h"

namespace vantor::proto {
namespace {

// One deflate state per thread and level, reset between messages: a fresh
// state is some 256 KiB of new memory for every compressed message. A reset
// state deflates exactly as a new one (what compress2 makes).
class ThreadDeflater {
 public:
  ~ThreadDeflater() {
    for (auto& slot : streams_) {
      if (slot.ready) deflateEnd(&slot.z);
    }
  }
  // A stream ready for a new message at the level, or null.
  z_stream* Take(int level) {
    const int index = level == Z_DEFAULT_COMPRESSION ? 10 : level;
    if (index < 0 || index > 10) return nullptr;
    Slot& slot = streams_[index];
    if (!slot.ready) {
      slot.z = z_stream{};
      if (deflateInit(&slot.z, level) != Z_OK) return nullptr;
      slot.ready = true;
    } else if (deflateReset(&slot.z) != Z_OK) {
      return nullptr;
    }
    return &slot.z;
  }

 private:
  struct Slot {
    z_stream z{};
    bool ready = false;
  };
  Slot streams_[11];
};

// compress2 on the thread's kept state.
int Compress(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len, int level) {
  thread_local ThreadDeflater deflater;
  // One deflate call counts at most 4 GiB in and out.
  z_stream* z = source_len <= UINT32_MAX && *dest_len <= UINT32_MAX ? deflater.Take(level) : nullptr;
  if (z == nullptr) return compress2(dest, dest_len, source, source_len, level);
  z->next_in = const_cast<Bytef*>(source);
  z->avail_in = static_cast<uInt>(source_len);
  z->next_out = dest;
  z->avail_out = static_cast<uInt>(*dest_len);
  const int ret = deflate(z, Z_FINISH);
  if (ret != Z_STREAM_END) return ret == Z_OK ? Z_BUF_ERROR : ret;
  *dest_len = z->total_out;
  return Z_OK;
}

// One inflate state per thread, reset between messages: a fresh state and
// its window are some 40 KiB of new memory for every message.
class ThreadInflater {
 public:
  ~ThreadInflater() {
    if (ready_) inflateEnd(&z_);
  }
  z_stream* Take() {
    if (!ready_) {
      z_ = z_stream{};
      if (inflateInit(&z_) != Z_OK) return nullptr;
      ready_ = true;
    } else if (inflateReset(&z_) != Z_OK) {
      return nullptr;
    }
    return &z_;
  }

 private:
  z_stream z_{};
  bool ready_ = false;
};

// The step in which inflated bytes are counted against a budget.
constexpr size_t kInflateStep = 64 * 1024;

}  // namespace

PackedContent PackContent(const std::string& text, int level) {
  PackedContent packed;
  if (text.size() > kPlainContentMaxBytes && text.size() <= UINT32_MAX) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    packed.attempted = true;
    packed.zlibResult = Compress(reinterpret_cast<Bytef*>(&out[0]), &size,
                                 reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), level);
    if (packed.zlibResult == Z_OK) {
      out.resize(size);
      packed.bytes = std::move(out);
      packed.compressed = true;
      packed.plainLen = static_cast<uint32_t>(text.size());
      return packed;
    }
  }
  packed.bytes = text;
  return packed;
}

int InflateContent(const std::string& stored, uint32_t msgContentLen, std::string* out, size_t limit,
                   InflateBudget* budget) {
  if (msgContentLen == 0) {
    *out = stored;
    return kResultOk;
  }
  const uint64_t capacity = uint64_t{msgContentLen} + 1;
  if (capacity > limit) {
    *out = stored;
    return kErrorInflate;
  }
  uint64_t allowed = capacity;
  if (budget != nullptr && budget->remaining < allowed) allowed = budget->remaining;

  thread_local ThreadInflater inflater;
  z_stream* z = inflater.Take();
  if (z == nullptr) {
    *out = stored;
    return kErrorInflate;
  }
  z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
  z->avail_in = static_cast<uInt>(std::min<size_t>(stored.size(), UINT32_MAX));
  // Inflated straight into the text, which grows with what the stream really
  // produces; one byte past `allowed` is room enough to see it overflow.
  std::string plain;
  size_t produced = 0;
  int ret = Z_OK;
  while (ret == Z_OK) {
    if (produced == plain.size()) {
      const size_t room = std::max<size_t>(plain.size() * 2, std::max<size_t>(kInflateStep, stored.size() * 4));
      plain.resize(static_cast<size_t>(std::min<uint64_t>(room, allowed + 1)));
    }
    const size_t free_bytes = std::min<size_t>(plain.size() - produced, UINT32_MAX);
    z->next_out = reinterpret_cast<Bytef*>(&plain[produced]);
    z->avail_out = static_cast<uInt>(free_bytes);
    ret = inflate(z, Z_NO_FLUSH);
    const size_t made = free_bytes - z->avail_out;
    produced += made;
    if (produced > allowed) break;
    // No progress possible: the stream is cut short.
    if (ret == Z_BUF_ERROR || (ret == Z_OK && z->avail_out != 0 && z->avail_in == 0)) break;
  }
  const bool over = produced > allowed;
  // What counts against the budget is what whole steps of kInflateStep bytes
  // had produced before the one that went over.
  const size_t counted = over ? static_cast<size_t>(allowed / kInflateStep * kInflateStep) : produced;
  if (budget != nullptr) {
    // Past the budget nothing more of this frame inflates.
    budget->remaining = over && allowed < capacity ? 0 : budget->remaining - std::min(budget->remaining, counted);
  }
  if (over || ret != Z_STREAM_END) {
    *out = stored;
    return kErrorInflate;
  }
  plain.resize(produced);
  *out = std::move(plain);
  return kResultOk;
}

int InflateText(const std::string& stored, uint32_t msgContentLen, size_t keep, std::string* text, size_t limit) {
  text->clear();
  if (msgContentLen == 0) {
    text->assign(stored, 0, std::min(stored.size(), keep + 1));
    return kResultOk;
  }
  const uint64_t capacity = uint64_t{msgContentLen} + 1;
  if (capacity > limit) return kErrorInflate;
  thread_local ThreadInflater inflater;
  z_stream* z = inflater.Take();
  if (z == nullptr) return kErrorInflate;
  z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
  z->avail_in = static_cast<uInt>(std::min<size_t>(stored.size(), UINT32_MAX));
  // One step's buffer, used again and again: the text keeps its head only.
  char step[4096];
  uint64_t produced = 0;
  bool ended = false;
  int ret = Z_OK;
  while (ret == Z_OK) {
    z->next_out = reinterpret_cast<Bytef*>(step);
    z->avail_out = sizeof step;
    ret = inflate(z, Z_NO_FLUSH);
    const size_t made = sizeof step - z->avail_out;
    produced += made;
    if (produced > capacity) break;
    if (!ended) {
      const char* zero = static_cast<const char*>(std::memchr(step, 0, made));
      const size_t upto = zero != nullptr ? static_cast<size_t>(zero - step) : made;
      text->append(step, std::min(upto, keep + 1 - text->size()));
      ended = zero != nullptr || text->size() > keep;
    }
    if (ret == Z_BUF_ERROR || (ret == Z_OK && z->avail_out != 0 && z->avail_in == 0)) break;
  }
  if (produced > capacity || ret != Z_STREAM_END) {
    text->clear();
    return kErrorInflate;
  }
  return kResultOk;
}

namespace {

size_t Base64Length(size_t bytes) { return (bytes + 2) / 3 * 4; }

// Appends the Base64 of `bytes` (a multiple of 3 unless it is the last).
void AppendBase64(std::string* out, const unsigned char* bytes, size_t n) {
  if (n == 0) return;
  const size_t at = out->size();
  out->resize(at + Base64Length(n) + 1);
  const int written = ::Base64Encode(&(*out)[at], bytes, static_cast<int>(n));
  out->resize(at + static_cast<size_t>(written - 1));
}

}  // namespace

size_t ContentBase64Bound(const std::string& stored, uint32_t msgContentLen, size_t limit,
                          const InflateBudget* budget) {
  size_t plain = 0;
  if (msgContentLen != 0 && uint64_t{msgContentLen} + 1 <= limit) {
    plain = static_cast<size_t>(msgContentLen) + 1;
    if (budget != nullptr) plain = std::min(plain, budget->remaining + 1);
    // The announced size is the peer's word: deflate makes at most about
    // 1032 bytes of each byte it stores, so a small content never reserves
    // what it only announces.
    constexpr size_t kMaxInflateRatio = 1032;
    plain = std::min(plain, stored.size() * kMaxInflateRatio + 64);
  }
  return Base64Length(std::max(plain, stored.size()));
}

AppendedContent AppendContentBase64(const std::string& stored, uint32_t msgContentLen, std::string* out,
                                    size_t limit, InflateBudget* budget) {
  AppendedContent done;
  const size_t mark = out->size();
  auto asReceived = [&](int result) {
    out->resize(mark);
    AppendBase64(out, reinterpret_cast<const unsigned char*>(stored.data()), stored.size());
    done.result = result;
    done.plainSize = stored.size();
    done.head = stored.substr(0, AppendedContent::kHeadBytes);
    return done;
  };
  if (msgContentLen == 0) return asReceived(kResultOk);
  const uint64_t capacity = uint64_t{msgContentLen} + 1;
  if (capacity > limit) return asReceived(kErrorInflate);
  uint64_t allowed = capacity;
  if (budget != nullptr && budget->remaining < allowed) allowed = budget->remaining;

  thread_local ThreadInflater inflater;
  z_stream* z = inflater.Take();
  if (z == nullptr) return asReceived(kErrorInflate);
  z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
  z->avail_in = static_cast<uInt>(std::min<size_t>(stored.size(), UINT32_MAX));
  // One step of plain bytes at a time, behind up to two that waited for a
  // whole group of three.
  unsigned char step[kInflateStep + 2];
  size_t carried = 0;
  uint64_t produced = 0;
  int ret = Z_OK;
  while (ret == Z_OK) {
    z->next_out = step + carried;
    z->avail_out = static_cast<uInt>(kInflateStep);
    ret = inflate(z, Z_NO_FLUSH);
    const size_t made = kInflateStep - z->avail_out;
    if (done.head.size() < AppendedContent::kHeadBytes) {
      done.head.append(reinterpret_cast<const char*>(step + carried),
                       std::min(made, AppendedContent::kHeadBytes - done.head.size()));
    }
    produced += made;
    if (produced > allowed) break;
    const size_t have = carried + made;
    const size_t whole = have / 3 * 3;
    AppendBase64(out, step, whole);
    carried = have - whole;
    std::memmove(step, step + whole, carried);
    // No progress possible: the stream is cut short.
    if (ret == Z_BUF_ERROR || (ret == Z_OK && made == 0 && z->avail_in == 0)) break;
  }
  const bool over = produced > allowed;
  const size_t counted = over ? static_cast<size_t>(allowed / kInflateStep * kInflateStep) : produced;
  if (budget != nullptr) {
    budget->remaining = over && allowed < capacity ? 0 : budget->remaining - std::min(budget->remaining, counted);
  }
  if (over || ret != Z_STREAM_END) return asReceived(kErrorInflate);
  AppendBase64(out, step, carried);
  done.result = kResultOk;
  done.plainSize = static_cast<size_t>(produced);
  return done;
}

int ContentToBase64(const std::string& stored, uint32_t msgContentLen, std::string* base64, size_t limit,
                    InflateBudget* budget) {
  std::string plain;
  const int result = InflateContent(stored, msgContentLen, &plain, limit, budget);
  *base64 = Base64Encode(plain);
  return result;
}

namespace {

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(const std::string& bytes) {
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int written = ::Base64Encode(&out[0], reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(written - 1));
  return out;
}

// Strict, unlike the SDK's lenient reader: peer text that is not whole
// Base64 is refused rather than cut short.
bool Base64Decode(const std::string& text, std::string* bytes) {
  if (text.size() % 4 != 0) return false;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int s = k >= 4 - pad ? 0 : Sextet(text[i + k]);
      if (s < 0) return false;
      v = v << 6 | static_cast<uint32_t>(s);
    }
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(v & 0xFF);
  }
  *bytes = std::move(out);
  return true;
}

bool IsP2PSignal(uint32_t msgType, const std::string& extOpts) {
  std::string plain;
  if (msgType != 13 || !Base64Decode(extOpts, &plain) || plain.size() != 3) return false;
  return std::toupper(static_cast<unsigned char>(plain[0])) == 'P' && plain[1] == '2' &&
         std::toupper(static_cast<unsigned char>(plain[2])) == 'P';
}

bool TakePlainPayload(const std::string& decrypted, uint32_t protoPlainLen, std::string* out) {
  if (decrypted.size() < protoPlainLen) return false;
  out->assign(decrypted, 0, protoPlainLen);
  return true;
}

}  // namespace vantor::proto
