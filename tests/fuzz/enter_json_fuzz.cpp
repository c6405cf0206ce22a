// The enter-class JSON as a controlling program may send it, with its
// nested integralInfo text: read into the identity record, and redacted for
// the log.
#include <json/json.h>

#include <cstdint>
#include <string>

#include "EnterClassRoom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json::Value root;
  _qor_authinfo auth;
  K12Params k12;
  int counted = 0;
  client::ParseEnterJson(text.c_str(), root, auth, k12, counted);
  client::RedactEntryJson(text);
  return 0;
}
