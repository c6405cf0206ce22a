/*
 * Keeps the class roster, presence, raised hands, microphone and forbidden state, and reports
 * changes to the script modules. Public calls copy their arguments and post a task to the held
 * runner; the task runs under state_lock_, and queries answer through a callback. The methods
 * ending in an underscore that touch the state expect that lock to be held and must not take it
 * again, since it is not recursive. Changes gather in the changed sets, which self-repeating timer
 * steps turn into broadcasts. The first member list answer starts those timers.
 */
#include "native/usercenter/UserCenter.h"

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "business/CBusiDataMgr.h"
#include "cef/cef_process_message.h"
#include "native/pages/V8UserInfo.h"
#include "native/logging/ModuleLoggers.h"
#include "native/script/QorV8Helper.h"
#include "native/script/QorV8TaskRunner.h"

namespace client {
namespace {

constexpr char kStudent[] = "student";
constexpr char kAssistant[] = "assistant";

// Interaction categories.
constexpr int kInteractiveClearA = 1;
constexpr int kInteractiveHandUp = 2;
constexpr int kInteractiveClearB = 3;
constexpr int kInteractiveHandDown = 4;
constexpr int kInteractiveConnectMic = 10;
constexpr int kInteractiveDisconnectMic = 11;
constexpr int kInteractiveLike = 21;
constexpr int32_t kDisconnectPriorityDrop = 100;

constexpr int kFilterOnline = 1;
constexpr int kFilterHandsUp = 2;

// A text of digits that fits a signed 64-bit id.
bool ParseUserId(const std::string& text, int64_t* id) {
  // Digits alone are not enough: "9223372036854775808" is one past the largest signed 64-bit value
  // and fails on ERANGE. errno is cleared first because strtoll sets it only on failure. On a
  // false return *id keeps its old value.
  if (!QorV8Helper::GetInstance()->IsNumber(text)) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0') return false;
  *id = value;
  return true;
}

// An empty result is reported as an empty string, not as "[]".
std::string ArrayText(const Json::Value& array) { return array.empty() ? std::string() : WriteJson(array); }

// Shared by the whole process. It keeps a second member list answer from starting a second chain
// of timers, which would repeat each notice.
std::atomic<bool> g_timers_started{false};

}  // namespace

UserCenter::UserCenter() : logger_(log4cplus::Logger::getInstance(logger_names::kUserCenter)) {}
UserCenter::~UserCenter() = default;

// The lock covers the whole task, including any callback it runs, so a callback must not call a
// method that locks directly, such as GetOnlineCount or RegisterUserListener. The task holds a
// bare this, so the object has to outlive the runner's queue.
void UserCenter::Post(std::function<void()> task) {
  QorV8TaskRunner::GetInstance()->PostTask(QorV8TaskRunner::kHeldRunner, [this, task = std::move(task)] {
    std::lock_guard<std::mutex> guard(state_lock_);
    task();
  });
}

// A timer step posts itself again after its period; without a runner the
// steps end.
void UserCenter::PostDelayed(std::function<void()> task, int64_t delay_ms) {
  try {
    QorV8TaskRunner::GetInstance()->PostDelayedTask(
        QorV8TaskRunner::kHeldRunner,
        [this, task = std::move(task)] {
          std::lock_guard<std::mutex> guard(state_lock_);
          task();
        },
        delay_ms);
  } catch (const std::exception&) {
  }
}

// Reads on the caller's thread, so changes that are posted but have not run yet are not counted.
size_t UserCenter::GetOnlineCount() const {
  std::lock_guard<std::mutex> guard(state_lock_);
  return m_onlineUsers.size();
}

size_t UserCenter::GetHandsUpCount() const {
  std::lock_guard<std::mutex> guard(state_lock_);
  return m_handsUp.size();
}

void UserCenter::ResetForTesting() {
  std::lock_guard<std::mutex> guard(state_lock_);
  // Clears directly instead of through Clear, so the state is already empty when this returns.
  Clear_(kClearAll);
  g_timers_started = false;
}

void UserCenter::Clear(int flags) {
  Post([this, flags] { Clear_(flags); });
}

// The text is copied because the task runs after this call has returned. A result of 0 means the
// work was queued, not that the JSON was valid; the other notice entries follow the same pattern.
int UserCenter::OnQuerySubClassMemberRsp(const char* json) {
  if (json == nullptr) return -1;
  Post([this, text = std::string(json)] { LoadSubClassMembers_(text); });
  // exchange sets the flag and returns its old value in one step, so of two answers arriving
  // together only one starts the timers.
  if (!g_timers_started.exchange(true)) StartNotifyTimers_();
  return 0;
}

int UserCenter::OnEnterClassNtf(const char* json) {
  if (json == nullptr) return -1;
  Post([this, text = std::string(json)] { EnterNotice_(text); });
  return 0;
}

int UserCenter::OnLeaveClassNtf(const char* json) {
  if (json == nullptr) return -1;
  Post([this, text = std::string(json)] { LeaveNotice_(text); });
  return 0;
}

int UserCenter::OnQueryInteractiveRsp(const char* json) {
  if (json == nullptr) return -1;
  Post([this, text = std::string(json)] { LoadInteractive_(text); });
  return 0;
}

int UserCenter::OnInteractiveNtf(const char* json) {
  if (json == nullptr) return -1;
  Post([this, text = std::string(json)] { InteractiveNotice_(text); });
  return 0;
}

void UserCenter::OnInteractiveReq(std::vector<int64_t> userIds, int category) {
  Post([this, ids = std::move(userIds), category] { InteractiveRequest_(ids, category); });
}

void UserCenter::SetMemberForbidType(std::string userId, int forbidType) {
  if (!QorV8Helper::GetInstance()->IsNumber(userId)) return;
  Post([this, text = std::move(userId), forbidType] {
    int64_t id = 0;
    if (!ParseUserId(text, &id)) return;
    // A user without a member record is ignored, so a forbid that arrives before the member does
    // is not remembered.
    auto it = m_members.find(id);
    if (it == m_members.end()) return;
    // Types 1 and 3 put the user in the forbidden set and any other value takes them out; the
    // member record keeps the exact type.
    if (forbidType == 1 || forbidType == 3) {
      m_forbiddenUsers.insert(id);
      // Inserted directly rather than through MarkUserChanged_, so the change is reported even if
      // nobody registered for this user.
      m_changedUsers.insert(id);
    } else {
      m_forbiddenUsers.erase(id);
    }
    it->second->forbidType = forbidType;
  });
}

void UserCenter::SetMemberBan(std::string userId, int banState) {
  if (!QorV8Helper::GetInstance()->IsNumber(userId)) return;
  Post([this, text = std::move(userId), banState] {
    int64_t id = 0;
    if (!ParseUserId(text, &id)) return;
    auto it = m_members.find(id);
    if (it == m_members.end()) return;
    m_changedUsers.insert(id);
    // State 1 lifts the ban and state 2 sets it, stored as forbid type 0 and 1. Any other state
    // leaves both the type and the set alone and only marks the user as changed.
    if (banState == 1) {
      it->second->forbidType = 0;
      m_forbiddenUsers.erase(id);
    } else if (banState == 2) {
      it->second->forbidType = 1;
      m_forbiddenUsers.insert(id);
    }
  });
}

// Returns the number of listened users before this call, read ahead of the posted insert. Texts
// that are no valid id are skipped without an error.
size_t UserCenter::RegisterUserListener(std::vector<std::string> userIds) {
  size_t before = 0;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    before = m_listenedUsers.size();
  }
  Post([this, ids = std::move(userIds)] {
    for (const std::string& text : ids) {
      int64_t id = 0;
      if (ParseUserId(text, &id)) m_listenedUsers.insert(id);
    }
  });
  return before;
}

size_t UserCenter::UnregisterUserListener(std::vector<std::string> userIds) {
  size_t before = 0;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    before = m_listenedUsers.size();
  }
  Post([this, ids = std::move(userIds)] {
    for (const std::string& text : ids) {
      int64_t id = 0;
      if (ParseUserId(text, &id)) m_listenedUsers.erase(id);
    }
  });
  return before;
}

void UserCenter::GetUserInfo(int64_t userId, UserCenterCallback callback) {
  // The callback gets 1 with the member's JSON, or 0 with an empty string when the user is
  // unknown.
  Post([this, userId, callback = std::move(callback)] {
    Json::Value member;
    if (GetMemberJson_(userId, member)) {
      callback(1, WriteJson(member));
    } else {
      callback(0, "");
    }
  });
}

void UserCenter::GetUserArray(int page, int pageSize, UserCenterCallback callback) {
  Post([this, page, pageSize, callback = std::move(callback)] {
    if (page <= 0 || pageSize <= 0) return callback(0, "");
    // Widened before multiplying so that large page numbers do not overflow an int. Page 3 with 20
    // per page skips 40 members; of 45 members it yields the last 5.
    const int64_t offset = static_cast<int64_t>(page - 1) * pageSize;
    if (offset >= static_cast<int64_t>(m_members.size())) return callback(0, "");
    Json::Value array(Json::arrayValue);
    int64_t skipped = 0;
    for (const auto& [id, member] : m_members) {
      if (skipped++ < offset) continue;
      if (static_cast<int>(array.size()) >= pageSize) break;
      array.append(MemberToJson(*member));
    }
    callback(static_cast<int>(array.size()) + 1, WriteJson(array));
  });
}

void UserCenter::GetUsersByPage(int page, int pageSize, int filter, UserCenterCallback callback) {
  Post([this, page, pageSize, filter, callback = std::move(callback)] {
    // Checked before the conversion to size_t, where a page of 0 would turn into a huge offset.
    if (page < 1 || pageSize < 1) return callback(0, "");
    const size_t offset = static_cast<size_t>(page - 1) * static_cast<size_t>(pageSize);
    Json::Value array(Json::arrayValue);
    if (filter == kFilterHandsUp) {
      array = GetHandsUpMemberString_(offset, static_cast<size_t>(pageSize));
    } else if (filter == kFilterOnline) {
      array = GetOnlineMemberString_(offset, static_cast<size_t>(pageSize));
    } else {
      // An unknown filter gets the same answer as an empty page: 0 and an empty string.
      return callback(0, "");
    }
    callback(static_cast<int>(array.size()), ArrayText(array));
  });
}

void UserCenter::GetRandomUsers(int count, int filter, UserCenterCallback callback) {
  Post([this, count, filter, callback = std::move(callback)] {
    Json::Value array(Json::arrayValue);
    if (filter == kFilterHandsUp) {
      array = GetRandomHandsUpMemberString_(count);
    } else if (filter == kFilterOnline) {
      array = GetRandomOnlineMemberString_(count);
    } else {
      return callback(0, "");
    }
    callback(static_cast<int>(array.size()), ArrayText(array));
  });
}

void UserCenter::GetForbiddenUsers(UserCenterCallback callback) {
  Post([this, callback = std::move(callback)] {
    Json::Value array(Json::arrayValue);
    for (int64_t id : m_forbiddenUsers) {
      Json::Value member;
      // Forbidden ids whose member record has been cleared are left out, so the number reported is
      // that of the members returned, not the size of the set.
      if (GetMemberJson_(id, member)) array.append(member);
    }
    callback(static_cast<int>(array.size()), ArrayText(array));
  });
}

void UserCenter::GetSubClassInfo(int64_t classId, UserCenterCallback callback) {
  Post([this, classId, callback = std::move(callback)] {
    auto it = m_subClasses.find(classId);
    if (it == m_subClasses.end()) return callback(0, "");
    callback(1, WriteJson(ClassInfoToJson(*it->second)));
  });
}

void UserCenter::GetAllSubClassInfo(UserCenterCallback callback) {
  Post([this, callback = std::move(callback)] {
    Json::Value array(Json::arrayValue);
    for (const auto& [id, info] : m_subClasses) {
      // m_subClasses also holds classes of other categories, which are not listed here, though
      // GetSubClassInfo does find them by id.
      if (info->category == kSubClassCategory) array.append(ClassInfoToJson(*info));
    }
    callback(static_cast<int>(array.size()), ArrayText(array));
  });
}

// The flags are bits, so one call can empty several containers. It neither locks nor notifies; the
// lock must already be held.
void UserCenter::Clear_(int flags) {
  if (flags & kClearChangedSubClasses) m_changedSubClasses.clear();
  if (flags & kClearChangedUsers) m_changedUsers.clear();
  if (flags & kClearListened) m_listenedUsers.clear();
  if (flags & kClearForbidden) m_forbiddenUsers.clear();
  if (flags & kClearPresence) {
    m_onlineUsers.clear();
    m_offlineUsers.clear();
  }
  if (flags & kClearMicrophone) m_microphoneUsers.clear();
  if (flags & kClearHandsUp) m_handsUp.clear();
  if (flags & kClearMembers) m_members.clear();
  if (flags & kClearSubClasses) m_subClasses.clear();
}

void UserCenter::LoadSubClassMembers_(const std::string& json) {
  // Done before parsing, so an unreadable answer leaves no sub classes and the broadcast below
  // reports 0. m_members is kept, and the new list is merged into it.
  Clear_(kClearChangedSubClasses | kClearSubClasses);
  Json::Value root;
  if (ReadJson(json, root) && root.isObject() && root["memberInfo"].isArray()) {
    CBusiDataMgr* record = CBusiDataMgr::GetInstance();
    for (const Json::Value& element : root["memberInfo"]) {
      auto info = std::make_shared<stClassInfo>();
      ParseClassInfo(element, *info);
      // Stored before the members are read, because AddMember_ and SetMemberOnline_ look the class
      // up and give up if it is missing.
      m_subClasses[info->classId] = info;
      // An assistant keeps the class entry of every sub class but loads the members of their own
      // class only.
      if (info->category == kSubClassCategory && record->GetRole() == kRoleAssistant &&
          static_cast<uint64_t>(info->classId) != record->GetUserClassId()) {
        continue;
      }
      if (!element.isObject() || !element["memberDetail"].isArray()) continue;
      for (const Json::Value& detail : element["memberDetail"]) {
        auto member = std::make_shared<stMemberInfo>();
        ParseMemberDetail(detail, *member);
        member->classId = info->classId;
        // The true flag keeps SetMemberOnline_ from raising the class's student number for each
        // listed member.
        AddMember_(info->classId, member, true);
      }
    }
  }
  BroadcastUserMessage("onSubClassLengthNtf", static_cast<int64_t>(m_subClasses.size()));
}

void UserCenter::EnterNotice_(const std::string& json) {
  Json::Value root;
  if (!ReadJson(json, root) || !root.isObject()) return;
  if (!root.isMember("userClassId") || !root.isMember("memberDetail") || root["memberDetail"].isNull()) return;
  const int64_t classId = JsonInt64Or0(root["userClassId"]);
  auto member = std::make_shared<stMemberInfo>();
  ParseMemberDetail(root["memberDetail"], *member);
  member->classId = classId;
  // With fromList false, a student who was not online yet raises the class's student number by
  // one.
  AddMember_(classId, member, false);
}

void UserCenter::LeaveNotice_(const std::string& json) {
  Json::Value root;
  if (!ReadJson(json, root) || !root.isObject()) return;
  if (!IsJsonInt64(root["userClassId"]) || !root["memberDetail"].isObject()) return;
  const Json::Value& detail = root["memberDetail"];
  // Kept apart from the id itself, because 0 alone could not tell a missing id from a real one.
  // RemoveMember_ can still update the class without an id.
  const bool hasUserId = IsJsonInt64(detail["userId"]);
  const int64_t userId = hasUserId ? detail["userId"].asInt64() : 0;
  const std::string role = detail["role"].isString() ? detail["role"].asString() : std::string();
  RemoveMember_(root["userClassId"].asInt64(), userId, role, hasUserId);
}

void UserCenter::LoadInteractive_(const std::string& json) {
  Json::Value root;
  if (!ReadJson(json, root)) return;
  // Runs only after the JSON has been read, so an unreadable answer keeps the present microphone
  // and raised-hand state, while readable JSON of the wrong shape clears it.
  Clear_(kClearMicrophone | kClearHandsUp);
  if (!root.isObject()) return;
  auto load = [this](const Json::Value& list, bool microphone) {
    if (!list.isArray() || list.empty()) return;
    for (const Json::Value& entry : list) {
      if (!entry.isObject() || !entry.isMember("userId")) continue;
      const int64_t userId = JsonInt64Or0(entry["userId"]);
      auto member = std::make_shared<stMemberInfo>();
      member->userId = userId;
      ParseMemberStats(entry, *member, true);
      // A user not yet in the roster gets a record holding only the id and these statistics; a
      // later member list or enter notice fills in name, role and class.
      UpdateMemberStats_(userId, member);
      if (microphone) {
        m_microphoneUsers.insert(userId);
      } else {
        UpdateHandsUp_(userId, false, member->priority);
      }
    }
  };
  load(root["microphoneMember"], true);
  load(root["handsupMember"], false);
}

void UserCenter::InteractiveNotice_(const std::string& json) {
  Json::Value root;
  if (!ReadJson(json, root) || !root.isObject()) return;
  const Json::Value& msg = root["msg"];
  // The source user id is required even for the two clearing categories, which do not use it, so a
  // message without one is dropped whole.
  if (!msg.isObject() || !msg["sourceUserIdExt"].isObject() || !IsJsonInt64(msg["sourceUserIdExt"]["userId"])) {
    return;
  }
  const int64_t userId = msg["sourceUserIdExt"]["userId"].asInt64();
  const int category = JsonIntOr0(msg["category"]);
  if (category == kInteractiveClearA || category == kInteractiveClearB) {
    Clear_(kClearMicrophone | kClearHandsUp);
    return;
  }
  // Raising or lowering a hand counts only for a known member. The other categories change nothing
  // here; microphone and like actions arrive through InteractiveRequest_.
  auto it = m_members.find(userId);
  if (it == m_members.end()) return;
  if (category == kInteractiveHandUp) {
    ParseMemberStats(msg, *it->second, false);
    UpdateHandsUp_(userId, false, it->second->priority);
    m_changedUsers.insert(userId);
  } else if (category == kInteractiveHandDown) {
    // The priority is ignored when removing; -1 only fills the parameter.
    UpdateHandsUp_(userId, true, -1);
    m_changedUsers.insert(userId);
  }
}

void UserCenter::InteractiveRequest_(const std::vector<int64_t>& userIds, int category) {
  switch (category) {
    case kInteractiveClearA:
    case kInteractiveClearB:
      Clear_(kClearMicrophone | kClearHandsUp);
      return;
    case kInteractiveConnectMic:
      for (int64_t id : userIds) {
        // The id joins the microphone set even without a member record; only the connection count
        // needs one.
        m_microphoneUsers.insert(id);
        auto it = m_members.find(id);
        if (it != m_members.end()) ++it->second->connMicCount;
      }
      return;
    case kInteractiveDisconnectMic:
      for (int64_t id : userIds) {
        m_microphoneUsers.erase(id);
        auto it = m_members.find(id);
        if (it == m_members.end()) continue;
        // Someone who has just spoken loses 100 points, for example from 30 to -70, and is filed
        // again under the new priority. The value may go negative and falls further with each
        // disconnect.
        it->second->priority -= kDisconnectPriorityDrop;
        UpdateHandsUp_(id, false, it->second->priority);
      }
      return;
    case kInteractiveLike:
      for (int64_t id : userIds) {
        auto it = m_members.find(id);
        if (it != m_members.end()) ++it->second->likedCount;
      }
      return;
    default:
      return;
  }
}

int UserCenter::AddMember_(int64_t classId, MemberPtr member, bool fromList) {
  if (!member) return 0;
  // Set before storing, because UpsertMember_ copies the status into a record that already exists.
  member->status = 1;
  // An assistant is kept on the class entry and not in m_members, so member queries and online
  // counts leave them out. An unknown class returns 0 and drops the assistant; roles other than
  // student and assistant are dropped too.
  if (member->role == kAssistant) {
    auto it = m_subClasses.find(classId);
    if (it == m_subClasses.end()) return 0;
    it->second->assistant = member;
    m_changedSubClasses.insert(classId);
    return 1;
  }
  if (member->role != kStudent) return 0;
  const int64_t userId = member->userId;
  UpsertMember_(userId, member);
  SetMemberOnline_(classId, userId, true, fromList);
  MarkUserChanged_(userId);
  return 1;
}

void UserCenter::RemoveMember_(int64_t classId, int64_t userId, const std::string& role, bool hasUserId) {
  auto sub = m_subClasses.find(classId);
  if (sub != m_subClasses.end()) {
    if (role == kStudent) {
      --sub->second->currentStudentMemberNumber;
      m_changedSubClasses.insert(classId);
    } else if (role == kAssistant) {
      // The assistant's record stays on the class with status 0, so the change notice can still
      // describe who left.
      if (sub->second->assistant) sub->second->assistant->status = 0;
      m_changedSubClasses.insert(classId);
    }
  }
  // Without a user id there is no member to mark as gone.
  if (role != kStudent || !hasUserId) return;
  auto it = m_members.find(userId);
  if (it != m_members.end()) it->second->status = 0;
  MarkUserChanged_(userId);
  m_onlineUsers.erase(userId);
  // The member record also stays, with status 0, so GetUserInfo still finds someone who has left.
  m_offlineUsers.insert(userId);
}

// A new user's record is stored as it is. For a known user only identity, class and status are
// copied, so priority, counts and forbid type survive a new entry: a student with 3 likes who
// leaves and returns still has 3.
void UserCenter::UpsertMember_(int64_t userId, const MemberPtr& member) {
  auto it = m_members.find(userId);
  if (it == m_members.end()) {
    m_members[userId] = member;
    return;
  }
  stMemberInfo& stored = *it->second;
  stored.status = member->status;
  stored.userName = member->userName;
  stored.realName = member->realName;
  stored.classId = member->classId;
  stored.role = member->role;
}

// The counterpart of UpsertMember_: for a known user it overwrites only the statistics and leaves
// name, role, class, status and forbid type alone.
void UserCenter::UpdateMemberStats_(int64_t userId, const MemberPtr& member) {
  auto it = m_members.find(userId);
  if (it == m_members.end()) {
    m_members[userId] = member;
    return;
  }
  stMemberInfo& stored = *it->second;
  stored.priority = member->priority;
  stored.recommend = member->recommend;
  stored.handsUpCount = member->handsUpCount;
  stored.connMicCount = member->connMicCount;
  stored.likedCount = member->likedCount;
  stored.starCount = member->starCount;
  stored.networkQuality = member->networkQuality;
}

void UserCenter::SetMemberOnline_(int64_t classId, int64_t userId, bool online, bool fromList) {
  auto sub = m_subClasses.find(classId);
  // With an unknown class the user is not put online either, although AddMember_ has already
  // stored the member record.
  if (sub == m_subClasses.end()) return;
  const bool wasOnline = m_onlineUsers.count(userId) != 0;
  if (online) {
    m_onlineUsers.insert(userId);
    m_offlineUsers.erase(userId);
    // Counted only on a real change from not online to online, so a repeated enter notice for the
    // same student does not raise the number twice.
    if (!wasOnline && !fromList) ++sub->second->currentStudentMemberNumber;
  }
  m_changedSubClasses.insert(classId);
}

void UserCenter::MarkUserChanged_(int64_t userId) {
  // Presence changes are reported only for users someone registered for. Forbid, ban and
  // raised-hand changes bypass this check and insert directly.
  if (m_listenedUsers.count(userId)) m_changedUsers.insert(userId);
}

void UserCenter::UpdateHandsUp_(int64_t userId, bool remove, int32_t priority) {
  LOG4CPLUS_DEBUG(logger_, "update before: " << userId << "delete: " << (remove ? 1 : 0) << "priority: " << priority);
  // The map is keyed by priority, so finding a user takes a full scan. Removing the old entry
  // first keeps each user in the map at most once, and a user who raises again at the same
  // priority moves behind the others there.
  for (auto it = m_handsUp.begin(); it != m_handsUp.end();) {
    it = it->second == userId ? m_handsUp.erase(it) : std::next(it);
  }
  // After every entry of the same priority: raise order within a priority.
  if (!remove) m_handsUp.insert(m_handsUp.upper_bound(priority), {priority, userId});
}

// Leaves out untouched when the user is unknown, so callers must check the result before using it.
bool UserCenter::GetMemberJson_(int64_t userId, Json::Value& out) const {
  auto it = m_members.find(userId);
  if (it == m_members.end()) return false;
  out = MemberToJson(*it->second);
  return true;
}

Json::Value UserCenter::GetHandsUpMemberString_(size_t offset, size_t count) const {
  Json::Value array(Json::arrayValue);
  // std::next past the end would be undefined, so a larger offset returns early. An offset equal
  // to the size gives the end iterator and an empty array.
  if (offset > m_handsUp.size()) return array;
  auto it = std::next(m_handsUp.begin(), static_cast<std::ptrdiff_t>(offset));
  for (size_t visited = 0; visited < count && it != m_handsUp.end(); ++visited, ++it) {
    Json::Value member;
    // An entry without a member record still uses up its place, so a page may hold fewer than
    // count members but never overlaps the next one.
    if (GetMemberJson_(it->second, member)) array.append(member);
  }
  if (!array.empty()) LOG4CPLUS_DEBUG(logger_, "GetHandsUpMemberString_: " << WriteJson(array));
  return array;
}

Json::Value UserCenter::GetRandomHandsUpMemberString_(int count) const {
  Json::Value array(Json::arrayValue);
  auto add = [&](int64_t userId) {
    Json::Value member;
    if (GetMemberJson_(userId, member)) array.append(member);
  };
  // A negative count becomes a very large unsigned number and therefore returns everyone, just as
  // a count at or above the size does.
  if (static_cast<unsigned>(count) >= m_handsUp.size()) {
    for (const auto& [priority, userId] : m_handsUp) add(userId);
    return array;
  }
  size_t need = static_cast<size_t>(count);
  // Walks the priorities in map order, taking each group whole while it fits and drawing at random
  // only from the group that does not. With groups of 2 and 5 and a count of 4, both of the first
  // group are taken, then 2 of the 5.
  auto group = m_handsUp.begin();
  while (group != m_handsUp.end() && need > 0) {
    auto end = m_handsUp.upper_bound(group->first);
    std::vector<int64_t> ids;
    for (auto it = group; it != end; ++it) ids.push_back(it->second);
    if (ids.size() <= need) {
      for (int64_t id : ids) add(id);
      need -= ids.size();
      group = end;
      continue;
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    std::vector<bool> taken(ids.size(), false);
    for (size_t n = 0; n < need; ++n) {
      const size_t r = static_cast<size_t>(std::rand()) % ids.size();
      // Probes onward from the random slot until one is free, wrapping at the end: with 5 ids and
      // slots 3 and 4 taken, a draw of 3 ends at slot 0. A free slot always exists because need is
      // below the group's size here.
      for (size_t probe = 0; probe < ids.size(); ++probe) {
        const size_t at = (r + probe) % ids.size();
        if (taken[at]) continue;
        taken[at] = true;
        add(ids[at]);
        break;
      }
    }
    break;
  }
  return array;
}

Json::Value UserCenter::GetOnlineMemberString_(size_t offset, size_t count) const {
  Json::Value array(Json::arrayValue);
  if (offset > m_onlineUsers.size()) return array;
  size_t position = 0;
  for (int64_t id : m_onlineUsers) {
    // With offset 40 and count 20, positions 0 to 39 are skipped, 40 to 59 are used and the loop
    // stops at 60. Ids without a member record count as positions too.
    if (position >= offset + count) break;
    if (position++ < offset) continue;
    Json::Value member;
    if (GetMemberJson_(id, member)) array.append(member);
  }
  return array;
}

// Online members drawn at random, without repeats, in the online set's order.
Json::Value UserCenter::GetRandomOnlineMemberString_(int count) const {
  std::vector<int64_t> ids(m_onlineUsers.begin(), m_onlineUsers.end());
  // Starts all true when count covers the whole set, negative counts included through the unsigned
  // cast, and then no draw is needed.
  std::vector<bool> chosen(ids.size(), static_cast<unsigned>(count) >= ids.size());
  if (static_cast<unsigned>(count) < ids.size()) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int n = 0; n < count; ++n) {
      const size_t r = static_cast<size_t>(std::rand()) % ids.size();
      for (size_t probe = 0; probe < ids.size(); ++probe) {
        const size_t at = (r + probe) % ids.size();
        if (chosen[at]) continue;
        chosen[at] = true;
        break;
      }
    }
  }
  Json::Value array(Json::arrayValue);
  // Collecting in a second pass over the marks is what gives the result the set's order instead of
  // the order of the draws.
  for (size_t i = 0; i < ids.size(); ++i) {
    Json::Value member;
    if (chosen[i] && GetMemberJson_(ids[i], member)) array.append(member);
  }
  return array;
}

Json::Value UserCenter::GetChangedMemberString_() const {
  Json::Value array(Json::arrayValue);
  for (int64_t id : m_changedUsers) {
    Json::Value member;
    if (GetMemberJson_(id, member)) array.append(member);
  }
  return array;
}

Json::Value UserCenter::GetChangedSubClassString_() const {
  Json::Value array(Json::arrayValue);
  for (int64_t id : m_changedSubClasses) {
    auto it = m_subClasses.find(id);
    // Changed classes that are gone from the map or of another category are left out of the
    // notice.
    if (it != m_subClasses.end() && it->second->category == kSubClassCategory) {
      array.append(ClassInfoToJson(*it->second));
    }
  }
  return array;
}

void UserCenter::NotifyUserChange_() {
  const Json::Value array = GetChangedMemberString_();
  if (!array.empty()) BroadcastUserMessage("onUserChangeNtf", WriteJson(array));
  // Cleared even when nothing was sent, because changed ids without a member record would
  // otherwise stay in the set from one period to the next.
  Clear_(kClearChangedUsers);
  // Posted as the last act of the step, so the period counts from the end of this run and two runs
  // of the step never overlap.
  PostDelayed([this] { NotifyUserChange_(); }, kUserChangePeriodMs);
}

void UserCenter::NotifySubClassChange_() {
  const Json::Value array = GetChangedSubClassString_();
  if (!array.empty()) {
    // Cleared only when there is something to send; the array is already built, so the broadcast
    // does not depend on the set.
    Clear_(kClearChangedSubClasses);
    BroadcastUserMessage("onSubClassChangeNtf", WriteJson(array));
  }
  PostDelayed([this] { NotifySubClassChange_(); }, kSubClassChangePeriodMs);
}

void UserCenter::NotifyOnlineNumber_() {
  // Sent every period whether or not the number has changed, unlike the two change notices.
  BroadcastUserMessage("onOnlineNumberNtf", static_cast<int64_t>(m_onlineUsers.size()));
  PostDelayed([this] { NotifyOnlineNumber_(); }, kOnlineNumberPeriodMs);
}

// One delayed task runs all three steps for the first time, and each then repeats on its own
// period. Unlike the steps, this is called without the lock, which it does not need because it
// only posts.
void UserCenter::StartNotifyTimers_() {
  PostDelayed(
      [this] {
        NotifyOnlineNumber_();
        NotifySubClassChange_();
        NotifyUserChange_();
      },
      kFirstEventDelayMs);
}

void UserCenter::BroadcastUserMessage(const std::string& name, const std::string& json) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  message->GetArgumentList()->SetString(0, json);
  // Every live module gets the same message object, with the JSON text as argument 0. The timer
  // steps call this with state_lock_ held, so a handler must not call straight back into a method
  // that takes that lock.
  V8UserInfo::ForEachLiveModule([&](V8UserInfo* module) { module->OnSDKMessage(message); });
}

void UserCenter::BroadcastUserMessage(const std::string& name, int64_t count) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  // The message list takes only an int here, so the count is narrowed from 64 bits.
  message->GetArgumentList()->SetInt(0, static_cast<int>(count));
  V8UserInfo::ForEachLiveModule([&](V8UserInfo* module) { module->OnSDKMessage(message); });
}

}  // namespace client
