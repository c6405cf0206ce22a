#pragma once
// Why the user last entered or is leaving a class. The reason only feeds log
// lines of the enter and leave paths; it changes no behaviour and goes to no
// server. One instance per process; setters run on the renderer thread and
// the SDK's response thread, so the reason is an atomic value.

#include <log4cplus/logger.h>

#include <atomic>

#include "QorSingletonT.h"

namespace client {

enum _QOR_USER_CLASS_REASON : int {
  QOR_CLASS_REASON_DEFAULT = 1,          // start value; also closing the window
  QOR_CLASS_REASON_CHANGE_CLASS = 4,     // the server moved the user to another class
  QOR_CLASS_REASON_REFRESH = 5,          // a page refresh
  QOR_CLASS_REASON_SESSION_UNLOCK = 7,   // the desktop was unlocked
  QOR_CLASS_REASON_LOGIN_ELSEWHERE = 8,  // logged in elsewhere (171147)
};

class UserClassStatusMgr : public QorSingletonT<UserClassStatusMgr> {
 public:
  _QOR_USER_CLASS_REASON GetClassReason();
  void SetClassReason(_QOR_USER_CLASS_REASON reason);

 private:
  friend class QorSingletonT<UserClassStatusMgr>;
  UserClassStatusMgr();
  ~UserClassStatusMgr() override;

  log4cplus::Logger logger_;
  std::atomic<int> reason_{QOR_CLASS_REASON_DEFAULT};
};

}  // namespace client
