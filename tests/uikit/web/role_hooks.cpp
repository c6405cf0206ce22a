// The role tests' part of the renderer module: a "qorrole" object in every
// script context of WebKit's web processes.
//
//   qorrole.signIn(port)       the kit's signalling SDK in this web process
//                              signs in, through the signal adapter, at the
//                              signalling test server whose access look-up
//                              listens on 127.0.0.1:port; true once the
//                              sign-in ended 200; the process gets a
//                              speaker for the players' sound

#include <string>

#include "cef/cef_v8.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "devices/VirtualDevices.h"
#include "hook_object.h"
#include "kit_sdk_sign_in.h"

namespace {

using client::ClientAppRenderer;

class RoleHooks : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    if (name == "signIn") {
      // The players pace their pictures by the sound the kit's audio
      // output pulls: the web process gets a speaker to play it on.
      devices::AudioDevice speaker;
      speaker.name = "role speaker";
      speaker.guid = "role-speaker";
      devices::SetSpeakers({speaker});
      const int port = args.empty() ? 0 : args[0]->GetIntValue();
      retval = CefV8Value::CreateBool(port > 0 && qortest::SignInKitSdk(static_cast<uint16_t>(port), 42, "alice"));
      return true;
    }
    return false;
  }

 private:
  IMPLEMENT_REFCOUNTING(RoleHooks);
};

class RoleHooksDelegate : public ClientAppRenderer::Delegate {
 public:
  using Delegate::Delegate;
  void OnContextCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    qortest::BindHooks(context, "qorrole", new RoleHooks, {"signIn"});
  }
};

}  // namespace

namespace qortest {

void AddRoleHooks(ClientAppRenderer* app) {
  static RoleHooksDelegate hooks(app->delegates());  // lives as long as the web process
}

}  // namespace qortest
