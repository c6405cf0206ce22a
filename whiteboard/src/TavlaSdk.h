// The whiteboard SDK's C interface. Every int export answers 368102 before
// tavlaInitialize and after tavlaUninitialize (the exceptions say so); void
// exports then do nothing. Exports run on the caller's thread; callbacks
// come on the SDK's threads.
#pragma once

#include <cstdint>

#include "TavlaCallbackInterface.h"
#include "win32/window.h"

#define TAVLA_API extern "C" __attribute__((visibility("default")))

// Life cycle and configuration.
TAVLA_API int tavlaInitialize(const TavlaCallbackInterface* callbacks);
TAVLA_API int tavlaUninitialize();
TAVLA_API int tavlaSetSDKVars(const char* userId, const char* authKey, const char* appId, const char* dataPath,
                              const char* serverAddrsJson);
// Works before tavlaInitialize.
TAVLA_API void tavlaSetTraceFlag(int enable, const char* logPath, int level);
TAVLA_API void tavlaSdkOutPutLog(const char* text);
// Works at any time; the text lives as long as the library.
TAVLA_API const char* tavlaGetVersion();
TAVLA_API void tavlaReinitConnection();
TAVLA_API void tavlaSetTimeOut(int requestTimeOut, int docConvertTimeOut);
TAVLA_API void tavlaStartNetwork(int64_t roomId);
TAVLA_API void tavlaStopNetwork();
TAVLA_API int tavlaUploadFile(unsigned* reqId, int64_t roomId, int fileType, const char* filePath,
                              const char* sessionId, const char* extOpts);
TAVLA_API int tavlaCancelUploadOrDownloadNOW(unsigned reqId, int, int, int);
TAVLA_API void OnTavlaConnectError(int, const char*, int);
TAVLA_API void OnTavlaConnectOk(int, const char*, int);
TAVLA_API void OnTavlaReceiveData(unsigned*, int, void*, int);

// Room.
TAVLA_API int createRoom(unsigned* reqId, int roomType, int memberLimit, const char* password, int roleId);
TAVLA_API int deleteRoom(unsigned* reqId, int64_t roomId);
TAVLA_API int leaveRoom(unsigned* reqId, int64_t roomId);
TAVLA_API int clearRoom(unsigned* reqId, int64_t roomId);
TAVLA_API int getRoomMember(unsigned* reqId, int64_t roomId);
TAVLA_API int changeMemberAuth(unsigned* reqId, int64_t roomId, const char* userId, int type, unsigned auth);
TAVLA_API int joinRoom(unsigned* reqId, int64_t roomId, const char* password, int roleId);
TAVLA_API int prepareClass(bool prepare);
TAVLA_API void setRoomStrictMode(int strict);

// Content.
TAVLA_API int addText(int x, int y, const char* text, const char* fontType, int fontSize, unsigned color,
                      const char* drawId, int status);
TAVLA_API int addImage(int x, int y, int width, int height, const char* imagePath);
TAVLA_API int addImageBase64URL(int x, int y, int width, int height, const char* data, int length, int flag);
TAVLA_API int openPrivateWhiteBoard();
TAVLA_API int setLocalDocImagePath(const char* folder);
TAVLA_API int tavlaSetSyncTimestamp(int64_t timestamp);
TAVLA_API int notifyLocalDocImageStatus(const char* docPath, int pageIndex, int status);
TAVLA_API int sendGeneralMessage(const char* message, int length);

// Tools and documents.
TAVLA_API int setWhiteBoardScale(float scale);
TAVLA_API int setDeleteModel();
TAVLA_API int setMoveModel();
TAVLA_API int setFontTextModel();
TAVLA_API int setWhiteBoardIfScale(int allowed);
TAVLA_API int setThumb(float scale);
TAVLA_API int shareDoc(unsigned* reqId, int64_t roomId, int docId, int pageIndex);
TAVLA_API int shareLocalDoc(unsigned* reqId, const char* docPath, int pageIndex, int pageNum, int docType,
                            int* docIdOut);
TAVLA_API int removeDoc(unsigned* reqId, int64_t roomId, int docId);
TAVLA_API int removeWhiteBoardPage(unsigned* reqId, int pageIndex);
TAVLA_API int insertWhiteBoardPage(unsigned* reqId, int pageIndex);
TAVLA_API int setDocBackgroundColor(int64_t roomId, int r, int g, int b, int a);
TAVLA_API int setLineShape(int64_t roomId, int shape);
TAVLA_API int setLineColor(int64_t roomId, int r, int g, int b, int a);
TAVLA_API int setLineWidth(int64_t roomId, int width);
TAVLA_API int setFillMode(int64_t roomId, int fill);
TAVLA_API int getEraser(int64_t roomId);
TAVLA_API int getPen(int64_t roomId, int reserved);
TAVLA_API int getLaserPen();

// Pages and view.
TAVLA_API int currentPageDrawingClear(unsigned* reqId, int64_t roomId, const char* userId);
TAVLA_API int gotoPage(unsigned* reqId, int64_t roomId, int pageIndex);
TAVLA_API int gotoNextPage(unsigned* reqId);
TAVLA_API int gotoPrevPage(unsigned* reqId);
TAVLA_API int drawUndo(unsigned* reqId, int selection);
TAVLA_API int drawRedo(unsigned* reqId);
TAVLA_API int setZoomState(int state);
TAVLA_API int scale(unsigned* reqId, int mode, int, float ratio, int px, int py);
TAVLA_API int setViewPort(int x, int y, int width, int height);
TAVLA_API int move(int, int, int, int, int);
TAVLA_API int moveViewVertical(int scrollType, int distance);
TAVLA_API int getViewPort(int* x, int* y, int* width, int* height);
TAVLA_API int save(const char* path, int type, int pageIndex);
TAVLA_API int tavlaScreenShot(unsigned* reqId, int pageIndex, int bitDepth);

// Rendering and input.
TAVLA_API int BindWindows(HWND window, int x, int y, int width, int height);
TAVLA_API int OffScreenBindWindows(int width, int height);
// No initialisation check is needed by the kit; before it the answer is null.
TAVLA_API HWND TavlaCreateWindow(int, int a, int b);
TAVLA_API void tavlaGLUnInit();
TAVLA_API void tavlaGLOnResize(int width, int height);
TAVLA_API void tavlaSetCanvas(bool canvas);
TAVLA_API void Draw();
TAVLA_API void handleActionDown(float x, float y);
TAVLA_API void handleActionMove(float x, float y);
TAVLA_API void handleActionUP(float x, float y);
TAVLA_API int loadPageImageToWindow(int64_t roomId, int docId, int pageIndex);
TAVLA_API void setWBViewClearcolor(int clear);
TAVLA_API void tavlaSetIntervalInfo(int localInterval, int sendInterval);
TAVLA_API LRESULT handleWindowsProc(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);
