#pragma once
// The signalling half of the adapter: signing in and out of the signalling
// server, and the events that answer it.

#include "KelvaneExport.h"

namespace vantor {

// Implemented by the kit. Called on the signalling SDK's callback threads:
// copy what you keep and hand it to your own thread.
class IVantorSignalEventHandler {
 public:
  // code 200 when the sign-in completed; any later change of the
  // connection arrives here too.
  virtual void onLoginConnect(int code, unsigned long long value) {
    (void)code;
    (void)value;
  }
  virtual void onLogout() {}
};

class KELVANE_API IVantorSignalSdk {
 protected:
  IVantorSignalSdk();
  virtual ~IVantorSignalSdk();

 public:
  virtual bool SetAppInfo(const char* app_id, const char* app_token) = 0;
  // True when the SDK started the sign-in; its outcome comes to onLoginConnect.
  virtual bool Login(unsigned long long ssoid, const char* user_name, const char* second_text) = 0;
  virtual bool Logout() = 0;
  virtual bool SetLogFilter(int level, const char* path) = 0;
  // Null leaves the stored handler in place; the caller keeps it alive.
  virtual void SetEventHandler(IVantorSignalEventHandler* handler) = 0;

  // Made on first use, which also starts the signalling SDK.
  static IVantorSignalSdk* GetIVantorSignalSdk();
  static void CloseIVantorSignalSdk();
  // This adapter has no version text of its own: null.
  static const char* GetSDKVersion();

  // Only CloseIVantorSignalSdk writes it (null).
  static IVantorSignalSdk* m_pIVantorSignalSdk;
};

}  // namespace vantor
