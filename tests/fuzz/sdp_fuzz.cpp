// SDP text as a peer or a log may hold it: arbitrary bytes through the
// session reader and through each record reader.
#include <cstdint>

#include "SdpFuzzInput.h"
#include "QuietDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sdpfuzz::FeedText(data, size);
  return 0;
}
