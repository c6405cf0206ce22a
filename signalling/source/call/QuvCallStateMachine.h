// The call state machine of the service core. For now it keeps what the
// service core and the flat layer read and set of it: the network type, the
// media trace and NAT settings, and the identities of the last call event.
// Calls themselves arrive with the call subsystem.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "Utility/common/TraceLog.h"

namespace vantor {

class ServiceCore;

class QuvCallStateMachine {
 public:
  explicit QuvCallStateMachine(ServiceCore* core);
  ~QuvCallStateMachine();
  QuvCallStateMachine(const QuvCallStateMachine&) = delete;
  QuvCallStateMachine& operator=(const QuvCallStateMachine&) = delete;

  int init();
  int stop();
  bool running() const { return running_; }

  void setNetworkType(int type) { network_type_ = type; }
  int networkType() const { return network_type_; }
  void setNatTraversal(bool enabled) { nat_traversal_ = enabled; }
  bool natTraversal() const { return nat_traversal_; }

  // The media engine's own trace: on/off, its file, the line hook, the
  // level and the maximum size.
  void setMediaTrace(bool on, const char* path, TraceLineCallback hook, int level, int64_t max_size);
  bool mediaTraceOn() const { return media_trace_on_; }
  std::string mediaTracePath() const;

  int PushRemoteCandidate(const char* json);
  int ReleaseAllCalls() { return 0; }

  // Filled from the user data of call events; never null, empty until then.
  // Readers copy them at once: a later event replaces them.
  std::string m_selfuuid;
  std::string m_partneruuid;
  std::string m_recordConfId;

 private:
  ServiceCore* const core_;
  std::atomic<int> network_type_{5};
  std::atomic<bool> nat_traversal_{true};
  std::atomic<bool> running_{false};
  std::atomic<bool> media_trace_on_{false};
  mutable std::mutex lock_;
  std::string media_trace_path_;  // guarded by lock_

  // --- what the login road hands over ---
 public:
  // The logged-in user's decimal id and name, after the access lookup.
  void setLoginUserId(const std::string& id);
  void setLoginUserName(const std::string& name);
  std::string loginUserId() const;
  std::string loginUserName() const;
  // The server's media statistics report rules from the login answer.
  struct MediaStatisticsPolicy {
    int summaryRule = 0, summaryTime = 0, detailRule = 0, detailTime = 0;
  };
  int setReportMediaStatisticsPolicy(int summary_rule, int summary_time, int detail_rule, int detail_time);
  MediaStatisticsPolicy reportMediaStatisticsPolicy() const;

 private:
  mutable std::mutex login_lock_;
  std::string login_user_id_;                   // guarded by login_lock_
  std::string login_user_name_;                 // guarded by login_lock_
  MediaStatisticsPolicy media_statistics_policy_;  // guarded by login_lock_
  // --- end of the login road ---
};

}  // namespace vantor
