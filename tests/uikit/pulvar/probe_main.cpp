// A program with a stamped version that starts the kit's telemetry once, for
// the tests that read what a real executable reports. Without arguments the
// program carries no version block.
#include "native/pulvar/CPulvarMgr.h"

#ifdef QOR_PROBE_STAMPED
#include "win32/version.h"
QOR_VERSION_RESOURCE(3, 2, 1, 7);
#endif

int main() {
  pulvar::CPulvarMgr::GetInstance()->PulvarStart();
  return 0;
}
