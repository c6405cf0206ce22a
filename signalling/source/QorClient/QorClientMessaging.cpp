// Login, presence, person and message functions of the flat layer.
#include <cinttypes>

#include "QorClient/FlatShape.h"
#include "QorClient/QorClient.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceMask.h"

using vantor::flatshape::ClientNo;
using vantor::flatshape::Empty;
using vantor::flatshape::Level;
using vantor::flatshape::Null;

int connectToQor(uint32_t* clientno, uint64_t ssoid, const char* userName, const char* realName, const char* token,
                 const char* appId, int32_t device, const char* imei, int32_t networkType, int32_t mode,
                 int32_t authType, const char* timestamp, const char* localApp, const char* localLang,
                 const char* subDevice, const char* atmId, const char* extra, uint32_t role) {
  QORF_REQUIRE_CORE(core);
  // The token is never written.
  QUV_LOG_INFO("[network] ssoid=%" PRIu64
               ",userName=%s,appId=%s,device=%d,imei=%s,networkType=%d,mode=%d,authType=%d,timestamp=%s,"
               "localApp=%s,localLang=%s,subDevice=%s,atmId=%s",
               ssoid, Null(userName), Null(appId), device, Null(imei), networkType, mode, authType, Null(timestamp),
               Null(localApp), Null(localLang), Null(subDevice), Null(atmId));
  vantor::g_bConnected = true;
  vantor::g_bLoggedOut = false;
  vantor::g_bBackground = false;
  const int ret = core->parlix_set_reg_info(clientno, ssoid, userName, realName, token, appId, device, imei,
                                            networkType, mode, authType, timestamp, localApp, localLang, subDevice,
                                            atmId, extra, role);
  QUV_CATEGORY_LOG("Network", spdlog::level::info, "connectToQor, ret=({}), clientno=({})", ret, ClientNo(clientno));
  QUV_LOG(Level(ret), "[network] ret=%d,clientno=%u\n", ret, ClientNo(clientno));
  return ret;
}

int setPersonInfo(uint32_t* clientno, const char* nickName, int32_t sex, const char* birth, const char* sign,
                  const char* region, const char* phoneNumber) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_setPersonInfo(clientno, nickName, sex, birth, sign, region, phoneNumber);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,nickName=%s,sex=%d,birth=%s,sign=%s,region=%s,phoneNumber=%s\n", ret,
          ClientNo(clientno), vantor::TraceHidden(nickName), sex, vantor::TraceHidden(birth),
          vantor::TraceHidden(sign), vantor::TraceHidden(region), vantor::TraceHidden(phoneNumber));
  return ret;
}

int getPersonInfo(uint32_t* clientno, const char* username) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_getPersonInfo(clientno, username);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,username=%s\n", ret, ClientNo(clientno), Null(username));
  return ret;
}

int getUserState(uint32_t* clientno, const char* const* members, int32_t membercount) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_getUserState(clientno, members, membercount);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,members=%p,membercount=%d\n", ret, ClientNo(clientno),
          static_cast<const void*>(members), membercount);
  return ret;
}

int setOnlineSubState(uint32_t* clientno, int32_t substate) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_setUserState(clientno, substate);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,substate=%d", ret, ClientNo(clientno), substate);
  return ret;
}

int getOnlineMultiDevice(uint32_t* clientno) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_getOnlineMultiDevice(clientno);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u\n", ret, ClientNo(clientno));
  return ret;
}

int setTopContact(uint32_t* clientno, const char* contact, bool isTop) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_setTopContact(clientno, contact, isTop);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,contact=%s,isTop=%d\n", ret, ClientNo(clientno), Empty(contact),
          isTop ? 1 : 0);
  return ret;
}

int getTopContact(uint32_t* clientno) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_getTopContact(clientno);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u\n", ret, ClientNo(clientno));
  return ret;
}

int queryMessageReceipt(uint32_t* clientno, const char* messageId, const char* version) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_queryMessageReceipt(clientno, messageId, version);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,messageId=%s,version=%s\n", ret, ClientNo(clientno), Empty(messageId),
          Empty(version));
  return ret;
}

int publishPresence_RX(uint32_t* clientno, int32_t type, int32_t subtype, const char* userdata) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_publishPresence_RX(clientno, type, subtype, userdata);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,type=%d,subtype=%d,userdata=%s\n", ret, ClientNo(clientno), type, subtype,
          userdata != nullptr ? vantor::TracePairs(userdata).c_str() : "NULL");
  return ret;
}

int publishPresence(uint32_t* clientno, int32_t type, int32_t subtype, const char* userdata) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_publishPresence(clientno, type, subtype, userdata);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,type=%d,subtype=%d,userdata=%s\n", ret, ClientNo(clientno), type, subtype,
          userdata != nullptr ? vantor::TracePairs(userdata).c_str() : "NULL");
  return ret;
}

int qorSetMuteNotification(uint32_t* clientno, const char* useracc, bool isMute) {
  QORF_REQUIRE_CORE(core);
  const int type = isMute ? 1 : 2;
  const int ret = core->parlix_setMuteNotification(clientno, useracc, type);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,useracc=%s,type=%d,ismute=%s\n", ret, ClientNo(clientno), Empty(useracc),
          type, isMute ? "true" : "false");
  return ret;
}

int qorSetPushDisplayDetail(uint32_t* clientno, int32_t displayDetail) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_setPushDisplayDetail(clientno, displayDetail);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,displayDetail=%d\n", ret, ClientNo(clientno), displayDetail);
  return ret;
}

int qorsendMessage(uint32_t* clientno, int32_t type, const char* receiver, const char* message, const char* userdata,
                   bool isAnonymity, const char* extOpts) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_sendMessage(clientno, type, receiver, message, userdata, isAnonymity, extOpts);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,type=%d,receiver=%s,message=%s,userdata=%s,isAnonymity=%d,extOpts=%s\n",
          ret, ClientNo(clientno), type, Empty(receiver), vantor::TraceLength(message).c_str(),
          vantor::TracePairs(userdata).c_str(), isAnonymity ? 1 : 0, Empty(extOpts));
  return ret;
}

int qorsendGroupMessage(uint32_t* clientno, const char* groupId, int32_t msgType, const char* msgContent, char* msgId,
                        const char* nickName, const char* msgReceiver, const char* userdata, bool isAnonymity,
                        const char* extOpts) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_sendGroupMessage(clientno, groupId, msgType, msgId, nickName, msgReceiver, msgContent,
                                                userdata, isAnonymity, extOpts);
  QUV_LOG(Level(ret),
          "ret=%d,clientno=%u,groupId=%s, msgType=%d, msgId=%s, nickName=%s, mmsgReceiver=%s,msgContent=%s,"
          "userdata=%s,isAnonymity=%d,extOpts=%s\n",
          ret, ClientNo(clientno), Empty(groupId), msgType, Empty(msgId), vantor::TraceHidden(nickName),
          Empty(msgReceiver), vantor::TraceLength(msgContent).c_str(), vantor::TracePairs(userdata).c_str(),
          isAnonymity ? 1 : 0, Empty(extOpts));
  return ret;
}

int qorsendServiceMessage(uint32_t* clientno, int32_t senderType, int32_t msgType, const char* msgContent,
                          const char* msgReceiver, const char* msgDomain, const char* osUnityAccount,
                          const char* extOpts) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_sendServiceMessage(clientno, senderType, msgType, msgContent, msgReceiver, msgDomain,
                                                  osUnityAccount, extOpts);
  QUV_LOG(Level(ret),
          "ret=%d,clientno=%u,senderType=%d,msgType=%d,msgContent=%s,msgReceiver=%s,msgDomain=%s,osUnityAccount=%s,"
          "extOpts=%s",
          ret, ClientNo(clientno), senderType, msgType, vantor::TraceLength(msgContent).c_str(), Empty(msgReceiver),
          vantor::TracePairs(msgDomain).c_str(), Empty(osUnityAccount), Empty(extOpts));
  return ret;
}

int qorsendEventMessage(uint32_t* clientno, int32_t evtType, const char* userAccount, const char* agentId,
                        const char* osUnityAccount) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_sendEventMessage(clientno, evtType, userAccount, agentId, osUnityAccount);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,evtType=%d,userAccount=%s,agentId=%s,osUnityAccount=%s\n", ret,
          ClientNo(clientno), evtType, Empty(userAccount), Empty(agentId), Empty(osUnityAccount));
  return ret;
}

int sendMCMMessage(uint32_t* clientno, int32_t event, const char* osUnityAccount, const char* message,
                   const char* msgUserdata, const char* msgJsonData, const char* parameterJsonData,
                   const char* qorCustomData) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_sendMcmMessage(clientno, event, osUnityAccount, message, msgUserdata, msgJsonData,
                                              parameterJsonData, qorCustomData);
  QUV_LOG(Level(ret),
          "ret=%d,clientno=%u,event=%d,osUnityAccount=%s,message=%s,msgUserdata=%s,msgJsonData=%s,"
          "parameterJsonData=%s,qorCustomData=%s\n",
          ret, ClientNo(clientno), event, Empty(osUnityAccount), vantor::TraceLength(message).c_str(),
          vantor::TracePairs(msgUserdata).c_str(), vantor::TraceJson(msgJsonData).c_str(),
          vantor::TraceJson(parameterJsonData).c_str(), vantor::TracePairs(qorCustomData).c_str());
  return ret;
}

int syncMessage(uint32_t* clientno, const char* version) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_syncMessage(clientno, version);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,version=%s\n", ret, ClientNo(clientno), Empty(version));
  return ret;
}

int setMcmOsUintAccount(const char* OsUintAccount) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_setMcmOsUnityAccount(OsUintAccount);
  QUV_LOG(Level(ret), "ret=%d,OsUintAccount=%s\n", ret, OsUintAccount != nullptr ? OsUintAccount : "(null)");
  return ret;
}

int confirmMessageVersion(uint64_t version) {
  QORF_REQUIRE_CORE(core);
  uint32_t clientno = 0;
  const int ret = core->parlix_confirmMessageVersion(&clientno, version);
  QUV_CATEGORY_LOG("sdk", spdlog::level::debug, "Confirm Message Version, ret=({}), version=({})", ret, version);
  QUV_LOG(Level(ret), "ret=%d,version=%" PRIu64 "\n", ret, version);
  return ret;
}

int encodeWAVEFileToAMRFile(const char* pchWAVEFilename, const char* pchAMRFileName, int32_t nChannels,
                            int32_t nBitsPerSample) {
  const int ret = vantor::ERR_FLAT_NOT_SUPPORTED;
  QUV_LOG_ERR("ret=%d,pchWAVEFilename=%s,pchAMRFileName=%s,nChannels=%d,nBitsPerSample=%d\n", ret,
              Empty(pchWAVEFilename), Empty(pchAMRFileName), nChannels, nBitsPerSample);
  return ret;
}

int decodeAMRFileToWAVEFile(const char* pchAMRFileName, const char* pchWAVEFilename) {
  const int ret = vantor::ERR_FLAT_NOT_SUPPORTED;
  QUV_LOG_ERR("ret=%d,pchAMRFileName=%s,pchWAVEFilename=%s\n", ret, Empty(pchAMRFileName), Empty(pchWAVEFilename));
  return ret;
}

// There is no red-packet request: the service manager refuses it, and the
// refusal is what the caller gets.
int getRedpacketToken() {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_getRedpacketToken(0);
  QUV_LOG(Level(ret), "ret=%d\n", ret);
  return ret;
}
