// Reader of the protoData of a user-state answer (protoType 71).
#pragma once

#include <string>

#include "login/GetUserStateResp.pb.h"

namespace vantor::proto {

// Servers answer with GetMultiUserStateRespInner, some with a bare
// GetUserStateRespInner; the bare form is read as a list of one user.
// False when neither form decodes.
bool ReadUserStateAnswer(const std::string& protoData, GetMultiUserStateRespInner* out);

}  // namespace vantor::proto
