// The SDP fuzz target's seed corpus, run as part of the suite so that every
// build (the sanitizer build included) reads each seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "SdpFuzzInput.h"

TEST(SdpCorpus, EverySeedIsReadWithoutAFault) {
  const std::filesystem::path dir = std::filesystem::path(QOR_FUZZ_CORPUS_DIR) / "sdp";
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sdpfuzz::FeedText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
}
