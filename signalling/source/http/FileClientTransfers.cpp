// Queueing of the file-server operations (argument checks, the record, the
// worker thread) and the worker procedures that run their bodies.
#include <cstdio>
#include <cstring>
#include <string>

#include "Utility/common/Base64.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "http/FileClient.h"
#include "http/FileClientLog.h"

namespace vantor {
namespace {

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// Secrets show in the argument log as "***" when given.
const char* Masked(const char* text) { return Empty(text) ? "" : "***"; }

// Owns a worker's parameter for the length of its procedure.
struct ParamGuard {
  explicit ParamGuard(void* param) : param(static_cast<TransferThreadParam*>(param)) {}
  ~ParamGuard() { delete param; }
  TransferThreadParam* param;
};

}  // namespace

// --- queueing calls ---

int TFILEClient::AsynUploadFile(uint32_t* id, const char* url, const char* uuid, const char* company_id,
                                const char* company_password, const char* upload_name, const char* display_name,
                                const char* receiver, const char* user_data, int type, uint64_t offset,
                                int mcm_type, bool anonymity, const char* link_id, int rotate,
                                const char* offset_json, const char* ext_opts, const char* os_unity_account) {
  FC_LOG_INFO("fileIdOut=%u,fileUrl=%s,uuid=%s,companyId=%s,companyPwd=%s,fileName=%s,originalFileName=%s,"
              "receiver=%s,msgType=%d,offset=%llu,mcmType=%d,linkId=%s,isAnonymity=%d,rotate=%d",
              id != nullptr ? *id : 0u, SafeCString(url), SafeCString(uuid), SafeCString(company_id),
              Masked(company_password), SafeCString(upload_name), SafeCString(display_name), SafeCString(receiver),
              type, static_cast<unsigned long long>(offset), mcm_type, SafeCString(link_id), anonymity ? 1 : 0,
              rotate);
  if (id == nullptr || mcm_type < 1 || mcm_type > 3 || Empty(uuid) || Empty(company_id) ||
      Empty(company_password) || Empty(upload_name) || Empty(display_name) || Empty(receiver) || Empty(link_id)) {
    return kFileErrArgument;
  }
  MediaThreadInfo info;
  MediaInfo& m = info.media;
  CopyText(m.fileUrl, url);
  CopyText(m.uuid, uuid);
  CopyText(m.companyId, company_id);
  CopyText(m.companyPwd, company_password);
  CopyText(m.fileName, upload_name);
  CopyText(m.originalFileName, display_name);
  CopyText(m.receiver, receiver);
  CopyText(m.linkId, link_id);
  CopyText(m.osUAcc, os_unity_account);
  m.msgType = type;
  m.offset = offset;
  m.mcmType = mcm_type;
  m.isAnonymity = anonymity ? 1 : 0;
  m.rotate = rotate;
  if (!Empty(user_data)) {
    m.domain = user_data;
    m.flags |= kMediaFlagDomain;
  }
  if (!Empty(ext_opts)) {
    m.extOpts = Base64Text(ext_opts);
    m.flags |= kMediaFlagExtOpts;
  }
  // Only a state that names its server token can resume.
  if (!Empty(offset_json) && std::strstr(offset_json, "serverToken") != nullptr) {
    m.offsetJson = offset_json;
    m.flags |= kMediaFlagOffsetJson;
  }
  return QueueOperation(id, std::move(info), &DoSendMeiaToFileServerProc, 0);
}

int TFILEClient::AsynDownloadFile(uint32_t* id, const char* url, const char* token, const char* file_name,
                                  uint64_t offset, int type) {
  FC_LOG_INFO("fileIdOut=%u,fileUrl=%s,fileName=%s,offset=%llu,msgType=%d", id != nullptr ? *id : 0u,
              SafeCString(url), SafeCString(file_name), static_cast<unsigned long long>(offset), type);
  if (id == nullptr || Empty(url) || Empty(file_name)) return kFileErrArgument;
  MediaThreadInfo info;
  CopyText(info.media.fileUrl, url);
  CopyText(info.media.uuid, token);
  CopyText(info.media.fileName, file_name);
  info.media.offset = offset;
  info.media.msgType = type;
  const int ret = QueueOperation(id, std::move(info), &DoDownMeiaFromFileServerProc, 0);
  if (ret != 0) FC_LOG_ERR("MediaThreadInfoMapInsert,fileIdOut=%u,ret=%d", *id, ret);
  return ret;
}

namespace {

// A VTM upload's callback URL travels in the record's domain text.
void SetCallbackUrl(MediaInfo* media, const char* callback_url) {
  if (callback_url == nullptr || callback_url[0] == '\0') return;
  media->domain = callback_url;
  media->flags |= kMediaFlagDomain;
}

}  // namespace

int TFILEClient::AsynUploadVTMFile(uint32_t* id, const char* company_id, const char* company_password,
                                   const char* file_name, const char* callback_url) {
  FC_LOG_INFO("fileIdOut=%u,companyId=%s,companyPwd=%s,fileName=%s,callbackUrl=%s", id != nullptr ? *id : 0u,
              SafeCString(company_id), Masked(company_password), SafeCString(file_name), SafeCString(callback_url));
  if (id == nullptr || Empty(company_id) || Empty(company_password) || Empty(file_name)) return kFileErrArgument;
  MediaThreadInfo info;
  CopyText(info.media.companyId, company_id);
  CopyText(info.media.companyPwd, company_password);
  CopyText(info.media.fileName, file_name);
  SetCallbackUrl(&info.media, callback_url);
  return QueueOperation(id, std::move(info), &DoRestRequestProc, kRestVtmFile);
}

int TFILEClient::AsynUploadVTMBuf(uint32_t* id, const char* company_id, const char* company_password,
                                  const char* file_name, const unsigned char* buffer, uint32_t size,
                                  const char* callback_url) {
  FC_LOG_INFO("fileIdOut=%u,companyId=%s,companyPwd=%s,fileName=%s,size=%u,callbackUrl=%s", id != nullptr ? *id : 0u,
              SafeCString(company_id), Masked(company_password), SafeCString(file_name), size,
              SafeCString(callback_url));
  if (id == nullptr || Empty(company_id) || Empty(company_password) || Empty(file_name) || buffer == nullptr) {
    return kFileErrArgument;
  }
  MediaThreadInfo info;
  CopyText(info.media.companyId, company_id);
  CopyText(info.media.companyPwd, company_password);
  CopyText(info.media.fileName, file_name);
  SetCallbackUrl(&info.media, callback_url);
  try {
    info.media.buf = std::make_shared<const std::string>(reinterpret_cast<const char*>(buffer), size);
  } catch (const std::bad_alloc&) {
    return kFileErrArgument;
  }
  info.media.intParam1 = static_cast<int32_t>(size);
  if (GetTraceLogLevel() >= kTraceDebug) {
    std::string hex;
    hex.reserve(static_cast<size_t>(size) * 3);
    char cell[4];
    for (uint32_t i = 0; i < size; ++i) {
      std::snprintf(cell, sizeof cell, "%02x ", buffer[i]);
      hex += cell;
    }
    FC_LOG_DEBUG("%s", hex.c_str());
  }
  return QueueOperation(id, std::move(info), &DoRestRequestProc, kRestVtmBuf);
}

int TFILEClient::AsynRestCommonFunction(uint32_t* id, int method, bool https, const char* ip, int port,
                                        const char* rest_id, const char* token, const char* url,
                                        const char* content) {
  FC_LOG_INFO("fileIdOut=%u,method=%d,bHttps=%d,ip=%s,port=%d,id=%s,token=%s,url=%s,content=%s",
              id != nullptr ? *id : 0u, method, https ? 1 : 0, SafeCString(ip), port, SafeCString(rest_id),
              Masked(token), SafeCString(url), SafeCString(content));
  if (id == nullptr || Empty(ip) || Empty(rest_id) || Empty(token) || Empty(url) || Empty(content)) {
    return kFileErrArgument;
  }
  MediaThreadInfo info;
  MediaInfo& m = info.media;
  m.mcmType = https ? 1 : 0;
  m.msgType = port;
  m.intParam2 = method;
  CopyText(m.fileUrl, url);
  CopyText(m.companyId, rest_id);
  CopyText(m.companyPwd, token);
  CopyText(m.fileName, ip);
  m.domain = content;
  return QueueOperation(id, std::move(info), &DoRestRequestProc, kRestCommon);
}

// --- worker procedures ---

unsigned DoSendMeiaToFileServerProc(void* param) {
  if (param == nullptr) return 0;
  ParamGuard guard(param);
  TFILEClient* client = guard.param->client;
  const uint32_t fileId = guard.param->fileId;
  if (g_pTFILEClient.load() == nullptr) {
    FC_LOG_ERR("g_pTFILEClient is NULL");
    return 0;
  }
  MediaThreadInfo info;
  if (client->MediaThreadInfoMapFind(fileId, &info) != 0) return 0;
  if (info.processStatus == 1) {
    switch (info.media.msgType) {
      case 1: case 2: case 3: case 4: case 8:
        client->onAsynUploadInteractiveFile(fileId);
        break;
      case 15:
        client->onAsynUploadBigFile(fileId);
        break;
      default:
        client->onAsynUploadFile(fileId);
        break;
    }
  }
  client->MediaThreadInfoMapErase(fileId);
  return 0;
}

unsigned DoDownMeiaFromFileServerProc(void* param) {
  if (param == nullptr) return 0;
  ParamGuard guard(param);
  TFILEClient* client = guard.param->client;
  const uint32_t fileId = guard.param->fileId;
  FC_LOG_INFO("param is %s", "true");
  if (g_pTFILEClient.load() == nullptr) {
    FC_LOG_ERR("g_pTFILEClient is NULL");
    return 0;
  }
  FC_LOG_INFO("fileId=%u", fileId);
  MediaThreadInfo info;
  const int found = client->MediaThreadInfoMapFind(fileId, &info);
  if (found != 0) {
    FC_LOG_ERR("MediaThreadInfoMapFind ret=%d,fileId=%u", found, fileId);
    return 0;
  }
  FC_LOG_INFO("fileId=%u,processStatus=%d", fileId, info.processStatus);
  if (info.processStatus != 1) {
    client->MediaThreadInfoMapErase(fileId);
    return 0;
  }
  switch (info.media.msgType) {
    case 1: case 2: case 3: case 4: case 8:
      client->onAsynDownloadInteractiveFile(fileId);
      break;
    default:
      client->onAsynDownloadFile(fileId);
      break;
  }
  client->MediaThreadInfoMapErase(fileId);
  return 0;
}

unsigned DoRestRequestProc(void* param) {
  if (param == nullptr) return 0;
  ParamGuard guard(param);
  TFILEClient* client = guard.param->client;
  const uint32_t fileId = guard.param->fileId;
  switch (guard.param->restKind) {
    case kRestDeviceDetail: client->onAsynUploadUserDeviceDetail(fileId); break;
    case kRestErrorDescribe: client->onAsynGetErrorDescribe(fileId); break;
    case kRestVtmFile: client->onAsynUploadVTMFile(fileId); break;
    case kRestVtmBuf: client->onAsynUploadVTMBuf(fileId); break;
    case kRestServerBalance: client->onAsynGetServerBalance(fileId); break;
    case kRestCommon: client->onAsynRestCommonFunction(fileId); break;
    default: break;
  }
  client->MediaThreadInfoMapErase(fileId);
  return 0;
}

unsigned DoUploadLogFileProc(void* param) {
  if (param == nullptr) return 0;
  ParamGuard guard(param);
  guard.param->client->onAsynUploadLogFile(guard.param->fileId);
  guard.param->client->MediaThreadInfoMapErase(guard.param->fileId);
  return 0;
}

unsigned DoDownConfigFileProc(void* param) {
  if (param == nullptr) return 0;
  ParamGuard guard(param);
  guard.param->client->onAsynDownloadConfigFile(guard.param->fileId);
  guard.param->client->MediaThreadInfoMapErase(guard.param->fileId);
  return 0;
}

}  // namespace vantor
