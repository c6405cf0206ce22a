#pragma once
// Bases of the script modules: one counted object that is the accessor,
// the interceptor and the method handler of its page object, and takes the
// events the native side pushes to it.

#include "cef/cef_v8.h"
#include "native/pages/SDKMessageHandler.h"

class V8GetSetHandler : public CefV8Accessor, public CefV8Interceptor {};

class V8Module : public V8GetSetHandler, public CefV8Handler {};

// Adds nothing: names the combination a module derives from.
template <class T>
class BridgeModule : public V8Module, public SDKMessageHandler {};
