// Pushed call signalling payloads and peer-to-peer candidates.
#include "call/QuvCallStateMachine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <strings.h>
#include <thread>
#include <vector>

#include "QuvMedia.h"
#include "Utility/common/JsonNumber.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceMask.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachineInternal.h"
#include "call/QuvcallProtobufLayer.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include <cjson/cJSON.h>
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
using namespace callsm;  // NOLINT

namespace {

constexpr int kStatsSummary = 1;  // the engine's report types
constexpr int kStatsDetail = 0;

void MaskCommand(cJSON* node) {
  for (cJSON* item = node->child; item != nullptr; item = item->next) {
    if (item->child != nullptr) MaskCommand(item);
    if (item->string == nullptr || !cJSON_IsString(item)) continue;
    // "conf_pass" is the conference password, which the general mask misses.
    if (IsSecretKey(item->string) || strcasecmp(item->string, "conf_pass") == 0) {
      cJSON_SetValuestring(item, "***");
    }
  }
}

// A pushed command for a trace line: secret values as "***"; the length
// only when it is no JSON.
std::string TraceCommand(const char* json) {
  if (!IsTraceLogEnabled()) return std::string();
  cJSON* root = cJSON_Parse(json);
  if (root == nullptr) return TraceLength(json);
  MaskCommand(root);
  char* text = cJSON_PrintUnformatted(root);
  std::string out = text != nullptr ? text : TraceLength(json);
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

}  // namespace

void QuvCallStateMachine::TcpProtolBufEventReport(const char* data, int length) {
  QUV_CATEGORY_LOG("Conference", spdlog::level::debug, "Receive voip message, data len=({})", length);
  QuvProtolBufCallLayer layer;
  // No receiver of the layer leaves this id: nothing to queue then.
  constexpr int32_t kNothing = -1;
  layer.m_msg.SetId(kNothing);
  const int received = layer.ReceiveDataProcess(data, length);
  CallMsg& msg = layer.m_msg;
  const int32_t id = msg.GetId();
  if (received == ERR_CALL_LAYER_SDP && (id == CallMsg_ProtoBuf_200OK || id == CallMsg_ProtoBuf_180Ring ||
                                         id == CallMsg_ProtoBuf_183Processing)) {
    // A description that does not convert (a port that is no port) is never
    // used: the answer goes on without one, and a 200 OK ends the call with
    // the SDP error.
    QUV_LOG_ERR("<%s> msgid=%d, the description is refused (%d)", msg.m_callid.c_str(), id, received);
    msg.m_pData.reset();
    // The mark tells a refused description from none: an early answer that
    // had one starts no early media either.
    msg.SetStatus(static_cast<uint32_t>(ERR_CALL_LAYER_SDP));
  } else if (received != 0) {
    QUV_CATEGORY_LOG("Conference", spdlog::level::warn, "Decode voip message error");
    return;
  }
  if (msg.GetId() == kNothing) return;
  const bool conference = msg.m_Called.find("conf") != std::string::npos;
  const std::string name = GetMsgName(msg.GetId());
  QUV_CATEGORY_LOG("Conference", spdlog::level::info, "Receive voip message, data len=({}), msg=({}:{})", length,
                   conference, name);
  if (!conference && (msg.GetId() == CallMsg_ProtoBuf_Invite || msg.GetId() == CallMsg_ProtoBuf_200OK)) {
    QUV_LOG_INFO("CALL_MSG_TYPE_P2P AND (PROTOBUF_INVITE || PROTOBUF_200OK)");
    QUV_CATEGORY_LOG("Conference", spdlog::level::debug,
                     "CALL_MSG_TYPE_P2P or (PROTOBUF_INVITE || PROTOBUF_200OK)");
    ProcessCallEvtUserData(msg.m_UserDataForInvite);
    if (!layer.m_router.empty()) SetRecordGateway(layer.m_router);
  }
  QUV_LOG_INFO("TcpProtolBufEventReport,msgid=%d,[%s]\r\n", msg.GetId(), name.c_str());
  QUV_CATEGORY_LOG("Conference", spdlog::level::debug, "Receive VOIP tcp protobuf event, msg=({}:{})", msg.GetId(),
                   name);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (m_pCurrentSession != nullptr) msg.m_protoRouter = m_pCurrentSession->protoRouter;
  }
  PushCallMsg(msg);
}

int QuvCallStateMachine::PushRemoteCandidate(const char* json) {
  QUV_LOG_INFO("pJson=%s", SafeCString(json));
  if (json == nullptr) return 0;
  cJSON* root = cJSON_Parse(json);
  if (root == nullptr) return 0;
  const cJSON* event = cJSON_GetObjectItemCaseSensitive(root, "callEvent");
  const cJSON* id = cJSON_GetObjectItemCaseSensitive(root, "callid");
  const int call_event = cJSON_IsNumber(event) ? event->valueint : -1;
  const std::string callid = cJSON_IsString(id) && id->valuestring != nullptr ? id->valuestring : "";
  cJSON_Delete(root);
  if (callid.empty()) {
    QUV_LOG_ERR("Callid=%s", callid.c_str());
  } else {
    QUV_LOG_INFO("Callid=%s", callid.c_str());
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& entry : sessions_) {
    if (entry.first != callid) continue;
    if (call_event == 3) {
      PostCallMsg(callid.c_str(), CallMsg_ProtoBuf_reconnectOK);
    } else if (entry.second->m_pP2P) {
      entry.second->m_pP2P->received_remote_candidate(json);
    }
  }
  return 0;
}

void QuvCallStateMachine::SipMessageCmdData(int var, const char* json) {
  if (json == nullptr) {
    QUV_LOG_ERR("SipMessageCmdData,NULL==data");
    return;
  }
  QUV_LOG_INFO("SipMessageCmdData,data=%s", TraceCommand(json).c_str());
  CallMsg msg(CallMsg_User_SipMessageCmdData, static_cast<uint32_t>(var));
  msg.m_QorCustomData = json;
  PushCallMsg(msg);
}

int QuvCallStateMachine::OnSendLocalCandidateResult(uint32_t clientno, int reason) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Quvcallsession* s = m_pCurrentSession;
  if (s == nullptr || !s->m_pP2P) return -1;
  QuvcallP2P* p2p = s->m_pP2P.get();
  if (clientno == p2p->m_candidateMsgId) {
    p2p->onSend_local_candidate(reason);
    return 0;
  }
  return clientno == p2p->m_reconnectMsgId ? 0 : -1;
}

void QuvCallStateMachine::AdapterParticipant(int* participants, int count) {
  if (QuvCallStateMachine* m = g_machine) {
    m->CallEvt_QuvMediaConferenceParticipant(reinterpret_cast<const uint32_t*>(participants), count);
  }
}

int QuvCallStateMachine::SendLocalCandidate(uint32_t* serial, const char* json, const char* receiver) {
  if (core_ == nullptr || core_->serviceManager() == nullptr) return -1;
  // The caller's client number is the request's: its send result is matched
  // by it.
  int32_t clientno = serial != nullptr ? static_cast<int32_t>(*serial) : 0;
  const int ret = core_->serviceManager()->AsynSendP2PCandidate(&clientno, json, receiver);
  if (serial != nullptr) *serial = static_cast<uint32_t>(clientno);
  return ret;
}

// --- media statistics ---

int QuvCallStateMachine::setReportMediaStatisticsPolicy(int summary_rule, int summary_time, int detail_rule,
                                                        int detail_time) {
  QUV_LOG_INFO("summaryRule=%d,summaryTime=%d,detailRule=%d,detailTime=%d\n", summary_rule, summary_time,
               detail_rule, detail_time);
  std::lock_guard<std::mutex> guard(login_lock_);
  media_statistics_policy_ = {summary_rule, summary_time, detail_rule, detail_time};
  return 0;
}

QuvCallStateMachine::MediaStatisticsPolicy QuvCallStateMachine::reportMediaStatisticsPolicy() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return media_statistics_policy_;
}

void QuvCallStateMachine::setStatisticsClock(std::function<int64_t()> clock) {
  std::lock_guard<std::recursive_mutex> guard(stats_lock_);
  stats_clock_ = std::move(clock);
}

void QuvCallStateMachine::setStatisticsSink(StatisticsSink sink) {
  std::lock_guard<std::recursive_mutex> guard(stats_lock_);
  stats_sink_ = std::move(sink);
}

int64_t QuvCallStateMachine::StatisticsNow() const {
  std::lock_guard<std::recursive_mutex> guard(stats_lock_);
  if (stats_clock_) return stats_clock_();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int QuvCallStateMachine::setMediaStatisticsStartTimestamp(bool on, const char* callid) {
  QUV_LOG_INFO("on=%d,callid=%s", on ? 1 : 0, callid == nullptr ? "NULL" : callid);
  const int64_t now = on ? StatisticsNow() : 0;
  std::lock_guard<std::recursive_mutex> guard(stats_lock_);
  if (on) {
    stats_summary_.sent = false;
    stats_detail_.sent = false;
    if (callid != nullptr) stats_callid_ = callid;
  }
  stats_summary_.start = now;
  stats_detail_.start = now;
  return 0;
}

void QuvCallStateMachine::ReportStatistics(int kind, void* data, int length) {
  if (data == nullptr || length <= 0) return;
  StatisticsSink sink;
  {
    std::lock_guard<std::recursive_mutex> guard(stats_lock_);
    sink = stats_sink_;
  }
  if (sink) {
    sink(kind, static_cast<const char*>(data), length);
  } else if (core_ != nullptr) {
    uint32_t clientno = 0;
    core_->parlix_reportMediaStatistics(&clientno, static_cast<const char*>(data), length);
  }
}

int QuvCallStateMachine::processMediaStatistics(bool in_call) {
  QUV_LOG_INFO("bInCall=%d", in_call ? 1 : 0);
  const MediaStatisticsPolicy policy = reportMediaStatisticsPolicy();
  struct Kind {
    int type;
    int rule;
    int period;
    StatisticsKind* state;
  } kinds[] = {{kStatsSummary, policy.summaryRule, policy.summaryTime, &stats_summary_},
               {kStatsDetail, policy.detailRule, policy.detailTime, &stats_detail_}};
  const int64_t now = StatisticsNow();
  for (const Kind& k : kinds) {
    StatisticsKind& st = *k.state;
    // Fetched data leave the lock as (data, length) and are given back after
    // the report.
    void* data = nullptr;
    int length = 0;
    bool report = false;
    {
      std::lock_guard<std::recursive_mutex> guard(stats_lock_);
      if (st.start == 0 || k.period <= 0) continue;
      const bool due = now - st.start >= k.period;
      auto fetch = [&] {
        if (media_layer_->QuvML_getStatsReports(k.type, &st.data, &st.length, stats_callid_.c_str()) != 0) {
          st.data = nullptr;
          st.length = 0;
        }
      };
      if (k.rule != 2) {
        if (due) {
          st.start = now;
          fetch();
          report = true;
        }
      } else if (!in_call) {
        // Rule 2 reports one time only: once sent, nothing is fetched again.
        if (due && !st.sent) {
          st.start = now;
          if (st.data != nullptr) media_layer_->QuvML_deletePbData(st.data);
          st.data = nullptr;
          st.length = 0;
          fetch();
          report = true;
          st.sent = true;
        }
      } else if (!st.sent) {
        // The call's end: what is left over, else a fresh report.
        if (st.data == nullptr) fetch();
        report = true;
        st.sent = true;
      }
      if (report) {
        data = st.data;
        length = st.length;
        st.data = nullptr;
        st.length = 0;
      }
    }
    if (report) ReportStatistics(k.type, data, length);
    if (data != nullptr) media_layer_->QuvML_deletePbData(data);
  }
  if (in_call) setMediaStatisticsStartTimestamp(false, nullptr);
  return 0;
}

namespace {

constexpr int kShareAlign = 8;
constexpr int kJoinRepeats = 10;
constexpr int kJoinGapMs = 100;
constexpr size_t kJoinDatagramBytes = 512;
constexpr int kJoinRequestType = 3;

std::string JsonText(const cJSON* root, const char* name) {
  const cJSON* item = cJSON_GetObjectItem(root, name);  // any case
  return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : std::string();
}

// The share command's SSRC, text or number alike: a 32-bit value, a
// negative one as its unsigned twin (as strtoul reads "-123"). False for a
// value beyond 32 bits, with the value as the line shows it.
bool ShareSsrc(const cJSON* item, uint32_t* out, std::string* shown) {
  int64_t value = 0;
  bool fits = false;
  char text[40];
  if (cJSON_IsString(item) && item->valuestring != nullptr) {
    errno = 0;
    value = std::strtoll(item->valuestring, nullptr, 0);
    fits = errno != ERANGE;
    std::snprintf(text, sizeof text, "%.32s", item->valuestring);
  } else if (cJSON_IsNumber(item)) {
    fits = JsonNumberAs(item, &value);
    std::snprintf(text, sizeof text, "%g", item->valuedouble);
  } else {
    return true;
  }
  if (fits && value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<uint32_t>::max()) {
    *out = static_cast<uint32_t>(value);
    return true;
  }
  *shown = text;
  return false;
}

// A join datagram for a trace line: the key and the password as "***".
std::string TraceJoin(const std::string& who, const std::string& number) {
  return "***[client_id:" + who + ",conf_id:" + number + ",member_id:" + who + ",conf_pass:***,req_type:3]";
}

}  // namespace

void QuvCallStateMachine::SipMessageCmdDataProcess(int, const char* json) {
  if (json == nullptr) {
    QUV_LOG_ERR("SipMessageCmdDataProcess,NULL==data");
    return;
  }
  QUV_LOG_INFO("SipMessageCmdDataProcess,data=%s", TraceCommand(json).c_str());
  cJSON* root = cJSON_Parse(json);
  if (root == nullptr) {
    QUV_LOG_ERR("SipMessageCmdDataProcess,cJSON_Parse(data)");
    return;
  }
  const std::string roomid = JsonText(root, "roomid");
  const std::string datasource = JsonText(root, "datasource");
  const std::string who = JsonText(root, "who");
  uint32_t share_ssrc = 0;
  std::string shown;
  const cJSON* ssrc = cJSON_GetObjectItem(root, "shareSSRC");
  if (ssrc != nullptr && !ShareSsrc(ssrc, &share_ssrc, &shown)) {
    // No SSRC can be read from it: the share goes on as without one.
    QUV_LOG_ERR("SipMessageCmdDataProcess,shareSSRC %s is no SSRC", shown.c_str());
  }
  cJSON_Delete(root);
  std::string ip;
  int port = 0;
  // A pushed text is applied whole or not at all.
  if (datasource.empty() || roomid.empty() || !ParseShareDataSource(datasource, &ip, &port)) {
    QUV_LOG_ERR("SipMessageCmdDataProcess,datasoure=%s,roomid=%s\n", datasource.c_str(), roomid.c_str());
    return;
  }

  std::string callid, conf_id, local_transport, remote_transport, local_key, remote_key, invite_data;
  int channel = -1, device = -1, codec_pt = -1, remote_pt = -1, local_suite = 0, remote_suite = 0;
  bool mux = false, use_remote_pt = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Quvcallsession* found = nullptr;
    for (const auto& entry : sessions_) {
      if (entry.second->confId.find(roomid) != std::string::npos) {
        found = entry.second.get();
        break;
      }
    }
    if (found == nullptr) {
      QUV_LOG_ERR("tmpcall id NULL,datasoure=%s,roomid=%s\n", datasource.c_str(), roomid.c_str());
      return;
    }
    if (found->callType != 5 && found->callType != 7) return;
    callid = found->callId;
    conf_id = found->confId;
    found->m_deviceidShare = share_id_;
    device = share_id_;
    channel = found->m_channelidShare;
    codec_pt = found->m_RtpVideoCodec;
    remote_pt = found->m_RemoteRtpVideoPT;
    use_remote_pt = found->m_isoffer || found->confId.empty();
    mux = found->m_ShareRtcpMux;
    local_transport = found->m_sVideoLocalTransport;
    remote_transport = found->m_sVideoRemoteTransport;
    local_suite = found->m_nVideoLocalCryptoType;
    remote_suite = found->m_nVideoRemoteCryptoType;
    local_key = found->m_sVideoLocalCryptokey;
    remote_key = found->m_sVideoRemoteCryptokey;
    invite_data = user_data_for_invite_;
  }

  // Share capture and its encoder size.
  media_layer_->QuvML_connect_capture_device(device, channel);
  int width = 0, height = 0;
  media_layer_->QuvML_get_desktop_capture_size(device, &width, &height);
  QUV_LOG_INFO("SipMessageCmdDataProcess,QuvML_get_desktop_capture_size,m_deviceidShare=%d,width=%d,height=%d\n",
               device, width, height);
  if (share_fixed_size_) {
    width = share_width_;
    height = share_height_;
  } else {
    width = static_cast<int>(static_cast<float>(width) * share_scale_.load());
    height = static_cast<int>(static_cast<float>(height) * share_scale_.load());
  }
  width -= width % kShareAlign;
  height -= height % kShareAlign;

  QuvMediaVideoCodec codec{};
  if (const QuvMediaVideoCodec* entry = GetCodecInstVideo(codec_pt)) {
    codec = *entry;
  } else {
    QUV_LOG_ERR("<%-64s>SipMessageCmdDataProcess,videoCodec == NULL,codectype=%d", callid.c_str(), codec_pt);
    const QuvMediaVideoCodec* h264 = GetCodecInstVideo(96);
    if (h264 == nullptr) {
      QUV_LOG_ERR("<%-64s>SipMessageCmdDataProcess,videoCodec == NULL,defaultcodectype=%d", callid.c_str(), 96);
      return;
    }
    codec = *h264;
  }
  QUV_LOG_INFO(
      "SipMessageCmdDataProcess,plType=%d,codecType=%d,width=%d ,height=%d,maxfps=%d,startBitrate=%u,minBitrate=%u,"
      "maxBitrate=%u\n",
      codec.plType, codec.codecType, codec.width, codec.height, codec.maxFramerate, codec.startBitrate,
      codec.minBitrate, codec.maxBitrate);
  const int fps = share_fps_;
  codec.width = static_cast<uint16_t>(std::max(0, width));
  codec.height = static_cast<uint16_t>(std::max(0, height));
  codec.maxFramerate = static_cast<unsigned char>(fps);
  const int configured = video_bitrate_;
  const uint32_t start = configured > 0 ? static_cast<uint32_t>(configured)
                                        : SetVideoCodeStartBitrate(codec.width, codec.height, codec.maxFramerate);
  codec.startBitrate = start;
  codec.minBitrate = start / 2;
  codec.maxBitrate = start * 3 / 2;
  QUV_LOG_INFO(
      "SipMessageCmdDataProcess,set,plType=%d,codecType=%d,width=%d ,height=%d,maxfps=%d,startBitrate=%u,"
      "minBitrate=%u,maxBitrate=%u\n",
      codec.plType, codec.codecType, codec.width, codec.height, codec.maxFramerate, codec.startBitrate,
      codec.minBitrate, codec.maxBitrate);

  if (local_share_) {
    media_layer_->QuvML_start_desktop_capture(device, fps);
    intptr_t remote_share = 0, local_share = 0;
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      remote_share = views_[2];
      local_share = views_[3];
    }
    if (local_share != 0) media_layer_->QuvML_set_local_video_window(device, reinterpret_cast<void*>(local_share));
    if (remote_share != 0) {
      media_layer_->QuvML_add_render(channel, reinterpret_cast<void*>(remote_share), &AdapterRemoteVideoSize);
    }
  }

  if (local_transport == "RTP/SAVP" && remote_transport == "RTP/SAVP") {
    media_layer_->QuvML_init_srtp_video(channel);
    {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      if (Quvcallsession* s = FindLocked(callid.c_str())) s->m_bShareSrtp = true;
    }
    media_layer_->QuvML_enable_srtp_send_video(channel, local_suite, local_key.c_str());
    media_layer_->QuvML_enable_srtp_recv_video(channel, remote_suite, remote_key.c_str());
    QUV_LOG_INFO(
        "srtp ,m_channelidShare=%d,m_nVideoLocalCryptoType=%d,m_nVideoRemoteCryptoType=%d,"
        "m_sVideoLocalCryptokey=%s,m_sVideoRemoteCryptokey=%s",
        channel, local_suite, remote_suite, "***", "***");
  }

  media_layer_->QuvML_set_desktop_share_window_change_cb(device, channel, &QuvCallStateMachine::OnShareWindowChange);
  media_layer_->QuvML_set_receive_codec_video(channel, &codec);
  if (use_remote_pt && remote_pt >= 0) codec.plType = static_cast<unsigned char>(remote_pt);

  uint32_t local_share_ssrc = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Quvcallsession* s = FindLocked(callid.c_str());
    if (s == nullptr) return;
    if (share_ssrc != 0) {
      setSsrcMediaType(&share_ssrc, 2);
      setSsrcMediaAttribute(&share_ssrc, codec.width, codec.height, codec.maxFramerate);
      s->m_LocalShareSSRC = share_ssrc;
      codec.numberOfSimulcastStreams = codec.codecType == 0 ? 2 : 0;
    }
    local_share_ssrc = s->m_LocalShareSSRC;
  }
  media_layer_->QuvML_video_set_local_ssrc(channel, local_share_ssrc);
  const int set = media_layer_->QuvML_set_send_codec_video(channel, &codec);
  QUV_LOG_INFO("SipMessageCmdDataProcess,QuvML_set_send_codec_video,m_channelidShare=%d,ret=%d", channel, set);
  media_layer_->QuvML_set_video_rtp_keepalive(channel, codec.plType, rtp_keepalive_video_.load());

  const int rtcp_port = mux ? port : port + 1;
  media_layer_->QuvML_video_set_send_destination(channel, ip.c_str(), static_cast<uint16_t>(port),
                                                 static_cast<uint16_t>(rtcp_port), ip.c_str());
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Quvcallsession* s = FindLocked(callid.c_str());
    if (s == nullptr) return;
    s->m_RemoteShareIP = ip;
    s->m_RemoteSharePort = static_cast<uint16_t>(port);
  }
  media_layer_->QuvML_video_start_receive(channel);
  media_layer_->QuvML_video_start_send(channel);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (Quvcallsession* s = FindLocked(callid.c_str())) s->SetNackStatus(channel);
  }

  if (local_share_ssrc != 0 || mux) return;
  const std::string key = MemberVideoKey();
  if (key.size() != kMemberVideoKeyLength) {
    QUV_LOG_ERR("<%s> no member-video key set, no share join sent", callid.c_str());
    return;
  }
  const std::string number = JoinConferenceNumber(conf_id);
  std::string password;
  const size_t at = invite_data.find("confpwd=");
  if (at != std::string::npos) {
    const size_t from = at + std::strlen("confpwd=");
    password = invite_data.substr(from, invite_data.find(';', from) - from);
  }
  std::string datagram = key + "[client_id:" + who + ",conf_id:" + number + ",member_id:" + who +
                         ",conf_pass:" + password + ",req_type:" + std::to_string(kJoinRequestType) + "]";
  if (datagram.size() > kJoinDatagramBytes) datagram.resize(kJoinDatagramBytes);
  QUV_LOG_INFO("data=%s,ip=%s,port=%d\n", TraceJoin(who, number).c_str(), ip.c_str(), port + 1);
  for (int i = 0; i < kJoinRepeats && running(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(kJoinGapMs));
    int sent = 0;
    media_layer_->QuvML_sendUDPPacket(channel, datagram.data(), static_cast<int>(datagram.size()), &sent, true,
                                      static_cast<uint16_t>(port + 1), ip.c_str());
  }
}


}  // namespace vantor
