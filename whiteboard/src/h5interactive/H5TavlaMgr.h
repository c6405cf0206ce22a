// The H5 whiteboard state: the H5 documents shared in the H5 room by path,
// the current one and its page, and the H5 room and user ids that every H5
// whiteboard request carries. Every member is read and written under one
// lock, so a sender on the caller's thread never sees a text half-written
// by the H5 receive thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace google::protobuf {
class Message;
}

struct H5DocEntry {
  int32_t docId = 1;
  int32_t curPage = 1;
  int32_t totalPage = 1;
  int64_t reserved = 0;
  std::string path;
};

class CH5TavlaMgr {
 public:
  static CH5TavlaMgr* getInstance();

  void setRoomAndUser(const std::string& userId, int64_t roomId);
  std::string getUserId() const;
  int64_t getRoomId() const;
  int32_t getCurDocId() const;
  int32_t getCurPage() const;

  // Shares `path`: a known path becomes current again, a new one gets the
  // next id and starts at page 1. Returns the current document id.
  int ShowDoc(const char* path, int totalPages, int currentPage);
  void setCurrentPage(int32_t docId, int32_t page);
  // Another member shared `path`.
  void onSharedDoc(const std::string& path, int32_t docId, int32_t page);
  // The path of the document with that id, else "0".
  std::string getPathByDocId(int32_t docId) const;
  // The H5 room's join answer.
  void OnJoinRoom(const google::protobuf::Message& msg);

  // Back to the state of a fresh library (tests).
  void resetForTesting();
  std::map<std::string, H5DocEntry> docsForTesting() const;

 private:
  mutable std::mutex docsMutex;
  int32_t curDocId = 0;
  int32_t curPage = 1;
  int32_t docIdCounter = -1;
  std::map<std::string, H5DocEntry> docs;
  int32_t joined = 0;
  int64_t roomId = 0;
  std::string userId;
};
