// The shape every flat function shares: the core check (171003 and one
// ERR line) and how values show in the result line.
#pragma once

#include <cstdint>

#include "QorClient/QorClient.h"
#include "Utility/common/TraceLog.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace flatshape {

// Result lines: 0 and 200 at INFO, anything else at ERR.
inline int Level(int ret) { return ret == 0 || ret == 200 ? kTraceInfo : kTraceErr; }
// A missing client-number pointer shows as 4294967295.
inline unsigned ClientNo(const uint32_t* clientno) { return clientno != nullptr ? *clientno : 4294967295u; }
inline const char* Empty(const char* text) { return text != nullptr ? text : ""; }
inline const char* Null(const char* text) { return text != nullptr ? text : "NULL"; }

}  // namespace flatshape
}  // namespace vantor

#define QORF_REQUIRE_CORE(core)                      \
  ::vantor::ServiceCore* core = ::vantor::FlatLayerCore(); \
  if (core == nullptr) {                             \
    QUV_LOG_ERR("ret=%d", ::vantor::ERR_FLAT_NO_CORE); \
    return ::vantor::ERR_FLAT_NO_CORE;               \
  }
