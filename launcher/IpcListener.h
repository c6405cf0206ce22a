#pragma once
// What the pipe channel does with the messages it dispatches. The channel
// holds its listener without owning it; calls come from the main thread
// until the first classroom opens and from the pipe thread after that.

#include <cstdint>

#include "QorUiKit.h"

class IpcListener {
 public:
  // Reserved; nothing calls it.
  virtual void Notify(std::int32_t value) = 0;
  virtual void Initialize(const qor_config& config) = 0;
  virtual int EnterClassRoom(const _qor_authinfo* auth) = 0;
  virtual int EnterClassRoomEx(const char* json) = 0;
  virtual void LeaveClassRoom() = 0;

 protected:
  // Never deleted through this interface.
  ~IpcListener() = default;
};
