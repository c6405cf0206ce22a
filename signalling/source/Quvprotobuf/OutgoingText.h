// Filling the text-message requests from the application's arguments:
// SendMsgInner (one-to-one and chatroom) and group::SendGroupMsgInner.
#pragma once

#include <cstdint>
#include <string>

#include "Quvprotobuf/ContentCodec.h"
#include "group/SendGroupMsg.pb.h"
#include "login/SendMsg.pb.h"

namespace vantor::proto {

// Pointers that are null mean "not passed"; a passed empty text still
// counts where the field is set whenever it is passed.
struct OutgoingText {
  uint32_t msgType = 1;
  std::string receiver;
  std::string domain;       // user data, set when not empty
  bool anonymous = false;
  std::string options;      // plain option text; goes out as Base64 in extOpts
  const std::string* content = nullptr;
};

struct OutgoingGroupText {
  uint32_t msgType = 1;
  std::string groupId;      // decimal text
  uint64_t sender = 0;      // the logged-in user's numeric id
  std::string receiver;     // decimal text, set when not empty
  const std::string* msgId = nullptr;
  std::string domain;
  bool anonymous = false;
  std::string options;
  std::string nickName;
  const std::string* content = nullptr;
};

// kErrorMissingContent for an empty receiver (nothing to send), else
// kResultOk. Type 1 leaves field 1 out; type 11 without options goes out as
// type 1 too.
int FillSendMsg(const OutgoingText& in, int level, SendMsgInner* out);

// kErrorMissingContent for an empty group id, else kResultOk. Type 11
// without options leaves the required field 1 out: encode the result with
// the partial serialisers, as the server expects it so.
int FillSendGroupMsg(const OutgoingGroupText& in, int level, group::SendGroupMsgInner* out);

}  // namespace vantor::proto
