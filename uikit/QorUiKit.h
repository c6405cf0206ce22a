#pragma once
// The UI kit as its launchers see it: records, callback table and the nine
// exported entry points. Launcher and kit are built with the same compiler
// and standard library, so the records carry std::string.

#include <cstdint>
#include <string>

#define QOR_UIKIT_API extern "C" __attribute__((visibility("default")))

struct qor_config {
  std::string language;
  std::string reserver1;
  std::int32_t reserver2 = 0;
};

struct _qor_authinfo {
  std::int32_t userId = 0;
  std::string schoolId;
  std::string classId;
  std::string userName;
  std::string realName;
  std::string appId;
  std::string token;
  std::string mainClassId;
  std::string groupId;
};

struct K12Params {
  std::string productId;
  std::string liveId;
  std::string pathId;
  std::string sid;
};

// The launcher's callback table. The kit copies slots 0 to 3; each process
// calls the table registered in that process, from the kit's browser thread
// or the signalling SDK's threads.
struct qor_callbacks {
  void (*onEnterClassRoom)(std::int32_t code);
  void (*onClassRoomWillClosed)();
  void (*onClassRoomDidClosed)();
  void (*onLog)(std::int32_t level, const char* text);
  void (*onEvent)(std::int32_t a, std::int32_t b, std::int32_t c);
};

using HWND = struct HWND__*;

QOR_UIKIT_API void libQorSetCallBack(const qor_callbacks* callbacks);
QOR_UIKIT_API void libQorClientInitialize(const qor_config& config);
// Blocks while the browser runs; in the browser process it never returns.
QOR_UIKIT_API std::int32_t libEnterClassRoom(const _qor_authinfo* auth);
// 0 entered, 1 null argument, 2 not a JSON object.
QOR_UIKIT_API std::int32_t libEnterClassRoomEx(const char* json);
QOR_UIKIT_API void libLeaveClassRoom();
// Valid for the life of the process.
QOR_UIKIT_API const char* libQorVersion();
QOR_UIKIT_API void libCheckMachine(std::int32_t unused);
QOR_UIKIT_API HWND libGetMainWindow();
QOR_UIKIT_API bool libHasSwitchType(const char* name);
