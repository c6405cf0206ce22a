// The X display as a desktop to share: the root through XShm, RandR
// monitors, top-level windows and their ICCCM state, the XFixes cursor.
//
// One connection per object; every call may come from any thread (the
// object serialises them).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qor::gdi {

struct DesktopRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

struct DesktopWindow {
  unsigned long id = 0;
  std::string title;
};

enum class WindowState { kNormal, kIconic, kHidden, kGone };

struct DesktopCursor {
  int x = 0, y = 0;  // pointer position on the root
  int xhot = 0, yhot = 0;
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // premultiplied, rows top to bottom
};

class XDesktop {
 public:
  // Connects to DISPLAY; ok() is false without one.
  XDesktop();
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  bool ok() const { return display_ != nullptr; }
  // The X server went away: every call fails from then on (the process
  // goes on).
  bool lost() const { return lost_; }

  DesktopRect Root();
  // The active RandR monitors in the server's order; the root when none.
  std::vector<DesktopRect> Monitors();
  // width x height pixels 0xFFRRGGBB of the root from (x, y) into `out`
  // (`stride` pixels a row); what lies outside the root is black. XShm
  // where the server shares memory, else a plain image request.
  bool Grab(const DesktopRect& rect, uint32_t* out, int stride);
  // Drops the shared-memory segment; the next grab makes it again.
  void ReleaseBuffers();

  // Mapped top-level windows with a name; titles cut to `maxTitle` characters.
  std::vector<DesktopWindow> Windows(size_t maxTitle);
  // State and root-relative rectangle of a top-level window.
  WindowState State(unsigned long window, DesktopRect* rect);
  // Maps an iconic window (as a window manager restores it).
  bool Restore(unsigned long window);
  bool Raise(unsigned long window);

  bool Cursor(DesktopCursor* out);

 private:
  struct Shm;
  std::mutex lock_;
  void* display_ = nullptr;
  std::atomic<bool> lost_{false};
  std::unique_ptr<Shm> shm_;
};

}  // namespace qor::gdi
