// Trampolines of the results, pushes and transfers that the service manager,
// the service core and the file client raise (core callback slots 0 to 84):
// each writes one trace line at the level of its reason, does the core's own
// bookkeeping where it has some, then calls the SDK's handler in
// g_cbInterface when one is set. They run on the reporting thread.
#include "QorClient/CoreCallbackHandlers.h"

#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "QorClient/TrampolineCommon.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "http/FileClient.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr int kReasonNoNetwork = 171004;
constexpr int kReasonClosedByUser = 171006;
constexpr int kReasonBackground = 171007;
constexpr int kReasonAllConnectorsFailed = 171151;
constexpr int kReasonLoadBalancerFailed = 171251;
constexpr const char* kLoadBalancerHost = "127.0.0.1";

}  // namespace

void core_keepalive_hook(ServiceCore*, int, int) {}

void core_unused_slot63(ServiceCore*) {}

void LVS_for_Download(ServiceCore*, const char*, int) {}

void FileServer_for_Upload(ServiceCore*, const char*, int) {}

void registrationStateChanged(ServiceCore* core, uint32_t clientno, int reason, int authState, const char* text) {
  auto fn = LoadMember(g_cbInterface.onConnect);
  QUV_LOG(LevelForReason(reason), "[network] onConnect=0x%p,clientno=%u,reason=%d,authState=%d", HandlerAddress(fn),
          clientno, reason, authState);
  // The authentication state machine decides whether the report goes on and
  // with which auto-reconnect value.
  int autoReconnect = -1;
  if (core != nullptr && !core->parlix_core_process_auth_state(clientno, &reason, authState, text, &autoReconnect)) {
    return;
  }
  if (reason == kReasonAllConnectorsFailed) {
    QUV_LOG_ERR("[network] Network error : The maximum number of retries for all connectors has been reached.");
  }
  if (fn == nullptr) return;
  if (!g_bConnected) {
    // Nobody wants the connection any more: tell why, and do not reconnect.
    if (g_bBackground) reason = kReasonBackground;
    if (g_bLoggedOut) reason = kReasonClosedByUser;
    if (reason == 200) reason = kReasonNoNetwork;
    QUV_LOG_INFO("[network] onConnect,reason=%d,not auto relogin", reason);
    if (core != nullptr) core->parlix_core_pause_network();
    autoReconnect = 0;
  }
  QUV_LOG_INFO("[network] [callback] onConnect,clientno=%u,reason=%d,autoReconnect=%d", clientno, reason,
               autoReconnect);
  fn(clientno, reason, EmptyIfNull(text), autoReconnect);
}

void logout_StateCb(ServiceCore* core, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onLogOut);
  QUV_LOG(LevelForReason(reason), "onLogOut=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (core != nullptr) core->parlix_core_set_auth_state(0);
  QUV_LOG_INFO("onLogout,not auto relogin");
  if (core != nullptr) core->parlix_core_pause_network();
  if (fn != nullptr) fn(clientno, reason);
}

void Will_Close_Tcp_Cb(ServiceCore*) {
  auto fn = LoadMember(g_cbInterface.onWillCloseTcp);
  QUV_LOG(kTraceInfo, "onWillCloseTcp=0x%p", HandlerAddress(fn));
  if (fn != nullptr) fn();
}

void setPersonInfo_state_cb(ServiceCore*, uint32_t clientno, int reason, uint64_t version) {
  auto fn = LoadMember(g_cbInterface.onSetPersonInfo);
  QUV_LOG(LevelForReason(reason), "onSetPersonInfo=0x%p,clientno=%u,reason=%d,version=%llu", HandlerAddress(fn), clientno,
          reason, static_cast<unsigned long long>(version));
  if (fn != nullptr) fn(clientno, reason, version);
}

void reportDetailInfo_state_cb(ServiceCore*, uint32_t msgId, int result) {
  auto fn = LoadMember(g_cbInterface.onReportDevice);
  QUV_LOG(LevelForReason(result), "onReportDevice=0x%p,start ret=%d,msgId=%u", HandlerAddress(fn), result, msgId);
  if (fn != nullptr) fn(msgId, ZeroAs200(result));
  QUV_LOG(LevelForReason(result), "end ret=%d,msgId=%u", result, msgId);
}

void sync_message_result(ServiceCore*, uint32_t clientno, int reason, const char* jsonString, int msgCount) {
  auto fn = LoadMember(g_cbInterface.onSyncMessage);
  QUV_LOG(LevelForReason(reason), "onSyncMessage=0x%p,clientno=%u,reason=%d,jsonString=%s,msgCount=%u",
          HandlerAddress(fn), clientno, reason, TraceJson(jsonString).c_str(), static_cast<unsigned>(msgCount));
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void sendmessage_state_cb(ServiceCore* core, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onSendMessage);
  QUV_LOG(LevelForReason(reason), "onSendMessage=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn),
          clientno, reason, TraceJson(jsonString).c_str());
  // The running point-to-point call's own candidate messages are not the
  // application's.
  if (core != nullptr && core->parlix_onSendMessageResult(clientno, reason) < 0) return;
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void createGroup_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* groupId) {
  auto fn = LoadMember(g_cbInterface.onCreateGroup);
  QUV_LOG(LevelForReason(reason), "onCreateGroup=0x%p,clientno=%u,reason=%d,groupId=%s", HandlerAddress(fn), clientno,
          reason, EmptyIfNull(groupId));
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(groupId));
}

void getPublicGroups_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  QUV_LOG(LevelForReason(reason), "clientno=%u,reason=%d,jsonString=%s", clientno, reason,
          TraceJson(jsonString).c_str());
}

void forbidMemberSpeak_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* retMessage) {
  auto fn = LoadMember(g_cbInterface.onForbidMemberSpeakGroup);
  QUV_LOG(LevelForReason(reason), "onForbidMemberSpeakGroup=0x%p,clientno=%u,reason=%d, retMessage=%s",
          HandlerAddress(fn), clientno, reason, EmptyIfNull(retMessage));
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(retMessage));
}

void receiveMultimediaMeeting_message_cb(ServiceCore*, int var, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onReceiveMultimediaMeetingMessage);
  QUV_LOG(kTraceInfo, "onReceiveMultimediaMeetingMessage=0x%p,var=%u,jsonString=%s", HandlerAddress(fn),
          static_cast<unsigned>(var), jsonString != nullptr ? TraceJson(jsonString).c_str() : "NULL");
  if (fn != nullptr) fn(var, EmptyIfNull(jsonString));
}

void receive_push_msgversion(ServiceCore*, uint64_t ver) {
  auto fn = LoadMember(g_cbInterface.onReceiveMsgVersion);
  QUV_LOG(kTraceInfo, "onReceiveMsgVersion=0x%p,ver=%llu", HandlerAddress(fn), static_cast<unsigned long long>(ver));
  if (fn != nullptr) fn(ver);
}

void get_msg_version(ServiceCore*, uint64_t* version) {
  auto fn = LoadMember(g_cbInterface.onGetMsgVersion);
  const unsigned long long shown = version != nullptr ? *version : ~0ULL;
  QUV_LOG(kTraceInfo, "onGetMsgVersion=0x%p,version=%llu", HandlerAddress(fn), shown);
  if (fn != nullptr) fn(version);
}

void rate_progress_attachfile(ServiceCore*, uint32_t fileIdOut, uint64_t rateSize, uint64_t fileSize) {
  auto fn = LoadMember(g_cbInterface.onRateOfProgressAttach);
  QUV_LOG(kTraceInfo, "onRateOfProgressAttach=0x%p,fileIdOut=%u,rateSize=%llu,fileSize=%llu", HandlerAddress(fn),
          fileIdOut, static_cast<unsigned long long>(rateSize), static_cast<unsigned long long>(fileSize));
  if (fn != nullptr) fn(fileIdOut, rateSize, fileSize);
}

void receive_server_enable_trace(ServiceCore*, int enable, int level, int policy, int64_t timeOutStamp) {
  auto fn = LoadMember(g_cbInterface.onReceiveServerEnableTrace);
  QUV_LOG(kTraceInfo, "onReceiveServerEnableTrace=0x%p,enable=%d,level=%d,policy=%d,timeOutStamp=%lu",
          HandlerAddress(fn), enable, level, policy, static_cast<unsigned long>(timeOutStamp));
  if (fn != nullptr) fn(enable, level, policy, timeOutStamp);
}

// The file client hands the transfer record: its resume state goes to the
// application as the extension text, its status text last.
void upload_file(ServiceCore* core, uint32_t fileIdOut, int reason, uint64_t offset, const void* pInfo,
                 const char* fileUrl) {
  const auto* record = static_cast<const MediaThreadInfo*>(pInfo);
  const char* extension = record != nullptr ? record->media.offsetJson.c_str() : "";
  const char* statusMsg = record != nullptr ? record->media.statusMsg.c_str() : "";
  auto fn = LoadMember(g_cbInterface.onUploadFile);
  QUV_LOG(LevelForReason(reason), "onUploadFile=0x%p,fileIdOut=%u,reason=%d,offset=%llu,fileUrl=%s, statusMsg=%s",
          HandlerAddress(fn), fileIdOut, reason, static_cast<unsigned long long>(offset), NullAsText(fileUrl),
          statusMsg);
  if (core != nullptr) core->parlix_core_process_fileserver_state(fileIdOut, reason);
  if (fn != nullptr) fn(fileIdOut, ZeroAs200(reason), offset, EmptyIfNull(fileUrl), extension, statusMsg);
}

void upload_logfile(ServiceCore* core, uint32_t fileIdOut, int reason) {
  auto fn = LoadMember(g_cbInterface.onUploadLogFile);
  QUV_LOG(LevelForReason(reason), "onUploadLogFile=0x%p,fileIdOut=%u,reason=%d", HandlerAddress(fn), fileIdOut, reason);
  if (core != nullptr) core->parlix_core_process_fileserver_state(fileIdOut, reason);
  if (fn != nullptr) fn(fileIdOut, ZeroAs200(reason));
  // Server-requested tracing has ended with the upload: the policy and the
  // stamp as they are now, which the triggers may have used up.
  if (auto trace = LoadMember(g_cbInterface.onReceiveServerEnableTrace)) {
    const TraceSettings settings = GetTraceSettings();
    trace(0, settings.level, settings.policy, settings.timeOutStamp);
  }
}

void download_file(ServiceCore* core, uint32_t fileIdOut, int reason, uint64_t offset, const DownloadFileRecord* pInfo) {
  auto fn = LoadMember(g_cbInterface.onDownloadFile);
  QUV_LOG(LevelForReason(reason), "onDownloadFile=0x%p,fileIdOut=%u,reason=%d,offset=%llu,pInfo=%p", HandlerAddress(fn),
          fileIdOut, reason, static_cast<unsigned long long>(offset), static_cast<const void*>(pInfo));
  int code = 0;
  if (core != nullptr) {
    if (reason == kReasonLoadBalancerFailed) core->parlix_core_process_lvsserver_state(kLoadBalancerHost, 0);
    code = core->parlix_process_ondownload_file(fileIdOut, reason, offset, pInfo);
  }
  if (fn != nullptr) fn(fileIdOut, code != 0 ? code : ZeroAs200(reason), offset);
}

void download_config_file(ServiceCore* core, uint32_t fileIdOut, int reason, uint64_t offset, const void* pInfo) {
  auto fn = LoadMember(g_cbInterface.onDownloadConfigFile);
  QUV_LOG(LevelForReason(reason), "onDownloadConfigFile=0x%p,fileIdOut=%u,reason=%d,offset=%llu,pInfo=%p",
          HandlerAddress(fn), fileIdOut, reason, static_cast<unsigned long long>(offset), pInfo);
  if (core != nullptr) {
    core->parlix_core_process_fileserver_state(fileIdOut, reason);
    static const ServiceCore::ServerFileRecord kNoRecord;
    const auto* record = static_cast<const ServiceCore::ServerFileRecord*>(pInfo);
    core->parlix_core_process_ondownload_serverfile(fileIdOut, reason, offset, record != nullptr ? *record : kNoRecord);
  }
  if (fn != nullptr) fn(fileIdOut, ZeroAs200(reason), offset);
}

void check_network_stat(ServiceCore* core, uint32_t clientno, int reason, float loss, int average, int minimum,
                        int maximum, const void* record) {
  QUV_LOG(LevelForReason(reason), "fileIdOut=%u,reason=%d,lost=%f,averageDelay=%d,minDelay=%d,maxDelay=%d,pInfo=%p",
          clientno, reason, static_cast<double>(loss), average, minimum, maximum, record);
  if (core != nullptr) core->parlix_core_process_ping_server(clientno, reason, loss, average, minimum, maximum, record);
}

void get_error_describe(ServiceCore* core, uint32_t clientno, int reason, int errCode, const char* describe) {
  QUV_LOG(LevelForReason(reason), "fileIdOut=%u,reason=%d,errCode=%d,errCodeDescribe=%s", clientno, reason, errCode,
          NullAsText(describe));
  if (core != nullptr) core->parlix_process_onget_error_describe(clientno, reason, errCode, describe);
}

void upload_VTM_FileOrBuf(ServiceCore*, uint32_t fileIdOut, int reason, const void* pInfo, const char* downurl) {
  auto fn = LoadMember(g_cbInterface.onUploadVTMFileOrBuf);
  QUV_LOG(LevelForReason(reason), "onUploadVTMFileOrBuf=0x%p,fileIdOut=%u,reason=%d,pInfo=%p,downurl=%s",
          HandlerAddress(fn), fileIdOut, reason, pInfo, NullAsText(downurl));
  if (fn != nullptr) fn(fileIdOut, ZeroAs200(reason), downurl);
}

void Rest_Common_Function(ServiceCore*, uint32_t fileIdOut, int reason, uint64_t offset, const char*,
                          const char* text) {
  auto fn = TakeRestCommonCallback(fileIdOut);
  QUV_LOG(LevelForReason(reason), "onRestCommonFunction=0x%p,fileIdOut=%u,reason=%d,offset=%llu,fileUrl=%s",
          HandlerAddress(fn), fileIdOut, reason, static_cast<unsigned long long>(offset),
          text != nullptr ? TraceJson(text).c_str() : "NULL");
  if (fn != nullptr) fn(fileIdOut, ZeroAs200(reason), EmptyIfNull(text));
}

void pulvarReport_cb(const char* tag, int level, int code, const char* msg, const char* extData) {
  auto fn = LoadMember(g_cbInterface.onPulvarReport);
  QUV_LOG(kTraceDebug, "onPulvarReport=0x%p {tag:%s, level:%d, code:%d, msg:%s, extData:%s}", HandlerAddress(fn),
          EmptyIfNull(tag), level, code, EmptyIfNull(msg), EmptyIfNull(extData));
  if (fn != nullptr) fn(tag, level, code, msg, extData);
}

void setUserState_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onSetOnlineSubState);
  QUV_LOG(LevelForReason(reason), "onSetOnlineSubState=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void getPersonInfo_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onGetPersonInfo);
  QUV_LOG(LevelForReason(reason), "onGetPersonInfo=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void getUserState_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onGetUserState);
  QUV_LOG(LevelForReason(reason), "onGetUserState=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void getMultiDevice_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onGetOnlineMultiDevice);
  QUV_LOG(LevelForReason(reason), "onGetOnlineMultiDevice=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void setmutenotification_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onSetMuteNotification);
  QUV_LOG(LevelForReason(reason), "onSetMuteNotification=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void setpushdisplaydetail_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onSetPushDisplayDetail);
  QUV_LOG(LevelForReason(reason), "onSetPushDisplayDetail=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void sendGroupMessage_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onSendGroupMessage);
  QUV_LOG(LevelForReason(reason), "onSendGroupMessage=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void sendMCMmessage_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onSendMcmMessage);
  QUV_LOG(LevelForReason(reason), "onSendMcmMessage=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void sendEventMessage_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onSendEventMessage);
  QUV_LOG(LevelForReason(reason), "onSendEventMessage=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void sendServiceMessage_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onSendServiceMessage);
  QUV_LOG(LevelForReason(reason), "onSendServiceMessage=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void getRedpacketToken_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onGetRedpacketToken);
  QUV_LOG(LevelForReason(reason), "onGetRedpacketToken=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void publishPresence_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onPublishPresence);
  QUV_LOG(LevelForReason(reason), "onPublishPresence=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void publishPresence_state_cb_RX(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onPublishPresence_RX);
  QUV_LOG(LevelForReason(reason), "onPublishPresence_RX=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void setTopContact_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onSetTopContact);
  QUV_LOG(LevelForReason(reason), "onSetTopContact=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void getTopContact_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onGetTopContact);
  QUV_LOG(LevelForReason(reason), "onGetTopContact=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void queryMsgReceipt_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onQueryMessageReceipt);
  QUV_LOG(LevelForReason(reason), "onQueryMessageReceipt=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void dismissGroup_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onDismissGroup);
  QUV_LOG(LevelForReason(reason), "onDismissGroup=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void quitGroup_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onQuitGroup);
  QUV_LOG(LevelForReason(reason), "onQuitGroup=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void joinGroup_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onJoinGroup);
  QUV_LOG(LevelForReason(reason), "onJoinGroup=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void replyRequestJoinGroup_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onReplyRequestJoinGroup);
  QUV_LOG(LevelForReason(reason), "onReplyRequestJoinGroup=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void inviteJoinGroup_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onInviteJoinGroup);
  QUV_LOG(LevelForReason(reason), "onInviteJoinGroup=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void replyInviteJoinGroup_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onReplyInviteJoinGroup);
  QUV_LOG(LevelForReason(reason), "onReplyInviteJoinGroup=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void queryOwnGroup_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onQueryOwnGroup);
  QUV_LOG(LevelForReason(reason), "onQueryOwnGroup=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void queryGroupDetail_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onQueryGroupDetail);
  QUV_LOG(LevelForReason(reason), "onQueryGroupDetail=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void queryGroupMemberDetail_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onQueryGroupMemberDetail);
  QUV_LOG(LevelForReason(reason), "onQueryGroupMemberDetail=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void modifyGroup_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onModifyGroup);
  QUV_LOG(LevelForReason(reason), "onModifyGroup=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void searchPublicGroups_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onSearchPublicGroup);
  QUV_LOG(LevelForReason(reason), "onSearchPublicGroup=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void queryGroupMember_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onQueryGroupMember);
  QUV_LOG(LevelForReason(reason), "onQueryGroupMember=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void deleteGroupMember_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onDeleteGroupMember);
  QUV_LOG(LevelForReason(reason), "onDeleteGroupMember=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void queryGroupMemberCard_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onQueryGroupMemberCard);
  QUV_LOG(LevelForReason(reason), "onQueryGroupMemberCard=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void modifyGroupMemberCard_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onModifyGroupMemberCard);
  QUV_LOG(LevelForReason(reason), "onModifyGroupMemberCard=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void setGroupMessageRule_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onSetGroupMessageRule);
  QUV_LOG(LevelForReason(reason), "onSetGroupMessageRule=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void setGroupMemberRole_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onSetGroupMemberRole);
  QUV_LOG(LevelForReason(reason), "onSetGroupMemberRole=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void makecallback_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onMakeCallBack);
  QUV_LOG(LevelForReason(reason), "onMakeCallBack=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void setconfmember_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onSetConfMemberState);
  QUV_LOG(LevelForReason(reason), "onSetConfMemberState=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void setspeaklisten_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onSetSpeakListen);
  QUV_LOG(LevelForReason(reason), "onSetSpeakListen=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void sharedata_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onShareData);
  QUV_LOG(LevelForReason(reason), "onShareData=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void cancelsharedata_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onCancelShareData);
  QUV_LOG(LevelForReason(reason), "onCancelShareData=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void queryMultiMeetingMembers_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onQueryMeetingMembers);
  QUV_LOG(LevelForReason(reason), "onQueryMeetingMembers=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void queryInterphoneMembers_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onQueryMeetingMembers);
  QUV_LOG(LevelForReason(reason), "onQueryMeetingMembers=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void dismissMultiMediaMeeting_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onDismissMultiMediaMeeting);
  QUV_LOG(LevelForReason(reason), "onDismissMultiMediaMeeting=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void queryMultiMediaMeetings_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onQueryMultiMediaMeetings);
  QUV_LOG(LevelForReason(reason), "onQueryMultiMediaMeetings=0x%p,clientno=%u,reason=%d,jsonString=%s", HandlerAddress(fn), clientno,
          reason, TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(jsonString));
}

void deleteMemberMultiMediaMeeting_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onDeleteMemberMultiMediaMeeting);
  QUV_LOG(LevelForReason(reason), "onDeleteMemberMultiMediaMeeting=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void inviteJoinMultiMediaMeeting_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onInviteJoinMultiMediaMeeting);
  QUV_LOG(LevelForReason(reason), "onInviteJoinMultiMediaMeeting=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void publishvideo_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onPublishVideo);
  QUV_LOG(LevelForReason(reason), "onPublishVideo=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void unpublishvideo_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onUnpublishVideo);
  QUV_LOG(LevelForReason(reason), "onUnpublishVideo=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void sendcmdtorest_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onSendCmdToRest);
  QUV_LOG(LevelForReason(reason), "onSendCmdToRest=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void operatemessage_state_cb(ServiceCore*, uint32_t clientno, int reason) {
  auto fn = LoadMember(g_cbInterface.onOperateMessage);
  QUV_LOG(LevelForReason(reason), "onOperateMessage=0x%p,clientno=%u,reason=%d", HandlerAddress(fn), clientno, reason);
  if (fn != nullptr) fn(clientno, reason);
}

void createMultimediaMeeting_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* meetingid) {
  auto fn = LoadMember(g_cbInterface.onCreateMultimediaMeeting);
  QUV_LOG(LevelForReason(reason), "onCreateMultimediaMeeting=0x%p,clientno=%u,reason=%d,meetingid=%s", HandlerAddress(fn), clientno, reason,
          EmptyIfNull(meetingid));
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(meetingid));
}

void createInterphoneMeeting_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* interphoneid) {
  auto fn = LoadMember(g_cbInterface.onCreateInterphoneMeeting);
  QUV_LOG(LevelForReason(reason), "onCreateInterphoneMeeting=0x%p,clientno=%u,reason=%d,interphoneid=%s", HandlerAddress(fn), clientno, reason,
          EmptyIfNull(interphoneid));
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(interphoneid));
}

void controlInterphoneMic_state_cb(ServiceCore*, uint32_t clientno, int reason, const char* controller) {
  auto fn = LoadMember(g_cbInterface.onControlInterphoneMic);
  QUV_LOG(LevelForReason(reason), "onControlInterphoneMic=0x%p,clientno=%u,reason=%d,controller=%s", HandlerAddress(fn), clientno, reason,
          EmptyIfNull(controller));
  if (fn != nullptr) fn(clientno, reason, EmptyIfNull(controller));
}

void receive_push_nover_message(ServiceCore*, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onReceiveNoVersionMessage);
  QUV_LOG(kTraceInfo, "onReceiveNoVersionMessage=0x%p,jsonString=%s", HandlerAddress(fn), TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(EmptyIfNull(jsonString));
}

void receive_push_publishpresence_RX(ServiceCore*, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onReceiveFriendsPublishPresence_RX);
  QUV_LOG(kTraceInfo, "onReceiveFriendsPublishPresence_RX=0x%p,jsonString=%s", HandlerAddress(fn), TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(EmptyIfNull(jsonString));
}

void receive_push_publishpresence(ServiceCore*, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onReceiveFriendsPublishPresence);
  QUV_LOG(kTraceInfo, "onReceiveFriendsPublishPresence=0x%p,jsonString=%s", HandlerAddress(fn), TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(EmptyIfNull(jsonString));
}

void receive_push_multidevicestate(ServiceCore*, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onReceiveMultiDeviceState);
  QUV_LOG(kTraceInfo, "onReceiveMultiDeviceState=0x%p,jsonString=%s", HandlerAddress(fn), TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(EmptyIfNull(jsonString));
}

void receive_push_message(ServiceCore*, uint64_t ver, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onReceiveMessage);
  QUV_LOG(kTraceInfo, "onReceiveMessage=0x%p,ver=%llu,jsonString=%s", HandlerAddress(fn), static_cast<unsigned long long>(ver),
          TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(ver, EmptyIfNull(jsonString));
}

void receive_push_mcmmessage(ServiceCore*, uint64_t ver, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onReceiveMcmMessage);
  QUV_LOG(kTraceInfo, "onReceiveMcmMessage=0x%p,ver=%llu,jsonString=%s", HandlerAddress(fn), static_cast<unsigned long long>(ver),
          TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(ver, EmptyIfNull(jsonString));
}

void receive_push_mcmCMDmessage(ServiceCore*, uint64_t event, const char* jsonString) {
  auto fn = LoadMember(g_cbInterface.onReceiveMcmCmdMessage);
  QUV_LOG(kTraceInfo, "onReceiveMcmCmdMessage=0x%p,event=%llu,jsonString=%s", HandlerAddress(fn), static_cast<unsigned long long>(event),
          TraceJson(jsonString).c_str());
  if (fn != nullptr) fn(event, EmptyIfNull(jsonString));
}

}  // namespace vantor
