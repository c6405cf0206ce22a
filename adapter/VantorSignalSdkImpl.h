#pragma once
// The one signalling adapter: keeps the application credentials for the
// sign-in, switches the SDK's log and turns the SDK's connect-state and
// logout callbacks into the handler's events.

#include <log4cplus/logger.h>

#include <string>

#include "IVantorSignalSdk.h"

namespace vantor {

class VantorSignalSdkImpl : public IVantorSignalSdk {
 public:
  // Creates the adapter and starts the SDK on the first call.
  static VantorSignalSdkImpl* GetInstance();
  // Destroys the adapter and stops the SDK; nothing without one.
  static void DestroyInstance();
  // Whether the adapter was made (and the SDK started).
  KELVANE_API static bool Exists();

  bool SetAppInfo(const char* app_id, const char* app_token) override;
  bool Login(unsigned long long ssoid, const char* user_name, const char* second_text) override;
  bool Logout() override;
  bool SetLogFilter(int level, const char* path) override;
  void SetEventHandler(IVantorSignalEventHandler* handler) override;

  // The credentials a sign-in sends before SetAppInfo. Without a call the
  // adapter's settings give them (see AdapterSettings.h).
  KELVANE_API static void SetDefaultAppInfo(const std::string& app_id, const std::string& app_token);
  // Forgets the event handler and the default credentials, as in a fresh
  // process (tests that run after others in one process).
  static void ResetForTesting();

 private:
  VantorSignalSdkImpl();
  ~VantorSignalSdkImpl() override = default;

  log4cplus::Logger logger_;
  std::string app_id_;
  std::string app_token_;
};

}  // namespace vantor
