// Window binding and the window-message handler of the host's whiteboard
// window.
#include "DrawManager.h"
#include "DrawResult.h"
#include "RenderMsg.h"
#include "TavlaSdk.h"
#include "TavlaVersion.h"
#include "utility/PrintLog.h"

using tavla::DrawManager;
using tavla::kLogDebug;
using tavla::kLogInfo;

namespace {

// Set by OffScreenBindWindows; while set WM_PAINT leaves the window invalid.
std::atomic<uint8_t> g_isOffScreen{0};

}  // namespace

int BindWindows(HWND window, int /*x*/, int /*y*/, int width, int height) {
  if (!tavla::SdkInitialized()) return tavla::kErrNotInitialized;
  TAVLA_LOG(kLogInfo, "BindWindows(%d, %d) Start\n", width, height);
  if (window == nullptr || width <= 0 || height <= 0) return tavla::kErrInvalidParam;
  return 0;
}

int OffScreenBindWindows(int width, int height) {
  if (!tavla::SdkInitialized()) return tavla::kErrNotInitialized;
  TAVLA_LOG(kLogDebug, "OffScreenBindWindows(%d, %d)\n", width, height);
  if (width < 0 || height < 0) return tavla::kErrInvalidParam;
  DrawManager* mgr = DrawManager::getInstance();
  mgr->isOffScreen = 1;
  g_isOffScreen = 1;
  TAVLA_LOG(kLogDebug, "OffScreenBindWindows Sync Call begin wait");
  const int waited = mgr->callRenderSync(
      tavla::TAVLA_RENDER_BIND, [mgr, width, height] { mgr->OffScreenBindWindows(width, height); }, true,
      tavla::kOffScreenBindWait);
  TAVLA_LOG(kLogDebug, "OffScreenBindWindows Sync Call receive signal");
  // A wait that ran out reports the time-out, not a result of an older bind.
  const int ret = waited != 0 ? waited : mgr->bindError.load();
  if (ret == 0) {
    TAVLA_LOG(kLogInfo, "OffScreenBindWindows success");
  } else {
    TAVLA_LOG(kLogInfo, "OffScreenBindWindows faild, error=%d", ret);
  }
  return ret;
}

LRESULT handleWindowsProc(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
  if (!tavla::SdkInitialized()) return tavla::kErrNotInitialized;
  TAVLA_LOG(tavla::kLogTrace, "handleWindowsProc(),uMsg=%ld\n", static_cast<long>(message));
  return DefWindowProcA(window, message, wParam, lParam);
}
