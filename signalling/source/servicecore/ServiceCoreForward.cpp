// Forwarders of the service core to the service manager, the chatroom
// service, the file client and the hardware box.
#include <cjson/cJSON.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QuvserviceManage/QuvserviceManage.h"
#include "call/QuvCallStateMachine.h"
#include "serviceConference/serviceConference.h"
#include "Utility/common/Base64.h"
#include "Utility/common/TraceLog.h"
#include "hardware/HardwareSignalManager.h"
#include "http/FileClient.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr int kNotSupported = 171005;
constexpr size_t kUploadNameLimit = 255;

int32_t* Serial(uint32_t* clientNo) { return reinterpret_cast<int32_t*>(clientNo); }

std::mutex g_matchKeyLock;
int32_t g_matchKey = 0;  // guarded by g_matchKeyLock

}  // namespace

// --- logout ---

// Calls and conference media end first, then the transfers, then the
// conference cache; the logout request goes last.
int ServiceCore::parlix_logout(uint32_t* clientno) {
  auto step = m_logoutStepObserver;
  m_callStateMachine->releaseAllCalls();
  if (step) step("calls released");
  m_fileClient->StopAllTransfers();
  if (step) step("transfers stopped");
  m_conference->WipeCache();
  if (step) step("cache wiped");
  const int ret = m_serviceManage->Asynlogout(clientno);
  if (step) step("logout queued");
  return ret;
}

// --- person and presence ---

int ServiceCore::parlix_setPersonInfo(uint32_t* clientNo, const char* nickName, int sex, const char* birth,
                                      const char* sign, const char* region, const char* phoneNumber) {
  return m_serviceManage->AsynSetPersonInfo(Serial(clientNo), nickName, sex, birth, sign, region, phoneNumber);
}

int ServiceCore::parlix_getPersonInfo(uint32_t* clientNo, const char* username) {
  return m_serviceManage->AsynGetPersonInfo(Serial(clientNo), username);
}

int ServiceCore::parlix_getUserState(uint32_t* clientNo, const char* const* members, int membercount) {
  return m_serviceManage->AsynGetUserState(Serial(clientNo), members, membercount);
}

int ServiceCore::parlix_setUserState(uint32_t* clientNo, int substate) {
  return m_serviceManage->AsynSetUserState(Serial(clientNo), substate);
}

int ServiceCore::parlix_publishPresence(uint32_t* clientNo, int type, int subtype, const char* userdata) {
  return m_serviceManage->AsynPublishPresence(Serial(clientNo), type, subtype, g_NetworkType, userdata);
}

int ServiceCore::parlix_publishPresence_RX(uint32_t* clientNo, int type, int subtype, const char* userdata) {
  return m_serviceManage->AsynPublishPresence_RX(Serial(clientNo), type, subtype, g_NetworkType, userdata);
}

// The manager has no message-version confirmation: refused, nothing sent.
int ServiceCore::parlix_confirmMessageVersion(uint32_t*, uint64_t) { return kNotSupported; }

int ServiceCore::parlix_getOnlineMultiDevice(uint32_t* clientNo) {
  return m_serviceManage->AsynGetOnlineMultiDevice(Serial(clientNo));
}

int ServiceCore::parlix_setTopContact(uint32_t* clientNo, const char* contact, bool isTop) {
  return m_serviceManage->AsynSetTopContact(Serial(clientNo), contact, isTop);
}

int ServiceCore::parlix_getTopContact(uint32_t* clientNo) {
  return m_serviceManage->AsynGetTopContact(Serial(clientNo));
}

int ServiceCore::parlix_queryMessageReceipt(uint32_t* clientNo, const char* messageId, const char* version) {
  return m_serviceManage->AsynQueryMsgReceipt(Serial(clientNo), messageId, version);
}

int ServiceCore::parlix_sendServiceMessage(uint32_t* clientNo, int senderType, int msgType, const char* msgContent,
                                           const char* msgReceiver, const char* msgDomain,
                                           const char* osUnityAccount, const char* extOpts) {
  return m_serviceManage->AsynSendServiceMessage(Serial(clientNo), senderType, msgType, msgContent, msgReceiver,
                                                 msgDomain, osUnityAccount, extOpts);
}

int ServiceCore::parlix_sendEventMessage(uint32_t* clientNo, int evtType, const char* userAccount,
                                         const char* agentId, const char* osUnityAccount) {
  return m_serviceManage->AsynSendEventMsg(Serial(clientNo), evtType, userAccount, agentId, osUnityAccount);
}

// --- messages ---

int ServiceCore::parlix_getRedpacketToken(int) {
  int32_t serial = 0;
  return m_serviceManage->AsynGetRedpacketToken(&serial);
}

int ServiceCore::parlix_setMcmOsUnityAccount(const char* account) {
  {
    std::lock_guard<std::mutex> guard(m_mcmLock);
    m_mcmOsUnityAccount = account != nullptr ? account : "";
  }
  return m_serviceManage->setMcmOsUintAccount(account);
}

int ServiceCore::parlix_sendMcmMessage(uint32_t* clientNo, int event, const char* osUnityAccount,
                                       const char* message, const char* msgUserdata, const char* msgJsonData,
                                       const char* parameterJsonData, const char* qorCustomData) {
  return m_serviceManage->AsynSendMcmMessage(Serial(clientNo), event, osUnityAccount, message, msgUserdata,
                                             msgJsonData, parameterJsonData, qorCustomData);
}

int ServiceCore::parlix_setMuteNotification(uint32_t* clientNo, const char* useracc, int type) {
  return m_serviceManage->AsynSetMuteNotification(Serial(clientNo), useracc, type);
}

int ServiceCore::parlix_setPushDisplayDetail(uint32_t* clientNo, int displayDetail) {
  return m_serviceManage->AsynSetPushDisplayDetail(Serial(clientNo), displayDetail);
}

int ServiceCore::parlix_sendMessage(uint32_t* clientNo, int msgType, const char* receiver, const char* message,
                                    const char* userdata, bool isAnonymity, const char* extOpts) {
  // The manager takes the content before the receiver.
  return m_serviceManage->AsyncSendMessage(Serial(clientNo), msgType, message, receiver, userdata,
                                           isAnonymity ? 1 : 0, extOpts);
}

int ServiceCore::parlix_sendGroupMessage(uint32_t* clientNo, const char* groupId, int msgType, char* msgId,
                                         const char* nickName, const char* msgReceiver, const char* msgContent,
                                         const char* userdata, bool isAnonymity, const char* extOpts) {
  return m_serviceManage->AsyncSendGroupMessage(Serial(clientNo), groupId, msgType, msgContent, msgId, nickName,
                                                msgReceiver, userdata, isAnonymity, extOpts);
}

int ServiceCore::parlix_syncMessage(uint32_t* clientNo, const char* version) {
  return m_serviceManage->AsynSyncMessage(Serial(clientNo), version);
}

// --- groups ---

int ServiceCore::parlix_createGroup(uint32_t* clientNo, const char* groupName, int type, const char* province,
                                    const char* city, int scope, const char* declared, int permission, int isDismiss,
                                    const char* groupDomain, bool isDiscuss) {
  return m_serviceManage->AsynCreateGroup(Serial(clientNo), groupName, type, province, city, scope, declared,
                                          permission, isDismiss, groupDomain, isDiscuss);
}

int ServiceCore::parlix_dismissGroup(uint32_t* clientNo, const char* groupId) {
  return m_serviceManage->AsynDismissGroup(Serial(clientNo), groupId);
}

int ServiceCore::parlix_quitGroup(uint32_t* clientNo, const char* groupId) {
  return m_serviceManage->AsynQuitGroup(Serial(clientNo), groupId);
}

int ServiceCore::parlix_joinGroup(uint32_t* clientNo, const char* groupId, const char* declared) {
  return m_serviceManage->AsynJoinGroup(Serial(clientNo), groupId, declared);
}

int ServiceCore::parlix_replyRequestJoinGroup(uint32_t* clientNo, const char* groupId, const char* member,
                                              int confirm, const char* memberList) {
  return m_serviceManage->AsynReplyRequestJoinGroup(Serial(clientNo), groupId, member, confirm, memberList);
}

int ServiceCore::parlix_inviteJoinGroup(uint32_t* clientNo, const char* groupId, const char* declared,
                                        const char* const* members, int membercount, int confirm) {
  return m_serviceManage->AsynInviteJoinGroup(Serial(clientNo), groupId, declared, members, membercount, confirm);
}

int ServiceCore::parlix_replyInviteJoinGroup(uint32_t* clientNo, const char* groupId, const char* invitor,
                                             int confirm) {
  return m_serviceManage->AsynReplyInviteJoinGroup(Serial(clientNo), groupId, invitor, confirm);
}

int ServiceCore::parlix_queryOwnGroup(uint32_t* clientNo, const char* borderGroupid, int pageSize, int target) {
  return m_serviceManage->AsynQueryOwnGroup(Serial(clientNo), borderGroupid, pageSize, target);
}

int ServiceCore::parlix_queryGroupDetail(uint32_t* clientNo, const char* groupId) {
  return m_serviceManage->AsynQueryGroupDetail(Serial(clientNo), groupId);
}

int ServiceCore::parlix_queryGroupMemberDetail(uint32_t* clientNo, const char* groupId) {
  return m_serviceManage->AsynQueryGroupMemberDetail(Serial(clientNo), groupId);
}

int ServiceCore::parlix_modifyGroup(uint32_t* clientNo, const char* groupId, const char* groupName, int type,
                                    const char* province, const char* city, int scope, const char* declared,
                                    int permission, const char* groupDomain) {
  return m_serviceManage->AsynModifyGroup(Serial(clientNo), groupId, groupName, type, province, city, scope,
                                          declared, permission, groupDomain);
}

int ServiceCore::parlix_getPublicGroups(uint32_t* clientNo, const char*, int) {
  return m_serviceManage->AsynGetPublicGroups(Serial(clientNo));
}

int ServiceCore::parlix_searchPublicGroups(uint32_t* clientNo, int searchType, const char* keyword, int pageNo,
                                           int pageSize) {
  return m_serviceManage->AsynSearchPubliGroups(Serial(clientNo), searchType, keyword, pageNo, pageSize);
}

int ServiceCore::parlix_queryGroupMember(uint32_t* clientNo, const char* groupId, const char* borderMember,
                                         int pageSize, int pageNum) {
  return m_serviceManage->AsynQueryGroupMember(Serial(clientNo), groupId, borderMember, pageSize, pageNum);
}

int ServiceCore::parlix_deleteGroupMember(uint32_t* clientNo, const char* groupId, const char* member) {
  return m_serviceManage->AsynDeleteGroupMember(Serial(clientNo), groupId, member);
}

int ServiceCore::parlix_queryGroupMemberCard(uint32_t* clientNo, const char* belong, const char* member) {
  return m_serviceManage->AsynQueryGroupMemberCard(Serial(clientNo), belong, member);
}

int ServiceCore::parlix_modifyMemberCard(uint32_t* clientNo, const char* member, const char* display,
                                         const char* phone, const char* mail, const char* remark,
                                         const char* belong) {
  return m_serviceManage->AsynModifyMemberCard(Serial(clientNo), member, display, phone, mail, remark, belong);
}

int ServiceCore::parlix_forbidMemberSpeak(uint32_t* clientNo, const char* groupId, const char* member, int isBan,
                                          int scopeType, uint32_t forbidType, uint64_t forbidDuration) {
  return m_serviceManage->AsynForbidMemberSpeak(Serial(clientNo), groupId, member, isBan, scopeType,
                                                static_cast<int>(forbidType), forbidDuration);
}

int ServiceCore::parlix_setGroupMessageRule(uint32_t* clientNo, const char* groupId, int notice, int push) {
  return m_serviceManage->AsynSetGroupMessageRule(Serial(clientNo), groupId, notice, push);
}

int ServiceCore::parlix_setGroupMemberRole(uint32_t* clientNo, const char* groupId, const char* member, int role) {
  return m_serviceManage->AsynSetGroupMemberRole(Serial(clientNo), groupId, member, role);
}

uint32_t ServiceCore::parlix_getTcpMsgId() { return static_cast<uint32_t>(m_serviceManage->getTCPmsgId()); }

// --- file client ---

int ServiceCore::parlix_uploadFile(uint32_t* clientNo, const char* url, const char* uuid, const char* companyId,
                                   const char* companyPwd, const char* fileName, const char* receiver,
                                   const char* domain, int type, uint64_t offset, int mcmType, const char* linkId,
                                   bool isAnonymity, int rotate, const char* extOpts, const char* displayname,
                                   const char* offsetJson) {
  if (fileName == nullptr) return ERR_CORE_BAD_ARGUMENT;
  std::string name;
  if (displayname != nullptr && displayname[0] != '\0') {
    name = displayname;
  } else {
    name = fileName;
    const size_t cut = name.find_last_of("\\/");
    if (cut != std::string::npos) name.erase(0, cut + 1);
  }
  if (name.size() > kUploadNameLimit) name.resize(kUploadNameLimit);
  std::string user_data = domain != nullptr ? domain : "";
  if (!user_data.empty() && sdkProtocolVersion() >= ServiceCoreSettings::kSdkProtocolVersion) {
    std::vector<char> encoded(((user_data.size() + 2) / 3) * 4 + 1);
    Base64Encode(encoded.data(), reinterpret_cast<const unsigned char*>(user_data.data()),
                 static_cast<int>(user_data.size()));
    user_data = encoded.data();
  }
  std::string os_account;
  if (mcmType == 3) {
    std::lock_guard<std::mutex> guard(m_mcmLock);
    os_account = m_mcmOsUnityAccount;
  }
  return m_fileClient->AsynUploadFile(clientNo, url, uuid, companyId, companyPwd, fileName, name.c_str(), receiver,
                                      user_data.c_str(), type, offset, mcmType, isAnonymity, linkId, rotate,
                                      offsetJson, extOpts, mcmType == 3 ? os_account.c_str() : nullptr);
}

int ServiceCore::parlix_downloadFile(uint32_t* clientNo, const char* url, const char* token, const char* fileName,
                                     uint64_t offset, int type) {
  if (fileName == nullptr) return ERR_CORE_BAD_ARGUMENT;
  return m_fileClient->AsynDownloadFile(clientNo, url, token, fileName, offset, type);
}

int ServiceCore::parlix_uploadVTMFile(uint32_t* clientNo, const char* companyId, const char* companyPwd,
                                      const char* fileName, const char* callbackUrl) {
  return m_fileClient->AsynUploadVTMFile(clientNo, companyId, companyPwd, fileName != nullptr ? fileName : "",
                                         callbackUrl);
}

// --- hardware box ---

int ServiceCore::parlix_hardwareAppCommand(ServiceCore* core, int32_t* clientNo, const char* command) {
  std::string text = command != nullptr ? command : "";
  if (clientNo != nullptr) {
    int32_t key = 0;
    if (core != nullptr) {
      key = static_cast<int32_t>(core->parlix_getTcpMsgId());
    } else {
      std::lock_guard<std::mutex> guard(g_matchKeyLock);
      key = ++g_matchKey;
    }
    *clientNo = key;
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(text.empty() ? cJSON_CreateObject()
                                                                       : cJSON_Parse(text.c_str()),
                                                         &cJSON_Delete);
    if (root && cJSON_IsObject(root.get())) {
      if (cJSON_GetObjectItemCaseSensitive(root.get(), "matchKey") != nullptr) {
        cJSON_ReplaceItemInObjectCaseSensitive(root.get(), "matchKey", cJSON_CreateNumber(key));
      } else {
        cJSON_AddNumberToObject(root.get(), "matchKey", key);
      }
      char* printed = cJSON_Print(root.get());
      if (printed != nullptr) text = printed;
      cJSON_free(printed);
    }
  }
  return HardwareSignalManager::GetInstance()->HandleAppCommand(text.c_str());
}

int ServiceCore::parlix_hardwareCommand1(void (*callback)(int32_t, const char*)) {
  return HardwareSignalManager::GetInstance()->SetReplyCallback(callback);
}

int ServiceCore::parlix_hardwareCommand2(void (*callback)(int32_t, const char*)) {
  return HardwareSignalManager::GetInstance()->SetBoxMessageCallback(callback);
}

int ServiceCore::parlix_hardwareCommand3(void (*callback)(const void*)) {
  return HardwareSignalManager::GetInstance()->SetDeviceCallback(callback);
}

}  // namespace vantor
