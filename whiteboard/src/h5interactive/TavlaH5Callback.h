// The host's H5 callback table: 18 slots whose places are fixed, nine of
// them never called. The library keeps its own copy, replaced whole under a
// lock; callers take one slot out under the lock and call it outside.
#pragma once

#include <mutex>

extern "C" {

struct TavlaH5CallbackTable {
  void (*onH5JoinRoomResp)(int requestId, const char* reason, int result);  // 0
  void (*reserved1)();                                                       // 1
  void (*onH5LeaveRoomResp)(int requestId, int result);                      // 2
  void (*reserved3)();                                                       // 3
  void (*onH5TavlaStatuChangedRsp)(int requestId, bool shown, int result);   // 4
  void (*onH5TavlaStatuChangedNtf)(int userId, bool shown, int errorCode);   // 5
  void (*reserved6)();                                                       // 6
  void (*onH5TavlaDataNtf)(const char* json, int code);                      // 7
  void (*reserved8)();                                                       // 8
  void (*reserved9)();                                                       // 9
  void (*reserved10)();                                                      // 10
  void (*reserved11)();                                                      // 11
  void (*onH5CoursewareDataNtf)(const char* json, int code);                 // 12
  void (*reserved13)();                                                      // 13
  void (*onH5CoursewareResp)(int id, const char* json, int code);            // 14
  void (*reserved15)();                                                      // 15
  void (*onH5GroupPKResp)(int id, const char* json, int code);               // 16
  void (*onH5GroupPKNtf)(const char* json, int code);                        // 17
};

}  // extern "C"

static_assert(sizeof(TavlaH5CallbackTable) == 18 * sizeof(void*), "18 slots");

namespace vantor {

// A copy of the table as it stands.
TavlaH5CallbackTable H5Callbacks();
// Replaces the table; tests restore theirs with it.
void SetH5Callbacks(const TavlaH5CallbackTable& table);

}  // namespace vantor
