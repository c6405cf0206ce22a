// The shape the flat call, media, device and audio functions share: the
// core check, the trace levels of their result lines and the way absent
// texts are shown.
#pragma once

#include "QorClient/QorClient.h"
#include "Utility/common/TraceLog.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace flatcall {

inline int Level(int ret) { return ret == 0 || ret == 200 ? kTraceInfo : kTraceErr; }
inline int StrictLevel(int ret) { return ret == 0 ? kTraceInfo : kTraceErr; }
inline const char* Text(const char* text) { return text != nullptr ? text : ""; }
inline unsigned ClientNo(const uint32_t* clientno) { return clientno != nullptr ? *clientno : 4294967295u; }

}  // namespace flatcall
}  // namespace vantor

// Declares `machine` (the core's call state machine) or returns `code`
// after the one "ret=%d" line.
#define QOR_FLAT_MACHINE(machine, code)                                     \
  ::vantor::ServiceCore* machine##_core_ = ::vantor::FlatLayerCore();       \
  if (machine##_core_ == nullptr) {                                         \
    QUV_LOG_ERR("ret=%d", (code));                                          \
    return (code);                                                          \
  }                                                                         \
  ::vantor::QuvCallStateMachine* machine = machine##_core_->callStateMachine()

#define QOR_FLAT_CORE(core)                               \
  ::vantor::ServiceCore* core = ::vantor::FlatLayerCore(); \
  if (core == nullptr) {                                  \
    QUV_LOG_ERR("ret=%d", ::vantor::ERR_FLAT_NO_CORE);    \
    return ::vantor::ERR_FLAT_NO_CORE;                    \
  }
