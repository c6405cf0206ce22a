#pragma once
// A thread of the application's own with a task queue.

#include <string>

#include "cef/cef_task.h"

enum cef_thread_priority_t { TP_BACKGROUND = 0, TP_NORMAL = 1, TP_DISPLAY = 2, TP_REALTIME_AUDIO = 3 };
enum cef_message_loop_type_t { ML_TYPE_DEFAULT = 0, ML_TYPE_UI = 1, ML_TYPE_IO = 2 };
enum cef_com_init_mode_t { COM_INIT_MODE_NONE = 0, COM_INIT_MODE_STA = 1, COM_INIT_MODE_MTA = 2 };

class CEF_EXPORT CefThread : public virtual CefBaseRefCounted {
 public:
  // Starts the thread. A stoppable thread is stopped and joined by Stop or
  // when its last reference goes; tasks still queued then are dropped unrun.
  static CefRefPtr<CefThread> CreateThread(const CefString& display_name, cef_thread_priority_t priority,
                                           cef_message_loop_type_t message_loop_type, bool stoppable,
                                           cef_com_init_mode_t com_init_mode);
  // Null once the thread is stopped.
  virtual CefRefPtr<CefTaskRunner> GetTaskRunner() = 0;
  virtual void Stop() = 0;
  virtual bool IsRunning() = 0;
};

namespace qor::cef {
// The display name of the calling thread if it is a CefThread, else "".
CEF_EXPORT std::string CurrentThreadName();
}  // namespace qor::cef
