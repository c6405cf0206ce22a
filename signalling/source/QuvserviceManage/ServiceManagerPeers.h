// What the service manager calls outside itself: the service core that owns
// it (its TCP client and callback table), the call state machine, telemetry,
// the class business managers and the answer handlers of the request
// families. Each member is named after the operation it stands for; the
// defaults do nothing, so a neighbour that is not there yet is simply absent.
//
// Called on the service manager's request thread (Send, sendKeepAlive,
// keepAliveHook), its response thread (everything else but
// TcpProtolBufEventReport) and the TCP client's report thread
// (TcpProtolBufEventReport). Must outlive the service manager.
#pragma once

#include <cstdint>
#include <string>

#include "QuvserviceManage/ReqMessage.h"
#include "servicecore/CoreCallbackTable.h"

class MsgLiteInner;
namespace comm {
class MsgDataInner;
}

namespace vantor {

// Handler families of the answer and notification tables.
enum class ResponseRoute {
  kDropped,
  kMultiDeviceOnline,     // onAsynMultiDeviceOnline
  kPublishPresence,       // onAsynPublishPresence
  kGroupMessageManage,    // onGroupMessageManage
  kLogin,                 // onAsynlogin
  kLogout,                // onAsynlogout
  kClassManager,          // ClassManager ReceiveMessageResp / ReceiveMessageNtf
  kCoursewareManager,     // CoursewareManager
  kInteractiveManager,    // InteractiveManager
  kSignInManager,         // SignInManager
  kManageConference,      // onAsynManageConference
  kManageAgoraLive,       // onAsynManageAgoraLive
  kPublishPresenceRx,     // onAsynPublishPresence_RX
  kGetUserState,          // onAsynGetUserState
  kOperateMessage,        // onAsynOperateMessage
  kSetTopContact,         // onAsynSetTopContact
  kGetTopContact,         // onAsynGetTopContact
  kQueryMsgReceipt,       // onAsynQueryMsgReceipt
  kManageCall,            // onAsynManageCall
  kSetPersonInfo,         // onAsynSetPersonInfo
  kGetPersonInfo,         // onAsynGetPersonInfo
  // Families whose answers the application waits for, routed by the
  // request's protoType as well.
  kManageMeeting,         // meetings
  kMakeCallBack,          // onAsynMakeCallBack
  kEventMessage,          // event and service messages
  kRestCommand,           // commands to REST
  kMediaStatistics,       // media statistics
  kThreePartConference,   // three-party conference
  kManageChatroom,        // chatrooms
  kSetDisturb,            // mute notification
  kSetUserState,          // online sub-state
  kCustomerService,       // customer-service messages
  kPushDetail,            // push display detail
  kSendMessage,           // instant messages
  kSyncMessage,           // message sync
  // Notifications.
  kGroupNotify,           // onGroupNotify
  kConferenceNotification, // onPushConferenceNotification
  // Group requests sent under their own protoTypes.
  kReplyJoinGroup,        // join-request reply (1134)
  kInviteJoinGroup,       // invitation (1135)
  kReplyInviteJoinGroup,  // invitation reply (40)
  kModifyGroup,           // group change (39)
  kQueryMemberCard,       // member card (44)
  kModifyMemberCard,      // member card change (45)
  kSetGroupMessageRule    // message rule (46)
};

const char* ResponseRouteName(ResponseRoute route);

class ServiceManagerPeers {
 public:
  virtual ~ServiceManagerPeers() = default;

  // The service core's TCP client.
  virtual int Send(const char* /*data*/, size_t /*length*/) { return -1; }
  virtual void sendKeepAlive() {}
  // Core callback slot 0, after every sent request.
  virtual void keepAliveHook(int /*active*/, int /*interval_ms*/) {}
  // Core callback slot 1.
  virtual void registrationStateChanged(uint32_t /*client_no*/, int /*reason*/, int /*auth_state*/,
                                        const char* /*text*/) {}
  virtual void parlix_core_reinit_network(int, int) {}
  virtual int currentKeepAliveIntervalMs() { return 10000; }

  // Call state machine.
  virtual void PostCallIdMessage(const std::string& /*call_id*/, int /*message_id*/) {}
  virtual void TcpProtolBufEventReport(const char* /*frame*/, int /*length*/) {}

  // Telemetry (pulvarsdk::PulvarHelper::SendPulvarEvent).
  virtual void SendPulvarEvent(const std::string& /*module*/, const std::string& /*category*/, int /*code*/,
                               int /*level*/, const std::string& /*json*/) {}
  // The class manager's user and class ids.
  virtual int64_t ClassUserId() { return 0; }
  virtual int64_t ClassId() { return 0; }

  // Handlers of the routing tables. `item` carries the frame and, for call
  // answers, the call id in extraData.
  virtual void OnAnswer(ResponseRoute /*route*/, const MsgLiteInner& /*envelope*/, const ReqMessage& /*item*/) {}
  virtual void OnNotification(ResponseRoute /*route*/, const MsgLiteInner& /*envelope*/,
                              const comm::MsgDataInner& /*payload*/) {}
  virtual void onPushAuthState(const MsgLiteInner& /*envelope*/) {}
  virtual void setonReloginConnector(uint32_t /*client_no*/, int /*code*/, int /*kind*/) {}

  // --- login road ---
  // The synchronous access-server lookup; 0 when a connector is known.
  virtual int SynGetServerBalance(const std::string& /*app_id*/, const std::string& /*token*/, uint64_t /*ssoid*/,
                                  const std::string& /*user_name*/, const std::string& /*real_name*/,
                                  int /*device*/) {
    return 0;
  }
  virtual void ConnectLoginServer(const std::string& /*host*/, int /*port*/) {}
  virtual void CloseConnection() {}
  virtual void SetCallUser(uint64_t /*user_id*/, const std::string& /*user_name*/) {}
  virtual void ChangeAuthIp(const std::string& /*host*/, int /*port*/, int /*type*/) {}
  virtual void RewriteServerXml() {}
  virtual void PingServer(int /*kind*/, int /*upload_policy*/, const std::string& /*client_ip*/,
                          const std::string& /*host*/, int /*port*/, int /*type*/, int /*count*/, int /*timeout*/,
                          int /*interval_ms*/) {}
  virtual void LogUploadPolicy(int /*enable*/, int /*level*/, int /*policy*/, int64_t /*deadline*/) {}
  virtual void MediaStatisticsPolicy(int /*summary_rule*/, int /*summary_time*/, int /*detail_rule*/,
                                     int /*detail_time*/) {}
  virtual void SetPasswordConnectorBudget(int /*budget*/) {}
  virtual void logoutStateChanged(uint32_t /*client_no*/, int /*reason*/) {}
  // --- end of login road ---

  // --- meetings, routed requests and pushes ---
  // The conference service (through the core): a conference answer, an
  // Agora live answer and a pushed notification.
  virtual void parlix_onManageConference(uint32_t /*client_no*/, int /*reason*/, const std::string& /*json*/) {}
  virtual void onAsynAgoraLiveResp(uint32_t /*client_no*/, int /*msg_type*/, int /*reason*/,
                                   const std::string& /*json*/) {}
  virtual void parlix_onConferenceNotification(int /*var*/, const std::string& /*json*/) {}
  // The chatroom service: an answer of protoType 160..169 and a push.
  virtual int parlix_onManageChatroom(uint32_t /*client_no*/, int /*reason*/, int /*proto_type*/,
                                      const char* /*data*/, int /*length*/) {
    return 0;
  }
  virtual void parlix_onChatroomNotification(int /*proto_type*/, const char* /*data*/, int /*length*/) {}
  // The interactive manager's add-media-info request for the current user
  // and class; its serial and result are not kept.
  virtual void AddMediaInfoRequest(int /*media_type*/, const std::string& /*json*/) {}
  // The call state machine's pushed-command entry.
  virtual void SipMessageCmdData(int /*var*/, const std::string& /*json*/) {}
  // Moves the signalling connection (or another server kind) to the
  // address; the core's own operation of the same name answers it.
  virtual int parlix_core_chang_connetcted_tcp(const char* /*host*/, int /*port*/, int /*policy*/, int /*type*/) {
    return 0;
  }
  // Fetches a newer server-address file; kind 1 waits for pending requests
  // before reconnecting.
  virtual void DownloadServerFile(uint32_t /*version*/, const char* /*url*/, int /*kind*/) {}
  // --- end of meetings, routed requests and pushes ---

  // The core callback table's slot `index` (null when unset) and the core
  // the request families' answer handlers call it with.
  virtual CoreCallbackSlot callbackSlot(int /*index*/) { return nullptr; }
  virtual ServiceCore* callbackCore() { return nullptr; }
  // The message-encryption switch and the zlib level of message contents.
  virtual bool messageEncryptEnabled() { return false; }
  virtual int messageCompressLevel() { return 6; }
};

}  // namespace vantor
