// Monitors, pointer, cursor and global memory of gdi/screen.h; the device
// context side (screen grabs, cursor drawing, DIBs) lives with the other
// GDI objects in gdi.cpp.
#include "gdi/screen.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "x_screen.h"

namespace qor::gdi {
namespace {

HMONITOR MonitorHandle(size_t index) { return reinterpret_cast<HMONITOR>(index + 1); }

struct GlobalBlock {
  size_t size = 0;
  int locks = 0;
  void* data = nullptr;
};

struct GlobalTable {
  std::mutex lock;
  std::set<GlobalBlock*> blocks;
};

GlobalTable& Globals() {
  static auto* table = new GlobalTable;
  return *table;
}

}  // namespace

int GetSystemMetrics(int index) {
  if (index != SM_CMONITORS) return ::GetSystemMetrics(index);
  return static_cast<int>(xscreen::Monitors().size());
}

BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC callback, LPARAM data) {
  if (dc != nullptr || clip != nullptr || callback == nullptr) return FALSE;
  const std::vector<xscreen::Monitor> monitors = xscreen::Monitors();
  if (monitors.empty()) return FALSE;
  for (size_t i = 0; i < monitors.size(); ++i) {
    RECT rect = monitors[i].rect;
    if (!callback(MonitorHandle(i), nullptr, &rect, data)) break;
  }
  return TRUE;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  if (info == nullptr || info->cbSize < sizeof(MONITORINFO)) return FALSE;
  const auto index = reinterpret_cast<uintptr_t>(monitor);
  const std::vector<xscreen::Monitor> monitors = xscreen::Monitors();
  if (index == 0 || index > monitors.size()) return FALSE;
  const xscreen::Monitor& m = monitors[index - 1];
  info->rcMonitor = m.rect;
  info->rcWork = m.rect;
  info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize >= sizeof(MONITORINFOEXW)) {
    auto* ex = static_cast<MONITORINFOEXW*>(info);
    size_t i = 0;
    for (; i + 1 < CCHDEVICENAME && i < m.name.size(); ++i) ex->szDevice[i] = static_cast<char16_t>(m.name[i]);
    ex->szDevice[i] = 0;
  }
  return TRUE;
}

BOOL GetCursorPos(POINT* point) { return xscreen::Pointer(point) ? TRUE : FALSE; }

BOOL GetCursorInfo(CURSORINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(CURSORINFO)) return FALSE;
  xscreen::Cursor cursor;
  if (!xscreen::Current(&cursor)) return FALSE;
  info->flags = CURSOR_SHOWING;
  info->hCursor = xscreen::CursorHandle(cursor.serial);
  info->ptScreenPos = cursor.position;
  return TRUE;
}

HCURSOR GetCursor() {
  xscreen::Cursor cursor;
  return xscreen::Current(&cursor) ? xscreen::CursorHandle(cursor.serial) : nullptr;
}

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  auto* block = new GlobalBlock;
  block->size = bytes;
  block->data = (flags & GMEM_ZEROINIT) != 0 ? std::calloc(bytes == 0 ? 1 : bytes, 1)
                                               : std::malloc(bytes == 0 ? 1 : bytes);
  if (block->data == nullptr) {
    delete block;
    return nullptr;
  }
  GlobalTable& t = Globals();
  std::lock_guard<std::mutex> guard(t.lock);
  t.blocks.insert(block);
  return block;
}

void* GlobalLock(HGLOBAL memory) {
  GlobalTable& t = Globals();
  std::lock_guard<std::mutex> guard(t.lock);
  auto* block = static_cast<GlobalBlock*>(memory);
  if (t.blocks.count(block) == 0) return nullptr;
  ++block->locks;
  return block->data;
}

BOOL GlobalUnlock(HGLOBAL memory) {
  GlobalTable& t = Globals();
  std::lock_guard<std::mutex> guard(t.lock);
  auto* block = static_cast<GlobalBlock*>(memory);
  if (t.blocks.count(block) == 0 || block->locks == 0) return FALSE;
  --block->locks;
  return block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  GlobalTable& t = Globals();
  std::lock_guard<std::mutex> guard(t.lock);
  auto* block = static_cast<GlobalBlock*>(memory);
  if (t.blocks.erase(block) == 0) return memory;
  std::free(block->data);
  delete block;
  return nullptr;
}

size_t GlobalSize(HGLOBAL memory) {
  GlobalTable& t = Globals();
  std::lock_guard<std::mutex> guard(t.lock);
  auto* block = static_cast<GlobalBlock*>(memory);
  return t.blocks.count(block) != 0 ? block->size : 0;
}

}  // namespace qor::gdi
