// Server lookups: the login's access-system lookup and the older lookup on
// the company REST interface, with their body cipher.
#include <cjson/cJSON.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/Utility.h"
#include "http/FileClient.h"
#include "http/FileClientLog.h"
#include "http/FileClientRequests.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr int kBalanceKeys = 10;
constexpr int kEncryptedBodyBytes = 521;
constexpr int kDecryptedBodyBytes = 1024;

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }
const char* OrNull(const char* text) { return text != nullptr ? text : "NULL"; }

std::mutex& KeysLock() {
  static std::mutex lock;
  return lock;
}
std::vector<std::string>& Keys() {
  static std::vector<std::string> keys;
  return keys;
}
bool& KeysSet() {
  static bool set = false;
  return set;
}

// The TLS flags reported to the access system and the source external IP.
struct CoreView {
  int ctls = 0, ftls = 0, ltls = 0;
  bool access_tls = false;
  std::string src_ext_ip;
  std::string sdk_version;
};

CoreView ViewOf(const TFILEClient& client) {
  CoreView view;
  client.WithCore([&](ServiceCore* core) {
    view.ctls = core->connectorTls() ? 1 : 0;
    view.ftls = core->fileServerTls() ? 1 : 0;
    view.ltls = core->lvsServerTls() ? 1 : 0;
    view.access_tls = core->accessServerTls();
    view.src_ext_ip = core->srcExtIp();
    if (core->serviceManager() != nullptr) view.sdk_version = core->serviceManager()->sdkVersion();
  });
  return view;
}

// Encrypts `*body` with a key drawn from 1 to 9; the index, or -1 when the
// body stays plain.
int EncryptBody(const TFILEClient& client, std::string* body) {
  int index = 0;
  client.WithCore([&](ServiceCore* core) { index = core->parlix_core_randomPick(9); });
  if (index < 0 || index > 9) index = 0;
  const std::string key = TFILEClient::ServerBalanceKey(index);
  char out[kEncryptedBodyBytes] = {};
  if (ServiceCore::parlix_core_encrypt_base64(out, sizeof out, body->c_str(), key.c_str()) != 0) return -1;
  *body = out;
  return index;
}

// Decrypts an answer whose wob-random names the key; 0 or 171272.
// `login`: the failures go to the "Login" logger too (the synchronous
// lookup's steps do).
int DecryptAnswer(const char* random, std::string* body, bool login) {
  errno = 0;
  const long long value = random != nullptr ? std::strtoll(random, nullptr, 10) : 0;
  // Checked before it narrows: 4294967296 is no key 0.
  if (errno == ERANGE || value < 0 || value > 9) {
    FC_LOG_ERR("keyindex=%lld", value);
    if (login) QUV_CATEGORY_LOG("Login", spdlog::level::err, "keyindex={}", value);
    return kFileErrKey;
  }
  const int index = static_cast<int>(value);
  char out[kDecryptedBodyBytes] = {};
  if (ServiceCore::parlix_core_decrypt_base64(out, sizeof out, body->c_str(),
                                              TFILEClient::ServerBalanceKey(index).c_str()) != 0) {
    FC_LOG_ERR("parlix_core_decrypt_base64 err");
    if (login) QUV_CATEGORY_LOG("Login", spdlog::level::err, "parlix_core_decrypt_base64 err");
    return kFileErrKey;
  }
  *body = out;
  return 0;
}

// The answer's "statusCode", or 171253 when the body is not JSON.
int StatusOfBody(const std::string& body) {
  cJSON* root = cJSON_Parse(body.c_str());
  if (root == nullptr || !cJSON_IsObject(root)) {
    cJSON_Delete(root);
    return kFileErrJson;
  }
  const int ret = AnswerStatusCode(root);
  cJSON_Delete(root);
  return ret;
}

}  // namespace

void TFILEClient::SetServerBalanceKeys(const std::vector<std::string>& keys) {
  std::lock_guard<std::mutex> guard(KeysLock());
  Keys() = keys;
  KeysSet() = !keys.empty();
}

std::string TFILEClient::ServerBalanceKey(int index) {
  if (index < 0 || index >= kBalanceKeys) return {};
  {
    std::lock_guard<std::mutex> guard(KeysLock());
    if (KeysSet()) return static_cast<size_t>(index) < Keys().size() ? Keys()[index] : std::string();
  }
  const std::string name = "QUVSDK_BALANCE_KEY_" + std::to_string(index);
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? value : "";
}

int TFILEClient::synGetServerBalance(const char* host, int port, const char* app_id, const char* token,
                                     uint64_t ssoid, const char* user_name, const char* real_name, int device,
                                     bool encrypt) {
  FC_LOG_INFO("[network] ip=%s,port=%d,appId=%s,ssoid=%llu,userName=%s,bEncrypt=%d", OrNull(host), port,
              OrNull(app_id), static_cast<unsigned long long>(ssoid), OrNull(user_name), encrypt ? 1 : 0);
  QUV_CATEGORY_LOG("Login", spdlog::level::info, "[network] ip={},port={},appId={},ssoid={},userName={},bEncrypt={}",
                   OrNull(host), port, OrNull(app_id), ssoid, OrNull(user_name), encrypt ? 1 : 0);
  int ret = 0;
  std::string body;
  if (Empty(host) || Empty(app_id) || Empty(user_name)) {
    ret = kFileErrArgument;
  } else {
    std::string sig, authorization;
    MakeAccessSig(app_id, token != nullptr ? token : "", &sig, &authorization);
    const CoreView view = ViewOf(*this);
    const std::string target = "/Lumaroom/AppKey/" + EscapeRequestText(app_id) + "/AccessSystem/AppServer?sig=" + sig;
    const std::string host_value = HostValue(host, port);
    char text[2048];
    if (!view.src_ext_ip.empty()) {
      std::snprintf(text, sizeof text,
                    "{\"ssoId\": %llu, \"userName\":\"%s\",\"ctls\":%d,\"ftls\":%d,\"ltls\":%d, \"device\": %d, "
                    "\"realName\" : \"%s\",\"srcExtIp\":\"%s\"}",
                    static_cast<unsigned long long>(ssoid), JsonText(user_name).c_str(), view.ctls, view.ftls,
                    view.ltls, device, JsonText(real_name != nullptr ? real_name : "").c_str(),
                    JsonText(view.src_ext_ip).c_str());
    } else {
      std::snprintf(text, sizeof text,
                    "{\"ssoId\": %llu, \"userName\":\"%s\",\"ctls\":%d,\"ftls\":%d,\"ltls\":%d, \"device\": %d, "
                    "\"realName\" : \"%s\"}",
                    static_cast<unsigned long long>(ssoid), JsonText(user_name).c_str(), view.ctls, view.ftls,
                    view.ltls, device, JsonText(real_name != nullptr ? real_name : "").c_str());
    }
    std::string request_body = text;
    if (target.size() > kMaxUrlBytes || host_value.size() > kMaxHostBytes || request_body.size() > kMaxJsonBytes) {
      ret = kFileErrArgument;
    } else {
      int index = -1;
      if (encrypt) {
        index = EncryptBody(*this, &request_body);
        if (index < 0) {
          FC_LOG_ERR("parlix_core_encrypt_base64 err, not Encrypt.");
          QUV_CATEGORY_LOG("Login", spdlog::level::err, "parlix_core_encrypt_base64 err, not Encrypt.");
        }
      }
      THttpRequest request;
      request.SetMethod(THttpRequest::kPost);
      request.SetUrl(target.c_str());
      request.SetAccept("application/json");
      request.SetContentType("application/json;charset=UTF-8");
      request.SetHost(host_value.c_str());
      request.SetAuthorization(authorization.c_str());
      request.SetVersion(kWobVersion);
      if (index >= 0) request.SetRandom(std::to_string(index).c_str());
      request.SetContentData(request_body.c_str(), static_cast<int64_t>(request_body.size()));
      std::string bytes;
      if (request.Encode(&bytes) != 0) {
        FC_LOG_ERR("Get server balance encode error.");
        QUV_CATEGORY_LOG("Login", spdlog::level::err, "Get server balance encode error.");
        ret = kFileErrCompose;
      } else {
        FC_LOG_INFO("request=%s\n", MaskedRequest(bytes).c_str());
        QUV_CATEGORY_LOG("Login", spdlog::level::info, "request={}", MaskedRequest(bytes));
        THttpResponse response;
        ret = RestExchangeBytes(host, port, view.access_tls, bytes, &response);
        if (ret == kFileErrConnect) {
          FC_LOG_ERR("Get server balance, sync http setup error.");
          QUV_CATEGORY_LOG("Login", spdlog::level::err, "Get server balance, sync http setup error.");
        } else if (ret == 0 && response.GetStatusCode() != 200) {
          FC_LOG_ERR("response.GetStatusCode()=%d", response.GetStatusCode());
          QUV_CATEGORY_LOG("Login", spdlog::level::err, "response.GetStatusCode()={}", response.GetStatusCode());
          ret = kFileErrStatus;
        } else if (ret == 0) {
          const char* random = response.GetRandom();
          FC_LOG_INFO("wob-random=%s,ContentData()=%s", SafeCString(random), SafeCString(response.GetContentData()));
          QUV_CATEGORY_LOG("Login", spdlog::level::info, "wob-random={},ContentData()={}", SafeCString(random),
                           SafeCString(response.GetContentData()));
          if (response.GetContentData() == nullptr) {
            FC_LOG_ERR("Receive body is NULL");
            QUV_CATEGORY_LOG("Login", spdlog::level::err, "Receive body is NULL");
            ret = kFileErrNoBody;
          } else {
            body = response.GetContentData();
            if (random != nullptr && random[0] != '\0') ret = DecryptAnswer(random, &body, true);
            if (ret == 0) {
              ret = StatusOfBody(body);
              if (ret == kFileErrJson) {
                FC_LOG_ERR("Parse server balance json error");
                QUV_CATEGORY_LOG("Login", spdlog::level::err, "Parse server balance json error");
              }
            }
            if (ret == 0) {
              FC_LOG_INFO("ret=%d,ContentData()=%s", ret, body.c_str());
              QUV_CATEGORY_LOG("Login", spdlog::level::info, "ret={},ContentData()={}", ret, body);
              WithCore([&](ServiceCore* core) { ret = core->parlix_core_process_access_server_config(body.c_str(), 0); });
            }
          }
        }
      }
    }
  }
  QUV_CATEGORY_LOG("Login", ret == 0 ? spdlog::level::info : spdlog::level::err, "synGetServerBalance ret={},body={}",
                   ret, body);
  return ret;
}

int TFILEClient::AsynGetServerBalance(uint32_t* id, const char* host, int port, const char* company_id,
                                      const char* company_password, const char* app_id, const char* user_name,
                                      bool encrypt) {
  FC_LOG_INFO("fileIdOut=%u,ip=%s,port=%d,companyId=%s,companyPwd=%s,appId=%s,userName=%s,bEncrypt=%d",
              id != nullptr ? *id : 0u, SafeCString(host), port, SafeCString(company_id),
              Empty(company_password) ? "" : "***", SafeCString(app_id), SafeCString(user_name), encrypt ? 1 : 0);
  if (id == nullptr || Empty(host) || Empty(company_id) || Empty(company_password) || Empty(app_id) ||
      Empty(user_name)) {
    return kFileErrArgument;
  }
  MediaThreadInfo info;
  CopyText(info.media.fileUrl, host);
  info.media.msgType = port;
  CopyText(info.media.companyId, company_id);
  CopyText(info.media.companyPwd, company_password);
  CopyText(info.media.linkId, app_id);
  CopyText(info.media.receiver, user_name);
  info.media.mcmType = encrypt ? 1 : 0;
  return QueueOperation(id, std::move(info), &DoRestRequestProc, kRestServerBalance);
}

void TFILEClient::onAsynGetServerBalance(uint32_t fileId) {
  MediaThreadInfo info;
  if (MediaThreadInfoMapFind(fileId, &info) != 0) return;
  const MediaInfo& m = info.media;
  std::string sig, authorization;
  MakeAccessSig(m.companyId, m.companyPwd, &sig, &authorization);
  const CoreView view = ViewOf(*this);
  const std::string host = m.fileUrl;
  const int port = m.msgType;
  const std::string url = std::string(view.access_tls ? "https" : "http") + "://" + host + ":" +
                          std::to_string(port) + "/2016-08-15/Corp/" + EscapeRequestText(m.companyId) +
                          "/GetServerBalance?sig=" + sig;
  const std::string host_value = HostValue(host, port);
  char text[1024];
  std::snprintf(text, sizeof text, "{ \"appId\":\"%s\",\"userName\":\"%s\",\"ctls\":%d,\"ftls\":%d,\"ltls\":%d}",
                JsonText(m.linkId).c_str(), JsonText(m.receiver).c_str(), view.ctls, view.ftls, view.ltls);
  std::string request_body = text;
  int ret = 0;
  std::string body;
  if (url.size() > kMaxUrlBytes || host_value.size() > kMaxHostBytes || request_body.size() > kMaxJsonBytes) {
    ret = kFileErrArgument;
  } else {
    int index = -1;
    if (m.mcmType != 0) {
      index = EncryptBody(*this, &request_body);
      if (index < 0) FC_LOG_ERR("parlix_core_encrypt_base64 err,not Encrypt");
    }
    THttpRequest request;
    request.SetMethod(THttpRequest::kPost);
    request.SetUrl(url.c_str());
    request.SetAccept("application/json");
    request.SetContentType("application/json;charset=UTF-8");
    request.SetHost(host_value.c_str());
    request.SetAuthorization(authorization.c_str());
    request.SetVersion(view.sdk_version.c_str());
    if (index >= 0) request.SetRandom(std::to_string(index).c_str());
    request.SetContentData(request_body.c_str(), static_cast<int64_t>(request_body.size()));
    THttpResponse response;
    ret = RestExchange(host, port, view.access_tls, request, &response);
    if (ret == kFileErrClosed || ret == kFileErrTimeout) {
      FC_LOG_ERR("ret=%d,fileId=%u", ret, fileId);
    } else if (ret == 0 && response.GetStatusCode() != 200) {
      FC_LOG_ERR("response.GetStatusCode()=%d,msgId=%u", response.GetStatusCode(), fileId);
      ret = kFileErrStatus;
    } else if (ret == 0) {
      const char* random = response.GetRandom();
      FC_LOG_INFO("wob-random=%s,ContentData()=%s", SafeCString(random), SafeCString(response.GetContentData()));
      if (response.GetContentData() == nullptr) {
        ret = kFileErrNoBody;
      } else {
        body = response.GetContentData();
        if (random != nullptr && random[0] != '\0') ret = DecryptAnswer(random, &body, false);
        if (ret == 0) ret = StatusOfBody(body);
        if (ret == 0) {
          WithCore([&](ServiceCore* core) { ret = core->parlix_core_process_ondownload_serverJson(body.c_str(), 1); });
        }
      }
    }
  }
  FC_LOG_INFO("ret=%d,ContentData()=%s", ret, body.c_str());
  WithCore([&](ServiceCore* core) { core->parlix_core_server_json_done(fileId); });
}

}  // namespace vantor
