#pragma once
// The page's application object "qorTravin": versions, the machine token,
// request signatures, opening web addresses in the desktop's browser, plain,
// encrypted and per-class local storage, configuration values, the class
// ids of business messages, page telemetry and a crash. Every method answers
// on the renderer thread before the page's call returns; no events.

#include <string>

#include "cef/shared/renderer/v8_script_objects.h"

namespace client {

class V8TravinSDK : public V8ScriptObject {
 public:
  static V8ObjectSet& Registry();
  // The pass phrase of encrypted entries (a GUID text of 36 characters;
  // no built-in value) and the machine-information program's absolute path
  // (Debian's dmidecode by default), read at construction.
  static constexpr const char* kPassphraseSetting = "QOR_LOCALSTORAGE_PASSPHRASE";
  static constexpr const char* kMachineInfoSetting = "QOR_MACHINE_INFO_TOOL";
  static constexpr const char* kDefaultMachineInfoTool = "/usr/sbin/dmidecode";

  V8TravinSDK(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id);

  // Only "http://" and "https://" addresses (any case of the scheme).
  static bool IsWebAddress(const std::string& text);

 protected:
  void Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
            CefString& exception) override;
  // The arguments of Sign and LocalStorageSetEnc are secrets: each shows as
  // "***".
  std::string CallParams(const std::string& method, const CefV8ValueList& arguments) override;

 private:
  std::string SystemToken();
  void Open(const std::string& url);
  // The slow-call rule for the calls whose arguments stay out of the report.
  void ReportIfSlow(const std::string& method, std::int64_t elapsed_ms);

  const std::string passphrase_;
  const std::string machine_info_tool_;
};

}  // namespace client
