// The H5 courseware side of the whiteboard library as the room service
// reaches it: H5 whiteboard data carried in normal strokes, the answers of
// the H5 room's join and leave, and the H5 whiteboard state. The H5 callback
// table and the courseware requests build on these.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace google::protobuf {
class Message;
}

namespace vantor {

class H5InteractiveManager {
 public:
  enum UserAction : int { kJoin = 0, kLeave = 1 };

  static H5InteractiveManager* getInstance();

  // H5 whiteboard data that travelled in a normal stroke's raw text.
  void recvH5WhiteBoardDataNtf(const std::string& raw);
  // The answer to the H5 room's join or leave.
  void recvH5UserRsp(int32_t reqId, int action, const char* reason, int32_t code);

  // What reached the manager, oldest first.
  std::vector<std::string> whiteBoardData() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> whiteBoardData_;
};

}  // namespace vantor

// The H5 whiteboard state.
class CH5TavlaMgr {
 public:
  static CH5TavlaMgr* getInstance();
  // The H5 room's join answer.
  void OnJoinRoom(const google::protobuf::Message& msg);
  int joinAnswers() const;

 private:
  mutable std::mutex lock_;
  int joinAnswers_ = 0;
};
