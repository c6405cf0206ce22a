#pragma once
// URI escaping and JSON writing.

#include "cef/cef_base.h"
#include "cef/cef_values.h"

// Percent-encodes every byte outside A-Z, a-z, 0-9 and "!'()*-._~" in
// upper-case hexadecimal; with use_plus a space becomes "+".
CEF_EXPORT CefString CefURIEncode(const CefString& text, bool use_plus);

enum cef_json_writer_options_t {
  JSON_WRITER_DEFAULT = 0,
};

// Compact JSON of the value: dictionary keys in byte order, whole doubles
// with ".0", "<" and the line separators escaped as "\u003C", "\u2028"
// and "\u2029"; binary and unset entries, and a non-finite double, fail
// the whole text (empty result). A null value gives "null".
CEF_EXPORT CefString CefWriteJSON(CefRefPtr<CefValue> node, cef_json_writer_options_t options);
