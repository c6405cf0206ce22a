/*
 * Routes course media commands by type: kCourseMp3 goes to the one shared player whatever the
 * course id, and other types look the id up in players_. The first Play whose player initialises
 * adds the entry; Stop, ClearAll or Shutdown takes it out. The operations from Play to
 * GetFileDuration hold lock_ across their player calls, so two threads cannot drive one player
 * through them at once.
 */
#include "native/player/MediaManager.h"

#include <log4cplus/loggingmacros.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "IVideoSdk.h"
#include "native/pages/V8VideoEventObserver.h"
#include "native/pages/V8VideoFrameObserver.h"
#include "native/logging/ModuleLoggers.h"
#include "native/course/CanversBridge.h"
#include "native/player/MediaPlayer.h"
#include "native/tavla/TavlaMgr.h"
#include "util/qorsharmem.h"

namespace client {

namespace {
std::string Text(int64_t value) { return std::to_string(value); }
std::atomic<MediaManager::NameMaker> g_name_maker{nullptr};
}  // namespace

void MediaManager::SetNameMakerForTesting(NameMaker maker) { g_name_maker = maker; }

std::string MediaManager::NewPlayerName() {
  // Loaded once, so the pointer tested is the pointer called even if a test swaps the maker
  // meanwhile.
  const NameMaker maker = g_name_maker.load();
  return maker ? maker() : MakePlayerName();
}

MediaManager* MediaManager::GetInstance() {
  // The players go at exit before the kit's own process-wide objects (made
  // with the first player, so destroyed after this handler runs): a player
  // left running would call into them while they are torn down.
  static MediaManager* manager = [] {
    auto* made = new MediaManager;
    // The object itself is not deleted, only emptied, so the pointer stays valid for late callers:
    // they find no players and get -1 for audio.
    std::atexit([] { GetInstance()->Shutdown(); });
    return made;
  }();
  return manager;
}

std::string MediaManager::MakePlayerName() {
  uuid_t guid;
  uuid_generate(guid);
  if (uuid_is_null(guid)) {
    std::fputs("create guid error\n", stdout);
    return "";
  }
  // Data1, Data2, Data3 as numbers, then the eight bytes of Data4.
  const unsigned data1 = (unsigned{guid[0]} << 24) | (unsigned{guid[1]} << 16) | (unsigned{guid[2]} << 8) | guid[3];
  const unsigned data2 = (unsigned{guid[4]} << 8) | guid[5];
  const unsigned data3 = (unsigned{guid[6]} << 8) | guid[7];
  char text[40];
  std::snprintf(text, sizeof text, "%08X%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X", data1, data2, data3, guid[8],
                guid[9], guid[10], guid[11], guid[12], guid[13], guid[14], guid[15]);
  std::string name(text);
  // The format mixes upper and lower case digits; this makes them uniform. The cast matters
  // because tolower is undefined for negative char values.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

MediaManager::MediaManager() {
  logger_ = log4cplus::Logger::getInstance(logger_names::kMediaManager +
                                           std::to_string(reinterpret_cast<uintptr_t>(this)));
  // Course id 0 and an empty name are enough here: this type gets no frame buffer at
  // initialisation, and Play sets the real id through reset_course.
  shared_ = std::make_shared<vantor::CMeidaPlayManager>(0, "", kCourseMp3);
}

MediaManager::~MediaManager() {
  LOG4CPLUS_DEBUG(logger_, "dtor MediaManager");
  if (shared_) shared_->stop();
  shared_.reset();
  players_.clear();
}

void MediaManager::Shutdown() {
  std::map<int64_t, std::shared_ptr<vantor::CMeidaPlayManager>> players;
  std::shared_ptr<vantor::CMeidaPlayManager> shared;
  {
    std::lock_guard<std::mutex> guard(lock_);
    LOG4CPLUS_DEBUG(logger_, "dtor MediaManager");
    // Swapping empties the members under the lock, while the players themselves are destroyed at
    // the end of the function, with the lock released.
    players.swap(players_);
    shared.swap(shared_);
  }
  if (shared) shared->stop();
}

// Callers already hold lock_. It is not recursive, so taking it here would deadlock.
void MediaManager::Note(const std::string& line) { calls_.push_back(line); }

std::vector<std::string> MediaManager::Calls() {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}

void MediaManager::ClearCalls() {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.clear();
}

// The caller shares ownership, so a player fetched here outlives a Stop until the caller lets go
// of it.
std::shared_ptr<vantor::CMeidaPlayManager> MediaManager::PlayerOf(int64_t courseId, int type) {
  std::lock_guard<std::mutex> guard(lock_);
  if (type == kCourseMp3) return shared_;
  auto it = players_.find(courseId);
  return it == players_.end() ? nullptr : it->second;
}

int MediaManager::Play(int64_t courseId, const char* url, int startSeconds, _qor_course_type type, bool paused) {
  const std::string path = url ? url : "";
  // Locals are destroyed in reverse order, so declaring this before the guard is what puts the
  // player's destruction after the unlock. Keep that order.
  std::shared_ptr<vantor::CMeidaPlayManager> failed;  // let go after the lock
  std::lock_guard<std::mutex> guard(lock_);
  Note("Play " + Text(courseId) + " " + path + " " + Text(startSeconds) + " " + Text(type) + (paused ? " paused" : ""));
  if (type == kCourseMp3) {
    if (!shared_) return -1;
    // Stops the previous audio course and takes over the new id before the file starts, so that
    // state changes are reported under the new course.
    shared_->reset_course(courseId);
    return shared_->play(path, startSeconds, paused);
  }
  // A known course reuses its player and ignores the type passed now; the type was fixed when the
  // player was made.
  if (auto it = players_.find(courseId); it != players_.end()) return it->second->play(path, startSeconds, paused);
  auto player = std::make_shared<vantor::CMeidaPlayManager>(courseId, NewPlayerName(), type);
  // Construction ran the initialisation; a failure there (no frame buffer
  // for a video or a document) is this player's, even though a second init
  // now answers 0.
  if (player->init_result() < 0 || player->init() < 0) {
    failed = std::move(player);
    return -100;
  }
  // Listed before playback starts, so the entry stays even if play fails, and the next Play of
  // this id tries again on the same player.
  players_[courseId] = player;
  TavlaMgr* tavla = TavlaMgr::GetInstance();
  const int width = tavla->GetViewWidth();
  const int height = tavla->GetViewHeight();
  // ResizeAll reaches only players already listed, so a new one has to fetch the current view size
  // itself.
  player->resize_player(width, height);
  LOG4CPLUS_DEBUG(logger_, "Play course. name = " << path << ", width = " << width << ", height = " << height);
  return player->play(path, startSeconds, paused);
}

int MediaManager::Pause(int64_t courseId, int type) {
  std::lock_guard<std::mutex> guard(lock_);
  Note("Pause " + Text(courseId) + " " + Text(type));
  if (type == kCourseMp3) return shared_ ? shared_->pause() : -1;
  auto it = players_.find(courseId);
  return it == players_.end() ? -1 : it->second->pause();
}

int MediaManager::Resume(int64_t courseId, int type) {
  std::lock_guard<std::mutex> guard(lock_);
  Note("Resume " + Text(courseId) + " " + Text(type));
  if (type == kCourseMp3) return shared_ ? shared_->resume() : -1;
  auto it = players_.find(courseId);
  return it == players_.end() ? -1 : it->second->resume();
}

int MediaManager::Stop(int64_t courseId, int type) {
  std::shared_ptr<vantor::CMeidaPlayManager> removed;  // destroyed after the lock
  std::lock_guard<std::mutex> guard(lock_);
  Note("Stop " + Text(courseId) + " " + Text(type));
  if (type == kCourseMp3) return shared_ ? shared_->stop() : -1;
  auto it = players_.find(courseId);
  // Stopping an unknown course counts as success, whereas Pause and Resume answer -1 for one.
  if (it == players_.end()) return 0;
  // This second reference keeps the player alive through the erase below.
  removed = it->second;
  removed->stop();
  players_.erase(it);
  qor::qorsharmem::GetInstance()->Remove(qor::CourseKeyLow(courseId), qor::CourseKeyHigh(courseId));
  return 0;
}

int MediaManager::Seek(int64_t courseId, int position, int type) {
  std::lock_guard<std::mutex> guard(lock_);
  Note("Seek " + Text(courseId) + " " + Text(position) + " " + Text(type));
  if (type == kCourseMp3) {
    if (!shared_) return -1;
    if (position != 0) return shared_->seek_time(position);
    // Position 0 starts the current file again, unpaused, instead of seeking in it.
    return shared_->play(shared_->get_file(), 0);
  }
  auto it = players_.find(courseId);
  return it == players_.end() ? -1 : it->second->seek_time(position);
}

int MediaManager::GetCurrentPos(int64_t courseId, int* total, int* position, int type) {
  std::lock_guard<std::mutex> guard(lock_);
  vantor::CMeidaPlayManager* player = nullptr;
  if (type == kCourseMp3) {
    player = shared_.get();
  } else if (auto it = players_.find(courseId); it != players_.end()) {
    player = it->second.get();
  }
  if (!player) {
    // Both outputs are set even on failure, so a caller that ignores the -1 reads 0 and not stale
    // values.
    if (total) *total = 0;
    if (position) *position = 0;
    return -1;
  }
  return player->get_current_pos(total, position);
}

bool MediaManager::HasCourse(int64_t courseId) {
  std::lock_guard<std::mutex> guard(lock_);
  return players_.count(courseId) > 0;
}

void MediaManager::ResizeAll(int width, int height) {
  std::lock_guard<std::mutex> guard(lock_);
  Note("ResizeAll " + Text(width) + " " + Text(height));
  for (auto& entry : players_) entry.second->resize_player(width, height);
}

void MediaManager::ClearAll() {
  std::map<int64_t, std::shared_ptr<vantor::CMeidaPlayManager>> dropped;
  {
    std::lock_guard<std::mutex> guard(lock_);
    dropped.swap(players_);
    if (shared_) shared_->stop();
  }
}

// The shared audio player is not in players_ and keeps playing. An id that is not listed pauses
// every per-course player.
int MediaManager::PauseOthers(int64_t courseId) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& entry : players_) {
    if (entry.first != courseId) entry.second->pause();
  }
  return 0;
}

int MediaManager::GetFileDuration(int64_t courseId) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = players_.find(courseId);
  // Audio courses also end here with 0 unless a per-course player has the same id, since the
  // shared player is not consulted.
  if (it == players_.end()) return 0;
  int32_t duration = 0;
  it->second->get_file_duration(&duration);
  return duration;
}

}  // namespace client
