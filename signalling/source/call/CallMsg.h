// The message of the call state machine. Its id and status are
// fsm::CMessage's id and sub-id. A message is a value: copies own their own
// SDP description and share one completion event, so that a poster waiting
// on its copy is released by the worker's Set on the queued copy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "call/FsmObject.h"
#include "call/sdp/SdpSession.h"
#include "helper/CEvent.h"

namespace vantor {

// The data record of a member-video start (common message kind 2).
struct MemberVideoStartRecord {
  char conferenceId[32];
  char member[64];
  int32_t mediaSourceType;  // 1 camera, 2 screen share
  void* window;
  uint32_t ssrc;
  int32_t width;
  int32_t height;
  char originalConferenceId[64];
  char originalMember[64];
  char mediaText[16];
};

class CallMsg : public fsm::CMessage {
 public:
  explicit CallMsg(int32_t id = 0, uint32_t status = 0)
      : fsm::CMessage(id, static_cast<int32_t>(status)), Event(std::make_shared<helper::CEvent>()) {}
  CallMsg(const CallMsg& other) : fsm::CMessage(other) { CopyFields(other); }
  CallMsg& operator=(const CallMsg& other) {
    if (this != &other) {
      fsm::CMessage::operator=(other);
      CopyFields(other);
    }
    return *this;
  }
  ~CallMsg() override = default;

  uint32_t GetStatus() const { return static_cast<uint32_t>(GetSubId()); }
  void SetStatus(uint32_t status) { SetSubId(static_cast<int32_t>(status)); }

  int32_t m_CallType = 0;
  uint32_t m_timerId = 0;
  std::string m_callid;
  std::string m_Caller;
  std::string m_Called;
  std::string m_disnumber;
  std::string m_UserDataForInvite;
  std::string m_Cause;
  std::string m_QorCustomData;
  int32_t m_clientRole = 0;
  std::unique_ptr<SdpSession> m_pData;
  std::string m_protoRouter;
  int32_t m_isBfcp = 0;
  int32_t m_isInternalCall = 0;
  std::string m_toThird;
  int16_t event = 0;
  std::function<void()> fun;
  void* m_pEventParam = nullptr;  // the poster's
  bool m_bIPv6 = false;
  std::shared_ptr<helper::CEvent> Event;

 private:
  void CopyFields(const CallMsg& o) {
    m_CallType = o.m_CallType;
    m_timerId = o.m_timerId;
    m_callid = o.m_callid;
    m_Caller = o.m_Caller;
    m_Called = o.m_Called;
    m_disnumber = o.m_disnumber;
    m_UserDataForInvite = o.m_UserDataForInvite;
    m_Cause = o.m_Cause;
    m_QorCustomData = o.m_QorCustomData;
    m_clientRole = o.m_clientRole;
    m_pData = o.m_pData ? std::make_unique<SdpSession>(*o.m_pData) : nullptr;
    m_protoRouter = o.m_protoRouter;
    m_isBfcp = o.m_isBfcp;
    m_isInternalCall = o.m_isInternalCall;
    m_toThird = o.m_toThird;
    event = o.event;
    fun = o.fun;
    m_pEventParam = o.m_pEventParam;
    m_bIPv6 = o.m_bIPv6;
    Event = o.Event;
  }
};

}  // namespace vantor
