// Flat whiteboard functions. The whiteboard is served by the whiteboard SDK;
// here they only check the core and log. The serial pointer is only read.
#include <cstdint>

#include "QorClient/FlatCallShape.h"

using vantor::flatcall::ClientNo;
using vantor::flatcall::Text;

// The result is a constant: the same literal 0 is logged as ret and returned. Past the core check,
// a 0 tells the caller nothing about whether sharing began.
int startWhiteboardSharing(uint32_t* clientno, const char* confId, const char* wbInfo) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,clientno=%u,confId=%s,wbInfo=%s \n", 0, ClientNo(clientno), Text(confId), Text(wbInfo));
  return 0;
}

int stopWhiteboardSharing(uint32_t* clientno, const char* confId, const char* wbInfo) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,clientno=%u,confId=%s,wbInfo=%s \n", 0, ClientNo(clientno), Text(confId), Text(wbInfo));
  return 0;
}

// Unlike the other functions here, this one writes no trace line. The path is neither kept nor
// logged, so a later call can't depend on it.
int setWhiteboardDataPath(const char* dataPath) {
  QOR_FLAT_CORE(core);
  (void)dataPath;
  return 0;
}

int conferenceOpenWhiteboard(uint32_t* clientno, const char* confId) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,clientno=%u,confId=%s\n", 0, ClientNo(clientno), Text(confId));
  return 0;
}

int conferenceCloseWhiteboard(uint32_t* clientno, const char* confId) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,clientno=%u,confId=%s\n", 0, ClientNo(clientno), Text(confId));
  return 0;
}

int autoShareWhiteboardDoc(uint32_t* clientno, const char* fileName, int fileType, const char* uuid,
                           const char* extOpts) {
  QOR_FLAT_CORE(core);
  // The values must keep the order and types of the format: fileType goes in as a plain int
  // between two texts, which pass through Text.
  QUV_LOG_INFO("ret=%d,clientno=%u,fileName=%s,fileType=%d,uuid=%s,extOpts=%s\n", 0, ClientNo(clientno),
               Text(fileName), fileType, Text(uuid), Text(extOpts));
  return 0;
}

int setWhiteboardDocBackgroundColor(int R, int G, int B, int ALPHA) {
  QOR_FLAT_CORE(core);
  // Colour parts are logged as received, with no range check: R=300 is printed as 300 and the call
  // still returns 0.
  QUV_LOG_INFO("ret=%d,R=%d,G=%d,B=%d,ALPHA=%d\n", 0, R, G, B, ALPHA);
  return 0;
}

int switchWhiteboardOrDoc(uint32_t* clientno, int docId) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,clientno=%u,docId=%d\n", 0, ClientNo(clientno), docId);
  return 0;
}

int clearWhiteboardCurrentPage(uint32_t* clientno, const char* userId) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,clientno=%u,userId=%s\n", 0, ClientNo(clientno), Text(userId));
  return 0;
}

// No page count or current page is held here, so the index is not compared with anything; -1 is
// logged as -1 and gives 0.
int gotoWhiteboardPage(uint32_t* clientno, int dstPageIndex) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,clientno=%u,dstPageIndex=%d\n", 0, ClientNo(clientno), dstPageIndex);
  return 0;
}

int gotoWhiteboardNextPage(uint32_t* clientno) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,clientno=%u\n", 0, ClientNo(clientno));
  return 0;
}

int gotoWhiteboardPrevPage(uint32_t* clientno) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,clientno=%u\n", 0, ClientNo(clientno));
  return 0;
}

// Undo takes a type and redo does not, so the two trace lines differ in their fields.
int drawUndoWhiteboard(uint32_t* clientno, int type) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,clientno=%u,type=%d\n", 0, ClientNo(clientno), type);
  return 0;
}

int drawRedoWhiteboard(uint32_t* clientno) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,clientno=%u\n", 0, ClientNo(clientno));
  return 0;
}

int setWhiteboardLineShape(int shape) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,shape=%d\n", 0, shape);
  return 0;
}

int setWhiteboardLineColor(int R, int G, int B, int ALPHA) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,R=%d,G=%d,B=%d,ALPHA=%d\n", 0, R, G, B, ALPHA);
  return 0;
}

int setWhiteboardLineWidth(int size) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,size=%d\n", 0, size);
  return 0;
}

// The returned 0 is a status like everywhere else here, not an eraser handle or size.
int getWhiteboardEraser() {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d\n", 0);
  return 0;
}

int getWhiteboardPen(int penType) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,penType=%d\n", 0, penType);
  return 0;
}

int setWhiteboardZoomState(int mode) {
  QOR_FLAT_CORE(core);
  QUV_LOG_INFO("ret=%d,mode=%d\n", 0, mode);
  return 0;
}

int scaleWhiteboard(int mode, float ratio, int pX, int pY) {
  QOR_FLAT_CORE(core);
  // A float passed through variable arguments becomes a double anyway; the cast makes that visible
  // and matches %f, so 1.5 prints as 1.500000.
  QUV_LOG_INFO("ret=%d,mode=%d,ratio=%f,pX=%d,pY=%d\n", 0, mode, static_cast<double>(ratio), pX, pY);
  return 0;
}

int bindWhiteboardWindows(void* handle, int x, int y, int width, int height) {
  QOR_FLAT_CORE(core);
  // The handle is printed as an address and is neither dereferenced nor stored, so this call puts
  // no demand on the window's lifetime.
  QUV_LOG_INFO("ret=%d,handle=%p,x=%d,y=%d,width=%d,height=%d\n", 0, handle, x, y, width, height);
  return 0;
}

int handleWhiteboardWindowsProc(void* hWnd, uint32_t uMsg, uint32_t wParam, uint32_t lParam) {
  QOR_FLAT_CORE(core);
  // Both parameters are unsigned 32-bit values here, so an lParam passed as -1 is printed as
  // 4294967295. The 0 returned does not depend on uMsg.
  QUV_LOG_INFO("ret=%d,hWnd=%p,uMsg=%u,wParam=%u,lParam=%u\n", 0, hWnd, uMsg, wParam, lParam);
  return 0;
}
