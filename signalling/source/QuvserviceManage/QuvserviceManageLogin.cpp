// Login, relogin and logout of the service manager. The token and the
// simple-login token never reach a log line.
#include <json/json.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <strings.h>

#include "ProtobufCoder.h"
#include "Quvprotobuf/MessageFraming.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "base/MsgLite.pb.h"
#include "login/Logout.pb.h"
#include "login/UserAuth.pb.h"
#include "login/UserAuthResp.pb.h"
#include "pulvar/PulvarHelper.h"

namespace vantor {
namespace {

constexpr int32_t kLoginProtoType = 20;
constexpr int32_t kLogoutProtoType = 21;
constexpr int kErrTokenRefused = 100018;
constexpr int kErrLoginPending = 171143;
constexpr int kErrSignature = 171133;
constexpr int kErrKickedOff = 171148;

std::string Cut(const char* text, size_t width) {
  if (text == nullptr) return std::string();
  return std::string(text, strnlen(text, width));
}

const char* OrNull(const char* text) { return text != nullptr ? text : "NULL"; }

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

bool SameIgnoringCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string EncodeEnvelope(const MsgLiteInner& envelope, int* result) {
  TProtobufCoder coder;
  *result = coder.EncodeMessage(&envelope);
  if (*result != 0) return std::string();
  return std::string(coder.data(), coder.size());
}

// Keeps the keys in the order they were added, which the application's
// parsers of this text have always seen.
class OrderedJson {
 public:
  void Number(const char* key, uint64_t value) { Add(key, std::to_string(value)); }
  void Text(const char* key, const std::string& value) { Add(key, Json::valueToQuotedString(value.c_str())); }
  std::string str() const { return "{" + body_ + "}"; }

 private:
  void Add(const char* key, const std::string& value) {
    if (!body_.empty()) body_ += ",";
    body_ += Json::valueToQuotedString(key) + ":" + value;
  }
  std::string body_;
};

}  // namespace

std::string QuvserviceManage::simplyLoginToken() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return m_simplyLoginToken;
}

std::string QuvserviceManage::loginAppId() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return login_.appId;
}

std::string QuvserviceManage::loginDeviceNumber() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return login_.imei;
}

int QuvserviceManage::loginDeviceType() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return login_.device;
}

void QuvserviceManage::clearSimplyLoginToken() {
  std::lock_guard<std::mutex> guard(login_lock_);
  m_simplyLoginToken.clear();
}

void QuvserviceManage::FillLoginMessage(const LoginParams& p, int auth_type, int network_type, void* out) {
  auto& message = *static_cast<auth::UserAuthInner*>(out);
  message.set_authtype(static_cast<uint32_t>(auth_type));
  message.set_userid(static_cast<int64_t>(account_number_.load()));
  if (auth_type != 2) {
    message.set_imei(p.imei);
    message.set_sdkversion(sdkVersion());
    message.set_appid(p.appId);
    message.set_device(static_cast<uint32_t>(p.device));
    message.set_username(p.userName);
    message.set_mode(static_cast<uint32_t>(login_mode_.load()));
    message.set_role(p.role);
    if (!p.bundleId.empty()) message.set_bundleid(p.bundleId);
  }
  if (!p.language.empty()) message.set_language(p.language);
  if (!p.subDevice.empty()) message.set_subdevice(p.subDevice);
  message.set_networktype(static_cast<uint32_t>(network_type == 0 ? 6 : network_type));
}

int QuvserviceManage::QueueLogin(uint32_t serial, const std::string& body, const std::string& envelope_token) {
  MsgLiteInner envelope;
  envelope.set_prototype(kLoginProtoType);
  envelope.set_protodata(body);
  envelope.set_protoclientno(serial);
  if (!envelope_token.empty()) envelope.set_token(envelope_token);
  int result = 0;
  const std::string frame = EncodeEnvelope(envelope, &result);
  if (result != 0) {
    QUV_LOG_ERR("Encode protobuf error");
    return ERR_SRVMGR_ENCODE;
  }
  auto request = std::make_shared<ReqMessage>();
  request->frameData = frame;
  request->clientNo = static_cast<int32_t>(serial);
  request->protoType = kLoginProtoType;
  // Ahead of what waits: requests queued while the connection was down go
  // out authenticated, after the login.
  PutReqMessage(std::move(request));
  return 0;
}

int QuvserviceManage::Asynlogin(uint32_t* clientno, uint64_t ssoid, const char* user_name, const char* real_name,
                                const char* token, const char* app_id, int auth_type, int device, bool save,
                                const char* imei, int network_type, int mode, const char* timestamp,
                                const char* local_app, const char* local_lang, const char* sub_device,
                                const char* atm_id, const char*, uint32_t role) {
  QUV_LOG_INFO("clientno=%u,ssoid=%" PRIu64 ",userName=%s,appId=%s,authType=%d,device=%d,save=%d,imei=%s,"
               "networkType=%d,mode=%d,role=%u,timestamp=%s,localApp=%s,atmId=%s",
               clientno != nullptr ? *clientno : 0u, ssoid, OrNull(user_name), OrNull(app_id), auth_type, device,
               save ? 1 : 0, OrNull(imei), network_type, mode, role, OrNull(timestamp), OrNull(local_app),
               OrNull(atm_id));
  if (user_name == nullptr || token == nullptr || app_id == nullptr || imei == nullptr || real_name == nullptr) {
    QUV_LOG_ERR("Username or token or appid or imei or realName is NULL.");
    return ERR_SRVMGR_MISSING_TEXT;
  }
  if (Empty(user_name) || Empty(token) || Empty(app_id) || Empty(imei)) {
    QUV_LOG_ERR("Username or token or appid or imei or realName is unavailable.");
    return ERR_SRVMGR_MISSING_TEXT;
  }
  if (mode == kModePassword) {
    int logins = 0;
    const int pending = getAckWaitCount(kLoginProtoType, &logins);
    if (pending > 0 && logins > 0) {
      QUV_LOG_ERR("Socket is receiving, don't login again.");
      return kErrLoginPending;
    }
  }
  {
    std::unique_lock<std::mutex> guard(login_lock_);
    const bool changed = !SameIgnoringCase(login_.userName, Cut(user_name, 127)) ||
                         !SameIgnoringCase(login_.appId, Cut(app_id, 32));
    guard.unlock();
    if (changed) {
      QUV_LOG_INFO("[network] Tcp Socket Reset");
      QUV_LOG_INFO("Login with current username and appid, reset tcp socket at first.");
      core_->CloseConnection();
    }
  }
  if (save) {
    QUV_LOG_INFO("Save parameters.");
    std::lock_guard<std::mutex> guard(login_lock_);
    login_.userName = Cut(user_name, 127);
    login_.token = Cut(token, 127);
    login_.timestamp = Cut(timestamp, 15);
    login_.appId = Cut(app_id, 32);
    login_.bundleId = Cut(local_app, 127);
    login_.imei = imei;
    login_.language = Cut(local_lang, 9);
    login_.subDevice = Cut(sub_device, 127);
    login_.atmId = atm_id != nullptr ? atm_id : "";
    login_.device = device;
    login_.authType = auth_type;
    login_.role = role;
    login_mode_ = mode;
  }
  uint32_t local = 0;
  uint32_t* serial = clientno != nullptr ? clientno : &local;
  if (*serial == 0) *serial = static_cast<uint32_t>(getTCPmsgId());

  QUV_LOG_INFO("Start get server balance.");
  const int balance = core_->SynGetServerBalance(app_id, token, ssoid, user_name, real_name, device);
  if (balance != 0) {
    QUV_LOG_ERR("[network] onSynGetServerBalance,ret=%d", balance);
    QUV_CATEGORY_LOG("Login", spdlog::level::err, "osSynGetServerBalance, ret={}", balance);
    return balance;
  }
  core_->SetCallUser(account_number_, user_name);
  setLoginUserName(Cut(user_name, 127));  // the group requests name the sender by it
  core_->ConnectLoginServer(serviceAddress(), servicePort());
  pulvarsdk::PulvarHelper::SetConnector(serviceAddress() + ":" + std::to_string(servicePort()));

  LoginParams params;
  {
    std::lock_guard<std::mutex> guard(login_lock_);
    params = login_;
  }
  if (!save) {
    params.userName = Cut(user_name, 127);
    params.token = Cut(token, 127);
    params.timestamp = Cut(timestamp, 15);
    params.appId = Cut(app_id, 32);
    params.imei = imei;
    params.device = device;
    params.authType = auth_type;
    params.role = role;
  }
  auth::UserAuthInner message;
  FillLoginMessage(params, auth_type, network_type, &message);
  if (auth_type == 1) {
    QUV_LOG_INFO("Auth type is complete auth");
    std::string stamp, signature;
    if (makeLoginSignature(params.userName.c_str(), params.token.c_str(), params.appId.c_str(), &stamp,
                           &signature) != 0) {
      QUV_LOG_ERR("Get md5 error.");
      return kErrSignature;
    }
    message.set_timestamp(stamp);
    message.set_sig(signature);
  } else if (auth_type == 3 || auth_type == 5) {
    QUV_LOG_INFO("Auth type is password");
    message.set_password(params.token);
  } else if (auth_type == 4) {
    QUV_LOG_INFO("Auth type is md5");
    if (!params.timestamp.empty()) message.set_timestamp(params.timestamp);
    message.set_sig(params.token);
    message.set_authtype(1);
  }
  QUV_LOG_INFO("[network] Asynlogin,userName=%s,appId=%s,device=%d,imei=%s,networkType=%d,mode=%d, role=%u, "
               "atmId=%s,sdkVersion=%s,language=%s,bundleid=%s,subdevice=%s",
               params.userName.c_str(), params.appId.c_str(), params.device, params.imei.c_str(), network_type,
               login_mode_.load(), params.role, params.atmId.c_str(), sdkVersion().c_str(), params.language.c_str(),
               params.bundleId.c_str(), params.subDevice.c_str());
  const int ret = QueueLogin(*serial, proto::EncodeDelimited(message), std::string());
  if (ret != 0) return ret;
  QUV_LOG_INFO("[network] Asynlogin,protoclientno=%u, prototype=%d,authType=%d,mode=%d", *serial, kLoginProtoType,
               auth_type, login_mode_.load());
  QUV_CATEGORY_LOG("Login", spdlog::level::info, "Start asynlogin, clientno=({}), protoType=({}), authType=({}), mode=({})",
                   *serial, kLoginProtoType, auth_type, login_mode_.load());
  return 0;
}

int QuvserviceManage::AsynRelogin(uint32_t* clientno, int network_type) {
  uint32_t local = 0;
  uint32_t* serial = clientno != nullptr ? clientno : &local;
  QUV_LOG_INFO("[network] clientno=%u,networkType=%d", *serial, network_type);
  if (*serial == 0) *serial = static_cast<uint32_t>(getTCPmsgId());
  LoginParams params;
  std::string token;
  {
    std::lock_guard<std::mutex> guard(login_lock_);
    params = login_;
    token = m_simplyLoginToken;
  }
  int auth_type = 2;
  if (token.empty()) {
    QUV_LOG_INFO("[network] clientno=%u,networkType=%d, complete login", *serial, network_type);
    auth_type = params.authType;
    login_mode_ = kModePassword;
  } else {
    QUV_LOG_INFO("[network] clientno=%u,networkType=%d, simply login", *serial, network_type);
  }
  auth::UserAuthInner message;
  FillLoginMessage(params, auth_type, network_type, &message);
  if (auth_type == 1) {
    std::string stamp, signature;
    if (makeLoginSignature(params.userName.c_str(), params.token.c_str(), params.appId.c_str(), &stamp,
                           &signature) != 0) {
      return kErrSignature;
    }
    message.set_timestamp(stamp);
    message.set_sig(signature);
  } else if (auth_type == 3 || auth_type == 5) {
    message.set_password(params.token);
  } else if (auth_type == 4) {
    if (!params.timestamp.empty()) message.set_timestamp(params.timestamp);
    message.set_sig(params.token);
    message.set_authtype(1);
  }
  const int ret = QueueLogin(*serial, proto::EncodeDelimited(message), auth_type == 2 ? token : std::string());
  if (ret != 0) return ret;
  QUV_LOG_INFO("[network] AsynRelogin,protoclientno=%u,prototype=%d,authtype=%d, m_mode=%d", *serial,
               kLoginProtoType, auth_type, login_mode_.load());
  return 0;
}

void QuvserviceManage::setonRelogin(uint32_t clientno, int reason) {
  QUV_LOG_INFO("[network] clientno=%u,err=%d", clientno, reason);
  MsgLiteInner envelope;
  envelope.set_prototype(kLoginProtoType);
  if (clientno != 0) envelope.set_protoclientno(clientno);
  envelope.set_protoerrorcode(static_cast<uint32_t>(reason));
  int result = 0;
  auto item = std::make_shared<ReqMessage>();
  item->frameData = EncodeEnvelope(envelope, &result);
  if (result != 0) return;
  item->clientNo = static_cast<int32_t>(clientno);
  item->protoType = kLoginProtoType;
  PutResMessage(std::move(item));
}

void QuvserviceManage::setonReloginConnector(uint32_t clientno, int code, int auth_state) {
  QUV_LOG_INFO("[network] setonReloginConnector,errcode=%d,protoclientno=%u,authstatetmp=%d", code, clientno,
               auth_state);
  core_->registrationStateChanged(clientno, code, auth_state, "");
}

void QuvserviceManage::onAsynlogin(const MsgLiteInner& envelope) {
  const int code = static_cast<int>(envelope.protoerrorcode());
  const uint32_t serial = envelope.protoclientno();
  QUV_LOG_INFO("[network] errcode=%d,protoclientno=%u", code, serial);
  QUV_CATEGORY_LOG("Login", spdlog::level::info, "onAsynlogin, errorcode=({}), clientno=({})", code, serial);
  int auth_state = 0;
  std::string json;
  if (code == 200) {
    auth::UserAuthRespInner answer;
    const std::string& data = envelope.protodata();
    if (TProtobufCoder::DecodeMessage(&answer, data.data(), static_cast<int>(data.size())) != 0) {
      QUV_LOG_ERR("Decode protobuf error");
      core_->registrationStateChanged(serial, ERR_SRVMGR_ENCODE, 0, "");
      return;
    }
    OrderedJson out;
    if (login_mode_ == kModePassword) {
      if (answer.has_linkid()) {
        login_mode_ = kModePasswordWithToken;
      } else {
        QUV_LOG_INFO("[network] no simple auth token after login, protoclientno=%u", serial);
      }
    }
    if (answer.has_authstate()) out.Number("authState", answer.authstate());
    if (answer.has_kickofftext()) out.Text("kickoffText", answer.kickofftext());
    if (answer.has_connectorid()) out.Text("connectorId", answer.connectorid());
    if (answer.has_version()) out.Number("version", answer.version());
    if (answer.has_collect()) out.Number("collect", answer.collect());
    if (answer.has_apple()) out.Number("apple", answer.apple());
    if (answer.has_pversion()) out.Number("pversion", answer.pversion());
    if (answer.has_softversion()) out.Text("softVersion", answer.softversion());
    if (answer.has_updatemode()) out.Number("updateMode", answer.updatemode());
    if (answer.has_updatedesc()) out.Text("updatedesc", answer.updatedesc());
    if (answer.has_historyver()) out.Number("historyver", answer.historyver());
    if (answer.has_offlinecall()) out.Number("offlinecall", answer.offlinecall());
    if (answer.has_redpackettoken()) out.Text("redPacketToken", answer.redpackettoken());
    if (answer.has_timestamp()) out.Number("timestamp", answer.timestamp());
    if (answer.has_linkid()) {
      out.Text("linkid", answer.linkid());
      std::lock_guard<std::mutex> guard(login_lock_);
      m_simplyLoginToken = answer.linkid();
    }
    auth_state = static_cast<int>(answer.authstate());
    if (answer.has_transferpolicy()) {
      const auth::TransferPolicy& policy = answer.transferpolicy();
      auth_state = 2;
      if (policy.transfertype() == 1) {
        auth_state = 3;
      } else if (policy.transfertype() == 3) {
        auth_state = 3;
        login_mode_ = kModePassword;
        core_->SetPasswordConnectorBudget(0);
      }
      for (const auth::ServerAddr& addr : policy.serveraddr()) {
        if (addr.ip().empty()) continue;
        core_->ChangeAuthIp(addr.ip(), static_cast<int>(addr.port()), addr.has_type() ? static_cast<int>(addr.type()) : 1);
      }
      core_->RewriteServerXml();
    }
    if (answer.has_ipspeedtestpolicy()) {
      const auth::IpSpeedTestPolicy& policy = answer.ipspeedtestpolicy();
      const int upload = policy.has_uploadpolicy() ? static_cast<int>(policy.uploadpolicy()) : 2;
      const int count = policy.has_count() ? static_cast<int>(policy.count()) : 10;
      const int timeout = policy.has_timeout() ? static_cast<int>(policy.timeout()) : -1;
      const int interval = policy.has_sendintervals() ? static_cast<int>(policy.sendintervals()) : 1000;
      if (policy.serveraddr_size() == 0) {
        core_->PingServer(1, upload, policy.clientip(), std::string(), 0, 1, count, timeout, interval);
      } else {
        for (const auth::ServerAddr& addr : policy.serveraddr()) {
          if (addr.ip().empty()) continue;
          core_->PingServer(2, upload, policy.clientip(), addr.ip(), static_cast<int>(addr.port()), 1, count, timeout,
                            interval);
        }
      }
    }
    if (answer.has_loguploadpolicy()) {
      const auth::LogUploadPolicy& policy = answer.loguploadpolicy();
      auto value = [](bool has, uint32_t v, bool zero_absent) {
        return !has || (zero_absent && v == 0) ? -1 : static_cast<int>(v);
      };
      const int enable = value(policy.has_nenablelog(), policy.nenablelog(), false);
      const int log_policy = value(policy.has_loguploadpolicy(), policy.loguploadpolicy(), true);
      const int level = value(policy.has_level(), policy.level(), true);
      const int timeout = value(policy.has_timeout(), policy.timeout(), false);
      const int64_t deadline = timeout > 0 ? static_cast<int64_t>(std::time(nullptr)) + timeout * 60LL : -1;
      QUV_LOG_INFO("[network] onAsynlogin,nEnablelog=%d,logUploadPolicy=%d,level=%d,timeout=%d", enable, log_policy,
                   level, timeout);
      if (enable > 0 && server_log_policy_) core_->LogUploadPolicy(enable == 1 ? 1 : 0, level, log_policy, deadline);
    }
    if (answer.has_mediadatauploadpolicy()) {
      const auth::MediaDataUploadPolicy& policy = answer.mediadatauploadpolicy();
      QUV_LOG_INFO("summaryRule=%d,summaryTime=%d,detailRule=%d,detailTime=%d", policy.summaryrule(),
                   policy.summarytime(), policy.detailrule(), policy.detailtime());
      core_->MediaStatisticsPolicy(static_cast<int>(policy.summaryrule()), static_cast<int>(policy.summarytime()),
                                   static_cast<int>(policy.detailrule()), static_cast<int>(policy.detailtime()));
    }
    out.Number("userId", account_number_.load());
    json = out.str();
  }
  if (code == kErrTokenRefused) clearSimplyLoginToken();
  // The simple-login token is a credential: the logged text hides it.
  std::string logged = json;
  const std::string token = simplyLoginToken();
  if (!token.empty()) {
    const std::string quoted = Json::valueToQuotedString(token.c_str());
    const size_t at = logged.find("\"linkid\":" + quoted);
    if (at != std::string::npos) logged.replace(at + 9, quoted.size(), "\"***\"");
  }
  QUV_LOG_INFO("[network] jsonString=%s", logged.c_str());
  QUV_CATEGORY_LOG("Login", spdlog::level::info, "Registration state changed, jsonString=({})", logged);
  core_->registrationStateChanged(serial, auth_state == 1 ? kErrKickedOff : code, auth_state, json.c_str());
}

int QuvserviceManage::Asynlogout(uint32_t* clientno) {
  auth::LogoutInner logout;
  {
    std::lock_guard<std::mutex> guard(login_lock_);
    logout.set_imei(login_.imei);
  }
  uint32_t local = 0;
  uint32_t* serial = clientno != nullptr ? clientno : &local;
  if (*serial == 0) *serial = static_cast<uint32_t>(getTCPmsgId());
  MsgLiteInner envelope;
  envelope.set_prototype(kLogoutProtoType);
  envelope.set_protodata(proto::EncodeDelimited(logout));
  envelope.set_protoclientno(*serial);
  int result = 0;
  const std::string frame = EncodeEnvelope(envelope, &result);
  if (result != 0) return ERR_SRVMGR_ENCODE;
  auto request = std::make_shared<ReqMessage>();
  request->frameData = frame;
  request->clientNo = static_cast<int32_t>(*serial);
  request->protoType = kLogoutProtoType;
  // Ahead of what waits, which the request thread drops when it takes it.
  PutReqMessage(std::move(request));
  QUV_LOG_INFO("Asynlogout,protoclientno=%u", *serial);
  return 0;
}

int QuvserviceManage::onAsynlogout(const MsgLiteInner& envelope) {
  const int code = static_cast<int>(envelope.protoerrorcode());
  QUV_LOG_INFO("onAsynloginout,errcode=%d,protoclientno=%u", code, envelope.protoclientno());
  core_->logoutStateChanged(envelope.protoclientno(), code);
  return code;
}

}  // namespace vantor
