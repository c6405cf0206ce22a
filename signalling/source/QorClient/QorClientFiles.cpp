// File transfer, REST and serial-number functions of the flat layer.
// Passwords and tokens never reach a line.
#include <cinttypes>
#include <map>
#include <mutex>

#include "QorClient/FlatShape.h"
#include "QorClient/QorClient.h"
#include "Utility/common/LogManager.h"
#include "http/FileClient.h"

using vantor::flatshape::ClientNo;
using vantor::flatshape::Empty;
using vantor::flatshape::Level;
using vantor::flatshape::Null;

namespace vantor {
namespace {

// Each REST call keeps the callback given with it until its answer takes
// it; a call made without one is answered through the last one given.
std::mutex g_restLock;
std::map<uint32_t, RestCommonFunctionCallback> g_restCallbacks;  // guarded by g_restLock

}  // namespace

RestCommonFunctionCallback TakeRestCommonCallback(uint32_t fileId) {
  {
    std::lock_guard<std::mutex> guard(g_restLock);
    auto it = g_restCallbacks.find(fileId);
    if (it != g_restCallbacks.end()) {
      RestCommonFunctionCallback fn = it->second;
      g_restCallbacks.erase(it);
      return fn;
    }
  }
  return g_restCommonFunctionCallback.load();
}

}  // namespace vantor

int setConfirmMsgVersionFrequency(int32_t num) {
  QORF_REQUIRE_CORE(core);
  core->m_ConfirmPushMegVerFrequency = num;
  const int ret = 0;
  QUV_LOG(Level(ret), "ret=%d,num=%d\n", ret, num);
  return ret;
}

int uploadFile(uint32_t* clientno, const char* url, const char* uuid, const char* companyId, const char* companyPwd,
               const char* fileName, const char* receiver, const char* domain, int32_t type, uint64_t offset,
               int32_t mcmType, const char* linkId, int32_t rotate, bool isAnonymity, const char* extOpts,
               const char* displayname, const char* offsetJson) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_uploadFile(clientno, url, uuid, companyId, companyPwd, fileName, receiver, domain,
                                          type, offset, mcmType, linkId, isAnonymity, rotate, extOpts, displayname,
                                          offsetJson);
  QUV_LOG(Level(ret),
          "ret=%d,clientno=%u,url=%s,uuid=%s,companyId=%s,fileName=%s,receiver=%s,domain=%s,type=%d,offset=%" PRIu64
          ",mcmType=%d,linkId=%s,rotate=%d,isAnonymity=%d,extOpts=%s,displayname=%s,offsetJson=%s\n",
          ret, ClientNo(clientno), Empty(url), Empty(uuid), Empty(companyId), Empty(fileName), Empty(receiver),
          Empty(domain), type, offset, mcmType, Empty(linkId), rotate, isAnonymity ? 1 : 0, Empty(extOpts),
          Empty(displayname), Empty(offsetJson));
  return ret;
}

int uploadLogFile(uint32_t* clientno, const char* url, const char* fileName) {
  QORF_REQUIRE_CORE(core);
  const std::string company = vantor::PrivateCloudCompanyId();
  const int ret = core->fileClient()->AsynUploadLogFile(clientno, url, fileName, company.c_str(), "");
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,url=%s,fileName=%s\n", ret, ClientNo(clientno), Empty(url),
          Empty(fileName));
  return ret;
}

int downloadFile(uint32_t* clientno, const char* url, const char* token, const char* fileName, uint64_t offset,
                 int32_t type) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_downloadFile(clientno, url, token, fileName, offset, type);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,url=%s,fileName=%s,offset=%" PRIu64 ",type=%d\n", ret, ClientNo(clientno),
          Empty(url), Empty(fileName), offset, type);
  return ret;
}

int downloadConfigFile(uint32_t* clientno, const char* url, const char* token, const char* companyId,
                       const char* fileName, uint32_t offset, uint32_t version, int32_t type) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->fileClient()->AsynDownloadConfigFile(clientno, url, token, companyId, fileName, offset,
                                                             version, type, 0);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,url=%s,companyId=%s,fileName=%s,offset=%u,version=%u,type=%d\n", ret,
          ClientNo(clientno), Empty(url), Empty(companyId), Empty(fileName), offset, version, type);
  return ret;
}

int cancelUploadOrDownloadNOW(uint32_t fileIdOut) {
  QUV_LOG_INFO("fileIdOut=%u\n", fileIdOut);
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core == nullptr) return 0;
  return core->fileClient()->StopTransfer(fileIdOut);
}

int32_t getSerialNunber() {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core == nullptr) {
    // Not a serial: a request must not go out numbered with an error code.
    QUV_LOG_ERR("ret=%d", -vantor::ERR_FLAT_NO_CORE);
    return -vantor::ERR_FLAT_NO_CORE;
  }
  const uint32_t serial = core->parlix_getTcpMsgId();
  QUV_LOG_INFO("ret=%u\n", serial);
  QUV_CATEGORY_LOG("sdk", spdlog::level::trace, "Get serial number, ret=({})", serial);
  return static_cast<int32_t>(serial);
}

int reportDeviceInfo(uint32_t* clientno, const char* companyId, const char* companyPwd, const char* deviceAngent,
                     const char* macAddr, const char* imsi, const char* phoneNum, const char* deviceToken,
                     int32_t latitude, int32_t longitude) {
  QORF_REQUIRE_CORE(core);
  setGeographical(static_cast<float>(latitude) / 1000.0f, static_cast<float>(longitude) / 1000.0f);
  const int ret = core->fileClient()->AsynUploadUserDeviceDetail(clientno, companyId, companyPwd, deviceAngent,
                                                                 macAddr, imsi, phoneNum, deviceToken, latitude,
                                                                 longitude);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,companyId=%s,deviceAngent=%s,macAddr=%s,imsi=%s,phoneNum=%s,latitude=%d,"
          "longitude=%d\n",
          ret, ClientNo(clientno), Null(companyId), Null(deviceAngent), Null(macAddr), Null(imsi), Null(phoneNum),
          latitude, longitude);
  return ret;
}

int uploadVTMFile(uint32_t* clientno, const char* companyId, const char* companyPwd, const char* fileName,
                  const char* callbackUrl) {
  QORF_REQUIRE_CORE(core);
  const int ret = core->parlix_uploadVTMFile(clientno, companyId, companyPwd, fileName, callbackUrl);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,companyId=%s,fileName=%s,callbackUrl=%s\n", ret, ClientNo(clientno),
          Empty(companyId), Empty(fileName), Empty(callbackUrl));
  return ret;
}

int uploadVTMBuf(uint32_t* clientno, const char* companyId, const char* companyPwd, const char* fileName,
                 const unsigned char* buf, uint32_t size, const char* callbackUrl) {
  QORF_REQUIRE_CORE(core);
  const int ret =
      core->fileClient()->AsynUploadVTMBuf(clientno, companyId, companyPwd, fileName, buf, size, callbackUrl);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,companyId=%s,fileName=%s,buf=%p,size=%u,callbackUrl=%s\n", ret,
          ClientNo(clientno), Empty(companyId), Empty(fileName), static_cast<const void*>(buf), size,
          Empty(callbackUrl));
  return ret;
}

int restCommonFunction(uint32_t* fileIdOut, int32_t method, bool bHttps, const char* ip, int32_t port,
                       const char* id, const char* token, const char* url, const char* content,
                       vantor::RestCommonFunctionCallback callback) {
  QORF_REQUIRE_CORE(core);
  if (callback != nullptr) vantor::g_restCommonFunctionCallback = callback;
  // The id is known before the call starts, so its answer can never find
  // the table without its callback.
  uint32_t local = 0;
  uint32_t* id_out = fileIdOut != nullptr ? fileIdOut : &local;
  if (*id_out == 0) *id_out = core->fileClient()->NextFileId();
  if (callback != nullptr) {
    std::lock_guard<std::mutex> guard(vantor::g_restLock);
    vantor::g_restCallbacks[*id_out] = callback;
  }
  const int ret = core->fileClient()->AsynRestCommonFunction(id_out, method, bHttps, ip, port, id, token, url, content);
  if (ret != 0 && callback != nullptr) {
    std::lock_guard<std::mutex> guard(vantor::g_restLock);
    vantor::g_restCallbacks.erase(*id_out);
  }
  QUV_LOG(Level(ret), "ret=%d,fileIdOut=%u,method=%d,bHttps=%d,ip=%s,port=%d,id=%s,url=%s,content=%s,callback=%p\n",
          ret, ClientNo(fileIdOut), method, bHttps ? 1 : 0, Null(ip), port, Null(id), Null(url), Empty(content),
          reinterpret_cast<void*>(callback));
  return ret;
}
