// The call machine's vocabulary: message ids and names, state ids, and the
// "Common" state table every call session moves through.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "call/FsmService.h"

namespace vantor {

// Call message ids: below 100 received call events, 100..121 local requests,
// 200..202 connection results, 300..303 the session's own, 1000 the common
// media event.
enum CallMsgId {
  CallMsg_ProtoBuf_Invite = 0,
  CallMsg_ProtoBuf_100Try = 1,
  CallMsg_ProtoBuf_180Ring = 2,
  CallMsg_ProtoBuf_183Processing = 3,
  CallMsg_ProtoBuf_200OK = 4,
  CallMsg_ProtoBuf_202Accept = 5,
  CallMsg_ProtoBuf_ACK = 6,
  CallMsg_ProtoBuf_BYE = 7,
  CallMsg_ProtoBuf_Cancel = 8,
  CallMsg_ProtoBuf_Refer = 9,
  CallMsg_ProtoBuf_Refuse = 10,
  CallMsg_ProtoBuf_Info = 11,
  CallMsg_ProtoBuf_Message = 12,
  CallMsg_ProtoBuf_Reg = 13,
  CallMsg_ProtoBuf_reconnectOK = 15,
  CallMsg_ProtoBuf_FloorRequest = 16,
  CallMsg_ProtoBuf_FloorRelease = 17,
  CallMsg_ProtoBuf_FloorStatusNotify = 18,
  CallMsg_User_Invite = 100,
  CallMsg_User_100Try = 101,
  CallMsg_User_180Ring = 102,
  CallMsg_User_183Processing = 103,
  CallMsg_User_200OK = 104,
  CallMsg_User_202Accept = 105,
  CallMsg_User_ACK = 106,
  CallMsg_User_BYE = 107,
  CallMsg_User_Cancel = 108,
  CallMsg_User_Refer = 109,
  CallMsg_User_Refuse = 110,
  CallMsg_User_Info = 111,
  CallMsg_User_Message = 112,
  CallMsg_User_Ping = 113,
  CallMsg_User_requestSwitchCallMedia = 114,
  CallMsg_User_responseSwitchCallMedia = 115,
  CallMsg_User_SipMessageCmdData = 116,
  CallMsg_User_pause = 117,
  CallMsg_User_resume = 118,
  CallMsg_User_reconnectOK = 119,
  CallMsg_User_FloorRequest = 120,
  CallMsg_User_FloorRelease = 121,
  CallMsg_Connector_Resp200 = 200,
  CallMsg_Connector_Err = 201,
  CallMsg_Connector_Expired = 202,
  CallSessionEvt_InternalEvent = 300,
  CallSessionTimer_Expired = 301,
  CallSessionEvt_InterError = 302,
  CallSessionEvt_Undefine = 303,
  CallMsg_Common = 1000,
};

// Call state ids.
enum CallState {
  stIdle = 0,
  stSend100TryWaitUserAlerting = 1,
  stSend180WaitUserAnswer = 3,
  stSend200WaitACK = 5,
  stSendRefuseWaitACK = 7,
  stOutSendInviteWaitCTAlerting = 8,
  stOutRecv180WaitCTAnswer = 9,
  stVoipTalking = 10,
  stSendCancelWait200 = 12,
  stContinueWaitBye200 = 13,
  stEnd = 16,
  stUndefine = 17,
};

constexpr char kCommonStateTable[] = "Common";
constexpr uint32_t kCommonLastStateId = 1024;

// The name of a message id, cut to 127 characters, or
// "Msg_Undefined id(0x%x)"; the caller's own copy.
std::string GetCallMsgName(int32_t id);
// Every named message id with its name.
const std::map<int32_t, std::string>& CallMsgNameTable();

// Builds the "Common" table through a service's builder: initial state
// stIdle, last state id 1024, every transition for any sub-id, no action.
template <typename Service>
void AddCommonStateTable(Service& service);

// The rows of the "Common" table in table order.
struct CallTransitionRow {
  int32_t state;
  int32_t message;
  int32_t next;
};
struct CallStateRow {
  int32_t id;
  const char* name;
};
extern const CallStateRow kCallStates[12];
extern const CallTransitionRow kCommonTransitions[66];

template <typename Service>
void AddCommonStateTable(Service& service) {
  service.AddTable(new fsm::CFsmTable(kCommonStateTable, stIdle, kCommonLastStateId));
  for (const CallStateRow& state : kCallStates) {
    service.AddState(new fsm::CFsmState(state.id, state.name));
    for (const CallTransitionRow& row : kCommonTransitions) {
      if (row.state == state.id) service.AddTransition(new fsm::CFsmTransition(row.message, -1, row.next));
    }
  }
}

}  // namespace vantor
