#pragma once
// The renderer process's application: the native side of the pages in that
// process. It gives every script context an id in a process-wide registry,
// binds the script objects and the three global functions into the
// contexts of trusted pages, and fans the render-process events out to the
// script objects that joined its delegate set.

#include <log4cplus/logger.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cef/cef_renderer.h"
#include "cef/shared/common/client_app_other.h"

namespace client {

// Origins trusted besides the kit's own, comma-separated
// ("https://a.example,https://b.example:8443").
inline constexpr char kTrustedOriginsSwitch[] = "trusted-origins";
// The device-check page, the local machine's check service: libCheckMachine
// opens it itself, so its origin is trusted like the kit's own pages.
inline constexpr char kCheckMachineUrl[] = "http://127.0.0.1:8081#/teacher";

class ClientAppRenderer : public ClientAppOther, public CefRenderProcessHandler {
 public:
  class Delegate;
  using DelegateSet = std::set<Delegate*>;

  // Joins the set it is given (may be null) and leaves it when destroyed.
  class Delegate {
   public:
    explicit Delegate(DelegateSet* delegates);
    ~Delegate();
    Delegate(const Delegate&) = delete;
    Delegate& operator=(const Delegate&) = delete;

    virtual void OnRenderThreadCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefListValue>) {}
    virtual void OnWebKitInitialized(CefRefPtr<ClientAppRenderer>) {}
    virtual void OnBrowserCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>) {}
    virtual void OnBrowserDestroyed(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>) {}
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler(CefRefPtr<ClientAppRenderer>) { return nullptr; }
    virtual void OnContextCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                  CefRefPtr<CefV8Context>) {}
    virtual void OnContextReleased(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                   CefRefPtr<CefV8Context>) {}
    virtual void OnUncaughtException(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                     CefRefPtr<CefV8Context>, CefRefPtr<CefV8Exception>,
                                     CefRefPtr<CefV8StackTrace>) {}
    virtual void OnFocusedNodeChanged(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                      CefRefPtr<CefDOMNode>) {}
    virtual bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefProcessId,
                                          CefRefPtr<CefProcessMessage>) {
      return false;
    }

   protected:
    DelegateSet* delegates_;

   private:
    friend class ClientAppRenderer;
    // When it joined, so that one made during a dispatch at the address of
    // one that left is not taken for it.
    std::uint64_t joined_;
  };

  ClientAppRenderer();
  ~ClientAppRenderer() override;

  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  CefRefPtr<CefLoadHandler> GetLoadHandler() override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                           CefRefPtr<CefV8Exception> exception, CefRefPtr<CefV8StackTrace> stack_trace) override;
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  DelegateSet* delegates() { return &delegates_; }

  // Instance registry, renderer main thread only. Ids start at 1 and are
  // never reused; 0 means no context.
  static std::int64_t RegisterInstance(CefRefPtr<CefV8Context> context);
  static CefRefPtr<CefV8Context> FindInstance(std::int64_t id);
  static std::int64_t FindInstanceId(CefRefPtr<CefV8Context> context);
  static std::int64_t UnregisterInstance(CefRefPtr<CefV8Context> context);
  static void ForEachInstance(const std::function<void(CefRefPtr<CefV8Context>)>& visit);
  static bool HasInstanceWithUrl(const std::string& text);
  static bool IsRoomBrowser(int browser_id);
  static size_t InstanceCount();
  // Browser page table: the main-frame URL of each browser's first context.
  static std::string GetBrowserPage(int browser_id);
  static void SetBrowserPage(int browser_id, const std::string& url);

  // Pages whose main frame is trusted get the script objects and the global
  // functions: local files under the module's "res/", qorfile, the
  // configured domain's origin, the origins of the trusted-origins switch
  // and the origins added here.
  static void AddTrustedOrigin(const std::string& origin);
  static void ClearTrustedOrigins();
  bool IsTrustedPage(const std::string& url) const;

 private:
  // Calls the hook on every delegate still in the set, over a snapshot so
  // that delegates may leave (or join) while it runs.
  void ForEachDelegate(const std::function<void(Delegate*)>& call);

  DelegateSet delegates_;
  log4cplus::Logger logger_;
  bool last_editable_focus_ = false;
  std::string resource_folder_;  // module folder + "res/"
  std::string domain_origin_;
  std::vector<std::string> extra_origins_;  // from the switch
};

}  // namespace client
