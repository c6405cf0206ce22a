#include <minizip/zip.h>

#include <cstdio>
#include <memory>
#include <new>

#include "CrashUploader.h"

namespace crashreport {

int ZipDump(const std::string& zip_path, const std::string& dump_path, const std::string& entry_name) {
  zipFile zip = zipOpen64(zip_path.c_str(), APPEND_STATUS_CREATE);
  // An all-zero date: DOS time 0, DOS date 0x0020.
  zip_fileinfo info{};
  const int opened = zipOpenNewFileInZip(zip, entry_name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         Z_BEST_COMPRESSION);
  if (opened != ZIP_OK) {
    if (zip) zipClose(zip, nullptr);
    std::printf("zipOpenNewFileInZip failure, error : %d\n", opened);
    return -1;
  }
  auto fail = [&](const char* message) {
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
    std::remove(zip_path.c_str());
    std::printf("%s", message);
    return -1;
  };
  FILE* dump = std::fopen(dump_path.c_str(), "rb");
  if (!dump) return fail("open zip file failure\n");
  std::unique_ptr<char[]> piece(new (std::nothrow) char[kZipPieceBytes]);
  if (!piece) {
    std::fclose(dump);
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
    std::printf("allocate memory failure.\n");
    return -1;
  }
  for (;;) {
    const std::size_t got = std::fread(piece.get(), 1, kZipPieceBytes, dump);
    if (got > 0 && zipWriteInFileInZip(zip, piece.get(), static_cast<unsigned>(got)) != ZIP_OK) {
      std::fclose(dump);
      return fail("open zip file failure\n");
    }
    if (got < kZipPieceBytes) break;
  }
  // A dump that can't be read to its end would go out cut short.
  const bool read_failed = std::ferror(dump) != 0;
  std::fclose(dump);
  if (read_failed) return fail("open zip file failure\n");
  const bool closed = zipCloseFileInZip(zip) == ZIP_OK;
  const bool finished = zipClose(zip, nullptr) == ZIP_OK;
  if (!closed || !finished) {
    std::remove(zip_path.c_str());
    std::printf("open zip file failure\n");
    return -1;
  }
  return 0;
}

int PrepareDump(UploadTask& task, const std::string& name) {
  const CrashReportConfig& config = CrashReportConfig::GetInstance();
  task.name = name;
  task.dumpPath = config.dumpDir + "/" + name;
  const std::size_t dot = name.find_last_of('.');
  task.zipPath = config.dumpDir + "/" + (dot == std::string::npos ? name : name.substr(0, dot)) + ".zip";
  return ZipDump(task.zipPath, task.dumpPath, task.name);
}

}  // namespace crashreport
