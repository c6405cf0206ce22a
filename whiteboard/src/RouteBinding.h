// Binding to the signalling SDK's route modules. LoadRouteMessageFun runs
// once per tavlaInitialize and settles the route flag before the room
// service starts; the flag stays until tavlaUninitialize.
#pragma once

#include <atomic>
#include <cstdint>

#include "QuvserviceManage/RouteMessage.h"

namespace tavla {

// The signalling SDK's exports, in the widths its own declarations fix.
using RouteModuleMessageExFn = int (*)(uint32_t* clientNo, int32_t protoType, int32_t msgType, const char* data,
                                       uint32_t length, const char* router, bool checkTimeOut, int32_t unused,
                                       bool priority);
using RegisterRouteMessageModuleFn = int (*)(int32_t protoType, vantor::RouteMessageHandler callback);

// The library the route functions are looked up in.
constexpr const char* kSignallingLibrary = "libQuvsdk.so";

// Route modules: whiteboard answers and notifications, H5 whiteboard answers
// and notifications, H5 courseware answers and notifications.
constexpr int kRouteWhiteBoardResp = 32;
constexpr int kRouteWhiteBoardNotify = 33;
constexpr int kRouteH5WhiteBoardResp = 44;
constexpr int kRouteH5WhiteBoardNotify = 45;
constexpr int kRouteH5CourseWareResp = 48;
constexpr int kRouteH5CourseWareNotify = 49;

}  // namespace tavla

// Null until found; kept after UnLoadRouteMessageFunc, as the library stays
// loaded.
extern std::atomic<tavla::RouteModuleMessageExFn> pFnRouteModuleMessage;
extern std::atomic<tavla::RegisterRouteMessageModuleFn> pFnRegisterRouteMessageModule;
// 1: room traffic goes through the signalling SDK; 0: the own transport.
extern std::atomic<uint8_t> g_bRouteMessage;

// Loads the signalling SDK by name and registers the six route modules. The
// flag ends 1 only when both functions were found and the whiteboard modules
// 32 and 33 were registered; otherwise the own transport is used.
void LoadRouteMessageFun();
// Clears the flag; registrations and pointers stay.
void UnLoadRouteMessageFunc();

namespace tavla {
// Tests name a library that is nowhere on the search path; null restores
// kSignallingLibrary.
void SetSignallingLibraryForTesting(const char* name);
// Tests that link the signalling SDK's code into their own program hand its
// two route functions over instead of the library; nulls restore the lookup.
void SetRouteFunctionsForTesting(RouteModuleMessageExFn send, RegisterRouteMessageModuleFn reg);
}  // namespace tavla
