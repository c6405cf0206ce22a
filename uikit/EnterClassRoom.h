#pragma once
// The road behind both enter calls: client-alive mutex, start URL, browser
// thread.

#include <string>

#include "QorUiKit.h"

namespace Json {
class Value;
}

// Runs the browser on a thread of its own and waits for it; returns 0. In
// the browser process the first entry never returns.
int EnterClassRoomCommon(const _qor_authinfo* auth, const K12Params* k12, bool utf8);

namespace client {

// Name of the named mutex the browser process holds while it runs.
inline constexpr char kClientAliveMutex[] = "8DEFC6BC-8CD2-442A-8CFF-475DDA347DCB";

// The query of a classroom's start URL; every value is escaped.
std::string BuildStartQuery(const _qor_authinfo& auth, const K12Params* k12);
// The start page with the value of "token" replaced by "***", for logs.
std::string RedactStartPage(const std::string& start_page);
// The entry JSON text with the value of "zudAppToken" replaced by "***",
// whether or not the text parses.
std::string RedactEntryJson(const std::string& json);

// Parses libEnterClassRoomEx's text. 0 with the records filled and the
// number of counted keys, or 2 when the text is not a JSON object.
int ParseEnterJson(const char* json, Json::Value& root, _qor_authinfo& auth, K12Params& k12, int& counted);

}  // namespace client
