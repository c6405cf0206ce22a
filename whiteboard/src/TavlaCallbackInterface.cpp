#include "TavlaCallbackInterface.h"

TavlaCallbackInterface g_tavlacbInterface = {};
