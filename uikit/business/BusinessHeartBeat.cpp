#include "business/CBusiDataMgr.h"

namespace client {

// The heartbeat comes with the class-callback handlers.
void CBusiDataMgr::StartHeartBeat() {}
void CBusiDataMgr::StopHeartBeat() {}

}  // namespace client
