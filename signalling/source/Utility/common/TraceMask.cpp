/*
 * Turns texts into forms that may be traced. JSON is parsed, its tree masked in place and printed
 * again, while free text is scanned for "=" pairs. The two paths meet in MaskTree, which runs the
 * pair scan on string values, and both ask IsSecretKey what to hide. JSON that cannot be parsed or
 * printed comes out as a byte count, not as raw text.
 */
#include "Utility/common/TraceMask.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "Utility/common/TraceLog.h"

namespace vantor {
namespace {

std::string Lower(const std::string& text) {
  std::string out(text);
  // The unsigned parameter matters: std::tolower is undefined for the negative values that a
  // signed char gives to bytes above 127.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string Length(size_t n) { return "<" + std::to_string(n) + " bytes>"; }

// Puts a text in the item's place; the replacement takes over the key.
void Replace(cJSON* node, cJSON* item, const std::string& text) {
  cJSON* masked = cJSON_CreateString(text.c_str());
  // The key pointer moves to the new node, with the flag that says whether cJSON may free it. The
  // old item must give it up before the replace call deletes that item, or the key would be freed
  // while in use.
  masked->string = item->string;
  masked->type |= item->type & cJSON_StringIsConst;
  item->string = nullptr;
  cJSON_ReplaceItemViaPointer(node, item, masked);
}

void MaskTree(cJSON* node) {
  cJSON* item = node != nullptr ? node->child : nullptr;
  while (item != nullptr) {
    // Read before any replacement, because Replace frees the item and its next pointer with it.
    cJSON* next = item->next;
    const bool keyed = item->string != nullptr;
    // Raw items are texts that kept NUL bytes as escapes.
    const bool text = cJSON_IsString(item) || cJSON_IsRaw(item);
    if (keyed && IsSecretKey(item->string) && !cJSON_IsObject(item) && !cJSON_IsArray(item)) {
      Replace(node, item, kTraceSecret);
    } else if (keyed && IsPersonalKey(item->string) && text) {
      Replace(node, item, Length(std::strlen(item->valuestring)));
    } else if (text && std::strchr(item->valuestring, '=') != nullptr) {
      // A value such as "uid=7;token=ab" sits under a harmless key but carries a secret inside.
      // The node is replaced only when the scan changed something.
      const std::string masked = TracePairs(item->valuestring);
      if (masked != item->valuestring) Replace(node, item, masked);
    } else if (cJSON_IsObject(item) || cJSON_IsArray(item)) {
      MaskTree(item);
    }
    item = next;
  }
}

}  // namespace

bool IsSecretKey(const std::string& key) {
  const std::string k = Lower(key);
  // "keyword" contains "key", so this test has to come before the substring tests to keep such
  // values readable.
  if (Contains(k, "keyword")) return false;
  // Mostly substring matches, so "accessToken" counts. "sig" must match in full, otherwise
  // "signal" would be hidden too.
  return Contains(k, "key") || Contains(k, "pwd") || Contains(k, "passw") || Contains(k, "token") ||
         Contains(k, "secret") || k == "sig" || Contains(k, "signature") || k == "authorization";
}

bool IsPersonalKey(const std::string& key) {
  static const char* const kKeys[] = {"msgcontent", "content",  "message",  "nickname",  "msgsendernick",
                                      "sendernick", "birth",    "birthday", "region",    "phonenumber",
                                      "phone",      "mobile",   "telephone", "sign",     "msgdomain",
                                      "userdata",   "msgjsondata"};
  // Compared as a whole name, unlike the secret keys: "content" matches, "contentType" does not.
  const std::string k = Lower(key);
  return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const char* p) { return k == p; });
}

std::string TraceJson(const char* json) { return IsTraceLogEnabled() ? MaskedJson(json) : std::string(); }

std::string MaskedJson(const char* json) {
  if (json == nullptr) return std::string();
  // Reads at most one byte past the limit, enough to tell that a text is too long: 65536 bytes are
  // still parsed, 65537 are not.
  const size_t length = strnlen(json, kMaxTracedJsonBytes + 1);
  if (length > kMaxTracedJsonBytes) return Length(std::strlen(json));
  std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(json), cJSON_Delete);
  if (!root) return Length(std::strlen(json));
  MaskTree(root.get());
  std::unique_ptr<char, void (*)(void*)> text(cJSON_PrintUnformatted(root.get()), cJSON_free);
  return text ? std::string(text.get()) : Length(std::strlen(json));
}

std::string TracePairs(const char* text) {
  if (text == nullptr) return std::string();
  std::string out;
  const std::string in(text);
  size_t pos = 0;
  while (pos < in.size()) {
    // With "uid=7;token=ab" the first round copies "uid=7" and stops at the ";". The second finds
    // the key "token", copies ";token=" and adds "***".
    const size_t eq = in.find('=', pos);
    if (eq == std::string::npos) {
      out.append(in, pos, std::string::npos);
      break;
    }
    // The key runs back from "=" to the previous separator.
    size_t key_start = eq;
    while (key_start > pos && (in[key_start - 1] == '_' || in[key_start - 1] == '-' ||
                               std::isalnum(static_cast<unsigned char>(in[key_start - 1])) != 0)) {
      --key_start;
    }
    // Only separators end a value, so further "=" signs, such as base64 padding, belong to it and
    // are hidden with it.
    size_t value_end = in.find_first_of(";&,| \t\r\n\"", eq + 1);
    if (value_end == std::string::npos) value_end = in.size();
    out.append(in, pos, eq + 1 - pos);
    // An empty value stays empty, which shows in the trace that the secret was not set.
    if (IsSecretKey(in.substr(key_start, eq - key_start)) && value_end > eq + 1) {
      out += kTraceSecret;
    } else {
      out.append(in, eq + 1, value_end - eq - 1);
    }
    pos = value_end;
  }
  return out;
}

std::string TraceLength(const char* text) { return text == nullptr ? std::string() : Length(std::strlen(text)); }

const char* TraceHidden(const char* text) { return text != nullptr && text[0] != '\0' ? kTraceSecret : ""; }

std::string TraceUrl(const char* url) {
  if (url == nullptr) return "";
  std::string text(url);
  const size_t query = text.find('?');
  // The "?" stays, so "/live?t=1" becomes "/live?***" and the line still shows that there was a
  // query.
  if (query != std::string::npos) text.replace(query + 1, std::string::npos, kTraceSecret);
  return text;
}

}  // namespace vantor
