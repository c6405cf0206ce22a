// A C application fills and registers every structure of the public header.
#include <gtest/gtest.h>

#include "client/CallBackTables.h"

// Calls a C function that fills and registers the callback structures, then reads the global
// tables to see that members it set have arrived.
extern "C" int QuvsdkFillEveryStructureFromC(void);

namespace {

TEST(QuvsdkCallbacksCTest, CTranslationUnitFillsAndRegistersEveryStructure) {
  EXPECT_EQ(13, QuvsdkFillEveryStructureFromC());
  EXPECT_NE(nullptr, quvsdk::g_GeneralCallBackInterface.load()->pfonConnectState);
  EXPECT_NE(nullptr, quvsdk::g_MeetingCallBackInterface.load()->pfonJoinMeeting);
  EXPECT_NE(nullptr, quvsdk::g_ClassCallBackInterface.load()->onEnterClassNtf);
  EXPECT_NE(nullptr, quvsdk::g_QuestionCallBackInterface.load()->onSubmitAnswerNtf);
  // The C side zeroes this structure and does not set this member.
  EXPECT_EQ(nullptr, quvsdk::g_ClassCallBackInterface.load()->onNamedEventRsp);
}

}  // namespace
