// The core callback table: the one channel from the service core, the
// service manager, the call state machine and the file client back to the
// application. Slot n is called with the core first and the slot's values
// after it; a slot holds the handler of that report with its own signature,
// stored here as a plain function pointer and called through `CoreSlotAs`
// with exactly that signature.
//
// The table is copied into the core once, before any thread of the core
// reports; it never changes afterwards, so reporters read it without a lock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor {

class ServiceCore;

constexpr int kCoreCallbackSlots = 194;

using CoreCallbackSlot = void (*)();

struct CoreCallbackTable {
  CoreCallbackSlot slot[kCoreCallbackSlots];
};
static_assert(sizeof(CoreCallbackTable) == kCoreCallbackSlots * sizeof(void*), "one pointer per slot, no padding");
static_assert(alignof(CoreCallbackTable) == alignof(void*), "natural pointer alignment");

// Slots that the service core, the service manager bridge and the tools call.
enum CoreSlotIndex {
  kSlotKeepAliveHook = 0,
  kSlotRegistrationState = 1,
  kSlotLogoutState = 2,
  kSlotWillCloseTcp = 3,
  kSlotLvsForDownload = 79,
  kSlotFileServerForUpload = 80,
  kSlotCheckNetworkStat = 81,
  kSlotGetErrorDescribe = 82,
};

// Signatures of those slots.
using KeepAliveHookFn = void (*)(ServiceCore* core, int on, int interval_ms);
using RegistrationStateFn = void (*)(ServiceCore* core, uint32_t clientno, int reason, int auth_state,
                                     const char* text);
using LogoutStateFn = void (*)(ServiceCore* core, uint32_t clientno, int reason);
using WillCloseTcpFn = void (*)(ServiceCore* core);
using ServerAddressFn = void (*)(ServiceCore* core, const char* host, int port);
using ErrorDescribeFn = void (*)(ServiceCore* core, uint32_t clientno, int reason, int err_code,
                                 const char* describe);

template <typename Fn>
Fn CoreSlotAs(CoreCallbackSlot slot) {
  return reinterpret_cast<Fn>(slot);
}

template <typename Fn>
CoreCallbackSlot ToCoreSlot(Fn fn) {
  return reinterpret_cast<CoreCallbackSlot>(fn);
}

}  // namespace vantor
