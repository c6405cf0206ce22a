#pragma once
// The device-check object's road to the machine information, kept apart
// from the script engine's headers (the device and window layers of the
// platform name some constants alike).

#include <string>

namespace client::hard_check {

void RegisterDeviceChanges();
void UnregisterDeviceChanges();
int OSCheckStatus(int role);
std::string OS();
std::string CPU();
std::string MAC();
std::string IP();

}  // namespace client::hard_check
