// The company REST calls: the device report, error descriptions and the
// generic signed call whose answer body goes back unchanged.
#include <cjson/cJSON.h>
#include <strings.h>

#include <cstdio>
#include <memory>
#include <string>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/Utility.h"
#include "http/FileClient.h"
#include "http/FileClientLog.h"
#include "http/FileClientReports.h"
#include "http/FileClientRequests.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

std::string Printed(cJSON* json) {
  char* text = cJSON_Print(json);
  std::string out = text != nullptr ? text : "";
  cJSON_free(text);
  return out;
}

// The JSON text with the device token's value shown as "***".
std::string MaskedDeviceJson(const std::string& json) {
  JsonPtr root(cJSON_Parse(json.c_str()));
  if (!root) return json;
  if (cJSON_GetObjectItemCaseSensitive(root.get(), "deviceToken") != nullptr) {
    cJSON_ReplaceItemInObjectCaseSensitive(root.get(), "deviceToken", cJSON_CreateString("***"));
  }
  return Printed(root.get());
}

// The file server's address, its TLS flag and scheme.
struct FileServer {
  std::string host;
  int port = 0;
  bool tls = false;
  const char* scheme() const { return tls ? "https" : "http"; }
};

FileServer FileServerOf(const TFILEClient& client) {
  FileServer server;
  server.host = client.serverHost();
  server.port = client.serverPort();
  server.tls = client.fileServerTls();
  return server;
}

}  // namespace

// --- the device report ---

int TFILEClient::AsynUploadUserDeviceDetail(uint32_t* id, const char* company_id, const char* company_password,
                                            const char* device_agent, const char* mac, const char* imsi,
                                            const char* phone, const char* device_token, int latitude,
                                            int longitude) {
  if (id == nullptr || Empty(company_id) || Empty(company_password)) return kFileErrArgument;
  std::string device_no, soft_version, app_id, user_name;
  int device_type = 0;
  WithCore([&](ServiceCore* core) {
    if (QuvserviceManage* manager = core->serviceManager()) {
      device_no = manager->loginDeviceNumber();
      device_type = manager->loginDeviceType();
      soft_version = manager->sdkVersion();
      app_id = manager->loginAppId();
      user_name = manager->loginUserName();
    }
  });
  JsonPtr root(cJSON_CreateObject());
  if (!root) {
    FC_LOG_ERR("%s,ret=%d\n", "AsynUploadUserDeviceDetail", kFileErrArgument);
    return kFileErrArgument;
  }
  auto add = [&](const char* name, const std::string& value) {
    cJSON_AddItemToObject(root.get(), name, cJSON_CreateString(value.c_str()));
  };
  add("deviceNo", device_no);
  add("deviceType", std::to_string(device_type));
  add("userAcc", app_id + "#" + user_name);
  add("softVersion", soft_version);
  if (!Empty(device_agent)) add("deviceAgent", device_agent);
  if (!Empty(mac)) add("macAddr", mac);
  if (!Empty(imsi)) add("imsi", imsi);
  if (!Empty(phone)) add("phoneNum", phone);
  if (!Empty(device_token)) add("deviceToken", device_token);
  add("latitude", std::to_string(latitude));
  add("longitude", std::to_string(longitude));
  const std::string json = Printed(root.get());
  FC_LOG_INFO("%s,reason=%d,jsonstr=%s\n", "AsynUploadUserDeviceDetail", 0, MaskedDeviceJson(json).c_str());
  MediaThreadInfo info;
  CopyText(info.media.companyId, company_id);
  CopyText(info.media.companyPwd, company_password);
  info.media.domain = json;
  info.media.flags |= kMediaFlagDomain;
  return QueueOperation(id, std::move(info), &DoRestRequestProc, kRestDeviceDetail);
}

void TFILEClient::onAsynUploadUserDeviceDetail(uint32_t fileId) {
  const FileServer server = FileServerOf(*this);
  FC_LOG_INFO("private upload device info, strServerIP=%s,serverPort=%d, isHttps=%d", server.host.c_str(),
              server.port, server.tls ? 1 : 0);
  MediaThreadInfo info;
  int ret = MediaThreadInfoMapFind(fileId, &info);
  std::string url, body;
  if (ret == 0) {
    url = std::string(server.scheme()) + "://" + server.host + ":" + std::to_string(server.port) +
          "/Stat/UserDeviceDetail";
    const std::string host_value = HostValue(server.host, server.port);
    if (url.size() > kMaxUrlBytes || host_value.size() > kMaxHostBytes) {
      ret = kFileErrArgument;
    } else {
      THttpRequest request;
      request.SetMethod(THttpRequest::kPost);
      request.SetUrl(url.c_str());
      request.SetAccept("application/json");
      request.SetContentType("application/json;charset=UTF-8");
      request.SetHost(host_value.c_str());
      request.SetContentData(info.media.domain.c_str(), static_cast<int64_t>(info.media.domain.size()));
      THttpResponse response;
      ret = RestExchange(server.host, server.port, server.tls, request, &response);
      // Only the answer is judged: a failed read counts as status 0.
      if (ret == kFileErrClosed || ret == kFileErrTimeout || ret == kFileErrReceive) ret = 0;
      if (ret == 0) {
        ret = JudgeJsonAnswer(response, fileId);
        if (ret == 0) ret = 200;
        body = response.GetContentData() != nullptr ? response.GetContentData() : "";
      }
    }
  }
  FC_LOG_INFO("%s,ret=%d,msgId=%u,json=%s,strUri=%s,ContentData()=%s", "onAsynUploadUserDeviceDetail", ret, fileId,
              MaskedDeviceJson(info.media.domain).c_str(), url.c_str(), body.c_str());
  ReportDeviceDetail(*this, fileId, ret);
}

// --- error descriptions ---

int TFILEClient::AsynGetErrorDescribe(uint32_t* serial, int code, const char* company_id, const char*) {
  FC_LOG_INFO("%s,errCodeIn=%d,companyId=%s", "AsynGetErrorDescribe", code, SafeCString(company_id));
  if (serial == nullptr || Empty(company_id)) return kFileErrArgument;
  ++describe_requests_;
  MediaThreadInfo info;
  info.media.msgType = code;
  CopyText(info.media.companyId, company_id);
  return QueueOperation(serial, std::move(info), &DoRestRequestProc, kRestErrorDescribe);
}

void TFILEClient::onAsynGetErrorDescribe(uint32_t fileId) {
  MediaThreadInfo info;
  if (MediaThreadInfoMapFind(fileId, &info) != 0) return;
  const int code = info.media.msgType;
  const FileServer server = FileServerOf(*this);
  const std::string url = std::string(server.scheme()) + "://" + server.host + ":" + std::to_string(server.port) +
                          "/2015-03-26/Corp/" + EscapeRequestText(info.media.companyId) + "/IM/GetErrorDescribe";
  const std::string host_value = HostValue(server.host, server.port);
  char text[64];
  std::snprintf(text, sizeof text, "{ \"errorCode\":[%d]}", code);
  int ret = 0;
  std::string body;
  if (url.size() > kMaxUrlBytes || host_value.size() > kMaxHostBytes) {
    ret = kFileErrArgument;
  } else {
    THttpRequest request;
    request.SetMethod(THttpRequest::kPost);
    request.SetUrl(url.c_str());
    request.SetAccept("application/json");
    request.SetContentType("application/json;charset=UTF-8");
    request.SetHost(host_value.c_str());
    request.SetContentData(text, -1);
    THttpResponse response;
    ret = RestExchange(server.host, server.port, server.tls, request, &response);
    if (ret == 0) {
      body = response.GetContentData() != nullptr ? response.GetContentData() : "";
      JsonPtr root(response.GetStatusCode() == 200 ? cJSON_Parse(body.c_str()) : nullptr);
      if (response.GetStatusCode() != 200) {
        FC_LOG_ERR("response.GetStatusCode()=%d,msgId=%u", response.GetStatusCode(), fileId);
        ret = kFileErrStatus;
      } else if (!root || !cJSON_IsObject(root.get())) {
        ret = kFileErrJson;
      } else {
        const int reason = AnswerStatusCode(root.get());
        const cJSON* result = FindAnswerMember(root.get(), "result");
        if (result == nullptr) {
          ReportErrorDescribe(*this, fileId, reason, code, "");
        } else {
          const cJSON* entry = nullptr;
          cJSON_ArrayForEach(entry, result) {
            if (AnswerMemberNumber(entry, "code") != code || FindAnswerMember(entry, "describe") == nullptr) continue;
            const std::string describe = AnswerMemberText(entry, "describe");
            if (strcasecmp(describe.c_str(), "560117") == 0) {
              ReportErrorDescribe(*this, fileId, 560117, code, "");
            } else {
              ReportErrorDescribe(*this, fileId, reason, code, describe.c_str());
            }
          }
        }
        ret = reason;
      }
    }
  }
  FC_LOG_INFO("%s,ret=%d,ContentData()=%s", "onAsynGetErrorDescribe", ret, body.c_str());
}

// --- the generic signed call ---

void TFILEClient::onAsynRestCommonFunction(uint32_t fileId) {
  MediaThreadInfo info;
  int ret = MediaThreadInfoMapFind(fileId, &info);
  std::string body;
  if (ret == 0) {
    const MediaInfo& m = info.media;
    std::string sig, authorization;
    MakeRestSig(m.companyId, m.companyPwd, &sig, &authorization);
    const bool tls = m.mcmType != 0;
    const std::string host = m.fileName;
    const int port = m.msgType;
    const std::string url = std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(port) +
                            m.fileUrl + "?sig=" + sig;
    const std::string host_value = HostValue(host, port);
    if (url.size() > kMaxUrlBytes || host_value.size() > kMaxHostBytes) {
      ret = kFileErrArgument;
    } else {
      THttpRequest request;
      request.SetMethod(m.intParam2);
      request.SetUrl(url.c_str());
      request.SetAccept("application/json");
      request.SetContentType("application/json;charset=UTF-8");
      request.SetHost(host_value.c_str());
      request.SetAuthorization(authorization.c_str());
      request.SetContentData(m.domain.c_str(), static_cast<int64_t>(m.domain.size()));
      THttpResponse response;
      ret = RestExchange(host, port, tls, request, &response);
      if (ret == kFileErrClosed || ret == kFileErrTimeout) {
        FC_LOG_ERR("ret=%d,fileId=%u", ret, fileId);
      } else if (ret == 0 && response.GetStatusCode() != 200) {
        FC_LOG_ERR("response.GetStatusCode()=%d,msgId=%u", response.GetStatusCode(), fileId);
        ret = kFileErrStatus;
      } else if (ret == 0) {
        FC_LOG_INFO("ContentData=%s", SafeCString(response.GetContentData()));
        if (response.GetContentData() == nullptr) {
          ret = kFileErrNoBody;
        } else {
          body = response.GetContentData();
          JsonPtr root(cJSON_Parse(body.c_str()));
          if (!root || !cJSON_IsObject(root.get())) {
            ret = kFileErrJson;
          } else {
            ret = AnswerStatusCode(root.get());
          }
        }
      }
    }
  }
  FC_LOG_INFO("ret=%d", ret);
  ReportRestCommon(*this, fileId, ret, &info, body.c_str());
}

}  // namespace vantor
