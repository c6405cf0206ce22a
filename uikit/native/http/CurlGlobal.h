#pragma once
// What every libcurl user of the kit shares: libcurl's process-wide set-up,
// run once whichever thread gets there first (curl_global_init is not
// thread-safe), and the counter that numbers downloads and uploads.

#include <cstdint>

namespace vantor {
namespace http {

void EnsureCurlGlobal();
// Fetch-and-add on a process-wide 64-bit counter starting at 0.
uint64_t NextTransferNumber();

}  // namespace http
}  // namespace vantor
