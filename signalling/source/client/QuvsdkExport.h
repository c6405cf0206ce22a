// Marks a function of the SDK's C interface: the only symbols the Quvsdk
// library exports.
#pragma once

#define QUVSDK_API extern "C" __attribute__((visibility("default")))
