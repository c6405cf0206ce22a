#pragma once
// What a shell command line prints on its standard output; for the tests
// that read files back with outside tools (unzip, openssl, ffprobe).

#include <cstdio>
#include <string>

namespace qortest {

inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof(buffer), pipe)) out += buffer;
  pclose(pipe);
  return out;
}

}  // namespace qortest
