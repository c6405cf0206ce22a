/*
 * Checks that UserClassStatusMgr starts with reason 1, keeps the last reason set, and logs its
 * creation and each read and write in order.
 */
#include "native/userstatus/UserClassStatusMgr.h"

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <string>
#include <vector>

#include "fresh_process.h"

namespace {

class Capture : public log4cplus::Appender {
 public:
  // log4cplus needs this call in the derived destructor, while close() can still be dispatched to
  // this class.
  ~Capture() override { destructorImpl(); }
  void close() override {}
  std::vector<std::string> lines;

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override { lines.push_back(event.getMessage()); }
};

// The manager is made once per process: its first moments are seen in a
// fresh copy of this program.
TEST(UserClassStatusMgrTest, StartsAtOneAndKeepsTheLastReasonSet) {
  if (!qortest::InFreshProcess()) return;
  log4cplus::Logger logger = log4cplus::Logger::getInstance("UserClassStatusMgr");
  log4cplus::SharedAppenderPtr capture(new Capture);
  // Attached before the first GetInstance(), or the line written on creation would be missed.
  logger.addAppender(capture);
  logger.setLogLevel(log4cplus::DEBUG_LOG_LEVEL);

  client::UserClassStatusMgr* mgr = client::UserClassStatusMgr::GetInstance();
  EXPECT_EQ(1, mgr->GetClassReason());
  mgr->SetClassReason(client::QOR_CLASS_REASON_REFRESH);
  mgr->SetClassReason(client::QOR_CLASS_REASON_LOGIN_ELSEWHERE);
  EXPECT_EQ(client::QOR_CLASS_REASON_LOGIN_ELSEWHERE, mgr->GetClassReason());
  logger.removeAppender(capture);

  // Each getter and setter call above adds a line, so another call there needs another entry here.
  // Removing the appender does not destroy it, because capture still holds it.
  const std::vector<std::string> expected = {" new UserClassStatusMgr", " GetClassReason :1", " SetClassReason :5",
                                             " SetClassReason :8", " GetClassReason :8"};
  EXPECT_EQ(expected, static_cast<Capture*>(capture.get())->lines);
}

}  // namespace
