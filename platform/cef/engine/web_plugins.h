#pragma once
// Plug-in elements inside WebKit's web processes. WebKit loads no Pepper
// plug-ins, so the layer does what the browser's plug-in glue would: the
// `<embed>` and `<object>` elements of a type registered with
// "--register-pepper-plugins" get `postMessage` and "message" events, and
// their place on the page goes to the browser process, which runs the
// plug-in (page_plugins.h). Web process main thread only.

#include <webkit2/webkit-web-extension.h>

#include <string>

#include "plugin_messages.h"

namespace qor::cef {

// The MIME types of the registered plug-ins, from the renderer's command
// line.
void SetRegisteredPluginTypes(const std::string& switch_value);
// A new script context of the frame (the default world): its plug-in
// elements from now on. The elements of its previous document are gone.
void WatchPluginElements(WebKitWebPage* page, WebKitFrame* frame);
// Handles "qor:plugin-msg"; false for other messages.
bool HandlePluginMessage(WebKitWebPage* page, const std::string& name, GVariant* parameters);

}  // namespace qor::cef
