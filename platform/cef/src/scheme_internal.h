#pragma once
// Between the scheme handler factories and the page engine.

#include <functional>
#include <string>
#include <vector>

#include "cef/cef_scheme.h"

namespace qor::cef {

// The schemes that have a factory now.
CEF_EXPORT std::vector<std::string> RegisteredSchemes();
// Runs on the registering thread for each scheme that gets a factory.
CEF_EXPORT void SetSchemeRegistrationHook(std::function<void(const std::string& scheme)> hook);
// Asks the factory of the URL's scheme on the IO thread; the answer (null:
// none) reaches the callback there, or on the calling thread when the IO
// thread does not run.
CEF_EXPORT void ResolveSchemeRequestAsync(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url,
                               std::function<void(CefRefPtr<CefResourceHandler>)> done);

}  // namespace qor::cef
