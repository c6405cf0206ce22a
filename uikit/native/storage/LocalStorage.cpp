#include "native/storage/LocalStorage.h"

// The entries' file format is single DES, which OpenSSL keeps among its
// deprecated interfaces.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "KitFolders.h"

namespace client {

std::string LocalStorageFolder() { return GetDataFolder() + "localStorage/"; }

std::string LocalStorageFileName(const std::string& key) {
  static const char kHex[] = "0123456789ABCDEF";
  auto hex = [&key](std::size_t at) {
    return at < key.size() && ((key[at] >= '0' && key[at] <= '9') || (key[at] >= 'A' && key[at] <= 'F'));
  };
  std::string name;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    // A "%" before two of the digits the escapes use would spell another
    // key's escape ("a%2Fb" the file of "a/b"); every other "%" keeps the
    // name earlier installations stored it under ("50%off").
    const bool spells_escape = c == '%' && hex(i + 1) && hex(i + 2);
    const bool escape =
        c == '/' || c == '\\' || spells_escape || c < 0x20 || c == 0x7F || (i == 0 && c == '.');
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

namespace {

std::atomic<unsigned> g_temporary{0};

// The whole content through a temporary file beside the entry and a rename.
bool ReplaceFile(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(g_temporary++);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

void ScheduleKey(const std::string& passphrase, DES_key_schedule* schedule) {
  DES_cblock key;
  DES_string_to_key(passphrase.c_str(), &key);
  DES_set_key_unchecked(&key, schedule);
}

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes up to the first byte outside the alphabet ("=", the NUL, ...).
std::vector<unsigned char> Base64Decode(const std::string& text) {
  std::vector<unsigned char> out;
  unsigned bits = 0;
  int count = 0;
  for (unsigned char c : text) {
    const int value = Base64Value(c);
    if (value < 0) break;
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<unsigned char>(bits >> count));
    }
  }
  return out;
}

}  // namespace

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
  ReplaceFile(path, value);
}

std::string EncryptLocalStorageValue(const std::string& value, const std::string& passphrase) {
  DES_key_schedule schedule;
  ScheduleKey(passphrase, &schedule);
  const size_t n = value.size();
  std::vector<unsigned char> cipher((n + 7) & ~static_cast<size_t>(7), 0);
  if (n > 0) {
    DES_cblock iv = {0};
    DES_ncbc_encrypt(reinterpret_cast<const unsigned char*>(value.data()), cipher.data(), static_cast<long>(n),
                     &schedule, &iv, DES_ENCRYPT);
  }
  std::string text(4 * ((cipher.size() + 2) / 3) + 1, '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), cipher.data(), static_cast<int>(cipher.size()));
  return text;  // the Base64 text and its NUL
}

std::string DecryptLocalStorageValue(const std::string& content, const std::string& passphrase) {
  if (content.empty()) return {};
  std::vector<unsigned char> cipher = Base64Decode(content);
  // A damaged or foreign entry may not fill its last block: only whole
  // blocks are decrypted.
  cipher.resize(cipher.size() & ~static_cast<size_t>(7));
  std::vector<unsigned char> plain(2 * content.size() + 8, 0);
  if (!cipher.empty()) {
    DES_key_schedule schedule;
    ScheduleKey(passphrase, &schedule);
    DES_cblock iv = {0};
    DES_ncbc_encrypt(cipher.data(), plain.data(), static_cast<long>(cipher.size()), &schedule, &iv, DES_DECRYPT);
  }
  return std::string(reinterpret_cast<const char*>(plain.data()));
}

bool WriteEncryptedLocalStorageFileIn(const std::string& folder, const std::string& key, const std::string& value,
                                      const std::string& passphrase) {
  const std::string name = LocalStorageFileName(key);
  if (name.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return ReplaceFile(folder + name, EncryptLocalStorageValue(value, passphrase));
}

std::string ReadEncryptedLocalStorageFileIn(const std::string& folder, const std::string& key,
                                            const std::string& passphrase) {
  return DecryptLocalStorageValue(ReadLocalStorageFileIn(folder, key), passphrase);
}

}  // namespace client

std::string ReadLocalStorageFile(const std::string& key) {
  return client::ReadLocalStorageFileIn(client::LocalStorageFolder(), key);
}

void ReadLocalStorageFile(std::string& out, const std::string& key) { out = ReadLocalStorageFile(key); }

void WriteLocalStorageFile(const std::string& key, const std::string& value) {
  client::WriteLocalStorageFileIn(client::LocalStorageFolder(), key, value);
}

bool WriteEncryptedLocalStorageFile(const std::string& key, const std::string& value,
                                    const std::string& passphrase) {
  return client::WriteEncryptedLocalStorageFileIn(client::LocalStorageFolder(), key, value, passphrase);
}

std::string ReadEncryptedLocalStorageFile(const std::string& key, const std::string& passphrase) {
  return client::ReadEncryptedLocalStorageFileIn(client::LocalStorageFolder(), key, passphrase);
}
