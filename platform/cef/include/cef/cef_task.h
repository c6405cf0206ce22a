#pragma once
// Tasks posted to the framework's named threads.

#include <cstdint>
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

// A thread's task queue. Tasks posted to one runner without delay run one at
// a time, in posting order, never inside the posting call.
class CEF_EXPORT CefTaskRunner : public virtual CefBaseRefCounted {
 public:
  // False when the thread no longer runs (the task is dropped unrun).
  virtual bool PostTask(CefRefPtr<CefTask> task) = 0;
  virtual bool PostDelayedTask(CefRefPtr<CefTask> task, int64_t delay_ms) = 0;
  virtual bool BelongsToCurrentThread() = 0;
};

// Runs the task on the named thread once the delay has passed; a thread that
// no longer runs then drops it.
CEF_EXPORT bool CefPostDelayedTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms);
