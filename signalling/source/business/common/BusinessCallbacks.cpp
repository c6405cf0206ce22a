/*
 * Holds the installed callback tables and gives out copies of them. A setter replaces a whole
 * table under one lock and a reader copies it under the same lock, so a reader sees the old table
 * or the new one, not a mix. Slots are called from the copy after the lock is released, so a slot
 * may itself install or read a table without deadlock.
 */
#include "business/common/BusinessCallbacks.h"

#include <mutex>

namespace vantor {
namespace {

// The tables change only at initialisation, but a test or a late install
// must not tear a slot that a response thread is reading.
std::mutex g_tableLock;
// Zero-initialised, so the slots are null and reports do nothing until a table is installed.
ClassBusinessCallbacks g_class{};
CoursewareBusinessCallbacks g_courseware{};
QuestionBusinessCallbacks g_question{};
TimerBusinessCallbacks g_timer{};
CommonBusinessCallbacks g_common{};

template <typename Table>
int Install(Table* target, const Table* table) {
  if (table == nullptr) return -1;
  std::lock_guard<std::mutex> guard(g_tableLock);
  *target = Table{};
  *target = *table;
  return 0;
}

// Returns a copy, not a reference. A thread that copied a table just before an install still calls
// the old slots, so the functions of a replaced table must stay callable.
template <typename Table>
Table Read(const Table& table) {
  std::lock_guard<std::mutex> guard(g_tableLock);
  return table;
}

}  // namespace

int setClassBusinessCallbacks(const ClassBusinessCallbacks* table) { return Install(&g_class, table); }
int setCoursewareBusinessCallbacks(const CoursewareBusinessCallbacks* table) { return Install(&g_courseware, table); }
int setQuestionBusinessCallbacks(const QuestionBusinessCallbacks* table) { return Install(&g_question, table); }
int setTimerBusinessCallbacks(const TimerBusinessCallbacks* table) { return Install(&g_timer, table); }
int setCommonBusinessCallbacks(const CommonBusinessCallbacks* table) { return Install(&g_common, table); }

ClassBusinessCallbacks InstalledClassCallbacks() { return Read(g_class); }
CoursewareBusinessCallbacks InstalledCoursewareCallbacks() { return Read(g_courseware); }
QuestionBusinessCallbacks InstalledQuestionCallbacks() { return Read(g_question); }
TimerBusinessCallbacks InstalledTimerCallbacks() { return Read(g_timer); }
CommonBusinessCallbacks InstalledCommonCallbacks() { return Read(g_common); }

int notifyCommonRsp(int32_t clientno, int32_t code) {
  // The result is 0 even when the slot is null and nothing was called.
  if (BusinessRspSlot fn = InstalledCommonCallbacks().onCommonRsp) fn(clientno, nullptr, code);
  return 0;
}

void notifyClassRspFailure(int kind, int32_t clientno, int32_t code, int32_t extra) {
  switch (kind) {
    // Only the leave slot has a fourth parameter; the other kinds drop extra.
    case kClassRspLeave: NotifyClass(&ClassBusinessCallbacks::onLeaveClassRsp, clientno, nullptr, code, extra); break;
    case kClassRspBegin: NotifyClass(&ClassBusinessCallbacks::onBeginClassRsp, clientno, nullptr, code); break;
    case kClassRspEnd: NotifyClass(&ClassBusinessCallbacks::onEndClassRsp, clientno, nullptr, code); break;
    case kClassRspChangePlatform:
      NotifyClass(&ClassBusinessCallbacks::onChangePlatformRsp, clientno, nullptr, code);
      break;
    case kClassRspSendMsg: NotifyClass(&ClassBusinessCallbacks::onSendMsgRsp, clientno, nullptr, code); break;
    default: break;
  }
}

}  // namespace vantor
