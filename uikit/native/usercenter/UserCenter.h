#pragma once
// The renderer's picture of who is in the class: sub-classes with their
// counts and assistant, students and their presence, interaction counters,
// the hands-up list by priority, the microphone, forbidden and followed
// users.
//
// Every table belongs to the renderer thread. The public operations may be
// called from any thread: each packs its arguments into a closure posted to
// the renderer task runner (mode 1), which does the work later in posting
// order; queries answer through UserCenterCallback, called exactly once on
// the renderer thread. The counts and the listener operations' results are
// read on the renderer thread. Three timer steps push batched change events
// to every live user-info object.

#include <log4cplus/logger.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "QorSingletonT.h"
#include "native/usercenter/UserCenterJson.h"

namespace client {

using UserCenterCallback = std::function<void(int code, const std::string& json)>;

class UserCenter : public QorSingletonT<UserCenter> {
 public:
  // Bits of Clear.
  enum ClearBits : int {
    kClearChangedSubClasses = 0x1,
    kClearChangedUsers = 0x2,
    kClearListened = 0x4,
    kClearForbidden = 0x8,
    kClearPresence = 0x10,
    kClearMicrophone = 0x20,
    kClearHandsUp = 0x40,
    kClearMembers = 0x80,
    kClearSubClasses = 0x100,
    kClearAll = 0xFFF,
  };
  // Periods of the event steps and the wait before the first.
  static constexpr int64_t kFirstEventDelayMs = 10000;
  static constexpr int64_t kUserChangePeriodMs = 1000;
  static constexpr int64_t kSubClassChangePeriodMs = 10000;
  static constexpr int64_t kOnlineNumberPeriodMs = 10000;
  static constexpr int64_t kSubClassCategory = 11;

  void Clear(int flags);
  // -1 for a null text, else 0.
  int OnQuerySubClassMemberRsp(const char* json);
  int OnEnterClassNtf(const char* json);
  int OnLeaveClassNtf(const char* json);
  int OnQueryInteractiveRsp(const char* json);
  int OnInteractiveNtf(const char* json);
  void OnInteractiveReq(std::vector<int64_t> userIds, int category);
  void SetMemberForbidType(std::string userId, int forbidType);
  void SetMemberBan(std::string userId, int banState);
  // The size of the followed set before the change.
  size_t RegisterUserListener(std::vector<std::string> userIds);
  size_t UnregisterUserListener(std::vector<std::string> userIds);

  void GetUserInfo(int64_t userId, UserCenterCallback callback);
  void GetUserArray(int page, int pageSize, UserCenterCallback callback);
  void GetUsersByPage(int page, int pageSize, int filter, UserCenterCallback callback);
  void GetRandomUsers(int count, int filter, UserCenterCallback callback);
  void GetForbiddenUsers(UserCenterCallback callback);
  void GetSubClassInfo(int64_t classId, UserCenterCallback callback);
  void GetAllSubClassInfo(UserCenterCallback callback);
  // Read at once on the caller's thread, under the lock the worker's
  // updates take.
  size_t GetOnlineCount() const;
  size_t GetHandsUpCount() const;
  // Tests: every table empty and the event steps not started, as in a
  // fresh renderer. Call while no task of the centre runs.
  void ResetForTesting();

  // Hands an event to every live user-info object: a JSON text or a count
  // at argument 0. Dropped when there is none.
  static void BroadcastUserMessage(const std::string& name, const std::string& json);
  static void BroadcastUserMessage(const std::string& name, int64_t count);

 private:
  friend class QorSingletonT<UserCenter>;
  friend class UserCenterTestAccess;
  UserCenter();
  ~UserCenter() override;

  using MemberPtr = std::shared_ptr<stMemberInfo>;
  // Runs the task on the worker thread under state_lock_.
  void Post(std::function<void()> task);
  void PostDelayed(std::function<void()> task, int64_t delay_ms);

  void Clear_(int flags);
  void LoadSubClassMembers_(const std::string& json);
  void EnterNotice_(const std::string& json);
  void LeaveNotice_(const std::string& json);
  void LoadInteractive_(const std::string& json);
  void InteractiveNotice_(const std::string& json);
  void InteractiveRequest_(const std::vector<int64_t>& userIds, int category);
  int AddMember_(int64_t classId, MemberPtr member, bool fromList);
  void RemoveMember_(int64_t classId, int64_t userId, const std::string& role, bool hasUserId);
  void UpsertMember_(int64_t userId, const MemberPtr& member);
  void UpdateMemberStats_(int64_t userId, const MemberPtr& member);
  void SetMemberOnline_(int64_t classId, int64_t userId, bool online, bool fromList);
  void MarkUserChanged_(int64_t userId);
  void UpdateHandsUp_(int64_t userId, bool remove, int32_t priority);
  bool GetMemberJson_(int64_t userId, Json::Value& out) const;
  Json::Value GetHandsUpMemberString_(size_t offset, size_t count) const;
  Json::Value GetRandomHandsUpMemberString_(int count) const;
  Json::Value GetOnlineMemberString_(size_t offset, size_t count) const;
  Json::Value GetRandomOnlineMemberString_(int count) const;
  Json::Value GetChangedMemberString_() const;
  Json::Value GetChangedSubClassString_() const;
  void NotifyUserChange_();
  void NotifySubClassChange_();
  void NotifyOnlineNumber_();
  void StartNotifyTimers_();

  log4cplus::Logger logger_;
  // The state below is the worker's; readers on other threads take this.
  mutable std::mutex state_lock_;
  std::unordered_map<int64_t, std::shared_ptr<stClassInfo>> m_subClasses;
  std::unordered_set<int64_t> m_changedSubClasses;
  std::unordered_map<int64_t, MemberPtr> m_members;
  std::unordered_set<int64_t> m_changedUsers;
  std::unordered_set<int64_t> m_onlineUsers;
  std::unordered_set<int64_t> m_offlineUsers;
  std::unordered_set<int64_t> m_forbiddenUsers;
  std::unordered_set<int64_t> m_microphoneUsers;
  std::multimap<int32_t, int64_t, std::greater<int32_t>> m_handsUp;
  std::unordered_set<int64_t> m_listenedUsers;
};

}  // namespace client
