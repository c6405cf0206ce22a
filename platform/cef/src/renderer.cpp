// The renderer core: its main thread and task queue, the browsers it shows,
// their frames and script contexts, and the events it gives the
// render-process handler. The page engine (the web extension in WebKit's web
// processes) or a test drives it; nothing here knows about WebKit.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "cef/cef_renderer.h"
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
  // False means not handled; RendererDeliverMessage passes it on to its caller.
  return false;
}

namespace qor::cef {
namespace {

struct Renderer {
  std::mutex lock;  // guards the task queue, the wake-up and the thread id
  std::condition_variable wake;
  std::deque<CefRefPtr<CefTask>> tasks;
  std::function<void()> wakeup;
  std::thread::id thread;
  bool running = false;
  // Main thread only:
  CefRefPtr<CefRenderProcessHandler> handler;
  // When set, it takes messages for the browser process ahead of the browser's engine.
  RendererMessageSink sink;
  std::map<int, CefRefPtr<RendererBrowser>> browsers;
  // Incremented before use, so the counter starts handing out ids at 1 and leaves 0 to mean "no id
  // given" in the RendererFrame constructor.
  long long next_frame_id = 0;
};

// Allocated once and never destroyed, so threads still posting during process exit do not meet a
// dead mutex.
Renderer& R() {
  static Renderer* renderer = new Renderer;
  return *renderer;
}

// A snapshot of the focused element's name and editable flag, taken when the focus changed; it
// holds no link to the page.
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

}  // namespace

// An id of 0 asks for the next number from the shared counter; another value is kept as it is, so
// that FindFrame can match the engine's own id.
RendererFrame::RendererFrame(RendererBrowser* browser, bool main, CefString name, CefString url, long long id)
    : browser_(browser), main_(main), name_(std::move(name)), url_(std::move(url)),
      id_(id ? id : ++R().next_frame_id) {}

CefRefPtr<CefBrowser> RendererFrame::GetBrowser() { return browser_; }

void RendererFrame::LoadURL(const CefString& url) {
  // Holds a reference for the length of the call, in case the engine's work drops the last other
  // one. Loads on a sub-frame are ignored.
  CefRefPtr<RendererBrowser> browser(browser_);
  if (browser && main_ && browser->engine()) browser->engine()->LoadURL(url);
}

void RendererFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) {
  if (browser_) RunScript(browser_, this, code, script_url, start_line);
}

void RendererFrame::LoadString(const CefString& html, const CefString& url) {
  CefRefPtr<RendererBrowser> browser(browser_);
  if (browser && browser->engine()) browser->engine()->LoadString(this, html, url);
}

RendererBrowser::RendererBrowser(int id, bool popup) : id_(id), popup_(popup) {}

// The placeholder is kept, so repeated calls before the first page return the same object. It is
// not stored in main_, so FindFrame and LiveFrames do not see it, and with no context its scripts
// do nothing.
CefRefPtr<CefFrame> RendererBrowser::GetMainFrame() {
  if (main_) return main_.get();
  // No page yet: an empty main frame, as the framework has it.
  if (!empty_main_) empty_main_ = new RendererFrame(this, true, "", "");
  return empty_main_.get();
}

bool RendererBrowser::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  // Only the browser process can be addressed from here. Once RendererDestroyBrowser has set
  // closed_, sending fails, even from inside OnBrowserDestroyed.
  if (target != PID_BROWSER || !message || closed_) return false;
  if (R().sink) {
    R().sink(id_, message);
    // True means handed to the sink, not that the message arrived.
    return true;
  }
  return engine_ && engine_->SendToBrowser(message);
}

// Main frame first, then sub-frames in the order they were attached, leaving out frames without a
// context. The "eval" command's index counts in this list: with a main frame, a sub-frame without
// context and another with one, the last has index 1.
std::vector<CefRefPtr<RendererFrame>> RendererBrowser::LiveFrames() const {
  std::vector<CefRefPtr<RendererFrame>> frames;
  if (main_ && main_->context) frames.push_back(main_);
  for (const auto& frame : subframes_) {
    if (frame->context) frames.push_back(frame);
  }
  return frames;
}

CefRefPtr<RendererFrame> RendererBrowser::FindFrame(long long id) const {
  if (main_ && main_->GetIdentifier() == id) return main_;
  for (const auto& frame : subframes_) {
    if (frame->GetIdentifier() == id) return frame;
  }
  return nullptr;
}

// Searches sub-frames only, so RendererRemoveFrame cannot take away the main frame. With duplicate
// names the earliest attached wins.
CefRefPtr<RendererFrame> RendererBrowser::FindFrameByName(const CefString& name) const {
  for (const auto& frame : subframes_) {
    if (frame->GetName() == name) return frame;
  }
  return nullptr;
}

void RunScript(RendererBrowser* browser, RendererFrame* frame, const std::string& code, const std::string& url,
               int start_line) {
  // A local reference, because the script may cause its own frame to be detached, which clears
  // frame->context while Eval is still running.
  CefRefPtr<CefV8Context> context = frame->context;
  if (!context || !context->IsValid()) return;
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  // The handler gets a null stack trace. A failure that brings no exception object is dropped
  // silently.
  if (!context->Eval(code, url, start_line, result, exception) && exception && R().handler) {
    R().handler->OnUncaughtException(browser, frame, context, exception, nullptr);
  }
}

// Gives a frame the context of a new document. A known id reuses the frame object, so references
// held by the handler stay current; an unknown id makes a new frame, which becomes main_ or joins
// the sub-frames. In both cases the old context is released before the new one is made, so the
// handler sees OnContextReleased before the matching OnContextCreated.
CefRefPtr<RendererFrame> AttachFrame(RendererBrowser* browser, long long id, bool main, const CefString& name,
                                     const CefString& url,
                                     const std::function<CefRefPtr<CefV8Context>(RendererFrame*)>& make_context,
                                     void* engine_frame) {
  if (main) {
    // A new document in the main frame: the old one's sub-frames went with it.
    auto subframes = browser->subframes_;
    // Walks a copy, since DetachFrame erases from subframes_ and would invalidate the iterators.
    for (auto& old : subframes) DetachFrame(browser, old.get());
  }
  CefRefPtr<RendererFrame> frame = browser->FindFrame(id);
  if (frame) {
    // A new document in a frame that had one: the old context goes first.
    ReleaseFrameContext(browser, frame.get());
    frame->set_url(url);
    frame->set_name(name);
  } else {
    frame = new RendererFrame(browser, main, name, url, id);
    if (main) {
      // Done before main_ is replaced, so that GetMainFrame still returns the outgoing frame while
      // its release is reported.
      if (browser->main_) ReleaseFrameContext(browser, browser->main_.get());
      browser->main_ = frame;
    } else {
      browser->subframes_.push_back(frame);
    }
  }
  // Set before make_context runs, as that function receives the frame and can read it.
  frame->engine_frame = engine_frame;
  frame->context = make_context(frame.get());
  // The factory may decline to make a context; the frame then stays attached, but the handler is
  // not told of it.
  if (!frame->context) return frame;
  // The context is already stored in the frame, so the handler can run scripts through the frame
  // from inside this call.
  if (R().handler) R().handler->OnContextCreated(browser, frame.get(), frame->context);
  return frame;
}

void ReleaseFrameContext(RendererBrowser* browser, RendererFrame* frame) {
  // Taken out of the frame before the handler is called, so a nested release of the same frame
  // finds nothing and the event is sent once. While the handler runs, scripts started through the
  // frame do nothing.
  CefRefPtr<CefV8Context> context = std::move(frame->context);
  frame->context = nullptr;
  if (!context) return;
  if (R().handler) R().handler->OnContextReleased(browser, frame, context);
  // Comes after the handler, which may still need the context in OnContextReleased.
  ReleaseV8Context(context);
}

void DetachFrame(RendererBrowser* browser, RendererFrame* frame) {
  // Erasing the list entry may drop the last reference, and the frame is still used for Detach
  // below.
  CefRefPtr<RendererFrame> keep(frame);
  ReleaseFrameContext(browser, frame);
  auto& subframes = browser->subframes_;
  for (auto it = subframes.begin(); it != subframes.end(); ++it) {
    if (it->get() == frame) {
      subframes.erase(it);
      // The erase invalidated the iterator, so the loop must not go on.
      break;
    }
  }
  frame->Detach();
}

void RendererFocusChanged(RendererBrowser* browser, const CefString& node_name, bool editable) {
  if (!browser || !R().handler) return;
  CefRefPtr<CefDOMNode> node;
  // An empty name means that no element has the focus, which the handler sees as a null node.
  if (!node_name.empty()) node = new Node(node_name, editable);
  R().handler->OnFocusedNodeChanged(browser, browser->GetMainFrame(), node);
}

CefRefPtr<CefRenderProcessHandler> RendererHandler() { return R().handler; }

namespace {
struct WebProcessState {
  std::mutex lock;  // the application may come from the program's own thread
  bool bound = false;
  CefRefPtr<CefApp> application;
};
WebProcessState& WP() {
  static auto* state = new WebProcessState;
  return *state;
}
}  // namespace

bool InWebProcess() {
  std::lock_guard<std::mutex> guard(WP().lock);
  return WP().bound;
}

void SetInWebProcess() {
  std::lock_guard<std::mutex> guard(WP().lock);
  WP().bound = true;
}

void SetWebProcessApplication(CefRefPtr<CefApp> application) {
  std::lock_guard<std::mutex> guard(WP().lock);
  WP().application = std::move(application);
}

// Returns its own reference, taken under the lock, so the application stays alive for the caller
// even if another thread replaces it.
CefRefPtr<CefApp> WebProcessApplication() {
  std::lock_guard<std::mutex> guard(WP().lock);
  return WP().application;
}

// Installs a hook for a host with its own event loop, which does not wait on the condition
// variable. PostRendererTask calls it on the posting thread.
void SetRendererWakeup(std::function<void()> wakeup) {
  std::lock_guard<std::mutex> guard(R().lock);
  R().wakeup = std::move(wakeup);
}

// The calling thread becomes the renderer main thread. Thread id, running flag and sink are set
// before the handler's first hooks, so those hooks can already post tasks and send messages.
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
  // Runs what was queued, the browsers being gone but the handler still set. Tasks posted during
  // this round are left over and end up in the dropped queue.
  RunRendererTasks(0);
  std::deque<CefRefPtr<CefTask>> dropped;
  {
    std::lock_guard<std::mutex> guard(R().lock);
    R().running = false;
    R().thread = {};
    R().wakeup = nullptr;
    // Swapped out rather than cleared here: destroying a task may run code that posts again, which
    // would lock the same mutex twice.
    dropped.swap(R().tasks);
  }
  R().handler = nullptr;
  R().sink = nullptr;
  dropped.clear();
  // Last, once the handler and the leftover tasks have let go of the values they held.
  CollectV8Garbage();
}

// May be called from another thread. False means that the task was null or the renderer is not
// running, and the task will not run.
bool PostRendererTask(CefRefPtr<CefTask> task) {
  if (!task) return false;
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> guard(R().lock);
    if (!R().running) return false;
    R().tasks.push_back(std::move(task));
    // Copied under the lock and called after it, so the hook may itself use HasRendererTasks or
    // post without a deadlock.
    wakeup = R().wakeup;
  }
  R().wake.notify_all();
  if (wakeup) wakeup();
  return true;
}

bool OnRendererThread() {
  std::lock_guard<std::mutex> guard(R().lock);
  return R().running && R().thread == std::this_thread::get_id();
}

bool HasRendererTasks() {
  std::lock_guard<std::mutex> guard(R().lock);
  return !R().tasks.empty();
}

// Runs tasks on the calling thread and returns how many. With wait_ms above 0 it first waits up to
// that long for one to arrive; with 0 it takes only what is there.
size_t RunRendererTasks(int wait_ms) {
  size_t ran = 0;
  std::unique_lock<std::mutex> guard(R().lock);
  if (wait_ms > 0) {
    // The predicate is tested before sleeping, so a task posted earlier is not missed, and a
    // spurious wake-up goes back to waiting.
    R().wake.wait_for(guard, std::chrono::milliseconds(wait_ms), [] { return !R().tasks.empty(); });
  }
  // Only what was queued before: a task that posts again runs next time.
  size_t budget = R().tasks.size();
  // With three tasks queued, the first of which posts another, three run and one stays. The second
  // test is needed because a task may call this function itself and empty the queue.
  while (budget-- > 0 && !R().tasks.empty()) {
    CefRefPtr<CefTask> task = std::move(R().tasks.front());
    R().tasks.pop_front();
    // The lock is off while the task runs, so the task can post.
    guard.unlock();
    task->Execute();
    // Released before the lock is taken again, for the same reason: its destructor may post too.
    task = nullptr;
    ++ran;
    guard.lock();
  }
  return ran;
}

CefRefPtr<CefBrowser> RendererCreateBrowser(int browser_id, bool is_popup) {
  return CreateRendererBrowser(browser_id, is_popup, nullptr).get();
}

CefRefPtr<RendererBrowser> CreateRendererBrowser(int browser_id, bool is_popup, RendererEngine* engine) {
  // A second browser with a live id is refused with null and leaves the first untouched.
  if (R().browsers.count(browser_id)) return nullptr;
  CefRefPtr<RendererBrowser> browser = new RendererBrowser(browser_id, is_popup);
  browser->set_engine(engine);
  R().browsers[browser_id] = browser;
  // The browser is already in the map with its engine set, so the handler can look it up by id and
  // load a page from this call.
  if (R().handler) R().handler->OnBrowserCreated(browser.get());
  return browser;
}

CefRefPtr<CefBrowser> RendererGetBrowser(int browser_id) { return FindRendererBrowser(browser_id).get(); }

CefRefPtr<RendererBrowser> FindRendererBrowser(int browser_id) {
  auto it = R().browsers.find(browser_id);
  return it == R().browsers.end() ? nullptr : it->second;
}

// Finds the entry by id and then compares the pointers. A stale reference to a destroyed browser
// therefore gives null even when its id has been taken by a new one, as does a null argument.
RendererBrowser* AsRendererBrowser(CefRefPtr<CefBrowser> browser) {
  auto it = browser ? R().browsers.find(browser->GetIdentifier()) : R().browsers.end();
  return it == R().browsers.end() || it->second.get() != browser.get() ? nullptr : it->second.get();
}

CefRefPtr<CefFrame> RendererAddFrame(CefRefPtr<CefBrowser> browser, const CefString& name, const CefString& url) {
  RendererBrowser* impl = AsRendererBrowser(browser);
  if (!impl) return nullptr;
  // The first frame added becomes the main frame and later ones sub-frames; the placeholder from
  // GetMainFrame does not count.
  const bool main = !impl->main_;
  const long long id = ++R().next_frame_id;
  CefRefPtr<RendererFrame> frame = new RendererFrame(impl, main, name, url, id);
  if (main) impl->main_ = frame;
  else impl->subframes_.push_back(frame);
  frame->context = CreateV8Context(impl, frame.get());
  if (R().handler) R().handler->OnContextCreated(impl, frame.get(), frame->context);
  return frame.get();
}

std::vector<CefRefPtr<CefFrame>> RendererFrames(CefRefPtr<CefBrowser> browser) {
  std::vector<CefRefPtr<CefFrame>> frames;
  RendererBrowser* impl = AsRendererBrowser(browser);
  if (!impl) return frames;
  for (auto& frame : impl->LiveFrames()) frames.push_back(frame.get());
  return frames;
}

CefRefPtr<CefV8Context> RendererFrameContext(CefRefPtr<CefFrame> frame) {
  // The cast gives null for a null frame or another implementation of CefFrame.
  auto* impl = dynamic_cast<RendererFrame*>(frame.get());
  return impl ? impl->context : nullptr;
}

bool RendererRemoveFrame(CefRefPtr<CefBrowser> browser, const CefString& frame_name) {
  RendererBrowser* impl = AsRendererBrowser(browser);
  if (!impl) return false;
  CefRefPtr<RendererFrame> frame = impl->FindFrameByName(frame_name);
  if (!frame) return false;
  // The engine is told first, while the frame still has its context and engine_frame.
  if (impl->engine()) impl->engine()->RemoveFrame(frame.get());
  DetachFrame(impl, frame.get());
  return true;
}

// Ends sub-frames before the main frame, then the browser itself. The handler can still send
// messages and look the browser up during the OnContextReleased calls, but no longer in
// OnBrowserDestroyed.
void RendererDestroyBrowser(CefRefPtr<CefBrowser> browser) {
  // A strong reference, since erasing the map entry below may drop the last other one.
  CefRefPtr<RendererBrowser> impl = AsRendererBrowser(browser);
  if (!impl) return;
  // A copy, as DetachFrame shrinks the original list.
  auto subframes = impl->subframes_;
  for (auto& frame : subframes) DetachFrame(impl.get(), frame.get());
  if (impl->main_) {
    ReleaseFrameContext(impl.get(), impl->main_.get());
    impl->main_->Detach();
  }
  impl->closed_ = true;
  R().browsers.erase(impl->GetIdentifier());
  if (R().handler) R().handler->OnBrowserDestroyed(impl.get());
  // References may outlive the browser's place in the map; without an engine, their later loads do
  // nothing.
  impl->set_engine(nullptr);
}

void RendererFocusNode(CefRefPtr<CefBrowser> browser, const CefString& node_name, bool editable) {
  RendererFocusChanged(AsRendererBrowser(browser), node_name, editable);
}

bool RendererDeliverMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
  RendererBrowser* impl = AsRendererBrowser(browser);
  if (!impl || !message || !R().handler) return false;
  return R().handler->OnProcessMessageReceived(impl, PID_BROWSER, message);
}

}  // namespace qor::cef
