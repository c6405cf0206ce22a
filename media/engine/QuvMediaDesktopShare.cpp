// Desktop share over the video engine's ViEDesktopShare: screen and window
// capturers, their lists and selection, and the share connection record of
// the hardware box link. The screen and window arrays are the engine's
// process-wide slots, replaced by the next list call.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QuvMediaEngine.h"
#include "QuvMediaExport.h"
#include "StatsCollector.h"

using namespace quvmedia;
using vantor_rtc::ViEDesktopShare;

namespace {

// A bool export's engine and interface checks; null after the failure
// line when either is missing.
ViEDesktopShare* ShareFor(const char* fn, int line) {
  if (!VideoReady(fn, line)) return nullptr;
  ViEDesktopShare* share = ViEDesktopShare::GetInterface(Vie());
  if (share == nullptr) MissingPartLine(fn, line, "ViEDesktopShare", false);
  return share;
}

}  // namespace

extern "C" {

int QuvMedia_allocate_desktopShare_capture(int* capture_id, int type) {
  QM_BEGIN("type:%d", type);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  if (capture_id == nullptr) return End(QM_AT, -1);
  return Call<ViEDesktopShare>(QM_AT, Vie(), "allocate desktop share capture", [&](ViEDesktopShare* s) {
    const int ret = s->AllocateDesktopShareCapturer(*capture_id, type);
    if (ret == 0) {
      InfoLine("%s:%d AllocateDesktopShareCapturer desktop_captureid:%d", QM_AT, *capture_id);
      if (StatsCollector* stats = State().stats.load()) stats->SetCaptureId(*capture_id, false);
    }
    return ret;
  });
}

int QuvMedia_release_desktop_capture(int capture_id) {
  QM_BEGIN("capture id:%d", capture_id);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEDesktopShare>(
      QM_AT, Vie(), "release desktop capture",
      [&](ViEDesktopShare* s) {
        s->StopDesktopShareCapture(capture_id);
        s->ReleaseDesktopShareCapturer(capture_id);
        return 0;
      },
      Result::kZeroAnyway);
}

int QuvMedia_connect_desktop_captureDevice(int capture_id, int video_channel) {
  QM_BEGIN("capture id:%d, channel:%d", capture_id, video_channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEDesktopShare>(QM_AT, Vie(), "connect desktop capture device", [&](ViEDesktopShare* s) {
    return s->ConnectDesktopCaptureDevice(capture_id, video_channel);
  });
}

int QuvMedia_disconnect_desktop_captureDevice(int video_channel) {
  QM_BEGIN("channel:%d", video_channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEDesktopShare>(QM_AT, Vie(), "disconnect desktop capture device", [&](ViEDesktopShare* s) {
    return s->DisConnectDesktopCaptureDevice(video_channel);
  });
}

int QuvMedia_get_desktop_capture_size(int capture_id, int* width, int* height) {
  QM_BEGIN("capture id:%d", capture_id);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEDesktopShare>(QM_AT, Vie(), "get desktop capture size", [&](ViEDesktopShare* s) {
    int w = 0, h = 0;
    if (width == nullptr || height == nullptr || !s->GetDesktopShareCaptureRect(capture_id, w, h)) {
      return kQuvMediaNoPart;
    }
    *width = w;
    *height = h;
    return 0;
  });
}

int QuvMedia_get_screen_list(int capture_id, int** list) {
  QM_BEGIN("capture id:%d", capture_id);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  if (list == nullptr) {
    ErrorLine("%s:%d screenList is NULL.", QM_AT);
    return End(QM_AT, -1);
  }
  Part<ViEDesktopShare> share(Vie());
  if (!share) {
    MissingPartLine(QM_AT, "ViEDesktopShare", false);
    return End(QM_AT, -1);
  }
  EngineState& s = State();
  std::free(s.screenList);
  s.screenList = nullptr;
  std::vector<int> ids;
  if (!share->GetScreenList(capture_id, ids)) ErrorLine("%s:%d failed to get screen list", QM_AT);
  // One element at least, so that an empty list is still an array.
  s.screenList = static_cast<int*>(std::calloc(ids.empty() ? 1 : ids.size(), sizeof(int)));
  if (s.screenList == nullptr) return End(QM_AT, -1);
  if (!ids.empty()) std::memcpy(s.screenList, ids.data(), ids.size() * sizeof(int));
  *list = s.screenList;
  return End(QM_AT, static_cast<int>(ids.size()));
}

int QuvMedia_get_window_list(int capture_id, QuvMediaWindowEntry** list) {
  QM_BEGIN("capture id:%d", capture_id);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  if (list == nullptr) {
    ErrorLine("%s:%d windowList is NULL.", QM_AT);
    return End(QM_AT, -1);
  }
  Part<ViEDesktopShare> share(Vie());
  if (!share) {
    MissingPartLine(QM_AT, "ViEDesktopShare", false);
    return End(QM_AT, -1);
  }
  EngineState& s = State();
  std::free(s.windowList);
  s.windowList = nullptr;
  std::vector<vantor_rtc::DesktopWindowEntry> windows;
  if (!share->GetWindowList(capture_id, windows)) ErrorLine("%s:%d failed to get window list", QM_AT);
  s.windowList = static_cast<QuvMediaWindowEntry*>(
      std::calloc(windows.empty() ? 1 : windows.size(), sizeof(QuvMediaWindowEntry)));
  if (s.windowList == nullptr) return End(QM_AT, -1);
  for (size_t i = 0; i < windows.size(); ++i) {
    s.windowList[i].id = windows[i].id;
    const std::string& title = windows[i].title;
    const size_t n = title.size() < sizeof(s.windowList[i].title) ? title.size() : sizeof(s.windowList[i].title) - 1;
    std::memcpy(s.windowList[i].title, title.data(), n);  // calloc left the NUL
  }
  *list = s.windowList;
  return End(QM_AT, static_cast<int>(windows.size()));
}

bool QuvMedia_select_screen(int capture_id, int screen_id) {
  QM_BEGIN("capture id:%d, screen:%d", capture_id, screen_id);
  ViEDesktopShare* share = ShareFor(QM_AT);
  const bool ok = share != nullptr && share->SelectScreen(capture_id, screen_id);
  if (share != nullptr) share->Release();
  if (!ok) ErrorLine("%s:%d failed to select screen", QM_AT);
  End(QM_AT, ok ? 1 : 0);
  return ok;
}

bool QuvMedia_select_window(int capture_id, int window_id) {
  QM_BEGIN("capture id:%d, window:%d", capture_id, window_id);
  ViEDesktopShare* share = ShareFor(QM_AT);
  const bool ok = share != nullptr && share->SelectWindow(capture_id, window_id);
  if (share != nullptr) share->Release();
  if (!ok) ErrorLine("%s:%d failed to select window", QM_AT);
  End(QM_AT, ok ? 1 : 0);
  return ok;
}

int QuvMedia_set_screen_share_activity(int capture_id, int activity) {
  QM_BEGIN("capture id:%d, activity:%d", capture_id, activity);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEDesktopShare>(QM_AT, Vie(), "set screen share activity", [&](ViEDesktopShare* s) {
    return s->SetScreenShareActivity(capture_id, activity);
  });
}

int QuvMedia_start_desktop_capture(int capture_id, int max_frame_rate) {
  QM_BEGIN("capture id:%d, fps:%d", capture_id, max_frame_rate);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEDesktopShare>(QM_AT, Vie(), "start desktop capture", [&](ViEDesktopShare* s) {
    return s->StartDesktopShareCapture(capture_id, max_frame_rate);
  });
}

int QuvMedia_stop_desktop_capture(int capture_id) {
  QM_BEGIN("capture id:%d", capture_id);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEDesktopShare>(QM_AT, Vie(), "stop desktop capture", [&](ViEDesktopShare* s) {
    return s->StopDesktopShareCapture(capture_id);
  });
}

int QuvMedia_GetShareWindows() {
  QM_BEGIN("");
  return End(QM_AT, 0);
}

int QuvMedia_SelectShareWindow(void* handle, int type, int window_id) {
  QM_BEGIN("handle:%p, type:%d, window:%d", handle, type, window_id);
  return End(QM_AT, 0);
}

bool QuvMedia_StartDesktopShareConnect(ShareConnectRecord* record) {
  QM_BEGIN("record:%p", static_cast<void*>(record));
  End(QM_AT, 1);
  return true;
}

bool QuvMedia_StopDesktopShareConnect(ShareConnectRecord* record) {
  QM_BEGIN("record:%p", static_cast<void*>(record));
  if (record == nullptr || (record->videoChannel < 0 && record->captureId < 0)) {
    End(QM_AT, 0);
    return false;
  }
  if (record->captureId > 0) {
    QuvMedia_stop_desktop_capture(record->captureId);
    QuvMedia_stop_render(record->videoChannel, record->captureId);
    QuvMedia_release_desktop_capture(record->captureId);
  }
  if (record->videoChannel >= 0) {
    QuvMedia_video_stop_receive(record->videoChannel);
    QuvMedia_video_stop_send(record->videoChannel);
    QuvMedia_delete_channel(&record->videoChannel, true);
  }
  End(QM_AT, 1);
  return true;
}

}  // extern "C"
