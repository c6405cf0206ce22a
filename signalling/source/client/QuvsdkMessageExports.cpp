// Instant messages, media messages, message operations, downloads, VTM
// uploads and top contacts.
#include "client/QuvsdkMessageExports.h"

#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Utility/RecordAndPlay.h"
#include "Utility/SdkSystem.h"
#include "Utility/common/NestingDepth.h"
#include "client/ClientQor.h"
#include "client/QuvsdkExportShape.h"
#include "client/QuvsdkSettings.h"
#include "client/SnMgr.h"

namespace {

constexpr int kLogPointBase = 48000;

using quvsdk::exports::AsClientNo;
using quvsdk::exports::Empty;
using quvsdk::exports::Flag;
using quvsdk::exports::Shown;
using quvsdk::exports::TakeSerial;
using quvsdk::exports::Text;

constexpr int kErrTextTooLong = 170001;
constexpr int kErrTextMissing = 170002;
constexpr int kErrLoggedOut = 170006;
constexpr size_t kMaxMessageLength = 8192;

constexpr int kPlainTextType = 1;
constexpr int kKeptTextType = 12;
constexpr int kFirstRawTextType = 101;

// Upload link types: ordinary media, MCM media with and without the flag.
constexpr int kLinkTypeMedia = 1;
constexpr int kLinkTypeMcmFlagged = 2;
constexpr int kLinkTypeMcm = 3;

// Operation types of operateMessage.
constexpr int kOperateDelete = 0;
constexpr int kOperateWithdraw = 1;
constexpr int kOperateRead = 3;

std::string S(const char* text) { return text != nullptr ? text : ""; }

// The version of a message id: after its first "|", or the whole id.
std::string VersionOf(const char* msgId) {
  const std::string id(msgId);
  const size_t bar = id.find('|');
  return bar == std::string::npos ? id : id.substr(bar + 1);
}

// The offset of a resumed transfer: offsetJson's text member "offset" for
// types 6 and 7, else 0.
uint64_t OffsetOf(int type, const char* offsetJson) {
  if ((type != 6 && type != 7) || offsetJson == nullptr || offsetJson[0] == '\0') return 0;
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const size_t length = std::strlen(offsetJson);
  if (!vantor::JsonDepthAllowed(offsetJson) ||
      !vantor::JsonReadOrRefuse([&] { return reader->parse(offsetJson, offsetJson + length, &root, &errors); }) ||
      !root.isObject()) {
    return 0;
  }
  const Json::Value& offset = root["offset"];
  if (!offset.isString()) return 0;
  return std::strtoull(offset.asCString(), nullptr, 10);
}

int32_t TextRecordSerial(const char* receiver, const char* message, int msgtype, const char* userData,
                         const char* text) {
  return quvsdk::CSnMgr::instance().SetSendTextMessage(receiver, message, msgtype, userData, text, false, nullptr);
}

// A request that did not go out gets no answer: its record would wait in
// the cache for good.
int Forgotten(int32_t serial, int ret) {
  if (ret != 0 && serial > 0) quvsdk::CSnMgr::instance().EraseCache(static_cast<uint32_t>(serial));
  return ret;
}

bool TooLong(const char* message) { return message != nullptr && std::strlen(message) > kMaxMessageLength; }

struct Upload {
  const char* uuid = nullptr;
  uint64_t offset = 0;
  int linkType = kLinkTypeMedia;
  int rotate = 0;
  const char* extOpts = nullptr;
  const char* displayName = "";
  const char* offsetJson = "";
};

int SendMedia(int* serialNum, const char* receiver, const char* fileName, int type, const char* domain,
              const char* text, const Upload& upload, uint32_t* sentSerial) {
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  if (client.m_bLoggedOut != 0) return kErrLoggedOut;
  if (receiver == nullptr) return kErrTextMissing;
  // The record waits where the progress and upload answers look for it.
  const int32_t serial = quvsdk::CSnMgr::instance().SetSendMediaMessage(
      receiver, nullptr, fileName, type, Empty(domain), 0, text, false, upload.offsetJson);
  if (serialNum != nullptr) *serialNum = serial;
  const std::string uuid = upload.uuid != nullptr && upload.uuid[0] != '\0' ? upload.uuid : quvsdk::CreateGuidString();
  const std::string companyId = quvsdk::GetMediaCompanyId();
  const std::string companyPassword = quvsdk::GetMediaCompanyPassword();
  const std::string linkId = client.GetLinkId();
  *sentSerial = static_cast<uint32_t>(serial);
  return Forgotten(serial, uploadFile(sentSerial, nullptr, uuid.c_str(), companyId.c_str(), companyPassword.c_str(),
                                      fileName, receiver, Empty(domain), type, upload.offset, upload.linkType,
                                      linkId.c_str(), upload.rotate, false, upload.extOpts, upload.displayName,
                                      upload.offsetJson));
}

}  // namespace

QUVSDK_API int SendTextMessage(int* serialNum, const char* receiver, const char* message, int msgtype,
                               const char* userData, const char* text) {
  if (TooLong(message)) return kErrTextTooLong;
  if (receiver == nullptr) return kErrTextMissing;
  const int32_t first = getSerialNunber();
  uint32_t serial = static_cast<uint32_t>(first);
  int sentType = msgtype;
  if (msgtype >= kFirstRawTextType) {
    // Sent at once under the core's number; the caller's is not written.
  } else if (msgtype == kKeptTextType) {
    if (serialNum != nullptr) *serialNum = first;
  } else {
    // The message record waits where the send answer's adapter reads it,
    // so that the answer reaches the application with its message.
    const int32_t cached = TextRecordSerial(receiver, message, msgtype, userData, text);
    if (cached == -quvsdk::CSnMgr::kErrSendsWaiting) return quvsdk::CSnMgr::kErrSendsWaiting;
    if (serialNum != nullptr) *serialNum = cached;
    serial = static_cast<uint32_t>(cached);
    sentType = kPlainTextType;
  }
  const int ret = qorsendMessage(&serial, sentType, receiver, message, userData, false, nullptr);
  QUVSDK_LOG("      %s: clientno:%d,msgtype:%d, receiver:%s,message:%s,userdata:%s", __FUNCTION__, first, sentType,
             receiver, Text(message), Text(userData));
  return ret;
}

QUVSDK_API int SendTextMessageEX(int* serialNum, const char* receiver, const char* message, int msgtype,
                                 const char* userData, const char* text, const char* jsonString) {
  if (TooLong(message)) return kErrTextTooLong;
  if (receiver == nullptr) return kErrTextMissing;
  const int32_t cached = TextRecordSerial(receiver, message, msgtype, userData, text);
  if (cached == -quvsdk::CSnMgr::kErrSendsWaiting) return quvsdk::CSnMgr::kErrSendsWaiting;
  if (serialNum != nullptr) *serialNum = cached;
  const bool unchanged = msgtype >= kFirstRawTextType || msgtype == 11 || msgtype == 26;
  const int sentType = unchanged ? msgtype : kPlainTextType;
  uint32_t serial = static_cast<uint32_t>(cached);
  const int ret = qorsendMessage(&serial, sentType, receiver, message, userData, false, jsonString);
  QUVSDK_LOG("      %s: clientno:%d,msgtype:%d, receiver:%s,message:%s,userdata:%s,jsonString:%s", __FUNCTION__,
             cached, sentType, receiver, Text(message), Text(userData), Text(jsonString));
  return ret;
}

QUVSDK_API int SendMediaMessage(int* serialNum, const char* receiver, const char* fileName, int type,
                                const char* domain, const char* text) {
  uint32_t serial = 0;
  const Upload upload;
  const int ret = SendMedia(serialNum, receiver, fileName, type, domain, text, upload, &serial);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,offset:%d,type:%d,receiver:%s,domain:%s,filename:%s\xEF\xBC\x8CstrLinkId"
             "\xEF\xBC\x9A%s",
             __FUNCTION__, ret, Shown(serialNum), 0, type, Text(receiver), Text(domain), Text(fileName),
             quvsdk::CClientQor::instance().GetLinkId().c_str());
  return ret;
}

QUVSDK_API int SendMediaMessageEX(int* serialNum, const char* receiver, const char* fileName, int type,
                                  const char* domain, const char* text, const char* offsetJson, const char* extOpts,
                                  int rotate, const char* uuid, const char* displayName) {
  Upload upload;
  upload.uuid = uuid;
  upload.offset = OffsetOf(type, offsetJson);
  upload.rotate = rotate;
  upload.extOpts = extOpts;
  upload.displayName = Empty(displayName);
  upload.offsetJson = Empty(offsetJson);
  uint32_t serial = 0;
  const int ret = SendMedia(serialNum, receiver, fileName, type, domain, text, upload, &serial);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,offset:%d,type:%d,receiver:%s,domain:%s,filename:%s\xEF\xBC\x8CstrLinkId"
             "\xEF\xBC\x9A%s,offsetJson:%s, rotate:%d",
             __FUNCTION__, ret, Shown(serialNum), static_cast<int>(upload.offset), type, Text(receiver),
             Text(domain), Text(fileName), quvsdk::CClientQor::instance().GetLinkId().c_str(), Text(offsetJson),
             rotate);
  return ret;
}

QUVSDK_API int SendMcmMediaMessage(int* serialNum, const char* receiver, const char* fileName, int type,
                                   const char* domain, const char* text, const char* extOpts, bool linkType2) {
  Upload upload;
  upload.linkType = linkType2 ? kLinkTypeMcmFlagged : kLinkTypeMcm;
  upload.extOpts = extOpts;
  uint32_t serial = 0;
  const int ret = SendMedia(serialNum, receiver, fileName, type, domain, text, upload, &serial);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,offset:%d,type:%d,receiver:%s,domain:%s,filename:%s\xEF\xBC\x8CstrLinkId"
             "\xEF\xBC\x9A%s",
             __FUNCTION__, ret, Shown(serialNum), 0, type, Text(receiver), Text(domain), Text(fileName),
             quvsdk::CClientQor::instance().GetLinkId().c_str());
  return ret;
}

QUVSDK_API int SendMCMMessage(int* serialNum, int event, const char* osUnityAccount, const char* message,
                              const char* msgUserdata, const char* msgJsonData, const char* parameterJsonData,
                              const char* customData) {
  TakeSerial(serialNum);
  const int ret = sendMCMMessage(AsClientNo(serialNum), event, osUnityAccount, message, msgUserdata, msgJsonData,
                                 parameterJsonData, customData);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,event:%d,osUnityAccount:%s,message:%s,msgUserdata:%s,msgJsonData:%s,"
             "parameterJsonData:%s,customData:%s",
             __FUNCTION__, ret, Shown(serialNum), event, Text(osUnityAccount), Text(message), Text(msgUserdata),
             Text(msgJsonData), Text(parameterJsonData), Text(customData));
  return ret;
}

QUVSDK_API int SetMcmOsUintAccount(const char* account) {
  const int ret = setMcmOsUintAccount(account);
  QUVSDK_LOG("      %s nRet:%d,account:%s", __FUNCTION__, ret, Text(account));
  return ret;
}

QUVSDK_API int DeleteMessage(int* serialNum, int /*reserved*/, const char* msgId) {
  if (msgId == nullptr) return kErrTextMissing;
  const int32_t serial = quvsdk::CSnMgr::instance().SetOperateMessage(kOperateDelete, msgId);
  if (serialNum != nullptr) *serialNum = serial;
  uint32_t sent = static_cast<uint32_t>(serial);
  const std::string version = VersionOf(msgId);
  const int ret = Forgotten(serial, operateMessage(&sent, version.c_str(), nullptr, kOperateDelete));
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,type:%d,msgId:%s", __FUNCTION__, ret, serial, kOperateDelete, msgId);
  return ret;
}

QUVSDK_API int ReadMessage(int* serialNum, const char* msgId) {
  if (msgId == nullptr) return kErrTextMissing;
  const int32_t serial = quvsdk::CSnMgr::instance().SetOperateMessage(kOperateRead, msgId);
  if (serialNum != nullptr) *serialNum = serial;
  uint32_t sent = static_cast<uint32_t>(serial);
  const std::string version = VersionOf(msgId);
  const int ret = Forgotten(serial, operateMessage(&sent, version.c_str(), msgId, kOperateRead));
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,type:%d,msgId:%s, Version:%s", __FUNCTION__, ret, serial, kOperateRead,
             msgId, version.c_str());
  return ret;
}

QUVSDK_API int WithDrawMessage(int* serialNum, const char* msgId, const char* /*reserved*/) {
  if (msgId == nullptr) return kErrTextMissing;
  const int32_t serial = quvsdk::CSnMgr::instance().SetOperateMessage(kOperateWithdraw, msgId);
  if (serialNum != nullptr) *serialNum = serial;
  uint32_t sent = static_cast<uint32_t>(serial);
  const int ret = Forgotten(serial, operateMessage(&sent, "", msgId, kOperateWithdraw));
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,type:%d,msgId:%s", __FUNCTION__, ret, serial, kOperateWithdraw, msgId);
  return ret;
}

QUVSDK_API int DownloadFileMessage(int* serialNum, const char* text1, const char* text2, const char* url,
                                   const char* fileName, const char* text5, int type) {
  // The first, second and fifth texts are the message's sender, receiver and id.
  const int32_t serial = quvsdk::CSnMgr::instance().SetDownloadFileMessage(text1, text2, url, fileName, text5, 0, type);
  if (serialNum != nullptr) *serialNum = serial;
  uint32_t sent = static_cast<uint32_t>(serial);
  const std::string token = quvsdk::CreateGuidString();
  const int ret = Forgotten(serial, downloadFile(&sent, url, token.c_str(), fileName, 0, type));
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,type:%d,url:%s,fileName:%s", __FUNCTION__, ret, serial, type, Text(url),
             Text(fileName));
  return ret;
}

QUVSDK_API int DownloadFileMessageEX(int* serialNum, const char* text1, const char* text2, const char* url,
                                     const char* fileName, const char* text5, int type, const char* offsetJson,
                                     const char* token) {
  const int32_t serial = quvsdk::CSnMgr::instance().SetDownloadFileMessage(text1, text2, url, fileName, text5, 0, type);
  if (serialNum != nullptr) *serialNum = serial;
  uint32_t sent = static_cast<uint32_t>(serial);
  const uint64_t offset = OffsetOf(type, offsetJson);
  const int ret = Forgotten(serial, downloadFile(&sent, url, token, fileName, offset, type));
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,type:%d,url:%s,fileName:%s,offsetJson:%s", __FUNCTION__, ret, serial, type,
             Text(url), Text(fileName), Text(offsetJson));
  return ret;
}

QUVSDK_API int CancelUploadOrDownloadNOW(int fileId) {
  QUVSDK_LOG("      %s fileId:%d", __FUNCTION__, fileId);
  return cancelUploadOrDownloadNOW(static_cast<uint32_t>(fileId));
}

QUVSDK_API int UploadVTMFile(int* serialNum, const char* companyId, const char* companyPwd, const char* fileName,
                             const char* callbackUrl) {
  TakeSerial(serialNum);
  const int ret = uploadVTMFile(AsClientNo(serialNum), companyId, companyPwd, fileName, callbackUrl);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,companyId:%s,fileName:%s,callbackUrl:%s", __FUNCTION__, ret,
             Shown(serialNum), Text(companyId), Text(fileName), Text(callbackUrl));
  return ret;
}

QUVSDK_API int UploadVTMBuf(int* serialNum, const char* companyId, const char* companyPwd, const char* name,
                            const unsigned char* buffer, int size, const char* callbackUrl) {
  TakeSerial(serialNum);
  const int ret = uploadVTMBuf(AsClientNo(serialNum), companyId, companyPwd, name, buffer,
                               size > 0 ? static_cast<uint32_t>(size) : 0, callbackUrl);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,companyId:%s,name:%s,size:%d,callbackUrl:%s", __FUNCTION__, ret,
             Shown(serialNum), Text(companyId), Text(name), size, Text(callbackUrl));
  return ret;
}

QUVSDK_API int SetTopContact(int* serialNum, const char* contact, bool isTop) {
  TakeSerial(serialNum);
  const int ret = setTopContact(AsClientNo(serialNum), contact, isTop);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,contact:%s,isTop:%d", __FUNCTION__, ret, Shown(serialNum), Text(contact),
             Flag(isTop));
  return ret;
}

QUVSDK_API int GetTopContact(int* serialNum) {
  TakeSerial(serialNum);
  const int ret = getTopContact(AsClientNo(serialNum));
  QUVSDK_LOG("      %s nRet:%d,clientno:%d", __FUNCTION__, ret, Shown(serialNum));
  return ret;
}

QUVSDK_API void SetFetchMessageFromLast(bool fromLast) {
  QUVSDK_LOG("      %s fromLast:%d", __FUNCTION__, Flag(fromLast));
  quvsdk::CClientQor::instance().m_bFetchMessageFromLast = fromLast ? 1 : 0;
}

QUVSDK_API int SetConfirmMsgVersionFrequency(int num) {
  const int ret = setConfirmMsgVersionFrequency(num);
  QUVSDK_LOG("      %s  nRet:%d, num:%d", __FUNCTION__, ret, num);
  return ret;
}

// File names are UTF-8, the system's own encoding here.
QUVSDK_API int StartVoiceRecording(const char* fileName, void* context) {
  const int ret = quvsdk::CRecordAndPlay::Instance().StartRecordingWithFileName(fileName, context);
  QUVSDK_LOG("      %s nRet:%d,fileName:%s", __FUNCTION__, ret, Text(fileName));
  return ret;
}

QUVSDK_API int StopVoiceRecording() {
  const int ret = quvsdk::CRecordAndPlay::Instance().StopRecording();
  QUVSDK_LOG("      %s nRet:%d", __FUNCTION__, ret);
  return ret;
}

QUVSDK_API int PlayVoiceMsg(const char* fileName, void* context) {
  const int ret = quvsdk::CRecordAndPlay::Instance().StartPlayVoiceMsg(fileName, context);
  QUVSDK_LOG("      %s nRet:%d,fileName:%s", __FUNCTION__, ret, Text(fileName));
  return ret;
}

QUVSDK_API int StopVoiceMsg() {
  const int ret = quvsdk::CRecordAndPlay::Instance().StopPlayVoiceMsg();
  QUVSDK_LOG("      %s nRet:%d", __FUNCTION__, ret);
  return ret;
}

QUVSDK_API int GetVoiceDuration(const char* fileName, int* duration) {
  const int ret = quvsdk::CRecordAndPlay::Instance().GetDuration(fileName, duration);
  QUVSDK_LOG("      %s nRet:%d,fileName:%s", __FUNCTION__, ret, Text(fileName));
  return ret;
}
