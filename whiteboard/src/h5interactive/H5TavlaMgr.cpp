#include "h5interactive/H5TavlaMgr.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <string>

#include "h5interactive/H5InteractiveManager.h"
#include "h5interactive/H5Json.h"
#include "rpc_interface.pb.h"
#include "utility/PrintLog.h"

using tavla::kLogDebug;
using tavla::kLogError;
using tavla::kLogInfo;

CH5TavlaMgr* CH5TavlaMgr::getInstance() {
  static CH5TavlaMgr instance;
  return &instance;
}

void CH5TavlaMgr::setRoomAndUser(const std::string& user, int64_t room) {
  std::lock_guard<std::mutex> hold(docsMutex);
  userId = user;
  roomId = room;
}

std::string CH5TavlaMgr::getUserId() const {
  std::lock_guard<std::mutex> hold(docsMutex);
  return userId;
}

int64_t CH5TavlaMgr::getRoomId() const {
  std::lock_guard<std::mutex> hold(docsMutex);
  return roomId;
}

int32_t CH5TavlaMgr::getCurDocId() const {
  std::lock_guard<std::mutex> hold(docsMutex);
  return curDocId;
}

int32_t CH5TavlaMgr::getCurPage() const {
  std::lock_guard<std::mutex> hold(docsMutex);
  return curPage;
}

int CH5TavlaMgr::ShowDoc(const char* path, int totalPages, int currentPage) {
  H5DocEntry shared;
  int result;
  {
    std::lock_guard<std::mutex> hold(docsMutex);
    auto it = docs.find(path);
    if (it != docs.end()) {
      curDocId = it->second.docId;
      curPage = currentPage;
      if (currentPage != -1) it->second.curPage = currentPage;
      shared = it->second;
    } else {
      ++docIdCounter;
      curDocId = docIdCounter;
      curPage = 1;
      shared.docId = curDocId;
      shared.curPage = 1;
      shared.totalPage = totalPages;
      shared.path = path;
      docs.emplace(shared.path, shared);
    }
    result = curDocId;
  }
  TAVLA_LOG(kLogInfo, "ShowDoc(%s, %d, %d) docId %d", path, totalPages, currentPage, result);
  int clientNo = 0;
  vantor::H5InteractiveManager::getInstance()->showDoc(&clientNo, shared);
  return result;
}

void CH5TavlaMgr::setCurrentPage(int32_t docId, int32_t page) {
  std::lock_guard<std::mutex> hold(docsMutex);
  curDocId = docId;
  curPage = page;
  for (auto& [path, entry] : docs)
    if (entry.docId == docId) entry.curPage = page;
}

void CH5TavlaMgr::onSharedDoc(const std::string& path, int32_t docId, int32_t page) {
  std::lock_guard<std::mutex> hold(docsMutex);
  curDocId = docId;
  curPage = page;
  auto it = docs.find(path);
  if (it != docs.end()) {
    it->second.curPage = page;
    return;
  }
  H5DocEntry entry;
  entry.docId = docId;
  entry.curPage = page;
  entry.totalPage = 1;
  entry.path = path;
  docs.emplace(path, entry);
}

std::string CH5TavlaMgr::getPathByDocId(int32_t docId) const {
  std::lock_guard<std::mutex> hold(docsMutex);
  for (const auto& [path, entry] : docs)
    if (entry.docId == docId) return path;
  return "0";
}

void CH5TavlaMgr::OnJoinRoom(const google::protobuf::Message& msg) {
  const auto* resp = dynamic_cast<const JoinRoomResp*>(&msg);
  if (resp == nullptr) {
    TAVLA_LOG(kLogError, "OnJoinRoom faild. dynmic error.");
    return;
  }
  const RespHeader& head = resp->head();
  const int32_t reqId = head.has_reqid() ? head.reqid() : 0;
  const int32_t code = head.has_respcode() ? head.respcode() : 0;
  TAVLA_LOG(kLogInfo, "OnJoinRoom reqId %d, code %d, reason %s", reqId, code, head.reason().c_str());
  if (head.has_roomid()) {
    std::lock_guard<std::mutex> hold(docsMutex);
    roomId = head.roomid();
  }
  auto* manager = vantor::H5InteractiveManager::getInstance();
  // The host reads success as 200, as in every other answer it gets.
  manager->recvH5UserRsp(reqId, true, "", code == 0 ? 200 : code);

  const int states = resp->states_size() / 2 * 2;
  for (int i = 0; i < states; i += 2) {
    if (resp->states(i) != "isShow") continue;
    const bool shown = resp->states(i + 1) == "true";
    manager->recvH5ShowWBNtf(std::atoi(getUserId().c_str()), shown, 0);
    break;
  }

  std::string active = "0";
  int64_t room;
  int32_t page;
  {
    std::lock_guard<std::mutex> hold(docsMutex);
    joined = 1;
    curDocId = 1;
    curPage = 1;
    docIdCounter = -1;
    docs.clear();
    curDocId = resp->has_curdocid() ? resp->curdocid() : 0;
    docIdCounter = curDocId;
    curPage = resp->has_curpageindex() ? resp->curpageindex() : 1;
    int32_t docId = 0, totalPage = 0, lastPage = 0;
    std::string path;
    for (const DocData& d : resp->docdata()) {
      if (d.has_docid()) docId = d.docid();
      if (d.has_totalpage()) totalPage = d.totalpage();
      if (d.has_currentpage()) lastPage = d.currentpage();
      if (d.has_filename()) path = d.filename();
      const std::string key = path.empty() ? "0" : path;
      H5DocEntry entry;
      entry.docId = docId;
      entry.totalPage = totalPage;
      entry.path = key;
      if (docId == curDocId) {
        entry.curPage = curPage;
        active = key;
      } else {
        entry.curPage = lastPage;
      }
      docs.emplace(key, entry);
      if (docId >= docIdCounter) docIdCounter = docId;
    }
    room = roomId;
    page = curPage;
  }
  if (resp->docdata_size() == 0) return;
  const std::string state = vantor::H5PageState(std::to_string(room), std::to_string(page), active, false);
  manager->recvH5TavlaCommon("h5_wb_page", state.c_str());
}

void CH5TavlaMgr::resetForTesting() {
  std::lock_guard<std::mutex> hold(docsMutex);
  curDocId = 0;
  curPage = 1;
  docIdCounter = -1;
  docs.clear();
  joined = 0;
  roomId = 0;
  userId.clear();
}

std::map<std::string, H5DocEntry> CH5TavlaMgr::docsForTesting() const {
  std::lock_guard<std::mutex> hold(docsMutex);
  return docs;
}
