// The whiteboard SDK's exports: life cycle, configuration and the
// forwarders to the room service and the drawing engine.
#include <cstring>
#include <memory>
#include <string>

#include "DrawManager.h"
#include "DrawResult.h"
#include "FileService.h"
#include "RouteBinding.h"
#include "ServiceManage.h"
#include "TavlaSdk.h"
#include "TavlaVersion.h"
#include "TransportService.h"
#include "utility/PrintLog.h"

using tavla::DrawManager;
using tavla::FileService;
using tavla::ServiceManage;
using tavla::TransportService;
using tavla::kLogDebug;
using tavla::kLogError;
using tavla::kLogInfo;
using tavla::kLogTrace;

namespace {

constexpr int kErrAlreadyInitialized = 368100;
constexpr int kErrNullCallbacks = 368103;

// Set by tavlaInitialize, cleared by tavlaUninitialize; the host calls the
// two from one thread and never while another export runs.
ServiceManage* g_serviceManage = nullptr;
DrawManager* g_drawManager = nullptr;
TransportService* g_transportService = nullptr;
FileService* g_fileService = nullptr;
int g_sdkVarsCalls = 0;

bool Initialized() { return g_serviceManage != nullptr && g_drawManager != nullptr; }

std::string Text(const char* text) { return text != nullptr ? text : ""; }

const char* LevelWord(int level) {
  static const char* const kWords[] = {"trace", "debug", "info", "warn", "error", "none"};
  return level >= 0 && level <= 5 ? kWords[level] : "undefine";
}

void PrintInterfaceAddress() {
  const TavlaCallbackInterface& t = g_tavlacbInterface;
#define TAVLA_PRINT_SLOT(slot, tail)                                                                        \
  TAVLA_LOG(kLogDebug, "g_tavlacbInterface " #slot "=%p" tail, reinterpret_cast<void*>(t.slot))
  TAVLA_PRINT_SLOT(onTcpConnected, "");
  TAVLA_PRINT_SLOT(onTcpConnectError, "");
  TAVLA_PRINT_SLOT(onCreateRoom, "");
  TAVLA_PRINT_SLOT(onDeleteRoom, "");
  TAVLA_PRINT_SLOT(onDeleteRoomNotify, "");
  TAVLA_PRINT_SLOT(onLeaveRoom, "");
  TAVLA_PRINT_SLOT(onJoinRoom, "");
  TAVLA_PRINT_SLOT(onSyncRoomDataNotify, "");
  TAVLA_PRINT_SLOT(onClearRoom, "");
  TAVLA_PRINT_SLOT(onClearRoomNotify, "");
  TAVLA_PRINT_SLOT(onMemberJoinNotify, "");
  TAVLA_PRINT_SLOT(onMemberLeaveNotify, "");
  TAVLA_PRINT_SLOT(onGetRoomMember, "");
  TAVLA_PRINT_SLOT(onChangeMemberAuth, "");
  TAVLA_PRINT_SLOT(onChangeMemberAuthNotify, "");
  TAVLA_PRINT_SLOT(onKickOutNotify, "");
  TAVLA_PRINT_SLOT(onUploadFile, "");
  TAVLA_PRINT_SLOT(onRateOfProgress, "");
  TAVLA_PRINT_SLOT(onDocConvertRateOfProgress, "");
  TAVLA_PRINT_SLOT(onDocFilesDownloadOfProgress, "");
  TAVLA_PRINT_SLOT(onDocPngOne, "");
  TAVLA_PRINT_SLOT(onDocPngReady, "");
  TAVLA_PRINT_SLOT(onAutoShareDoc, "");
  TAVLA_PRINT_SLOT(onShareDoc, "");
  TAVLA_PRINT_SLOT(onShareDocNotify, "");
  TAVLA_PRINT_SLOT(onDocConvertNotify, "");
  TAVLA_PRINT_SLOT(onRemoveDoc, "");
  TAVLA_PRINT_SLOT(onRemoveDocNotify, "");
  TAVLA_PRINT_SLOT(onCurrentPageDrawingClear, "");
  TAVLA_PRINT_SLOT(onGotoPage, "");
  TAVLA_PRINT_SLOT(onGotoPageNotify, "");
  TAVLA_PRINT_SLOT(onDownloadPage, "");
  TAVLA_PRINT_SLOT(onDrawNotify, "");
  TAVLA_PRINT_SLOT(onDrawUndo, "");
  TAVLA_PRINT_SLOT(onDrawRedoNotify, "");
  TAVLA_PRINT_SLOT(onSave, "");
  TAVLA_PRINT_SLOT(onGeneralMessage, "");
  TAVLA_PRINT_SLOT(onRemoveWhiteBoardPage, "");
  TAVLA_PRINT_SLOT(onInsertWhiteBoardPage, "");
  TAVLA_PRINT_SLOT(onViewPort, "");
  TAVLA_PRINT_SLOT(onFrameUpdate, "\n");
  TAVLA_PRINT_SLOT(onPulvarReport, "\n");
#undef TAVLA_PRINT_SLOT
}

// Runs `func` on the render thread without waiting.
void PostToRenderThread(std::function<void()> func) {
  tavla::RenderMsg msg;
  msg.msgType = tavla::TAVLA_RENDER_BIND;
  msg.func = std::move(func);
  g_drawManager->postRenderMsg(msg);
}

}  // namespace

// ---- life cycle and configuration ----

int tavlaInitialize(const TavlaCallbackInterface* callbacks) {
  TAVLA_LOG(kLogInfo, "tavlaInitialize()\n");
  if (callbacks == nullptr) return kErrNullCallbacks;
  if (g_serviceManage != nullptr || g_drawManager != nullptr || g_transportService != nullptr ||
      g_fileService != nullptr)
    return kErrAlreadyInitialized;
  g_tavlacbInterface = *callbacks;
  PrintInterfaceAddress();
  LoadRouteMessageFun();
  g_serviceManage = ServiceManage::getInstance();
  g_serviceManage->init();
  g_drawManager = DrawManager::getInstance();
  g_drawManager->init();
  g_transportService = TransportService::getInstance();
  g_transportService->init();
  g_fileService = FileService::getInstance();
  g_fileService->init();
  TAVLA_LOG(kLogInfo, "tavlaInitialize() Success END, version[%s] \n", tavla::VersionText());
  return 0;
}

int tavlaUninitialize() {
  if (!Initialized()) return tavla::kErrNotInitialized;
  TAVLA_LOG(kLogInfo, " tavlaUninitialize() Start\n");
  UnLoadRouteMessageFunc();
  g_serviceManage->uninit();
  g_drawManager->uninit();
  if (g_fileService != nullptr) g_fileService->uninit();
  if (g_transportService != nullptr) g_transportService->uninit();
  // Transfer threads report to the room service and the engine: they end
  // (cancelled above) before those go.
  FileService::destroyInstance();
  g_fileService = nullptr;
  ServiceManage::destroyInstance();
  g_serviceManage = nullptr;
  DrawManager::destroyInstance();
  g_drawManager = nullptr;
  TransportService::destroyInstance();
  g_transportService = nullptr;
  TAVLA_LOG(kLogInfo, "tavlaUninitialize finished\n");
  return 0;
}

int tavlaSetSDKVars(const char* userId, const char* authKey, const char* appId, const char* dataPath,
                    const char* serverAddrsJson) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  ++g_sdkVarsCalls;
  TAVLA_LOG(kLogInfo, "tavlaSetSDKVars(%d)\n", g_sdkVarsCalls);
  TAVLA_LOG(kLogTrace, "userId=%s, appId=%s", Text(userId).c_str(), Text(appId).c_str());
  TAVLA_LOG(kLogDebug, "dataPath=%s", Text(dataPath).c_str());
  TAVLA_LOG(kLogInfo, "serveraddrs_json=%s", Text(serverAddrsJson).c_str());
  g_serviceManage->setSDKVars(Text(userId), Text(authKey), Text(appId), Text(dataPath));
  const int ret = g_transportService->ServerAddrInit(Text(serverAddrsJson).c_str());
  if (ret == 0) {
    g_fileService->SetDataPath(dataPath);
  } else {
    TAVLA_LOG(kLogError, "Error: ServerAddrInit failed,ret=%d", ret);
  }
  return ret;
}

void tavlaSetTraceFlag(int enable, const char* logPath, int level) {
  tavla::SetTraceFlag(enable, logPath, level);
  if ((enable & 0xFF) == 0) return;
  const char* version = tavlaGetVersion();
  TAVLA_LOG(kLogInfo, "tavlaSetTraceFlag, version[%s] level[%d][%s]\n", version, level, LevelWord(level));
  TAVLA_LOG(kLogTrace, "tavlaSetTraceFlag DEFINE:%s\n", "WIN_ALONE_RENDER_THREAD WGL_GLEW_OPENGL GL_MSAA ");
}

void tavlaSdkOutPutLog(const char* text) {
  if (!Initialized()) return;
  TAVLA_LOG(kLogDebug, "[platform]: %s\n", Text(text).c_str());
}

const char* tavlaGetVersion() { return tavla::VersionText(true); }

void tavlaReinitConnection() {
  if (Initialized()) g_transportService->tmReinitConnection();
}

void tavlaSetTimeOut(int requestTimeOut, int docConvertTimeOut) {
  if (Initialized()) g_serviceManage->tavlaSetTimeOut(requestTimeOut, docConvertTimeOut);
}

void tavlaStartNetwork(int64_t roomId) {
  if (Initialized()) g_transportService->tmStartNetwork(roomId);
}

void tavlaStopNetwork() {
  if (Initialized()) g_transportService->tmStopNetwork();
}

int tavlaUploadFile(unsigned* reqId, int64_t roomId, int fileType, const char* filePath, const char* sessionId,
                    const char* extOpts) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_fileService->AsynUploadFile(reqId, roomId, fileType, sessionId, filePath, extOpts);
}

int tavlaCancelUploadOrDownloadNOW(unsigned reqId, int, int, int) {
  // The file service does not exist before tavlaInitialize.
  if (g_fileService == nullptr) return tavla::kErrNotInitialized;
  return g_fileService->CancelTransfer(reqId);
}

void OnTavlaConnectError(int, const char*, int) {}
void OnTavlaConnectOk(int, const char*, int) {}
void OnTavlaReceiveData(unsigned*, int, void*, int) {}

// ---- room ----

int createRoom(unsigned* reqId, int roomType, int memberLimit, const char* password, int roleId) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->createRoom(reqId, roomType, memberLimit, password, roleId);
}

int deleteRoom(unsigned* reqId, int64_t roomId) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->deleteRoom(reqId, roomId);
}

int leaveRoom(unsigned* reqId, int64_t roomId) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->leaveRoom(reqId, roomId);
}

int clearRoom(unsigned* reqId, int64_t roomId) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->clearRoom(reqId, roomId);
}

int getRoomMember(unsigned* reqId, int64_t roomId) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->getRoomMember(reqId, roomId);
}

int changeMemberAuth(unsigned* reqId, int64_t roomId, const char* userId, int type, unsigned auth) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->changeMemberAuth(reqId, roomId, userId, type, auth);
}

int joinRoom(unsigned* /*reqId*/, int64_t roomId, const char* password, int roleId) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->joinRoom(roomId, password, roleId);
}

int prepareClass(bool prepare) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  g_serviceManage->prepareMode = prepare;
  return prepare ? 1 : 0;
}

void setRoomStrictMode(int strict) {
  if (Initialized()) g_serviceManage->strictMode = strict != 0;
}

// ---- content ----

int addText(int x, int y, const char* text, const char* fontType, int fontSize, unsigned color, const char* drawId,
            int status) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->addText(static_cast<float>(x), static_cast<float>(y), text, fontType, fontSize, color, drawId,
                                status);
}

int addImage(int x, int y, int width, int height, const char* imagePath) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->addImage(x, y, width, height, imagePath);
}

int addImageBase64URL(int x, int y, int width, int height, const char* data, int length, int flag) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->addImageBase64URL(x, y, width, height, data, length, flag);
}

int openPrivateWhiteBoard() {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->OpenWhiteBoard();
}

int setLocalDocImagePath(const char* folder) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->setLocalDocImagePath(folder);
}

int tavlaSetSyncTimestamp(int64_t /*timestamp*/) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return 0;
}

int notifyLocalDocImageStatus(const char* docPath, int pageIndex, int status) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->notifyLocalDocImageStatus(docPath, pageIndex, status);
}

int sendGeneralMessage(const char* message, int length) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->sendGeneralMessage(message, length);
}

// ---- tools and documents ----

int setWhiteBoardScale(float scale) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->setWhiteBoardScale(scale);
}

int setDeleteModel() {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->SetDeleteModel();
}

int setMoveModel() {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->SetMoveModel();
}

int setFontTextModel() {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->setFontTextModel();
}

int setWhiteBoardIfScale(int allowed) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->SetWhiteBoardifScale(allowed);
}

int setThumb(float scale) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->setThumb(scale);
}

int shareDoc(unsigned* reqId, int64_t roomId, int docId, int pageIndex) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->shareDoc(reqId, roomId, docId, pageIndex);
}

int shareLocalDoc(unsigned* reqId, const char* docPath, int pageIndex, int pageNum, int docType, int* docIdOut) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->shareLocalDoc(reqId, docPath, pageIndex, pageNum, docType, docIdOut);
}

int removeDoc(unsigned* reqId, int64_t roomId, int docId) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->removeDoc(reqId, roomId, docId);
}

int removeWhiteBoardPage(unsigned* reqId, int pageIndex) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->removeWhiteBoardPage(reqId, pageIndex);
}

int insertWhiteBoardPage(unsigned* reqId, int pageIndex) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->insertWhiteBoardPage(reqId, pageIndex);
}

int setDocBackgroundColor(int64_t roomId, int r, int g, int b, int a) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->setDocBackgroundColor(roomId, r, g, b, a);
}

int setLineShape(int64_t roomId, int shape) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->setLineShape(roomId, shape);
}

int setLineColor(int64_t roomId, int r, int g, int b, int a) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->setLineColor(roomId, r, g, b, a);
}

int setLineWidth(int64_t roomId, int width) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->setLineWidth(roomId, width);
}

int setFillMode(int64_t roomId, int fill) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->setFillMode(roomId, fill);
}

int getEraser(int64_t roomId) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->getEraser(roomId);
}

int getPen(int64_t /*roomId*/, int /*reserved*/) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->getPen();
}

int getLaserPen() {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->getLaserPen();
}

// ---- pages and view ----

int currentPageDrawingClear(unsigned* reqId, int64_t roomId, const char* userId) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->currentPageDrawingClear(reqId, roomId, userId);
}

int gotoPage(unsigned* reqId, int64_t roomId, int pageIndex) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->gotoPage(reqId, roomId, pageIndex);
}

int gotoNextPage(unsigned* reqId) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->gotoNextPage(reqId);
}

int gotoPrevPage(unsigned* reqId) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->gotoPrevPage(reqId);
}

int drawUndo(unsigned* reqId, int selection) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->drawUndo(reqId, selection);
}

int drawRedo(unsigned* reqId) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->drawRedo(reqId);
}

int setZoomState(int state) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  if (state != 0 && state != 1) return tavla::kErrInvalidParam;
  return g_drawManager->setZoomState(state);
}

int scale(unsigned* reqId, int mode, int unused, float ratio, int px, int py) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_serviceManage->scale(reqId, mode, unused, ratio, px, py);
}

int setViewPort(int x, int y, int width, int height) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->setViewPort(x, y, width, height);
}

int move(int, int, int, int, int) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return 1;
}

int moveViewVertical(int scrollType, int distance) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->moveViewVertical(scrollType, distance);
}

int getViewPort(int* x, int* y, int* width, int* height) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  int32_t vx = 0, vy = 0, vw = 0, vh = 0;
  const int ret = g_drawManager->getViewPort(vx, vy, vw, vh);
  if (x != nullptr) *x = vx;
  if (y != nullptr) *y = vy;
  if (width != nullptr) *width = vw;
  if (height != nullptr) *height = vh;
  return ret;
}

int save(const char* path, int type, int pageIndex) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  DrawManager* mgr = g_drawManager;
  // A missing path stays missing: the engine refuses it through onSave.
  const bool named = path != nullptr;
  PostToRenderThread([mgr, named, file = Text(path), type, pageIndex] {
    mgr->save(named ? file.c_str() : nullptr, type, pageIndex);
  });
  return 0;
}

int tavlaScreenShot(unsigned* reqId, int pageIndex, int bitDepth) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  if (reqId == nullptr || (bitDepth != 24 && bitDepth != 32)) return tavla::kErrInvalidParam;
  const uint32_t id = static_cast<uint32_t>(g_serviceManage->getRequestID());
  *reqId = id;
  DrawManager* mgr = g_drawManager;
  PostToRenderThread([mgr, id, pageIndex, bitDepth] { mgr->screenShot(id, pageIndex, bitDepth); });
  return 0;
}

// ---- rendering and input ----

HWND TavlaCreateWindow(int, int a, int b) {
  if (!Initialized()) return nullptr;
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(g_drawManager->CreateWindows(a, b)));
}

void tavlaGLUnInit() {
  if (!Initialized()) return;
  TAVLA_LOG(kLogInfo, "tavlaGLUnInit");
  g_drawManager->tavlaGLUnInit();
}

void tavlaGLOnResize(int width, int height) {
  if (Initialized()) g_drawManager->tavlaGLOnResize(width, height);
}

void tavlaSetCanvas(bool canvas) {
  if (Initialized()) DrawManager::setCanvas(canvas);
}

void Draw() {
  if (Initialized()) g_drawManager->NotifyPaintMessage();
}

void handleActionDown(float x, float y) {
  if (Initialized()) g_drawManager->handleActionDown(x, y);
}

void handleActionMove(float x, float y) {
  if (Initialized()) g_drawManager->handleActionMove(x, y);
}

void handleActionUP(float x, float y) {
  if (Initialized()) g_drawManager->handleActionUP(x, y);
}

int loadPageImageToWindow(int64_t roomId, int docId, int pageIndex) {
  if (!Initialized()) return tavla::kErrNotInitialized;
  return g_drawManager->loadPageImageToWindow(roomId, docId, pageIndex);
}

void setWBViewClearcolor(int clear) {
  if (Initialized()) g_drawManager->setWBViewClearcolor(clear != 0);
}

void tavlaSetIntervalInfo(int localInterval, int sendInterval) {
  if (Initialized()) g_drawManager->setIntervalInfo(localInterval, sendInterval);
}

namespace tavla {

bool SdkInitialized() { return Initialized(); }

}  // namespace tavla
