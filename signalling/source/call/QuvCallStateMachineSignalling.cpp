// Pushed call signalling payloads and peer-to-peer candidates.
#include "call/QuvCallStateMachine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <ctime>
#include <thread>
#include <vector>

#include "QuvMedia.h"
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
  if (layer.ReceiveDataProcess(data, length) != 0) {
    QUV_CATEGORY_LOG("Conference", spdlog::level::warn, "Decode voip message error");
    return;
  }
  CallMsg& msg = layer.m_msg;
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
  int32_t clientno = 0;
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

void QuvCallStateMachine::SipMessageCmdDataProcess(int var, const char* json) {
  // Without call signalling there is no session to hand the command to.
  QUV_LOG_INFO("SipMessageCmdDataProcess,var=%d,length=%zu", var, json == nullptr ? size_t{0} : std::strlen(json));
}


}  // namespace vantor
