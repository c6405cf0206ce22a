#include "business/CBusiDataMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include "fresh_process.h"

namespace {

using client::CBusiDataMgr;

// What the record holds before anything set it: a fresh process.
TEST(CBusiDataMgrTest, StartsEmptyAndKeepsIdsWhole) {
  if (!qortest::InFreshProcess()) return;
  CBusiDataMgr* record = CBusiDataMgr::GetInstance();
  EXPECT_EQ(record, CBusiDataMgr::GetInstance());
  EXPECT_EQ(0u, record->GetClassId());
  EXPECT_EQ(client::kRoleNone, record->GetRole());
  EXPECT_TRUE(record->GetNativeTavlaStatus());
  CBusiDataMgr::CourseTavlaMap map{{1, {2}}};
  EXPECT_EQ(0, record->GetCourseTavlaIds(map));
  EXPECT_TRUE(map.empty());

  record->SetUserIdValue(9007199254740993ull);
  EXPECT_EQ(9007199254740993ull, record->GetUserIdValue());
  record->SetRole(client::kRoleStudent);
  record->SetClassStatus(client::kClassNotBegun);
  EXPECT_TRUE(record->IsStudentBeforeClass());
  record->SetClassStatus(client::kClassBegun);
  EXPECT_TRUE(record->IsStudent());
  EXPECT_FALSE(record->IsStudentBeforeClass());
  record->SetRole(client::kRoleNone);
  record->SetClassStatus(0);
  record->SetUserIdValue(0);
}

// A text written on one thread while another reads it: every read is one of
// the written values, whole (the sanitizer build checks the memory).
TEST(CBusiDataMgrTest, TextsWrittenAndReadOnTwoThreads) {
  CBusiDataMgr* record = CBusiDataMgr::GetInstance();
  const std::string long_code(4000, 'x');
  const std::string short_code = "c1";
  record->SetClassCode(short_code);
  record->SetPushUrl(short_code);  // not the one an earlier test left
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      record->SetClassCode(i % 2 ? long_code : short_code);
      record->SetPushUrl(i % 2 ? long_code : short_code);
    }
    stop = true;
  });
  int bad = 0;
  while (!stop) {
    const std::string code = record->GetClassCode();
    const std::string url = record->GetPushUrl();
    bad += (code != long_code && code != short_code) + (url != long_code && url != short_code && !url.empty());
  }
  writer.join();
  EXPECT_EQ(0, bad);
  record->SetClassCode("");
  record->SetPushUrl("");
}

TEST(CBusiDataMgrTest, ClassOwnerByRoleAndSubClass) {
  CBusiDataMgr* record = CBusiDataMgr::GetInstance();
  struct Case {
    int role;
    uint64_t class_id, main_class_id;
    bool owner;
  } cases[] = {
      {client::kRoleTeacher, 5, 5, true},   {client::kRoleStudent, 5, 6, false},
      {client::kRoleAssistant, 5, 5, false}, {client::kRoleAssistant, 5, 6, true},
      {client::kRoleNone, 7, 7, false},      {client::kRoleNone, 7, 0, true},
  };
  for (const Case& c : cases) {
    record->SetRole(c.role);
    record->SetClassId(c.class_id);
    record->SetMainClassId(c.main_class_id);
    EXPECT_EQ(c.owner, record->IsClassOwner()) << c.role << " " << c.class_id << " " << c.main_class_id;
  }
  record->SetRole(client::kRoleNone);
  record->SetClassId(0);
  record->SetMainClassId(0);
}

TEST(CBusiDataMgrTest, MemberNoticesAnAssistantIgnores) {
  CBusiDataMgr* record = CBusiDataMgr::GetInstance();
  record->SetUserClassId(9007199254740993ull);
  struct Case {
    int role;
    const char* json;
    bool ignored;
  } cases[] = {
      {client::kRoleTeacher, "not json", true},
      {client::kRoleTeacher, "{\"userClassId\":1}", false},
      {client::kRoleStudent, "[]", false},
      {client::kRoleAssistant, "{\"userClassId\":9007199254740993}", false},
      {client::kRoleAssistant, "{\"userClassId\":9007199254740992}", true},
      {client::kRoleAssistant, "{\"userClassId\":\"9007199254740993\"}", true},
      {client::kRoleAssistant, "{}", true},
  };
  for (const Case& c : cases) {
    record->SetRole(c.role);
    EXPECT_EQ(c.ignored, record->IgnoreMemberNtf(c.json)) << c.role << " " << c.json;
  }
  record->SetRole(client::kRoleNone);
  record->SetUserClassId(0);
}

TEST(CBusiDataMgrTest, LeaveStepWaitEndsOnTheSignalOrTimesOut) {
  CBusiDataMgr* record = CBusiDataMgr::GetInstance();
  // A step's end that came before its wait is kept: the wait ends with it
  // (a lost signal would leave it to its time-out) and uses it up.
  record->NotifyLeaveStep();
  EXPECT_TRUE(record->WaitLeaveStep(50));
  EXPECT_FALSE(record->WaitLeaveStep(10));
  // Two signals are one.
  record->NotifyLeaveStep();
  record->NotifyLeaveStep();
  EXPECT_TRUE(record->WaitLeaveStep(50));
  EXPECT_FALSE(record->WaitLeaveStep(10));
  // An end left from an earlier step is dropped before the next starts.
  record->NotifyLeaveStep();
  record->ClearLeaveStep();
  EXPECT_FALSE(record->WaitLeaveStep(10));
  // A waiter is woken by a signal given while it waits.
  std::promise<void> waiting;
  auto waiter = std::async(std::launch::async, [record, &waiting] {
    waiting.set_value();
    return record->WaitLeaveStep(600000);
  });
  waiting.get_future().wait();
  record->NotifyLeaveStep();
  EXPECT_TRUE(waiter.get());
}

TEST(CBusiDataMgrTest, ClientGuidIsMadeOnceAs32LowerCaseHexDigits) {
  CBusiDataMgr* record = CBusiDataMgr::GetInstance();
  const std::string guid = record->GetClientGuid();
  EXPECT_TRUE(std::regex_match(guid, std::regex("[0-9a-f]{32}"))) << guid;
  EXPECT_EQ(guid, record->GetClientGuid());
  record->StopHeartBeat();  // nothing runs: returns at once
}

}  // namespace
