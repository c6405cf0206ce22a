// The server address list and the policies that choose one address per kind.
#include <cstdlib>
#include <cstring>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/TraceLog.h"
#include "http/FileClient.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr const char* kEmptyListLog = "m_ServiceCoreProxyAddrList.size()<=0";

void CopyOut(const ServiceCoreProxyAddr& record, std::string* host, int* port) {
  if (host != nullptr) *host = record.host;
  if (port != nullptr) *port = record.port;
}

}  // namespace

int ServiceCore::ProxyAddrListAppend(const ServiceCoreProxyAddr& record) {
  ServiceCoreProxyAddr copy = record;
  copy.host[ServiceCoreSettings::kMaxHostLength] = '\0';
  std::lock_guard<std::mutex> guard(m_proxyAddrLock);
  m_ServiceCoreProxyAddrList.push_back(copy);
  return 0;
}

int ServiceCore::ProxyAddrListClear() {
  std::lock_guard<std::mutex> guard(m_proxyAddrLock);
  m_ServiceCoreProxyAddrList.clear();
  return 0;
}

std::vector<ServiceCoreProxyAddr> ServiceCore::ProxyAddrListSnapshot() const {
  std::lock_guard<std::mutex> guard(m_proxyAddrLock);
  return m_ServiceCoreProxyAddrList;
}

int ServiceCore::ProxyAddrListEraseByVersion(uint32_t version) {
  std::lock_guard<std::mutex> guard(m_proxyAddrLock);
  if (m_ServiceCoreProxyAddrList.empty()) {
    QUV_LOG_ERR("%s", kEmptyListLog);
    return ERR_CORE_LIST_EMPTY;
  }
  auto& list = m_ServiceCoreProxyAddrList;
  for (auto it = list.begin(); it != list.end();) {
    it = it->version == version ? list.erase(it) : it + 1;
  }
  return 0;
}

int ServiceCore::ProxyAddrListSetPriority(uint32_t type) {
  std::lock_guard<std::mutex> guard(m_proxyAddrLock);
  if (m_ServiceCoreProxyAddrList.empty()) {
    QUV_LOG_ERR("%s", kEmptyListLog);
    return ERR_CORE_LIST_EMPTY;
  }
  for (auto& record : m_ServiceCoreProxyAddrList) {
    if (record.type != type) continue;
    record.priority = (record.priority == 2 || record.priority == 1) ? 1 : 0;
  }
  return 0;
}

int ServiceCore::ProxyAddrListSetSelect(uint32_t type) {
  QUV_LOG_INFO("type=%d", static_cast<int>(type));
  std::lock_guard<std::mutex> guard(m_proxyAddrLock);
  if (m_ServiceCoreProxyAddrList.empty()) {
    QUV_LOG_ERR("%s", kEmptyListLog);
    return ERR_CORE_LIST_EMPTY;
  }
  for (auto& record : m_ServiceCoreProxyAddrList) {
    if (type == kServerAll || record.type == type) record.selected = 0;
  }
  return 0;
}

int ServiceCore::ProxyAddrListGetSelectStat(uint32_t type, int* all_selected, int* count) {
  std::lock_guard<std::mutex> guard(m_proxyAddrLock);
  int n = 0;
  int all = 1;
  for (const auto& record : m_ServiceCoreProxyAddrList) {
    if (record.type != type) continue;
    ++n;
    if (!record.selected) all = 0;
  }
  if (n == 0) {
    all = 0;
    QUV_LOG_INFO("typenum=%d,type=%d", n, static_cast<int>(type));
  } else {
    QUV_LOG_INFO("typenum=%d,bSelectAll=%d,type=%d", n, all, static_cast<int>(type));
  }
  if (all_selected != nullptr) *all_selected = all;
  if (count != nullptr) *count = n;
  return 0;
}

int ServiceCore::ProxyAddrListOrderSelect(std::string* host, int* port, uint32_t type) {
  std::lock_guard<std::mutex> guard(m_proxyAddrLock);
  return SelectLocked(host, port, type, kPolicyOrder);
}

int ServiceCore::ProxyAddrListPrioritySelect(std::string* host, int* port, uint32_t type) {
  std::lock_guard<std::mutex> guard(m_proxyAddrLock);
  return SelectLocked(host, port, type, kPolicyPriority);
}

int ServiceCore::ProxyAddrListRandomSelect(std::string* host, int* port, uint32_t type) {
  std::lock_guard<std::mutex> guard(m_proxyAddrLock);
  return SelectLocked(host, port, type, kPolicyRandom);
}

int ServiceCore::SelectLocked(std::string* host, int* port, uint32_t type, int policy) {
  auto& list = m_ServiceCoreProxyAddrList;
  if (list.empty()) {
    QUV_LOG_ERR("%s", kEmptyListLog);
    return ERR_CORE_LIST_EMPTY;
  }
  if (policy == kPolicyOrder || policy == kPolicyPriority) {
    for (const auto& record : list) {
      if (record.type != type) continue;
      if (policy == kPolicyPriority && record.priority != 2) continue;
      CopyOut(record, host, port);
      return 0;
    }
    if (policy == kPolicyPriority) QUV_LOG_INFO("not find,type=%d", static_cast<int>(type));
    return 0;
  }
  int count = 0;
  for (const auto& record : list) count += record.type == type ? 1 : 0;
  if (count == 0) {
    QUV_LOG_ERR("typenum=%d,type=%d", count, static_cast<int>(type));
    return ERR_CORE_LIST_EMPTY;
  }
  const int r = DrawLocked(count);
  QUV_LOG_INFO("ProxyAddrListRandomSelect,randnum=%d,typenum=%d,type=%d", r, count, static_cast<int>(type));
  int seen = 0;
  for (const auto& record : list) {
    if (record.type == type && ++seen == r) {
      CopyOut(record, host, port);
      break;
    }
  }
  return 0;
}

int ServiceCore::ProxyAddrListCompositeSelect(std::string* host, int* port, uint32_t type) {
  std::lock_guard<std::mutex> guard(m_proxyAddrLock);
  auto& list = m_ServiceCoreProxyAddrList;
  if (list.empty()) {
    QUV_LOG_ERR("%s", kEmptyListLog);
    return ERR_CORE_LIST_EMPTY;
  }
  int result = ERR_CORE_LIST_EMPTY;
  // Unselected preferred records first, then previously preferred, then the
  // rest; once all are used, any record of the kind.
  struct Class {
    int priority;  // -1: every record of the kind, selected or not
    const char* name;
  };
  const Class classes[] = {{2, "PRIORITY=2"}, {1, "PRIORITY=1"}, {0, "PRIORITY=0"}, {-1, "NO PRIORITY"}};
  for (const Class& c : classes) {
    auto matches = [&](const ServiceCoreProxyAddr& record) {
      if (record.type != type) return false;
      if (c.priority < 0) return true;
      return !record.selected && record.priority == c.priority;
    };
    int count = 0;
    for (const auto& record : list) count += matches(record) ? 1 : 0;
    if (count == 0) {
      QUV_LOG_INFO("%s,typenum=%d,type=%d", c.name, count, static_cast<int>(type));
      continue;
    }
    const int r = DrawLocked(count);
    QUV_LOG_INFO("%s,randnum=%d,typenum=%d,type=%d", c.name, r, count, static_cast<int>(type));
    int seen = 0;
    for (auto& record : list) {
      if (matches(record) && ++seen == r) {
        CopyOut(record, host, port);
        record.selected = 1;
        break;
      }
    }
    result = 0;
    break;
  }
  QUV_LOG_INFO("ret=%d,host=%s,port=%d,type=%d", result, host ? host->c_str() : "", port ? *port : 0,
               static_cast<int>(type));
  return result;
}

int ServiceCore::ProxyConnnectorListSelect(std::string* host, int* port, uint32_t* try_count) {
  std::lock_guard<std::mutex> guard(m_proxyAddrLock);
  if (m_ServiceCoreProxyAddrList.empty()) QUV_LOG_ERR("%s", kEmptyListLog);
  for (auto& record : m_ServiceCoreProxyAddrList) {
    if (record.type != kServerConnector || record.tryCount >= ServiceCoreSettings::kConnectorTries) continue;
    CopyOut(record, host, port);
    ++record.tryCount;
    if (try_count != nullptr) *try_count = record.tryCount;
    return 0;
  }
  return ERR_CORE_NO_CONNECTOR;
}

void ServiceCore::ClearConnectorListRetryCount() {
  std::lock_guard<std::mutex> guard(m_proxyAddrLock);
  if (m_ServiceCoreProxyAddrList.empty()) QUV_LOG_INFO("%s", kEmptyListLog);
  for (auto& record : m_ServiceCoreProxyAddrList) record.tryCount = 0;
}

// A number from 1 to count. After a list load the generator is reseeded
// over several passes so that clients started in the same second spread out.
int ServiceCore::DrawLocked(int count) {
  std::lock_guard<std::mutex> guard(m_randomLock);
  const int64_t t = NowSeconds();
  const int passes = m_reseed ? count : 1;
  m_reseed = false;
  int value = 1;
  for (int pass = 0; pass < passes; ++pass) {
    std::srand(static_cast<unsigned>(t - pass));
    value = std::rand() % count + 1;
  }
  return static_cast<int16_t>(value);
}

int ServiceCore::parlix_core_randomPick(int count) {
  if (count < 1) return 1;
  std::lock_guard<std::mutex> guard(m_proxyAddrLock);
  return DrawLocked(count);
}

int ServiceCore::parlix_core_set_ServerArr_policy(int policy, uint32_t type) {
  std::string connector_host, lvs_host, file_host;
  int connector_port = 0, lvs_port = 0, file_port = 0;
  int result = 0;
  auto select = [&](uint32_t kind, std::string* host, int* port) {
    int p = policy == kPolicyPriority ? kPolicyPriority : policy == kPolicyOrder ? kPolicyOrder : kPolicyRandom;
    // With every kind at once the order policy still spreads the LVS load.
    if (p == kPolicyOrder && type == kServerAll && kind == kServerLvs) p = kPolicyRandom;
    std::lock_guard<std::mutex> guard(m_proxyAddrLock);
    result = SelectLocked(host, port, kind, p);
  };
  if (type == kServerConnector || type == kServerAll) select(kServerConnector, &connector_host, &connector_port);
  if (type == kServerLvs || type == kServerAll) select(kServerLvs, &lvs_host, &lvs_port);
  if (type == kServerFile || type == kServerAll) select(kServerFile, &file_host, &file_port);

  if (type == kServerConnector || type == kServerAll) {
    result = m_serviceManage->setserviceaddr(connector_host.c_str(), connector_port);
  }
  if (type == kServerFile || type == kServerAll) m_fileClient->SetFileServerAddress(file_host.c_str(), file_port);
  if (type == kServerLvs || type == kServerAll) CallServerAddressSlot(kSlotLvsForDownload, lvs_host, lvs_port);
  if (type == kServerFile || type == kServerAll) CallServerAddressSlot(kSlotFileServerForUpload, file_host, file_port);
  QUV_LOG_INFO(
      "parlix_core_set_ServerArr_policy(),[connectHost=%s,port=%d],[lvsHost=%s,port=%d],[fileHost=%s,port=%d]",
      connector_host.c_str(), connector_port, lvs_host.c_str(), lvs_port, file_host.c_str(), file_port);
  return result;
}

}  // namespace vantor
