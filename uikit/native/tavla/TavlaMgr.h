#pragma once
// The kit's one owner of the whiteboard library: sets it up, joins and
// leaves the whiteboard room with the H5 whiteboard, keeps the off-screen
// view's size, maps the page's tools, colours, text, scrolling and saving
// onto library calls, and feeds pointer actions to the library from a
// worker thread.

#include <log4cplus/logger.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "helper/CEventBuffer.h"

// The H5 side that the course share reaches through this header.
#include "native/h5course/CTransferMgr.h"
#include "native/h5course/H5TavlaMgr.h"
// The document backgrounds the course share sets.
#include "native/tavla/TavlaPdfCallBack.h"

namespace client {

class TavlaMgr {
 public:
  // One pointer action in view pixels; an empty pointer stops the worker.
  struct ACTION {
    int32_t type = 0;  // 0 down, 1 up, 2 move
    int32_t x = 0;
    int32_t y = 0;
  };

  static TavlaMgr* GetInstance();

  int Initialize();
  int SetUserID(const char* userId);
  int JoinRoom(int64_t roomId);
  // True when the library accepted the leave; its end arrives as the
  // room-left callback.
  bool LeaveRoom();
  int ScrollActive(int type, double distance, float scale);
  void PushMouseAction(int type, int x, int y);
  void CanvasOperation(const char* command);
  // The library's lesson-preparation mode.
  int PrepareClass(bool on);
  // kind 0 whiteboard or slides, 1 PDF.
  int ShowDoc(const char* doc, int pageCount, int kind, int page);
  int GotoPage(int page);
  int AddText(const char* json, float scale, int scrollStart);
  int SaveBlackBoard(const char* path);
  int SetTextModel(int unused);
  void OnDidchangeView(int width, int height);
  void OnSelectPaintMode(int mode, int width, bool keepWidth);
  void SetPaintColor(const char* color);
  // The library's answer to the join; the off-screen binding's result.
  int OnJoinRoom(const char* json, int code);

  int64_t GetRoomId() const { return roomId_.load(); }
  int GetViewWidth();
  int GetViewHeight();
  int GetPaintMode();
  bool IsWorkerRunning();

  // Tests: the pause between a page wait and the call (5 ms).
  static void SetGotoPageDelayForTesting(int ms);
  // Tests: back to the manager of a process that never joined (no join
  // mark, the default view size). Only while no worker runs.
  void ResetForTesting();

 private:
  TavlaMgr();
  ~TavlaMgr();
  void ResetPaintSettings();
  void ActionLoop();
  void DoMouseAction(const ACTION& action);
  // The user id as the H5 side takes it.
  static int UserIdNumber();

  helper::CEventBuffer<std::shared_ptr<ACTION>> actions_;
  std::mutex worker_lock_;  // start and stop of the worker
  std::thread worker_;
  log4cplus::Logger logger_;
  // The view mutex: the join mark, the view size and the paint settings.
  std::mutex view_lock_;
  int fluorescentWidth_ = 0;
  int penWidth_ = 0;
  int shapeWidth_ = 0;
  uint32_t paintColor_ = 0;
  int paintMode_ = 0;
  bool joined_ = false;
  int viewWidth_ = 960;
  int viewHeight_ = 720;
  std::atomic<int64_t> roomId_{-1};
};

namespace tavla {

// The page's colour text as hexadecimal digits; a character that is no
// digit counts as -1 and sets every higher bit.
uint32_t ParseHexColor(const char* text);

// The whiteboard library's notifyLocalDocImageStatus, as the kit reaches it.
void NotifyLocalDocImageStatus(const char* path, int page, int status);

}  // namespace tavla
}  // namespace client
