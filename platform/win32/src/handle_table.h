#pragma once
// Kernel-object handles of this layer: every handle points at a HandleObject
// that the table knows, so a stale or foreign pointer is refused, not used.

#include "win32/base.h"

namespace qor::win32 {

class HandleObject {
 public:
  virtual ~HandleObject() = default;
};

// An object that WaitForSingleObject can wait on besides mutexes.
class WaitableObject : public HandleObject {
 public:
  // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
  virtual DWORD Wait(DWORD milliseconds) = 0;
};

HANDLE RegisterHandle(HandleObject* object);
// The object behind a live handle of type T, or null (last error set).
HandleObject* LookupHandle(HANDLE handle);
template <typename T>
T* LookupHandleAs(HANDLE handle) {
  T* object = dynamic_cast<T*>(LookupHandle(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace qor::win32
