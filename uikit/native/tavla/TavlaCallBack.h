#pragma once
// The kit's side of the whiteboard library's host callback table: the
// listeners the results fan out to, and the writer that hands every
// off-screen frame to the plug-in through named shared memory (or to the
// page's canvas for a student).

#include <cstdint>
#include <string>

#include "native/tavla/ITavlaSdkCallBack.h"
#include "native/tavla/TavlaPdfCallBack.h"

struct TavlaCallbackInterface;
struct _tavlaRect;

namespace qor {
class _qor_course_mem;
}

namespace client {
namespace tavla {

void Initialize();
// Releases the library (the manager's destructor, at process exit).
void Uninitialize();
// Zeroes the whole table and fills the kit's slots.
void FillCallbackTable(TavlaCallbackInterface* table);

// The first listener starts the whiteboard manager (and the library).
void AddSdkCallBack(ITavlaSdkCallBack* listener);
void RemoveSdkCallBack(ITavlaSdkCallBack* listener);
void FireSetUuid(const char* guid);
void FireChangePdf(const char* json);

// Slot handlers.
void onLeaveRoom(unsigned requestId, int code);
void onJoinRoom(unsigned requestId, int code, const char* json);
void onSave(int result, int64_t roomId, int docId, int page);
void onViewPort(int x, int y, int width, int height);
void onFrameUpdate(int width, int height, const void* pixels, _tavlaRect* rect);
void onLoadLocalImageStatus(int status, const char* path, int page);
void onFontTexturePosition(int type, const char* drawId, const char* text, const char* font, int size,
                           unsigned color, _tavlaRect* rect);

// Frames into the shared buffer registered under course id 0.
int SendToRenderPlugin(int width, int height, const void* pixels, _tavlaRect* rect);
bool InitializeShareMem(const std::string& name);
// A new GUID as 32 lower-case hexadecimal digits; empty when none can be made.
std::string MakeGuidName();
std::string ToLower(std::string text);
// The whiteboard's frame buffer, for tests.
const qor::_qor_course_mem& FrameBufferForTesting();
void CloseFrameBufferForTesting();
// Tests: forgets every listener, such as those of pages that earlier tests
// left to the collector, so that the next one added is the first.
void ClearSdkCallBacksForTesting();

}  // namespace tavla
}  // namespace client
