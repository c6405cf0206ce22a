/*
 * Runs the renderer side of the pages: the constructor starts the media and signalling SDKs and
 * works out which places are trusted, and the CEF callbacks then drive everything else. A new
 * context is registered under an id, gets its native objects if the main frame's page is trusted,
 * and is then announced to the delegates; its release undoes this, with the per-context state of
 * the script classes dropped last. The registry, the page table and the added origins are
 * process-wide and unlocked, while the delegate set belongs to the application object. Events
 * reach script objects through ForEachDelegate, which tolerates delegates coming and going during
 * a call.
 */
#include "cef/shared/renderer/client_app_renderer.h"

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <fstream>
#include <map>

#include "AppDoc.h"
#include "KitFolders.h"
#include "IVantorSignalSdk.h"
#include "IVideoSdk.h"
#include "business/BusinessMediaSetting.h"
#include "business/CBusiDataMgr.h"
#include "native/player/MediaManager.h"
#include "cef/shared/renderer/v8_script_objects.h"
#include "native/pages/V8MediaSDK.h"
#include "native/pages/V8AISound.h"
#include "native/pages/V8AnswerCard.h"
#include "native/pages/V8IMSDK.h"
#include "native/pages/V8InteractionSDK.h"
#include "native/pages/V8CoursesMgr.h"
#include "native/pages/V8MorvaPlayer.h"
#include "native/pages/V8NativeControl.h"
#include "native/script/QorV8TaskRunner.h"
#include "native/pages/V8SignalSDK.h"
#include "native/pages/V8TravinSDK.h"
#include "native/pages/V8UserInfo.h"
#include "native/h5course/H5DelegateHandler.h"
#include "native/tavla/CTavlaMgr.h"
#include "util/qorsharmem.h"

namespace client {
namespace {

// Incremented before use, so the first context gets 1 and 0 stays free to mean "none".
std::atomic<std::int64_t> g_last_id{0};
// Shared by all delegate sets. ForEachDelegate compares against it to tell delegates that existed
// when a dispatch began from later ones.
std::atomic<std::uint64_t> g_last_join{0};

// Allocated once and not destroyed, so the stored contexts are not released by static destructors
// at process exit, when the framework may already be gone.
std::map<std::int64_t, CefRefPtr<CefV8Context>>& Registry() {
  static auto* registry = new std::map<std::int64_t, CefRefPtr<CefV8Context>>;
  return *registry;
}

// Keyed by browser identifier. An entry appears with the browser's first context or through
// SetBrowserPage, and OnBrowserDestroyed removes it.
std::map<int, std::string>& PageTable() {
  static auto* table = new std::map<int, std::string>;
  return *table;
}

// Kept exactly as they were added; IsTrustedPage reduces them to origins when it compares.
std::vector<std::string>& ExtraOrigins() {
  static auto* origins = new std::vector<std::string>;
  return *origins;
}

// "scheme://host[:port]" of a URL, lower-cased scheme and host; empty for
// URLs without an authority.
std::string OriginOf(const std::string& url) {
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return {};
  size_t host_end = url.find_first_of("/?#", scheme_end + 3);
  std::string origin = url.substr(0, host_end);
  for (char& c : origin) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return origin;
}

// The local path of a file URL or a bare path, with "." and ".." resolved
// so that "res/../x" does not pass for a resource.
std::string LocalPath(const std::string& url) {
  std::string path;
  if (url.rfind("file://", 0) == 0) {
    path = url.substr(7);
  } else if (!url.empty() && url[0] == '/') {
    path = url;
  } else {
    return {};
  }
  // The query and fragment go first, so that slashes or dots inside them cannot change the path.
  path = path.substr(0, path.find_first_of("?#"));
  std::vector<std::string> parts;
  size_t start = 0;
  // Each turn takes one piece between separators, a backslash counting as one too.
  // "/opt/kit/res/../x.html" collects opt, kit, res, drops res again at "..", and ends as
  // "/opt/kit/x.html". After the last piece start is size + 1, which ends the loop.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      // At the root there is nothing to go up from, so a surplus ".." is ignored.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != "." && part.find('%') == std::string::npos) {
      parts.push_back(part);
    } else if (part.find('%') != std::string::npos) {
      return {};  // encoded separators or dots are not taken as local pages
    }
    start = end + 1;
  }
  std::string out;
  // Empty pieces were skipped, so the result has single slashes and no trailing one; the
  // constructor relies on this when it adds its own.
  for (const auto& part : parts) out += "/" + part;
  return out;
}

}  // namespace

ClientAppRenderer::Delegate::Delegate(DelegateSet* delegates) : delegates_(delegates), joined_(++g_last_join) {
  // The set holds a plain pointer and owns nothing. It is entered before the derived constructor
  // has run, so a dispatch started in between would reach only the empty base hooks.
  if (delegates_) delegates_->insert(this);
}

ClientAppRenderer::Delegate::~Delegate() {
  // The pointer is null if no set was given or if the application has been destroyed before this
  // object.
  if (delegates_) delegates_->erase(this);
}

ClientAppRenderer::ClientAppRenderer()
    : logger_(log4cplus::Logger::getInstance(
          "ClientAppRenderer." + std::to_string(static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(this))))) {
  LOG4CPLUS_DEBUG(logger_, "new ClientAppRenderer");
  LOG4CPLUS_DEBUG(logger_, "Initialize start.");
  const std::string data_folder = GetDataFolder();
  const std::string adapter_log = data_folder + "sdk_test.log";
  LOG4CPLUS_DEBUG(logger_, "GetIVideoSdk.");
  // A type that selects no back-end hands out none; before the folders are
  // fixed the log would land in the working directory.
  vantor::IVideoSdk* video = vantor::IVideoSdk::GetIVideoSdk();
  if (video && !data_folder.empty()) video->SetLogFilter(0x80F, adapter_log.c_str());
  // The first fetch makes the adapter's signalling object, which starts the
  // SDK and registers the adapter's callbacks; the pointer is not kept.
  LOG4CPLUS_DEBUG(logger_, "GetIVantorSignalSdk.");
  vantor::IVantorSignalSdk::GetIVantorSignalSdk();
  initV8VideoSDK(1);
  // Comes after both SDKs have been fetched and the video side has been initialised.
  business::applyCurMediaSetting();
  // A failure is only logged; construction goes on without the shared memory.
  bool opened = qor::qorsharmem::GetInstance()->initialize(CBusiDataMgr::GetInstance()->GetClientGuid().c_str());
  LOG4CPLUS_INFO(logger_, "qor::qorsharmem::GetInstance()->initialize. result = " << (opened ? 1 : 0));
  LOG4CPLUS_DEBUG(logger_, "Initialize end.");

  const std::string module_folder = GetModuleFolder();
  // LocalPath strips the trailing slash, so it is put back. With "/opt/kit/res/" as the prefix,
  // "/opt/kit/resources/x.html" does not match.
  if (!module_folder.empty()) resource_folder_ = LocalPath(module_folder + "res/") + "/";
  if (AppDoc* doc = AppDoc::GetInstance()) domain_origin_ = OriginOf(doc->GetDomain());
  // The browser process hands its switches on to the renderer.
  const std::string extra = CefCommandLine::GetGlobalCommandLine()->GetSwitchValue(kTrustedOriginsSwitch);
  for (size_t start = 0; start < extra.size();) {
    size_t end = extra.find(',', start);
    if (end == std::string::npos) end = extra.size();
    const std::string origin = OriginOf(extra.substr(start, end - start));
    if (!origin.empty()) extra_origins_.push_back(origin);
    start = end + 1;
  }
}

ClientAppRenderer::~ClientAppRenderer() {
  // Script objects may outlive the application: they must not reach back
  // into its set.
  for (Delegate* delegate : delegates_) delegate->delegates_ = nullptr;
  LOG4CPLUS_DEBUG(logger_, "delete ClientAppRenderer");
}

void ClientAppRenderer::ForEachDelegate(const std::function<void(Delegate*)>& call) {
  const std::vector<Delegate*> snapshot(delegates_.begin(), delegates_.end());
  const std::uint64_t last_join = g_last_join.load();
  for (Delegate* delegate : snapshot) {
    // Membership is tested first because a pointer from the snapshot may already dangle; joined_
    // is read only once it is known to be live. If the counter stood at 5 when the dispatch began,
    // a delegate created during it gets 6 and is skipped, even at the address of one just deleted.
    if (delegates_.count(delegate) && delegate->joined_ <= last_join) call(delegate);
  }
}

void ClientAppRenderer::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {
  LOG4CPLUS_DEBUG(logger_, "OnRenderThreadCreated");
  // The runner is started before the delegates hear of the thread, so their hooks may count on it
  // having been started.
  QorV8TaskRunner::GetInstance()->StartRunner();
  ForEachDelegate([&](Delegate* d) { d->OnRenderThreadCreated(this, extra_info); });
}

void ClientAppRenderer::OnWebKitInitialized() {
  BuildCrashInfoJson("renderer");
  LOG4CPLUS_DEBUG(logger_, "OnWebKitInitialized");
  ForEachDelegate([&](Delegate* d) { d->OnWebKitInitialized(this); });
}

void ClientAppRenderer::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  LOG4CPLUS_DEBUG(logger_, "OnBrowserCreated");
  ForEachDelegate([&](Delegate* d) { d->OnBrowserCreated(this, browser); });
}

void ClientAppRenderer::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
  LOG4CPLUS_DEBUG(logger_, "OnBrowserDestroyed");
  // Removed before the delegates are told, so in their hook GetBrowserPage already gives an empty
  // text and IsRoomBrowser false for this browser.
  PageTable().erase(browser->GetIdentifier());
  ForEachDelegate([&](Delegate* d) { d->OnBrowserDestroyed(this, browser); });
}

CefRefPtr<CefLoadHandler> ClientAppRenderer::GetLoadHandler() {
  LOG4CPLUS_DEBUG(logger_, "GetLoadHandler");
  CefRefPtr<CefLoadHandler> handler;
  ForEachDelegate([&](Delegate* d) {
    // The first handler offered wins and the remaining delegates are not asked. The set is ordered
    // by address, so which one comes first is not defined when several offer one.
    if (!handler) handler = d->GetLoadHandler(this);
  });
  return handler;
}

void ClientAppRenderer::OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                                            CefRefPtr<CefV8StackTrace> stack_trace) {
  LOG4CPLUS_DEBUG(logger_, "OnUncaughtException " << (exception ? exception->GetMessage() : std::string()));
  ForEachDelegate([&](Delegate* d) { d->OnUncaughtException(this, browser, frame, context, exception, stack_trace); });
}

void ClientAppRenderer::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefDOMNode> node) {
  LOG4CPLUS_DEBUG(logger_, "OnFocusedNodeChanged:" << (node ? node->GetName() : std::string()));
  const bool editable = node && node->IsEditable();
  // The browser process hears only of changes: moving from one text field to another sends
  // nothing, while leaving it for a button, or for no node at all, sends false. The delegates are
  // called in either case.
  if (editable != last_editable_focus_) {
    last_editable_focus_ = editable;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("ClientRenderer.FocusedNodeChanged");
    message->GetArgumentList()->SetBool(0, editable);
    browser->SendProcessMessage(PID_BROWSER, message);
  }
  ForEachDelegate([&](Delegate* d) { d->OnFocusedNodeChanged(this, browser, frame, node); });
}

bool ClientAppRenderer::IsTrustedPage(const std::string& url) const {
  if (url.rfind("qorfile:", 0) == 0) return true;
  const std::string path = LocalPath(url);
  // A local path is decided by the folder alone and never falls through to the origin lists.
  // LocalPath has already resolved "..", so "res/../x.html" fails the prefix test.
  if (!path.empty()) return !resource_folder_.empty() && path.rfind(resource_folder_, 0) == 0;
  const std::string origin = OriginOf(url);
  // Must come before the comparisons: domain_origin_ is empty when no usable domain is configured,
  // and a URL without an authority, such as "about:blank", would then equal it.
  if (origin.empty()) return false;
  if (origin == domain_origin_ || origin == OriginOf(kCheckMachineUrl)) return true;
  for (const std::string& extra : ExtraOrigins()) {
    // An added text without "://" becomes an empty origin, which cannot match because origin is
    // not empty here.
    if (origin == OriginOf(extra)) return true;
  }
  for (const std::string& extra : extra_origins_) {
    if (origin == extra) return true;
  }
  return false;
}

void ClientAppRenderer::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefFrame> main_frame = browser->GetMainFrame();
  const std::string main_url = main_frame ? main_frame->GetURL() : std::string();
  std::string& page = PageTable()[browser->GetIdentifier()];
  // Only the first non-empty main-frame URL is kept; later navigations and child frames leave it
  // as it is.
  if (page.empty()) page = main_url;
  // Every context is registered, trusted or not, and before the binding below, since the script
  // objects are constructed with the id.
  const std::int64_t id = RegisterInstance(context);
  LOG4CPLUS_DEBUG(logger_, "OnContextCreated ID:" << id << " " << context.get());

  // Native powers only for the pages of the kit and its own sites, and for
  // every frame they embed; an outside page in the main frame gets none.
  if (IsTrustedPage(main_url)) {
    // V8 values can only be created inside an entered context. Each path through this block must
    // reach the matching Exit.
    context->Enter();
    CefRefPtr<CefV8Value> window = context->GetGlobal();
    // One handler serves all three functions, which are told apart by the name they are created
    // with.
    CefRefPtr<H5DelegateHandler> handler = new H5DelegateHandler;
    for (const char* name : {"AcJs_get_encode", "h5DataReport", "AcJs_get_func"}) {
      window->SetValue(name, CefV8Value::CreateFunction(name, handler.get()), V8_PROPERTY_ATTRIBUTE_NONE);
    }
    // For the classes that derive from V8ScriptObject. The others build their script object
    // through a creation method of their own and are set by hand.
    auto bind = [&](const char* property, CefRefPtr<V8ScriptObject> object) {
      window->SetValue(property, object->GetV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
    };
    CefRefPtr<V8SignalSDK> signal = new V8SignalSDK(&delegates_, browser, id);
    window->SetValue("qorSignalModule", signal->CreateScriptObject(), V8_PROPERTY_ATTRIBUTE_NONE);
    bind("qorMediaModule", new V8MediaSDK(id));
    {
      CefRefPtr<V8IMSDK> im = new V8IMSDK(&delegates_, static_cast<std::uint64_t>(id));
      window->SetValue("qorIMModule", im->CreateV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
    }
    bind("qorNativeModule", new V8NativeControl(&delegates_, browser, id));
    {
      CefRefPtr<V8InteractionSDK> interaction = new V8InteractionSDK(static_cast<std::uint64_t>(id));
      window->SetValue("qorInteractionModule", interaction->CreateV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
    }
    bind("qorCoursesMgr", new V8CoursesMgr(&delegates_, id));
    {
      CefRefPtr<V8AnswerCard> card = new V8AnswerCard(&delegates_, static_cast<std::uint64_t>(id));
      window->SetValue("qorAnswerCard", card->CreateV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
    }
    bind("qorTravin", new V8TravinSDK(&delegates_, id));
    {
      CefRefPtr<CTavlaMgr> tavla = new CTavlaMgr(&delegates_, browser, id);
      window->SetValue("qorTavlaMgr", tavla->BuildScriptObject(), V8_PROPERTY_ATTRIBUTE_NONE);
    }
    {
      CefRefPtr<V8AISound> sound = new V8AISound(&delegates_, id);
      window->SetValue("qorAISound", sound->CreateObject(), V8_PROPERTY_ATTRIBUTE_NONE);
    }
    CefRefPtr<V8UserInfo> users = new V8UserInfo(id);
    window->SetValue("qorUserModule", users->CreateV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
    bind("qorMorvaPlayer", new V8MorvaPlayer(id));
    context->Exit();
  }
  // Runs after the binding, so the snapshot includes objects that joined the set just above; they
  // are told about their own context too.
  ForEachDelegate([&](Delegate* d) { d->OnContextCreated(this, browser, frame, context); });
}

void ClientAppRenderer::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefV8Context> context) {
  // Looked up before the entry is erased, as the id cannot be found from the context afterwards.
  const std::int64_t id = FindInstanceId(context);
  if (UnregisterInstance(context) == 0) LOG4CPLUS_ERROR(logger_, "Remove Context error.");
  // The context is already out of the registry here, so FindInstance with its id gives null inside
  // these hooks.
  ForEachDelegate([&](Delegate* d) { d->OnContextReleased(this, browser, frame, context); });
  // The per-context state is dropped only after the delegates have run, so that their release
  // hooks can still use it. A class that keeps state by context id needs its ForgetContext call
  // here. An unregistered context has id 0 and nothing to forget.
  if (id != 0) {
    V8ScriptObject::ForgetContext(id);
    CTavlaMgr::ForgetContext(id);
    V8UserInfo::ForgetContext(id);
    V8IMSDK::ForgetContext(id);
    V8AnswerCard::ForgetContext(id);
    V8SignalSDK::ForgetContext(id);
    V8InteractionSDK::ForgetContext(id);
    V8AISound::ForgetContext(id);
  }
  LOG4CPLUS_DEBUG(logger_, "V8Context size=" << Registry().size());
  LOG4CPLUS_DEBUG(logger_, "DelegateSet size=" << delegates_.size());
  LOG4CPLUS_DEBUG(logger_, "OnContextReleased ID:" << id << " " << context.get());
}

bool ClientAppRenderer::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                                 CefRefPtr<CefProcessMessage> message) {
  LOG4CPLUS_DEBUG(logger_, "OnProcessMessageReceived " << message->GetName() << ", brower: "
                                                       << browser->GetIdentifier());
  bool consumed = false;
  ForEachDelegate([&](Delegate* d) {
    // The first delegate that returns true consumes the message; those after it do not see it.
    if (!consumed) consumed = d->OnProcessMessageReceived(this, browser, source_process, message);
  });
  return consumed;
}

std::int64_t ClientAppRenderer::RegisterInstance(CefRefPtr<CefV8Context> context) {
  const std::int64_t id = ++g_last_id;
  Registry()[id] = context;
  return id;
}

CefRefPtr<CefV8Context> ClientAppRenderer::FindInstance(std::int64_t id) {
  auto it = Registry().find(id);
  return it == Registry().end() ? nullptr : it->second;
}

std::int64_t ClientAppRenderer::FindInstanceId(CefRefPtr<CefV8Context> context) {
  for (const auto& [id, stored] : Registry()) {
    // Compared with IsSame rather than by pointer, because CEF may wrap one V8 context in
    // different objects. The search is linear in the number of live contexts.
    if (stored->IsSame(context)) return id;
  }
  return 0;
}

std::int64_t ClientAppRenderer::UnregisterInstance(CefRefPtr<CefV8Context> context) {
  const std::int64_t id = FindInstanceId(context);
  if (id != 0) Registry().erase(id);
  // Gives the id that was removed, or 0 if the context was not registered, which OnContextReleased
  // logs as an error.
  return id;
}

void ClientAppRenderer::ForEachInstance(const std::function<void(CefRefPtr<CefV8Context>)>& visit) {
  // Visits a copy, so that a visit may register or release contexts. One released meanwhile is
  // still visited, kept alive by the reference held here.
  std::vector<CefRefPtr<CefV8Context>> contexts;
  for (const auto& entry : Registry()) contexts.push_back(entry.second);
  for (const auto& context : contexts) visit(context);
}

bool ClientAppRenderer::HasInstanceWithUrl(const std::string& text) {
  for (const auto& entry : Registry()) {
    // A context that no longer has a browser is passed over. The match is against the main frame's
    // present URL, unlike IsRoomBrowser, which looks at the recorded page.
    CefRefPtr<CefBrowser> browser = entry.second->GetBrowser();
    CefRefPtr<CefFrame> main_frame = browser ? browser->GetMainFrame() : nullptr;
    if (main_frame && main_frame->GetURL().find(text) != std::string::npos) return true;
  }
  return false;
}

bool ClientAppRenderer::IsRoomBrowser(int browser_id) {
  auto it = PageTable().find(browser_id);
  if (it == PageTable().end()) return false;
  // Judged by the page on record, so a browser that started in a room still counts as one after
  // navigating elsewhere, unless SetBrowserPage changes the record.
  return it->second.find("room/index.html") != std::string::npos ||
         it->second.find("student/index.html") != std::string::npos;
}

size_t ClientAppRenderer::InstanceCount() { return Registry().size(); }

std::string ClientAppRenderer::GetBrowserPage(int browser_id) {
  // Uses find rather than the index operator, which would add an empty entry for an unknown
  // browser.
  auto it = PageTable().find(browser_id);
  return it == PageTable().end() ? std::string() : it->second;
}

// Replaces whatever is recorded. Setting an empty text lets the next context of that browser
// record its main-frame URL again.
void ClientAppRenderer::SetBrowserPage(int browser_id, const std::string& url) { PageTable()[browser_id] = url; }

void ClientAppRenderer::AddTrustedOrigin(const std::string& origin) { ExtraOrigins().push_back(origin); }

// Leaves the origins from the command-line switch and the configured domain in force.
void ClientAppRenderer::ClearTrustedOrigins() { ExtraOrigins().clear(); }

}  // namespace client
