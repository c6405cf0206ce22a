#include "Utility/SdkLogMask.h"

#include <cjson/cJSON.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "Utility/JsonParse.h"
#include "Utility/SdkLog.h"
#include "Utility/common/TraceMask.h"

namespace quvsdk {
namespace {

bool IsLogSecret(const char* key) {
  if (key == nullptr) return false;
  return vantor::IsSecretKey(key) || strcasecmp(key, "linkid") == 0;
}

// Replaces secret values below item; true when one was found.
bool MaskTree(cJSON* item) {
  bool masked = false;
  for (cJSON* child = item->child; child != nullptr; child = child->next) {
    if (IsLogSecret(child->string)) {
      cJSON* hidden = cJSON_CreateString(vantor::kTraceSecret);
      if (hidden == nullptr) continue;
      // cJSON's default allocator is malloc, so strdup's key is its to free.
      hidden->string = strdup(child->string);
      cJSON_ReplaceItemViaPointer(item, child, hidden);
      child = hidden;  // keeps its place in the list
      masked = true;
    } else if (child->child != nullptr && MaskTree(child)) {
      masked = true;
    }
  }
  return masked;
}

}  // namespace

std::string MaskJsonSecrets(const char* json) {
  if (json == nullptr) return std::string();
  cJSON* root = CJsonParse::Parse(json);
  if (root == nullptr) return json;
  std::string out = json;
  if (MaskTree(root)) {
    if (char* printed = cJSON_PrintUnformatted(root)) {
      out = printed;
      cJSON_free(printed);
    } else {
      out = vantor::kTraceSecret;
    }
  }
  cJSON_Delete(root);
  return out;
}

std::string LogJson(const char* json) {
  if (!IsSdkLogEnabled()) return std::string();
  // A peer's long text (a sync answer, a member list) is no line's to hold,
  // nor worth a parse and a copy: its length only.
  if (json != nullptr && strnlen(json, vantor::kMaxTracedJsonBytes + 1) > vantor::kMaxTracedJsonBytes) {
    return "<" + std::to_string(strlen(json)) + " bytes>";
  }
  return MaskJsonSecrets(json);
}

}  // namespace quvsdk
