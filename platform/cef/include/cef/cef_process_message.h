#pragma once
// Named messages between the browser process and a renderer process.

#include "cef/cef_values.h"

enum CefProcessId { PID_BROWSER, PID_RENDERER };

class CEF_EXPORT CefProcessMessage : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);

  CefString GetName() const { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() const { return arguments_; }
  CefRefPtr<CefProcessMessage> Copy() const;

 private:
  explicit CefProcessMessage(CefString name) : name_(std::move(name)), arguments_(CefListValue::Create()) {}

  CefString name_;
  CefRefPtr<CefListValue> arguments_;
  IMPLEMENT_REFCOUNTING(CefProcessMessage);
};

inline CefRefPtr<CefProcessMessage> cef_process_message_create(const CefString& name) {
  return CefProcessMessage::Create(name);
}
