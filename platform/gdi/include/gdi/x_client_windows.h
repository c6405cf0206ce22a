// The top-level client windows of an X display, bottom to top. Under a
// reparenting window manager the root's children are the manager's frames;
// the client inside a frame is the window that carries WM_STATE. A root
// child with no such window inside (no window manager, an override-redirect
// window) counts as it is. Windows that vanish during the walk raise X
// errors, which go to the caller's error handler.
#pragma once

#include <vector>

namespace qor::gdi {

std::vector<unsigned long> ClientWindows(void* display);

}  // namespace qor::gdi
