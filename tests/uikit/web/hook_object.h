// A test hooks object of the renderer module: in a fresh script context,
// `global`.name(...) for each of `names` runs `handler` with that name.
#pragma once

#include <initializer_list>

#include "cef/cef_v8.h"

namespace qortest {

inline void BindHooks(CefRefPtr<CefV8Context> context, const char* global, CefRefPtr<CefV8Handler> handler,
                      std::initializer_list<const char*> names) {
  context->Enter();
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
  for (const char* name : names) {
    object->SetValue(name, CefV8Value::CreateFunction(name, handler), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  context->GetGlobal()->SetValue(global, object, V8_PROPERTY_ATTRIBUTE_NONE);
  context->Exit();
}

}  // namespace qortest
