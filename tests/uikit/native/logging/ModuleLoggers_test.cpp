// What the kit sets up at load, and the texts and objects it keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "cef/cefclient/browser/client_handler.h"
#include "../../course/course_fixture.h"
#include "native/logging/ModuleLoggers.h"
#include "qortest_subprocess.h"
#include "qortest_temp_dir.h"

namespace {

bool IsEmptyFolder(const std::string& path) {
  return std::filesystem::is_empty(std::filesystem::path(path));
}

TEST(ModuleLoggersTest, LoadingTheKitMakesLoggersButNoFileOrThread) {
  qortest::TempDir home, data, work;
  qortest::Subprocess probe(QOR_LOAD_PROBE, {QOR_UIKIT_FILE, work.path()},
                            {{"HOME", home.path()}, {"XDG_DATA_HOME", data.path()}});
  qortest::ProcessResult result = probe.Wait();
  EXPECT_EQ(0, result.exit_code) << result.output;
  EXPECT_TRUE(IsEmptyFolder(home.path()));
  EXPECT_TRUE(IsEmptyFolder(data.path()));
  EXPECT_TRUE(IsEmptyFolder(work.path()));
}

TEST(ModuleLoggersTest, InstanceNamesCarryTheAddress) {
  int a = 0, b = 0;
  const std::string first = client::InstanceLoggerName(client::logger_names::kMediaPlayer, &a);
  const std::string second = client::InstanceLoggerName(client::logger_names::kMediaPlayer, &b);
  EXPECT_NE(first, second);
  EXPECT_EQ("MediaPlayer." + std::to_string(reinterpret_cast<std::intptr_t>(&a)), first);
  EXPECT_EQ("CoursesMgr.-16", client::InstanceLoggerName("CoursesMgr.", reinterpret_cast<const void*>(-16)));
  EXPECT_EQ(first, client::InstanceLogger(client::logger_names::kMediaPlayer, &a).getName());
}

// Every handler renames the one logger of its module: a handler made
// earlier logs under the name of the one made last.
TEST(ModuleLoggersTest, ClientHandlersLogUnderTheNameOfTheLastOneMade) {
  coursetest::LogCapture log("ClientHandler");
  CefRefPtr<client::ClientHandler> first = new client::ClientHandlerStd(nullptr, "");
  CefRefPtr<client::ClientHandler> last = new client::ClientHandlerStd(nullptr, "");
  const std::string first_name = client::InstanceLoggerName(client::logger_names::kClientHandler, first.get());
  const std::string last_name = client::InstanceLoggerName(client::logger_names::kClientHandler, last.get());
  first = nullptr;
  EXPECT_EQ(log->LoggersOf("new ClientHandler"), (std::vector<std::string>{first_name, last_name}));
  EXPECT_EQ(log->LoggersOf("delete ClientHandler"), std::vector<std::string>{last_name});
}

TEST(ModuleLoggersTest, RecordingTextsStandAsTheyAre) {
  EXPECT_STREQ("课程录制网络及其它出现异常,请退出教室重新进入", client::kRecordErrorTexts[client::kRecordNetworkOrOther]);
  EXPECT_STREQ("课程录制磁盘空间不足，请检查磁盘空间，请退出教室重进", client::kRecordErrorTexts[client::kRecordDiskFull]);
  EXPECT_STREQ("录制远程服务地址不存在，请退出教室重新进入。", client::kRecordErrorTexts[0]);
}

TEST(ModuleLoggersTest, RecorderQueueIsBounded) {
  helper::CEventBuffer<unsigned>& queue = client::RecorderEventQueue();
  queue.Clear();
  for (std::uint32_t i = 0; i <= client::kRecorderQueueLimit; ++i) queue.Push(i);
  EXPECT_THROW(queue.Push(0), std::runtime_error);
  EXPECT_EQ(client::kRecorderQueueLimit + 1, queue.Size());
  queue.Clear();
  EXPECT_EQ(nullptr, client::WhiteboardFrameMem().m_pBuf);
  EXPECT_EQ(qor::kFrameBufferSize, client::WhiteboardFrameMem().m_nSize);
}

}  // namespace
