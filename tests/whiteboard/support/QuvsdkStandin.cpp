// A libQuvsdk.so that has only one of the two route functions.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int RouteModuleMessageEx(uint32_t*, int32_t, int32_t, const char*,
                                                                          uint32_t, const char*, bool, int32_t, bool) {
  return 0;
}
