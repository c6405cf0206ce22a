// The device check's part of the media hooks, apart from the script
// engine's headers (the platform's device and window layers name some
// constants alike).

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "native/devices/HardDeviceInfo.h"

namespace qortest {

// An endpoint's state change from the audio service's thread.
void EndpointChanged(const std::string& id, unsigned state) {
  std::thread([id, state] {
    const std::wstring wide(id.begin(), id.end());
    qor::win32::NotifyEndpointStateChanged(wide.c_str(), state);
  }).join();
}

// The machine check measures these from now on (mhz 0: the machine).
void ProbeMachine(int mhz, float memory_free, float disk_free) {
  if (mhz == 0) {
    client::HardDeviceInfo::GetInstance()->SetMachineProbe(nullptr);
    return;
  }
  client::HardDeviceInfo::GetInstance()->SetMachineProbe([=] {
    client::MachineFacts facts;
    facts.cpu_mhz = mhz;
    facts.memory_total = 16;
    facts.memory_free = memory_free;
    facts.disk_total = 100;
    facts.disk_free = disk_free;
    return facts;
  });
}

// The processor brand, the adapter list ([Ethernet, address bytes]) and the
// host-name lookup's answer ("" for a failed lookup) from now on; fake
// false: the machine's own again.
void SystemTexts(bool fake, const std::string& cpu,
                 const std::vector<std::pair<bool, std::vector<unsigned char>>>& adapters, const std::string& ip) {
  client::SystemSources sources;
  if (fake) {
    sources.cpu_brand = [cpu] { return cpu; };
    std::vector<client::NetAdapter> list;
    for (const auto& [ethernet, address] : adapters) {
      client::NetAdapter adapter;
      adapter.name = "qor" + std::to_string(list.size());
      adapter.ethernet = ethernet;
      adapter.address = address;
      list.push_back(adapter);
    }
    sources.adapters = [list] { return list; };
    sources.host_address = [ip](std::string& address) {
      if (ip.empty()) return false;
      address = ip;
      return true;
    };
  }
  client::HardDeviceInfo::GetInstance()->SetSystemSources(std::move(sources));
}

}  // namespace qortest
