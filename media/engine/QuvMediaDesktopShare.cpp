// Desktop share, in its least form over the virtual screens and windows.
// The screen and window arrays are the engine's process-wide slots.
#include <cstdlib>
#include <cstring>

#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"

using namespace quvmedia;

extern "C" {

int QuvMedia_allocate_desktopShare_capture(int* capture_id, int type) {
  QM_VIDEO_EXPORT("type:%d", type);
  if (capture_id == nullptr) QM_RETURN(-1);
  const int id = e.nextId++;
  e.shares[id] = -1;
  *capture_id = id;
  QM_RETURN(0);
}

int QuvMedia_release_desktop_capture(int capture_id) {
  QM_BEGIN("capture id:%d", capture_id);
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  e.shares.erase(capture_id);
  QM_RETURN(0);
}

int QuvMedia_get_desktop_capture_size(int capture_id, int* width, int* height) {
  QM_VIDEO_EXPORT("capture id:%d", capture_id);
  const devices::Screens screens = devices::ScreenTable();
  auto it = e.shares.find(capture_id);
  if (it == e.shares.end() || it->second < 0 || width == nullptr || height == nullptr || screens.width <= 0) {
    QM_RETURN(kQuvMediaNoPart);
  }
  *width = screens.width;
  *height = screens.height;
  QM_RETURN(0);
}

int QuvMedia_get_screen_list(int capture_id, int** list) {
  QM_VIDEO_EXPORT("capture id:%d", capture_id);
  if (list == nullptr || e.shares.count(capture_id) == 0) QM_RETURN(-1);
  const std::vector<int32_t> ids = devices::ScreenTable().ids;
  EngineState& s = State();
  std::free(s.screenList);
  s.screenList = nullptr;
  if (!ids.empty()) {
    s.screenList = static_cast<int*>(std::malloc(ids.size() * sizeof(int)));
    if (s.screenList == nullptr) QM_RETURN(-1);
    std::memcpy(s.screenList, ids.data(), ids.size() * sizeof(int));
  }
  *list = s.screenList;
  QM_RETURN(static_cast<int>(ids.size()));
}

int QuvMedia_get_window_list(int capture_id, QuvMediaWindowEntry** list) {
  QM_VIDEO_EXPORT("capture id:%d", capture_id);
  if (list == nullptr || e.shares.count(capture_id) == 0) QM_RETURN(-1);
  const std::vector<devices::Window> windows = devices::Windows();
  EngineState& s = State();
  std::free(s.windowList);
  s.windowList = nullptr;
  if (!windows.empty()) {
    s.windowList = static_cast<QuvMediaWindowEntry*>(std::calloc(windows.size(), sizeof(QuvMediaWindowEntry)));
    if (s.windowList == nullptr) QM_RETURN(-1);
    for (size_t i = 0; i < windows.size(); ++i) {
      s.windowList[i].id = windows[i].id;
      // A byte field, not a C text: a 32-byte title keeps no NUL.
      const std::string& title = windows[i].title;
      std::memcpy(s.windowList[i].title, title.data(), title.size() < 32 ? title.size() : 32);
    }
  }
  *list = s.windowList;
  QM_RETURN(static_cast<int>(windows.size()));
}

bool QuvMedia_select_screen(int capture_id, int screen_id) {
  QM_BEGIN("capture id:%d, screen:%d", capture_id, screen_id);
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  auto it = e.shares.find(capture_id);
  if (Vie() == nullptr || it == e.shares.end()) return false;
  for (int32_t s : devices::ScreenTable().ids) {
    if (s == screen_id) {
      it->second = 0;
      return true;
    }
  }
  return false;
}

bool QuvMedia_select_window(int capture_id, int window_id) {
  QM_BEGIN("capture id:%d, window:%d", capture_id, window_id);
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  auto it = e.shares.find(capture_id);
  if (Vie() == nullptr || it == e.shares.end()) return false;
  for (const auto& w : devices::Windows()) {
    if (w.id == window_id) {
      it->second = 1;
      return true;
    }
  }
  return false;
}

int QuvMedia_stop_desktop_capture(int capture_id) {
  QM_BEGIN("capture id:%d", capture_id);
  QM_RETURN(0);
}

bool QuvMedia_StartDesktopShareConnect(ShareConnectRecord* record) {
  QM_BEGIN("record:%p", static_cast<void*>(record));
  QM_RETURN(true);
}

bool QuvMedia_StopDesktopShareConnect(ShareConnectRecord* record) {
  QM_BEGIN("record:%p", static_cast<void*>(record));
  if (record == nullptr || (record->videoChannel < 0 && record->captureId < 0)) QM_RETURN(false);
  if (record->captureId > 0) {
    QuvMedia_stop_desktop_capture(record->captureId);
    QuvMedia_stop_render(record->videoChannel, record->captureId);
    QuvMedia_release_desktop_capture(record->captureId);
  }
  if (record->videoChannel >= 0) {
    int channel = record->videoChannel;
    QuvMedia_delete_channel(&channel, true);
  }
  QM_RETURN(true);
}

}  // extern "C"
