// Registration of the application's callback tables: copies, replacement,
// the members each setter takes, the service core's slots 83 and 84, and
// the table check.
#include "client/CallBackTables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "QorClient/QorClient.h"
#include "client/ClientQor.h"
#include "qortest_callback_tables.h"
#include "qortest_sdk_log.h"

extern "C" int QUVSDK_Initialize();
extern "C" int QUVSDK_UnInitialize();

namespace {

using namespace quvsdk;

// Distinct fake member addresses; members are never called in these tests.
template <typename Table>
Table Filled(uintptr_t base) {
  Table table;
  auto* slots = reinterpret_cast<void**>(&table);
  for (size_t i = 0; i < sizeof(Table) / sizeof(void*); ++i) slots[i] = reinterpret_cast<void*>(base + 16 * i);
  return table;
}

template <typename Table>
void* Slot(const Table* table, size_t index) {
  return reinterpret_cast<void* const*>(table)[index];
}

void ShareWindow(const char*, const char*, int, int, float*) {}
void CaptureError(const char*, const char*, int) {}

std::atomic<int> g_captureErrors{0};
void CountCaptureError(const char*, const char*, int) { ++g_captureErrors; }

// The fake member addresses must not outlive a test: the SDK's adapters
// call the registered members (the trace hook reaches pfonLogInfo).
class CallBackTablesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    qortest::ClearCallbackTable(g_GeneralCallBackInterface);
    qortest::ClearCallbackTable(g_MessageCallBackInterface);
    qortest::ClearCallbackTable(g_VoipCallBackInterface);
    qortest::ClearCallbackTable(g_MeetingCallBackInterface);
    qortest::ClearCallbackTable(g_ConfCallBackInterface);
    qortest::ClearCallbackTable(g_ChatRoomCallBackInterface);
    qortest::ClearCallbackTable(g_CommonCallBackInterface);
    qortest::ClearCallbackTable(g_ClassCallBackInterface);
    qortest::ClearCallbackTable(g_CoursewareCallBackInterface);
    qortest::ClearCallbackTable(g_QuestionCallBackInterface);
    qortest::ClearCallbackTable(g_TimerCallBackInterface);
  }

};

TEST_F(CallBackTablesTest, SecondRegistrationReplacesMembersAndNullChangesNothing) {
  qortest::SdkLogCapture log;
  GeneralCallBackInterface first = Filled<GeneralCallBackInterface>(0x1000);
  GeneralCallBackInterface second = Filled<GeneralCallBackInterface>(0x9000);
  EXPECT_EQ(0, SetGeneralCallBackFuction(&first));
  const GeneralCallBackInterface* copy = g_GeneralCallBackInterface.load();
  ASSERT_NE(nullptr, copy);
  EXPECT_NE(&first, copy);
  EXPECT_EQ(0, std::memcmp(&first, copy, sizeof first));

  EXPECT_EQ(0, SetGeneralCallBackFuction(&second));
  EXPECT_EQ(0, std::memcmp(&second, g_GeneralCallBackInterface.load(), sizeof second));
  // The copy the first registration made is still readable.
  EXPECT_EQ(0, std::memcmp(&first, copy, sizeof first));

  EXPECT_EQ(0, SetGeneralCallBackFuction(nullptr));
  EXPECT_EQ(0, std::memcmp(&second, g_GeneralCallBackInterface.load(), sizeof second));

  // Every member is logged by name with the pointer it received.
  const std::string text = log.Text();
  EXPECT_NE(std::string::npos, text.find("      SetGeneralCallBackFuction  start!!"));
  char line[160];
  std::snprintf(line, sizeof line, "      SetGeneralCallBackFuction  generalInterface->pfonLogInfo === %p",
                Slot(&second, 0));
  EXPECT_NE(std::string::npos, text.find(line)) << line;
  std::snprintf(line, sizeof line, "      SetGeneralCallBackFuction, generalInterface->pfonSetMuteNotification === %p",
                Slot(&second, 15));
  EXPECT_NE(std::string::npos, text.find(line)) << line;
}

TEST_F(CallBackTablesTest, EachSetterTakesItsMembersIncludingTheDecidedOnes) {
  const auto voip = Filled<VoIPCallBackInterface>(0x20000);
  const auto meeting = Filled<MeetingCallBackInterface>(0x30000);
  const auto conf = Filled<ConfCallBackInterface>(0x40000);
  const auto message = Filled<MessageCallBackInterface>(0x50000);
  const auto chat = Filled<ChatRoomCallBackInterface>(0x60000);
  SetVoIPCallBackFuction(&voip);
  SetMeetingCallBackFuction(&meeting);
  SetConfCallBackFuction(&conf);
  SetMessageCallBackFunction(&message);
  SetChatRoomCallBackFuction(&chat);

  EXPECT_EQ(0, std::memcmp(&voip, g_VoipCallBackInterface.load(), sizeof voip));  // 9 and 21 included
  EXPECT_EQ(0, std::memcmp(&meeting, g_MeetingCallBackInterface.load(), sizeof meeting));  // 20 included
  EXPECT_EQ(0, std::memcmp(&message, g_MessageCallBackInterface.load(), sizeof message));
  EXPECT_EQ(0, std::memcmp(&chat, g_ChatRoomCallBackInterface.load(), sizeof chat));
  const ConfCallBackInterface* confCopy = g_ConfCallBackInterface.load();
  for (size_t slot = 0; slot < 60; ++slot) {
    if (slot == 57 || slot == 58) {
      EXPECT_EQ(nullptr, Slot(confCopy, slot)) << slot;
    } else {
      EXPECT_EQ(Slot(&conf, slot), Slot(confCopy, slot)) << slot;
    }
  }
}

// The conference setter takes almost every member but names only some of
// them in its log.
TEST_F(CallBackTablesTest, TheConferenceSetterLogsOnlyItsNamedMembers) {
  qortest::SdkLogCapture log;
  const auto conf = Filled<ConfCallBackInterface>(0xC0000);
  SetConfCallBackFuction(&conf);
  const std::string text = log.Text();
  auto named = [](size_t slot) {
    return slot <= 14 || (slot >= 19 && slot <= 21) || (slot >= 37 && slot <= 40) || (slot >= 42 && slot <= 45) ||
           slot == 47 || slot == 48;
  };
  for (size_t slot = 0; slot < 60; ++slot) {
    // Every member's address is its own, and all are printed alike long.
    char line[64];
    std::snprintf(line, sizeof line, " === %p", Slot(&conf, slot));
    EXPECT_EQ(named(slot), text.find(line) != std::string::npos) << slot << line;
  }
  EXPECT_NE(std::string::npos, text.find("      SetConfCallBackFuction  confInterface->pfonReceivedConferenceNotification"));
}

TEST_F(CallBackTablesTest, WholeTableSettersCopyAtOnceAndCommonMemberTwoIsTheApplicationsOwn) {
  const auto common = Filled<CommonCallBackInterface>(0x70000);
  const auto klass = Filled<ClassCallBackInterface>(0x80000);
  const auto question = Filled<QuestionCallBackInterface>(0x90000);
  const auto timer = Filled<TimerCallBackInterface>(0xA0000);
  const auto courseware = Filled<CoursewareCallBackInterface>(0xB0000);
  SetCommonCallBackFunction(&common);
  SetClassCallBackFunction(&klass);
  SetQuestionCallBackFunction(&question);
  SetTimerCallbackFunction(&timer);
  SetCoursewareCallbackFunction(&courseware);
  EXPECT_EQ(common.onRecvRawMsgFromUser, g_CommonCallBackInterface.load()->onRecvRawMsgFromUser);
  EXPECT_EQ(common.onRecvRawMsgFromServer, g_CommonCallBackInterface.load()->onRecvRawMsgFromServer);
  EXPECT_EQ(0, std::memcmp(&klass, g_ClassCallBackInterface.load(), sizeof klass));
  EXPECT_EQ(0, std::memcmp(&question, g_QuestionCallBackInterface.load(), sizeof question));
  EXPECT_EQ(0, std::memcmp(&timer, g_TimerCallBackInterface.load(), sizeof timer));
  EXPECT_EQ(0, std::memcmp(&courseware, g_CoursewareCallBackInterface.load(), sizeof courseware));

  SetClassCallBackFunction(nullptr);
  EXPECT_EQ(0, std::memcmp(&klass, g_ClassCallBackInterface.load(), sizeof klass));
}

TEST_F(CallBackTablesTest, ReadersSeeTheOldTableOrTheNewOneNeverAMix) {
  const auto a = Filled<MessageCallBackInterface>(0x100000);
  const auto b = Filled<MessageCallBackInterface>(0x200000);
  SetMessageCallBackFunction(&a);
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::thread reader([&] {
    while (!done.load()) {
      const MessageCallBackInterface* copy = g_MessageCallBackInterface.load();
      const bool isA = std::memcmp(copy, &a, sizeof a) == 0;
      const bool isB = std::memcmp(copy, &b, sizeof b) == 0;
      if (!isA && !isB) ++mixed;
    }
  });
  for (int i = 0; i < 200; ++i) SetMessageCallBackFunction(i % 2 == 0 ? &b : &a);
  done = true;
  reader.join();
  EXPECT_EQ(0, mixed.load());
}

TEST_F(CallBackTablesTest, CheckCallBackInterfaceWarnsWithItsGroupsText) {
  const struct {
    int group;
    const char* warning;
  } kCases[] = {
      {kGroupGeneral, "连接及初始化回调函数没有赋值"},
      {kGroupMessage, "IM相关功能回调函数没有赋值"},
      {kGroupVoip, "实时音视频相关功能回调函数没有赋值"},
      {kGroupMeeting, "会议相关功能回调函数没有赋值"},
      {kGroupConference, "新版会议相关功能回调函数没有赋值"},
      {kGroupChatroom, "直播聊天室相关功能回调函数没有赋值"},
  };
  for (const auto& c : kCases) {
    qortest::SdkLogCapture log;
    EXPECT_FALSE(CheckCallBackInterface(nullptr, c.group));
    EXPECT_EQ(1, [&] {
      const std::string text = log.Text();
      int n = 0;
      for (size_t at = text.find(c.warning); at != std::string::npos; at = text.find(c.warning, at + 1)) ++n;
      return n;
    }()) << c.group;
    const GeneralCallBackInterface registered{};
    EXPECT_TRUE(CheckCallBackInterface(&registered, c.group));
  }
}

class CallBackTablesLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { vantor::SetUnInitializeWaitForTest(0); }
  void TearDown() override {
    if (vantor::FlatLayerCore() != nullptr) QUVSDK_UnInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
  }
};

TEST_F(CallBackTablesLifecycleTest, VoipShareMembersLandInSlots83And84AndOnlyTheEarlySlot83ReachesTheCore) {
  VoIPCallBackInterface voip{};
  voip.pfonShareWindowSizeChange = &ShareWindow;
  voip.pfonShareDesktopCaptureErrCode = &CaptureError;
  SetVoIPCallBackFuction(&voip);
  EXPECT_EQ(&ShareWindow, g_ServiceCoreCallBack.onShareWindowSizeChange);
  EXPECT_EQ(&CaptureError, g_ServiceCoreCallBack.onShareDesktopCaptureErrCode);

  ASSERT_EQ(0, QUVSDK_Initialize());
  // Slot 83 was there before initialisation; slot 84 is the SDK's adapter.
  EXPECT_EQ(&ShareWindow, vantor::g_cbInterface.onShareWindowSizeChange);
  EXPECT_EQ(&CClientQor::onShareDesktopCaptureErrCode, vantor::g_cbInterface.onShareDesktopCaptureErrCode);
  EXPECT_EQ(quvsdk::kRecvThreadRunning, CClientQor::instance().m_nRecvThreadState.load());
  EXPECT_EQ('/', CClientQor::instance().m_AppPath.back());

  // A registration after initialisation changes the SDK's record only.
  voip.pfonShareWindowSizeChange = nullptr;
  voip.pfonShareDesktopCaptureErrCode = &CountCaptureError;
  SetVoIPCallBackFuction(&voip);
  EXPECT_EQ(nullptr, g_ServiceCoreCallBack.onShareWindowSizeChange);
  EXPECT_EQ(&ShareWindow, vantor::g_cbInterface.onShareWindowSizeChange);

  // The adapter in slot 84 reaches the application's member 21.
  g_captureErrors = 0;
  vantor::g_cbInterface.onShareDesktopCaptureErrCode("call", "conf", 3);
  EXPECT_EQ(1, g_captureErrors.load());

  EXPECT_EQ(0, QUVSDK_UnInitialize());
  EXPECT_EQ(quvsdk::kRecvThreadEnded, CClientQor::instance().m_nRecvThreadState.load());
  EXPECT_EQ(1, CClientQor::instance().m_bLoggedOut);
}

}  // namespace
