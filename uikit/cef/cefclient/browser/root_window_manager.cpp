/*
 * Keeps the set of root windows, the active window with its browser, the loaded extensions and the
 * request contexts. A window is created, initialised and then registered; it reports back through
 * the Delegate calls, which move the active state and finally remove it. Registration, closing and
 * adding extensions hop to the main thread when called elsewhere. Each extension is offered to
 * ordinary windows, and their requests come back as hidden extension windows. When the last window
 * goes, the manager can quit the message loop.
 */
#include "cef/cefclient/browser/root_window_manager.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <ctime>

#include "cef/cef_task.h"
#include "cef/cefclient/browser/main_context.h"
#include "cef/cefclient/browser/main_message_loop.h"

namespace client {
namespace {

// Guards the handle below, which is kept outside the manager so that it can be read without one
// and from other threads.
std::mutex g_main_window_lock;
HWND g_main_window = nullptr;

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("RootWindowManager"); }

// Orders windows by address, so the set holds a window once and walks in address order, not in
// order of creation.
bool ByIdentity(const CefRefPtr<RootWindow>& a, const CefRefPtr<RootWindow>& b) { return a.get() < b.get(); }

// Ties a request context to the manager: it supplies the cookie manager, lets the PDF plugin run,
// loads the extensions named on the command line and passes them to the manager.
class ClientRequestContextHandler : public CefRequestContextHandler, public CefExtensionHandler {
 public:
  explicit ClientRequestContextHandler(RootWindowManager* manager) : manager_(manager) {
    if (CefCommandLine::GetGlobalCommandLine()->HasSwitch("request-context-block-cookies")) {
      cookie_manager_ = CefCookieManager::GetBlockingManager();
    }
  }

  // Null without the blocking switch, which leaves the framework's default cookie manager in use.
  CefRefPtr<CefCookieManager> GetCookieManager() override { return cookie_manager_; }

  bool OnBeforePluginLoad(const CefString& mime_type, const CefString&, bool, const CefString&,
                          CefRefPtr<CefWebPluginInfo>, cef_plugin_policy_t* policy) override {
    if (policy && *policy != PLUGIN_POLICY_ALLOW && mime_type == "application/pdf") {
      *policy = PLUGIN_POLICY_ALLOW;
      // True tells the framework that the policy was changed; false keeps its own decision.
      return true;
    }
    return false;
  }

  void OnRequestContextInitialized(CefRefPtr<CefRequestContext> context) override {
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    if (!command_line->HasSwitch("load-extension")) return;
    if (manager_->request_context_per_browser()) {
      LOG4CPLUS_ERROR(Logger(), "Cannot mix --load-extension and --request-context-per-browser");
      return;
    }
    const std::string value = command_line->GetSwitchValue("load-extension");
    std::size_t start = 0;
    // Splits the value at semicolons and skips empty parts: "a;;b" loads "a" and "b". After a
    // trailing semicolon start equals the size, which is still a valid position for find and
    // substr, and the loop ends on the empty part.
    while (start <= value.size()) {
      const std::size_t end = value.find(';', start);
      const std::string part = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!part.empty()) context->LoadExtension(part, this);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }

  void OnExtensionLoaded(CefRefPtr<CefExtension> extension) override { manager_->AddExtension(extension); }

  // Gives the extension the manager's active browser, which is an ordinary window's, since
  // extension windows do not become active. Null when there is none yet.
  CefRefPtr<CefBrowser> GetActiveBrowser(CefRefPtr<CefExtension> extension, CefRefPtr<CefBrowser>, bool) override {
    CefRefPtr<CefBrowser> active = manager_->GetActiveBrowser();
    if (!active) {
      LOG4CPLUS_WARN(Logger(),
                     "No active browser available for extension " << (extension ? extension->GetIdentifier() : ""));
    }
    return active;
  }

 private:
  RootWindowManager* manager_;  // outlives the contexts' use on the main thread
  CefRefPtr<CefCookieManager> cookie_manager_;
  IMPLEMENT_REFCOUNTING(ClientRequestContextHandler);
};

LRESULT TempWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) { return DefWindowProcW(window, message, w, l); }

HWND CreateTempWindow() {
  WNDCLASSEXW wc;  // registering again fails harmlessly
  wc.lpfnWndProc = &TempWindowProc;
  wc.lpszClassName = L"CefTempWindow";
  RegisterClassExW(&wc);
  // Created without WS_VISIBLE, so this 1 by 1 window stays hidden.
  return CreateWindowExW(0, L"CefTempWindow", L"", WS_OVERLAPPED | WS_CLIPCHILDREN, 0, 0, 1, 1, nullptr, nullptr,
                         nullptr, nullptr);
}

}  // namespace

HWND GetMainWindowHandle() {
  std::lock_guard<std::mutex> guard(g_main_window_lock);
  return g_main_window;
}

void SetMainWindowHandle(HWND window) {
  std::lock_guard<std::mutex> guard(g_main_window_lock);
  g_main_window = window;
}

std::string GetExtensionUrl(CefRefPtr<CefExtension> extension) {
  if (!extension) return "";
  const auto manifest = extension->GetManifest();
  auto it = manifest.find("browser_action.default_popup");
  if (it == manifest.end() || it->second.empty()) return "";
  return "chrome-extension://" + extension->GetIdentifier() + "/" + it->second;
}

RootWindowManager::RootWindowManager(bool terminate_when_all_windows_closed)
    : terminate_when_all_windows_closed_(terminate_when_all_windows_closed), root_windows_(&ByIdentity) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  request_context_per_browser_ = command_line->HasSwitch("request-context-per-browser");
  request_context_shared_cache_ = command_line->HasSwitch("request-context-shared-cache");
}

RootWindowManager::~RootWindowManager() {
  // Every root window has been destroyed by now.
  SetMainWindowHandle(nullptr);
  // The framework references are dropped here because MainContextImpl::Shutdown destroys the
  // manager before it shuts the framework down.
  shared_request_context_ = nullptr;
  if (temp_window_) DestroyWindow(temp_window_);
  extensions_.clear();
}

bool RootWindowManager::OnMainThread() const {
  MainMessageLoop* loop = MainMessageLoop::Get();
  // Without a loop the caller's thread counts as the main thread, so work is done at once where
  // there is nowhere to post it.
  return !loop || loop->RunsTasksOnCurrentThread();
}

bool RootWindowManager::PostToMain(std::function<void()> closure) {
  MainMessageLoop* loop = MainMessageLoop::Get();
  // False when there is no loop or it takes no more tasks; the closure is then dropped. Closures
  // posted in this file capture the bare manager pointer, so the manager must outlive them.
  return loop && loop->PostClosure(std::move(closure));
}

CefRefPtr<RootWindow> RootWindowManager::CreateRootWindow(const RootWindowConfig& config) {
  CefBrowserSettings settings;
  if (MainContext* context = MainContext::GetInstance()) context->PopulateBrowserSettings(&settings);
  const bool use_views = MainContext::GetInstance() && MainContext::GetInstance()->UseViews();
  CefRefPtr<RootWindow> window = RootWindow::Create(use_views);
  // Init has to come before registration, which at once asks the window for WithExtension and, for
  // the first window, for its handle and browser.
  window->Init(this, config, settings);
  OnRootWindowCreated(window);
  return window;
}

CefRefPtr<RootWindow> RootWindowManager::CreateRootWindowAsPopup(bool with_controls, bool with_osr,
                                                                 const PopupFeatures& features,
                                                                 CefWindowInfo& window_info,
                                                                 CefRefPtr<CefClient>& client,
                                                                 CefBrowserSettings& settings,
                                                                 const std::string& url) {
  // Made with the first popup and then reused; it lasts until the quit task or the destructor
  // destroys it.
  if (!temp_window_) temp_window_ = CreateTempWindow();
  // Window info, client and settings belong to the caller and are passed by reference, so changes
  // made here and in InitPopup reach the caller.
  if (MainContext* context = MainContext::GetInstance()) context->PopulateBrowserSettings(&settings);
  CefRefPtr<RootWindow> window = RootWindow::Create(false);
  window->InitPopup(this, with_controls, with_osr, features, window_info, client, settings, url);
  OnRootWindowCreated(window);
  return window;
}

CefRefPtr<RootWindow> RootWindowManager::CreateRootWindowAsExtension(CefRefPtr<CefExtension> extension,
                                                                     const CefRect& source_bounds,
                                                                     void* parent_window,
                                                                     std::function<void()> close_callback,
                                                                     bool with_controls, bool with_osr) {
  const std::string url = GetExtensionUrl(extension);
  // Covers a null extension as well as one without a popup page; the caller gets null and no
  // window is made.
  if (url.empty()) {
    LOG4CPLUS_ERROR(Logger(), "Extension cannot be loaded directly.");
    return nullptr;
  }
  RootWindowConfig config;
  config.with_controls = with_controls;
  config.with_osr = with_osr;
  config.with_extension = true;
  config.initially_hidden = true;
  config.source_bounds = source_bounds;
  config.parent_window = parent_window;
  config.close_callback = std::move(close_callback);
  config.url = url;
  return CreateRootWindow(config);
}

bool RootWindowManager::HasRootWindowAsExtension(CefRefPtr<CefExtension> extension) {
  if (!extension) return false;
  const std::string url = GetExtensionUrl(extension);
  for (const auto& window : root_windows_) {
    // Ordinary windows are passed over even if they show a page of the extension.
    if (!window->WithExtension()) continue;
    CefRefPtr<CefBrowser> browser = window->GetBrowser();
    if (!browser || !browser->GetMainFrame()) continue;
    const std::string shown = browser->GetMainFrame()->GetURL();
    const std::string prefix = "chrome-extension://" + extension->GetIdentifier() + "/";
    // Any page of the extension counts, not just its popup. The closing slash in the prefix keeps
    // "abc" from matching an extension called "abcd". A window with no browser or main frame yet
    // is not counted.
    if (shown.compare(0, prefix.size(), prefix) == 0) return true;
  }
  (void)url;
  return false;
}

int RootWindowManager::GetBrowserIdForPage(const std::string& url) {
  const std::string page = url.substr(0, url.find('#'));
  for (const auto& window : root_windows_) {
    CefRefPtr<CefBrowser> browser = window->GetBrowser();
    if (!browser) continue;
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    if (!frame) continue;
    const std::string shown = frame->GetURL();
    // Without "index.html" in the address, find gives npos and the whole address becomes the
    // prefix.
    const std::string prefix = shown.substr(0, shown.find("index.html"));
    // An empty address shows no page, so it matches none.
    if (prefix.empty()) continue;
    // The prefix may stand anywhere in the page address, not just at its start.
    if (page.find(prefix) != std::string::npos) return browser->GetIdentifier();
  }
  return -1;
}

bool RootWindowManager::HasWinType(const std::string& win_type) {
  for (const auto& window : root_windows_) {
    if (window->GetWinType() == win_type) return true;
  }
  return false;
}

CefRefPtr<RootWindow> RootWindowManager::GetWindowForBrowser(int browser_id) {
  for (const auto& window : root_windows_) {
    CefRefPtr<CefBrowser> browser = window->GetBrowser();
    if (browser && browser->GetIdentifier() == browser_id) return window;
  }
  return nullptr;
}

CefRefPtr<RootWindow> RootWindowManager::GetActiveRootWindow() const { return active_root_window_; }

CefRefPtr<CefBrowser> RootWindowManager::GetActiveBrowser() const {
  // Returns a counted reference taken under the lock, so the browser stays valid for the caller
  // even if another window becomes active meanwhile.
  std::lock_guard<std::mutex> guard(active_browser_lock_);
  return active_browser_;
}

void RootWindowManager::CloseAllWindows(bool force) {
  if (!OnMainThread()) {
    PostToMain([this, force] { CloseAllWindows(force); });
    return;
  }
  if (root_windows_.empty()) return;
  // Closing a window can lead to OnRootWindowDestroyed, which erases it from the set and would
  // break a walk over the set itself. The copy also keeps each window alive until its turn.
  const std::vector<CefRefPtr<RootWindow>> copy(root_windows_.begin(), root_windows_.end());
  for (const auto& window : copy) window->Close(force);
}

void RootWindowManager::AddExtension(CefRefPtr<CefExtension> extension) {
  if (!OnMainThread()) {
    PostToMain([this, extension] { AddExtension(extension); });
    return;
  }
  // Extensions without a popup page are not kept, and this test also catches null before the
  // identifiers are read below.
  if (GetExtensionUrl(extension).empty()) return;
  for (const auto& known : extensions_) {
    if (known->GetIdentifier() == extension->GetIdentifier()) return;
  }
  extensions_.push_back(extension);
  // Copied because a window's answer may be a new extension window, which is inserted into the set
  // during this loop.
  const std::vector<CefRefPtr<RootWindow>> copy(root_windows_.begin(), root_windows_.end());
  for (const auto& window : copy) {
    // The whole list is sent, not just the new entry; CreateExtensionWindow turns down those that
    // already have a window.
    if (!window->WithExtension()) window->OnExtensionsChanged(extensions_);
  }
}

std::vector<CefRefPtr<RootWindow>> RootWindowManager::GetRootWindows() const {
  // The set is changed on the main thread with this lock held, so main-thread readers go without
  // it, while this snapshot can be taken from other threads.
  std::lock_guard<std::mutex> guard(windows_lock_);
  return std::vector<CefRefPtr<RootWindow>>(root_windows_.begin(), root_windows_.end());
}

void RootWindowManager::OnRootWindowCreated(CefRefPtr<RootWindow> root_window) {
  if (!OnMainThread()) {
    // The closure holds its own reference, so the window lives at least until it is registered.
    PostToMain([this, root_window] { OnRootWindowCreated(root_window); });
    return;
  }
  {
    std::lock_guard<std::mutex> guard(windows_lock_);
    root_windows_.insert(root_window);
  }
  // Extension windows are left out, as they would otherwise ask for extension windows in their
  // turn.
  if (!root_window->WithExtension()) {
    root_window->OnExtensionsChanged(extensions_);
    // The first window becomes active without waiting for an activation event. Extension windows
    // count towards the size too.
    if (root_windows_.size() == 1) OnRootWindowActivated(root_window.get());
  }
}

CefRefPtr<CefRequestContext> RootWindowManager::GetRequestContext(RootWindow*) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  if (request_context_per_browser_) {
    CefRequestContextSettings settings;
    if (command_line->HasSwitch("cache-path")) {
      settings.cache_path = command_line->GetSwitchValue("cache-path");
      // Gives the context a cache folder of its own by appending the time in seconds: "/c/x" at
      // time 1000 becomes "/c/x1000". With the shared-cache switch the path is used as it stands.
      if (!request_context_shared_cache_) settings.cache_path += std::to_string(std::time(nullptr));
    }
    return CefRequestContext::CreateContext(settings, new ClientRequestContextHandler(this));
  }
  // One context, made on first use, serves all windows in this mode. Building it from the global
  // context makes it share that context's storage.
  if (!shared_request_context_) {
    shared_request_context_ =
        CefRequestContext::CreateContext(CefRequestContext::GetGlobalContext(), new ClientRequestContextHandler(this));
  }
  return shared_request_context_;
}

void RootWindowManager::OnTest(RootWindow*, int) {}

void RootWindowManager::OnExit(RootWindow*) { CloseAllWindows(false); }

void RootWindowManager::OnRootWindowDestroyed(RootWindow* root_window) {
  CefRefPtr<RootWindow> keep(root_window);  // released below, on this thread
  {
    std::lock_guard<std::mutex> guard(windows_lock_);
    // The set may hold the last other reference to the window; keep holds the object until this
    // method returns.
    root_windows_.erase(keep);
  }
  if (active_root_window_.get() == root_window) {
    active_root_window_ = nullptr;
    SetMainWindowHandle(nullptr);
    std::lock_guard<std::mutex> guard(active_browser_lock_);
    active_browser_ = nullptr;
  }
  // Extension windows are in the set as well, so the loop goes on until they have closed too.
  if (terminate_when_all_windows_closed_ && root_windows_.empty()) {
    // Posted instead of done here, so the window that is reporting its end can finish its own
    // teardown before the loop quits.
    CefPostTask(TID_UI, qor::cef::MakeTask([this] {
                  if (temp_window_) {
                    DestroyWindow(temp_window_);
                    // Cleared so that the destructor does not destroy the same window again.
                    temp_window_ = nullptr;
                  }
                  if (MainMessageLoop* loop = MainMessageLoop::Get()) loop->Quit();
                }));
  }
}

void RootWindowManager::OnRootWindowActivated(RootWindow* root_window) {
  if (!root_window || root_window->WithExtension()) return;
  // A repeated activation changes nothing; a browser that appears later arrives through
  // OnBrowserCreated instead.
  if (active_root_window_.get() == root_window) return;
  active_root_window_ = root_window;
  SetMainWindowHandle(root_window->GetWindowHandle());
  std::lock_guard<std::mutex> guard(active_browser_lock_);
  // May be null when the window is activated before its browser exists.
  active_browser_ = root_window->GetBrowser();
}

void RootWindowManager::OnBrowserCreated(RootWindow* root_window, CefRefPtr<CefBrowser> browser) {
  // Only the active window's browser matters here; other windows have theirs read when they are
  // activated.
  if (active_root_window_.get() != root_window) return;
  std::lock_guard<std::mutex> guard(active_browser_lock_);
  active_browser_ = browser;
}

void RootWindowManager::CreateExtensionWindow(CefRefPtr<CefExtension> extension, const CefRect& source_bounds,
                                              void* parent_window, std::function<void()> close_callback,
                                              bool with_osr) {
  // Several ordinary windows may ask for the same extension, and this check turns down a request
  // once a window shows one of its pages.
  if (!HasRootWindowAsExtension(extension)) {
    CreateRootWindowAsExtension(extension, source_bounds, parent_window, std::move(close_callback), false,
                                with_osr);
  }
}

}  // namespace client
