#pragma once
// URI escaping.

#include "cef/cef_base.h"

// Percent-encodes every byte outside A-Z, a-z, 0-9 and "!'()*-._~" in
// upper-case hexadecimal; with use_plus a space becomes "+".
CEF_EXPORT CefString CefURIEncode(const CefString& text, bool use_plus);
