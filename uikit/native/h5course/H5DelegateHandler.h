#pragma once
// The handler behind a context's three global courseware functions:
// "AcJs_get_encode" sends a courseware operation to the H5 room,
// "h5DataReport" turns courseware data into telemetry records and
// "AcJs_get_func" runs page actions (group PK sync, full screen, refresh).
// Renderer main thread only.

#include <log4cplus/logger.h>

#include <string>

#include "cef/cef_v8.h"

namespace client {

class H5DelegateHandler : public CefV8Handler {
 public:
  H5DelegateHandler();
  ~H5DelegateHandler() override;

  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

  // One "H5DataReport" record per object (or null) of a JSON array.
  void ReportH5Data(const std::string& text);

 private:
  void RunFunctions(const std::string& text);

  log4cplus::Logger logger_;
  IMPLEMENT_REFCOUNTING(H5DelegateHandler);
};

}  // namespace client
