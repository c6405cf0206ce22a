#include "AdapterSettings.h"

#include <cstdlib>
#include <fstream>

namespace vantor {

std::string AdapterSetting(const std::string& key) {
  if (const char* value = std::getenv(("KELVANE_" + key).c_str())) return value;
  const char* file = std::getenv("KELVANE_CONFIG");
  if (!file || !*file) return {};
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  }
  return {};
}

}  // namespace vantor
