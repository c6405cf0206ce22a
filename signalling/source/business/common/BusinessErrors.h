// Codes of the classroom business managers. Every manager operation returns
// one of these, 0, or a code passed on from the service core or a reply.
#pragma once

#include <cstdint>

namespace vantor {

enum BusinessError : int32_t {
  ERR_BIZ_NO_CORE = 171003,       // the service core does not exist
  ERR_BIZ_CODEC = 171132,         // a message or wrapper does not encode or decode
  ERR_BIZ_BAD_ARGUMENT = 171565,  // a missing argument or identity
  ERR_BIZ_BAD_SERIAL = 171566,    // a reply with a negative client number
  ERR_BIZ_NO_DATA = 171567,       // a reply or notification without data
  ERR_BIZ_UNKNOWN_TYPE = 171568,  // a wrapper without msgType or with an unknown one
};

// The status of a reply that succeeded.
constexpr int32_t kBusinessStatusOk = 200;

}  // namespace vantor
