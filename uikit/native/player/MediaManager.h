#pragma once
// The renderer's single owner of course media players: one player per
// course id, and one shared player for every audio course (type 3), so a
// new audio course stops the one before while other courses play side by
// side. Every class event drops the per-course players.
//
// Threads: the renderer thread (page calls, the whiteboard view), the
// courseware manager's worker and the class events all call in; one lock
// serialises them. Players leaving the map are destroyed after the lock is
// released, since destroying one waits for the kit's callbacks to end.

#include <json/value.h>
#include <log4cplus/logger.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "native/course/CourseTypes.h"

namespace vantor {
class CMeidaPlayManager;
}

namespace client {

class MediaManager : public IQuvqorInterface {
 public:
  static MediaManager* GetInstance();
  // A fresh frame-buffer name: a GUID as 32 lower-case hexadecimal digits;
  // empty when none can be made.
  static std::string MakePlayerName();
  // Where the names of new per-course players come from (tests); null
  // restores MakePlayerName.
  using NameMaker = std::string (*)();
  static void SetNameMakerForTesting(NameMaker maker);

  void OnReset() override { ClearAll(); }
  void OnEnterClassRsp(const Json::Value&) override { ClearAll(); }
  void OnLeaveClass() override { ClearAll(); }

  // Positions in whole seconds. -100 when a new player fails to start up.
  int Play(int64_t courseId, const char* url, int startSeconds, _qor_course_type type, bool paused);
  int Pause(int64_t courseId, int type);
  int Resume(int64_t courseId, int type);
  int Stop(int64_t courseId, int type);
  int Seek(int64_t courseId, int position, int type);
  // The duration comes first.
  int GetCurrentPos(int64_t courseId, int* total, int* position, int type);
  bool HasCourse(int64_t courseId);
  // Every per-course player takes the whiteboard view's size; the shared
  // audio player is left alone.
  void ResizeAll(int width, int height);
  void ClearAll();
  int PauseOthers(int64_t courseId);
  // Milliseconds; 0 without a player.
  int GetFileDuration(int64_t courseId);

  // The course's player (the shared one for type 3), for tests.
  std::shared_ptr<vantor::CMeidaPlayManager> PlayerOf(int64_t courseId, int type);

  // Every call so far, one line each ("Play 5 url 10 3 paused"), for the
  // courseware tests that follow what reaches the media.
  std::vector<std::string> Calls();
  void ClearCalls();

 private:
  MediaManager();
  ~MediaManager();
  // At process exit: stops and destroys every player.
  void Shutdown();
  void Note(const std::string& line);
  static std::string NewPlayerName();

  std::mutex lock_;
  std::map<int64_t, std::shared_ptr<vantor::CMeidaPlayManager>> players_;
  std::shared_ptr<vantor::CMeidaPlayManager> shared_;
  log4cplus::Logger logger_;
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
