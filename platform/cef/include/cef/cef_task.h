#pragma once
// Tasks posted to the framework's named threads.

#include <functional>

#include "cef/cef_base.h"

enum CefThreadId { TID_UI, TID_FILE, TID_IO, TID_RENDERER };

class CEF_EXPORT CefTask : public virtual CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

// False when the thread does not run (the UI thread exists between
// CefInitialize and CefShutdown).
CEF_EXPORT bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task);
CEF_EXPORT bool CefCurrentlyOn(CefThreadId thread_id);

namespace qor::cef {
// Wraps a closure as a task.
CEF_EXPORT CefRefPtr<CefTask> MakeTask(std::function<void()> closure);
}  // namespace qor::cef
