#include "win32/setupapi.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

#include "handle_table.h"

namespace qor::win32 {
namespace {

struct DeviceRecord {
  std::string instance_id;
  GUID class_guid;
  bool present;
};

struct ClassRecord {
  GUID class_guid;
  std::string description;
};

struct DeviceSource {
  std::mutex lock;
  std::vector<ClassRecord> classes;
  std::vector<DeviceRecord> devices;
  std::atomic<bool> available{true};
};

DeviceSource& Source() {
  static DeviceSource* source = new DeviceSource;
  return *source;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// A snapshot of the matching devices, taken when the set is made.
class DeviceSet : public HandleObject {
 public:
  std::vector<DeviceRecord> devices;
};

BOOL CopyText(const std::string& text, char* out, DWORD size, DWORD* required) {
  if (required) *required = static_cast<DWORD>(text.size() + 1);
  if (!out || size < text.size() + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return TRUE;
}

}  // namespace

void AddDeviceClass(const GUID& class_guid, const std::string& description) {
  DeviceSource& source = Source();
  std::lock_guard<std::mutex> guard(source.lock);
  for (ClassRecord& known : source.classes) {
    if (SameGuid(known.class_guid, class_guid)) {
      known.description = description;
      return;
    }
  }
  source.classes.push_back({class_guid, description});
}

void AddDevice(const std::string& instance_id, const GUID& class_guid, bool present) {
  DeviceSource& source = Source();
  std::lock_guard<std::mutex> guard(source.lock);
  for (DeviceRecord& known : source.devices) {
    if (known.instance_id == instance_id) {
      known = {instance_id, class_guid, present};
      return;
    }
  }
  source.devices.push_back({instance_id, class_guid, present});
}

void RemoveDevice(const std::string& instance_id) {
  DeviceSource& source = Source();
  std::lock_guard<std::mutex> guard(source.lock);
  source.devices.erase(std::remove_if(source.devices.begin(), source.devices.end(),
                                      [&](const DeviceRecord& d) { return d.instance_id == instance_id; }),
                       source.devices.end());
}

void ClearDevices() {
  DeviceSource& source = Source();
  std::lock_guard<std::mutex> guard(source.lock);
  source.devices.clear();
  source.classes.clear();
}

void SetDeviceSourceAvailable(bool available) { Source().available = available; }

}  // namespace qor::win32

using qor::win32::DeviceSet;

HDEVINFO SetupDiGetClassDevsA(const GUID* class_guid, const char* enumerator, HWND, DWORD flags) {
  qor::win32::DeviceSource& source = qor::win32::Source();
  if (!source.available || (!class_guid && !(flags & DIGCF_ALLCLASSES))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto* set = new DeviceSet;
  {
    std::lock_guard<std::mutex> guard(source.lock);
    for (const auto& device : source.devices) {
      if ((flags & DIGCF_PRESENT) && !device.present) continue;
      if (!(flags & DIGCF_ALLCLASSES) && !qor::win32::SameGuid(device.class_guid, *class_guid)) continue;
      if (enumerator && !qor::win32::StartsWithNoCase(device.instance_id, enumerator)) continue;
      set->devices.push_back(device);
    }
  }
  return qor::win32::RegisterHandle(set);
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD index, SP_DEVINFO_DATA* data) {
  auto* set = qor::win32::LookupHandleAs<DeviceSet>(handle);
  if (!set) return FALSE;
  if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (index >= set->devices.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  data->ClassGuid = set->devices[index].class_guid;
  data->DevInst = index + 1;
  data->Reserved = 0;
  return TRUE;
}

BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO handle, SP_DEVINFO_DATA* data, char* id, DWORD size, DWORD* required) {
  auto* set = qor::win32::LookupHandleAs<DeviceSet>(handle);
  if (!set) return FALSE;
  if (!data || data->DevInst == 0 || data->DevInst > set->devices.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return qor::win32::CopyText(set->devices[data->DevInst - 1].instance_id, id, size, required);
}

BOOL SetupDiGetClassDescriptionA(const GUID* class_guid, char* description, DWORD size, DWORD* required) {
  if (!class_guid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  qor::win32::DeviceSource& source = qor::win32::Source();
  std::string text;
  {
    std::lock_guard<std::mutex> guard(source.lock);
    auto it = std::find_if(source.classes.begin(), source.classes.end(), [&](const auto& known) {
      return qor::win32::SameGuid(known.class_guid, *class_guid);
    });
    if (it == source.classes.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    text = it->description;
  }
  return qor::win32::CopyText(text, description, size, required);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle) {
  if (!qor::win32::LookupHandleAs<DeviceSet>(handle)) return FALSE;
  return CloseHandle(handle);
}
