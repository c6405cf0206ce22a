// The device check's part of the media hooks, apart from the script
// engine's headers (the platform's device and window layers name some
// constants alike).

#include <string>
#include <thread>

#include "native/HardDeviceInfo.h"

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

}  // namespace qortest
