#include "util/ZipPacker.h"

#include <minizip/zip.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

namespace {

std::string FileNameOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(cut + 1);
}

}  // namespace

void ZipPacker::SetZipPath(const std::string& path) {
  zip_path_ = path;
  const std::size_t cut = path.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  const std::size_t zip = name.rfind(".zip");
  if (zip != std::string::npos) base_name_ = name.substr(0, zip);
}

int ZipPacker::Pack() {
  if (zip_path_.empty() || base_name_.empty()) return -2;
  zipFile zip = zipOpen64(zip_path_.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return -1;
  std::vector<char> buffer;
  try {
    buffer.assign(kBufferSize, 0);
  } catch (const std::bad_alloc&) {
    std::printf("allocate memory failure.\n");
    zipClose(zip, nullptr);
    std::remove(zip_path_.c_str());
    return -1;
  }
  auto fail = [&] {
    zipClose(zip, nullptr);
    std::remove(zip_path_.c_str());
    return -1;
  };
  for (const std::string& path : files_) {
    const std::string file_name = FileNameOf(path);
    if (file_name.empty()) continue;
    // The receiving service expects a backslash between folder and file.
    const std::string entry = base_name_ + "\\" + file_name;
    zip_fileinfo info;
    std::memset(&info, 0, sizeof(info));
    const int rc = zipOpenNewFileInZip3_64(zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9,
                                           0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0);
    if (rc != ZIP_OK) {
      std::printf("zipOpenNewFileInZip failure, error : %d\n", rc);
      return fail();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::printf("open zip file failure\n");
      return fail();
    }
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const auto n = static_cast<unsigned>(in.gcount());
      if (n > 0 && zipWriteInFileInZip(zip, buffer.data(), n) != ZIP_OK) {
        std::printf("open zip file failure\n");
        return fail();
      }
    }
    if (in.bad()) {
      std::printf("open zip file failure\n");
      return fail();
    }
  }
  zipClose(zip, nullptr);
  return 0;
}
