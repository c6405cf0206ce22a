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

namespace {

// What the name of an earlier installation's writer escaped: it never
// escaped "%".
bool Escaped(unsigned char c, std::size_t at) {
  return c == '/' || c == '\\' || c < 0x20 || c == 0x7F || (at == 0 && c == '.');
}

std::string FileName(const std::string& key, bool escape_percent) {
  static const char kHex[] = "0123456789ABCDEF";
  auto digit = [&key](std::size_t at) -> int {
    if (at >= key.size()) return -1;
    const char c = key[at];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string name;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    // A "%" before the digits of an escape would spell another key's name
    // ("a%2Fb" the file of "a/b"), and so would one before "25"; every
    // other "%" keeps the name earlier installations stored it under
    // ("50%off", "%E4%B8%AD", "course%20list").
    bool spells_escape = false;
    if (escape_percent && c == '%' && digit(i + 1) >= 0 && digit(i + 2) >= 0) {
      const unsigned char code = static_cast<unsigned char>(digit(i + 1) * 16 + digit(i + 2));
      spells_escape = code == '%' || Escaped(code, i);
    }
    const bool escape = spells_escape || Escaped(c, i);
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

}  // namespace

std::string LocalStorageFileName(const std::string& key) { return FileName(key, true); }

std::string EarlierLocalStorageFileName(const std::string& key) { return FileName(key, false); }

std::string ReadLocalStorageFileIn(const std::string& folder, const std::string& key) {
  const std::string name = LocalStorageFileName(key);
  if (name.empty()) return {};
  std::ifstream in(folder + name, std::ios::binary);
  if (!in) {
    // A key whose "%" this writer escapes: an earlier installation's entry
    // is under the name it gave it, until this writer writes the key.
    const std::string earlier = EarlierLocalStorageFileName(key);
    if (earlier == name) return {};
    in.open(folder + earlier, std::ios::binary);
    if (!in) return {};
  }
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
    // Left empty where an earlier installation's entry of the key would
    // show through: the entry is gone, that file may be another key's.
    const std::string earlier = EarlierLocalStorageFileName(key);
    if (earlier != name && std::filesystem::exists(folder + earlier, ec)) {
      ReplaceFile(path, value);
    } else {
      std::filesystem::remove(path, ec);
    }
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
