// The host's callback table. The host hands it over once; the library keeps
// its own copy, g_tavlacbInterface, and reads a slot at each use, so every
// slot may be null and is skipped then. Texts and buffers passed to a slot
// belong to the library and are valid only during the call.
#pragma once

#include <cstdint>

// Same layout as the platform's RECT.
struct _tavlaRect {
  int left;
  int top;
  int right;
  int bottom;
};

extern "C" {

struct TavlaCallbackInterface {
  void (*onTcpConnected)(int reason, const char* remoteIp, int remotePort);
  void (*onTcpConnectError)(int reason, const char* address, int port);
  void (*onCreateRoom)(unsigned reqId, int code, int64_t roomId);
  void (*onDeleteRoom)(unsigned reqId, int code);
  void (*onDeleteRoomNotify)(int64_t roomId, const char* userId);
  void (*onLeaveRoom)(unsigned reqId, int code);
  void (*onJoinRoom)(unsigned reqId, int code, const char* json);
  void (*onSyncRoomDataNotify)(unsigned reqId, int code, int64_t roomId, const char* json);
  void (*onClearRoom)(unsigned reqId, int code);
  void (*onClearRoomNotify)(int64_t roomId, const char* userId);
  void (*onMemberJoinNotify)(int64_t roomId, const char* userId);
  void (*onMemberLeaveNotify)(int64_t roomId, const char* userId);
  void (*onGetRoomMember)(unsigned reqId, int code, const char* roleInfo);
  void (*onChangeMemberAuth)(unsigned reqId, int code);
  void (*onChangeMemberAuthNotify)(const char* userId, int type, int auth);
  void (*onKickOutNotify)(int64_t roomId, const char* userId);
  void (*onUploadFile)(unsigned reqId, int code, int docId);
  void (*onRateOfProgress)(unsigned reqId, uint64_t done, uint64_t total);
  void (*onDocConvertRateOfProgress)(unsigned reqId, float progress);
  void (*onDocFilesDownloadOfProgress)(unsigned tag, float progress);
  void (*onDocPngOne)(int code, int64_t roomId, int docId, int pageIndex, int pageCount);
  void (*onDocPngReady)(int code, int64_t roomId, int docId, int pageCount);
  void (*onAutoShareDoc)(void);
  void (*onShareDoc)(unsigned reqId, int code, int pageIndex, int pageCount);
  void (*onShareDocNotify)(int64_t roomId, int docId, int pageIndex, int pageCount, const char* json);
  void (*onDocConvertNotify)(unsigned reqId, int code, int64_t roomId, int docId, int pageCount, const char* filename);
  void (*onRemoveDoc)(unsigned reqId, int code);
  void (*onRemoveDocNotify)(int64_t roomId, int docId, const char* userId);
  void (*onCurrentPageDrawingClear)(unsigned reqId, int code, int64_t roomId);
  void (*onGotoPage)(unsigned reqId, int code, int pageIndex, int pageCount);
  void (*onGotoPageNotify)(const char* userId, int64_t roomId, int docId, int pageIndex, int pageCount,
                           const char* json);
  void (*onDocImageMoveNotify)(const char* json);
  void (*onDownloadPage)(void);
  void (*onDrawNotify)(void);
  void (*onDrawUndo)(unsigned reqId, int code);
  void (*onDrawUndoNotify)(const char* userId, int64_t roomId, int docId, int pageIndex);
  void (*onDrawRedo)(unsigned reqId, int code);
  void (*onDrawRedoNotify)(const char* userId, int64_t roomId, int docId, int pageIndex);
  void (*onSave)(int code, int64_t roomId, int docId, int pageIndex);
  void (*onScreenShot)(unsigned reqId, int code, int pageIndex, const void* pixels, int width, int height,
                       int bitDepth);
  void (*onGeneralMessage)(const char* data);
  void (*onRemoveWhiteBoardPage)(void);
  void (*onInsertWhiteBoardPage)(void);
  void (*onViewPort)(int x, int y, int width, int height);
  void (*onFrameUpdate)(int width, int height, const void* rgba, _tavlaRect* dirty);
  void (*onLoadLocalImageStatus)(int status, const char* docPath, int pageIndex);
  void (*onFontTexturePosition)(int type, const char* drawId, const char* fontText, const char* fontType,
                                int fontSize, unsigned color, _tavlaRect* rect);
  void (*onPulvarReport)(const char* tag, int level, int code, const char* msg, const char* extData);
  void (*onNeedInitialize)(void);
};

}  // extern "C"

// The library's copy of the host's table; all slots null at load.
extern TavlaCallbackInterface g_tavlacbInterface;
