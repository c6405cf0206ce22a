// The main program's sub-process road for pages. WebKit runs pages in web
// processes of its own, so what the program does when started with the
// browser's "type" switch runs there from this module: it registers the
// same callbacks, initialises the kit and enters it, and the kit binds its
// renderer application to the web process.

#include "ClientCallbacks.h"
#include "cef/cef_app.h"

extern "C" __attribute__((visibility("default"))) int QorCefRendererMain(int, char**) {
  static const qor_callbacks callbacks = qorclient::Callbacks();
  libQorSetCallBack(&callbacks);
  qor_config config;
  libQorClientInitialize(config);
  libEnterClassRoom(nullptr);
  return 0;
}
