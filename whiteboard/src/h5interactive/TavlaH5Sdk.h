// The whiteboard SDK's H5 exports: the H5 room, the H5 whiteboard, H5
// courseware operations, statistics and group PK. Requests leave only on
// the signalling SDK's route; answers come back through the H5 callback
// table on the room service's H5 receive thread.
#pragma once

#include "TavlaSdk.h"
#include "h5interactive/TavlaH5Callback.h"

// -1 for a null table (the old one stays); else copies all 18 slots.
TAVLA_API int SetH5Callback(const TavlaH5CallbackTable* table);
// Shares an H5 document by path; the current document id, -1 for a null path.
TAVLA_API int ShareH5Tavla(const char* path, int totalPages, int currentPage);
TAVLA_API int JoinH5InteractiveReq(int* clientNo, int userId, const char* classId);
TAVLA_API int ExitH5InteractiveReq(int* clientNo, int userId, const char* classId);
TAVLA_API int SendH5WhiteBoardReq(int* clientNo, const char* json);
TAVLA_API int SendH5CourseWareReq(int* clientNo, int userId, int classId, const char* json);
TAVLA_API int SendH5CourseWareSyncReq(int* clientNo, int userId, int classId);
TAVLA_API int SendH5PKGroupReq(int* clientNo, int userId, int classId, const char* json);
TAVLA_API int SendSyncH5PKGroupReq(int* clientNo, int roundId, int classId, int userId);
TAVLA_API int SendH5SttisticalReq(int unused, const char* text);
TAVLA_API int ShowH5Tavla(int* clientNo, int userId, const char* classId, bool show);
TAVLA_API int H5TavlaGotoPage(int* clientNo, int userId, const char* classId, int docId, int pageIndex);
