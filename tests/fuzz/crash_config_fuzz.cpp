// The crash reporter's config.xml as the working folder may hold it: any
// bytes through the nesting check and the XML reader. A text is applied or
// refused; the stack holds either way.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CrashReportConfig.h"
#include "CrashUploader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  crashreport::CrashReportConfig config;
  const bool loaded = crashreport::LoadConfigXmlText(text, config);
  if (loaded && crashreport::XmlElementDepth(text, crashreport::kMaxConfigDepth) > crashreport::kMaxConfigDepth) {
    std::abort();
  }
  return 0;
}
