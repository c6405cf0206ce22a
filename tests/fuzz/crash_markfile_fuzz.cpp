// The UI kit's marker file as the crash reporter reads it: at most 1023
// bytes, up to the first zero byte, parsed only when it names "roler".
// Nothing may throw out of the reader or crash it, however deep the text.
#include <cstdint>
#include <string>

#include "CrashReportConfig.h"
#include "MachineInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= crashreport::kMarkFileLimit) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  if (text.find("roler") == std::string::npos) return 0;
  crashreport::CrashReportConfig config;
  crashreport::TakeMarkfileText(config, text);
  return 0;
}
