#include "gdi/x_client_windows.h"

#include <X11/Xlib.h>

#include <deque>

namespace qor::gdi {
namespace {

bool HasWmState(Display* d, Window w, Atom wmState) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool has = XGetWindowProperty(d, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                                      &data) == Success &&
                   type != None;
  if (data != nullptr) XFree(data);
  return has;
}

std::vector<Window> Children(Display* d, Window w) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> out;
  if (XQueryTree(d, w, &root, &parent, &children, &count) != 0 && children != nullptr) {
    out.assign(children, children + count);
  }
  if (children != nullptr) XFree(children);
  return out;
}

// The nearest window under `frame` that carries WM_STATE, or 0. Frames are
// shallow; the bound keeps a hostile tree from making the walk endless.
Window ClientIn(Display* d, Window frame, Atom wmState) {
  std::deque<Window> next = {frame};
  for (int visited = 0; !next.empty() && visited < 4096; ++visited) {
    const Window w = next.front();
    next.pop_front();
    if (HasWmState(d, w, wmState)) return w;
    for (Window c : Children(d, w)) next.push_back(c);
  }
  return 0;
}

}  // namespace

std::vector<unsigned long> ClientWindows(void* display) {
  Display* d = static_cast<Display*>(display);
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  std::vector<unsigned long> out;
  for (Window top : Children(d, DefaultRootWindow(d))) {
    const Window client = ClientIn(d, top, wmState);
    out.push_back(client != 0 ? client : top);
  }
  return out;
}

}  // namespace qor::gdi
