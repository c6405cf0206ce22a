#pragma once
// What every libcurl user of the kit shares: libcurl's process-wide set-up,
// run once whichever thread gets there first (curl_global_init is not
// thread-safe), the counter that numbers downloads and uploads, and the
// certificates they trust.

#include <cstdint>
#include <string>

namespace vantor {
namespace http {

void EnsureCurlGlobal();
// Fetch-and-add on a process-wide 64-bit counter starting at 0.
uint64_t NextTransferNumber();

// Peer and host verification on an easy handle, trusting the process-wide
// CA file when one is set instead of the system's store.
void SetCaFile(const std::string& path);
void ApplyTls(void* curl);

}  // namespace http
}  // namespace vantor
