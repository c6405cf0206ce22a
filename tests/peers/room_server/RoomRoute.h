// The room test server's route front end: a hook of the signalling test
// server. Whiteboard requests come in on module 32 (the frame inside the
// route wrapper); answers go back on 32 with the request's serial,
// notifications on 33 to the connection of each member.
#pragma once

#include <cstdint>

namespace qorpeer {

class RoomCore;
class SignalServer;

class RoomRoute {
 public:
  // Installs the hook; `server` and `core` must outlive the front end.
  RoomRoute(SignalServer& server, RoomCore& core);

  static constexpr uint32_t kRequestModule = 32;
  static constexpr uint32_t kNotifyModule = 33;

 private:
  SignalServer& server_;
  RoomCore& core_;
};

}  // namespace qorpeer
