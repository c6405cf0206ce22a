// Xlib's I/O error handling ends the process when the X server goes away
// under an open display. A guarded display is marked lost instead: Xlib
// returns at once from every later call on it and `*lost` turns true, so
// its capture fails and reports that. Other displays keep the handling
// they had. Guard right after opening, unguard right after closing; `lost`
// must outlive the guard.
#pragma once

#include <atomic>

namespace qor::gdi {

void GuardXDisplay(void* display, std::atomic<bool>* lost);
void UnguardXDisplay(void* display);

}  // namespace qor::gdi
