/*
 * Maps message ids to printable names and holds the constant rows of the "Common" state table. The
 * name map lives inside MsgNames; CallMsgNameTable hands out a reference to it, while
 * GetCallMsgName searches it and falls back to a formatted text for an id it lacks. The two arrays
 * meet in AddCommonStateTable, which walks kCallStates and, under each state, adds the
 * kCommonTransitions rows carrying the same state id. A transition whose state has no row in
 * kCallStates would therefore be dropped without an error.
 */
#include "call/QuvCallStates.h"

#include <cstdio>
#include <map>

namespace vantor {
namespace {
// Declared ahead of its definition so that CallMsgNameTable can call it. Both unnamed namespaces
// in this translation unit are one namespace, so the later definition is this same function.
const std::map<int32_t, std::string>& MsgNames();
}  // namespace

// The reference points at a function-local static, so it stays valid until static destruction at
// exit. It may be called from another static initializer, because the map is built on the first
// call.
const std::map<int32_t, std::string>& CallMsgNameTable() { return MsgNames(); }

namespace {

const std::map<int32_t, std::string>& MsgNames() {
  // Built once on the first call; C++ makes concurrent first callers wait for that. The map is
  // const afterwards, so readers need no lock. An enum value without a row here still works but
  // prints as undefined: CallMsg_User_SipMessageCmdData (116) comes out as "Msg_Undefined
  // id(0x74)".
  static const std::map<int32_t, std::string> names = {
      {CallMsg_ProtoBuf_Invite, "CallMsg_ProtoBuf_Invite"},
      {CallMsg_ProtoBuf_100Try, "CallMsg_ProtoBuf_100Try"},
      {CallMsg_ProtoBuf_180Ring, "CallMsg_ProtoBuf_180Ring"},
      {CallMsg_ProtoBuf_183Processing, "CallMsg_ProtoBuf_183Processing"},
      {CallMsg_ProtoBuf_200OK, "CallMsg_ProtoBuf_200OK"},
      {CallMsg_ProtoBuf_202Accept, "CallMsg_ProtoBuf_202Accept"},
      {CallMsg_ProtoBuf_ACK, "CallMsg_ProtoBuf_ACK"},
      {CallMsg_ProtoBuf_BYE, "CallMsg_ProtoBuf_BYE"},
      {CallMsg_ProtoBuf_Cancel, "CallMsg_ProtoBuf_Cancel"},
      {CallMsg_ProtoBuf_Refer, "CallMsg_ProtoBuf_Refer"},
      {CallMsg_ProtoBuf_Refuse, "CallMsg_ProtoBuf_Refuse"},
      {CallMsg_ProtoBuf_Info, "CallMsg_ProtoBuf_Info"},
      {CallMsg_ProtoBuf_Message, "CallMsg_ProtoBuf_Message"},
      {CallMsg_ProtoBuf_Reg, "CallMsg_ProtoBuf_Reg"},
      {CallMsg_ProtoBuf_reconnectOK, "CallMsg_ProtoBuf_reconnectOK"},
      {CallMsg_ProtoBuf_FloorRequest, "CallMsg_ProtoBuf_FloorRequest"},
      {CallMsg_ProtoBuf_FloorRelease, "CallMsg_ProtoBuf_FloorRelease"},
      {CallMsg_ProtoBuf_FloorStatusNotify, "CallMsg_ProtoBuf_FloorStatusNotify"},
      {CallMsg_User_Invite, "CallMsg_User_Invite"},
      {CallMsg_User_100Try, "CallMsg_User_100Try"},
      {CallMsg_User_180Ring, "CallMsg_User_180Ring"},
      {CallMsg_User_183Processing, "CallMsg_User_183Processing"},
      {CallMsg_User_200OK, "CallMsg_User_200OK"},
      {CallMsg_User_202Accept, "CallMsg_User_202Accept"},
      {CallMsg_User_ACK, "CallMsg_User_ACK"},
      {CallMsg_User_BYE, "CallMsg_User_BYE"},
      {CallMsg_User_Cancel, "CallMsg_User_Cancel"},
      {CallMsg_User_Refer, "CallMsg_User_Refer"},
      {CallMsg_User_Refuse, "CallMsg_User_Refuse"},
      {CallMsg_User_Info, "CallMsg_User_Info"},
      {CallMsg_User_Message, "CallMsg_User_Message"},
      {CallMsg_User_Ping, "CallMsg_User_Ping"},
      {CallMsg_User_requestSwitchCallMedia, "CallMsg_User_requestSwitchCallMedia"},
      {CallMsg_User_responseSwitchCallMedia, "CallMsg_User_responseSwitchCallMedia"},
      {CallMsg_User_pause, "CallMsg_User_pause"},
      {CallMsg_User_resume, "CallMsg_User_resume"},
      {CallMsg_User_reconnectOK, "CallMsg_User_reconnectOK"},
      {CallMsg_User_FloorRequest, "CallMsg_User_FloorRequest"},
      {CallMsg_User_FloorRelease, "CallMsg_User_FloorRelease"},
      {CallMsg_Connector_Resp200, "CallMsg_Connector_Resp200"},
      {CallMsg_Connector_Err, "CallMsg_Connector_Err"},
      {CallMsg_Connector_Expired, "CallMsg_Connector_Expired"},
      {CallSessionEvt_InternalEvent, "CallSessionEvt_InternalEvent"},
      {CallSessionTimer_Expired, "CallSessionTimer_Expired"},
      {CallSessionEvt_InterError, "CallSessionEvt_InterError"},
      {CallSessionEvt_Undefine, "CallSessionEvt_Undefine"},
  };
  return names;
}

}  // namespace

std::string GetCallMsgName(int32_t id) {
  const auto& names = MsgNames();
  const auto it = names.find(id);
  // substr clamps its length, so a name of up to 127 characters is copied whole and a longer one
  // is cut, without a length test.
  if (it != names.end()) return it->second.substr(0, 127);
  // The longest fallback has 19 characters of prefix, 8 hex digits and the bracket, 28 in all plus
  // the terminator, so 48 bytes hold it for every 32-bit id.
  char text[48];
  // The cast gives %x the unsigned argument it expects. A negative id prints as its two's
  // complement: 14 gives 0xe, -1 gives 0xffffffff.
  std::snprintf(text, sizeof text, "Msg_Undefined id(0x%x)", static_cast<unsigned>(id));
  return text;
}

// The size is repeated in the header's extern declaration, and the two must change together. With
// a row fewer than the size, the array would end in a zeroed row, read as a second stIdle (id 0)
// with a null name. States are added to the table in this order, which is not strictly by id.
const CallStateRow kCallStates[12] = {
    {stIdle, "stIdle"},
    {stSend100TryWaitUserAlerting, "stSend100TryWaitUserAlerting"},
    {stSend180WaitUserAnswer, "stSend180WaitUserAnswer"},
    {stSend200WaitACK, "stSend200WaitACK"},
    {stSendRefuseWaitACK, "stSendRefuseWaitACK"},
    {stOutSendInviteWaitCTAlerting, "stOutSendInviteWaitCTAlerting"},
    {stOutRecv180WaitCTAnswer, "stOutRecv180WaitCTAnswer"},
    {stVoipTalking, "stVoipTalking"},
    {stContinueWaitBye200, "stContinueWaitBye200"},
    {stSendCancelWait200, "stSendCancelWait200"},
    {stUndefine, "stUndefine"},
    {stEnd, "stEnd"},
};

// Each row reads state, message, next state. An incoming call goes stIdle,
// stSend100TryWaitUserAlerting, stSend180WaitUserAnswer, stSend200WaitACK, stVoipTalking; an
// outgoing one may jump from stOutSendInviteWaitCTAlerting to stVoipTalking on a 200 OK without
// ringing first. The rows from stVoipTalking to itself carry the messages that
// HandleReEnterVoipTalking switches on, so a new case there needs a row here. A missing row would
// leave zeros, read as stIdle staying in stIdle on CallMsg_ProtoBuf_Invite.
const CallTransitionRow kCommonTransitions[66] = {
    {stIdle, CallMsg_User_Invite, stOutSendInviteWaitCTAlerting},
    {stIdle, CallMsg_ProtoBuf_Invite, stSend100TryWaitUserAlerting},
    {stSend100TryWaitUserAlerting, CallMsg_User_180Ring, stSend180WaitUserAnswer},
    {stSend100TryWaitUserAlerting, CallMsg_User_Refuse, stSendRefuseWaitACK},
    {stSend100TryWaitUserAlerting, CallMsg_User_BYE, stSendRefuseWaitACK},
    {stSend100TryWaitUserAlerting, CallMsg_ProtoBuf_Cancel, stSendRefuseWaitACK},
    {stSend100TryWaitUserAlerting, CallMsg_ProtoBuf_BYE, stEnd},
    {stSend100TryWaitUserAlerting, CallSessionEvt_InterError, stEnd},
    {stSend180WaitUserAnswer, CallMsg_User_200OK, stSend200WaitACK},
    {stSend180WaitUserAnswer, CallMsg_User_Refuse, stSendRefuseWaitACK},
    {stSend180WaitUserAnswer, CallMsg_User_BYE, stSendRefuseWaitACK},
    {stSend180WaitUserAnswer, CallMsg_ProtoBuf_Cancel, stSendRefuseWaitACK},
    {stSend180WaitUserAnswer, CallMsg_ProtoBuf_BYE, stEnd},
    {stSend180WaitUserAnswer, CallSessionTimer_Expired, stEnd},
    {stSend200WaitACK, CallMsg_ProtoBuf_ACK, stVoipTalking},
    {stSend200WaitACK, CallSessionTimer_Expired, stEnd},
    {stSend200WaitACK, CallMsg_Connector_Err, stEnd},
    {stSend200WaitACK, CallSessionEvt_InterError, stEnd},
    {stSend200WaitACK, CallMsg_User_BYE, stEnd},
    {stSend200WaitACK, CallMsg_ProtoBuf_Cancel, stSendRefuseWaitACK},
    {stSend200WaitACK, CallMsg_ProtoBuf_BYE, stEnd},
    {stSendRefuseWaitACK, CallMsg_ProtoBuf_ACK, stEnd},
    {stSendRefuseWaitACK, CallSessionTimer_Expired, stEnd},
    {stSendRefuseWaitACK, CallMsg_Connector_Err, stEnd},
    {stOutSendInviteWaitCTAlerting, CallMsg_ProtoBuf_180Ring, stOutRecv180WaitCTAnswer},
    {stOutSendInviteWaitCTAlerting, CallMsg_ProtoBuf_183Processing, stOutRecv180WaitCTAnswer},
    {stOutSendInviteWaitCTAlerting, CallMsg_User_Cancel, stSendCancelWait200},
    {stOutSendInviteWaitCTAlerting, CallMsg_ProtoBuf_Refuse, stEnd},
    {stOutSendInviteWaitCTAlerting, CallMsg_ProtoBuf_BYE, stEnd},
    {stOutSendInviteWaitCTAlerting, CallSessionTimer_Expired, stEnd},
    {stOutSendInviteWaitCTAlerting, CallMsg_User_BYE, stSendCancelWait200},
    {stOutSendInviteWaitCTAlerting, CallMsg_Connector_Err, stEnd},
    {stOutSendInviteWaitCTAlerting, CallSessionEvt_InterError, stEnd},
    {stOutSendInviteWaitCTAlerting, CallMsg_ProtoBuf_200OK, stVoipTalking},
    {stOutRecv180WaitCTAnswer, CallMsg_ProtoBuf_200OK, stVoipTalking},
    {stOutRecv180WaitCTAnswer, CallMsg_User_Cancel, stSendCancelWait200},
    {stOutRecv180WaitCTAnswer, CallMsg_ProtoBuf_Refuse, stEnd},
    {stOutRecv180WaitCTAnswer, CallMsg_ProtoBuf_BYE, stEnd},
    {stOutRecv180WaitCTAnswer, CallSessionTimer_Expired, stEnd},
    {stOutRecv180WaitCTAnswer, CallMsg_User_BYE, stSendCancelWait200},
    {stVoipTalking, CallMsg_ProtoBuf_BYE, stEnd},
    {stVoipTalking, CallMsg_User_BYE, stContinueWaitBye200},
    {stVoipTalking, CallSessionEvt_InterError, stEnd},
    {stVoipTalking, CallMsg_User_requestSwitchCallMedia, stVoipTalking},
    {stVoipTalking, CallMsg_ProtoBuf_Invite, stVoipTalking},
    {stVoipTalking, CallMsg_User_responseSwitchCallMedia, stVoipTalking},
    {stVoipTalking, CallMsg_ProtoBuf_200OK, stVoipTalking},
    {stVoipTalking, CallMsg_User_pause, stVoipTalking},
    {stVoipTalking, CallMsg_User_resume, stVoipTalking},
    {stVoipTalking, CallMsg_User_reconnectOK, stVoipTalking},
    {stVoipTalking, CallMsg_ProtoBuf_reconnectOK, stVoipTalking},
    {stVoipTalking, CallMsg_ProtoBuf_FloorRequest, stVoipTalking},
    {stVoipTalking, CallMsg_ProtoBuf_FloorRelease, stVoipTalking},
    {stVoipTalking, CallMsg_User_FloorRequest, stVoipTalking},
    {stVoipTalking, CallMsg_User_FloorRelease, stVoipTalking},
    {stVoipTalking, CallMsg_ProtoBuf_FloorStatusNotify, stVoipTalking},
    {stVoipTalking, CallMsg_ProtoBuf_Cancel, stEnd},
    {stContinueWaitBye200, CallMsg_ProtoBuf_200OK, stEnd},
    {stContinueWaitBye200, CallSessionTimer_Expired, stEnd},
    {stContinueWaitBye200, CallMsg_Connector_Err, stEnd},
    {stContinueWaitBye200, CallMsg_ProtoBuf_BYE, stEnd},
    {stSendCancelWait200, CallMsg_ProtoBuf_200OK, stEnd},
    {stSendCancelWait200, CallSessionTimer_Expired, stEnd},
    {stSendCancelWait200, CallMsg_Connector_Err, stEnd},
    {stUndefine, CallSessionTimer_Expired, stEnd},
    {stEnd, CallSessionEvt_InterError, stEnd},
};

}  // namespace vantor
