// The UI kit's queues are the signalling layer's bounded queue.
#pragma once

#include "../../signalling/source/helper/CEventBuffer.h"
