// The course share's readers of server text: the cloud drive's folder
// listing and the class-entry response's courseware records, read as the
// business bridge reads that response.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "native/course/CourseListMgr.h"
#include "native/course/RecoveryMgr.h"
#include "native/usercenter/UserCenterJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  client::CourseListMgr* list = client::CourseListMgr::GetInstance();
  list->OnAnalyResponse(text, 0, 500);
  Json::Value courses;
  list->GetCoursesJson(courses, 100);
  list->OnLeaveClass();

  Json::Value response;
  if (client::ReadJson(text, response)) {
    client::RecoveryMgr::GetInstance()->OnEnterClassRsp(response);
    Json::Value order;
    client::RecoveryMgr::GetInstance()->BuildRecoveryTables(order);
  }
  return 0;
}
