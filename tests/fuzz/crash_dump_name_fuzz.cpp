// Feeds arbitrary file names to the crash reporter's dump-name parser: a
// name parses to its four values or to none, and the parameters it gives
// hold no more than the name did.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DumpName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Folder entries are at most 259 characters long.
  if (size > 259) return 0;
  const std::string name(reinterpret_cast<const char*>(data), size);
  const crashreport::DumpName parsed(name);
  std::size_t total = 0;
  for (const char* key : {"ssoid", "class_id", "app_version", "roler"}) total += parsed.Get(key).size();
  if (total > name.size()) std::abort();
  if (!parsed.Tagged() && !parsed.VersionQuery().empty()) std::abort();
  return 0;
}
