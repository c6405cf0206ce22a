#pragma once
// The courseware state the class server remembers, kept as the newest
// record per course from each class entry, and the order in which the page
// re-creates its course tabs. One lock guards the records, so a class entry
// during a course-list job never changes them under a reader.

#include <json/value.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "native/course/CourseTypes.h"

namespace client {

struct _qor_recovery_info {
  int32_t targetNumber = 1;
  int32_t targetSubNumber = 1;
  int32_t action = 0;
  int64_t id = 0;
  int64_t actionTime = 0;
  int64_t sequenceTime = 0;
  int32_t coursewareType = 0;
  std::string uuid;
};

class RecoveryMgr : public IQuvqorInterface {
 public:
  using Records = std::map<int64_t, _qor_recovery_info>;

  static RecoveryMgr* GetInstance();

  void OnReset() override {}
  void OnEnterClassRsp(const Json::Value& response) override;
  void OnLeaveClass() override {}

  void OnRecoveryTables(const Json::Value& info);
  // Fills `out` with the course ids to restore, in tab order; returns the
  // active course id (-1 none).
  int64_t BuildRecoveryTables(Json::Value& out);

  // A copy: the records may be replaced by a class entry at any time.
  Records GetRecords();
  size_t GetRecordCount();
  bool GetRecord(int64_t course_id, _qor_recovery_info& out);
  int64_t GetActiveCourseId();
  int64_t GetBgMusicCourseId();
  void SetPendingDocument(const char* path, int page);
  bool GetPendingDocument(std::string& path, int& page);

 private:
  RecoveryMgr() = default;
  ~RecoveryMgr() = default;

  std::mutex lock_;
  Records records_;
  int64_t active_course_ = -1;
  int64_t bg_music_course_ = -1;
  std::string pending_path_;
  int pending_page_ = 1;
};

}  // namespace client
