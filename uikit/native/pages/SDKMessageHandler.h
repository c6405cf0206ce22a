#pragma once
// What a script module offers the native side that pushes events to it.

#include "cef/cef_process_message.h"

class SDKMessageHandler {
 public:
  virtual ~SDKMessageHandler() = default;
  // One pushed event; any thread. The default drops it.
  virtual void OnSDKMessage(CefRefPtr<CefProcessMessage> message) { (void)message; }
};
