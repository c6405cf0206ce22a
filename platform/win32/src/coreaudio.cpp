#include "win32/coreaudio.h"

#include "win32/netlist.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

// Identities of this layer's interfaces; only their distinctness matters.
const GUID IID_IUnknown = {0x51ad0001, 0x7c1e, 0x4a52, {0x9d, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const GUID IID_IMMNotificationClient = {0x51ad0002, 0x7c1e, 0x4a52, {0x9d, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};
const GUID IID_IMMDeviceEnumerator = {0x51ad0003, 0x7c1e, 0x4a52, {0x9d, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}};
const GUID CLSID_MMDeviceEnumerator = {0x51ad0004, 0x7c1e, 0x4a52, {0x9d, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}};

bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

namespace qor::win32 {
namespace {

struct Endpoints {
  std::mutex lock;
  std::vector<IMMNotificationClient*> clients;
  std::atomic<bool> available{true};
};

Endpoints& GetEndpoints() {
  static Endpoints* endpoints = new Endpoints;  // clients unregister during exit
  return *endpoints;
}

class DeviceEnumerator final : public IMMDeviceEnumerator {
 public:
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMMDeviceEnumerator) {
      *object = static_cast<IMMDeviceEnumerator*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  unsigned long AddRef() override { return ++references_; }
  unsigned long Release() override {
    const unsigned long left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) override {
    if (!client) return E_POINTER;
    Endpoints& endpoints = GetEndpoints();
    std::lock_guard<std::mutex> guard(endpoints.lock);
    endpoints.clients.push_back(client);
    return S_OK;
  }
  HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override {
    if (!client) return E_POINTER;
    Endpoints& endpoints = GetEndpoints();
    std::lock_guard<std::mutex> guard(endpoints.lock);
    auto it = std::find(endpoints.clients.begin(), endpoints.clients.end(), client);
    if (it != endpoints.clients.end()) endpoints.clients.erase(it);
    return S_OK;
  }

 private:
  ~DeviceEnumerator() = default;
  std::atomic<unsigned long> references_{1};
};

std::vector<IMMNotificationClient*> Clients() {
  Endpoints& endpoints = GetEndpoints();
  std::lock_guard<std::mutex> guard(endpoints.lock);
  return endpoints.clients;
}

}  // namespace

void NotifyEndpointStateChanged(const wchar_t* device_id, DWORD new_state) {
  for (IMMNotificationClient* client : Clients()) client->OnDeviceStateChanged(device_id, new_state);
}

void NotifyDefaultDeviceChanged(EDataFlow flow, ERole role, const wchar_t* device_id) {
  for (IMMNotificationClient* client : Clients()) client->OnDefaultDeviceChanged(flow, role, device_id);
}

void SetDeviceEnumeratorAvailable(bool available) { GetEndpoints().available = available; }

std::size_t EndpointClientCount() {
  Endpoints& endpoints = GetEndpoints();
  std::lock_guard<std::mutex> guard(endpoints.lock);
  return endpoints.clients.size();
}

}  // namespace qor::win32

HRESULT CoInitialize(void*) { return S_OK; }
void CoUninitialize() {}

HRESULT CoCreateInstance(const GUID& clsid, IUnknown*, DWORD, const GUID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid == CLSID_NetworkListManager) return qor::win32::CreateNetworkListManager(iid, object);
  if (!(clsid == CLSID_MMDeviceEnumerator) || !qor::win32::GetEndpoints().available) return REGDB_E_CLASSNOTREG;
  auto* enumerator = new qor::win32::DeviceEnumerator;
  const HRESULT result = enumerator->QueryInterface(iid, object);
  enumerator->Release();
  return result;
}
