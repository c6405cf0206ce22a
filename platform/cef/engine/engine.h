#pragma once
// The browser process's page engine: GTK and one WebKitWebContext with its
// on-disk data manager, made on first need on the UI thread and kept for
// the rest of the process (a later CefInitialize reuses it, so a test
// program starts the engine once). UI thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "cef/cef_app.h"
#include "cef/cef_browser.h"

namespace qor::cef::engine {

// The context, made now when needed; null when the engine cannot start
// (no X display).
WebKitWebContext* Context();
// Whether the engine runs already (nothing is started).
bool Started();
// Settings of a new view from the framework's settings and the browser's.
WebKitSettings* NewSettings(const CefBrowserSettings& settings);
// Serves the scheme's requests through the handler factories registered
// for it (CefRegisterSchemeHandlerFactory); safe to call more than once.
void RegisterScheme(const std::string& scheme);
// Messages the web extension sends to the whole context, by name.
using ContextMessageHandler = std::function<void(const char* name, GVariant* parameters)>;
void SetContextMessageHandler(ContextMessageHandler handler);
// A download WebKit started; the browser layer takes it over.
using DownloadHandler = std::function<void(WebKitDownload*)>;
void SetDownloadHandler(DownloadHandler handler);
// The folder of the layer's web extension.
std::string WebExtensionFolder();

}  // namespace qor::cef::engine
