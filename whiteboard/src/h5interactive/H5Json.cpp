#include "h5interactive/H5Json.h"

#include <cjson/cJSON.h>

#include <cstdlib>

namespace vantor {

std::string JsonText(const cJSON* json, bool formatted) {
  if (json == nullptr) return std::string();
  char* text = formatted ? cJSON_Print(json) : cJSON_PrintUnformatted(json);
  std::string out = text != nullptr ? text : "";
  std::free(text);
  return out;
}

std::string TakeJsonText(cJSON* json, bool formatted) {
  std::string out = JsonText(json, formatted);
  cJSON_Delete(json);
  return out;
}

std::string H5PageState(const std::string& cid, const std::string& curPage, const std::string& textBookId,
                        bool formatted) {
  cJSON* state = cJSON_CreateObject();
  cJSON_AddStringToObject(state, "CID", cid.c_str());
  cJSON_AddStringToObject(state, "curPage", curPage.c_str());
  cJSON_AddStringToObject(state, "textBookID", textBookId.c_str());
  cJSON_AddStringToObject(state, "textBookType", "1");
  cJSON_AddStringToObject(state, "reserved", "");
  return TakeJsonText(state, formatted);
}

}  // namespace vantor
