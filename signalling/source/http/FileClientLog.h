// Trace lines of the file-server client under its source name.
#pragma once

#include "Utility/common/TraceLog.h"

#define FC_LOG(level, ...) WriteTraceLog("FileClient", __LINE__, __FUNCTION__, (level), __VA_ARGS__)
#define FC_LOG_ERR(...) FC_LOG(::vantor::kTraceErr, __VA_ARGS__)
#define FC_LOG_INFO(...) FC_LOG(::vantor::kTraceInfo, __VA_ARGS__)
#define FC_LOG_DEBUG(...) FC_LOG(::vantor::kTraceDebug, __VA_ARGS__)
