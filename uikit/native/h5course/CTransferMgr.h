#pragma once
// H5 courseware and H5 whiteboard messages on their way to the page: the
// transfer manager batches them per page channel, and the page-call
// functions carry a text to the renderer thread and into every page.

#include <json/value.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace H5Course {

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
