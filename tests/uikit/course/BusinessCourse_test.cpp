/*
 * Drives class entry and leaving through the business layer and checks what the process-wide
 * managers hold afterwards. One test stores whiteboard rows and loads them back for one class; the
 * other sends the entry and leave notifications to the registered listeners.
 */
#include "business/BusinessCourse.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>

#include "AppDoc.h"
#include "course_fixture.h"
#include "util/Base64.h"
#include "util/MD5.h"
#include "native/course/CourseListMgr.h"
#include "native/course/RecoveryMgr.h"
#include "native/player/MediaManager.h"

namespace {

using client::CBusiDataMgr;

TEST(BusinessCourse, ClassEntryLoadsTheStoredWhiteboardNumbers) {
  coursetest::DbFixture fx;
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  busi->LoadClassTavlaNumbers(fx.folder());
  // The stale entry proves that the call replaces the map's contents; with no rows stored, the
  // next number is 1.
  std::map<int64_t, int32_t> numbers{{5, 5}};
  EXPECT_EQ(1, busi->GetTavlaNumbers(numbers));
  EXPECT_TRUE(numbers.empty());

  fx.db()->InsertPptTavla(40, 3);
  fx.db()->InsertPptTavla(41, 9);
  coursetest::SetClass(8, "c1", "u1");
  fx.db()->InsertPptTavla(42, 20);  // another class
  coursetest::SetClass(7, "c1", "u1");
  busi->LoadClassTavlaNumbers(fx.folder());
  // The highest number of class 7 is 9, so the next is 10; counting the other class's 20 would
  // give 21.
  EXPECT_EQ(10, busi->GetTavlaNumbers(numbers));
  EXPECT_EQ((std::map<int64_t, int32_t>{{40, 3}, {41, 9}}), numbers);
  busi->AdvanceTavlaNo();
  EXPECT_EQ(11, busi->GetTavlaNumbers(numbers));
  // Advancing moves only the next number, from 10 to 11, and adds no whiteboard to the map.
  EXPECT_EQ(2u, numbers.size());
}

TEST(BusinessCourse, ListenersHearClassEntryAndLeaving) {
  client::business::RegisterClassListeners();
  client::business::RegisterClassListeners();  // once only
  client::CourseListMgr::GetInstance()->AddDefaultCourseWare();
  Json::Value response;
  response["info"][0]["serverInfo"]["id"] = 10;
  response["info"][0]["clientInfo"]["coursewareType"] = 2;
  client::business::NotifyEnterClassRsp(response);
  EXPECT_EQ(1u, client::RecoveryMgr::GetInstance()->GetRecordCount());
  client::course::_qor_course_info info;
  EXPECT_FALSE(client::CourseListMgr::GetInstance()->GetCourse(0, info));

  // Entry removed course 0, so it is added again; otherwise the check after leaving would pass
  // with nothing to remove.
  client::CourseListMgr::GetInstance()->AddDefaultCourseWare();
  client::MediaManager::GetInstance()->Play(107, "http://m/v", 0, kCourseMp4, false);
  client::business::NotifyLeaveClass();
  EXPECT_FALSE(client::CourseListMgr::GetInstance()->GetCourse(0, info));
  EXPECT_FALSE(client::MediaManager::GetInstance()->HasCourse(107));  // the media manager listens too
  // Leaving keeps the recovery record made on entry.
  EXPECT_EQ(1u, client::RecoveryMgr::GetInstance()->GetRecordCount());
}

}  // namespace
