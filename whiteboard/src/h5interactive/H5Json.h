// cJSON helpers of the H5 side: printing that frees, and the page-state
// object the H5 page reads.
#pragma once

#include <string>

struct cJSON;

namespace vantor {

// Prints `json` (compact or formatted) and deletes it; empty for null.
std::string TakeJsonText(cJSON* json, bool formatted);
// Prints without taking ownership.
std::string JsonText(const cJSON* json, bool formatted);
// {"CID", "curPage", "textBookID", "textBookType": "1", "reserved": ""}.
std::string H5PageState(const std::string& cid, const std::string& curPage, const std::string& textBookId,
                        bool formatted);

}  // namespace vantor
