// Where the service core hands the class business to its managers: answers
// of protoTypes 24, 26, 28 and 54, notifications of 25, 27, 29 and 55, and
// the user id that the access server names at login.
#pragma once

#include <cstdint>

#include "QuvserviceManage/ServiceManagerPeers.h"

class MsgLiteInner;

namespace vantor {

// The envelope's client number, payload and error code (-1 when absent) go
// to the route's manager. Routes other than the four managers' are ignored.
void DeliverBusinessAnswer(ResponseRoute route, const MsgLiteInner& envelope);
void DeliverBusinessNotification(ResponseRoute route, const MsgLiteInner& envelope);

// The user id of all six managers.
void SetBusinessUserId(int64_t user_id);

}  // namespace vantor
