// A local FLV file as the FFmpeg player's tag repair reads it: tags whose
// sizes lie, found again at the next valid tag, read in pieces of every
// size and after seeks.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "morva_flv_repair.h"

extern "C" {
#include <libavformat/avio.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char name[] = "/tmp/flv_repair_fuzz_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  auto repair = morva_media_kit::FlvTagRepair::Open(path);
  if (!repair) return 0;
  const int64_t total = repair->Seek(0, AVSEEK_SIZE);
  std::vector<uint8_t> buffer(4096);
  // Pieces of growing sizes to the end, then a seek back and a read.
  int piece = 1;
  while (repair->Read(buffer.data(), piece) > 0) piece = piece % 4096 + 7;
  if (total > 0) {
    repair->Seek(total / 2, SEEK_SET);
    repair->Read(buffer.data(), static_cast<int>(buffer.size()));
    repair->Seek(-1, SEEK_END);
    repair->Read(buffer.data(), 1);
  }
  return 0;
}
