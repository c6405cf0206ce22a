// The service manager of the signalling connection. Numbers every request,
// queues it, sends it from its request thread, remembers what waits for an
// answer and answers it itself when the server stays silent; decodes every
// received frame on its response thread and routes it to its handler or to
// a registered route module, holding notifications back for synchronised
// playing when asked.
//
// Threads: request thread (the only sender of request frames), response
// thread (every handler, route modules, the time-out check), sync thread
// (releases held notifications). Everything else may be called from any
// thread. The peers must outlive the manager.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QuvserviceManage/FrameBuilders.h"
#include "QuvserviceManage/ReqMessage.h"
#include "QuvserviceManage/RouteMessage.h"
#include "QuvserviceManage/ServiceManagerPeers.h"
#include "helper/CEventBuffer.h"

class MsgLiteInner;
namespace comm {
class MsgDataInner;
}
namespace google::protobuf {
class MessageLite;
}

namespace vantor {

enum ServiceManagerError {
  ERR_SRVMGR_BAD_ARGUMENT = 171030,
  ERR_SRVMGR_MISSING_TEXT = 171130,
  ERR_SRVMGR_ENCODE = 171132,
  ERR_SRVMGR_ACK_INSERT = 171134,
  ERR_SRVMGR_ACK_TIMEOUT = 171137,
  ERR_SRVMGR_VERIFY_TYPE = 171138,
  ERR_SRVMGR_LOGIN_SENT = 171141,
  ERR_SRVMGR_FORCED_LOGOFF = 171147,
};

// A conference answer's or notification's JSON text holds at most this
// many bytes (member lists of a few thousand fit many times over); a longer
// one is refused as a text that does not decode (171132) before anything
// reads it.
constexpr size_t kMaxConferenceTextBytes = 8u * 1024 * 1024;

constexpr int kCallMsgConnectorErr = 201;
constexpr int kCallMsgConnectorExpired = 202;
constexpr int32_t kKeepAliveProtoType = 666;

struct ServiceManagerTimings {
  static constexpr int kAckTimeoutSeconds = 20;
  static constexpr std::chrono::milliseconds kQueueWait{100};
  static constexpr std::chrono::milliseconds kSyncWait{1000};
  static constexpr std::chrono::milliseconds kDelayEvaluationInterval{5000};

  std::chrono::milliseconds queue_wait = kQueueWait;
  std::chrono::milliseconds sync_wait = kSyncWait;
  // Wall clock in milliseconds since 1970; the time-out check and the sync
  // play position read it.
  std::function<uint64_t()> now_ms;
};

struct AckWaitEntry {
  int32_t protoType = 0;
  int32_t msgType = 0;
  int64_t sentTime = 0;  // seconds since 1970
  std::string text;      // call id of a call request, at most 64 characters
};

class QuvserviceManage {
 public:
  explicit QuvserviceManage(ServiceManagerPeers* core, ServiceManagerTimings timings = ServiceManagerTimings());
  ~QuvserviceManage();
  QuvserviceManage(const QuvserviceManage&) = delete;
  QuvserviceManage& operator=(const QuvserviceManage&) = delete;

  int init(int sdk_version, const char* address, int port);
  int setSdkVersion(int version);
  std::string sdkVersion() const;
  int setserviceaddr(const char* address, int port);
  std::string serviceAddress() const;
  int servicePort() const;
  int setAckTimeout(int unused, int seconds);
  // The acknowledgement time-out of the manager made or set last in the
  // process (the SDK's records of sent messages wait that long).
  static int LastAckTimeoutSeconds();
  void setClassId(int64_t user_class_id, int64_t main_class_id);
  void setProductCode(int32_t product_code);
  int stopThreads();

  // Never 0; wraps through negative values. A new manager goes on from the
  // last serial of the process's earlier ones.
  int32_t getTCPmsgId();
  // Sets the last serial issued, so the next one follows it.
  void setLastTCPmsgId(int32_t last);

  bool PutBackReqMessage(std::shared_ptr<ReqMessage> request);
  bool PutReqMessage(std::shared_ptr<ReqMessage> request);
  // The only way into the response queue.
  bool PutResMessage(std::shared_ptr<ReqMessage> item);
  void ClearMessageQueues();
  int getAckWaitCount(int proto_type, int* count);
  size_t GetReqQueueSize();

  // msgType below 0 sends `data` as protoData unwrapped; otherwise it is
  // wrapped in a comm::MsgDataInner with the class stamp.
  int PacketSerializeMsgDataToReq(int32_t* serial, int proto_type, int msg_type, const char* data, int length,
                                  const char* router, bool await_ack, int unused, bool front);
  int MsgLiteProtobufAndPutReqMessage(int32_t* serial, int proto_type, const char* data, unsigned length,
                                      int msg_type, int unused1, int unused2);
  int AsynKeepAliveNOW();
  int makeMessageId(char* buffer, int32_t* serial);
  static int makeLoginSignature(const char* user_name, const char* token, const char* app_id,
                                std::string* time_stamp, std::string* signature);
  uint64_t accountNumber() const { return account_number_; }
  void setAccountNumber(uint64_t account) { account_number_ = account; }

  // Runs on the response thread after every item; public for the benchmark.
  int TimeOutCheck();

  // Every received frame, on the TCP client's report thread.
  void putResData(const char* frame, int length);
  // One received frame through the response thread's handling (answers,
  // notifications, every push handler), on the calling thread and without
  // the timestamp hold. For the fuzz target; nothing else calls it.
  void ProcessFrame(const char* frame, int length);
  int registerRouteMessageModule(int proto_type, RouteMessageHandler handler);
  int setEnableSyncTimestamp(bool enable);
  int setSyncTimestamp(uint64_t play_position_ms);
  void ClearSyncQueue();
  size_t SyncQueueSize();

  // --- login, relogin and logout ---
  enum LoginMode { kModePassword = 1, kModePasswordWithToken = 2 };
  int Asynlogin(uint32_t* clientno, uint64_t ssoid, const char* user_name, const char* real_name, const char* token,
                const char* app_id, int auth_type, int device, bool save, const char* imei, int network_type, int mode,
                const char* timestamp, const char* local_app, const char* local_lang, const char* sub_device,
                const char* atm_id, const char* unused, uint32_t role);
  int AsynRelogin(uint32_t* clientno, int network_type);
  void setonRelogin(uint32_t clientno, int reason);
  void setonReloginConnector(uint32_t clientno, int code, int auth_state);
  void onAsynlogin(const MsgLiteInner& envelope);
  int Asynlogout(uint32_t* clientno);
  int onAsynlogout(const MsgLiteInner& envelope);
  int loginMode() const { return login_mode_; }
  void setLoginMode(int mode) { login_mode_ = mode; }
  std::string simplyLoginToken() const;
  void clearSimplyLoginToken();
  // The login answers' log-upload policy reaches slot 78 only while on.
  void setServerLogPolicyEnabled(bool on) { server_log_policy_ = on; }
  // The stored application id of the last login.
  std::string loginAppId() const;
  // The device number and device type of the last login.
  std::string loginDeviceNumber() const;
  int loginDeviceType() const;

 private:
  struct LoginParams {
    std::string userName, token, timestamp, appId, bundleId, imei, language, subDevice, atmId;
    int device = 0;
    int authType = 1;
    uint32_t role = 0;
  };
  void FillLoginMessage(const LoginParams& params, int auth_type, int network_type, void* message);
  int QueueLogin(uint32_t serial, const std::string& body, const std::string& envelope_token);

  mutable std::mutex login_lock_;
  LoginParams login_;                   // guarded by login_lock_
  std::string m_simplyLoginToken;       // guarded by login_lock_
  std::atomic<int> login_mode_{0};
  std::atomic<bool> server_log_policy_{true};
  // --- end of login ---

  struct SyncOrder {
    bool operator()(const std::shared_ptr<ReqMessage>& a, const std::shared_ptr<ReqMessage>& b) const {
      return a->syncTimestamp > b->syncTimestamp;
    }
  };

  void ReqMessageProcess();
  void ResMessageProcess();
  void ProcessSyncRun();
  void StoreAckWaitEntry(int32_t serial, AckWaitEntry entry);
  std::map<int32_t, AckWaitEntry>::iterator EraseAckEntryLocked(std::map<int32_t, AckWaitEntry>::iterator it);
  void FailPendingRequests();
  void QueueSyntheticAnswer(int32_t proto_type, int32_t serial, int code, const std::string& proto_data,
                            const std::string& text);
  void ProcessItem(const std::shared_ptr<ReqMessage>& item);
  void ProcessAnswer(const MsgLiteInner& envelope, const std::shared_ptr<ReqMessage>& item);
  void ProcessNotification(const MsgLiteInner& envelope);
  bool verifyType(const MsgLiteInner& envelope);
  bool TimeOutCheckUpdate(const MsgLiteInner& envelope);
  void ForcedLogOff();
  void KickOff(const MsgLiteInner& envelope);
  void ReportDelay(uint64_t ts);
  uint64_t NowMs() const;

  ServiceManagerPeers* const core_;
  const ServiceManagerTimings timings_;

  std::atomic<int64_t> user_class_id_{0};
  std::atomic<int64_t> main_class_id_{0};
  std::atomic<int32_t> product_code_{0};
  std::atomic<int> request_running_{1};
  std::atomic<int> response_running_{1};
  std::atomic<int> sync_running_{1};

  mutable std::mutex settings_lock_;
  std::string service_address_;
  int service_port_ = 0;
  std::string sdk_version_ = "5.3.1r";
  std::atomic<uint64_t> account_number_{0};
  std::atomic<size_t> inflate_budget_{64 * 1024 * 1024};

  helper::CEventBuffer<std::shared_ptr<ReqMessage>> request_queue_;
  helper::CEventBuffer<std::shared_ptr<ReqMessage>> response_queue_;

  std::mutex serial_lock_;
  int32_t serial_counter_ = 0;

  std::mutex table_lock_;
  std::map<int32_t, AckWaitEntry> ack_table_;
  // Send times of the entries, so that the check after every item looks at
  // the oldest one instead of scanning the whole table.
  std::multiset<int64_t> sent_times_;
  std::atomic<int> ack_timeout_seconds_{ServiceManagerTimings::kAckTimeoutSeconds};

  std::array<std::atomic<RouteMessageHandler>, kRouteModuleSlots> route_modules_{};

  std::atomic<bool> sync_enabled_{false};
  std::mutex sync_lock_;
  std::condition_variable sync_cond_;
  uint64_t local_play_timestamp_ = 0;  // guarded by sync_lock_
  uint64_t play_time_set_at_ = 0;      // guarded by sync_lock_
  std::priority_queue<std::shared_ptr<ReqMessage>, std::vector<std::shared_ptr<ReqMessage>>, SyncOrder>
      sync_queue_;  // guarded by sync_lock_
  int frame_counter_ = 0;
  int last_delay_level_ = 0;
  std::chrono::steady_clock::time_point last_delay_evaluation_{};

  std::thread request_thread_;
  std::thread response_thread_;
  std::thread sync_thread_;
  // Compress long instant messages beside the caller.
  FrameBuilders builders_{2};
  // Start inflating a received group message's content off the response
  // thread, when not too many are already waiting.
  void PrepareGroupContent(ReqMessage* item);
  std::shared_ptr<std::atomic<int>> prepared_ahead_ = std::make_shared<std::atomic<int>>(0);

  // ---- Request families: person, presence, groups ----
 public:
  // Person and presence. Every request takes the serial first (0 draws one,
  // written back) and returns 0 once queued, else an error code.
  int AsynSetPersonInfo(int32_t* clientNo, const char* nickName, int sex, const char* birth, const char* sign,
                        const char* region, const char* phoneNumber);
  int AsynGetPersonInfo(int32_t* clientNo, const char* userName);
  // At most one query per kUserStateIntervalSeconds (171146 otherwise).
  int AsynGetUserState(int32_t* clientNo, const char* const* members, int memberCount);
  int AsynSetUserState(int32_t* clientNo, int substate);
  int AsynPublishPresence(int32_t* clientNo, int type, int subtype, int network, const char* userdata);
  int AsynPublishPresence_RX(int32_t* clientNo, int type, int subtype, int network, const char* userdata);

  // Groups. Group and member ids are decimal texts.
  int AsynCreateGroup(int32_t* clientNo, const char* groupName, int type, const char* province, const char* city,
                      int scope, const char* declared, int permission, int isDismiss, const char* groupDomain,
                      bool isDiscuss);
  int AsynDismissGroup(int32_t* clientNo, const char* groupId);
  int AsynQuitGroup(int32_t* clientNo, const char* groupId);
  int AsynJoinGroup(int32_t* clientNo, const char* groupId, const char* declared);
  int AsynReplyRequestJoinGroup(int32_t* clientNo, const char* groupId, const char* member, int confirm,
                                const char* memberList);
  int AsynInviteJoinGroup(int32_t* clientNo, const char* groupId, const char* declared, const char* const* members,
                          int memberCount, int confirm);
  int AsynReplyInviteJoinGroup(int32_t* clientNo, const char* groupId, const char* invitor, int confirm);
  int AsynQueryOwnGroup(int32_t* clientNo, const char* borderGroupId, int pageSize, int target);
  int AsynQueryGroupDetail(int32_t* clientNo, const char* groupId);
  int AsynQueryGroupMemberDetail(int32_t* clientNo, const char* groupId);
  int AsynModifyGroup(int32_t* clientNo, const char* groupId, const char* groupName, int type, const char* province,
                      const char* city, int scope, const char* declared, int permission, const char* groupDomain);
  int AsynGetPublicGroups(int32_t* clientNo);
  int AsynSearchPubliGroups(int32_t* clientNo, int searchType, const char* keyword, int pageNo, int pageSize);
  int AsynQueryGroupMember(int32_t* clientNo, const char* groupId, const char* borderMember, int pageSize,
                           int pageNum);
  int AsynDeleteGroupMember(int32_t* clientNo, const char* groupId, const char* memberList);
  int AsynQueryGroupMemberCard(int32_t* clientNo, const char* belong, const char* member);
  int AsynModifyMemberCard(int32_t* clientNo, const char* member, const char* display, const char* phone,
                           const char* mail, const char* remark, const char* belong);
  int AsynForbidMemberSpeak(int32_t* clientNo, const char* groupId, const char* member, int isBan, int allForbid,
                            int forbidType, uint64_t forbidDuration);
  int AsynSetGroupMessageRule(int32_t* clientNo, const char* groupId, int notice, int push);
  int AsynSetGroupMemberRole(int32_t* clientNo, const char* groupId, const char* member, int role);

  // Instant and customer-service messages.
  int AsyncSendMessage(int32_t* clientNo, int msgType, const char* msgContent, const char* msgReceiver,
                       const char* msgDomain, int isAnonymity, const char* extOpts);
  int AsynSendP2PCandidate(int32_t* clientNo, const char* candidate, const char* msgReceiver);
  int setMcmOsUintAccount(const char* osUnityAccount);
  int AsynSendMcmMessage(int32_t* clientNo, int event, const char* osUnityAccount, const char* msgContent,
                         const char* msgUserdata, const char* msgJsonData, const char* parameterJsonData,
                         const char* qorCustomData);
  int AsynSetMuteNotification(int32_t* clientNo, const char* user, int type);
  int AsynSetPushDisplayDetail(int32_t* clientNo, int displayDetail);
  int AsynGetRedpacketToken(int32_t* clientNo);
  // The key every client shares with the server for enciphered messages;
  // without one an enciphered message is refused rather than sent in clear.
  void setMessageContentKey(const std::string& key);
  // Inflated bytes one pushed frame or one answer may produce over all its
  // message contents (default 64 MiB); contents past it travel as received,
  // with 171142.
  void setInflateBudget(size_t bytes) { inflate_budget_ = bytes; }
  size_t inflateBudget() const { return inflate_budget_.load(); }
  int onAsyncSendMessage(const MsgLiteInner& envelope);
  int onAsynSendMcmMessage(const MsgLiteInner& envelope);
  int onAsynSetMuteNotification(const MsgLiteInner& envelope);
  int onAsynSetPushDisplayDetail(const MsgLiteInner& envelope);

  // Group messages and message sync. `msgId`, when passed empty, must hold
  // kMessageIdBytes and gets the new message's id.
  static constexpr size_t kMessageIdBytes = 64;
  int AsyncSendGroupMessage(int32_t* clientNo, const char* groupId, int msgType, const char* msgContent,
                            char* msgId, const char* nickName, const char* msgReceiver, const char* msgDomain,
                            bool isAnonymity, const char* extOpts);
  int AsynSyncMessage(int32_t* clientNo, const char* version);
  void onGroupNotify(uint64_t version, int protoType, int msgType, const std::string& data, uint32_t plainLength);
  void onGroupMessageReceive(uint64_t version, const std::string& data, uint32_t plainLength);
  void onGroupManageNotify(uint64_t version, const std::string& data);
  int onAsynSyncMessage(const MsgLiteInner& envelope);

  // The login user name the group requests carry.
  void setLoginUserName(const std::string& name);
  std::string loginUserName() const;

  // Answer handlers; each returns the reason it reported.
  int onAsynSetPersonInfo(const MsgLiteInner& envelope);
  int onAsynGetPersonInfo(const MsgLiteInner& envelope);
  int onAsynGetUserState(const MsgLiteInner& envelope);
  int onAsynSetUserState(const MsgLiteInner& envelope);
  int onAsynPublishPresence(const MsgLiteInner& envelope);
  int onAsynPublishPresence_RX(const MsgLiteInner& envelope);
  int onGroupMessageManage(const MsgLiteInner& envelope);
  int onGroupOwnProtoTypeAnswer(ResponseRoute route, const MsgLiteInner& envelope);

  static constexpr int64_t kUserStateIntervalSeconds = 3;

 private:
  // Runs the family handler of a routed answer or notification.
  void HandleFamilyAnswer(ResponseRoute route, const MsgLiteInner& envelope);
  void HandleFamilyNotification(ResponseRoute route, const MsgLiteInner& envelope,
                                const comm::MsgDataInner& payload);
  int QueueGroupEnvelope(int32_t* clientNo, int msgGroupType, const google::protobuf::MessageLite& message,
                         const char* router, bool front);
  int QueuePlainGroupWrapper(int32_t* clientNo, int msgGroupType, const google::protobuf::MessageLite& message);
  int QueueOwnProtoType(int32_t* clientNo, int protoType, const google::protobuf::MessageLite& message);

  // Fills protoData (enciphered when the core says so) and queues the frame.
  int QueueMessagePayload(int32_t* clientNo, int protoType, const std::string& payload, bool front);
  std::string MessageKey();
  // The plain payload of an answer or push, deciphered when it came so.
  bool PlainPayload(const MsgLiteInner& envelope, std::string* payload);
  // Deciphers and decodes an enciphered push; logs and gives false when
  // either fails.
  bool DecipherPush(const char* name, const MsgLiteInner& envelope, google::protobuf::MessageLite* message);

  std::mutex mcm_lock_;
  std::string os_unity_account_;  // guarded by mcm_lock_
  std::string agent_id_;          // guarded by mcm_lock_
  mutable std::mutex key_lock_;
  std::string message_key_;  // guarded by key_lock_
  std::mutex user_state_lock_;
  int64_t last_user_state_query_ = 0;  // seconds; guarded by user_state_lock_
  mutable std::mutex login_name_lock_;
  std::string login_user_name_;  // guarded by login_name_lock_
  // ---- end of the request families ----

  // ---- Meetings, routed requests and pushes ----
 public:
  // Multimedia and interphone meetings. Texts handed over empty count as
  // absent; boolean flags travel as 1 and 2 with each message's own coding.
  static constexpr int kErrBadAuthority = 171145;
  int AsynCreateMultimediaMeeting(int32_t* clientNo, int voiceOrVideo, const char* meetingName, const char* password,
                                  const char* keywords, int voiceMode, int square, bool autoClose, bool autoDelete,
                                  const char* domain, int callbackmode, const char* asUserdata, bool isPrivate);
  int AsynSetConfUserState(int32_t* clientNo, int meetingType, const char* meetingId, int authority,
                           const char* useracc, bool isVoIP, const char* state, const char* asUserdata);
  int AsynSetSpeakListen(int32_t* clientNo, int meetingType, const char* meetingId, const char* useracc, bool isVoIP,
                         int option);
  // prototype: 132 shares, 133 stops sharing.
  int AsynShareData(int32_t* clientNo, int meetingType, const char* meetingId, const char* useracc, int prototype);
  int AsynQueryMultiMeetingMembers(int32_t* clientNo, int meetingType, const char* meetingId);
  int AsynQueryInterphoneMembers(int32_t* clientNo, const char* meetingId);
  int AsynDismissMultiMediaMeeting(int32_t* clientNo, int voiceOrVideo, const char* meetingId);
  int AsynQueryMultiMediaMeetings(int32_t* clientNo, int voiceOrVideo, const char* keywords, int page, int pageSize,
                                  bool isAsc);
  // members: {"members":[{"useracc":..., "isvoip":...}, ...]}, keys in any case.
  int AsynInviteJoinMultiMediaMeeting(int32_t* clientNo, const char* meetingId, const char* members, bool isSpeak,
                                      bool isListen, const char* disNumber, const char* sdkuserdata,
                                      const char* serveruserdata, const char* serverjsondata);
  int AsynDeleteMemberMultiMediaMeeting(int32_t* clientNo, int voiceOrVideo, const char* meetingId,
                                        const char* member, bool isVoIP);
  int AsynCreateInterphoneMeeting(int32_t* clientNo, const char* const* members, int memberCount, int voiceMode,
                                  bool autoDelete);
  int AsynControlInterphoneMic(int32_t* clientNo, bool isControl, const char* meetingId);
  // protoType: 57 publishes, 58 stops publishing.
  int AsynPublishVideo(int32_t* clientNo, const char* meetingId, int protoType);

  int onAsynCreateMultimediaMeeting(const MsgLiteInner& envelope);
  int onAsynSetConfUserState(const MsgLiteInner& envelope);
  int onAsynSetSpeakListen(const MsgLiteInner& envelope);
  int onAsynShareData(const MsgLiteInner& envelope);
  int onAsynCancelShareData(const MsgLiteInner& envelope);
  int onAsynQueryMultiMeetingMembers(const MsgLiteInner& envelope);
  int onAsynQueryInterphoneMembers(const MsgLiteInner& envelope);
  int onAsynDismissMultiMediaMeeting(const MsgLiteInner& envelope);
  int onAsynQueryMultiMediaMeetings(const MsgLiteInner& envelope);
  int onAsynInviteJoinMultiMediaMeeting(const MsgLiteInner& envelope);
  int onAsynDeleteMemberMultiMediaMeeting(const MsgLiteInner& envelope);
  int onAsynCreateInterphoneMeeting(const MsgLiteInner& envelope);
  int onAsynControlInterphoneMic(const MsgLiteInner& envelope);
  int onAsynPublishVideo(const MsgLiteInner& envelope);
  int onAsynUnpublishVideo(const MsgLiteInner& envelope);
  // The meeting answer of the request's protoType.
  int onAsynManageMeeting(const MsgLiteInner& envelope);

  // Conference carrier, account, telephony and report requests.
  int AsynManageConference(int32_t* clientNo, const char* protoRouter, int msgType, const char* path,
                           const char* content);
  int AsynSendMessageLite(int32_t* clientNo, int protoType, const google::protobuf::MessageLite* message);
  int AsynOperateMessage(int32_t* clientNo, const char* version, const char* msgId, int type);
  int AsynGetOnlineMultiDevice(int32_t* clientNo);
  int AsynSendCmdToRest(int32_t* clientNo, int cmdId, const char* cmdData, const char* userData);
  int AsynSetTopContact(int32_t* clientNo, const char* contact, bool isTop);
  int AsynGetTopContact(int32_t* clientNo);
  int AsynQueryMsgReceipt(int32_t* clientNo, const char* messageId, const char* version);
  int AsynMakeCallBack(int32_t* clientNo, const char* caller, const char* called, const char* callerDisplay,
                       const char* calledDisplay, const char* userdata, int maxCallTime);
  int AsynInviteJoinThreePartConf(int32_t* clientNo, const char* callSid, const char* member, const char* disName);
  int AsynReportMediaStatistics(int32_t* clientNo, const char* data, int datalen);
  int AsynIpSpeedResult(int32_t* clientNo, int networkType, int subnet, const char* host, int port, int lost,
                        int averageDelay, int minDelay, int maxDelay);
  int AsynSendEventMsg(int32_t* clientNo, int eventType, const char* userAccount, const char* agentId,
                       const char* osUnityAccount);
  int AsynSendServiceMessage(int32_t* clientNo, int senderType, int msgType, const char* msgContent,
                             const char* msgReceiver, const char* msgDomain, const char* osUnityAccount,
                             const char* extOpts);

  int onAsynManageConference(const MsgLiteInner& envelope);
  int onAsynManageAgoraLive(const MsgLiteInner& envelope);
  // callId: the one stored with the request (empty when none).
  int onAsynManageCall(const MsgLiteInner& envelope, const std::string& callId);
  int onAsynManageChatroom(const MsgLiteInner& envelope);
  int onAsynOperateMessage(const MsgLiteInner& envelope);
  int onAsynMultiDeviceOnline(const MsgLiteInner& envelope);
  int onAsynSendCmdToRest(const MsgLiteInner& envelope);
  int onAsynSetTopContact(const MsgLiteInner& envelope);
  int onAsynGetTopContact(const MsgLiteInner& envelope);
  int onAsynQueryMsgReceipt(const MsgLiteInner& envelope);
  int onAsynMakeCallBack(const MsgLiteInner& envelope);
  int onAsynInviteJoinThreePartConf(const MsgLiteInner& envelope);
  int onAsynReportMediaStatistics(const MsgLiteInner& envelope);
  int onAsynSendEventMsg(const MsgLiteInner& envelope);
  int onAsynSendServiceMessage(const MsgLiteInner& envelope);

  // Server pushes. Each returns its result: the envelope's code, 0, or the
  // error that stopped it.
  int onPushAuthState(const MsgLiteInner& envelope);
  int onPushConferenceNotification(const MsgLiteInner& envelope);
  int onPushMcmMessage(const MsgLiteInner& envelope);
  int onPushMessageVer(const MsgLiteInner& envelope);
  int onPushMessage(const MsgLiteInner& envelope);
  int onPushLogUpload(const MsgLiteInner& envelope);
  int onSipMessageCmdData(const MsgLiteInner& envelope);
  int onPushPublishPresence(const MsgLiteInner& envelope);
  int onPushPublishPresence_RX(const MsgLiteInner& envelope);
  int onPushMultiDeviceState(const MsgLiteInner& envelope);
  int onPushChatroomNotification(const MsgLiteInner& envelope);
  int onPushIpTransfer(const MsgLiteInner& envelope);
  int onPushIpUpdate(const MsgLiteInner& envelope);
  int onPushIpSpeedTest(const MsgLiteInner& envelope);

 private:
  // The routed answers of these families; `item` carries the call id.
  void HandleRoutedAnswer(ResponseRoute route, const MsgLiteInner& envelope, const ReqMessage& item);
  // The push of the envelope's protoType, when it is one of ours; false
  // leaves the notification to the general road.
  bool HandlePush(const MsgLiteInner& envelope);
  // Conference notifications, after the general road has seen them.
  void HandleRoutedNotification(ResponseRoute route, const MsgLiteInner& envelope);
  // A microphone answer comes under the sign-in manager's protoType; its
  // serial tells it apart.
  bool TakeInterphoneMicSerial(int32_t serial);

  std::mutex interphone_lock_;
  std::set<int32_t> interphone_mic_serials_;  // guarded by interphone_lock_
  // ---- end of meetings, routed requests and pushes ----

  // Last, so that its threads stop before anything they use goes.
  FrameBuilders content_builders_{2};
};

}  // namespace vantor
