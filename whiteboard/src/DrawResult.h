// Result codes of the drawing engine; 0 is success unless an operation says
// otherwise.
#pragma once

namespace tavla {

constexpr int kDrawOk = 0;
constexpr int kErrSurfaceAlloc = 368101;     // surface record or renderer data not allocated
constexpr int kErrNotInitialized = 368102;   // library not initialised
constexpr int kErrInvalidParam = 368113;     // bad argument
constexpr int kErrRendererInit = 368114;     // renderer failed after the context was made
constexpr int kErrGLNotReady = 368115;       // GL not up, page missing or texture load failed
constexpr int kErrRoomNotFound = 368118;
constexpr int kErrDocNotFound = 368119;
constexpr int kErrNoCurrentPage = 368120;    // also: page of a received undo/redo missing
constexpr int kErrPageOutOfRange = 368121;   // also: a peer's page count beyond kMaxDocPages
constexpr int kErrBadShapeType = 368122;
constexpr int kErrClearPageMissing = 368123; // page of a received delete or clear missing
constexpr int kErrEraserActive = 368124;
constexpr int kErrNothingToUndo = 368126;
constexpr int kErrCannotRedo = 368127;
constexpr int kErrNotInRoom = 368132;
constexpr int kErrGLTooOld = 368133;
constexpr int kErrGLLoader = 368134;
// A synchronous render call whose work did not finish within its wait.
constexpr int kErrTimeOut = 368501;

}  // namespace tavla
