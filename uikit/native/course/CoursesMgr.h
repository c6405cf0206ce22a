#pragma once
// The courseware session manager: the teacher's course actions become the
// signalling SDK's courseware requests, every other member's page follows
// the server's courseware notices, and a class's course folder is loaded
// and its open coursewares restored on a worker thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <log4cplus/logger.h>

#include "QuvsdkCallbacks.h"
#include "cef/cef_base.h"
#include "helper/CEventBuffer.h"
#include "native/course/CourseTypes.h"
#include "native/http/HttpDownLoadManager.h"

namespace client {
namespace course {

// The page's course object.
class ICourseBusiness {
 public:
  virtual void BusinessResponse(const char* name, const char* json, int code) = 0;
  virtual void UpdateCoursePage(int64_t courseId, int page) = 0;
  virtual void OnStatuChanged(int64_t courseId, int status) = 0;

 protected:
  ~ICourseBusiness() = default;
};

void RegisterCourseBusiness(ICourseBusiness* business);
void UnregisterCourseBusiness(ICourseBusiness* business);
void NotifyBusinessResponse(const char* name, const char* json, int code);
void NotifyStatusChanged(int64_t courseId, int status);
void NotifyCoursePage(int64_t courseId, int page);

// Hands the courseware callback table to the signalling SDK.
void InitCoursewareCallback();
// Percent-escapes everything but letters, digits and "-_.~:/".
std::string UrlEscape(const std::string& text);

// The signalling SDK's courseware requests; the SDK's exports unless a test
// puts others in.
struct CoursewareSdk {
  int (*begin)(int*, int64_t, int, const char*, const char**, int, int64_t, const char*, const char*, const char*,
               int, int64_t, char*);
  int (*update)(int*, const char*, int64_t, const char*, const char*, int, int64_t, int, int, const char*, int,
                int64_t);
  int (*end)(int*, const char*, int64_t, const char*, const char*, const char*, int);
  void (*setCallbacks)(const CoursewareCallBackInterface*);
};
CoursewareSdk& GetCoursewareSdk();

class CoursesMgr : public virtual CefBaseRefCounted {
 public:
  enum _qor_course_action : int32_t { kActionPlay = 2, kActionPause = 3, kActionSeek = 4, kActionStop = 5 };
  // The pause before each courseware request, which spaces them out.
  static constexpr int kRequestPauseMs = 100;
  static constexpr int kWorkerQueueLimit = 0x40000000;
  static constexpr int kWorkerWaitMs = 10;

  static CoursesMgr* GetInstance();
  // A manager of its own (tests); the process's one comes from GetInstance.
  CoursesMgr();
  ~CoursesMgr() override;

  void GetTopFolder(int64_t folderId, _qor_course_addr address, bool recovery);
  void OnGetTopFolder(int64_t folderId, _qor_course_addr address, bool recovery);
  void OnGetCourseResult(int result, int64_t folderId, _qor_course_addr address, bool recovery);
  void RecoveryCourseware(int result);
  void RenderCourseWare(int64_t courseId, _qor_course_type type, const char* path);

  int SDK_BeginCourseware(uint64_t folderId, uint64_t courseId, _qor_course_type type, const char* name,
                          const char* path, char* uuid);
  int SDK_UpdateCourseware(uint64_t folderId, uint64_t courseId, _qor_course_type type, int page, int subPage,
                           _qor_course_action action, const char* path);
  int SDK_EndCourseware(int64_t courseId);

  void onBeginCoursewareNtf(const char* json, int code);
  void onEndCoursewareNtf(const char* json, int code);
  void onUpdateCoursewareNtf(const char* json, int code);

  static std::string GetBoardWritingName();
  void ShowLocalDocPage(const char* fileName, int page);

  // Course playback (opened or closed elsewhere, page files, states).
  int play_course(int type, const char* path, int64_t courseId, bool sync);
  int control_media(int64_t courseId, int type, int action, bool sync);
  int table_switch(int type, const char* path, int64_t courseId);
  int course_goto_page(int type, int64_t courseId, int64_t page, bool sync);
  int PptNextAction(int64_t courseId);
  int GetMediaProgress(int64_t courseId, int* total, int* position, int type);
  int ShareDocToH5(const char* document, int page);
  // The whiteboard is shown with this many pages when opened.
  static constexpr int kWhiteboardPages = 50;
  void OnStatuChanged(int64_t courseId, int status);
  void PrepareCourseFile(int64_t courseId, int type, const char* localPath, const _qor_course_file& file);
  void DownloadCourseWare(const std::map<int64_t, _qor_course_info>& courses);
  void DownloadEduCourse(const std::map<std::string, _qor_course_file>& files);
  void onDownloadCourseStateCallback(vantor::HttpDownLoadManager::_task_info* task, void* user);
  void DwonloadCourseFileNow(int64_t courseId, int64_t fileId);
  bool QueueCourseFileDownload(int64_t courseId, const _qor_course_file& file, int kind);
  // Download task kinds (the task's priority).
  static constexpr int kDownloadBackground = 0;
  static constexpr int kDownloadFollowing = 2;
  static constexpr int kDownloadNow = 3;
  static constexpr int kDownloadExam = 4;

  void GetFolderThread();
  // Clears the running flag and joins the worker.
  void StopWorker();
  // Queues a job for the worker; throws when the queue is over its limit.
  void PushJob(std::function<void()> job);

  // The uuid of a course's open session, empty when none.
  std::string GetUuid(int64_t courseId);
  int64_t GetDownloadTarget();
  // Replaces the request pause (tests).
  static void SetRequestPauseForTesting(int ms);
  // Tests: the process's manager takes the courseware and download
  // callbacks back from managers made after it, and forgets its uuids.
  static void ResetProcessManagerForTesting();

 private:
  void SaveUuid(int64_t courseId, const std::string& uuid);
  bool EraseUuid(int64_t courseId);
  bool FindUuid(int64_t courseId, std::string& uuid);
  void ShowDoc(const std::string& doc, int pageCount, int kind, int page);
  static std::string LocalPath(const _qor_course_info& course, const _qor_course_file& file);
  bool AddDownload(int64_t courseId, const _qor_course_file& file, int kind);
  void PlayMedia(int64_t courseId, int type, int position, bool paused);
  void PauseBeforeRequest();

  std::thread worker_;
  std::atomic<bool> running_{false};
  helper::CEventBuffer<std::function<void()>> queue_;
  std::mutex uuidLock_;  // requests, notices and recovery come from three threads
  std::map<int64_t, std::string> uuids_;
  int64_t downloadTarget_ = 0;
  std::mutex downloadTargetLock_;
  // Cleared by the destructor, so that the download manager's callable
  // never reaches a gone manager.
  std::shared_ptr<std::atomic<CoursesMgr*>> alive_;

  IMPLEMENT_REFCOUNTING(CoursesMgr);
};

}  // namespace course
}  // namespace client
