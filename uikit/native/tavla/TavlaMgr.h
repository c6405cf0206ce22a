#pragma once
// The whiteboard managers as the course share calls them, in their least
// form: each call is recorded (one line per call) for the course tests;
// the whiteboard managers' own work replaces the bodies.

#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace client {
// The whiteboard document manager as the course share calls it.
class TavlaMgr {
 public:
  static TavlaMgr* GetInstance();
  // kind 0 whiteboard or slides, 1 PDF.
  void ShowDoc(const char* doc, int pageCount, int kind, int page);
  void GotoPage(int page);
  // The whiteboard library's lesson-preparation mode; its code is ignored.
  int PrepareClass(bool on);
  // True when a leave of the current room was started; its end arrives as
  // the room-left callback.
  bool LeaveRoom();
};

namespace tavla {

void SetBoardBackground(int id, const char* name, int page, float style);
void NotifyLocalDocImageStatusCanvas(const char* path, int page);
// The whiteboard library's notifyLocalDocImageStatus, as the kit reaches it.
void NotifyLocalDocImageStatus(const char* path, int page, int status);

// Calls so far ("SetBoardBackground 999  0 0"), for tests.
std::vector<std::string> Calls();
void ClearCalls();
void Note(const std::string& line);

}  // namespace tavla
}  // namespace client

namespace H5Course {

int ShareH5TavlaDoc(const char* doc, int pageTotal, int page);
// Asks the whiteboard to resend the class's H5 courseware state.
void H5CourseRequestSync(int userId, int classId);

class CTransferMgr {
 public:
  static CTransferMgr* GetInstance();
  void TransferMsg(int64_t id, bool whiteboard, const char* json, bool queued);

  // The transfer thread: one cycle per interval until stopped. Initialize
  // starts it unless it runs; StopThread marks and wakes it without
  // waiting; WaitThreadExit joins it.
  void Initialize(int interval_ms);
  void StopThread();
  void WaitThreadExit();
  bool IsWorking();

 private:
  void NativeToJsOnTime();

  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  int interval_ms_ = 300;
  std::mutex thread_lock_;  // start and join
  std::thread thread_;
};

}  // namespace H5Course
