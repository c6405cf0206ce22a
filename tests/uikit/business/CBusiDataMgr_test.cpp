#include "business/CBusiDataMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using client::CBusiDataMgr;

TEST(CBusiDataMgrTest, StartsEmptyAndKeepsIdsWhole) {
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

}  // namespace
