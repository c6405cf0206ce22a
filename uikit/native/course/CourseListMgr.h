#pragma once
// The class's courses: lists the teacher's cloud-drive folders over HTTPS
// and turns the listed files into courses (converted PDF and PPT pages, MP4
// and MP3 files, the whiteboard and the class's H5 courseware) and exam
// files. One lock guards both maps; the HTTP attempts run without it.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "native/course/CourseTypes.h"

namespace client {

class CourseListMgr : public IQuvqorInterface {
 public:
  using CourseMap = std::map<int64_t, course::_qor_course_info>;
  using ExamMap = std::map<std::string, course::_qor_course_file>;

  static CourseListMgr* GetInstance();

  void OnReset() override;
  void OnEnterClassRsp(const Json::Value& response) override;
  void OnLeaveClass() override;

  // 0 on success or when nothing was requested; -1 for a reply that is not
  // JSON; the server's status code; the HTTP status (or, when no attempt got
  // one, the transfer's non-zero code) after three failed attempts.
  int LoadCourseList(int64_t folder_id, int64_t class_id, course::_qor_course_addr save_type);
  int RequestFolderRecursion(int64_t folder_id, int64_t class_id, course::_qor_course_addr save_type);
  int OnAnalyResponse(const std::string& response, course::_qor_course_addr save_type, int64_t folder_id);
  int FindCourse(const Json::Value& data, course::_qor_course_addr save_type, int64_t folder_id);
  void AddDefaultCourseWare();

  void SetCoursePage(int64_t course_id, int page, int sub_page);
  bool GetCourse(int64_t course_id, course::_qor_course_info& out);
  bool GetNextStep(int64_t course_id, int& page_changed, course::_qor_course_file& file,
                   course::_qor_course_info& info);
  bool FindCoursePage(const std::string& full_path, int page, int64_t& course_id, course::_qor_course_file& file);
  void GetCoursesJson(Json::Value& out, course::_qor_course_addr filter);
  void VisitCourses(const std::function<void(CourseMap&)>& visit);
  void VisitExamFiles(const std::function<void(ExamMap&)>& visit);
  std::string GetExamFilePath(const std::string& name);
  int GetH5TotalPage() const { return h5_total_page_ < 0 ? 0 : h5_total_page_; }

  // Trusts this certificate file for the listing instead of the system's.
  void SetCaFile(const std::string& path);
  // Pause between failed attempts.
  static constexpr int kRetryPauseMs = 200;
  static constexpr int kAttempts = 3;

 private:
  CourseListMgr() = default;
  ~CourseListMgr() = default;

  static void CollectCoursePages(const Json::Value& data, course::_qor_course_info& info, const std::string& root);
  std::string GiveTavlaNumber(int64_t course_id);
  void ClearCourses();

  int h5_total_page_ = 0;
  std::mutex lock_;
  CourseMap courses_;
  ExamMap exam_files_;
  // Whiteboard numbers this manager gave since the last class entry.
  std::map<int64_t, int32_t> given_numbers_;
  std::string ca_file_;
};

}  // namespace client
