#pragma once
// The page's member-list object, bound as "qorUserModule" in every trusted
// context: member and sub-class queries answered through page callbacks,
// watched users, the live online and hands-up counts as properties, and
// the member-list centre's pushed events.
//
// Renderer main thread, except OnSDKMessage and InvokeCallback, which move
// themselves there. The page object holds the module as its user data; the
// centre's callbacks hold the page function and the context id, never the
// module.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "native/pages/V8Module.h"

namespace client {

class V8UserInfo : public BridgeModule<V8UserInfo> {
 public:
  explicit V8UserInfo(std::int64_t context_id);
  ~V8UserInfo() override;

  // Joins the live set and builds the page object.
  CefRefPtr<CefV8Value> CreateV8Object();
  std::int64_t context_id() const { return context_id_; }

  // The live set; the centre hands its events to every member.
  static void AddLiveModule(V8UserInfo* module);
  static void RemoveLiveModule(V8UserInfo* module);
  static void ForEachLiveModule(const std::function<void(V8UserInfo*)>& visit);
  // Lets go of the page functions of the modules of a released context,
  // which would otherwise keep its script alive.
  static void ForgetContext(std::int64_t context_id);

  // Calls the page function with (code, text) in its context; any thread.
  static void InvokeCallback(std::int64_t context_id, int code, const std::string& text,
                             CefRefPtr<CefV8Value> function);

  void OnSDKMessage(CefRefPtr<CefProcessMessage> message) override;

  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;
  bool Get(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
           CefString& exception) override;
  bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
           CefString& exception) override;
  bool Get(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval, CefString& exception) override;
  bool Set(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value, CefString& exception) override;

 private:
  using PageCallback = std::function<void(int, const std::string&)>;
  PageCallback WrapCallback(CefRefPtr<CefV8Value> function) const;
  bool Fail(CefString& exception, const std::string& text);

  std::int64_t context_id_;
  std::map<std::string, CefRefPtr<CefV8Value>> functions_;
  IMPLEMENT_REFCOUNTING(V8UserInfo);
};

}  // namespace client
