#pragma once
// The page-drawn documents: the room's current document, the page images
// still being fetched, and the page's background ("onChangePdf") chosen
// from them. The library's document notices, the join answer and the course
// manager call in on their own threads; every read or write of the state is
// under one recursive document lock, so callers that hold it (the join
// answer, page turns, image reports) and those that do not (the course
// manager, image moves) share one entry.

#include <cstdint>
#include <string>

namespace client {
namespace tavla {

// A page image asked for and not there yet; one per document.
struct PdfPageTask {
  int docId = 0;
  int page = 0;
  float fromY = 0.0f;
  std::string fileName;
};

// The page's background for a document page: the blank board (document 0),
// a local page image (documents above 1000, fetched first when missing) or
// none; sent as "onChangePdf".
void SetBoardBackground(int id, const char* name, int page, float fromY);
// A page image arrived in the course folder: its waiting task is answered.
void NotifyLocalDocImageStatusCanvas(const char* name, int page);
void ResetPdfState();
// The document and page of a join answer.
void OnJoinRoomFodDoc(const char* json);

// Library slots.
void onShareDocNotify(int64_t roomId, int docId, int page, int pageCount, const char* json);
void onGotoPageNotify(const char* userId, int64_t roomId, int docId, int page, int pageCount, const char* json);
void onDocImageMoveNotify(const char* json);
void onNeedInitialize();

// The document state, for tests.
struct PdfState {
  int docId = 0;
  int page = 0;
  std::string file;
  size_t pending = 0;
};
PdfState PdfStateForTesting();

}  // namespace tavla
}  // namespace client
