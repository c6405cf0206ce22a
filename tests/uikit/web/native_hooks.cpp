// The native-control tests' part of the renderer module: a "qornative"
// object in every script context of WebKit's web processes.
//
//   qornative.openDb(), qornative.closeDb()
//                              the kit's local database opened in its data
//                              folder as a class entry opens it (the open's
//                              code), or closed again
//   qornative.leaveSteps(on)   the class tear-down's adapter steps record
//                              themselves as browser messages
//                              "qornative.step leave_channel <reason>" and
//                              "qornative.step logout <reason>" (the stored
//                              leave reason) from this context's browser
//                              and start nothing (false: the
//                              adapter's own steps again)
//   qornative.reason(), qornative.setReason(n)
//                              the stored enter/leave reason
//   qornative.netMessage(json) an "onNetStateChangeNtf" browser message
//                              handed straight to this context's
//                              native-control object; whether it took it
//   qornative.respond(name, json, code)
//                              the log upload's report sink called from a
//                              thread of its own (null: a null pointer)
//   qornative.waitUpload()     returns once no log upload runs and the
//                              page events it posted have run

#include <string>
#include <thread>

#include "KitFolders.h"
#include "business/CBusiDataMgr.h"
#include "cef/cef_process_message.h"
#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "hook_object.h"
#include "native/logging/UploadUikitLogMgr.h"
#include "native/pages/V8NativeControl.h"
#include "native/course/LocalDbMgr.h"
#include "native/userstatus/UserClassStatusMgr.h"

namespace {

using client::ClientAppRenderer;

class NativeHooks : public CefV8Handler {
 public:
  explicit NativeHooks(ClientAppRenderer::DelegateSet* delegates) : delegates_(delegates) {}
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    const std::int64_t id = ClientAppRenderer::FindInstanceId(context);
    auto is_text = [&](size_t i) { return i < args.size() && args[i]->IsString(); };
    auto text = [&](size_t i) { return is_text(i) ? std::string(args[i]->GetStringValue()) : std::string(); };
    if (name == "openDb") {
      retval = CefV8Value::CreateInt(client::LocalDbMgr::GetInstance()->Open(client::GetDataFolder(), "dbqor.db"));
    } else if (name == "closeDb") {
      client::LocalDbMgr::GetInstance()->Close();
    } else if (name == "leaveSteps") {
      client::CBusiDataMgr* business = client::CBusiDataMgr::GetInstance();
      if (args.empty() || !args[0]->GetBoolValue()) {
        business->SetLeaveSteps({});
        return true;
      }
      CefRefPtr<CefBrowser> browser = context->GetBrowser();
      auto step = [browser](const char* what) {
        return [browser, what] {
          const int reason = client::UserClassStatusMgr::GetInstance()->GetClassReason();
          browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create(std::string("qornative.step ") + what +
                                                                             " " + std::to_string(reason)));
          return false;
        };
      };
      business->SetLeaveSteps({step("leave_channel"), step("logout")});
    } else if (name == "reason") {
      retval = CefV8Value::CreateInt(client::UserClassStatusMgr::GetInstance()->GetClassReason());
    } else if (name == "setReason") {
      client::UserClassStatusMgr::GetInstance()->SetClassReason(
          static_cast<client::_QOR_USER_CLASS_REASON>(args.empty() ? 1 : args[0]->GetIntValue()));
    } else if (name == "netMessage") {
      CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onNetStateChangeNtf");
      message->GetArgumentList()->SetString(0, text(0));
      bool taken = false;
      for (auto* delegate : *delegates_) {
        auto* native = dynamic_cast<client::V8NativeControl*>(delegate);
        if (native && native->context_id() == id) {
          taken = native->OnProcessMessageReceived(nullptr, context->GetBrowser(), PID_BROWSER, message) || taken;
        }
      }
      retval = CefV8Value::CreateBool(taken);
    } else if (name == "respond") {
      const std::string event = text(0), json = text(1);
      const bool has_event = is_text(0), has_json = is_text(1);
      const int code = args.size() > 2 ? args[2]->GetIntValue() : 0;
      std::thread([&] {
        client::V8NativeControl::NativeResponse(has_event ? event.c_str() : nullptr, has_json ? json.c_str() : nullptr,
                                                code);
      }).join();
    } else if (name == "waitUpload") {
      client::UploadUikitLogMgr::GetInstance()->WaitUntilIdle();
      // The deliveries the upload posted run before this call returns.
      qor::cef::RunRendererTasks(0);
    }
    return true;
  }

 private:
  ClientAppRenderer::DelegateSet* delegates_;
  IMPLEMENT_REFCOUNTING(NativeHooks);
};

class NativeHooksDelegate : public ClientAppRenderer::Delegate {
 public:
  using Delegate::Delegate;
  void OnContextCreated(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    qortest::BindHooks(context, "qornative", new NativeHooks(app->delegates()),
                       {"openDb", "closeDb", "leaveSteps", "reason", "setReason", "netMessage", "respond", "waitUpload"});
  }
};

}  // namespace

namespace qortest {

void AddNativeHooks(ClientAppRenderer* app) {
  static NativeHooksDelegate hooks(app->delegates());  // lives as long as the web process
}

}  // namespace qortest
