/*
 * Copies text-message arguments into send requests, one function for single receivers and one for
 * groups. Both test the addressee before clearing the output, so a refused call leaves *out as it
 * was.
 */
#include "Quvprotobuf/OutgoingText.h"

#include "Quvprotobuf/MessageResults.h"
#include "Quvprotobuf/RequestArgs.h"

namespace vantor::proto {

namespace {
constexpr uint32_t kTypeWithOptions = 11;
}

int FillSendMsg(const OutgoingText& in, int level, SendMsgInner* out) {
  if (in.receiver.empty()) return kErrorMissingContent;
  out->Clear();
  if (in.msgType != 1) out->set_msgtype(in.msgType);
  out->set_msgreceiver(in.receiver);
  if (!in.domain.empty()) out->set_msgdomain(in.domain);
  if (in.anonymous) out->set_isanonymity(1);
  // Type 11 was set above, so without options it has to be taken out again.
  if (!in.options.empty()) out->set_extopts(Base64Encode(in.options));
  else if (in.msgType == kTypeWithOptions) out->clear_msgtype();
  if (in.content) SetMessageContent(out, *in.content, level);
  return kResultOk;
}

int FillSendGroupMsg(const OutgoingGroupText& in, int level, group::SendGroupMsgInner* out) {
  if (in.groupId.empty()) return kErrorMissingContent;
  out->Clear();
  out->set_msgtype(in.msgType);
  if (in.msgId) out->set_msgid(*in.msgId);
  if (in.content) SetMessageContent(out, *in.content, level);
  out->set_msgsender(in.sender);
  // Only an empty receiver leaves the field out; text such as "abc" sets it to 0.
  if (!in.receiver.empty()) out->set_msgreceiver(ReadUnsignedId(in.receiver));
  if (!in.domain.empty()) out->set_msgdomain(in.domain);
  if (in.anonymous) out->set_isanonymity(1);
  if (!in.options.empty()) out->set_extopts(Base64Encode(in.options));
  out->set_groupid(ReadUnsignedId(in.groupId));
  if (!in.nickName.empty()) out->set_nickname(in.nickName);
  // Type 1 stays written here, unlike in FillSendMsg.
  if (in.msgType == kTypeWithOptions && in.options.empty()) out->clear_msgtype();
  return kResultOk;
}

}  // namespace vantor::proto
