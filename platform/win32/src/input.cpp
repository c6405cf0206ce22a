#include "win32/input.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

struct InputState {
  std::mutex lock;
  bool touchPresent = true;
  bool touchRegisters = true;
  bool closeFails = false;
  LPARAM extraInfo = 0;
  std::set<HWND> touchWindows;
  std::map<HTOUCHINPUT, std::vector<TOUCHINPUT>> touchInputs;
  std::uintptr_t nextTouchHandle = 0x7000;
  std::map<HWND, int> leaveRequests;  // asked for and not yet delivered
  std::map<HWND, int> leaveAsked;     // ever asked
  std::set<HWND> invalid;
  std::map<HWND, int> validations;
};

InputState& State() {
  static InputState* state = new InputState();
  return *state;
}

}  // namespace

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT) || !IsWindow(track->hwndTrack)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  if (track->dwFlags & TME_LEAVE) {
    s.leaveRequests[track->hwndTrack] = 1;
    ++s.leaveAsked[track->hwndTrack];
  }
  return TRUE;
}

BOOL RegisterTouchWindow(HWND window, ULONG) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.touchPresent || !s.touchRegisters || !IsWindow(window)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  s.touchWindows.insert(window);
  return TRUE;
}

BOOL UnregisterTouchWindow(HWND window) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.touchWindows.erase(window) != 0 ? TRUE : FALSE;
}

LPARAM GetMessageExtraInfo() {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.extraInfo;
}

BOOL GetTouchInputInfo(HTOUCHINPUT input, UINT count, TOUCHINPUT* points, int size) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  const auto it = s.touchInputs.find(input);
  if (it == s.touchInputs.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (points == nullptr || count == 0 || size != static_cast<int>(sizeof(TOUCHINPUT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (UINT i = 0; i < count && i < it->second.size(); ++i) points[i] = it->second[i];
  return TRUE;
}

BOOL CloseTouchInputHandle(HTOUCHINPUT input) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.closeFails || s.touchInputs.erase(input) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  if (!IsWindow(window)) return FALSE;
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.invalid.insert(window);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
  if (!IsWindow(window)) return FALSE;
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.invalid.erase(window);
  ++s.validations[window];
  return TRUE;
}

namespace qor::win32 {

void* GetUser32ProcAddress(const char* name) {
  if (name == nullptr) return nullptr;
  static const struct {
    const char* name;
    void* address;
    bool touch;
  } kFunctions[] = {
      {"RegisterTouchWindow", reinterpret_cast<void*>(&::RegisterTouchWindow), true},
      {"UnregisterTouchWindow", reinterpret_cast<void*>(&::UnregisterTouchWindow), true},
      {"GetMessageExtraInfo", reinterpret_cast<void*>(&::GetMessageExtraInfo), true},
      {"GetTouchInputInfo", reinterpret_cast<void*>(&::GetTouchInputInfo), true},
      {"CloseTouchInputHandle", reinterpret_cast<void*>(&::CloseTouchInputHandle), true},
      {"TrackMouseEvent", reinterpret_cast<void*>(&::TrackMouseEvent), false},
  };
  bool present;
  {
    auto& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    present = s.touchPresent;
  }
  for (const auto& f : kFunctions)
    if (std::strcmp(f.name, name) == 0) return f.touch && !present ? nullptr : f.address;
  return nullptr;
}

void SetTouchFunctionsPresent(bool present) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.touchPresent = present;
}

void SetTouchRegistrationWorks(bool works) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.touchRegisters = works;
}

bool IsTouchWindow(HWND window) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.touchWindows.count(window) != 0;
}

void SetMessageExtraInfo(LPARAM info) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.extraInfo = info;
}

HTOUCHINPUT CreateTouchInput(const std::vector<TOUCHINPUT>& points) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  auto handle = reinterpret_cast<HTOUCHINPUT>(s.nextTouchHandle++);
  s.touchInputs[handle] = points;
  return handle;
}

bool IsTouchInputOpen(HTOUCHINPUT input) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.touchInputs.count(input) != 0;
}

void SetTouchCloseFailure(bool fail) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.closeFails = fail;
}

bool IsMouseLeaveRequested(HWND window) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.leaveRequests.count(window) != 0;
}

int MouseLeaveRequests(HWND window) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  const auto it = s.leaveAsked.find(window);
  return it == s.leaveAsked.end() ? 0 : it->second;
}

bool SimulateMouseLeave(HWND window) {
  {
    auto& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.leaveRequests.erase(window) == 0) return false;
  }
  return PostMessageW(window, WM_MOUSELEAVE, 0, 0) != FALSE;
}

bool IsWindowInvalid(HWND window) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.invalid.count(window) != 0;
}

int ValidationCount(HWND window) {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  const auto it = s.validations.find(window);
  return it == s.validations.end() ? 0 : it->second;
}

void ResetInput() {
  auto& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.touchPresent = true;
  s.touchRegisters = true;
  s.closeFails = false;
  s.extraInfo = 0;
  s.touchWindows.clear();
  s.touchInputs.clear();
  s.leaveRequests.clear();
  s.leaveAsked.clear();
  s.invalid.clear();
  s.validations.clear();
}

}  // namespace qor::win32
