// The UI kit's timers are the signalling layer's timer server.
#pragma once

#include "../../signalling/source/helper/TimerServer.h"
