#pragma once
// The kit's one record of the class the user is in, for the life of the
// renderer process: the identity and role the enter-class answer carried,
// the class status, the server clock offset and the texts other parts of
// the kit keep here.
//
// Written on the renderer thread and on the SDK's response thread, read on
// any thread: numbers are atomic and texts are copied under one lock, so a
// reader sees a value from before or after a concurrent write, never a torn
// one. The class operations (enter, tear-downs, leave-step wait) join this
// class with the data manager's own work.

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "helper/CEventBuffer.h"

namespace client {

// Role numbers of the kit.
enum ClassRole : int { kRoleNone = 0, kRoleStudent = 1, kRoleTeacher = 2, kRoleAssistant = 3 };
// Class status numbers.
enum ClassStatus : int { kClassNotBegun = 1, kClassBegun = 2, kClassEnded = 3 };

// Tests: the processor times file GetCpuUsage reads (empty restores it).
void SetProcStatPathForTesting(const std::string& path);

class CBusiDataMgr {
 public:
  struct TavlaRecord {
    int tavlaId = 0;
  };
  using CourseTavlaMap = std::map<uint64_t, TavlaRecord>;

  // Made on first use (thread-safe); lives until the process exits.
  static CBusiDataMgr* GetInstance();

  CBusiDataMgr(const CBusiDataMgr&) = delete;
  CBusiDataMgr& operator=(const CBusiDataMgr&) = delete;

  uint64_t GetClassId() const { return class_id_; }
  void SetClassId(uint64_t id) { class_id_ = id; }
  uint64_t GetUserClassId() const { return user_class_id_; }
  void SetUserClassId(uint64_t id) { user_class_id_ = id; }
  uint64_t GetMainClassId() const { return main_class_id_; }
  void SetMainClassId(uint64_t id) { main_class_id_ = id; }
  int64_t GetServerTime() const { return server_time_; }
  void SetServerTime(int64_t time) { server_time_ = time; }
  int64_t GetServerOffset() const { return server_offset_; }
  void SetServerOffset(int64_t offset) { server_offset_ = offset; }

  std::string GetClassCode() const { return Read(class_code_); }
  void SetClassCode(std::string code) { Write(class_code_, std::move(code)); }
  std::string GetSchoolId() const { return Read(school_id_); }
  void SetSchoolId(std::string id) { Write(school_id_, std::move(id)); }
  std::string GetUserId() const { return Read(user_id_); }
  void SetUserId(std::string id) { Write(user_id_, std::move(id)); }
  // The signed-in user's id as a number, all 64 bits of it.
  uint64_t GetUserIdValue() const { return user_id_value_; }
  void SetUserIdValue(uint64_t id) { user_id_value_ = id; }
  std::string GetLoginText() const { return Read(login_text_); }
  void SetLoginText(std::string text) { Write(login_text_, std::move(text)); }
  // The live-push URL the signalling object stores and the media object reads.
  std::string GetPushUrl() const { return Read(push_url_); }
  void SetPushUrl(std::string url) { Write(push_url_, std::move(url)); }
  std::string GetH5Courseware() const { return Read(h5_courseware_); }
  void SetH5Courseware(std::string json) { Write(h5_courseware_, std::move(json)); }
  std::string GetAnswerCardText() const { return Read(answer_card_text_); }
  void SetAnswerCardText(std::string text) { Write(answer_card_text_, std::move(text)); }
  std::string GetCoursewareText() const { return Read(courseware_text_); }
  void SetCoursewareText(std::string text) { Write(courseware_text_, std::move(text)); }
  // The outcome of the device check one page leaves for another.
  void SetCheckResult(int32_t code) {
    std::lock_guard<std::mutex> guard(text_lock_);
    check_result_ = code;
  }
  int32_t GetCheckResult() const {
    std::lock_guard<std::mutex> guard(text_lock_);
    return check_result_;
  }
  void SetCheckInfor(std::string text) { Write(check_infor_, std::move(text)); }
  std::string GetCheckInfor() const { return Read(check_infor_); }

  int GetGroupId() const { return group_id_; }
  void SetGroupId(int id) { group_id_ = id; }
  int GetRole() const { return role_; }
  void SetRole(int role) { role_ = role; }
  int GetClassStatus() const { return class_status_; }
  void SetClassStatus(int status) { class_status_ = status; }
  int GetTeacherUserId() const { return teacher_user_id_; }
  void SetTeacherUserId(int id) { teacher_user_id_ = id; }
  int GetAssistantUserId() const { return assistant_user_id_; }
  void SetAssistantUserId(int id) { assistant_user_id_ = id; }
  uint64_t GetClassFolderId() const { return class_folder_id_; }
  void SetClassFolderId(uint64_t id) { class_folder_id_ = id; }
  uint64_t GetMainClassFolderId() const { return main_class_folder_id_; }
  void SetMainClassFolderId(uint64_t id) { main_class_folder_id_ = id; }
  uint64_t GetUserFolderId() const { return user_folder_id_; }
  void SetUserFolderId(uint64_t id) { user_folder_id_ = id; }
  int64_t GetTavlaRoomId() const { return tavla_room_id_; }
  void SetTavlaRoomId(int64_t id) { tavla_room_id_ = id; }

  bool IsPrepareLesson() const { return prepare_lesson_; }
  void SetPrepareLesson(bool on) { prepare_lesson_ = on; }
  bool IsPdfInCanvas() const { return pdf_in_canvas_; }
  void SetPdfInCanvas(bool on) { pdf_in_canvas_ = on; }
  bool IsInChannel() const { return in_channel_; }
  void SetChannelJoined(bool joined) { in_channel_ = joined; }
  bool GetWindowFlag() const { return window_flag_; }
  void SetWindowFlag(bool on) { window_flag_ = on; }
  bool GetNativeTavlaStatus() const { return tavla_flag_; }
  void SetNativeTavlaStatus(bool on) { tavla_flag_ = on; }

  bool IsStudent() const { return role_ == kRoleStudent; }
  bool IsStudentBeforeClass() const { return role_ == kRoleStudent && class_status_ == kClassNotBegun; }

  // Copies the class's course-to-whiteboard ids into `out`; returns the next
  // free whiteboard id.
  int GetCourseTavlaIds(CourseTavlaMap& out) const;

  // A teacher owns the class; a student does not; anyone else owns it when
  // running a sub-class of their own (class id differs from the main one).
  bool IsClassOwner() const;
  // Whether a member notice is to be ignored: any text that is not JSON; for
  // an assistant, notices of other sub-classes.
  bool IgnoreMemberNtf(const std::string& json) const;

  // Class tear-downs, blocking with bounded waits: leaving the class (the
  // launcher told when asked) and the shorter one before the page reloads.
  void LeaveBusiness(bool notifyLauncher);
  void BusinessBeforeRefresh();
  // The adapter's steps of a tear-down: leave the media channel, sign out;
  // each true when the step was started (its end is signalled through
  // NotifyLeaveStep). Unset steps go to the adapter: its video back-end's
  // channel, and its signalling half when one was made.
  struct LeaveSteps {
    std::function<bool()> leave_channel;
    std::function<bool()> logout;
  };
  void SetLeaveSteps(LeaveSteps steps);

  // The leave-step wait: true when signalled within `milliseconds`. The
  // signal is latched: one given while nobody waits ends the next wait at
  // once; a wait consumes it. ClearLeaveStep drops a latched signal, so
  // that a step's wait hears only its own end.
  bool WaitLeaveStep(unsigned milliseconds);
  void NotifyLeaveStep();
  void ClearLeaveStep();

  // The business heartbeat thread of the entered class: one heartbeat per
  // interval while it runs. Stop waits for the thread; two stops at once
  // join it once.
  void StartHeartBeat();
  void StopHeartBeat();
  static void SetHeartBeatIntervalForTesting(int64_t milliseconds);

  // Client information texts.
  std::string GetAppVersion();
  std::string GetOSVersion();
  std::string GetTavlaVersion();
  std::string GetSignalSdkVersion();
  std::string GetMediaVersion();
  std::string GetMemoryInfo();
  std::string GetCpuUsage();  // load since the previous call, per processor times

  // This process's GUID, 32 lower-case hex digits, made on first request;
  // empty (and tried again next time) when none can be made.
  std::string GetClientGuid();

  // Course share: the class's whiteboard numbers and course folder.
  // Copies the whiteboard numbers into `out`; returns the next free one.
  int GetTavlaNumbers(std::map<int64_t, int32_t>& out) const;
  void AdvanceTavlaNo();
  // The class-entry steps of the local database (given the data folder):
  // reopens it and loads the stored numbers of the class and user; the
  // next free number is the largest + 1, or 1.
  void LoadClassTavlaNumbers(const std::string& data_folder);
  // Fills the record from an enter-class or prepare-class answer and
  // starts the class's services; the local database lies in data_folder.
  void OnEnterClass(const Json::Value& answer, const std::string& data_folder);
  std::string GetCourseFolder() const;
  void SetCourseFolder(std::string folder);
  // End of the course share's block.
  // Answer card: the test paper the page loads last.
  std::string GetTestPaperUrl() const { return Read(test_paper_url_); }
  void SetTestPaperUrl(std::string url) { Write(test_paper_url_, std::move(url)); }

 protected:
  CBusiDataMgr();
  ~CBusiDataMgr();

 private:
  std::string Read(const std::string& field) const {
    std::lock_guard<std::mutex> guard(text_lock_);
    return field;
  }
  void Write(std::string& field, std::string value) {
    std::lock_guard<std::mutex> guard(text_lock_);
    field = std::move(value);
  }

  mutable std::mutex text_lock_;  // guards every std::string field and the course map
  struct LeaveWait;
  LeaveWait* leave_wait_;  // APR pool, mutex and condition; lives as long as the record

  std::atomic<uint64_t> class_id_{0};
  std::atomic<uint64_t> user_class_id_{0};
  std::atomic<uint64_t> main_class_id_{0};
  std::atomic<int64_t> server_time_{0};
  std::atomic<int64_t> server_offset_{0};
  std::string class_code_;
  std::string school_id_;
  std::string test_paper_url_;
  std::atomic<uint64_t> user_id_value_{0};
  std::string login_text_;
  std::string user_id_;
  std::atomic<int> group_id_{0};
  std::string h5_courseware_;
  std::string answer_card_text_;
  std::atomic<int> role_{kRoleNone};
  std::atomic<int> class_status_{0};
  std::atomic<int> teacher_user_id_{0};
  std::atomic<int> assistant_user_id_{0};
  std::atomic<uint64_t> class_folder_id_{0};
  std::atomic<uint64_t> main_class_folder_id_{0};
  std::atomic<uint64_t> user_folder_id_{0};
  std::atomic<int64_t> tavla_room_id_{0};
  std::atomic<int> next_tavla_id_{0};
  CourseTavlaMap course_tavla_ids_;
  std::string client_guid_;
  int32_t check_result_ = 0;
  std::string check_infor_;
  std::atomic<bool> prepare_lesson_{false};
  std::string courseware_text_;
  std::atomic<bool> pdf_in_canvas_{false};
  std::atomic<bool> in_channel_{false};
  std::string push_url_;
  std::atomic<bool> window_flag_{false};
  std::atomic<bool> tavla_flag_{true};
  std::string course_folder_;  // course share

  void BusinessHeartBeat();
  std::mutex heartbeat_lock_;  // start and stop
  helper::CEventBuffer<unsigned int> heartbeat_stop_{1u << 30};
  std::thread heartbeat_thread_;
  std::string app_version_;  // read once, under text_lock_
  LeaveSteps leave_steps_;    // under text_lock_
  std::mutex teardown_lock_;  // held by a running tear-down
  bool LeaveChannel();
  bool Logout();
};

}  // namespace client
