// The renderer: main thread, browsers, frames, page fetch and contexts.

#include <curl/curl.h>
#include <gumbo.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "cef/cef_renderer.h"
#include "cef/cef_scheme.h"
#include "renderer_internal.h"

// Defaults of the render-process hooks: nothing.
void CefRenderProcessHandler::OnRenderThreadCreated(CefRefPtr<CefListValue>) {}
void CefRenderProcessHandler::OnBrowserCreated(CefRefPtr<CefBrowser>) {}
void CefRenderProcessHandler::OnBrowserDestroyed(CefRefPtr<CefBrowser>) {}
CefRefPtr<CefLoadHandler> CefRenderProcessHandler::GetLoadHandler() { return nullptr; }
void CefRenderProcessHandler::OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
void CefRenderProcessHandler::OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
void CefRenderProcessHandler::OnUncaughtException(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>,
                                                  CefRefPtr<CefV8Exception>, CefRefPtr<CefV8StackTrace>) {}
void CefRenderProcessHandler::OnFocusedNodeChanged(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefDOMNode>) {}
bool CefRenderProcessHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId,
                                                       CefRefPtr<CefProcessMessage>) {
  return false;
}

namespace qor::cef {
namespace {

class RendererBrowser;

struct Renderer {
  std::mutex lock;  // guards the task queue and the thread id
  std::condition_variable wake;
  std::deque<CefRefPtr<CefTask>> tasks;
  std::thread::id thread;
  bool running = false;
  // Main thread only:
  CefRefPtr<CefRenderProcessHandler> handler;
  RendererMessageSink sink;
  std::map<int, CefRefPtr<RendererBrowser>> browsers;
  long long next_frame_id = 0;
};

Renderer& R() {
  static Renderer* renderer = new Renderer;
  return *renderer;
}

class RendererFrame : public CefFrame {
 public:
  RendererFrame(RendererBrowser* browser, bool main, CefString name, CefString url)
      : browser_(browser), main_(main), name_(std::move(name)), url_(std::move(url)), id_(++R().next_frame_id) {}

  bool IsMain() override { return main_; }
  CefString GetName() override { return name_; }
  long long GetIdentifier() override { return id_; }
  CefString GetURL() override { return url_; }
  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  void LoadString(const CefString& html, const CefString& url) override;

  void set_url(const CefString& url) { url_ = url; }
  void Detach() { browser_ = nullptr; }
  CefRefPtr<CefV8Context> context;

 private:
  RendererBrowser* browser_;
  bool main_;
  CefString name_;
  CefString url_;
  long long id_;
  IMPLEMENT_REFCOUNTING(RendererFrame);
};

class RendererBrowser : public CefBrowser {
 public:
  RendererBrowser(int id, bool popup) : id_(id), popup_(popup) {
    main_ = new RendererFrame(this, true, "", "");
  }
  int GetIdentifier() override { return id_; }
  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_.get(); }
  bool IsPopup() override { return popup_; }
  bool IsLoading() override { return false; }
  bool CanGoBack() override { return false; }
  bool CanGoForward() override { return false; }
  void GoBack() override {}
  void GoForward() override {}
  void Reload() override {}
  void StopLoad() override {}
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    if (target != PID_BROWSER || !message || closed_) return false;
    if (R().sink) R().sink(id_, message);
    return true;
  }

  CefRefPtr<RendererFrame> main_;
  std::vector<CefRefPtr<RendererFrame>> subframes_;
  bool closed_ = false;

 private:
  int id_;
  bool popup_;
  IMPLEMENT_REFCOUNTING(RendererBrowser);
};

CefRefPtr<CefBrowser> RendererFrame::GetBrowser() { return browser_; }

size_t CollectBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() + 0 && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::mutex& FetcherLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
RendererSchemeFetcher& Fetcher() {
  static RendererSchemeFetcher* fetcher = new RendererSchemeFetcher;
  return *fetcher;
}

// A resource of one of the browser's own schemes, as its handler gives it.
bool FetchFromScheme(const std::string& url, std::string& body) {
  RendererSchemeFetcher fetcher;
  {
    std::lock_guard<std::mutex> guard(FetcherLock());
    fetcher = Fetcher();
  }
  if (fetcher) return fetcher(url, body);
  CefRefPtr<CefResourceHandler> handler = ResolveSchemeRequest(url);
  if (!handler || handler->GetStatus() >= 400) return false;
  body = handler->ReadAll();
  return true;
}

// The body of a page or script; false when it cannot be had.
bool Fetch(const std::string& url, std::string& body) {
  if (StartsWith(url, "file:")) {
    std::string path = StartsWith(url, "file://") ? url.substr(7) : url.substr(5);
    path = PercentDecode(path.substr(0, path.find_first_of("?#")));
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    body = text.str();
    return true;
  }
  if (!StartsWith(url, "http://") && !StartsWith(url, "https://")) {
    // Pages may not read what the scheme's handler would not serve.
    const size_t colon = url.find(':');
    return colon != std::string::npos && colon > 0 && !StartsWith(url, "about:") && !StartsWith(url, "data:") &&
           FetchFromScheme(url.substr(0, url.find('#')), body);
  }
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // Redirects stay on the web: a page cannot be turned into a local read.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return rc == CURLE_OK && status < 400;
}

// The URL of a reference from a page.
std::string Resolve(const std::string& base, const std::string& ref) {
  if (ref.find("://") != std::string::npos || StartsWith(ref, "about:") || StartsWith(ref, "data:")) return ref;
  std::string clean = base.substr(0, base.find_first_of("?#"));
  size_t scheme_end = clean.find("://");
  if (!ref.empty() && ref[0] == '/') {
    if (scheme_end == std::string::npos) return ref;
    size_t host_end = clean.find('/', scheme_end + 3);
    return (host_end == std::string::npos ? clean : clean.substr(0, host_end)) + ref;
  }
  size_t slash = clean.rfind('/');
  return (slash == std::string::npos ? std::string() : clean.substr(0, slash + 1)) + ref;
}

std::string Attribute(GumboNode* node, const char* name) {
  GumboAttribute* attribute = gumbo_get_attribute(&node->v.element.attributes, name);
  return attribute ? attribute->value : "";
}

struct PageItem {
  bool is_frame = false;
  std::string src;   // script src or frame URL
  std::string text;  // inline script
  std::string name;  // frame name
};

void Walk(GumboNode* node, std::vector<PageItem>& items) {
  if (node->type != GUMBO_NODE_ELEMENT) return;
  GumboTag tag = node->v.element.tag;
  if (tag == GUMBO_TAG_SCRIPT) {
    PageItem item;
    item.src = Attribute(node, "src");
    GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      auto* child = static_cast<GumboNode*>(children.data[i]);
      if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA) item.text += child->v.text.text;
    }
    items.push_back(item);
    return;
  }
  if (tag == GUMBO_TAG_IFRAME) {
    PageItem item;
    item.is_frame = true;
    item.src = Attribute(node, "src");
    item.name = Attribute(node, "name");
    items.push_back(item);
    return;
  }
  GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) Walk(static_cast<GumboNode*>(children.data[i]), items);
}

void RunScript(RendererBrowser* browser, RendererFrame* frame, const std::string& code, const std::string& url) {
  CefRefPtr<CefV8Context> context = frame->context;
  if (!context || !context->IsValid()) return;
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  if (!context->Eval(code, url, 1, result, exception) && exception && R().handler) {
    R().handler->OnUncaughtException(browser, frame, context, exception, nullptr);
  }
}

void ReleaseFrame(RendererBrowser* browser, RendererFrame* frame) {
  CefRefPtr<CefV8Context> context = std::move(frame->context);
  if (!context) return;
  if (R().handler) R().handler->OnContextReleased(browser, frame, context);
  ReleaseV8Context(context);
}

// Local files are for local pages only, as a browser has it.
bool MayLoad(const std::string& page_url, const std::string& resource_url) {
  return !StartsWith(resource_url, "file:") || StartsWith(page_url, "file:");
}

// Gives the frame its context, then runs the page's scripts and builds its
// sub-frames in document order.
void ShowPage(RendererBrowser* browser, RendererFrame* frame, const std::string& html, const std::string& url,
              int depth) {
  frame->set_url(url);
  frame->context = CreateV8Context(browser, frame);
  if (R().handler) R().handler->OnContextCreated(browser, frame, frame->context);
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  std::vector<PageItem> items;
  Walk(output->root, items);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  for (const PageItem& item : items) {
    if (browser->closed_ || !frame->context) return;
    if (!item.is_frame) {
      if (item.src.empty()) {
        RunScript(browser, frame, item.text, url);
      } else {
        std::string src = Resolve(url, item.src), code;
        if (MayLoad(url, src) && Fetch(src, code)) RunScript(browser, frame, code, src);
      }
      continue;
    }
    if (depth > 8) continue;  // a page framing itself
    std::string src = item.src.empty() ? "about:blank" : Resolve(url, item.src), body;
    if (src != "about:blank" && MayLoad(url, src)) Fetch(src, body);
    CefRefPtr<RendererFrame> child = new RendererFrame(browser, false, item.name, src);
    browser->subframes_.push_back(child);
    ShowPage(browser, child.get(), body, src, depth + 1);
  }
}

void ClearPage(RendererBrowser* browser) {
  auto subframes = std::move(browser->subframes_);
  browser->subframes_.clear();
  for (auto& frame : subframes) {
    ReleaseFrame(browser, frame.get());
    frame->Detach();
  }
  ReleaseFrame(browser, browser->main_.get());
}

RendererBrowser* AsRenderer(CefRefPtr<CefBrowser> browser) {
  auto it = browser ? R().browsers.find(browser->GetIdentifier()) : R().browsers.end();
  return it == R().browsers.end() || it->second.get() != browser.get() ? nullptr : it->second.get();
}

void RendererFrame::LoadURL(const CefString& url) {
  CefRefPtr<RendererBrowser> browser(browser_);
  if (!browser || !main_) return;
  PostRendererTask(MakeTask([browser, url] { RendererLoadURL(browser.get(), url); }));
}

void RendererFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int) {
  if (browser_) RunScript(browser_, this, code, script_url);
}

void RendererFrame::LoadString(const CefString& html, const CefString& url) {
  if (browser_ && main_) RendererLoadString(browser_, html, url);
}

}  // namespace

void SetRendererSchemeFetcher(RendererSchemeFetcher fetcher) {
  std::lock_guard<std::mutex> guard(FetcherLock());
  Fetcher() = std::move(fetcher);
}

void StartRenderer(CefRefPtr<CefApp> application, RendererMessageSink sink) {
  {
    std::lock_guard<std::mutex> guard(R().lock);
    R().thread = std::this_thread::get_id();
    R().running = true;
  }
  R().sink = std::move(sink);
  R().handler = application ? application->GetRenderProcessHandler() : nullptr;
  if (R().handler) {
    R().handler->OnRenderThreadCreated(CefListValue::Create());
    R().handler->OnWebKitInitialized();
  }
}

void StopRenderer() {
  while (!R().browsers.empty()) RendererDestroyBrowser(R().browsers.begin()->second.get());
  RunRendererTasks(0);
  std::deque<CefRefPtr<CefTask>> dropped;
  {
    std::lock_guard<std::mutex> guard(R().lock);
    R().running = false;
    R().thread = {};
    dropped.swap(R().tasks);
  }
  R().handler = nullptr;
  R().sink = nullptr;
}

bool PostRendererTask(CefRefPtr<CefTask> task) {
  if (!task) return false;
  {
    std::lock_guard<std::mutex> guard(R().lock);
    if (!R().running) return false;
    R().tasks.push_back(std::move(task));
  }
  R().wake.notify_all();
  return true;
}

bool OnRendererThread() {
  std::lock_guard<std::mutex> guard(R().lock);
  return R().running && R().thread == std::this_thread::get_id();
}

size_t RunRendererTasks(int wait_ms) {
  size_t ran = 0;
  std::unique_lock<std::mutex> guard(R().lock);
  if (wait_ms > 0) {
    R().wake.wait_for(guard, std::chrono::milliseconds(wait_ms), [] { return !R().tasks.empty(); });
  }
  while (!R().tasks.empty()) {
    CefRefPtr<CefTask> task = std::move(R().tasks.front());
    R().tasks.pop_front();
    guard.unlock();
    task->Execute();
    task = nullptr;
    ++ran;
    guard.lock();
  }
  return ran;
}

CefRefPtr<CefBrowser> RendererCreateBrowser(int browser_id, bool is_popup) {
  if (R().browsers.count(browser_id)) return nullptr;
  CefRefPtr<RendererBrowser> browser = new RendererBrowser(browser_id, is_popup);
  R().browsers[browser_id] = browser;
  if (R().handler) R().handler->OnBrowserCreated(browser.get());
  return browser.get();
}

CefRefPtr<CefBrowser> RendererGetBrowser(int browser_id) {
  auto it = R().browsers.find(browser_id);
  return it == R().browsers.end() ? nullptr : it->second.get();
}

bool RendererLoadURL(CefRefPtr<CefBrowser> browser, const CefString& url) {
  RendererBrowser* impl = AsRenderer(browser);
  if (!impl) return false;
  std::string body;
  ClearPage(impl);
  if (!Fetch(url, body)) {
    impl->main_->set_url(url);
    return false;
  }
  ShowPage(impl, impl->main_.get(), body, url, 0);
  return true;
}

bool RendererLoadString(CefRefPtr<CefBrowser> browser, const CefString& html, const CefString& url) {
  RendererBrowser* impl = AsRenderer(browser);
  if (!impl) return false;
  ClearPage(impl);
  ShowPage(impl, impl->main_.get(), html, url, 0);
  return true;
}

std::vector<CefRefPtr<CefFrame>> RendererFrames(CefRefPtr<CefBrowser> browser) {
  std::vector<CefRefPtr<CefFrame>> frames;
  RendererBrowser* impl = AsRenderer(browser);
  if (!impl) return frames;
  if (impl->main_->context) frames.push_back(impl->main_.get());
  for (auto& frame : impl->subframes_) {
    if (frame->context) frames.push_back(frame.get());
  }
  return frames;
}

CefRefPtr<CefV8Context> RendererFrameContext(CefRefPtr<CefFrame> frame) {
  auto* impl = dynamic_cast<RendererFrame*>(frame.get());
  return impl ? impl->context : nullptr;
}

bool RendererRemoveFrame(CefRefPtr<CefBrowser> browser, const CefString& frame_name) {
  RendererBrowser* impl = AsRenderer(browser);
  if (!impl) return false;
  for (auto it = impl->subframes_.begin(); it != impl->subframes_.end(); ++it) {
    if ((*it)->GetName() != frame_name) continue;
    CefRefPtr<RendererFrame> frame = *it;
    impl->subframes_.erase(it);
    ReleaseFrame(impl, frame.get());
    frame->Detach();
    return true;
  }
  return false;
}

void RendererDestroyBrowser(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<RendererBrowser> impl = AsRenderer(browser);
  if (!impl) return;
  ClearPage(impl.get());
  impl->closed_ = true;
  R().browsers.erase(impl->GetIdentifier());
  if (R().handler) R().handler->OnBrowserDestroyed(impl.get());
  impl->main_->Detach();
}

void RendererFocusNode(CefRefPtr<CefBrowser> browser, const CefString& node_name, bool editable) {
  class Node : public CefDOMNode {
   public:
    Node(CefString name, bool editable) : name_(std::move(name)), editable_(editable) {}
    CefString GetName() override { return name_; }
    bool IsEditable() override { return editable_; }

   private:
    CefString name_;
    bool editable_;
    IMPLEMENT_REFCOUNTING(Node);
  };
  RendererBrowser* impl = AsRenderer(browser);
  if (!impl || !R().handler) return;
  CefRefPtr<CefDOMNode> node;
  if (!node_name.empty()) node = new Node(node_name, editable);
  R().handler->OnFocusedNodeChanged(impl, impl->main_.get(), node);
}

bool RendererDeliverMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
  RendererBrowser* impl = AsRenderer(browser);
  if (!impl || !message || !R().handler) return false;
  return R().handler->OnProcessMessageReceived(impl, PID_BROWSER, message);
}

}  // namespace qor::cef
