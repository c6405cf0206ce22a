#pragma once
// Enters the page context registered under an id for the scope's life.
// Renderer main thread only.

#include <cstdint>

#include "cef/cef_v8.h"

class v8ContextIdScope {
 public:
  // Holds nothing when no context is registered under the id.
  explicit v8ContextIdScope(std::int64_t context_id);
  ~v8ContextIdScope();
  v8ContextIdScope(const v8ContextIdScope&) = delete;
  v8ContextIdScope& operator=(const v8ContextIdScope&) = delete;

  bool IsValid() const { return context_ && context_->IsValid(); }
  CefRefPtr<CefV8Context> context() const { return context_; }

 private:
  CefRefPtr<CefV8Context> context_;
  bool entered_ = false;
};
