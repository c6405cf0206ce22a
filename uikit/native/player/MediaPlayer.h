#pragma once
// One course's media on one player of the kit. Its frames go to the page
// canvas for a student and, for every other role, into the course's frame
// buffer in shared memory, registered under the course id, where the
// whiteboard plug-in paints them. State changes reach the courseware
// manager as course status.
//
// Threads: the operations run on their caller's thread (the manager
// serialises them); the frame and state callbacks run on the kit's threads.
// The destructor destroys the player before it unmaps the buffer, so no
// frame is written into a closed view.

#include <log4cplus/logger.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "MorvaPlayer.h"
#include "native/course/CourseTypes.h"
#include "util/qorsharmem.h"

namespace vantor {

class CMeidaPlayManager {
 public:
  // Play status (`statu`).
  enum Status : int32_t { kNew = 0, kPlaying = 1, kPaused = 2, kFinished = 3, kStopped = 4 };

  CMeidaPlayManager(int64_t courseId, const std::string& name, _qor_course_type type);
  ~CMeidaPlayManager();
  CMeidaPlayManager(const CMeidaPlayManager&) = delete;
  CMeidaPlayManager& operator=(const CMeidaPlayManager&) = delete;

  int init();
  // The result of the initialisation that construction ran: what a new
  // player's owner must look at, since a later init of the now initialised
  // player answers 0.
  int init_result() const { return init_result_; }
  // Positions in whole seconds.
  int play(const std::string& file, int64_t start, bool paused);
  int play(const std::string& file, int32_t start);
  int pause();
  int resume();
  int seek_time(double seconds);
  // Seconds; the duration comes first.
  int get_current_pos(int32_t* duration, int32_t* position);
  // Milliseconds.
  int get_file_duration(int32_t* duration);
  int stop();
  int resize_player(int32_t width, int32_t height);
  void reset_course(int64_t courseId);
  std::string get_file();
  int release_player();
  bool ConstructShareMem();

  void OnQuvMediaMediaCallback(int32_t width, int32_t height, const void* pixels, int32_t length);
  void OnQuvMediaMediaEvent(int32_t state, const char* text);

  int32_t statu() const { return statu_.load(); }
  int64_t course_id() const { return course_id_.load(); }
  const std::string& mapping_name() const { return mem_.m_strName; }
  bool registered() const { return registered_.load(); }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // The buffer's mapped view, null until created (tests).
  const void* view() const { return mem_.m_pBuf; }

  // The course status reported for a kit state.
  static int CourseStatus(int32_t state);
  static const char* StateName(int32_t state);

 private:
  std::string File();

  // The kit's state thread logs the file while the caller replaces it.
  std::mutex file_lock_;
  std::string file_;
  bool inited_ = false;
  int init_result_ = 0;
  std::unique_ptr<morva_media_kit::MorvaPlayer> player_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  _qor_course_type type_;
  std::atomic<int32_t> statu_{kNew};
  std::atomic<int64_t> course_id_;
  // The name is kept apart: closing the record clears it, and a failed
  // attempt must be able to try again under the same name.
  qor::_qor_course_mem mem_;
  std::string name_;
  std::atomic<bool> registered_{false};
  log4cplus::Logger logger_;
};

// The callables handed to the kit; `user` is the course player.
void OnMediaPlayerFrame(morva_media_kit::MorvaVideoFrame& frame, void* user);
void OnMediaPlayerState(morva_media_kit::MorvaPlayerState state, int code, const char* text, void* user);

}  // namespace vantor
