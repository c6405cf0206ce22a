/*
 * Converts application arguments without reporting errors: text with no leading digit reads as 0,
 * oversized ids clamp and roles are forced into 1 to 3. A caller that must refuse bad input has to
 * test it first. Both id readers share one digit loop and differ in its start and cap.
 */
#include "Quvprotobuf/RequestArgs.h"

#include <limits>

#include "login/MCMEventData.pb.h"

namespace vantor::proto {

std::string SyncVersionList(uint64_t first, uint64_t last) {
  if (last == 0) last = first;
  std::string out;
  if (first > last) return out;
  // Count rather than step past `last`, so that a range ending at the
  // largest value cannot wrap around.
  const uint64_t span = last - first;
  // The fixed maximum also ends the loop when span is the largest uint64, where i <= span always
  // holds.
  for (uint64_t i = 0; i <= span && i < kMaxSyncVersions; ++i) {
    if (!out.empty()) out += ',';
    out += std::to_string(first + i);
  }
  return out;
}

namespace {

// Digits at text[pos...], saturating at `cap`.
uint64_t ReadDigits(const std::string& text, size_t pos, uint64_t cap) {
  uint64_t v = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    const unsigned d = static_cast<unsigned>(text[pos] - '0');
    // Tested before multiplying, so v never passes cap: with cap 255 and v 25, digit 5 gives 255,
    // while digit 6 returns the cap.
    if (v > (cap - d) / 10) return cap;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

uint64_t ReadUnsignedId(const std::string& text) {
  return ReadDigits(text, 0, std::numeric_limits<uint64_t>::max());
}

int64_t ReadSignedId(const std::string& text) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (!text.empty() && text[0] == '-') {
    // The cap is one above kMax because the int64 minimum has that magnitude; it is returned by
    // name since its positive form does not fit.
    const uint64_t magnitude = ReadDigits(text, 1, kMax + 1);
    return magnitude == kMax + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
  }
  return static_cast<int64_t>(ReadDigits(text, 0, kMax));
}

std::vector<std::string> SplitCommaList(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
    pieces.push_back(text.substr(start, comma - start));
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<uint64_t> SplitMemberIds(const std::string& text) {
  std::vector<uint64_t> ids;
  for (const std::string& piece : SplitCommaList(text)) ids.push_back(ReadUnsignedId(piece));
  return ids;
}

uint32_t NormaliseRole(int role) {
  if (role <= 1) return 1;
  return role == 2 ? 2 : 3;
}

bool IsAcceptedMcmEvent(uint32_t event) {
  // The range test comes first, as the cast could turn a larger code into a different int.
  return event <= static_cast<uint32_t>(std::numeric_limits<int>::max()) &&
         MCMEventType_IsValid(static_cast<int>(event));
}

}  // namespace vantor::proto
