// Builds a login envelope the way the SDK frames it, reads it back and
// reports the runtime it was built against.
#include <google/protobuf/stubs/common.h>

#include <cstdio>
#include <string>

#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgLite.pb.h"
#include "login/UserAuth.pb.h"

int main() {
  GOOGLE_PROTOBUF_VERIFY_VERSION;
  std::printf("Quvsdk self-check, protobuf %s\n",
              google::protobuf::internal::VersionString(GOOGLE_PROTOBUF_VERSION).c_str());

  auth::UserAuthInner login;
  login.set_appid("selfcheck");
  login.set_username("student");
  MsgLiteInner envelope;
  envelope.set_prototype(20);
  envelope.set_protoclientno(1);
  envelope.set_protodata(vantor::proto::EncodeDelimited(login));
  envelope.set_traceid(vantor::proto::NewTraceId());
  const std::string frame = vantor::proto::EncodeDelimited(envelope);

  MsgLiteInner envelope_back;
  auth::UserAuthInner login_back;
  const bool ok = vantor::proto::DecodeDelimited(frame, &envelope_back) == vantor::proto::DecodeStatus::kOk &&
                  vantor::proto::DecodeDelimited(envelope_back.protodata(), &login_back) ==
                      vantor::proto::DecodeStatus::kOk &&
                  login_back.username() == "student" && login_back.authtype() == 1;
  std::printf("login frame: %zu bytes, traceId %s\n", frame.size(), envelope_back.traceid().c_str());
  std::printf("self-check %s\n", ok ? "passed" : "FAILED");
  google::protobuf::ShutdownProtobufLibrary();
  return ok ? 0 : 1;
}
