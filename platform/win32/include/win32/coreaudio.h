#pragma once
// The audio-endpoint notices of the system's device enumerator and the few
// COM calls that reach it. Endpoints and their state changes come from an
// injectable source (qor::win32 below): the virtual devices of the port and
// tests report them there, and every registered notification client hears
// them on the reporting thread.

#include <string>

#include "win32/base.h"
#include "win32/guid.h"
#include "win32/shell.h"  // S_OK

using HRESULT = long;

constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002L);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003L);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154L);
constexpr DWORD CLSCTX_ALL = 0x17;

constexpr DWORD DEVICE_STATE_ACTIVE = 0x1;
constexpr DWORD DEVICE_STATE_DISABLED = 0x2;
constexpr DWORD DEVICE_STATE_NOTPRESENT = 0x4;
constexpr DWORD DEVICE_STATE_UNPLUGGED = 0x8;

enum EDataFlow { eRender = 0, eCapture = 1, eAll = 2 };
enum ERole { eConsole = 0, eMultimedia = 1, eCommunications = 2 };

struct PROPERTYKEY {
  GUID fmtid;
  DWORD pid;
};

extern const GUID IID_IUnknown;
extern const GUID IID_IMMNotificationClient;
extern const GUID IID_IMMDeviceEnumerator;
extern const GUID CLSID_MMDeviceEnumerator;

bool operator==(const GUID& a, const GUID& b);

struct IUnknown {
  virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IMMNotificationClient : IUnknown {
  virtual HRESULT OnDeviceStateChanged(const wchar_t* device_id, DWORD new_state) = 0;
  virtual HRESULT OnDeviceAdded(const wchar_t* device_id) = 0;
  virtual HRESULT OnDeviceRemoved(const wchar_t* device_id) = 0;
  virtual HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, const wchar_t* device_id) = 0;
  virtual HRESULT OnPropertyValueChanged(const wchar_t* device_id, const PROPERTYKEY key) = 0;

 protected:
  ~IMMNotificationClient() = default;
};

// Only the notification registration of the enumerator exists here.
struct IMMDeviceEnumerator : IUnknown {
  virtual HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;
  virtual HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;

 protected:
  ~IMMDeviceEnumerator() = default;
};

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// Knows CLSID_MMDeviceEnumerator and CLSID_NetworkListManager (win32/netlist.h).
HRESULT CoCreateInstance(const GUID& clsid, IUnknown* outer, DWORD context, const GUID& iid, void** object);

namespace qor::win32 {
// Reports a state change of an endpoint to every registered client.
void NotifyEndpointStateChanged(const wchar_t* device_id, DWORD new_state);
void NotifyDefaultDeviceChanged(EDataFlow flow, ERole role, const wchar_t* device_id);
// While false, creating the enumerator fails (a machine without the audio
// service); true at start.
void SetDeviceEnumeratorAvailable(bool available);
// Number of clients registered now.
std::size_t EndpointClientCount();
}  // namespace qor::win32
