/*
 * Implements the parts of the class record that need more than a plain read or write: the role
 * decisions, the whiteboard id copy, the process GUID and the latched wait for the steps of a
 * tear-down. Texts and the course map are read under text_lock_, while the wait has its own APR
 * mutex and condition. A tear-down clears the latch, starts a step and waits; the thread on which
 * the step ends signals it.
 */
#include "business/CBusiDataMgr.h"

#include <apr_general.h>
#include <apr_pools.h>
#include <apr_thread_cond.h>
#include <apr_thread_mutex.h>
#include <apr_time.h>
#include <uuid/uuid.h>

#include <cstdio>

#include "native/usercenter/UserCenterJson.h"

namespace client {

// The header only declares this type, which keeps APR out of the files that include it.
struct CBusiDataMgr::LeaveWait {
  apr_pool_t* pool = nullptr;
  apr_thread_mutex_t* mutex = nullptr;
  apr_thread_cond_t* cond = nullptr;
  bool signalled = false;  // under mutex: a step's end not yet waited for
};

CBusiDataMgr* CBusiDataMgr::GetInstance() {
  static CBusiDataMgr* instance = new CBusiDataMgr;  // never destroyed: threads may report at exit
  return instance;
}

// The order matters: APR must be initialised before a pool is made, and the mutex and condition
// are allocated from that pool.
CBusiDataMgr::CBusiDataMgr() : leave_wait_(new LeaveWait) {
  apr_initialize();
  apr_pool_create(&leave_wait_->pool, nullptr);
  apr_thread_mutex_create(&leave_wait_->mutex, APR_THREAD_MUTEX_DEFAULT, leave_wait_->pool);
  apr_thread_cond_create(&leave_wait_->cond, leave_wait_->pool);
}

CBusiDataMgr::~CBusiDataMgr() {
  // The heartbeat thread must be joined before the members it uses go. Destroying the pool also
  // destroys the mutex and condition.
  StopHeartBeat();
  apr_pool_destroy(leave_wait_->pool);
  delete leave_wait_;
  apr_terminate();
}

int CBusiDataMgr::GetCourseTavlaIds(CourseTavlaMap& out) const {
  std::lock_guard<std::mutex> guard(text_lock_);
  out = course_tavla_ids_;
  return next_tavla_id_;
}

bool CBusiDataMgr::IsClassOwner() const {
  // The role is read once, so a concurrent SetRole cannot make the two tests see different roles.
  // An assistant with class 12 and main class 10 owns the class; with 10 and 10 not.
  const int role = role_;
  if (role == kRoleTeacher) return true;
  if (role == kRoleStudent) return false;
  return class_id_ != main_class_id_;
}

bool CBusiDataMgr::IgnoreMemberNtf(const std::string& json) const {
  Json::Value notice;
  // Unreadable text is ignored for every role, so this test precedes the role test.
  if (!ReadJson(json, notice)) return true;
  const int role = role_;
  if (role != kRoleAssistant) return false;
  // isObject comes first because jsoncpp refuses a key lookup on other kinds of value. A notice
  // without an integer userClassId is ignored too.
  return !(notice.isObject() && IsJsonInt64(notice["userClassId"]) &&
           static_cast<uint64_t>(notice["userClassId"].asInt64()) == user_class_id_);
}

bool CBusiDataMgr::WaitLeaveStep(unsigned milliseconds) {
  apr_thread_mutex_lock(leave_wait_->mutex);
  const apr_time_t deadline = apr_time_now() + static_cast<apr_interval_time_t>(milliseconds) * 1000;
  // A signal that came before the wait counts: the step's end may arrive
  // on its thread before this one starts to wait.
  while (!leave_wait_->signalled) {
    // The time left is worked out anew on each pass, so a spurious wake-up does not lengthen the
    // wait. APR counts microseconds: 500 ms gives 500000.
    const apr_time_t left = deadline - apr_time_now();
    if (left <= 0) break;
    apr_thread_cond_timedwait(leave_wait_->cond, leave_wait_->mutex, left);
  }
  const bool signalled = leave_wait_->signalled;
  leave_wait_->signalled = false;
  apr_thread_mutex_unlock(leave_wait_->mutex);
  return signalled;
}

void CBusiDataMgr::NotifyLeaveStep() {
  apr_thread_mutex_lock(leave_wait_->mutex);
  // Set under the mutex, so it cannot fall between the waiter's test and its sleep. Several calls
  // before a wait leave just one signal.
  leave_wait_->signalled = true;
  apr_thread_cond_signal(leave_wait_->cond);
  apr_thread_mutex_unlock(leave_wait_->mutex);
}

// To be called before a step is started; called afterwards it could drop that step's own signal.
void CBusiDataMgr::ClearLeaveStep() {
  apr_thread_mutex_lock(leave_wait_->mutex);
  leave_wait_->signalled = false;
  apr_thread_mutex_unlock(leave_wait_->mutex);
}

std::string CBusiDataMgr::GetClientGuid() {
  std::lock_guard<std::mutex> guard(text_lock_);
  if (!client_guid_.empty()) return client_guid_;
  uuid_t guid;
  uuid_generate(guid);
  char text[33] = {};
  // Byte i fills positions 2i and 2i+1, with a leading zero where needed: 10 gives "0a". The last
  // byte ends at 31 and its terminator takes position 32, hence the 33 characters.
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", guid[i]);
  client_guid_ = text;
  return client_guid_;
}

}  // namespace client
