#pragma once
// Enters a script context for a scope; renderer main thread.

#include "cef/cef_v8.h"

class v8ContextScope {
 public:
  explicit v8ContextScope(CefRefPtr<CefV8Context> context) : context_(std::move(context)) {
    if (context_) context_->Enter();
  }
  ~v8ContextScope() {
    if (context_) context_->Exit();
  }
  v8ContextScope(const v8ContextScope&) = delete;
  v8ContextScope& operator=(const v8ContextScope&) = delete;

 private:
  CefRefPtr<CefV8Context> context_;
};
