#pragma once
// The device-change message and the notice kinds both the window system
// (which sends the notices) and the device sets (which resolve them) use.

#include "win32/base.h"

constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr UINT DBT_DEVICEARRIVAL = 0x8000;
constexpr UINT DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 0x00000005;
