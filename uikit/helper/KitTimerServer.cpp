#include "helper/KitTimerServer.h"

namespace client {

helper::TimerServer& KitTimerServer() {
  // Never destroyed: its callbacks may run while the process exits.
  static auto* server = new helper::TimerServer;
  return *server;
}

}  // namespace client
