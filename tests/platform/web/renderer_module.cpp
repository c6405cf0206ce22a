// A renderer module for the framework's web tests: in every web process it
// answers each browser message with a copy of it, ends the process at once
// on "crash" as a crash would, and gives every frame a function
// "native.add(a, b)" bound synchronously.

#include <cstdlib>

#include "cef/cef_app.h"
#include "cef/cef_renderer.h"
#include "cef/cef_v8.h"

namespace {

class Add : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
               CefString& exception) override {
    if (arguments.size() != 2) {
      exception = "add(a, b)";
      return true;
    }
    retval = CefV8Value::CreateDouble(arguments[0]->GetDoubleValue() + arguments[1]->GetDoubleValue());
    return true;
  }
  IMPLEMENT_REFCOUNTING(Add);
};

class EchoApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) override {
    context->Enter();
    CefRefPtr<CefV8Value> native = CefV8Value::CreateObject(nullptr);
    native->SetValue("add", CefV8Value::CreateFunction("add", new Add), V8_PROPERTY_ATTRIBUTE_NONE);
    context->GetGlobal()->SetValue("native", native, V8_PROPERTY_ATTRIBUTE_NONE);
    context->Exit();
  }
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

extern "C" __attribute__((visibility("default"))) int QorCefRendererMain(int argc, char* argv[]) {
  return CefExecuteProcess(CefMainArgs(argc, argv), new EchoApp, nullptr);
}
