#pragma once
// The course media manager as the course share uses it: one shared audio
// player for background music (type 3) and one player per other course.
// This least form keeps each player's state (file, position, paused) and
// records every call; the course media players replace it.

#include <json/value.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "native/course/CourseTypes.h"

namespace client {

class MediaManager : public IQuvqorInterface {
 public:
  static MediaManager* GetInstance();

  void OnReset() override { DropAll(); }
  void OnEnterClassRsp(const Json::Value&) override { DropAll(); }
  void OnLeaveClass() override { DropAll(); }

  int Play(int64_t courseId, const char* url, int startSeconds, _qor_course_type type, bool paused);
  int Pause(int64_t courseId, int type);
  int Resume(int64_t courseId, int type);
  int Stop(int64_t courseId, int type);
  int Seek(int64_t courseId, int position, int type);
  int GetCurrentPos(int64_t courseId, int* total, int* position, int type);
  bool HasCourse(int64_t courseId);
  // Every course player (and its frames) takes the whiteboard view's size.
  void ResizeAll(int width, int height);

  // Every call so far, one line each ("Play 5 url 10 3 paused"), for tests.
  std::vector<std::string> Calls();
  void ClearCalls();

 private:
  struct Player {
    std::string url;
    int position = 0;
    bool paused = false;
  };
  MediaManager() = default;
  void DropAll();
  void Note(const std::string& line);

  std::mutex lock_;
  bool shared_open_ = false;
  Player shared_;
  std::map<int64_t, Player> players_;
  std::vector<std::string> calls_;
};

}  // namespace client

namespace client {
// The renderer's choice of video back-end (0 the outside engine's, 1 the
// own one; the AgoraSDK setting "yes" or "no" overrides the argument):
// selects it and registers the kit's two observers with it
// (native/V8VideoSDKInit.cpp).
void initV8VideoSDK(int type);
// The type the last initV8VideoSDK selected (-1: none yet).
int GetV8VideoSDKType();
}  // namespace client
