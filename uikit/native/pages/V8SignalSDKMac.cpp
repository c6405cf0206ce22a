// The machine's MAC text for the signalling object, apart from the object's
// own file: the device header and the browser's headers define the same
// window-message names.
#include <string>

#include "native/devices/HardDeviceInfo.h"

namespace client {

std::string SignalSdkMacText() { return HardDeviceInfo::GetInstance()->GetMAC(); }

}  // namespace client
