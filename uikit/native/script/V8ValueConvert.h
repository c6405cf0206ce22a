#pragma once
// Script values to browser values, for the parameter text of the script
// objects' logs and slow-call reports. Renderer thread, inside a script
// call. Nothing is reported: values without a conversion are dropped, so
// are containers that hold themselves (where they come back), containers
// nested deeper than 64 and every value past the first 100,000 that one
// conversion visits. A date gives an empty text.

#include "cef/cef_v8.h"
#include "cef/cef_values.h"

// One entry per argument (an empty list for none).
CefRefPtr<CefListValue> V8ValuesToListValue(const CefV8ValueList& arguments);
// Holds the list of V8ValuesToListValue when there is an argument; a null
// value otherwise.
CefRefPtr<CefValue> V8ValuesToCefValue(const CefV8ValueList& arguments);
CefRefPtr<CefListValue> V8ArrayToListValue(CefRefPtr<CefV8Value> array);
// An object of more than 100 keys becomes {"...": "[Object Object]"}.
CefRefPtr<CefDictionaryValue> V8ObjectToDictionaryValue(CefRefPtr<CefV8Value> object);
// The arguments as compact JSON: a JSON array, "null" for none.
std::string V8ValuesToJson(const CefV8ValueList& arguments);
