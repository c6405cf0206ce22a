// The layer's web extension module, loaded by WebKit into every web
// process; the renderer side itself lives in the layer's library.

#include <webkit2/webkit-web-extension.h>

namespace qor::cef {
void WebExtensionInitialize(WebKitWebExtension* extension, GVariant* data);
}

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  qor::cef::WebExtensionInitialize(extension, const_cast<GVariant*>(data));
}
