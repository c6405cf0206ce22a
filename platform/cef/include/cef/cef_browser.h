#pragma once
// A browser: one page with its renderer process.

#include "cef/cef_process_message.h"

class CEF_EXPORT CefBrowser : public virtual CefBaseRefCounted {
 public:
  virtual int GetIdentifier() = 0;
  // Queues the message for the browser's process; false when it cannot go.
  virtual bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) = 0;
};
