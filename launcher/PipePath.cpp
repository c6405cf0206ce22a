/*
 * Maps a pipe name to a socket path: "a/b" stays unchanged, "demo" becomes folder + "/demo".
 */
#include "PipePath.h"

#include "win32/runtime_folder.h"

namespace liveqor {

std::string PipeSocketPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const std::string folder = qor::win32::RuntimeFolder();
  if (folder.empty()) return "";
  return folder + "/" + name;
}

}  // namespace liveqor
