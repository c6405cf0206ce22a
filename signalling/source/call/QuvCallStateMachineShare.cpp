// Screen and window sharing devices.
#include "call/QuvCallStateMachine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "QuvMedia.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceMask.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachineInternal.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
using namespace callsm;  // NOLINT

int QuvCallStateMachine::setLocalShareDevice(const char* callid, bool on) {
  local_share_ = on;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindOrCurrentLocked(callid);
  if (s == nullptr) return Empty(callid) ? 0 : ERR_CALL_BAD_ARGUMENT;
  if (s->videoChannel < 0) return ERR_CALL_NO_SHARE_CHANNEL;
  return on ? 0 : QuvMedia_stop_desktop_capture(share_id_);
}

int QuvCallStateMachine::getLocalShareDevice(bool* on) {
  if (on == nullptr) return ERR_CALL_BAD_ARGUMENT;
  *on = local_share_;
  return 0;
}

int QuvCallStateMachine::getShareScreenInfo(ScreenInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetShareScreenInfoImpl(out);
}

int QuvCallStateMachine::GetShareScreenInfoImpl(ScreenInfo** out) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  screens_.clear();
  int* list = nullptr;
  const int count = QuvMedia_get_screen_list(share_id_, &list);
  if (count > 0) {
    for (int i = 0; i < count; ++i) screens_.push_back({static_cast<int64_t>(list[i])});
    if (out != nullptr) *out = screens_.data();
  }
  int width = 0, height = 0;
  if (QuvMedia_get_desktop_capture_size(share_id_, &width, &height) != 0) {
    width = 640;
    height = 480;
  }
  setLevelIdc(width, height, static_cast<float>(share_fps_), 0);  // atomics only
  return count;
}

int QuvCallStateMachine::getShareWindowInfo(WindowInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetShareWindowInfoImpl(out);
}

int QuvCallStateMachine::GetShareWindowInfoImpl(WindowInfo** out) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  windows_.clear();
  QuvMediaWindowEntry* list = nullptr;
  const int count = QuvMedia_get_window_list(share_id_, &list);
  if (count > 0) {
    windows_.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      std::memset(&windows_[i], 0, sizeof(WindowInfo));
      windows_[i].id = static_cast<int64_t>(list[i].id);
      std::memcpy(windows_[i].title, list[i].title, sizeof(list[i].title));
    }
    if (out != nullptr) *out = windows_.data();
  }
  return count;
}

int QuvCallStateMachine::getShareDeviceInfo(ShareDeviceInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetShareDeviceInfoImpl(out);
}

int QuvCallStateMachine::GetShareDeviceInfoImpl(ShareDeviceInfo** out) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  share_devices_.clear();
  int* screens = nullptr;
  QuvMediaWindowEntry* windows = nullptr;
  int screen_count = QuvMedia_get_screen_list(share_id_, &screens);
  int window_count = QuvMedia_get_window_list(share_id_, &windows);
  if (screen_count < 0) screen_count = 0;
  if (window_count < 0) window_count = 0;
  const int total = screen_count + window_count;
  if (total <= 0) return 0;
  share_devices_.resize(static_cast<size_t>(total));
  for (int i = 0; i < screen_count; ++i) {
    ShareDeviceInfo& d = share_devices_[i];
    std::memset(&d, 0, sizeof(d));
    d.id = screens[i];
    d.type = 0;
    std::snprintf(d.name, sizeof(d.name), "desktop %lld", static_cast<long long>(d.id));
  }
  for (int i = 0; i < window_count; ++i) {
    ShareDeviceInfo& d = share_devices_[screen_count + i];
    std::memset(&d, 0, sizeof(d));
    d.id = windows[i].id;
    d.type = 1;
    std::memcpy(d.name, windows[i].title, sizeof(windows[i].title));
  }
  if (out != nullptr) *out = share_devices_.data();
  return total;
}

int QuvCallStateMachine::getShareDeviceSize(int type, int64_t id, int* width, int* height) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (type == 1) {
    QuvMedia_select_window(share_id_, static_cast<int>(id));
  } else {
    QuvMedia_select_screen(share_id_, static_cast<int>(id));
  }
  return QuvMedia_get_desktop_capture_size(share_id_, width, height);
}

int QuvCallStateMachine::setShareDeviceCodecDivision(int divisor) {
  if (divisor <= 0) return ERR_CALL_BAD_ARGUMENT;
  share_division_ = divisor;
  return 0;
}

int QuvCallStateMachine::setShareScaleMode(int mode, int width, int height) {
  if (mode == 1) {
    share_fixed_size_ = true;
    if (width > 0 && height > 0) {
      share_width_ = width;
      share_height_ = height;
    }
  } else {
    share_fixed_size_ = false;
  }
  return 0;
}

int QuvCallStateMachine::selectShareDevice(int type, int64_t id, int max_fps, float scale) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const bool selected = type == 1 ? QuvMedia_select_window(share_id_, static_cast<int>(id))
                                  : QuvMedia_select_screen(share_id_, static_cast<int>(id));
  const int ret = selected ? 0 : -1;
  share_type_ = type;
  if (max_fps >= 1 && max_fps <= 30) share_fps_ = max_fps;
  if (scale > 0) share_scale_ = scale;
  return ret;
}

int QuvCallStateMachine::setCaptureSource(int mode, const char* file) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  capture_source_file_ = SafeCString(file);
  capture_source_mode_ = mode;
  return 0;
}

}  // namespace vantor
