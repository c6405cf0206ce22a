// A renderer program for the framework's tests: started by a browser host
// with "--type=renderer", it answers every browser message with a copy of
// it, and ends at once, as a crash would, on "crash".

#include <cstdlib>

#include "cef/cef_app.h"
#include "cef/cef_renderer.h"

namespace {

class EchoApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() == "crash") std::abort();
    browser->SendProcessMessage(PID_BROWSER, message->Copy());
    return true;
  }

 private:
  IMPLEMENT_REFCOUNTING(EchoApp);
};

}  // namespace

int main(int argc, char* argv[]) {
  const int code = CefExecuteProcess(CefMainArgs(argc, argv), new EchoApp, nullptr);
  return code < 0 ? 1 : code;  // not meant to be a browser process
}

// The script engine keeps some of its own allocations until the process
// ends; they are not ours to free.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libjavascriptcoregtk-4.1.so\n";
}
