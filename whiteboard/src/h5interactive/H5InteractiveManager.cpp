#include "h5interactive/H5InteractiveManager.h"

#include "utility/PrintLog.h"

namespace vantor {

H5InteractiveManager* H5InteractiveManager::getInstance() {
  static H5InteractiveManager instance;
  return &instance;
}

void H5InteractiveManager::recvH5WhiteBoardDataNtf(const std::string& raw) {
  TAVLA_LOG(tavla::kLogDebug, "recvH5WhiteBoardDataNtf(%zu)", raw.size());
  std::lock_guard<std::mutex> hold(lock_);
  // Bounded: only the newest texts are kept.
  if (whiteBoardData_.size() >= 256) whiteBoardData_.erase(whiteBoardData_.begin());
  whiteBoardData_.push_back(raw);
}

void H5InteractiveManager::recvH5UserRsp(int32_t reqId, int action, const char*, int32_t code) {
  TAVLA_LOG(tavla::kLogDebug, "recvH5UserRsp(%d, %d, %d)", reqId, action, code);
}

std::vector<std::string> H5InteractiveManager::whiteBoardData() const {
  std::lock_guard<std::mutex> hold(lock_);
  return whiteBoardData_;
}

}  // namespace vantor

CH5TavlaMgr* CH5TavlaMgr::getInstance() {
  static CH5TavlaMgr instance;
  return &instance;
}

void CH5TavlaMgr::OnJoinRoom(const google::protobuf::Message&) {
  std::lock_guard<std::mutex> hold(lock_);
  ++joinAnswers_;
}

int CH5TavlaMgr::joinAnswers() const {
  std::lock_guard<std::mutex> hold(lock_);
  return joinAnswers_;
}
