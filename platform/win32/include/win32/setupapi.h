#pragma once
// Device-change notices and the device information sets that resolve them.
//
// The devices of the machine come from an injectable source (qor::win32
// below): a list of device classes with their descriptions and of devices
// with their instance ids, classes and presence.

#include <string>

#include "win32/base.h"
#include "win32/dbt.h"
#include "win32/guid.h"

#ifndef INVALID_HANDLE_VALUE
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(-1))
#endif

constexpr DWORD DBT_DEVTYP_VOLUME = 0x00000002;

struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};

// A notice for a device interface; the name runs past the record's end.
struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  wchar_t dbcc_name[1];
};

using HDEVINFO = HANDLE;

struct SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  std::uintptr_t Reserved;
};

constexpr DWORD DIGCF_DEFAULT = 0x00000001;
constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_ALLCLASSES = 0x00000004;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;

// The devices of the class (all classes with DIGCF_ALLCLASSES) whose
// instance id starts with the enumerator (case-insensitive), present ones
// only with DIGCF_PRESENT. INVALID_HANDLE_VALUE on failure.
HDEVINFO SetupDiGetClassDevsA(const GUID* class_guid, const char* enumerator, HWND parent, DWORD flags);
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data);
BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO set, SP_DEVINFO_DATA* data, char* id, DWORD size, DWORD* required);
BOOL SetupDiGetClassDescriptionA(const GUID* class_guid, char* description, DWORD size, DWORD* required);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

namespace qor::win32 {
// Describes a device class (description in UTF-8).
void AddDeviceClass(const GUID& class_guid, const std::string& description);
// Adds or replaces the device of that instance id.
void AddDevice(const std::string& instance_id, const GUID& class_guid, bool present);
void RemoveDevice(const std::string& instance_id);
void ClearDevices();
// Failing source: SetupDiGetClassDevsA returns INVALID_HANDLE_VALUE.
void SetDeviceSourceAvailable(bool available);
}  // namespace qor::win32
