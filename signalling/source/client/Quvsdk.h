/*
 * The signalling SDK's interface: its callback structures and every export,
 * by family. An application includes this one header.
 */
#ifndef QUVSDK_H
#define QUVSDK_H

#include "QuvsdkCallbacks.h"
#include "QuvsdkClassExports.h"
#include "QuvsdkClassExtraExports.h"
#include "QuvsdkLifecycleExports.h"
#include "QuvsdkDeviceExports.h"
#include "QuvsdkGroupExports.h"
#include "QuvsdkLoginExports.h"
#include "QuvsdkMessageExports.h"
#include "QuvsdkRouteExports.h"
#include "QuvsdkCallExports.h"
#include "QuvsdkShareExports.h"
#include "QuvsdkLiveExports.h"
#include "QuvsdkChatroomExports.h"
#include "QuvsdkStatsExports.h"
#include "QuvsdkConferenceExports.h"
#include "QuvsdkMeetingExports.h"

#endif /* QUVSDK_H */
