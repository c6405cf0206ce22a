#pragma once
// The signalling SDK's class callback table, as the application fills it
// and hands it to SetClassCallBackFunction: the SDK's public header holds
// the one definition.

#include "QuvsdkCallbacks.h"
