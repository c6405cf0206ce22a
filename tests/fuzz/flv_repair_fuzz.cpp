// A local FLV file as the FFmpeg player's tag repair reads it: tags whose
// sizes lie, found again at the next valid tag, read in pieces of every
// size and after seeks.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "morva_flv_repair.h"

extern "C" {
#include <libavformat/avio.h>
}

namespace {

// The input as a file of its own in the temporary folder, gone with the run.
class InputFile {
 public:
  InputFile(const uint8_t* data, size_t size) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/flv_repair_fuzz_XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return;
    path_ = name;
    for (size_t done = 0; done < size;) {
      const ssize_t n = write(fd, data + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  }
  ~InputFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InputFile file(data, size);
  if (file.path().empty()) return 0;
  auto repair = morva_media_kit::FlvTagRepair::Open(file.path());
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
