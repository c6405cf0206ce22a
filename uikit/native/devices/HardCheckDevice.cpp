#include "native/devices/HardCheckDevice.h"

#include "native/devices/HardDeviceInfo.h"
#include "native/pages/V8VideoEventObserver.h"

namespace client::hard_check {

void RegisterDeviceChanges() {
  HardDeviceInfo::GetInstance()->RegisterMediaDeviceChangedCallBack(sonMediaDeviceChangedNtf);
}
void UnregisterDeviceChanges() {
  HardDeviceInfo::GetInstance()->UnRegisterMediaDeviceChangedCallBack(sonMediaDeviceChangedNtf);
}
int OSCheckStatus(int role) { return HardDeviceInfo::GetInstance()->GetOSCheckStatus(role); }
std::string OS() { return HardDeviceInfo::GetInstance()->GetOS(); }
std::string CPU() { return HardDeviceInfo::GetInstance()->GetCPU(); }
std::string MAC() { return HardDeviceInfo::GetInstance()->GetMAC(); }
std::string IP() { return HardDeviceInfo::GetInstance()->GetIP(); }

}  // namespace client::hard_check
