// Runs protoc --decode_raw on bytes, so that wire tests check our encoding
// against a decoder that does not share our schema.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace qortest {

inline std::string DecodeRaw(const std::string& bytes) {
  char path[] = "/tmp/qor_decode_raw_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  FILE* f = fdopen(fd, "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  const std::string cmd = std::string(QOR_PROTOC) + " --decode_raw < " + path;
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::remove(path);
  return out;
}

}  // namespace qortest
