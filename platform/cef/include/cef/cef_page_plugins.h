#pragma once
// Test driver of the pages' plug-ins (the layer runs each page's plug-in
// elements in plug-in processes of their own).

#include <string>

#include "cef/cef_browser.h"

namespace qor::cef {

class PluginProcess;

// On the UI thread: the plug-in process that runs the page's elements of
// the MIME type (its instance ids are the page's element numbers, 1 for
// its first), null until it started.
CEF_EXPORT PluginProcess* PagePluginProcess(CefRefPtr<CefBrowser> browser, const std::string& mime_type);

}  // namespace qor::cef
