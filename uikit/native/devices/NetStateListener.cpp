/*
 * Connectivity reports reach the MyNetWorkEvent sink, which hands them to the process-wide
 * listener. A report from another thread is posted to the listener's hidden window, so that Apply
 * runs on the owner thread; Apply drops repeats and calls the callback. Network stands apart from
 * this: a ring of samples whose mean gives a level.
 */
#include "native/devices/NetStateListener.h"

#include <cstdio>

namespace {
std::atomic<NetStateListener*> g_instance{nullptr};
std::mutex g_create_lock;

constexpr wchar_t kWindowClass[] = L"QorNetStateListener";
constexpr UINT kStateChangedMessage = WM_USER + 1;  // wParam: online
}  // namespace

NetStateListener::NetStateListener() : owner_thread_(GetCurrentThreadId()) {
  // A window class name can be registered once per process, so later listeners reuse the first
  // result.
  static const ATOM registered = [] {
    WNDCLASSEXW window_class;
    window_class.lpfnWndProc = &NetStateListener::OnWindowMessage;
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class);
  }();
  if (registered != 0) {
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  NetStateListener* none = nullptr;
  // Published before Init: once advised, the sink looks the listener up through GetInstance, which
  // would otherwise construct another one.
  g_instance.compare_exchange_strong(none, this);
  Init();
}

NetStateListener::~NetStateListener() {
  // Unadvising ends the watcher's reports; what it posted dies with the
  // window.
  Uninit();
  if (window_) DestroyWindow(window_);
  NetStateListener* self = this;
  g_instance.compare_exchange_strong(self, nullptr);
}

LRESULT NetStateListener::OnWindowMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == kStateChangedMessage) {
    if (auto* listener = reinterpret_cast<NetStateListener*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      listener->Apply(w != 0);
    }
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

NetStateListener* NetStateListener::GetInstance() {
  if (NetStateListener* listener = g_instance.load()) return listener;
  std::lock_guard<std::mutex> guard(g_create_lock);
  if (NetStateListener* listener = g_instance.load()) return listener;
  new NetStateListener;  // becomes the process-wide one, kept to the end
  // Read back instead of returning the new object: a listener constructed directly doesn't take
  // g_create_lock and may have been published first.
  return g_instance.load();
}

// Each early return leaves the later pointers null, and Uninit releases just what was obtained. If
// the first query fails, state_ stays -1.
void NetStateListener::Init() {
  void* object = nullptr;
  if (CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_INetworkListManager, &object) != S_OK ||
      !object) {
    return;
  }
  manager_ = static_cast<INetworkListManager*>(object);
  VARIANT_BOOL connected = VARIANT_FALSE;
  if (manager_->get_IsConnected(&connected) != S_OK) return;
  // Stored before Advise, so this reading can't overwrite a newer report from the sink.
  state_ = connected != VARIANT_FALSE ? 1 : 0;
  object = nullptr;
  if (manager_->QueryInterface(IID_IConnectionPointContainer, &object) != S_OK || !object) return;
  container_ = static_cast<IConnectionPointContainer*>(object);
  if (container_->FindConnectionPoint(IID_INetworkListManagerEvents, &point_) != S_OK || !point_) return;
  auto* sink = new MyNetWorkEvent;
  advised_ = point_->Advise(sink, &cookie_) == S_OK;
  sink->Release();  // the connection point holds it now
}

void NetStateListener::Uninit() {
  if (point_ && advised_) point_->Unadvise(cookie_);
  advised_ = false;
  if (point_) point_->Release();
  if (container_) container_->Release();
  if (manager_) manager_->Release();
  point_ = nullptr;
  container_ = nullptr;
  manager_ = nullptr;
}

void NetStateListener::SetCallback(Callback callback) {
  std::lock_guard<std::mutex> guard(callback_lock_);
  callback_ = std::move(callback);
}

void NetStateListener::OnStateChanged(bool online) {
  // Without a window there is nowhere to post, so the change is applied on the reporting thread.
  if (window_ && GetCurrentThreadId() != owner_thread_) {
    PostMessageW(window_, kStateChangedMessage, online ? 1 : 0, 0);
    return;
  }
  Apply(online);
}

void NetStateListener::Apply(bool online) {
  const int state = online ? 1 : 0;
  // With state_ at -1 the first report counts as a change, even an offline one.
  if (state_.exchange(state) == state) return;
  // Called from a copy outside the lock, so the callback may itself call SetCallback without
  // deadlock.
  Callback callback;
  {
    std::lock_guard<std::mutex> guard(callback_lock_);
    callback = callback_;
  }
  if (!callback) return;
  char json[1024];
  std::snprintf(json, sizeof json, "{\"state\":\"%s\"}", online ? "online" : "offline");
  callback(json, 200);
}

HRESULT MyNetWorkEvent::QueryInterface(const GUID& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_INetworkListManagerEvents) {
    *object = static_cast<INetworkListManagerEvents*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

unsigned long MyNetWorkEvent::AddRef() { return static_cast<unsigned long>(++references_); }

unsigned long MyNetWorkEvent::Release() {
  // Kept in a local because references_ is gone after the delete.
  const long left = --references_;
  if (left == 0) delete this;
  return static_cast<unsigned long>(left);
}

HRESULT MyNetWorkEvent::ConnectivityChanged(NLM_CONNECTIVITY newConnectivity) {
  // Either internet bit is enough; a connection to the local network alone counts as offline.
  const bool online = (newConnectivity & (NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_INTERNET)) != 0;
  NetStateListener::GetInstance()->OnStateChanged(online);
  return S_OK;
}

Network* Network::GetInstance() {
  static Network network;
  return &network;
}

void Network::AddSample(std::int32_t sample) {
  samples_[position_] = sample;
  // After slot 9 the position returns to 0, where the oldest sample is overwritten.
  position_ = (position_ + 1) % kSamples;
}

int Network::CalcLevel() const {
  std::int64_t sum = 0;
  for (std::int32_t sample : samples_) sum += sample;
  // Slots not yet filled count as 0: four samples of 40 give 160 / 10 = 16, level 2. The division
  // truncates, so a sum of 299 gives 29, still level 2.
  const std::int64_t mean = sum / kSamples;
  if (mean < 15) return 1;
  if (mean >= 30) return 3;
  return 2;
}

void Network::ResetForTesting() {
  level_ = 0;
  position_ = 0;
  for (std::int32_t& sample : samples_) sample = 0;
}
