// What the server pushes: authentication state, conference, customer-
// service, message and version notifications, the trace order, meeting
// commands, presence, devices, chatroom notifications and network orders.
#include <cctype>
#include <cinttypes>
#include <cstring>

#include "QuvserviceManage/FamilyCommon.h"
#include "QuvserviceManage/PushTypes.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageResults.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "base/MsgData.pb.h"
#include "login/IpSpeedTest.pb.h"
#include "login/IpTransfer.pb.h"
#include "login/IpUpdate.pb.h"
#include "login/LogUpload.pb.h"
#include "login/MCMEventData.pb.h"
#include "login/MultiDeviceNotify.pb.h"
#include "login/PublishPresenceResp.pb.h"
#include "login/PushMsg.pb.h"
#include "login/PushMsgNotify.pb.h"
#include "login/UserAuthResp.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceNotification.pb.h"
#include "meeting/SipMessageCmdData.pb.h"

namespace vantor {

using namespace family;

namespace {

constexpr int kErrBadOrder = 171030;
constexpr int kSipCallTypeThreeParty = 1;
constexpr uint32_t kSipOwnCallCommand = 601;
constexpr uint32_t kDomainAsIsType = 9;
constexpr uint32_t kHardwareMessageType = 26;
constexpr size_t kMaxHostLength = 127;

using VersionJsonFn = void (*)(ServiceCore*, uint64_t, const char*);
using TextFn = void (*)(ServiceCore*, const char*);
using VersionFn = void (*)(ServiceCore*, uint64_t);
using VarJsonFn = void (*)(ServiceCore*, int, const char*);
using TraceOrderFn = void (*)(ServiceCore*, int, int, int, int64_t);

bool IsMessageEvent(uint32_t event) {
  return event == 3 || event == 4 || event == 5 || event == 53 || event == 124;
}

const char* JsonOrNull(const std::string& json) { return json.empty() ? nullptr : json.c_str(); }

bool PortOk(long long port) { return port > 0 && port <= 65535; }

bool HostOk(const std::string& host) {
  if (host.empty() || host.size() > kMaxHostLength) return false;
  for (unsigned char c : host) {
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != ':') return false;
  }
  return true;
}

// A pushed server address: a host with the port beside it, or one
// "host:port" text. Anything that does not parse whole is refused, so that
// no half of it is applied.
bool ParsePushedAddress(const std::string& ip, bool has_port, uint32_t port_field, std::string* host, int* port) {
  const size_t colon = ip.find(':');
  if (colon != std::string::npos && ip.find(':', colon + 1) == std::string::npos) {
    const std::string digits = ip.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return false;
    long long value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    *host = ip.substr(0, colon);
    if (!PortOk(value) || !HostOk(*host) || host->find(':') != std::string::npos) return false;
    *port = static_cast<int>(value);
    return true;
  }
  if (!has_port || !PortOk(port_field) || !HostOk(ip)) return false;
  *host = ip;
  *port = static_cast<int>(port_field);
  return true;
}

bool HasWebScheme(const std::string& url) {
  auto starts = [&](const char* scheme) {
    const size_t n = std::strlen(scheme);
    if (url.size() <= n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

// The "friends" JSON of a presence push; empty without friends.
std::string FriendsJson(const PublishPresenceRespInner& list) {
  if (list.friends_size() == 0) return std::string();
  Json root;
  cJSON* friends = cJSON_AddArrayToObject(root.get(), "friends");
  for (const Friend& f : list.friends()) {
    cJSON* o = cJSON_CreateObject();
    if (f.has_useracc()) AddText(o, "useracc", f.useracc());
    if (f.has_nickname()) AddText(o, "nickName", f.nickname());
    if (f.has_type()) AddNumber(o, "type", f.type());
    if (f.has_subtype()) AddNumber(o, "subType", f.subtype());
    if (f.has_network()) AddNumber(o, "network", f.network());
    if (f.has_timestamp()) AddText(o, "timestamp", f.timestamp());
    if (f.has_userdata()) AddText(o, "userdata", f.userdata());
    cJSON_AddItemToArray(friends, o);
  }
  return root.Print();
}

}  // namespace

// --- authentication state and conference notifications ---

int QuvserviceManage::onPushAuthState(const MsgLiteInner& envelope) {
  auth::UserAuthRespInner push;
  const bool decoded = DecodePayload(envelope.protodata(), &push);
  std::string json;
  if (decoded && push.has_authstate()) {
    Json root;
    AddNumber(root.get(), "authState", push.authstate());
    if (push.has_kickofftext()) AddText(root.get(), "kickoffText", push.kickofftext());
    json = root.Print();
  }
  // Reported whatever the payload held: the server has ended the session.
  core_->registrationStateChanged(0, ERR_SRVMGR_FORCED_LOGOFF,
                                  decoded && push.has_authstate() ? static_cast<int>(push.authstate()) : 0,
                                  JsonOrNull(json));
  return decoded ? static_cast<int>(envelope.protoerrorcode()) : kErrCoding;
}

int QuvserviceManage::onPushConferenceNotification(const MsgLiteInner& envelope) {
  QUV_CATEGORY_LOG("Conference", spdlog::level::info, "onPushConferenceNotification");
  const int code = static_cast<int>(envelope.protoerrorcode());
  if (code != kReasonOk || envelope.protodata().empty()) {
    QUV_CATEGORY_LOG("Conference", spdlog::level::err,
                     "onPushConferenceNotification: reason ({}) is not 200 or protodata len=0", code);
    QUV_LOG_INFO("Conference:  reason is not 200 or protodata len = 0\n");
    return code;
  }
  comm::MsgDataInner wrapper;
  if (!DecodePayload(envelope.protodata(), &wrapper)) {
    QUV_CATEGORY_LOG("Conference", spdlog::level::err, "onPushConferenceNotification: Msglite protodata decode error");
    QUV_LOG_INFO("Conference: MsgLite protodata decode error");
    return kErrCoding;
  }
  int result = code;
  int var = -1;
  std::string text;
  ConferenceNotificationInner notification;
  if (!DecodePayload(wrapper.data(), &notification) || !notification.has_var()) {
    result = kErrCoding;
    QUV_CATEGORY_LOG("Conference", spdlog::level::err, "onPushConferenceNotification: message ret=({}), protoerrorcode=({})",
                     result, code);
    QUV_LOG_INFO("Conference: ret=%d,protoerrorcode=%d", result, code);
  } else if (notification.jsonstr().size() > kMaxConferenceTextBytes) {
    // Heard as a notification whose text does not decode.
    var = static_cast<int>(notification.var());
    result = kErrCoding;
    QUV_LOG_ERR("Conference: var=%u, jsonstr of %zu bytes is over %zu: refused", notification.var(),
                notification.jsonstr().size(), kMaxConferenceTextBytes);
  } else {
    var = static_cast<int>(notification.var());
    text = notification.jsonstr();
    QUV_CATEGORY_LOG("Conference", spdlog::level::info,
                     "onPushConferenceNotification: var=({}), errcode=({}), jsonStr=({})", notification.var(), code,
                     MaskedJson(text.c_str()));
    QUV_LOG_INFO("Conference: var=%u,errcode=%d,jsonstr=%s \n", notification.var(), code, TraceJson(text.c_str()).c_str());
  }
  // The conference service hears of a notification it cannot read as well.
  core_->parlix_onConferenceNotification(var, text);
  return result;
}

// --- enciphered pushes: customer service, message versions, messages ---

bool QuvserviceManage::DecipherPush(const char* name, const MsgLiteInner& envelope,
                                    google::protobuf::MessageLite* message) {
  if (envelope.protoplainlen() != 0) {
    QUV_LOG_INFO("%s, AES_Decrypt_1 destlen=%d,sourlen=%d\r\n", name, static_cast<int>(envelope.protodata().size()),
                 static_cast<int>(envelope.protoplainlen()));
  }
  std::string payload;
  if (PlainPayload(envelope, &payload) && DecodePayload(payload, message)) return true;
  QUV_LOG_ERR("%s, decipher or decode failed, ret=%d", name, kErrCoding);
  return false;
}

namespace {
// Who a customer-service push is from and to, and the agent serving it.
void AddMcmParties(cJSON* o, const MCMDataInner& push) {
  if (push.has_msgdatecreated()) AddText(o, "msgDateCreated", push.msgdatecreated());
  if (push.has_osunityaccount()) AddText(o, "osUnityAccount", push.osunityaccount());
  if (push.has_useraccount()) AddText(o, "userAccount", push.useraccount());
}
void AddMcmAgent(cJSON* o, const MCMDataInner& push) {
  if (push.has_chantype()) AddText(o, "chanType", push.chantype());
  if (push.has_agentaccount()) AddText(o, "agentAccount", push.agentaccount());
  if (push.has_agentid()) AddText(o, "agentId", push.agentid());
  if (push.has_transagentid()) AddText(o, "transAgentId", push.transagentid());
  if (push.has_userphone()) AddText(o, "userPhone", push.userphone());
}
}  // namespace

int QuvserviceManage::onPushMcmMessage(const MsgLiteInner& envelope) {
  if (envelope.protoerrorcode() != kReasonOk || envelope.protodata().empty()) return 0;
  MCMDataInner push;
  if (!DecipherPush("onPushMcmMessage", envelope, &push)) return kErrCoding;
  const uint32_t event = push.mcmevent();
  Json root;
  cJSON* o = root.get();
  if (IsMessageEvent(event)) {
    if (push.msgdata_size() == 0) return kReasonOk;
    const MSGDataInner& first = push.msgdata(0);
    AddNumber(o, "version", static_cast<double>(push.version()));
    if (first.has_msgcontent()) AddBase64Text(o, "msgContent", proto::Base64Encode(first.msgcontent()));
    AddNumber(o, "msgType", first.has_msgtype() ? first.msgtype() : 1);
    if (first.has_msgfilename()) AddText(o, "msgFileName", first.msgfilename());
    if (first.has_msgfileurl()) AddText(o, "msgFileUrl", first.msgfileurl());
    if (first.has_mailtitle()) AddText(o, "mailTitle", first.mailtitle());
    AddMcmParties(o, push);
    if (event == 53) {
      if (push.has_osunityaccount()) AddText(o, "msgSender", push.osunityaccount());
    } else if (push.has_useraccount()) {
      AddText(o, "msgSender", push.useraccount());
    }
    AddMcmAgent(o, push);
    AddNumber(o, "mcmEvent", event);
    const std::string json = root.Print();
    CallSlot<VersionJsonFn>(core_, 64, push.version(), json.c_str());
    return kReasonOk;
  }
  AddNumber(o, "event", event);
  if (push.has_agentstateopt()) {
    const AgentStateOptInner& opt = push.agentstateopt();
    cJSON* state = cJSON_AddObjectToObject(o, "agentStateOpt");
    if (opt.has_optresult()) AddNumber(state, "optResult", opt.optresult());
    if (opt.has_optretdes()) AddText(state, "optRetDes", opt.optretdes());
    if (opt.has_optuserdata()) AddText(state, "optUserData", proto::Base64Encode(opt.optuserdata()));
  }
  AddMcmParties(o, push);
  if (event > 46) {
    if (push.has_useraccount()) AddText(o, "msgSender", push.useraccount());
  } else if (push.has_osunityaccount()) {
    AddText(o, "msgSender", push.osunityaccount());
  }
  AddMcmAgent(o, push);
  if (push.has_ccstype()) AddNumber(o, "CCSType", push.ccstype());
  if (push.has_nickname()) AddText(o, "nickName", push.nickname());
  if (push.has_qorcustomdata()) AddText(o, "qorCustomData", push.qorcustomdata());
  if (push.has_userdata()) AddText(o, "userdata", push.userdata());
  if (push.has_queuetype()) AddNumber(o, "queueType", push.queuetype());
  if (push.has_serviceupgradequeuetype()) AddNumber(o, "serviceUpgradeQueueType", push.serviceupgradequeuetype());
  if (push.has_servicecap()) AddNumber(o, "serviceCap", push.servicecap());
  if (push.has_msgjsondata()) {
    QUV_LOG_INFO("pushMcmMessage->msgjsondata=%zu bytes", push.msgjsondata().size());
    AddText(o, "msgjsondata", proto::Base64Encode(push.msgjsondata()));
  }
  if (push.has_queuecount()) AddNumber(o, "queuecount", push.queuecount());
  if (push.has_idlecount()) AddNumber(o, "idlecount", push.idlecount());
  const std::string json = root.Print();
  QUV_LOG_INFO("jsonString=%s", TraceJson(json.c_str()).c_str());
  CallSlot<VersionJsonFn>(core_, 65, static_cast<uint64_t>(event), json.c_str());
  return kReasonOk;
}

int QuvserviceManage::onPushMessageVer(const MsgLiteInner& envelope) {
  if (envelope.protoerrorcode() != kReasonOk || envelope.protodata().empty()) return 0;
  PushMsgNotifyInner push;
  if (!DecipherPush("onPushMessageVer", envelope, &push)) return kErrCoding;
  QUV_LOG_INFO("onPushMessageVer,errcode=%d,vesion=%" PRIu64 " \n", static_cast<int>(envelope.protoerrorcode()),
               push.version());
  CallSlot<VersionFn>(core_, 68, push.version());
  return kReasonOk;
}

int QuvserviceManage::onPushMessage(const MsgLiteInner& envelope) {
  int result = static_cast<int>(envelope.protoerrorcode());
  if (result != kReasonOk || envelope.protodata().empty()) return result;
  PushMsgInner message;
  if (!DecipherPush("onPushMessage", envelope, &message)) return kErrCoding;
  bool report = true;
  Json root;
  cJSON* o = root.get();
  if (message.has_version()) {
    AddNumber(o, "version", static_cast<double>(message.version()));
    QUV_LOG_INFO("version=%" PRIu64, message.version());
  }
  const uint32_t type = message.has_msgtype() ? message.msgtype() : 1u;
  AddNumber(o, "msgType", type);
  // The content goes into the printed text straight from the frame.
  if (!message.has_msgcontent()) {
    AddText(o, "msgContent", "");
  } else {
    cJSON_AddItemToObject(o, "msgContent", ContentPlaceholder());
  }
  if (message.has_msgdatecreated()) AddText(o, "msgDateCreated", message.msgdatecreated());
  if (message.has_msgdomain()) {
    AddText(o, "msgDomain",
            type == kDomainAsIsType ? message.msgdomain() : proto::Base64Encode(message.msgdomain()));
  }
  if (message.has_msgfilename()) AddText(o, "msgFileName", message.msgfilename());
  if (message.has_msgfileurl()) AddText(o, "msgFileUrl", message.msgfileurl());
  if (message.has_msgfilesize()) AddText(o, "msgFileSize", message.msgfilesize());
  if (message.has_msgid()) AddText(o, "msgId", message.msgid());
  if (message.has_msgreceiver()) AddText(o, "msgReceiver", message.msgreceiver());
  if (message.has_msgsender()) AddText(o, "msgSender", message.msgsender());
  if (message.has_msgsendernick()) AddText(o, "msgSenderNick", message.msgsendernick());
  if (message.has_mcmevent()) AddNumber(o, "mcmEvent", message.mcmevent());
  if (message.has_extopts()) {
    AddText(o, "extOpts", message.extopts());
    if (proto::IsP2PSignal(type, message.extopts()) && message.has_msgdomain() &&
        CallSlot<TextFn>(core_, 101, message.msgdomain().c_str())) {
      report = false;
    }
  }
  std::string json;
  bool hardware = false;
  if (!message.has_msgcontent()) {
    json = root.Print();
  } else {
    proto::InflateBudget budget(inflateBudget());
    std::vector<proto::AppendedContent> done;
    json = PrintWithContents(root, {JsonContent{&message.msgcontent(), message.msgcontentlen()}}, &budget, &done);
    const proto::AppendedContent content = done.empty() ? proto::AppendedContent{} : done[0];
    if (message.msgcontentlen() != 0) {
      // The clear text stays out of the log: its length only.
      QUV_LOG_INFO("onPushMessage, uncompress ret=%d,destlen=%lu,sourlen=%d,dest=[%zu bytes]\r\n", content.result,
                   static_cast<unsigned long>(content.plainSize), static_cast<int>(message.msgcontent().size()),
                   content.plainSize);
      if (content.result != proto::kResultOk) {
        result = proto::kErrorInflate;
        QUV_LOG_ERR("onPushMessage, content did not inflate, ret=%d", result);
      }
    }
    hardware = content.plainSize == 8 && content.head == "hardware";
  }
  // The text carries the message: its length only.
  QUV_LOG_INFO("onPushMessage,errcode=%d,jsonstr=%zu bytes \n", result, json.size());
  if (message.has_version()) {
    CallSlot<VersionJsonFn>(core_, 66, message.version(), json.c_str());
  } else if (report && !(type == kHardwareMessageType && hardware)) {
    CallSlot<TextFn>(core_, 67, json.c_str());
  }
  return result;
}

// --- orders and commands ---

int QuvserviceManage::onPushLogUpload(const MsgLiteInner& envelope) {
  if (envelope.protoerrorcode() != kReasonOk || envelope.protodata().empty()) {
    return static_cast<int>(envelope.protoerrorcode());
  }
  LogUploadInner order;
  if (!DecodePayload(envelope.protodata(), &order)) return kErrCoding;
  int enable = -1, policy = -1, level = -1, timeout = -1;
  int64_t stamp = -1;
  if (order.has_nenablelog()) enable = static_cast<int>(order.nenablelog());
  if (order.has_loguploadpolicy() && order.loguploadpolicy() != 0) policy = static_cast<int>(order.loguploadpolicy());
  if (order.has_level() && order.level() != 0) level = static_cast<int>(order.level());
  if (order.has_timeout() && order.timeout() != 0) {
    timeout = static_cast<int>(order.timeout());
    stamp = static_cast<int64_t>(NowMs() / 1000) + static_cast<int64_t>(order.timeout()) * 60;
  }
  QUV_LOG_INFO("nEnablelog=%d,logUploadPolicy=%d,level=%d,timeout=%d", enable, policy, level, timeout);
  if (enable > 0 && server_log_policy_) CallSlot<TraceOrderFn>(core_, 78, enable == 1 ? 1 : 0, level, policy, stamp);
  return static_cast<int>(envelope.protoerrorcode());
}

int QuvserviceManage::onSipMessageCmdData(const MsgLiteInner& envelope) {
  const int code = static_cast<int>(envelope.protoerrorcode());
  if (code != kReasonOk || envelope.protodata().empty()) return code;
  SipMessageCmdDataInner cmd;
  // var is the one field every command carries.
  if (!DecodePayload(envelope.protodata(), &cmd) || !cmd.has_var()) return kErrCoding;
  Json root;
  cJSON* o = root.get();
  AddNumber(o, "var", cmd.var());
  if (cmd.has_sender()) AddText(o, "sender", cmd.sender());
  if (cmd.has_receiver()) AddText(o, "receiver", cmd.receiver());
  if (cmd.has_interphoneid()) AddText(o, "interphoneid", cmd.interphoneid());
  if (cmd.has_datecreated()) AddText(o, "datecreated", cmd.datecreated());
  if (cmd.has_from()) AddText(o, "from", cmd.from());
  if (cmd.has_who()) AddText(o, "who", cmd.who());
  if (cmd.has_chatroomid()) AddText(o, "chatroomid", cmd.chatroomid());
  if (cmd.has_forbid()) AddNumber(o, "forbid", cmd.forbid());
  if (cmd.has_roomid()) AddText(o, "roomid", cmd.roomid());
  if (cmd.has_videostate()) AddNumber(o, "videostate", static_cast<double>(cmd.videostate()) + 1);
  if (cmd.has_videosource()) AddText(o, "videosource", cmd.videosource());
  if (cmd.has_userdata()) AddText(o, "userdata", cmd.userdata());
  if (cmd.has_callid()) AddText(o, "callid", cmd.callid());
  if (cmd.has_agentid()) AddText(o, "agentid", cmd.agentid());
  if (cmd.has_type()) AddNumber(o, "type", cmd.type());
  if (cmd.has_datastate()) AddNumber(o, "datastate", static_cast<double>(cmd.datastate()) + 1);
  if (cmd.has_datasource()) AddText(o, "datasource", cmd.datasource());
  if (cmd.has_datacryptotype()) AddText(o, "datacryptotype", cmd.datacryptotype());
  if (cmd.has_datacryptokey()) AddText(o, "datacryptokey", cmd.datacryptokey());
  if (cmd.has_state()) AddText(o, "state", cmd.state());
  if (cmd.has_mem_type()) AddNumber(o, "mem_type", cmd.mem_type());
  if (cmd.has_custom()) {
    cJSON* custom = cJSON_Parse(cmd.custom().c_str());
    if (custom != nullptr) {
      cJSON_AddItemToObject(o, "custom", custom);
    } else {
      AddText(o, "custom", cmd.custom());
    }
  }
  if (cmd.has_crypto()) AddText(o, "crypto", cmd.crypto());
  if (cmd.has_cryptokey()) AddText(o, "cryptokey", cmd.cryptokey());
  if (cmd.has_calltype()) AddNumber(o, "calltype", cmd.calltype());
  if (cmd.has_receiverprefix()) AddText(o, "receiverprefix", cmd.receiverprefix());
  const std::string json = root.Print();
  // The command may carry stream keys: the text's length only.
  QUV_LOG_INFO("onSipMessageCmdData,var=%u,errcode=%d,jsonstr=%zu bytes \n", cmd.var(), code, json.size());
  const int var = static_cast<int>(cmd.var());
  if (cmd.has_calltype() && cmd.calltype() == kSipCallTypeThreeParty) {
    CallSlot<VarJsonFn>(core_, 116, var, json.c_str());
    return code;
  }
  if (cmd.var() == kSipOwnCallCommand && cmd.has_who()) {
    std::string account;
    {
      std::lock_guard<std::mutex> guard(login_lock_);
      account = login_.userName;
    }
    if (account.empty()) account = loginUserName();
    if (!account.empty() && cmd.who().find(account) != std::string::npos) core_->SipMessageCmdData(var, json);
  }
  CallSlot<VarJsonFn>(core_, 45, var, json.c_str());
  return code;
}

// --- presence, devices and chatrooms ---

int QuvserviceManage::onPushPublishPresence(const MsgLiteInner& envelope) {
  if (envelope.protoerrorcode() != kReasonOk || envelope.protodata().empty()) return 0;
  PublishPresenceRespInner list;
  if (!DecodePayload(envelope.protodata(), &list)) return kErrCoding;
  const std::string json = FriendsJson(list);
  QUV_LOG_INFO("reason=%d,jsonstr=%s \n", static_cast<int>(envelope.protoerrorcode()), TraceJson(json.c_str()).c_str());
  QUV_LOG_INFO("jsonString=%s", TraceJson(json.c_str()).c_str());
  CallSlot<TextFn>(core_, 70, JsonOrNull(json));
  return 0;
}

int QuvserviceManage::onPushPublishPresence_RX(const MsgLiteInner& envelope) {
  if (envelope.protoerrorcode() != kReasonOk || envelope.protodata().empty()) return 0;
  PublishPresenceRespInner list;
  if (!DecodePayload(envelope.protodata(), &list)) return kErrCoding;
  const std::string json = FriendsJson(list);
  QUV_LOG_INFO("%s,reason=%d,jsonstr=%s \n", "", static_cast<int>(envelope.protoerrorcode()), TraceJson(json.c_str()).c_str());
  QUV_LOG_INFO("jsonString=%s", TraceJson(json.c_str()).c_str());
  CallSlot<TextFn>(core_, 69, JsonOrNull(json));
  return 0;
}

int QuvserviceManage::onPushMultiDeviceState(const MsgLiteInner& envelope) {
  if (envelope.protoerrorcode() != kReasonOk || envelope.protodata().empty()) return 0;
  MultiDeviceNotifyInner list;
  if (!DecodePayload(envelope.protodata(), &list)) return kErrCoding;
  const std::string json = MultiDeviceJson(list);
  QUV_LOG_INFO("jsonString=%s", TraceJson(json.c_str()).c_str());
  CallSlot<TextFn>(core_, 71, JsonOrNull(json));
  return 0;
}

int QuvserviceManage::onPushChatroomNotification(const MsgLiteInner& envelope) {
  static FrameLines lines;
  if (lines.Next()) QUV_LOG_INFO("%s", "");
  const int code = static_cast<int>(envelope.protoerrorcode());
  if (code == kReasonOk && !envelope.protodata().empty()) {
    const std::string& data = envelope.protodata();
    core_->parlix_onChatroomNotification(static_cast<int>(envelope.prototype()), data.data(),
                                         static_cast<int>(data.size()));
  }
  return code;
}

// --- network orders ---

int QuvserviceManage::onPushIpTransfer(const MsgLiteInner& envelope) {
  const int code = static_cast<int>(envelope.protoerrorcode());
  if (code != kReasonOk || envelope.protodata().empty()) return code;
  IpTransferInner order;
  if (!DecodePayload(envelope.protodata(), &order)) return kErrCoding;
  const int policy = order.has_policy() ? static_cast<int>(order.policy()) : 2;
  const int type = order.has_type() ? static_cast<int>(order.type()) : 1;
  std::string host;
  int port = 0;
  if (!ParsePushedAddress(order.ip(), order.has_port(), order.port(), &host, &port)) {
    QUV_LOG_ERR("[network] onPushIpTransfer, address not usable, ignored: ip=%s,port=%u", order.ip().c_str(),
                order.port());
    return kErrBadOrder;
  }
  QUV_LOG_INFO("[network] onPushIpTransfer,ip=%s,port=%d,policy=%d,type=%d", host.c_str(), port, policy, type);
  core_->parlix_core_chang_connetcted_tcp(host.c_str(), port, policy, type);
  return code;
}

int QuvserviceManage::onPushIpUpdate(const MsgLiteInner& envelope) {
  const int code = static_cast<int>(envelope.protoerrorcode());
  if (code != kReasonOk || envelope.protodata().empty()) return code;
  IpUpdateInner order;
  if (!DecodePayload(envelope.protodata(), &order)) return kErrCoding;
  const int kind = order.has_policy() ? static_cast<int>(order.policy()) : 1;
  // A pushed address is fetched by the file client: only web schemes.
  if (order.has_url() && !HasWebScheme(order.url())) {
    QUV_LOG_ERR("[network] onPushIpUpdate, url refused, not http or https: %s", order.url().c_str());
    return kErrBadOrder;
  }
  QUV_LOG_INFO("[network] onPushIpUpdate,version=%u,kind=%d,url=%s", order.version(), kind,
               order.has_url() ? order.url().c_str() : "NULL");
  core_->DownloadServerFile(order.version(), order.has_url() ? order.url().c_str() : nullptr, kind);
  return code;
}

int QuvserviceManage::onPushIpSpeedTest(const MsgLiteInner& envelope) {
  const int code = static_cast<int>(envelope.protoerrorcode());
  if (code != kReasonOk || envelope.protodata().empty()) return code;
  IpSpeedTestInner order;
  if (!DecodePayload(envelope.protodata(), &order)) return kErrCoding;
  const int count = order.has_count() ? static_cast<int>(order.count()) : 10;
  const int interval = order.has_sendintervals() ? static_cast<int>(order.sendintervals()) : 1000;
  const int timeout = order.has_timeout() ? static_cast<int>(order.timeout()) : -1;
  const int upload = order.has_uploadpolicy() ? static_cast<int>(order.uploadpolicy()) : 2;
  const std::string clientIp = order.has_clientip() ? order.clientip() : std::string();
  if (!order.has_policy() || order.policy() != 2) {
    core_->PingServer(1, upload, clientIp, std::string(), 0, 1, count, timeout, interval);
    return code;
  }
  for (const auto& addr : order.serveraddr()) {
    if (!addr.has_ip()) continue;
    std::string host;
    int port = 0;
    if (!ParsePushedAddress(addr.ip(), addr.has_port(), addr.port(), &host, &port)) {
      QUV_LOG_ERR("[network] onPushIpSpeedTest, address not usable, skipped: ip=%s,port=%u", addr.ip().c_str(),
                  addr.port());
      continue;
    }
    core_->PingServer(2, upload, clientIp, host, port, 1, count, timeout, interval);
  }
  return code;
}

// --- routing ---

bool QuvserviceManage::HandlePush(const MsgLiteInner& envelope) {
  const int type = static_cast<int>(envelope.prototype());
  // A registered route module keeps what it asked for.
  if (type >= 0 && type < kRouteModuleSlots && route_modules_[type].load() != nullptr) return false;
  switch (type) {
    case push::kIpTransfer: onPushIpTransfer(envelope); return true;
    case push::kIpUpdate: onPushIpUpdate(envelope); return true;
    case push::kIpSpeedTest: onPushIpSpeedTest(envelope); return true;
    case push::kLogUpload: onPushLogUpload(envelope); return true;
    case push::kMultiDeviceState: onPushMultiDeviceState(envelope); return true;
    case push::kPublishPresence: onPushPublishPresence(envelope); return true;
    case push::kPublishPresenceRx: onPushPublishPresence_RX(envelope); return true;
    case push::kSipCommand: onSipMessageCmdData(envelope); return true;
    case push::kMcmMessage: onPushMcmMessage(envelope); return true;
    case push::kMessageVersion: onPushMessageVer(envelope); return true;
    case push::kMessage: onPushMessage(envelope); return true;
    default: break;
  }
  if (type >= push::kChatroomFirst && type <= push::kChatroomLast) {
    onPushChatroomNotification(envelope);
    return true;
  }
  return false;
}

void QuvserviceManage::HandleRoutedNotification(ResponseRoute route, const MsgLiteInner& envelope) {
  if (route == ResponseRoute::kConferenceNotification) onPushConferenceNotification(envelope);
}

}  // namespace vantor
