#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <string>

#include "AppDoc.h"
#include "business/CBusiDataMgr.h"
#include "native/course/LocalDbMgr.h"
#include "native/player/MediaManager.h"
#include "qortest_temp_dir.h"

namespace {

using client::CBusiDataMgr;

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

TEST(BusinessEnterClass, RolesIdsAndTimesComeFromTheAnswer) {
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  qortest::TempDir dir;
  const std::string folder = dir.path() + "/";
  struct Row {
    const char* role;
    int want;
    bool canvas;
  };
  const Row rows[] = {{"teacher", 2, false}, {"student", 1, true}, {"assistant", 3, false}, {"observer", 0, false}};
  for (const Row& row : rows) {
    busi->OnEnterClass(Parse(std::string(R"({"userInfoExt":{"role":")") + row.role + R"("}})"), folder);
    EXPECT_EQ(busi->GetRole(), row.want) << row.role;
    EXPECT_EQ(busi->IsPdfInCanvas(), row.canvas) << row.role;
  }
  // The AgoraSDK setting "auto" leaves the choice to the answer.
  qortest::WriteFile(folder + "config/config.xml", "<AgoraSDK>auto</AgoraSDK>");
  client::AppDocIml doc(folder + "config/");
  busi->SetRole(client::kRoleTeacher);
  busi->OnEnterClass(Parse("{}"), folder);
  EXPECT_EQ(busi->GetRole(), client::kRoleTeacher);  // no role keeps the old one

  busi->SetClassId(1);
  busi->OnEnterClass(Parse(R"({"classInfo":{"classId":1.5,"mainClassId":"9"}})"), folder);
  EXPECT_EQ(busi->GetClassId(), 1u);  // only integral ids
  const auto seconds = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const int64_t local = seconds();
  busi->OnEnterClass(Parse(R"({"classInfo":{"classId":77,"mainClassId":70,"schoolId":"s9","mediaType":2},)"
                           R"("userInfoExt":{"userClassId":78},"currentTime":)" +
                           std::to_string(local + 1000) + R"(,"h5Courseware":[{"a":1},{"b":2}]})"),
                     folder);
  // The offset is taken from the local clock somewhere in between.
  const int64_t after = seconds();
  EXPECT_EQ(busi->GetClassId(), 77u);
  EXPECT_EQ(busi->GetMainClassId(), 70u);
  EXPECT_EQ(busi->GetUserClassId(), 78u);
  EXPECT_EQ(busi->GetSchoolId(), "s9");
  EXPECT_GE(busi->GetServerOffset(), 1000 - (after - local));
  EXPECT_LE(busi->GetServerOffset(), 1000);
  EXPECT_EQ(busi->GetServerTime(), local + 1000);
  EXPECT_EQ(busi->GetH5Courseware(), R"({"a":1})");
  EXPECT_EQ(client::GetV8VideoSDKType(), 0);

  busi->OnEnterClass(Parse(R"({"classInfo":{"mediaType":1}})"), folder);
  EXPECT_EQ(busi->GetServerOffset(), 0);
  EXPECT_EQ(busi->GetServerTime(), 0);
  EXPECT_EQ(busi->GetH5Courseware(), "");
  EXPECT_EQ(client::GetV8VideoSDKType(), 1);
}

TEST(BusinessEnterClass, NextWhiteboardNumberFollowsTheStoredOnes) {
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  qortest::TempDir dir;
  const std::string folder = dir.path() + "/";
  busi->SetClassId(7);
  busi->SetClassCode("c1");
  busi->SetUserId("u1");
  std::map<int64_t, int32_t> numbers;
  busi->OnEnterClass(Parse(R"({"classInfo":{"classId":7}})"), folder);
  EXPECT_EQ(busi->GetTavlaNumbers(numbers), 1);
  client::LocalDbMgr::GetInstance()->InsertPptTavla(40, 3);
  client::LocalDbMgr::GetInstance()->InsertPptTavla(41, 7);
  busi->OnEnterClass(Parse(R"({"classInfo":{"classId":7}})"), folder);
  EXPECT_EQ(busi->GetTavlaNumbers(numbers), 8);
  EXPECT_EQ(numbers.size(), 2u);
  client::LocalDbMgr::GetInstance()->Close();
}

}  // namespace
