// The browsers of the browser process as the framework sees them: the
// registry of live browsers, the observers and providers of the tests, the
// test drivers of events, and the way to the engine library that makes the
// browsers themselves (loaded on the first one).

#include <dlfcn.h>

#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "browser_internal.h"
#include "cef/cef_page_plugins.h"
#include "cef/cef_request_context.h"
#include "cef/cef_scheme.h"
#include "cef/cef_task.h"

namespace qor::cef {
namespace {

struct Registry {
  std::mutex lock;
  std::map<int, BrowserHostBase*> browsers;  // live browsers, not owned
  ProcessMessageObserver observer;
  ScriptObserver script_observer;
  FileDialogProvider dialog_provider;
  bool os_modal_loop = false;
};

Registry& Reg() {
  static Registry* registry = new Registry;
  return *registry;
}

BrowserHostBase* FindBrowser(CefRefPtr<CefBrowser> browser) {
  if (!browser) return nullptr;
  std::lock_guard<std::mutex> guard(Reg().lock);
  auto it = Reg().browsers.find(browser->GetIdentifier());
  return it == Reg().browsers.end() ? nullptr : it->second;
}

}  // namespace

// The engine library lies beside this one.
CreateBrowserFunction* Engine() {
  static CreateBrowserFunction* create = [] () -> CreateBrowserFunction* {
    Dl_info info;
    std::string path = kEngineLibrary;
    if (dladdr(reinterpret_cast<void*>(&Engine), &info) && info.dli_fname) {
      const std::string self = info.dli_fname;
      path = self.substr(0, self.rfind('/') + 1) + kEngineLibrary;
    }
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
      std::fprintf(stderr, "qorcef: %s\n", dlerror());
      return nullptr;
    }
    return reinterpret_cast<CreateBrowserFunction*>(dlsym(library, kCreateBrowserSymbol));
  }();
  return create;
}

void RegisterBrowser(int id, BrowserHostBase* browser) {
  std::lock_guard<std::mutex> guard(Reg().lock);
  Reg().browsers[id] = browser;
}

void UnregisterBrowser(int id) {
  std::lock_guard<std::mutex> guard(Reg().lock);
  Reg().browsers.erase(id);
}

ProcessMessageObserver CurrentProcessMessageObserver() {
  std::lock_guard<std::mutex> guard(Reg().lock);
  return Reg().observer;
}

ScriptObserver CurrentScriptObserver() {
  std::lock_guard<std::mutex> guard(Reg().lock);
  return Reg().script_observer;
}

FileDialogProvider CurrentFileDialogProvider() {
  std::lock_guard<std::mutex> guard(Reg().lock);
  return Reg().dialog_provider;
}

void CloseAllBrowsersNow() {
  std::vector<CefRefPtr<BrowserHostBase>> browsers;
  {
    std::lock_guard<std::mutex> guard(Reg().lock);
    for (const auto& [id, browser] : Reg().browsers) browsers.push_back(browser);
  }
  for (auto& browser : browsers) browser->CloseNow();
}

void SetProcessMessageObserver(ProcessMessageObserver observer) {
  std::lock_guard<std::mutex> guard(Reg().lock);
  Reg().observer = std::move(observer);
}

CefRefPtr<CefBrowser> GetBrowserById(int id) {
  std::lock_guard<std::mutex> guard(Reg().lock);
  auto it = Reg().browsers.find(id);
  return it == Reg().browsers.end() ? nullptr : CefRefPtr<CefBrowser>(it->second);
}

std::string EvaluateInFrame(CefRefPtr<CefBrowser> browser, int frame_index, const std::string& expression,
                            std::chrono::milliseconds limit) {
  CefRefPtr<BrowserHostBase> impl = FindBrowser(browser);
  return impl ? impl->Evaluate(frame_index, expression, limit) : "no browser";
}

bool TakeSnapshot(CefRefPtr<CefBrowser> browser, ViewSnapshot* snapshot, std::chrono::milliseconds limit) {
  CefRefPtr<BrowserHostBase> impl = FindBrowser(browser);
  return impl && snapshot && impl->Snapshot(snapshot, limit);
}

void SendMouseClick(CefRefPtr<CefBrowser> browser, int x, int y, int button) {
  if (CefRefPtr<BrowserHostBase> impl = FindBrowser(browser)) impl->SendMouseClick(x, y, button);
}

bool ChooseContextMenuItem(CefRefPtr<CefBrowser> browser, int command_id) {
  CefRefPtr<BrowserHostBase> impl = FindBrowser(browser);
  return impl && impl->RunMenuCommand(command_id);
}

PluginProcess* PagePluginProcess(CefRefPtr<CefBrowser> browser, const std::string& mime_type) {
  BrowserHostBase* impl = FindBrowser(browser);
  return impl ? impl->plugin_process(mime_type) : nullptr;
}

long long RendererProcessId(CefRefPtr<CefBrowser> browser) {
  BrowserHostBase* impl = FindBrowser(browser);
  return impl ? impl->web_process() : 0;
}

bool DeliverProcessMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl) return false;
  bool handled = false;
  impl->DeliverMessage(message, &handled);
  return handled;
}

void SimulateRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) {
  if (BrowserHostBase* impl = FindBrowser(browser)) impl->Terminated(status);
}

void SetFileDialogProvider(FileDialogProvider provider) {
  std::lock_guard<std::mutex> guard(Reg().lock);
  Reg().dialog_provider = std::move(provider);
}

void SetScriptObserver(ScriptObserver observer) {
  std::lock_guard<std::mutex> guard(Reg().lock);
  Reg().script_observer = std::move(observer);
}

CefString GetLoadedString(CefRefPtr<CefFrame> frame) {
  auto* impl = dynamic_cast<FrameHostBase*>(frame.get());
  return impl ? impl->loaded_string() : CefString();
}

namespace {

class RecordingCallback : public CefRequestCallback, public CefSelectClientCertificateCallback {
 public:
  void Continue(bool allow) override { answer = allow ? 1 : 0; }
  void Cancel() override { answer = 0; }
  void Select(CefRefPtr<CefX509Certificate> cert) override {
    selected = true;
    certificate = cert;
  }
  int answer = -1;
  bool selected = false;
  CefRefPtr<CefX509Certificate> certificate;
  IMPLEMENT_REFCOUNTING(RecordingCallback);
};

}  // namespace

size_t SimulateContextMenu(CefRefPtr<CefBrowser> browser, int type_flags, size_t entries) {
  BrowserHostBase* impl = FindBrowser(browser);
  CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
  for (size_t i = 0; i < entries; ++i) model->AddItem(static_cast<int>(MENU_ID_BACK + i), "item");
  if (impl && impl->client()) {
    if (auto handler = impl->client()->GetContextMenuHandler()) {
      handler->OnBeforeContextMenu(browser, impl->main_frame(), CefContextMenuParams::Create(type_flags), model);
    }
  }
  return model->GetCount();
}

bool SimulateContextMenuCommand(CefRefPtr<CefBrowser> browser, int command_id) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  auto handler = impl->client()->GetContextMenuHandler();
  return handler && handler->OnContextMenuCommand(browser, impl->main_frame(),
                                                  CefContextMenuParams::Create(CM_TYPEFLAG_PAGE), command_id, 0);
}

void SimulateFrameLoadEnd(CefRefPtr<CefBrowser> browser, const CefString& frame_name, const CefString& url,
                          int http_status) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return;
  if (auto handler = impl->client()->GetLoadHandler()) {
    handler->OnLoadEnd(browser, impl->NewSubFrame(frame_name, url).get(), http_status);
  }
}

void SimulateLoadError(CefRefPtr<CefBrowser> browser, int error_code, const CefString& url) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return;
  if (auto handler = impl->client()->GetLoadHandler()) {
    handler->OnLoadError(browser, impl->main_frame(), error_code, "", url);
  }
}

bool SimulateCertificateError(CefRefPtr<CefBrowser> browser, int cert_error, const CefString& url,
                              CefRefPtr<CefSSLInfo> ssl_info) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  auto handler = impl->client()->GetRequestHandler();
  CefRefPtr<RecordingCallback> callback(new RecordingCallback);
  return handler && handler->OnCertificateError(browser, cert_error, url, ssl_info, callback.get()) &&
         callback->answer == 1;
}

int SimulateQuotaRequest(CefRefPtr<CefBrowser> browser, long long new_size) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return -1;
  auto handler = impl->client()->GetRequestHandler();
  CefRefPtr<RecordingCallback> callback(new RecordingCallback);
  if (handler) handler->OnQuotaRequest(browser, "http://origin/", new_size, callback.get());
  return callback->answer;
}

bool SimulateKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  auto handler = impl->client()->GetKeyboardHandler();
  bool shortcut = false;
  return handler && handler->OnPreKeyEvent(browser, event, nullptr, &shortcut);
}

CefRefPtr<CefBrowser> SimulatePopup(CefRefPtr<CefBrowser> opener, const CefString& target_url,
                                    const CefPopupFeatures& features) {
  BrowserHostBase* impl = FindBrowser(opener);
  if (!impl || !impl->client()) return nullptr;
  CefWindowInfo window_info;
  window_info.SetAsPopup(nullptr, "");
  CefRefPtr<CefClient> client = impl->client();
  CefBrowserSettings settings;
  bool no_script_access = false;
  if (auto handler = client->GetLifeSpanHandler()) {
    if (handler->OnBeforePopup(opener, impl->main_frame(), target_url, "", WOD_NEW_POPUP, true, features,
                               window_info, client, settings, &no_script_access)) {
      return nullptr;
    }
  }
  return impl->MakePopup(window_info, client, target_url);
}

bool SimulateProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  bool allow = false;
  if (auto handler = impl->client()->GetRequestHandler()) handler->OnProtocolExecution(browser, url, allow);
  return allow;
}

int SimulateSelectClientCertificate(CefRefPtr<CefBrowser> browser,
                                    const std::vector<CefRefPtr<CefX509Certificate>>& certificates) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return -1;
  auto handler = impl->client()->GetRequestHandler();
  CefRefPtr<RecordingCallback> callback(new RecordingCallback);
  if (!handler || !handler->OnSelectClientCertificate(browser, false, "host", 443, certificates, callback.get())) {
    return -1;
  }
  if (!callback->selected) return -2;
  if (!callback->certificate) return -3;
  for (size_t i = 0; i < certificates.size(); ++i) {
    if (certificates[i] == callback->certificate) return static_cast<int>(i);
  }
  return -3;
}

namespace {
class DownloadCallback : public CefBeforeDownloadCallback {
 public:
  void Continue(const CefString& download_path, bool show_dialog) override {
    continued = true;
    path = download_path;
    dialog = show_dialog;
  }
  bool continued = false;
  CefString path;
  bool dialog = false;
  IMPLEMENT_REFCOUNTING(DownloadCallback);
};
}  // namespace

bool SimulateDownload(CefRefPtr<CefBrowser> browser, const CefString& suggested_name, CefString* path,
                      bool* show_dialog) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  auto handler = impl->client()->GetDownloadHandler();
  if (!handler) return false;
  CefRefPtr<DownloadCallback> callback(new DownloadCallback);
  CefDownloadItem item{"http://download/" + suggested_name, suggested_name};
  handler->OnBeforeDownload(browser, item, suggested_name, callback.get());
  if (path) *path = callback->path;
  if (show_dialog) *show_dialog = callback->dialog;
  return callback->continued;
}

bool SimulateDragEnter(CefRefPtr<CefBrowser> browser) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  auto handler = impl->client()->GetDragHandler();
  return handler && handler->OnDragEnter(browser, 1);
}

void SimulateDraggableRegions(CefRefPtr<CefBrowser> browser, const std::vector<CefDraggableRegion>& regions) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return;
  if (auto handler = impl->client()->GetDragHandler()) handler->OnDraggableRegionsChanged(browser, regions);
}

bool SimulateSetFocus(CefRefPtr<CefBrowser> browser) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  auto handler = impl->client()->GetFocusHandler();
  return handler && handler->OnSetFocus(browser, FOCUS_SOURCE_NAVIGATION);
}

void SimulateTakeFocus(CefRefPtr<CefBrowser> browser, bool next) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return;
  if (auto handler = impl->client()->GetFocusHandler()) handler->OnTakeFocus(browser, next);
}

bool SimulateAutoResize(CefRefPtr<CefBrowser> browser, const CefSize& size) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  auto handler = impl->client()->GetDisplayHandler();
  return handler && handler->OnAutoResize(browser, size);
}

void SimulateFullscreen(CefRefPtr<CefBrowser> browser, bool fullscreen) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return;
  if (auto handler = impl->client()->GetDisplayHandler()) handler->OnFullscreenModeChange(browser, fullscreen);
}

CefString SimulateResourceLoad(CefRefPtr<CefBrowser> browser, const CefString& url) {
  BrowserHostBase* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return url;
  CefRefPtr<CefRequestHandler> handler = impl->client()->GetRequestHandler();
  if (!handler) return url;
  CefRefPtr<CefRequest> request = CefRequest::Create(url);
  CefRefPtr<CefFrame> frame = impl->main_frame();
  auto answer = std::make_shared<std::promise<cef_return_value_t>>();
  auto result = answer->get_future();
  auto ask = [handler, browser, frame, request, answer] {
    answer->set_value(handler->OnBeforeResourceLoad(browser, frame, request));
  };
  if (!CefPostTask(TID_IO, MakeTask(ask))) ask();
  return result.get() == RV_CANCEL ? CefString() : request->GetURL();
}

CefRefPtr<CefBrowser> GetDevTools(CefRefPtr<CefBrowser> browser) {
  BrowserHostBase* impl = FindBrowser(browser);
  return impl ? impl->devtools() : nullptr;
}

bool IsOSModalLoop() {
  std::lock_guard<std::mutex> guard(Reg().lock);
  return Reg().os_modal_loop;
}

bool AccessibilityEnabled(CefRefPtr<CefBrowser> browser) {
  BrowserHostBase* impl = FindBrowser(browser);
  return impl && impl->accessibility();
}

int MoveNotifications(CefRefPtr<CefBrowser> browser) {
  BrowserHostBase* impl = FindBrowser(browser);
  return impl ? impl->moves() : 0;
}

}  // namespace qor::cef

void CefSetOSModalLoop(bool os_modal_loop) {
  std::lock_guard<std::mutex> guard(qor::cef::Reg().lock);
  qor::cef::Reg().os_modal_loop = os_modal_loop;
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext> request_context) {
  qor::cef::CreateBrowserFunction* create = qor::cef::Engine();
  return create && create(window_info, std::move(client), url, settings, std::move(request_context));
}
