// Message contents as a peer chooses them: the announced inflate size, the
// compressed bytes, Base64 text and enciphered payloads. Inflation must stay
// within the announced size and the budget whatever the bytes claim.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageFraming.h"
#include "Quvprotobuf/MessageResults.h"
#include "Utility/common/Scrambler.h"
#include "QuietDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t announced = 0;
  std::memcpy(&announced, data, 4);
  const std::string rest(reinterpret_cast<const char*>(data) + 4, size - 4);

  vantor::proto::InflateBudget budget(1 << 20);
  std::string plain;
  const int result = vantor::proto::InflateContent(rest, announced, &plain, vantor::proto::kMaxInflateBytes, &budget);
  if (result == vantor::proto::kResultOk && announced != 0 &&
      (plain.size() > uint64_t{announced} + 1 || plain.size() > (1u << 20))) {
    std::abort();
  }
  // A text's head only: never more than it keeps, and the same verdict as
  // the whole inflate (which the budget may have cut short).
  std::string head;
  const size_t keep = announced >> 20;
  const int headResult = vantor::proto::InflateText(rest, announced & 0xFFFFF, keep, &head);
  if (head.size() > keep + 1 || (headResult != vantor::proto::kResultOk && !head.empty())) std::abort();
  std::string whole;
  if (headResult != vantor::proto::InflateContent(rest, announced & 0xFFFFF, &whole)) std::abort();
  if (headResult == vantor::proto::kResultOk && (announced & 0xFFFFF) != 0 &&
      head != whole.substr(0, std::min(whole.find('\0'), keep + 1))) {
    std::abort();
  }
  std::string base64;
  vantor::proto::ContentToBase64(rest, announced & 0xFFFF, &base64, 1 << 16);

  std::string bytes;
  if (vantor::proto::Base64Decode(rest, &bytes)) {
    // Unused low bits of a padded last group are ignored, as every reader of
    // these texts does ("AB==" reads as "AA=="): the canonical form of what
    // was read has the same length and reads back to the same bytes.
    const std::string canonical = vantor::proto::Base64Encode(bytes);
    std::string again;
    if (canonical.size() != rest.size() || !vantor::proto::Base64Decode(canonical, &again) || again != bytes) {
      std::abort();
    }
  }
  vantor::proto::IsP2PSignal(announced & 0xFF, rest);

  // Deciphering a payload of any length under a fixed key, then taking a
  // plain length the peer claims.
  std::string clear(static_cast<size_t>(ScramblePaddedLength(static_cast<int>(rest.size()))) + 8, '\0');
  const int n = ScrambleDecrypt(reinterpret_cast<const unsigned char*>(rest.data()), static_cast<int>(rest.size()),
                                reinterpret_cast<unsigned char*>(&clear[0]), "00112233445566778899aabbccddeeff");
  if (n >= 0) {
    clear.resize(static_cast<size_t>(n));
    std::string taken;
    vantor::proto::TakePlainPayload(clear, announced, &taken);
  }
  return 0;
}
