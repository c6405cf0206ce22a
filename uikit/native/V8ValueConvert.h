#pragma once
// Script values to browser values and their JSON text; renderer main
// thread, inside an entered context.

#include <string>

#include "cef/cef_v8.h"
#include "cef/cef_values.h"

// Booleans, integers, other numbers and strings as such; arrays as lists
// and objects as dictionaries, recursively; null and undefined as null, so
// that every value keeps its place. Functions give null too.
CefRefPtr<CefListValue> V8ValuesToListValue(const CefV8ValueList& values);
// The list of V8ValuesToListValue, or null when there are no values.
CefRefPtr<CefListValue> V8ValuesToCefValue(const CefV8ValueList& values);
// Compact JSON of a list ("" for null).
std::string CefListToJson(CefRefPtr<CefListValue> list);
