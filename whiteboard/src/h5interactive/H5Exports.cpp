/*
 * Exposes the H5 whiteboard and courseware as C functions that pass their arguments on to
 * CH5TavlaMgr, which holds the document, user and room state, and to H5InteractiveManager, which
 * builds and queues the requests. Joining comes first, since it stores the user and room that
 * later requests without those arguments are sent under.
 */
#include <string>

#include "h5interactive/H5InteractiveManager.h"
#include "h5interactive/TavlaH5Sdk.h"
#include "utility/PrintLog.h"

using vantor::H5InteractiveManager;

TAVLA_API int SetH5Callback(const TavlaH5CallbackTable* table) {
  if (table == nullptr) return -1;
  vantor::SetH5Callbacks(*table);
  return 0;
}

TAVLA_API int ShareH5Tavla(const char* path, int totalPages, int currentPage) {
  if (path == nullptr) return -1;
  return CH5TavlaMgr::getInstance()->ShowDoc(path, totalPages, currentPage);
}

TAVLA_API int JoinH5InteractiveReq(int* clientNo, int userId, const char* classId) {
  if (classId == nullptr) return -1;
  // This runs before the request is sent: fillStoredHeader reads user and room from here for the
  // JSON whiteboard options and for shared documents.
  CH5TavlaMgr::getInstance()->setRoomAndUser(std::to_string(userId), vantor::ParseClassId(classId));
  return H5InteractiveManager::getInstance()->sendH5UserReq(clientNo, true, userId, classId);
}

// Leaving does not clear the user and room stored by the join. A null classId or clientNo is
// turned down by sendH5UserReq with -1.
TAVLA_API int ExitH5InteractiveReq(int* clientNo, int userId, const char* classId) {
  return H5InteractiveManager::getInstance()->sendH5UserReq(clientNo, false, userId, classId);
}

TAVLA_API int SendH5WhiteBoardReq(int* clientNo, const char* json) {
  return H5InteractiveManager::getInstance()->sendH5WhiteBoardDataReq(clientNo, json);
}

TAVLA_API int SendH5CourseWareReq(int* clientNo, int userId, int classId, const char* json) {
  return H5InteractiveManager::getInstance()->sendH5CourseWareReq(clientNo, userId, classId, json);
}

TAVLA_API int SendH5CourseWareSyncReq(int* clientNo, int userId, int classId) {
  return H5InteractiveManager::getInstance()->sendH5CourseWareSyncReq(clientNo, userId, classId);
}

TAVLA_API int SendH5PKGroupReq(int* clientNo, int userId, int classId, const char* json) {
  return H5InteractiveManager::getInstance()->sendH5PKStatReq(clientNo, userId, classId, json);
}

TAVLA_API int SendSyncH5PKGroupReq(int* clientNo, int roundId, int classId, int userId) {
  return H5InteractiveManager::getInstance()->sendH5GroupPKSyncReq(clientNo, roundId, classId, userId);
}

// Accepts the call and answers 0 without sending anything.
TAVLA_API int SendH5SttisticalReq(int, const char*) { return 0; }

TAVLA_API int ShowH5Tavla(int* clientNo, int userId, const char* classId, bool show) {
  return H5InteractiveManager::getInstance()->showH5WhiteBoardReq(clientNo, userId, classId, show);
}

TAVLA_API int H5TavlaGotoPage(int* clientNo, int userId, const char* classId, int docId, int pageIndex) {
  return H5InteractiveManager::getInstance()->sendH5WhiteBoardPageReq(clientNo, userId, classId, docId, pageIndex);
}
