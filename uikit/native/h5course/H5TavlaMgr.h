#pragma once
// The kit's way to the whiteboard library's H5 side: requests of the H5
// room, H5 whiteboard data, courseware operations and group PK, and the
// once-only H5 callback table whose answers and notifications go to the
// page through the transfer manager.
//
// In lesson preparation every function returns 1 and does nothing. The
// sending functions marked "joined" return 0 without a request until
// JoinH5Tavla; otherwise each returns the library's result.

namespace H5Course {

// Sets the joined mark whatever the library answered: the join's outcome
// comes later, as the library's answer.
int JoinH5Tavla(int userId, const char* roomId);
int LeaveH5Tavla(int userId, const char* roomId);                         // joined; clears the mark
int SendTavlaData(const char* json);                                       // joined
int SendH5Course(int userId, const char* classId, const char* json);       // joined; class id as decimal text
int SetTavlaStatus(int userId, const char* roomId, bool show);             // joined
int H5CourseRequestSync(int userId, int classId);
int SendSyncH5PKGroup(int userId, int classId, int groupId);               // joined
// Shares an H5 document's page position; the library's result is dropped.
int ShareH5TavlaDoc(const char* doc, int pageTotal, int page);

// Once per process: the logger and the callback table.
void InitH5TavlaSdk();
void InitH5TavlaCallback();

bool IsH5TavlaJoined();

}  // namespace H5Course
