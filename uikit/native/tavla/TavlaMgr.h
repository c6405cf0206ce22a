#pragma once
// The whiteboard managers as the course share calls them, in their least
// form: each call is recorded (one line per call) for the course tests;
// the whiteboard managers' own work replaces the bodies.

#include <cstdint>
#include <string>
#include <vector>

// The H5 side that the course share reaches through this header.
#include "native/h5course/CTransferMgr.h"
#include "native/h5course/H5TavlaMgr.h"

namespace client {
// The whiteboard document manager as the course share calls it.
class TavlaMgr {
 public:
  static TavlaMgr* GetInstance();
  // kind 0 whiteboard or slides, 1 PDF.
  void ShowDoc(const char* doc, int pageCount, int kind, int page);
  void GotoPage(int page);
  // The whiteboard library's lesson-preparation mode; its code is ignored.
  int PrepareClass(bool on);
  // True when a leave of the current room was started; its end arrives as
  // the room-left callback.
  bool LeaveRoom();
};

namespace tavla {

void SetBoardBackground(int id, const char* name, int page, float style);
void NotifyLocalDocImageStatusCanvas(const char* path, int page);
// The whiteboard library's notifyLocalDocImageStatus, as the kit reaches it.
void NotifyLocalDocImageStatus(const char* path, int page, int status);

// Calls so far ("SetBoardBackground 999  0 0"), for tests.
std::vector<std::string> Calls();
void ClearCalls();
void Note(const std::string& line);

}  // namespace tavla
}  // namespace client
