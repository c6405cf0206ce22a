// One fuzz input for the SDP readers: the bytes as a whole text for the
// session reader, and the same text for each record reader. Only the
// readers' own exception may leave a reader; anything else, or a text longer
// than the session's buffer, is a fault. Shared by the libFuzzer target and
// the test that runs its seed corpus.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "call/sdp/SdpMedia.h"
#include "call/sdp/SdpRecords.h"
#include "call/sdp/SdpSession.h"
#include "call/sdp/SdpStrings.h"

namespace sdpfuzz {

template <class Fn>
void Guarded(Fn read) {
  try {
    read();
  } catch (const vantor::SdpExceptions& e) {
    if (e.code < 0 || e.code > 6) std::abort();
  }
}

inline void FeedText(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto session = std::make_unique<vantor::SdpSession>();
  if (session->decode(text)) {
    const std::string written = session->encode();
    if (written.size() >= vantor::SdpSession::kTextBytes) std::abort();
    // What was written reads again, and a copy writes the same text.
    auto again = std::make_unique<vantor::SdpSession>();
    again->decode(written);
    auto copy = std::make_unique<vantor::SdpSession>(*session);
    if (copy->encode() != written) std::abort();
  }
  std::vector<std::string> lines = vantor::splitTokens(text, "\n");
  Guarded([&] { vantor::SdpConnection c(text); (void)c.toString(); });
  Guarded([&] { vantor::SdpBandwidth b(text); });
  Guarded([&] { vantor::SdpEncryptionKey k(text); });
  Guarded([&] { vantor::SdpTime t(lines); });
  Guarded([&] { vantor::SdpMedia m(lines); });
  Guarded([&] {
    vantor::MediaAttributes a;
    a.parseAttribute(text);
  });
}

}  // namespace sdpfuzz
