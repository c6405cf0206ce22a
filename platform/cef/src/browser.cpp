/*
 * Runs CEF browsers on native windows: each browser owns its navigation history and main frame,
 * calls the client's handlers itself, and passes loads, scripts and messages on to one renderer
 * process. Public calls mostly post a task to the UI thread, which then does the work and calls
 * the client. A mutex-guarded registry links the parts: it maps ids to live browsers and holds the
 * observers, the file dialog provider and the renderer. A browser enters it when its window is
 * made and leaves it when its close is reported. The Simulate functions look browsers up there and
 * call client handlers directly, returning what the client decided.
 */
#include "cef/cef_browser.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "cef/cef_renderer.h"
#include "cef/cef_request_context.h"
#include "cef/cef_scheme.h"
#include "cef/cef_task.h"

namespace qor::cef {
namespace {

class BrowserImpl;

// State shared by all threads. `lock` is not recursive, so code here copies an observer or a
// reference out under it and calls the copy after letting go; an observer that calls one of the
// setters would otherwise deadlock.
struct Registry {
  std::mutex lock;
  // An entry is added in Create and erased in Closed. The pointer stays valid in between because
  // the window, and after it the posted Closed task, holds a reference to the browser.
  std::map<int, BrowserImpl*> browsers;  // live browsers, not owned
  std::map<HWND, BrowserImpl*> by_window;
  ProcessMessageObserver observer;
  ScriptObserver script_observer;
  FileDialogProvider dialog_provider;
  // Ids count up from 1 and are not handed out again, so a late message for a closed browser finds
  // no entry rather than a newer browser.
  int next_id = 1;
  bool os_modal_loop = false;
  // The renderer sub-process that shows every browser of this process.
  std::shared_ptr<RendererHost> renderer;
  // Set at the first attempt to start the renderer, whether or not it succeeds; only
  // StopBrowserRenderer clears it.
  bool renderer_tried = false;
};

// The registry is allocated once and never deleted, so it can still be used while other static
// objects are being destroyed at exit.
Registry& Reg() {
  static Registry* registry = new Registry;
  return *registry;
}

// Returns false when the task could not be posted, in which case the closure has not run and will
// not run.
bool PostUi(std::function<void()> closure) { return CefPostTask(TID_UI, MakeTask(std::move(closure))); }

// Returns a shared reference, so the host stays alive for the caller's use even if
// StopBrowserRenderer runs at the same time. It is null when no renderer was started, and callers
// then carry on without one.
std::shared_ptr<RendererHost> CurrentRenderer() {
  std::lock_guard<std::mutex> guard(Reg().lock);
  return Reg().renderer;
}

// What the browser process was started with goes to its renderer too, as
// the settings of the kit live in switches.
std::vector<std::string> ForwardedSwitches() {
  CefCommandLine::SwitchMap switches;
  CefCommandLine::GetGlobalCommandLine()->GetSwitches(switches);
  std::vector<std::string> args;
  for (const auto& [name, value] : switches) {
    // In Chromium `type` tells a process which role it has, so this process's own value must not
    // reach the child.
    if (name == "type" || name == kChannelSwitch) continue;
    // A switch `lang` with the value `de` becomes `--lang=de`; a switch without a value becomes
    // just `--name`, with no trailing equals sign.
    args.push_back("--" + name + (value.empty() ? "" : "=" + value));
  }
  return args;
}

void OnRendererMessage(int browser_id, CefRefPtr<CefProcessMessage> message);
void OnRendererExit(cef_termination_status_t status);

// UI thread: the renderer, started with the first browser.
std::shared_ptr<RendererHost> EnsureRenderer() {
  {
    std::lock_guard<std::mutex> guard(Reg().lock);
    if (Reg().renderer_tried) return Reg().renderer;
    // Marked before the launch, and the lock is dropped while the process starts. A failed start
    // or a later exit of the renderer therefore does not lead to another try from the next
    // browser.
    Reg().renderer_tried = true;
  }
  const std::string executable = GetSettings().browser_subprocess_path;
  // Without an executable helper the browsers still work on their own: RunLoad makes its client
  // callbacks whether or not a renderer is there.
  if (executable.empty() || access(executable.c_str(), X_OK) != 0) return nullptr;
  std::shared_ptr<RendererHost> host(
      RendererHost::Launch(executable, ForwardedSwitches(), &OnRendererMessage, &OnRendererExit).release());
  std::lock_guard<std::mutex> guard(Reg().lock);
  Reg().renderer = host;
  return host;
}

// A frame may outlive its browser, because clients can keep references to it. It therefore holds a
// plain pointer back, not a reference, which also avoids a cycle with the browser that owns the
// main frame. Methods that use the pointer check it for null first.
class FrameImpl : public CefFrame {
 public:
  FrameImpl(BrowserImpl* browser, bool main, CefString name, long long id)
      : browser_(browser), main_(main), name_(std::move(name)), id_(id) {}

  bool IsMain() override { return main_; }
  CefString GetName() override { return name_; }
  long long GetIdentifier() override { return id_; }
  CefString GetURL() override {
    std::lock_guard<std::mutex> guard(lock_);
    return url_;
  }
  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& url, int) override;
  void LoadString(const CefString& html, const CefString& url) override;
  CefString loaded_string() {
    std::lock_guard<std::mutex> guard(lock_);
    return loaded_string_;
  }

  void SetURL(const CefString& url) {
    std::lock_guard<std::mutex> guard(lock_);
    url_ = url;
  }
  void Detach() { browser_ = nullptr; }

 private:
  BrowserImpl* browser_;  // cleared when the browser goes
  const bool main_;
  const CefString name_;
  const long long id_;
  // Guards url_ and loaded_string_, which the getters return as copies; the name, the id and the
  // main flag are const and need no lock.
  std::mutex lock_;
  CefString url_;
  CefString loaded_string_;
  IMPLEMENT_REFCOUNTING(FrameImpl);
};

// Browser and host are one object, so GetHost and GetBrowser both return `this`. Its life runs
// from Create, through any number of Navigate and RunLoad pairs, to WindowDestroyed and then
// Closed. After Closed the object may still be referenced, but closed_ turns navigation and
// messages into no-ops.
class BrowserImpl : public CefBrowser, public CefBrowserHost {
 public:
  BrowserImpl(int id, CefRefPtr<CefClient> client, CefRefPtr<CefRequestContext> context, bool popup)
      : id_(id), client_(std::move(client)), context_(std::move(context)), popup_(popup) {
    // The upper bits of a frame id are the browser id and the low 16 bits count its sub frames.
    // Browser 3 has main frame 196608 and its first sub frame is 196609; browser 4 starts at
    // 262144.
    main_frame_ = new FrameImpl(this, true, "", static_cast<long long>(id) << 16);
  }
  // Clients may still hold the main frame, so its pointer back is cleared before this object goes.
  ~BrowserImpl() override { main_frame_->Detach(); }

  // CefBrowser
  int GetIdentifier() override { return id_; }
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_.get(); }
  bool IsPopup() override { return popup_; }
  bool IsLoading() override { return loading_; }
  bool CanGoBack() override { return index_ > 0; }
  // With three entries and index_ 1 this compares 2 < 3 and allows going forward. With an empty
  // history it compares 0 < 0 and refuses.
  bool CanGoForward() override { return index_ + 1 < static_cast<int>(history_.size()); }
  void GoBack() override {
    // The index moves first and the entry is then loaded with add_to_history false, so the list
    // keeps its forward entries.
    if (CanGoBack()) Navigate(history_[--index_], false);
  }
  void GoForward() override {
    if (CanGoForward()) Navigate(history_[++index_], false);
  }
  void Reload() override {
    // index_ is -1 until something has been navigated to, and then there is nothing to reload.
    if (index_ >= 0) Navigate(history_[index_], false);
  }
  void StopLoad() override { loading_ = false; }
  // The observer sees the message before the renderer gets it. True means the message was
  // accepted; it is returned even when no renderer is running to receive it.
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    if (!message || target != PID_RENDERER || closed_) return false;
    ProcessMessageObserver observer;
    {
      std::lock_guard<std::mutex> guard(Reg().lock);
      observer = Reg().observer;
    }
    if (observer) observer(this, target, message);
    if (auto renderer = CurrentRenderer()) renderer->SendProcessMessage(id_, message);
    return true;
  }

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force_close) override {
    // The task holds a reference, so the browser cannot be deleted between this call and the time
    // the UI thread gets to it.
    CefRefPtr<BrowserImpl> self(this);
    PostUi([self, force_close] { self->DoCloseBrowser(force_close); });
  }
  HWND GetWindowHandle() override { return window_; }
  CefRefPtr<CefClient> GetClient() override { return client_; }
  CefRefPtr<CefRequestContext> GetRequestContext() override { return context_; }
  void SetFocus(bool focus) override {
    if (focus && IsWindow(window_)) ::SetFocus(window_);
  }
  void NotifyMoveOrResizeStarted() override { ++moves_; }
  void SetAccessibilityState(cef_state_t state) override { accessibility_ = state == STATE_ENABLED; }
  void RunFileDialog(int mode, const CefString& title, const CefString& default_file_path,
                     const std::vector<CefString>& accept_filters, int selected_accept_filter,
                     CefRefPtr<CefRunFileDialogCallback> callback) override {
    // The arguments are copied into the request because the caller's references may be gone by the
    // time the task runs.
    FileDialogRequest request{mode, title, default_file_path, accept_filters, selected_accept_filter};
    PostUi([request, callback] {
      FileDialogProvider provider;
      {
        std::lock_guard<std::mutex> guard(Reg().lock);
        provider = Reg().dialog_provider;
      }
      FileDialogAnswer answer;
      // Preset so that the callback gets a usable filter index when no provider is installed. The
      // callback runs in that case too, so the caller is not left waiting.
      answer.selected_accept_filter = request.selected_accept_filter;
      if (provider) answer = provider(request);
      if (callback) callback->OnFileDialogDismissed(answer.selected_accept_filter, answer.file_paths);
    });
  }
  void SetMouseCursorChangeDisabled(bool disabled) override { cursor_change_disabled_ = disabled; }
  bool IsMouseCursorChangeDisabled() override { return cursor_change_disabled_; }
  void SetAutoResizeEnabled(bool enabled, const CefSize&, const CefSize&) override { auto_resize_ = enabled; }
  bool HasDevTools() override { return devtools_ && !devtools_->closed_; }
  // Keeps at most one open tools window per browser: a second call brings the existing one to the
  // front. After that window has closed, the next call replaces devtools_ with a new browser.
  void ShowDevTools(const CefWindowInfo& window_info, CefRefPtr<CefClient> client, const CefBrowserSettings&,
                    const CefPoint&) override {
    if (HasDevTools()) {
      // Between the window's destruction and the Closed task, the tools still count as open while
      // their window_ is already null, hence the check on the result.
      if (HWND top = GetAncestor(devtools_->window_, GA_ROOT)) SetForegroundWindow(top);
      return;
    }
    devtools_ = MakePopup(window_info, client ? client : client_, "devtools://devtools/inspector.html");
  }

  CefRefPtr<BrowserImpl> devtools() const { return HasDevToolsConst() ? devtools_ : nullptr; }
  bool HasDevToolsConst() const { return devtools_ && !devtools_->closed_; }

  // UI thread: a popup browser of this one, created now.
  CefRefPtr<BrowserImpl> MakePopup(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                   const CefString& url) {
    int id;
    {
      std::lock_guard<std::mutex> guard(Reg().lock);
      id = Reg().next_id++;
    }
    CefRefPtr<BrowserImpl> popup(new BrowserImpl(id, std::move(client), context_, true));
    popup->Create(window_info, url);
    return popup;
  }

  // UI thread: makes the host window and reports the browser.
  void Create(const CefWindowInfo& info, const CefString& url) {
    // `this` travels as the creation parameter, and BrowserWndProc takes the window's reference
    // from it during this call. The caller must hold a reference of its own until then.
    window_ = CreateWindowExA(info.ex_style, kBrowserWindowClass, info.window_name.c_str(), info.style, info.x,
                              info.y, info.width, info.height, info.parent_window, info.menu, nullptr, this);
    {
      std::lock_guard<std::mutex> guard(Reg().lock);
      // Registered before the client hears of the browser, so that OnAfterCreated can already look
      // it up by id.
      Reg().browsers[id_] = this;
      Reg().by_window[window_] = this;
    }
    // The renderer must know the id before the first load is sent for it, so this comes ahead of
    // Navigate.
    if (auto renderer = EnsureRenderer()) renderer->CreateBrowser(id_, popup_);
    if (client_) {
      if (auto handler = client_->GetLifeSpanHandler()) handler->OnAfterCreated(this);
    }
    if (!url.empty()) Navigate(url, true);
  }

  // Updates the history at once but loads in a later task. Two calls in a row therefore leave both
  // entries in the history before the first load reports its back and forward state.
  void Navigate(const CefString& given, bool add_to_history) {
    if (closed_) return;
    // A bare absolute path is a local file, as the framework's URL fix-up has it.
    const CefString url = !given.empty() && given[0] == '/' ? "file://" + given : given;
    if (add_to_history) {
      // Navigating after going back drops the forward entries. With a, b, c and index_ 1, going to
      // d cuts the list to a, b, then appends d and sets index_ to 2.
      if (index_ + 1 < static_cast<int>(history_.size())) history_.resize(index_ + 1);
      history_.push_back(url);
      index_ = static_cast<int>(history_.size()) - 1;
    }
    CefRefPtr<BrowserImpl> self(this);
    // Posted even when already on the UI thread, so the client's load callbacks do not run inside
    // its own call to LoadURL.
    PostUi([self, url] { self->RunLoad(url); });
  }

  // Called once the host window is being destroyed, while the window still holds its reference.
  // The task takes another, which keeps the browser alive after the window lets go.
  void WindowDestroyed() {
    {
      std::lock_guard<std::mutex> guard(Reg().lock);
      Reg().by_window.erase(window_);
    }
    window_ = nullptr;
    CefRefPtr<BrowserImpl> self(this);
    // The client hears of it after the window has gone, as a task.
    if (!PostUi([self] { self->Closed(); })) Closed();
  }

  void DeliverMessage(CefRefPtr<CefProcessMessage> message, bool* handled) {
    *handled = client_ && client_->OnProcessMessageReceived(this, PID_RENDERER, message);
  }

  void Terminated(cef_termination_status_t status) {
    if (!client_) return;
    if (auto handler = client_->GetRequestHandler()) handler->OnRenderProcessTerminated(this, status);
  }

  bool accessibility() const { return accessibility_; }
  CefRefPtr<CefClient> client() const { return client_; }
  // Makes a frame that the browser itself does not keep; it lives as long as the caller or the
  // client refers to it.
  CefRefPtr<FrameImpl> NewSubFrame(const CefString& name, const CefString& url) {
    CefRefPtr<FrameImpl> frame(new FrameImpl(this, false, name, (static_cast<long long>(id_) << 16) + ++frames_));
    frame->SetURL(url);
    return frame;
  }
  CefRefPtr<FrameImpl> main_frame() const { return main_frame_; }
  int moves() const { return moves_; }

 private:
  // Plays a whole load in one task: loading state on, address change, load start, an error if a
  // file is missing, load end, loading state off. It does not wait for the renderer, so the
  // callbacks tell nothing of how the page fared there.
  void RunLoad(const CefString& url) {
    // Checked again because the browser may have closed after Navigate posted this task.
    if (closed_ || !client_) return;
    main_frame_->SetURL(url);
    if (auto renderer = CurrentRenderer()) renderer->LoadURL(id_, url);
    loading_ = true;
    // Held in locals because Closed clears client_, and that can happen while one of the callbacks
    // below is running.
    auto load = client_->GetLoadHandler();
    auto display = client_->GetDisplayHandler();
    if (load) load->OnLoadingStateChange(this, true, CanGoBack(), CanGoForward());
    if (display) display->OnAddressChange(this, main_frame_.get(), url);
    // A handler runs client code that may let the Closed task run, for instance in a nested
    // message loop, so closed_ is read again after callbacks.
    if (closed_) return;
    if (load) load->OnLoadStart(this, main_frame_.get());
    const std::string file_prefix = "file://";
    if (url.compare(0, file_prefix.size(), file_prefix) == 0) {
      std::string path = url.substr(file_prefix.size());
      // Cuts off query and fragment: `/tmp/a.html?x=1#top` gives `/tmp/a.html`. With neither
      // present, find_first_of returns npos and the whole path stays.
      path = path.substr(0, path.find_first_of("?#"));
      // The file is opened only to learn whether it can be read; its content is not used here.
      FILE* f = std::fopen(path.c_str(), "rb");
      if (!f) {
        // The error page's load ends too, with no HTTP status.
        if (load) load->OnLoadError(this, main_frame_.get(), CefLoadHandler::ERR_FILE_NOT_FOUND,
                                    "ERR_FILE_NOT_FOUND", url);
        if (!closed_ && load) load->OnLoadEnd(this, main_frame_.get(), 0);
      } else {
        std::fclose(f);
        if (load) load->OnLoadEnd(this, main_frame_.get(), 200);
      }
    } else if (load) {
      // Other schemes are reported as status 200 without any request being made from here.
      load->OnLoadEnd(this, main_frame_.get(), 200);
    }
    if (closed_) return;
    loading_ = false;
    if (load) load->OnLoadingStateChange(this, false, CanGoBack(), CanGoForward());
  }

  void DoCloseBrowser(bool) {
    if (closing_ || closed_) return;
    // Stays set from here on, so further close requests do nothing, even if the client chose to
    // handle this one itself.
    closing_ = true;
    bool handled = false;
    if (client_) {
      if (auto handler = client_->GetLifeSpanHandler()) handled = handler->DoClose(this);
    }
    // When DoClose returns true, the client has taken over and is the one to get the window
    // destroyed.
    if (handled || !IsWindow(window_)) return;
    HWND top = GetAncestor(window_, GA_ROOT);
    if (top && top != window_) {
      // A browser embedded in another window asks the top-level window to close and leaves the
      // destruction to it. A browser that is its own top-level window is destroyed directly.
      PostMessageW(top, WM_CLOSE, 0, 0);
    } else {
      DestroyWindow(window_);
    }
  }

  // Ends the browser's life towards the client. closed_ is set first so that anything the client
  // starts from OnBeforeClose is ignored, and the registry entry goes before that callback, so
  // lookups by id already fail inside it.
  void Closed() {
    if (closed_) return;
    closed_ = true;
    if (auto renderer = CurrentRenderer()) renderer->DestroyBrowser(id_);
    {
      std::lock_guard<std::mutex> guard(Reg().lock);
      Reg().browsers.erase(id_);
    }
    if (client_) {
      if (auto handler = client_->GetLifeSpanHandler()) handler->OnBeforeClose(this);
    }
    // Dropped last because OnBeforeClose needs it. A client that holds a reference to its browser
    // would otherwise form a cycle that keeps both alive.
    client_ = nullptr;
  }

  const int id_;
  CefRefPtr<CefClient> client_;
  CefRefPtr<CefRequestContext> context_;
  const bool popup_;
  CefRefPtr<FrameImpl> main_frame_;
  HWND window_ = nullptr;
  std::vector<CefString> history_;
  int index_ = -1;
  bool loading_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool accessibility_ = false;
  int moves_ = 0;
  int frames_ = 0;
  bool cursor_change_disabled_ = false;
  bool auto_resize_ = false;
  CefRefPtr<BrowserImpl> devtools_;
  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() { return browser_; }

// The observer sees scripts from any frame that still has a browser. Only those of the main frame
// go to the renderer, as the call to it carries a browser id and no frame.
void FrameImpl::ExecuteJavaScript(const CefString& code, const CefString& url, int) {
  ScriptObserver observer;
  {
    std::lock_guard<std::mutex> guard(Reg().lock);
    observer = Reg().script_observer;
  }
  if (observer && browser_) observer(browser_, code, url);
  if (!browser_ || !main_) return;
  if (auto renderer = CurrentRenderer()) renderer->ExecuteJavaScript(browser_->GetIdentifier(), code, url);
}

// The markup is recorded even without a browser or renderer, so that GetLoadedString can return
// it. This path does not go through Navigate: the history is unchanged and no load callbacks are
// made.
void FrameImpl::LoadString(const CefString& html, const CefString& url) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    loaded_string_ = html;
    url_ = url;
  }
  if (!browser_ || !main_) return;
  if (auto renderer = CurrentRenderer()) renderer->LoadString(browser_->GetIdentifier(), html, url);
}

void FrameImpl::LoadURL(const CefString& url) {
  if (browser_) browser_->Navigate(url, true);
}

// The host window keeps a reference to its browser until it is destroyed.
LRESULT BrowserWndProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    auto* browser = static_cast<BrowserImpl*>(create->lpCreateParams);
    // Paired with the Release under WM_NCDESTROY.
    browser->AddRef();
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(browser));
  } else if (message == WM_NCDESTROY) {
    auto* browser = reinterpret_cast<BrowserImpl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Cleared first, so a message arriving during the teardown finds no browser.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (browser) {
      browser->WindowDestroyed();
      // Must follow WindowDestroyed, which needs the object and takes the reference for the Closed
      // task; released earlier, this could be the last reference.
      browser->Release();
    }
  }
  return DefWindowProcW(window, message, w, l);
}

// Registering again fails harmlessly once the class exists.
void RegisterBrowserClass() {
  WNDCLASSEXW wc;
  // Kept in a local because lpszClassName only points into it, so it must live until
  // RegisterClassExW has returned.
  const std::wstring name = qor::win32::Utf8ToWide(kBrowserWindowClass);
  wc.lpfnWndProc = &BrowserWndProc;
  wc.lpszClassName = name.c_str();
  RegisterClassExW(&wc);
}

// Looks up by id, so a browser that has been closed gives null even though the caller still holds
// it. The result is borrowed: no reference is added.
BrowserImpl* FindBrowser(CefRefPtr<CefBrowser> browser) {
  if (!browser) return nullptr;
  std::lock_guard<std::mutex> guard(Reg().lock);
  auto it = Reg().browsers.find(browser->GetIdentifier());
  return it == Reg().browsers.end() ? nullptr : it->second;
}

// The renderer's messages are handled on the UI thread, whichever thread they come in on. One that
// arrives after its browser has closed is dropped.
void OnRendererMessage(int browser_id, CefRefPtr<CefProcessMessage> message) {
  PostUi([browser_id, message] {
    CefRefPtr<BrowserImpl> browser;
    {
      std::lock_guard<std::mutex> guard(Reg().lock);
      auto it = Reg().browsers.find(browser_id);
      // The reference is taken while the lock is held, so the browser cannot go away between the
      // lookup and the delivery.
      if (it != Reg().browsers.end()) browser = it->second;
    }
    if (!browser) return;
    ProcessMessageObserver observer;
    {
      std::lock_guard<std::mutex> guard(Reg().lock);
      observer = Reg().observer;
    }
    if (observer) observer(browser.get(), PID_BROWSER, message);
    bool handled = false;
    browser->DeliverMessage(message, &handled);
  });
}

void OnRendererExit(cef_termination_status_t status) {
  PostUi([status] {
    std::vector<CefRefPtr<BrowserImpl>> browsers;
    {
      std::lock_guard<std::mutex> guard(Reg().lock);
      // Copies references first: the client may open or close browsers from its callback, which
      // would change the map during the walk and needs the lock.
      for (const auto& [id, browser] : Reg().browsers) browsers.push_back(browser);
    }
    for (auto& browser : browsers) browser->Terminated(status);
  });
}

}  // namespace

std::shared_ptr<RendererHost> BrowserRenderer() { return CurrentRenderer(); }

// Lets the next new browser start a renderer again, as it clears the tried mark too. Browsers that
// are already open are not announced to that new renderer here.
void StopBrowserRenderer() {
  std::shared_ptr<RendererHost> renderer;
  {
    std::lock_guard<std::mutex> guard(Reg().lock);
    renderer = std::move(Reg().renderer);
    Reg().renderer = nullptr;
    Reg().renderer_tried = false;
  }
  // Given up outside the lock, so a slow teardown of the host does not block other users of the
  // registry. Others who still hold a reference keep it alive.
  renderer.reset();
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

// Hands the message straight to the client on the calling thread, without the observer and the
// task that messages from the renderer go through. Returns whether the client handled it.
bool DeliverProcessMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl) return false;
  bool handled = false;
  impl->DeliverMessage(message, &handled);
  return handled;
}

void SimulateRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) {
  if (BrowserImpl* impl = FindBrowser(browser)) impl->Terminated(status);
}

void SetFileDialogProvider(FileDialogProvider provider) {
  std::lock_guard<std::mutex> guard(Reg().lock);
  Reg().dialog_provider = std::move(provider);
}

void SetScriptObserver(ScriptObserver observer) {
  std::lock_guard<std::mutex> guard(Reg().lock);
  Reg().script_observer = std::move(observer);
}

// Gives an empty string for null or for a frame of some other class.
CefString GetLoadedString(CefRefPtr<CefFrame> frame) {
  auto* impl = dynamic_cast<FrameImpl*>(frame.get());
  return impl ? impl->loaded_string() : CefString();
}

namespace {

// Stores what the client answered so that the caller can read it once the handler returns.
// `answer` is -1 until there is one, then 0 for no or 1 for yes. `selected` is separate because
// choosing no certificate, a null one, is an answer too.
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

// Fills a menu with consecutive ids from MENU_ID_BACK and lets the client edit it. Given 5
// entries, a result of 3 means the client left three. Without a browser or handler the count comes
// back unchanged.
size_t SimulateContextMenu(CefRefPtr<CefBrowser> browser, int type_flags, size_t entries) {
  BrowserImpl* impl = FindBrowser(browser);
  CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
  for (size_t i = 0; i < entries; ++i) model->AddItem(static_cast<int>(MENU_ID_BACK + i), "item");
  if (impl && impl->client()) {
    if (auto handler = impl->client()->GetContextMenuHandler()) {
      handler->OnBeforeContextMenu(browser, impl->main_frame().get(), CefContextMenuParams::Create(type_flags), model);
    }
  }
  return model->GetCount();
}

bool SimulateContextMenuCommand(CefRefPtr<CefBrowser> browser, int command_id) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  auto handler = impl->client()->GetContextMenuHandler();
  return handler && handler->OnContextMenuCommand(browser, impl->main_frame().get(),
                                                  CefContextMenuParams::Create(CM_TYPEFLAG_PAGE), command_id, 0);
}

void SimulateFrameLoadEnd(CefRefPtr<CefBrowser> browser, const CefString& frame_name, const CefString& url,
                          int http_status) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return;
  if (auto handler = impl->client()->GetLoadHandler()) {
    handler->OnLoadEnd(browser, impl->NewSubFrame(frame_name, url).get(), http_status);
  }
}

void SimulateLoadError(CefRefPtr<CefBrowser> browser, int error_code, const CefString& url) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return;
  if (auto handler = impl->client()->GetLoadHandler()) {
    handler->OnLoadError(browser, impl->main_frame().get(), error_code, "", url);
  }
}

bool SimulateCertificateError(CefRefPtr<CefBrowser> browser, int cert_error, const CefString& url,
                              CefRefPtr<CefSSLInfo> ssl_info) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  auto handler = impl->client()->GetRequestHandler();
  CefRefPtr<RecordingCallback> callback(new RecordingCallback);
  // True takes both: the client must say it handles the error and must have allowed it by the time
  // the handler returns. An answer given later counts as a refusal.
  return handler && handler->OnCertificateError(browser, cert_error, url, ssl_info, callback.get()) &&
         callback->answer == 1;
}

int SimulateQuotaRequest(CefRefPtr<CefBrowser> browser, long long new_size) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return -1;
  auto handler = impl->client()->GetRequestHandler();
  CefRefPtr<RecordingCallback> callback(new RecordingCallback);
  // The handler's return value is not used; only the callback counts, so a result of -1 means no
  // answer was given yet or nobody could be asked.
  if (handler) handler->OnQuotaRequest(browser, "http://origin/", new_size, callback.get());
  return callback->answer;
}

bool SimulateKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  auto handler = impl->client()->GetKeyboardHandler();
  bool shortcut = false;
  return handler && handler->OnPreKeyEvent(browser, event, nullptr, &shortcut);
}

// Returns null when the client blocks the popup. Must run on the UI thread, since MakePopup
// creates the window at once.
CefRefPtr<CefBrowser> SimulatePopup(CefRefPtr<CefBrowser> opener, const CefString& target_url,
                                    const CefPopupFeatures& features) {
  BrowserImpl* impl = FindBrowser(opener);
  if (!impl || !impl->client()) return nullptr;
  CefWindowInfo window_info;
  window_info.SetAsPopup(nullptr, "");
  CefRefPtr<CefClient> client = impl->client();
  CefBrowserSettings settings;
  bool no_script_access = false;
  if (auto handler = client->GetLifeSpanHandler()) {
    // The handler may change window_info and client, and the popup is then made with the changed
    // values. Without a change it gets the opener's client.
    if (handler->OnBeforePopup(opener, impl->main_frame().get(), target_url, "", WOD_NEW_POPUP, true, features,
                               window_info, client, settings, &no_script_access)) {
      return nullptr;
    }
  }
  return impl->MakePopup(window_info, client, target_url).get();
}

bool SimulateProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  // Starts as false, so a client without a request handler, or one that leaves it alone, refuses
  // the protocol.
  bool allow = false;
  if (auto handler = impl->client()->GetRequestHandler()) handler->OnProtocolExecution(browser, url, allow);
  return allow;
}

// Returns the index of the chosen certificate, so the second in the list gives 1. -1 means the
// client did not handle the request, -2 that it handled it without having chosen, and -3 that it
// chose none or one that is not in the list.
int SimulateSelectClientCertificate(CefRefPtr<CefBrowser> browser,
                                    const std::vector<CefRefPtr<CefX509Certificate>>& certificates) {
  BrowserImpl* impl = FindBrowser(browser);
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
// `continued` is kept apart from `path`, because a client may go on with an empty path and that
// must not look like no answer.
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
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  auto handler = impl->client()->GetDownloadHandler();
  if (!handler) return false;
  CefRefPtr<DownloadCallback> callback(new DownloadCallback);
  CefDownloadItem item{"http://download/" + suggested_name, suggested_name};
  handler->OnBeforeDownload(browser, item, suggested_name, callback.get());
  // Both outputs are optional. They are written even if the client did not continue, but left
  // untouched when there is no browser, client or download handler.
  if (path) *path = callback->path;
  if (show_dialog) *show_dialog = callback->dialog;
  return callback->continued;
}

bool SimulateDragEnter(CefRefPtr<CefBrowser> browser) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  auto handler = impl->client()->GetDragHandler();
  return handler && handler->OnDragEnter(browser, 1);
}

void SimulateDraggableRegions(CefRefPtr<CefBrowser> browser, const std::vector<CefDraggableRegion>& regions) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return;
  if (auto handler = impl->client()->GetDragHandler()) handler->OnDraggableRegionsChanged(browser, regions);
}

bool SimulateSetFocus(CefRefPtr<CefBrowser> browser) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  auto handler = impl->client()->GetFocusHandler();
  return handler && handler->OnSetFocus(browser, FOCUS_SOURCE_NAVIGATION);
}

void SimulateTakeFocus(CefRefPtr<CefBrowser> browser, bool next) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return;
  if (auto handler = impl->client()->GetFocusHandler()) handler->OnTakeFocus(browser, next);
}

bool SimulateAutoResize(CefRefPtr<CefBrowser> browser, const CefSize& size) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return false;
  auto handler = impl->client()->GetDisplayHandler();
  return handler && handler->OnAutoResize(browser, size);
}

void SimulateFullscreen(CefRefPtr<CefBrowser> browser, bool fullscreen) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return;
  if (auto handler = impl->client()->GetDisplayHandler()) handler->OnFullscreenModeChange(browser, fullscreen);
}

// Asks the client on the IO thread and waits for the answer. An empty string means cancelled;
// otherwise it is the request's URL, which the handler may have rewritten. It must not be called
// on the IO thread, where the wait would block the very task it waits for.
CefString SimulateResourceLoad(CefRefPtr<CefBrowser> browser, const CefString& url) {
  BrowserImpl* impl = FindBrowser(browser);
  if (!impl || !impl->client()) return url;
  CefRefPtr<CefRequestHandler> handler = impl->client()->GetRequestHandler();
  if (!handler) return url;
  CefRefPtr<CefRequest> request = CefRequest::Create(url);
  CefRefPtr<CefFrame> frame = impl->main_frame().get();
  // Shared because the task's closure has to be copyable and a promise is not.
  auto answer = std::make_shared<std::promise<cef_return_value_t>>();
  auto result = answer->get_future();
  auto ask = [handler, browser, frame, request, answer] {
    answer->set_value(handler->OnBeforeResourceLoad(browser, frame, request));
  };
  // If the task cannot be posted, the question is asked on this thread, as otherwise the wait
  // below would never end.
  if (!CefPostTask(TID_IO, MakeTask(ask))) ask();
  return result.get() == RV_CANCEL ? CefString() : request->GetURL();
}

CefRefPtr<CefBrowser> GetDevTools(CefRefPtr<CefBrowser> browser) {
  BrowserImpl* impl = FindBrowser(browser);
  return impl ? CefRefPtr<CefBrowser>(impl->devtools().get()) : nullptr;
}

bool IsOSModalLoop() {
  std::lock_guard<std::mutex> guard(Reg().lock);
  return Reg().os_modal_loop;
}

bool AccessibilityEnabled(CefRefPtr<CefBrowser> browser) {
  BrowserImpl* impl = FindBrowser(browser);
  return impl && impl->accessibility();
}

int MoveNotifications(CefRefPtr<CefBrowser> browser) {
  BrowserImpl* impl = FindBrowser(browser);
  return impl ? impl->moves() : 0;
}

}  // namespace qor::cef

// Only records the flag, which IsOSModalLoop reads back.
void CefSetOSModalLoop(bool os_modal_loop) {
  std::lock_guard<std::mutex> guard(qor::cef::Reg().lock);
  qor::cef::Reg().os_modal_loop = os_modal_loop;
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings&,
                                   CefRefPtr<CefRequestContext> request_context) {
  // Done before the task is posted, so the window class exists by the time Create asks for a
  // window.
  qor::cef::RegisterBrowserClass();
  int id;
  {
    std::lock_guard<std::mutex> guard(qor::cef::Reg().lock);
    id = qor::cef::Reg().next_id++;
  }
  if (!request_context) request_context = CefRequestContext::GetGlobalContext();
  CefRefPtr<qor::cef::BrowserImpl> browser(
      new qor::cef::BrowserImpl(id, std::move(client), std::move(request_context), false));
  // The closure's reference keeps the browser alive until its window takes one. True means only
  // that the task was posted: the window does not exist yet, and the client learns of the browser
  // through OnAfterCreated.
  return qor::cef::PostUi([browser, window_info, url] { browser->Create(window_info, url); });
}
