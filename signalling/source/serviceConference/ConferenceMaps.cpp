// The conference service's three maps: requests in flight, joined
// conferences and their members. Each has its own recursive lock; no
// operation holds two of them, and every read hands out a copy.
#include <cstring>
#include <strings.h>

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "serviceConference/serviceConference.h"

namespace vantor {

#define CONF_LOG(lvl, ...) QUV_CATEGORY_LOG("Conference", spdlog::level::lvl, __VA_ARGS__)

std::string MakeRtpDumpMemberKey(const std::string& memberId, const std::string& prefix) {
  const size_t length = memberId.size();
  if ((length == 14 || length == 16) && memberId.compare(0, prefix.size(), prefix) == 0) return memberId;
  return prefix + "$" + memberId;
}

// --- requests in flight ---

int QorserviceConference::SerialNumberInfoMapInsert(uint32_t serial, const SerialNumberInfo& info) {
  CONF_LOG(trace, "SerialNumberInfoMapInsert, key=({})", serial);
  SerialNumberInfo copy = info;
  CopyField(copy.confId, info.confId);
  std::lock_guard<std::recursive_mutex> guard(m_SerialNumberInfoMapLock);
  auto done = m_SerialNumberInfoMap.emplace(serial, copy);
  if (!done.second) {
    m_SerialNumberInfoMap.erase(done.first);
    done = m_SerialNumberInfoMap.emplace(serial, copy);
  }
  if (!done.second) {
    CONF_LOG(err, "SerialNumberInfoMapInsert, key=({}), ret=({})", serial, kConfMapInsertFailed);
    QUV_LOG_ERR("key=%u,ret%d", serial, kConfMapInsertFailed);
    return kConfMapInsertFailed;
  }
  return 0;
}

int QorserviceConference::SerialNumberInfoMapErase(uint32_t serial) {
  CONF_LOG(trace, "SerialNumberInfoMapErase, key=({})", serial);
  std::lock_guard<std::recursive_mutex> guard(m_SerialNumberInfoMapLock);
  m_SerialNumberInfoMap.erase(serial);
  return 0;
}

int QorserviceConference::SerialNumberInfoMapClear() {
  CONF_LOG(trace, "SerialNumberInfoMapClear");
  std::lock_guard<std::recursive_mutex> guard(m_SerialNumberInfoMapLock);
  m_SerialNumberInfoMap.clear();
  return 0;
}

int QorserviceConference::SerialNumberInfoMapFind(uint32_t serial, SerialNumberInfo* out) {
  CONF_LOG(trace, "SerialNumberInfoMapFind, key=({})", serial);
  std::lock_guard<std::recursive_mutex> guard(m_SerialNumberInfoMapLock);
  auto it = m_SerialNumberInfoMap.find(serial);
  if (it == m_SerialNumberInfoMap.end()) {
    CONF_LOG(err, "SerialNumberInfoMapFind, not found ({})", serial);
    QUV_LOG_ERR("key=%u,ret=%d", serial, kConfMapNotFound);
    return kConfMapNotFound;
  }
  CONF_LOG(trace, "SerialNumberInfoMapFind, found");
  CONF_LOG(trace, "SerialNumberInfoMapFind, found, key=({}), confId=({})", serial, it->second.confId);
  QUV_LOG_INFO("key=%u,confId=%s", serial, it->second.confId);
  if (out != nullptr) *out = it->second;
  return 0;
}

// --- joined conferences ---

int QorserviceConference::ConfIdInfoMapInsert(const std::string& confId, const ConfIdInfo& info) {
  CONF_LOG(trace, "ConfIdInfoMapInsert, key=({}), confId=({}), callId=({})", confId, info.confId, info.callId);
  ConfIdInfo copy = info;
  copy.multiTerminal = 0;
  copy.quitReason = 0;
  std::lock_guard<std::recursive_mutex> guard(m_ConfIdInfoMapLock);
  auto done = m_ConfIdInfoMap.emplace(confId, copy);
  if (!done.second) {
    m_ConfIdInfoMap.erase(done.first);
    done = m_ConfIdInfoMap.emplace(confId, copy);
  }
  if (!done.second) {
    CONF_LOG(err, "ConfIdInfoMapInsert, insert ({}) error, ret=({})", confId, kConfMapInsertFailed);
    QUV_LOG_ERR("key=%s,ret%d", confId.c_str(), kConfMapInsertFailed);
    return kConfMapInsertFailed;
  }
  return 0;
}

int QorserviceConference::ConfIdInfoMapErase(const std::string& confId) {
  CONF_LOG(trace, "ConfIdInfoMapErase, key=({})", confId);
  std::lock_guard<std::recursive_mutex> guard(m_ConfIdInfoMapLock);
  m_ConfIdInfoMap.erase(confId);
  return 0;
}

int QorserviceConference::ConfIdInfoMapClear() {
  CONF_LOG(trace, "ConfIdInfoMapClear");
  std::lock_guard<std::recursive_mutex> guard(m_ConfIdInfoMapLock);
  m_ConfIdInfoMap.clear();
  return 0;
}

const ConfIdInfo* QorserviceConference::ConfIdInfoLocked(const std::string& confId) {
  CONF_LOG(trace, "ConfIdInfoMapFind, key=({})", confId);
  auto it = m_ConfIdInfoMap.find(confId);
  if (it == m_ConfIdInfoMap.end()) {
    CONF_LOG(err, "ConfIdInfoMapFind, find ({}) error, ret=({})", confId, kConfMapNotFound);
    QUV_LOG_ERR("<%s>,ret=%d, Not In Conference", confId.c_str(), kConfMapNotFound);
    return nullptr;
  }
  return &it->second;
}

int QorserviceConference::ConfIdInfoMapFind(const std::string& confId, ConfIdInfo* out) {
  std::lock_guard<std::recursive_mutex> guard(m_ConfIdInfoMapLock);
  const ConfIdInfo* info = ConfIdInfoLocked(confId);
  if (info == nullptr) return kConfMapNotFound;
  if (out != nullptr) *out = *info;
  return 0;
}

int QorserviceConference::ConfIdInfoMapFindRoomId(const std::string& confId, char (&roomId)[128]) {
  std::lock_guard<std::recursive_mutex> guard(m_ConfIdInfoMapLock);
  const ConfIdInfo* info = ConfIdInfoLocked(confId);
  if (info == nullptr) return kConfMapNotFound;
  std::memcpy(roomId, info->roomId, sizeof roomId);
  return 0;
}

int QorserviceConference::ConfIdInfoMapFindByCallid(const std::string& callId, ConfIdInfo* out) {
  CONF_LOG(trace, "ConfIdInfoMapFindByCallid, callid=({})", callId);
  std::lock_guard<std::recursive_mutex> guard(m_ConfIdInfoMapLock);
  if (m_ConfIdInfoMap.empty()) {
    CONF_LOG(warn, "ConfIdInfoMapFindByCallid, m_ConfIdInfoMap.size()<=0");
    QUV_LOG_ERR("m_ConfIdInfoMap.size()<=0");
    return kConfMapEmpty;
  }
  for (const auto& entry : m_ConfIdInfoMap) {
    if (strcasecmp(entry.second.callId, callId.c_str()) == 0) {
      if (out != nullptr) *out = entry.second;
      return 0;
    }
  }
  return kConfMapNotFound;
}

template <typename Change>
int QorserviceConference::ChangeConference(const std::string& confId, Change change) {
  std::lock_guard<std::recursive_mutex> guard(m_ConfIdInfoMapLock);
  auto it = m_ConfIdInfoMap.find(confId);
  if (it == m_ConfIdInfoMap.end()) return kConfMapNotFound;
  change(&it->second);
  return 0;
}

int QorserviceConference::ConfIdInfoMapSetCallid(const std::string& confId, const std::string& callId) {
  CONF_LOG(debug, "Conference ({}) set callid ({})", confId, callId);
  const int ret = ChangeConference(confId, [&](ConfIdInfo* info) { CopyField(info->callId, callId.c_str()); });
  if (ret == 0) {
    CONF_LOG(debug, "Set callid, find conference");
  } else {
    CONF_LOG(debug, "Set callid, not find conference");
  }
  return ret;
}

int QorserviceConference::ConfIdInfoMapSetCallStat(const std::string& confId, int callStat) {
  return ChangeConference(confId, [&](ConfIdInfo* info) { info->callStat = callStat; });
}

int QorserviceConference::ConfIdInfoMapSetRequestSerial(const std::string& confId, uint32_t serial) {
  return ChangeConference(confId, [&](ConfIdInfo* info) { info->requestSerial = serial; });
}

int QorserviceConference::ConfIdInfoMapSetJoinState(const std::string& confId, int joinState) {
  return ChangeConference(confId, [&](ConfIdInfo* info) { info->joinState = joinState; });
}

int QorserviceConference::ConfIdInfoMapSetOperateType(const std::string& confId, int operateType) {
  return ChangeConference(confId, [&](ConfIdInfo* info) { info->OperateType = operateType; });
}

int QorserviceConference::ConfIdInfoMapSetUserQuit(const std::string& confId, bool userQuit) {
  return ChangeConference(confId, [&](ConfIdInfo* info) { info->isUserCall = userQuit; });
}

int QorserviceConference::ConfIdInfoMapUpdate(const std::string& confId, const ConfIdInfo& info) {
  return ChangeConference(confId, [&](ConfIdInfo* stored) {
    ConfIdInfo next = info;
    std::memcpy(next.crgwId, stored->crgwId, sizeof next.crgwId);
    next.isUserCall = stored->isUserCall;
    next.multiTerminal = 0;
    *stored = std::move(next);
  });
}

// --- members ---

int QorserviceConference::ConfMemberInfoMapInsert(const std::string& key, const ConfMemberInfo& info) {
  CONF_LOG(trace, "ConfMemberInfoMapInsert, key=({})", key);
  std::lock_guard<std::recursive_mutex> guard(m_ConfMemberInfoMapLock);
  if (m_ConfMemberInfoMap.size() >= kMaxConferenceMembers && m_ConfMemberInfoMap.count(key) == 0) {
    QUV_LOG_ERR("key=%s, the member map holds its %zu members: refused", key.c_str(), kMaxConferenceMembers);
    return kConfMapInsertFailed;
  }
  auto done = m_ConfMemberInfoMap.emplace(key, info);
  if (!done.second) {
    m_ConfMemberInfoMap.erase(done.first);
    done = m_ConfMemberInfoMap.emplace(key, info);
  }
  if (!done.second) {
    CONF_LOG(err, "ConfMemberInfoMapInsert, insert ({}) error, ret=({})", key, kConfMapInsertFailed);
    QUV_LOG_ERR("key=%s,ret%d", key.c_str(), kConfMapInsertFailed);
    return kConfMapInsertFailed;
  }
  return 0;
}

int QorserviceConference::ConfMemberInfoMapErase(const std::string& key) {
  CONF_LOG(trace, "ConfMemberInfoMapErase, key=({})", key);
  QUV_LOG_ERR("key=%s", key.c_str());
  std::lock_guard<std::recursive_mutex> guard(m_ConfMemberInfoMapLock);
  m_ConfMemberInfoMap.erase(key);
  return 0;
}

int QorserviceConference::ConfMemberInfoMapClear() {
  CONF_LOG(trace, "ConfMemberInfoMapClear");
  std::lock_guard<std::recursive_mutex> guard(m_ConfMemberInfoMapLock);
  m_ConfMemberInfoMap.clear();
  return 0;
}

int QorserviceConference::ConfMemberInfoMapClearByConfId(const std::string& confId) {
  CONF_LOG(trace, "ConfMemberInfoMapClearByConfId, key=({})", confId);
  QUV_LOG_ERR("key=%s", confId.c_str());
  std::lock_guard<std::recursive_mutex> guard(m_ConfMemberInfoMapLock);
  for (auto it = m_ConfMemberInfoMap.begin(); it != m_ConfMemberInfoMap.end();) {
    if (it->first.substr(0, it->first.find('_')) == confId) {
      it = m_ConfMemberInfoMap.erase(it);
    } else {
      ++it;
    }
  }
  return 0;
}

int QorserviceConference::ConfMemberInfoMapFind(const std::string& key, ConfMemberInfo* out) {
  CONF_LOG(trace, "ConfMemberInfoMapFind, key=({})", key);
  std::lock_guard<std::recursive_mutex> guard(m_ConfMemberInfoMapLock);
  auto it = m_ConfMemberInfoMap.find(key);
  if (it == m_ConfMemberInfoMap.end()) {
    CONF_LOG(err, "ConfMemberInfoMapFind, find ({}) error, ret=({})", key, kConfMapNotFound);
    QUV_LOG_ERR("key=%s,ret=%d", key.c_str(), kConfMapNotFound);
    return kConfMapNotFound;
  }
  if (out != nullptr) *out = it->second;
  return 0;
}

int QorserviceConference::ConfMemberInfoMapUpdate(const std::string& key, const ConfMemberInfo& info) {
  CONF_LOG(trace, "ConfMemberInfoMapUpdate, key=({})", key);
  std::lock_guard<std::recursive_mutex> guard(m_ConfMemberInfoMapLock);
  auto it = m_ConfMemberInfoMap.find(key);
  if (it == m_ConfMemberInfoMap.end()) {
    CONF_LOG(err, "ConfMemberInfoMapUpdate,error, key=({}), ret=({})", key, kConfMapNotFound);
    return kConfMapNotFound;
  }
  it->second = info;
  return 0;
}

}  // namespace vantor
