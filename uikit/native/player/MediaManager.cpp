#include "native/player/MediaManager.h"

#include <atomic>

#include "IVideoSdk.h"
#include "native/V8VideoEventObserver.h"
#include "native/V8VideoFrameObserver.h"
#include "native/course/CanversBridge.h"

namespace client {

MediaManager* MediaManager::GetInstance() {
  static auto* manager = new MediaManager;
  return manager;
}

void MediaManager::Note(const std::string& line) { calls_.push_back(line); }

std::vector<std::string> MediaManager::Calls() {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}

void MediaManager::ClearCalls() {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.clear();
}

void MediaManager::DropAll() {
  std::vector<int64_t> ids;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& entry : players_) ids.push_back(entry.first);
    players_.clear();
    shared_open_ = false;
  }
  for (int64_t id : ids) RemoveCanversCourse(id);
}

int MediaManager::Play(int64_t courseId, const char* url, int startSeconds, _qor_course_type type, bool paused) {
  std::lock_guard<std::mutex> guard(lock_);
  Note("Play " + std::to_string(courseId) + " " + (url ? url : "") + " " + std::to_string(startSeconds) + " " +
       std::to_string(type) + (paused ? " paused" : ""));
  Player& player = type == kCourseMp3 ? shared_ : players_[courseId];
  if (type == kCourseMp3) shared_open_ = true;
  player.url = url ? url : "";
  player.position = startSeconds;
  player.paused = paused;
  return 0;
}

int MediaManager::Pause(int64_t courseId, int type) {
  std::lock_guard<std::mutex> guard(lock_);
  Note("Pause " + std::to_string(courseId) + " " + std::to_string(type));
  if (type == kCourseMp3) {
    if (!shared_open_) return -1;
    shared_.paused = true;
    return 0;
  }
  auto it = players_.find(courseId);
  if (it == players_.end()) return -1;
  it->second.paused = true;
  return 0;
}

int MediaManager::Resume(int64_t courseId, int type) {
  std::lock_guard<std::mutex> guard(lock_);
  Note("Resume " + std::to_string(courseId) + " " + std::to_string(type));
  if (type == kCourseMp3) {
    if (!shared_open_) return -1;
    shared_.paused = false;
    return 0;
  }
  auto it = players_.find(courseId);
  if (it == players_.end()) return -1;
  it->second.paused = false;
  return 0;
}

int MediaManager::Stop(int64_t courseId, int type) {
  bool removed = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Note("Stop " + std::to_string(courseId) + " " + std::to_string(type));
    if (type == kCourseMp3) {
      const bool was = shared_open_;
      shared_open_ = false;
      return was ? 0 : -1;
    }
    removed = players_.erase(courseId) > 0;
  }
  if (removed) RemoveCanversCourse(courseId);
  return 0;
}

int MediaManager::Seek(int64_t courseId, int position, int type) {
  std::lock_guard<std::mutex> guard(lock_);
  Note("Seek " + std::to_string(courseId) + " " + std::to_string(position) + " " + std::to_string(type));
  if (type == kCourseMp3) {
    if (!shared_open_) return -1;
    shared_.position = position;
    return 0;
  }
  auto it = players_.find(courseId);
  if (it == players_.end()) return -1;
  it->second.position = position;
  return 0;
}

int MediaManager::GetCurrentPos(int64_t courseId, int* total, int* position, int type) {
  std::lock_guard<std::mutex> guard(lock_);
  const Player* player = nullptr;
  if (type == kCourseMp3) {
    if (shared_open_) player = &shared_;
  } else if (auto it = players_.find(courseId); it != players_.end()) {
    player = &it->second;
  }
  if (total) *total = 0;
  if (position) *position = player ? player->position : 0;
  return player ? 0 : -1;
}

void MediaManager::ResizeAll(int width, int height) {
  std::lock_guard<std::mutex> guard(lock_);
  Note("ResizeAll " + std::to_string(width) + " " + std::to_string(height));
}

bool MediaManager::HasCourse(int64_t courseId) {
  std::lock_guard<std::mutex> guard(lock_);
  return players_.count(courseId) > 0;
}

}  // namespace client
