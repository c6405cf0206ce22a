// The shared library vantor_rtc_sdk: the whole of quvmedia, of which only
// the flat function interface (QUVMEDIA_API) is visible.
#include "QuvMedia.h"
