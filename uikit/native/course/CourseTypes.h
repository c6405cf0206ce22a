#pragma once
// The course share's records: the class-event listener interface and one
// course, file, page and download source as the course list keeps them.

#include <json/value.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

enum _qor_course_type : int32_t {
  kCourseTavla = 1,
  kCoursePpt = 2,
  kCourseMp3 = 3,
  kCourseMp4 = 4,
  kCoursePdf = 5,
  kCourseH5 = 6,
};

namespace client {

// Class events of the business layer. No virtual destructor: listeners are
// process-wide singletons never deleted through this interface.
class IQuvqorInterface {
 public:
  virtual void OnReset() = 0;
  virtual void OnEnterClassRsp(const Json::Value& response) = 0;
  virtual void OnLeaveClass() = 0;

 protected:
  ~IQuvqorInterface() = default;
};

namespace course {

// The folder kind a course was listed from (0 main class, 2 current class);
// 100 as a list filter lets every course through.
using _qor_course_addr = int32_t;
constexpr _qor_course_addr kAllCourses = 100;

struct _qor_download_url {
  bool mediaStream = false;
  std::string url;
};

struct _qor_course_file {
  int32_t page = 0;
  int32_t subPage = 0;
  int64_t id = 0;
  int64_t fileSize = 0;
  std::string name;
  std::string path;
  std::vector<_qor_download_url> urls;
};

struct _qor_course_page {
  std::string name;  // any length
  int32_t page = 0;
  int32_t subPage = 0;
  int64_t fileId = 0;
};

struct _qor_course_info {
  _qor_course_type type = kCourseTavla;
  _qor_course_addr saveType = 0;
  int32_t pageCount = 0;
  int32_t curPage = 1;
  int32_t curSubPage = 1;
  int64_t id = 0;
  int64_t sourceId = 0;
  int32_t unavailable = 1;
  int64_t folderId = 0;
  int64_t firstPageFileId = 0;
  int64_t fileSize = 0;
  int64_t totalSize = 0;
  char tavlaNo[32] = {};
  std::string name;
  std::string sourceName;
  std::string path;
  std::string fullPath;
  std::list<_qor_course_page> pages;
  std::map<int64_t, _qor_course_file> files;
};

}  // namespace course
}  // namespace client
