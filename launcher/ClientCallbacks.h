#pragma once
// The main program's launcher callbacks: they write to the debugger output.
// Every process of the program registers them, the renderer road included.

#include <cstdint>
#include <string>

#include "QorUiKit.h"
#include "win32/debug.h"

namespace qorclient {

inline void onEnterClassRoom(std::int32_t code) {
  OutputDebugStringA(("onEnterClassRoom" + std::to_string(code) + "\n").c_str());
}
inline void onClassRoomWillClosed() { OutputDebugStringA("onClassRoomWillClosed\n"); }
inline void onClassRoomDidClosed() { OutputDebugStringA("onClassRoomDidClosed\n"); }

inline qor_callbacks Callbacks() {
  qor_callbacks callbacks{};
  callbacks.onEnterClassRoom = &onEnterClassRoom;
  callbacks.onClassRoomWillClosed = &onClassRoomWillClosed;
  callbacks.onClassRoomDidClosed = &onClassRoomDidClosed;
  return callbacks;
}

}  // namespace qorclient
