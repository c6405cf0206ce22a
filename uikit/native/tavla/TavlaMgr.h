#pragma once
// The whiteboard managers as the course share calls them, in their least
// form: each call is recorded (one line per call) for the course tests;
// the whiteboard managers' own work replaces the bodies.

#include <json/value.h>

#include <cstdint>
#include <condition_variable>
#include <memory>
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

// The page-call functions: on the renderer thread (posted there from any
// other), call window.H5WbSDK.commTypeGetEncode, or window[object][function]
// (window[function] when the global has no such object), in every page
// context with a call number and the text.
using SharedText = std::shared_ptr<const std::string>;
void CallH5WbSdkEncode(SharedText text);
void CallPageFunction(const std::string& object_name, const std::string& function_name, SharedText text);

// H5 courseware and whiteboard messages, collected in one queue per page
// channel and handed to the page once per interval as the Base64 of a JSON
// array; only while the user is in a class.
class CTransferMgr {
 public:
  static CTransferMgr* GetInstance();
  // A JSON object for the whiteboard channel (true) or the courseware one;
  // queued ones wait for the next delivery, others go out at once.
  void TransferMsg(int64_t id, bool whiteboard, const char* json, bool queued);
  bool NotifyJs(bool whiteboard, const Json::Value& value);

  // The transfer thread: one cycle per interval until stopped. Initialize
  // starts it unless it runs; StopThread marks and wakes it without
  // waiting; WaitThreadExit joins it.
  void Initialize(int interval_ms);
  void StopThread();
  void WaitThreadExit();
  bool IsWorking();

 private:
  void NativeToJsOnTime();

  CTransferMgr();

  std::mutex lock_;  // the stop mark and both queues
  std::condition_variable wake_;
  bool stop_ = true;
  Json::Value whiteboard_queue_{Json::arrayValue};
  Json::Value courseware_queue_{Json::arrayValue};
  int interval_ms_ = 300;
  std::mutex thread_lock_;  // start and join
  std::thread thread_;
};

}  // namespace H5Course
