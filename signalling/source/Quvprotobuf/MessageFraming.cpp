#include "Quvprotobuf/MessageFraming.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message_lite.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace vantor::proto {
namespace {

// The runtime's own form of a line on standard error.
void StderrSink(DecoderLevel level, const char* text) {
  std::fprintf(stderr, "[libprotobuf %s] %s\n", level == DecoderLevel::kError ? "ERROR" : "WARNING", text);
}

std::atomic<WarningSink> g_warning_sink{&StderrSink};

// What the runtime's own parse says of a message whose required fields are
// missing, which the partial merge leaves to its caller.
bool Initialized(const google::protobuf::MessageLite& msg) {
  if (msg.IsInitialized()) return true;
  const std::string line = "Can't parse message of type \"" + msg.GetTypeName() +
                           "\" because it is missing required fields: " + msg.InitializationErrorString();
  g_warning_sink.load()(DecoderLevel::kError, line.c_str());
  return false;
}

}  // namespace

void SetWarningSink(WarningSink sink) { g_warning_sink.store(sink ? sink : &StderrSink); }

void WarnIfLarge(size_t size) {
  if (size > static_cast<size_t>(kDecodeWarnBytes)) {
    char line[96];
    std::snprintf(line, sizeof line, "protobuf decode of %zu bytes exceeds the %d-byte warning threshold",
                  size, kDecodeWarnBytes);
    g_warning_sink.load()(DecoderLevel::kWarning, line);
  }
}

void ApplyDecodeLimits(google::protobuf::io::CodedInputStream* in, size_t size) {
  in->SetTotalBytesLimit(kDecodeLimitBytes);
  WarnIfLarge(size);
}

bool MergeFlat(const void* data, size_t size, google::protobuf::MessageLite* msg) {
  // A flat buffer parses without a stream object in between; its size is
  // already bounded by the caller.
  return msg->ParseFrom<google::protobuf::MessageLite::kMergePartial>(
      google::protobuf::StringPiece(static_cast<const char*>(data), size));
}

void AppendDelimited(const google::protobuf::MessageLite& msg, std::string* out) {
  const size_t body = msg.ByteSizeLong();
  const size_t start = out->size();
  out->resize(start + google::protobuf::io::CodedOutputStream::VarintSize64(body) + body);
  auto* p = reinterpret_cast<uint8_t*>(&(*out)[start]);
  p = google::protobuf::io::CodedOutputStream::WriteVarint64ToArray(body, p);
  msg.SerializeWithCachedSizesToArray(p);
}

std::string EncodeDelimited(const google::protobuf::MessageLite& msg) {
  std::string out;
  AppendDelimited(msg, &out);
  return out;
}

DecodeStatus DecodeDelimited(const void* data, size_t size, google::protobuf::MessageLite* msg) {
  if (data == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX)) return DecodeStatus::kNoLength;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t length = 0;
  size_t prefix = 0;
  if (!ReadLengthPrefix(bytes, size, &length, &prefix)) return DecodeStatus::kNoLength;
  if (length > static_cast<uint64_t>(kDecodeLimitBytes)) return DecodeStatus::kTooLarge;
  WarnIfLarge(size);
  // A body cut short is parsed as far as it goes: a field cut in two is
  // malformed, a cut between fields a length mismatch.
  const size_t available = size - prefix;
  const bool cut_short = length > available;
  const size_t body = cut_short ? available : static_cast<size_t>(length);
  if (!MergeFlat(bytes + prefix, body, msg) || !Initialized(*msg)) return DecodeStatus::kMalformed;
  return cut_short ? DecodeStatus::kLengthMismatch : DecodeStatus::kOk;
}

DecodeStatus DecodeDelimited(const std::string& bytes, google::protobuf::MessageLite* msg) {
  return DecodeDelimited(bytes.data(), bytes.size(), msg);
}

bool DecodeBare(const void* data, size_t size, google::protobuf::MessageLite* msg) {
  if (size > static_cast<size_t>(kDecodeLimitBytes)) return false;
  if (size == 0) return Initialized(*msg);
  WarnIfLarge(size);
  return MergeFlat(data, size, msg) && Initialized(*msg);
}

namespace {

// Trace ids only need to be distinct, not secret. libuuid's random ids cost
// six system calls each (it reseeds its fallback generator from the pid,
// uid and time every time); a per-thread generator seeded once costs none.
std::atomic<uint64_t> g_fork_generation{0};

uint64_t SplitMix64(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t FreshSeed() {
  uint64_t seed = 0;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
    // No entropy yet: the clock and the thread still tell threads apart.
    seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<uint64_t>(gettid()) << 32);
  }
  return seed;
}

struct TraceIdSource {
  uint64_t state = 0;
  uint64_t generation = UINT64_MAX;
  void Next(uint8_t (&u)[16]) {
    // A forked child starts from its parent's states: it reseeds.
    const uint64_t now = g_fork_generation.load(std::memory_order_relaxed);
    if (generation != now) {
      static const int registered = pthread_atfork(nullptr, nullptr, [] { g_fork_generation.fetch_add(1); });
      (void)registered;
      state = FreshSeed();
      generation = now;
    }
    const uint64_t a = SplitMix64(&state);
    const uint64_t b = SplitMix64(&state);
    std::memcpy(u, &a, 8);
    std::memcpy(u + 8, &b, 8);
  }
};

}  // namespace

std::string NewTraceId() {
  thread_local TraceIdSource source;
  uint8_t u[16];
  source.Next(u);
  u[6] = static_cast<uint8_t>((u[6] & 0x0F) | 0x40);  // version 4
  u[8] = static_cast<uint8_t>((u[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X": the third group in
  // lower case.
  static const char kUpper[] = "0123456789ABCDEF";
  static const char kLower[] = "0123456789abcdef";
  std::string text(36, '-');
  size_t at = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) ++at;
    const char* digits = (i == 6 || i == 7) ? kLower : kUpper;
    text[at++] = digits[u[i] >> 4];
    text[at++] = digits[u[i] & 0x0F];
  }
  return text;
}

}  // namespace vantor::proto
