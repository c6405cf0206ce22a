#pragma once
// Process messages as GLib variants, the parameters of WebKit's user
// messages between the browser process and its web processes.
//
// An argument list is "av"; each value is a variant of its own type: "mv"
// (null, an empty maybe), "b", "i", "d", "s", "ay" (binary), "a{sv}"
// (dictionary, keys in their order) or "av" (list). Anything else, or
// nesting deeper than kMaxDepth, does not decode: a web process that runs
// page content is not trusted to send well-formed values.

#include <glib.h>

#include "cef/cef_process_message.h"

namespace qor::cef {

inline constexpr int kMaxMessageDepth = 32;

// A floating "av" reference for the list.
GVariant* EncodeList(const CefRefPtr<CefListValue>& list);
// False (and no list) when the variant is not a well-formed argument list.
bool DecodeList(GVariant* variant, CefRefPtr<CefListValue>& list);

// A message travels as "(sav)": its name and its arguments.
GVariant* EncodeMessage(const CefRefPtr<CefProcessMessage>& message);
CefRefPtr<CefProcessMessage> DecodeMessage(GVariant* variant);

}  // namespace qor::cef
