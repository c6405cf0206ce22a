/*
 * Keeps name and value pairs behind an opaque handle and signs them together with a text.
 * createMap allocates the handle, addMap fills it, sign reads it without changing it, and freeMap
 * ends its life.
 */
#include "signing.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

struct PairMap {
  std::map<std::string, std::string> pairs;
};

std::string SigningKey() {
  const char* key = std::getenv("QOR_SIGNING_KEY");
  return key ? key : "";
}

}  // namespace

extern "C" {

void* createMap(void) { return new PairMap; }

int addMap(void* handle, const char* name, const char* value) {
  if (!handle || !name || !value) return -1;
  static_cast<PairMap*>(handle)->pairs[name] = value;
  return 0;
}

int sign(void* handle, const char* text, int length, char* result) {
  if (!result) return -1;
  // Cleared before the other checks, so a later failure leaves an empty string.
  result[0] = '\0';
  if (!handle || (!text && length > 0) || length < 0) return -1;
  std::string message;
  // The map iterates sorted by name, so the order of addMap calls does not matter: b=2 added
  // before a=1 still gives "a=1&b=2".
  for (const auto& [name, value] : static_cast<PairMap*>(handle)->pairs) {
    if (!message.empty()) message += '&';
    message += name + "=" + value;
  }
  if (length > 0) message.append(text, static_cast<size_t>(length));
  const std::string key = SigningKey();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &digest_length)) {
    return -1;
  }
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(result), digest, static_cast<int>(digest_length));
  return 0;
}

void freeMap(void* handle) { delete static_cast<PairMap*>(handle); }

}  // extern "C"
