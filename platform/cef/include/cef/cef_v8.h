#pragma once
// Script contexts, values, functions and accessors of a renderer.
//
// Every value belongs to the context it was made in; Create* calls make
// values in the entered context (the innermost Enter without its Exit on
// this thread), or in a detached context of the thread when none is
// entered. Script runs on the thread that owns the context only.

#include <functional>
#include <vector>

#include "cef/cef_browser.h"

class CefV8Value;
class CefV8Exception;

using CefV8ValueList = std::vector<CefRefPtr<CefV8Value>>;

enum cef_v8_propertyattribute_t {
  V8_PROPERTY_ATTRIBUTE_NONE = 0,
  V8_PROPERTY_ATTRIBUTE_READONLY = 1 << 0,
  V8_PROPERTY_ATTRIBUTE_DONTENUM = 1 << 1,
  V8_PROPERTY_ATTRIBUTE_DONTDELETE = 1 << 2,
};

enum cef_v8_accesscontrol_t { V8_ACCESS_CONTROL_DEFAULT = 0 };

class CEF_EXPORT CefV8Context : public virtual CefBaseRefCounted {
 public:
  // The innermost entered context of this thread, or null.
  static CefRefPtr<CefV8Context> GetCurrentContext();
  static CefRefPtr<CefV8Context> GetEnteredContext();
  static bool InContext();

  virtual bool IsValid() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual CefRefPtr<CefFrame> GetFrame() = 0;
  // The page's "window".
  virtual CefRefPtr<CefV8Value> GetGlobal() = 0;
  virtual bool Enter() = 0;
  virtual bool Exit() = 0;
  // Same underlying script context.
  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
  // Runs the code; on a throw fills the exception and returns false.
  virtual bool Eval(const CefString& code, const CefString& script_url, int start_line,
                    CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception) = 0;
};

class CEF_EXPORT CefV8Handler : public virtual CefBaseRefCounted {
 public:
  // True when handled; a non-empty exception is thrown into the script.
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                       const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                       CefString& exception) = 0;
};

class CEF_EXPORT CefV8Accessor : public virtual CefBaseRefCounted {
 public:
  virtual bool Get(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
                   CefString& exception) = 0;
  virtual bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
                   CefString& exception) = 0;
};

// Sees every named and indexed property access of its object before the
// object's own properties do. A Get that returns false (or sets no value)
// leaves the read to the object; a Set that returns false lets the value
// be stored as an ordinary property. A non-empty exception is thrown
// into the script either way.
class CEF_EXPORT CefV8Interceptor : public virtual CefBaseRefCounted {
 public:
  virtual bool Get(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
                   CefString& exception) = 0;
  virtual bool Get(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
                   CefString& exception) = 0;
  virtual bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
                   CefString& exception) = 0;
  virtual bool Set(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
                   CefString& exception) = 0;
};

class CEF_EXPORT CefV8Exception : public virtual CefBaseRefCounted {
 public:
  virtual CefString GetMessage() = 0;
  virtual CefString GetSourceLine() = 0;
  virtual CefString GetScriptResourceName() = 0;
  virtual int GetLineNumber() = 0;
  virtual int GetStartPosition() = 0;
  virtual int GetEndPosition() = 0;
};

class CEF_EXPORT CefV8StackTrace : public virtual CefBaseRefCounted {
 public:
  virtual int GetFrameCount() = 0;
};

// Array buffers over memory of the caller: told when the script engine no
// longer references the buffer's bytes.
class CEF_EXPORT CefV8ArrayBufferReleaseCallback : public virtual CefBaseRefCounted {
 public:
  // Once per buffer, on the thread where the engine lets the buffer go.
  virtual void ReleaseBuffer(void* buffer) = 0;
};

class CEF_EXPORT CefV8Value : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefV8Value> CreateUndefined();
  static CefRefPtr<CefV8Value> CreateNull();
  static CefRefPtr<CefV8Value> CreateBool(bool value);
  static CefRefPtr<CefV8Value> CreateInt(int value);
  static CefRefPtr<CefV8Value> CreateUInt(unsigned value);
  static CefRefPtr<CefV8Value> CreateDouble(double value);
  static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  // An accessor serves the keys set with SetValue(key, access, attribute).
  static CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor);
  // The interceptor is asked first; the accessor's keys come next.
  static CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor,
                                            CefRefPtr<CefV8Interceptor> interceptor);
  static CefRefPtr<CefV8Value> CreateArray(int length);
  static CefRefPtr<CefV8Value> CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler);
  // An ArrayBuffer of `length` bytes at `buffer`; the callback gets
  // `buffer` back once the engine has dropped it. Bytes from
  // qor::cef::AllocateArrayBufferBytes become the buffer's own, uncopied,
  // and must not be written while it lives; others are copied (a page's
  // engine refuses outside memory). Null (the bytes still the caller's)
  // when no buffer could be made.
  static CefRefPtr<CefV8Value> CreateArrayBuffer(void* buffer, size_t length,
                                                 CefRefPtr<CefV8ArrayBufferReleaseCallback> release_callback);

  virtual bool IsValid() = 0;
  virtual bool IsUndefined() = 0;
  virtual bool IsNull() = 0;
  virtual bool IsBool() = 0;
  virtual bool IsInt() = 0;
  virtual bool IsUInt() = 0;
  virtual bool IsDouble() = 0;
  virtual bool IsString() = 0;
  virtual bool IsObject() = 0;
  virtual bool IsArray() = 0;
  virtual bool IsFunction() = 0;
  virtual bool IsArrayBuffer() = 0;
  virtual bool IsDate() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Value> that) = 0;

  virtual bool GetBoolValue() = 0;
  virtual int GetIntValue() = 0;
  virtual unsigned GetUIntValue() = 0;
  virtual double GetDoubleValue() = 0;
  virtual CefString GetStringValue() = 0;

  virtual bool HasValue(const CefString& key) = 0;
  virtual bool HasValue(int index) = 0;
  virtual bool DeleteValue(const CefString& key) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(const CefString& key) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(int index) = 0;
  virtual bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                        cef_v8_propertyattribute_t attribute) = 0;
  virtual bool SetValue(int index, CefRefPtr<CefV8Value> value) = 0;
  // Makes the key an accessor property served by the object's accessor.
  virtual bool SetValue(const CefString& key, cef_v8_accesscontrol_t settings,
                        cef_v8_propertyattribute_t attribute) = 0;
  virtual bool GetKeys(std::vector<CefString>& keys) = 0;
  virtual int GetArrayLength() = 0;
  virtual bool SetUserData(CefRefPtr<CefBaseRefCounted> user_data) = 0;
  virtual CefRefPtr<CefBaseRefCounted> GetUserData() = 0;

  virtual CefString GetFunctionName() = 0;
  virtual CefRefPtr<CefV8Handler> GetFunctionHandler() = 0;
  // Calls in the value's own context; null on a throw, which HasException
  // then reports.
  virtual CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                const CefV8ValueList& arguments) = 0;
  virtual CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                           CefRefPtr<CefV8Value> object,
                                                           const CefV8ValueList& arguments) = 0;
  virtual bool HasException() = 0;
  virtual CefRefPtr<CefV8Exception> GetException() = 0;
  virtual bool ClearException() = 0;
};

namespace qor::cef {
// A new script context on the calling thread, for a frame (both may be
// null). Invalidated by ReleaseV8Context; values of a released context
// report not valid.
CEF_EXPORT CefRefPtr<CefV8Context> CreateV8Context(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
CEF_EXPORT void ReleaseV8Context(CefRefPtr<CefV8Context> context);
// A full, synchronous collection of the engine's heap (values still
// referenced from the native stack may survive it).
CEF_EXPORT void CollectV8Garbage();
// Array buffers made by CreateArrayBuffer whose bytes the engine still holds.
CEF_EXPORT size_t LiveV8ArrayBuffers();
// An array buffer of `length` bytes in the entered context whose bytes
// `fill` writes in place, in the engine's own memory: no copy of a buffer of
// the caller's. `released` runs once when the engine lets the buffer go (not
// when this returns null, and not after a throwing `fill`). The bytes given
// to `fill` are pinned: they stay the buffer's, at that address, for as long
// as the buffer lives (a page that transfers it gets a copy), so a holder of
// the returned value may go on writing them.
CEF_EXPORT CefRefPtr<CefV8Value> CreateFilledArrayBuffer(size_t length, const std::function<void(void* bytes)>& fill,
                                                        std::function<void()> released);
// Uninitialised memory for array buffers that the engine takes without a
// copy (CefV8Value::CreateArrayBuffer); any thread. Null when out of memory.
CEF_EXPORT void* AllocateArrayBufferBytes(size_t length);
CEF_EXPORT void FreeArrayBufferBytes(void* bytes);
// Whether CreateArrayBuffer takes these bytes as they are.
CEF_EXPORT bool ArrayBufferTakesBytes(const void* bytes, size_t length);
// The bytes of an array buffer value, or null.
CEF_EXPORT void* ArrayBufferBytes(CefRefPtr<CefV8Value> value);
}  // namespace qor::cef
