#include "native/LocalStorage.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "KitFolders.h"

namespace client {

std::string LocalStorageFolder() { return GetDataFolder() + "localStorage/"; }

std::string LocalStorageFileName(const std::string& key) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    const bool escape = c == '/' || c == '\\' || c < 0x20 || c == 0x7F || (i == 0 && c == '.');
    if (escape) {
      name += '%';
      name += kHex[c >> 4];
      name += kHex[c & 0x0F];
    } else {
      name += static_cast<char>(c);
    }
  }
  return name;
}

std::string ReadLocalStorageFileIn(const std::string& folder, const std::string& key) {
  const std::string name = LocalStorageFileName(key);
  if (name.empty()) return {};
  std::ifstream in(folder + name, std::ios::binary);
  if (!in) return {};
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteLocalStorageFileIn(const std::string& folder, const std::string& key, const std::string& value) {
  const std::string name = LocalStorageFileName(key);
  if (name.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string path = folder + name;
  if (value.empty()) {
    std::filesystem::remove(path, ec);
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(value.data(), static_cast<std::streamsize>(value.size()));
}

}  // namespace client

std::string ReadLocalStorageFile(const std::string& key) {
  return client::ReadLocalStorageFileIn(client::LocalStorageFolder(), key);
}

void ReadLocalStorageFile(std::string& out, const std::string& key) { out = ReadLocalStorageFile(key); }

void WriteLocalStorageFile(const std::string& key, const std::string& value) {
  client::WriteLocalStorageFileIn(client::LocalStorageFolder(), key, value);
}
