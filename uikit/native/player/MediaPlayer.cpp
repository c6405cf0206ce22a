/*
 * Wraps one kit player: commands go down to it, and its frames and states come back through two
 * free functions that recover the object from the user pointer. Construction runs init, which
 * builds the kit player, prepares the frame buffer for video and document courses and installs the
 * callbacks. Operations answer -1 while inited_ is false. Callbacks read the course id and
 * registration flag from atomics and the file name under file_lock_, because they run beside the
 * caller's thread.
 */
#include "native/player/MediaPlayer.h"

#include <log4cplus/loggingmacros.h>

#include "business/CBusiDataMgr.h"
#include "native/logging/ModuleLoggers.h"
#include "native/course/CanversBridge.h"
#include "native/course/CoursesMgr.h"
#include "native/pulvar/CPulvarMgr.h"
#include "win32/filemap.h"

namespace vantor {

namespace {
constexpr char kTelemetryTag[] = "zud_quvmedia";

// Asked afresh at each use, not stored, so every frame follows the role held at that moment.
bool IsStudent() { return client::CBusiDataMgr::GetInstance()->IsStudent(); }
}  // namespace

void OnMediaPlayerFrame(morva_media_kit::MorvaVideoFrame& frame, void* user) {
  // A frame without pixels is dropped here, so the member callback can count on non-null data.
  if (!user || !frame.data) return;
  static_cast<CMeidaPlayManager*>(user)->OnQuvMediaMediaCallback(frame.width, frame.height, frame.data, frame.size);
}

void OnMediaPlayerState(morva_media_kit::MorvaPlayerState state, int, const char*, void* user) {
  if (!user) return;
  // The kit's code and text are not passed on; the course player receives the state alone.
  static_cast<CMeidaPlayManager*>(user)->OnQuvMediaMediaEvent(state, nullptr);
}

const char* CMeidaPlayManager::StateName(int32_t state) {
  switch (state) {
    case 0: return "error";
    case 1: return "playing";
    case 2: return "stop";
    case 3: return "pause";
    case 4: return "seeking";
    case 5: return "buffering";
    case 6: return "stuck";
    case 7: return "finished";
    default: return "unknown";
  }
}

// Folds the kit's states into fewer course states: error, stop, buffering and stuck all become 2,
// and finished becomes 0. These numbers are not those of Status, where 2 is paused and 3 is
// finished.
int CMeidaPlayManager::CourseStatus(int32_t state) {
  switch (state) {
    case 1: return 1;
    case 3: return 3;
    case 4: return 4;
    case 7: return 0;
    default: return 2;
  }
}

CMeidaPlayManager::CMeidaPlayManager(int64_t courseId, const std::string& name, _qor_course_type type)
    : type_(type), course_id_(courseId), name_(name) {
  mem_.m_strName = name;
  logger_ = log4cplus::Logger::getInstance(client::logger_names::kMediaPlayer +
                                           std::to_string(reinterpret_cast<uintptr_t>(this)));
  LOG4CPLUS_DEBUG(logger_, "new CMeidaPlayManager : " << name);
  // Runs last because init reads type_, name_ and course_id_ and writes to the logger set just
  // above.
  init_result_ = init();
}

CMeidaPlayManager::~CMeidaPlayManager() {
  LOG4CPLUS_DEBUG(logger_, "dtor CMeidaPlayManager 1");
  // The player first: a frame it delivers meanwhile would list the course
  // on the canvas again.
  release_player();
  // Only a student's frames were put on the canvas, so only a student has an entry to take off.
  if (IsStudent()) client::RemoveCanversCourse(course_id_.load());
  LOG4CPLUS_DEBUG(logger_, "dtor CMeidaPlayManager 2");
  mem_.Close();
  mem_.m_strName.clear();
}

std::string CMeidaPlayManager::File() {
  std::lock_guard<std::mutex> guard(file_lock_);
  return file_;
}

int CMeidaPlayManager::init() {
  if (inited_) return 0;
  player_.reset();
  player_ = std::make_unique<morva_media_kit::MorvaPlayer>(nullptr);
  if (!player_) {
    pulvar::CPulvarMgr::GetInstance()->PulvarLog(kTelemetryTag, 1, "QuvMedia_player_create", 121, 0,
                                                 "handle is null");
    LOG4CPLUS_ERROR(logger_, "QuvMedia_player_create faild");
    return -1;
  }
  int result = 0;
  // Other types skip this step; for them a buffer is attempted when a first frame arrives. A
  // failure does not end init: the player is still marked initialised and -2 is returned.
  if ((type_ == kCourseMp4 || type_ == kCoursePpt) && !ConstructShareMem()) {
    result = -2;
    LOG4CPLUS_ERROR(logger_, "Construct share memory faild!!!");
  }
  morva_media_kit::MorvaPlayerCallback callback;
  callback.videoFrameCallback = OnMediaPlayerFrame;
  callback.stateCallback = OnMediaPlayerState;
  // The kit hands this pointer back from its own threads, so the object must outlive player_;
  // release_player sees to that.
  callback.userData = this;
  player_->SetPlayerCallback(&callback);
  inited_ = true;
  LOG4CPLUS_DEBUG(logger_, "QuvMedia_player_init success!");
  return result;
}

int CMeidaPlayManager::play(const std::string& file, int64_t start, bool paused) {
  LOG4CPLUS_DEBUG(logger_, "CMeidaPlayManager::play file = " << file << ", start = " << start
                                                             << ", paused = " << paused);
  if (!inited_) return -1;
  {
    std::lock_guard<std::mutex> guard(file_lock_);
    // Stored before Start, so that a state callback arriving during the start already logs the new
    // file. It stays stored if Start fails.
    file_ = file;
  }
  // The kit counts in milliseconds: a start of 10 seconds is passed as 10000.
  const int result = player_->Start(file.c_str(), start * 1000, paused);
  LOG4CPLUS_DEBUG(logger_, "CMeidaPlayManager::play result = " << result);
  if (result >= 0) statu_ = paused ? kPaused : kPlaying;
  return result;
}

int CMeidaPlayManager::play(const std::string& file, int32_t start) {
  LOG4CPLUS_DEBUG(logger_, "CMeidaPlayManager::play file = " << file << ", start = " << start
                                                             << ", type = " << type_);
  if (!inited_) return -1;
  {
    std::lock_guard<std::mutex> guard(file_lock_);
    file_ = file;
  }
  // Widened before multiplying: 3,000,000 seconds times 1000 would overflow 32 bits.
  const int result = player_->Start(file.c_str(), static_cast<int64_t>(start) * 1000, false);
  LOG4CPLUS_DEBUG(logger_, "CMeidaPlayManager::play result = " << result);
  if (result >= 0) statu_ = kPlaying;
  return result;
}

int CMeidaPlayManager::pause() {
  if (!inited_) return -1;
  LOG4CPLUS_DEBUG(logger_, "CMeidaPlayManager::pause file = " << File());
  const int result = player_->Pause();
  if (result >= 0) statu_ = kPaused;
  return result;
}

int CMeidaPlayManager::resume() {
  if (!inited_) return -1;
  // A copy, so file_lock_ is free again when play below takes it to store the name.
  const std::string file = File();
  LOG4CPLUS_DEBUG(logger_, "CMeidaPlayManager::resume file = " << file << ", statu = " << statu_.load());
  if (player_->Resume() >= 0) statu_ = kPlaying;
  // Finished and the kit could not go on: start the file over.
  if (statu_ == kFinished) play(file, 0);
  return 0;
}

int CMeidaPlayManager::seek_time(double seconds) {
  if (!inited_) return -1;
  const std::string file = File();
  LOG4CPLUS_DEBUG(logger_, "CMeidaPlayManager::seek_time file = " << file << ", time = " << seconds);
  // Fractions are cut off: 12.7 seeks to 12000 ms, while 0.9 becomes 0 and starts the file from
  // the beginning.
  const auto whole = static_cast<int64_t>(seconds);
  if (whole != 0) return player_->Seek(whole * 1000);
  return player_->Start(file.c_str(), 0, false);
}

int CMeidaPlayManager::get_current_pos(int32_t* duration, int32_t* position) {
  if (!inited_) return -1;
  if (duration) *duration = 0;
  if (position) *position = 0;
  const int64_t pos = player_->Position();
  const int64_t total = player_->Duration();
  LOG4CPLUS_DEBUG(logger_, "CMeidaPlayManager::get_current_pos : rc = , time = " << pos << " / " << total);
  // Whole seconds, rounded down: a position of 61500 ms is reported as 61.
  if (duration) *duration = static_cast<int32_t>(total / 1000);
  if (position) *position = static_cast<int32_t>(pos / 1000);
  return 0;
}

int CMeidaPlayManager::get_file_duration(int32_t* duration) {
  // Without an initialised player the output is left untouched, so the caller should set it
  // beforehand, as GetFileDuration does with 0.
  int result = -1;
  if (inited_ && player_) {
    if (duration) *duration = static_cast<int32_t>(player_->Duration());
    result = 0;
  }
  LOG4CPLUS_DEBUG(logger_, "CMeidaPlayManager::get_file_duration file = " << File() << ", duration = "
                                                                          << (duration ? *duration : 0));
  return result;
}

int CMeidaPlayManager::stop() {
  if (!inited_) return -1;
  LOG4CPLUS_DEBUG(logger_, "CMeidaPlayManager::stop file = " << File());
  // file_ is kept, so a later seek to 0 can start the same file again.
  statu_ = kStopped;
  return player_->Stop();
}

int CMeidaPlayManager::resize_player(int32_t width, int32_t height) {
  // An unchanged size never reaches the kit. Both sides start at 0, so the first real size does.
  if (width == width_ && height == height_) return 0;
  LOG4CPLUS_DEBUG(logger_, "CMeidaPlayManager::resize_player width: " << width << ", height :" << height);
  width_ = width;
  height_ = height;
  return player_ ? player_->SetVideoSize(width, height) : -1;
}

void CMeidaPlayManager::reset_course(int64_t courseId) {
  // Stopped before the id changes, because callbacks read course_id_ when they run and the old
  // media should not carry on under the new course.
  stop();
  course_id_ = courseId;
}

std::string CMeidaPlayManager::get_file() { return File(); }

int CMeidaPlayManager::release_player() {
  if (!inited_) return -1;
  // Ends the kit's callbacks before anything they use goes.
  player_.reset();
  // From here the operations that check inited_ answer -1, until init builds a new kit player.
  inited_ = false;
  return 0;
}

// Works in two stages. The first call creates the mapping and offers its name to the registry; a
// later call, with the mapping in place, looks the course up and sets registered_ once it is
// found. For a video course init makes the first call and the first frame the second, after which
// frames skip this function.
bool CMeidaPlayManager::ConstructShareMem() {
  if (IsStudent()) {
    LOG4CPLUS_INFO(logger_, "PlayCourse. Use canvas. No need share memory.");
    return true;
  }
  const int64_t id = course_id_.load();
  qor::qorsharmem* registry = qor::qorsharmem::GetInstance();
  if (mem_.m_hMapFile && mem_.m_pBuf) {
    char found[qor::kRegistryNameSize] = {0};
    if (registry->Find(qor::CourseKeyLow(id), qor::CourseKeyHigh(id), found)) {
      LOG4CPLUS_WARN(logger_, "PlayCourse. ConstructShareMem. uuid had added. courseid = " << id);
      registered_ = true;
    } else {
      // The course is not listed yet, so its name is offered again. registered_ stays false, and
      // the next frame comes back to check.
      const bool added = registry->Set(qor::CourseKeyLow(id), qor::CourseKeyHigh(id), name_.c_str());
      LOG4CPLUS_WARN(logger_, "PlayCourse. ConstructShareMem. courseid = " << id << ", add result = " << added);
    }
    return true;
  }
  // The mapping and its view fail apart, and each failure is told as its
  // own.
  mem_.Close();
  mem_.m_hMapFile = name_.empty() ? nullptr
                                  : CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0,
                                                       static_cast<DWORD>(mem_.m_nSize), name_.c_str());
  if (!mem_.m_hMapFile) {
    // Read before any logging, which could overwrite the thread's last error. With an empty name
    // no system call was made, so there is no error to fetch and a fixed code stands in.
    const DWORD error = name_.empty() ? static_cast<DWORD>(ERROR_INVALID_PARAMETER) : GetLastError();
    LOG4CPLUS_ERROR(logger_, "CMeidaPlayManager  mapping faild : " << name_ << ", error = " << error);
    pulvar::CPulvarMgr::GetInstance()->PulvarLog(kTelemetryTag, 1, "CreateFileMappingA", 85,
                                                 static_cast<int>(error), "mapping faild");
    return false;
  }
  // The whole buffer or nothing: a mapping of that name left smaller by
  // someone else cannot hold a frame.
  mem_.m_pBuf = MapViewOfFile(mem_.m_hMapFile, FILE_MAP_ALL_ACCESS, 0, 0, static_cast<size_t>(mem_.m_nSize));
  if (!mem_.m_pBuf) {
    const DWORD error = GetLastError();
    pulvar::CPulvarMgr::GetInstance()->PulvarLog(kTelemetryTag, 1, "MapViewOfFile", 93, static_cast<int>(error),
                                                 "CMeidaPlayManager  MapViewOfFile faild");
    LOG4CPLUS_ERROR(logger_, "CMeidaPlayManager  MapViewOfFile faild : " << name_ << ", error = " << error);
    // The next attempt starts afresh.
    mem_.Close();
    return false;
  }
  mem_.m_strName = name_;
  const bool added = registry->Set(qor::CourseKeyLow(id), qor::CourseKeyHigh(id), name_.c_str());
  LOG4CPLUS_WARN(logger_, "PlayCourse. ConstructShareMem. courseid = " << id << ", add result = " << added);
  return true;
}

void CMeidaPlayManager::OnQuvMediaMediaCallback(int32_t width, int32_t height, const void* pixels, int32_t length) {
  const int64_t id = course_id_.load();
  if (IsStudent()) {
    // Students need no buffer: the pixels go straight to the canvas bridge under the id read at
    // the start of this callback.
    client::OnUpdateCanvers(id, width, height, const_cast<void*>(pixels), false);
    return;
  }
  if (!registered_) {
    // Also the place where a type that init passed over gets its buffer, at its first frame. The
    // shared audio player has an empty name, so the attempt fails and the check below drops the
    // frame.
    ConstructShareMem();
    LOG4CPLUS_WARN(logger_, "PlayCourse. but not addshare. id = " << id);
  }
  if (!mem_.m_pBuf) return;
  qor::WriteFrame(&mem_, width, height, pixels, length);
}

void CMeidaPlayManager::OnQuvMediaMediaEvent(int32_t state, const char*) {
  LOG4CPLUS_DEBUG(logger_, "CMeidaPlayManager::OnQuvMediaMediaEvent file = " << File() << ", state = "
                                                                              << StateName(state));
  // Set before the courseware manager is told, so a resume that follows the notice already sees
  // kFinished. Other kit states leave statu_ alone; it otherwise follows the commands. Finished,
  // kit state 7, thus gives statu_ 3 and course status 0.
  if (state == morva_media_kit::kMorvaPlayerFinished) statu_ = kFinished;
  client::course::CoursesMgr::GetInstance()->OnStatuChanged(course_id_.load(), CourseStatus(state));
}

}  // namespace vantor
