/*
 * Decodes a user-state answer as a list first and as a single user second, each into a local
 * message, so *out changes only on success.
 */
#include "Quvprotobuf/login/UserStateAnswer.h"

#include "Quvprotobuf/MessageFraming.h"

namespace vantor::proto {

bool ReadUserStateAnswer(const std::string& protoData, GetMultiUserStateRespInner* out) {
  GetMultiUserStateRespInner multi;
  if (DecodeDelimited(protoData, &multi) == DecodeStatus::kOk) {
    out->Swap(&multi);
    return true;
  }
  GetUserStateRespInner single;
  if (DecodeDelimited(protoData, &single) != DecodeStatus::kOk) return false;
  out->Clear();
  out->add_users()->Swap(&single);
  return true;
}

}  // namespace vantor::proto
