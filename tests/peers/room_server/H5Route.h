// The room test server's H5 front end, a second hook of the signalling test
// server beside the whiteboard's. H5 whiteboard requests come on module 44
// and are served by a room core like module 32's (H5 rooms are keyed by
// class id): answers go back on 44, relays and notices on 45. H5 courseware
// requests come on module 48 and are recorded; a test scripts their answers
// (varint-framed businesspb messages) per route type and pushes module-49
// notices.
#pragma once

#include <google/protobuf/message_lite.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qorpeer {

class RoomCore;
class SignalServer;

class H5Route {
 public:
  // Installs the hooks; `server` and `core` must outlive the front end.
  H5Route(SignalServer& server, RoomCore& core);

  static constexpr uint32_t kWhiteBoardModule = 44;
  static constexpr uint32_t kWhiteBoardNotifyModule = 45;
  static constexpr uint32_t kCourseWareModule = 48;
  static constexpr uint32_t kCourseWareNotifyModule = 49;

  // One courseware request as it arrived.
  struct CourseWareRequest {
    int connection = 0;
    uint32_t serial = 0;
    int32_t msgType = -1;
    std::string router;
    std::string body;  // the varint-framed businesspb message
  };

  // The next request of `msgType` is answered with `answer` (queued in
  // order); without a queued answer a request gets none.
  void QueueCourseWareAnswer(int32_t msgType, const google::protobuf::MessageLite& answer);
  // The same with bytes as given (a framed message, or a broken one).
  void QueueCourseWareAnswerBytes(int32_t msgType, const std::string& body);
  // A module-49 notice of `msgType` to every connection that spoke H5.
  int PushCourseWare(int32_t msgType, const google::protobuf::MessageLite& notice);
  // The same with the framed message as given.
  int PushCourseWareBytes(int32_t msgType, const std::string& body);

  std::vector<CourseWareRequest> CourseWareRequests() const;
  // Waits until `count` courseware requests arrived.
  bool WaitCourseWare(size_t count, std::chrono::milliseconds wait = std::chrono::seconds(30));

  // A message framed as the H5 courseware traffic frames it.
  static std::string Frame(const google::protobuf::MessageLite& message);

 private:
  void OnCourseWare(int connection, uint32_t serial, int32_t msgType, const std::string& router,
                    const std::string& body);

  SignalServer& server_;
  RoomCore& core_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::map<int32_t, std::deque<std::string>> answers_;
  std::vector<CourseWareRequest> requests_;
  std::set<int> connections_;
};

}  // namespace qorpeer
