#include "native/userstatus/UserClassStatusMgr.h"

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qortest_subprocess.h"

namespace {

class Capture : public log4cplus::Appender {
 public:
  ~Capture() override { destructorImpl(); }
  void close() override {}
  std::vector<std::string> lines;

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override { lines.push_back(event.getMessage()); }
};

// The manager is made once per process, so its first moments are seen in a
// fresh copy of this program.
TEST(UserClassStatusMgrTest, StartsAtOneAndKeepsTheLastReasonSet) {
  const std::string self = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
                           std::string(".") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  if (std::getenv("QORTEST_FRESH_PROCESS") == nullptr) {
    qortest::ProcessResult result =
        qortest::Subprocess("/proc/self/exe", {"--gtest_filter=" + self}, {{"QORTEST_FRESH_PROCESS", "1"}}).Wait();
    EXPECT_EQ(0, result.exit_code) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("[       OK ] " + self)) << result.output;
    return;
  }
  log4cplus::Logger logger = log4cplus::Logger::getInstance("UserClassStatusMgr");
  log4cplus::SharedAppenderPtr capture(new Capture);
  logger.addAppender(capture);
  logger.setLogLevel(log4cplus::DEBUG_LOG_LEVEL);

  client::UserClassStatusMgr* mgr = client::UserClassStatusMgr::GetInstance();
  EXPECT_EQ(1, mgr->GetClassReason());
  mgr->SetClassReason(client::QOR_CLASS_REASON_REFRESH);
  mgr->SetClassReason(client::QOR_CLASS_REASON_LOGIN_ELSEWHERE);
  EXPECT_EQ(client::QOR_CLASS_REASON_LOGIN_ELSEWHERE, mgr->GetClassReason());
  logger.removeAppender(capture);

  const std::vector<std::string> expected = {" new UserClassStatusMgr", " GetClassReason :1", " SetClassReason :5",
                                             " SetClassReason :8", " GetClassReason :8"};
  EXPECT_EQ(expected, static_cast<Capture*>(capture.get())->lines);
}

}  // namespace
