#include "cef/cef_app.h"
#include "cef/cef_renderer.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "cef/cef_task.h"
#include "browser_internal.h"
#include "renderer_internal.h"
#include "win32/shell.h"
#include "win32/window.h"

namespace qor::cef {
namespace {

// One browser process per user data folder, as Chromium's singleton lock.
constexpr char kSingletonLock[] = "SingletonLock";

class ClosureTask : public CefTask {
 public:
  explicit ClosureTask(std::function<void()> closure) : closure_(std::move(closure)) {}
  void Execute() override {
    if (closure_) closure_();
  }

 private:
  std::function<void()> closure_;
  IMPLEMENT_REFCOUNTING(ClosureTask);
};

// The UI thread runs on the window system's message queue of that thread:
// tasks are thread messages carrying a task reference, so tasks and window
// messages keep one order. It exists between CefInitialize and CefShutdown.
constexpr UINT kTaskMessage = WM_USER + 0x7A5;

struct UiLoop {
  std::mutex lock;
  bool running = false;  // accepting tasks
  DWORD thread_id = 0;
  std::thread::id thread;
  // UI thread only: the GLib source that pumps the window system's queue,
  // the loops of CefRunMessageLoop (innermost last), and a quit that came
  // while none ran.
  GSource* source = nullptr;
  std::vector<GMainLoop*> loops;
  bool quit_pending = false;
};

// Messages handled per turn of the GLib loop, so that the engine's own
// sources keep their turns between bursts of tasks.
constexpr int kMessagesPerTurn = 64;
// Turns of the GLib loop CefDoMessageLoopWork runs at most.
constexpr int kWorkTurns = 256;

// The IO thread: a plain task queue on a thread of its own.
struct IoLoop {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<CefRefPtr<CefTask>> tasks;
  bool running = false;
  std::thread thread;
};

IoLoop& Io() {
  static IoLoop* loop = new IoLoop;
  return *loop;
}

void RunIo() {
  IoLoop& io = Io();
  for (;;) {
    CefRefPtr<CefTask> task;
    {
      std::unique_lock<std::mutex> guard(io.lock);
      io.wake.wait(guard, [&] { return !io.tasks.empty() || !io.running; });
      if (io.tasks.empty()) return;
      task = std::move(io.tasks.front());
      io.tasks.pop_front();
    }
    task->Execute();
  }
}

void RunTaskMessage(const MSG& msg) {
  if (msg.message != kTaskMessage) return;
  CefTask* task = reinterpret_cast<CefTask*>(msg.wParam);
  task->Execute();
  task->Release();
}

struct State {
  std::mutex lock;
  bool initialized = false;
  CefSettings settings;
  CefRefPtr<CefApp> app;
  int lock_fd = -1;
  bool high_dpi = false;
  CefString crl_sets_path;
  CefString widevine_path;
};

UiLoop& Loop() {
  static UiLoop* loop = new UiLoop;
  return *loop;
}

State& GetState() {
  static State* state = new State;
  return *state;
}

bool MakeFolder(const std::string& folder) {
  if (folder.empty()) return true;
  int rc = SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
  return rc == ERROR_SUCCESS || rc == ERROR_ALREADY_EXISTS;
}

// Handles what waits in the UI thread's queue; a WM_QUIT ends the
// innermost running loop, or the next one to run.
void DrainQueue(UiLoop& loop) {
  MSG msg;
  for (int n = 0; n < kMessagesPerTurn && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
    if (msg.message == WM_QUIT) {
      if (loop.loops.empty()) loop.quit_pending = true;
      else g_main_loop_quit(loop.loops.back());
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

gboolean QueuePrepare(GSource*, gint* timeout) {
  *timeout = -1;
  return qor::win32::HasQueuedMessages();
}
gboolean QueueCheck(GSource*) { return qor::win32::HasQueuedMessages(); }
gboolean QueueDispatch(GSource*, GSourceFunc, gpointer) {
  DrainQueue(Loop());
  return G_SOURCE_CONTINUE;
}
GSourceFuncs g_queue_funcs = {&QueuePrepare, &QueueCheck, &QueueDispatch, nullptr, nullptr, nullptr};

}  // namespace

bool IsInitialized() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.initialized;
}

CefSettings GetSettings() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.settings;
}

bool HighDpiSupportEnabled() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.high_dpi;
}

CefString LoadedCRLSetsPath() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.crl_sets_path;
}

CefString RegisteredWidevinePath() {
  State& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.widevine_path;
}

CefRefPtr<CefTask> MakeTask(std::function<void()> closure) { return new ClosureTask(std::move(closure)); }

namespace {
constexpr struct {
  const char* name;
  int severity;
} kSeverityNames[] = {{"verbose", LOGSEVERITY_VERBOSE}, {"info", LOGSEVERITY_INFO},
                      {"warning", LOGSEVERITY_WARNING}, {"error", LOGSEVERITY_ERROR},
                      {"fatal", LOGSEVERITY_FATAL},     {"disable", LOGSEVERITY_DISABLE}};
}  // namespace

int LogSeverityFromName(const std::string& name) {
  for (const auto& entry : kSeverityNames)
    if (name == entry.name) return entry.severity;
  return LOGSEVERITY_INFO;
}

std::string LogSeverityName(int severity) {
  if (severity == LOGSEVERITY_DEFAULT) severity = LOGSEVERITY_INFO;
  for (const auto& entry : kSeverityNames)
    if (severity == entry.severity) return entry.name;
  return "info";
}

}  // namespace qor::cef

using qor::cef::GetState;
using qor::cef::Loop;
using qor::cef::kWorkTurns;


namespace {

// A sub-process (a web process) has no settings of its own: it writes to
// the log the browser process named in its "log-file" and "log-severity"
// switches, as the framework's sub-processes do.
struct LogTarget {
  std::string file;
  int severity = LOGSEVERITY_INFO;
};

LogTarget CurrentLogTarget() {
  LogTarget target;
  if (qor::cef::IsInitialized()) {
    const CefSettings settings = qor::cef::GetSettings();
    target.file = settings.log_file;
    target.severity = settings.log_severity == LOGSEVERITY_DEFAULT ? LOGSEVERITY_INFO : settings.log_severity;
    return target;
  }
  CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
  target.file = line->GetSwitchValue("log-file");
  target.severity = qor::cef::LogSeverityFromName(line->GetSwitchValue("log-severity"));
  return target;
}

}  // namespace

int cef_get_min_log_level() { return CurrentLogTarget().severity; }

void cef_log(const char* file, int line, int severity, const char* message) {
  const LogTarget target = CurrentLogTarget();
  const int lowest = target.severity;
  if (target.file.empty() || lowest == LOGSEVERITY_DISABLE || severity < lowest) return;
  const char* name = severity >= LOGSEVERITY_FATAL     ? "FATAL"
                     : severity >= LOGSEVERITY_ERROR   ? "ERROR"
                     : severity >= LOGSEVERITY_WARNING ? "WARNING"
                     : severity >= LOGSEVERITY_INFO    ? "INFO"
                                                       : "VERBOSE";
  const char* base = file != nullptr ? std::strrchr(file, '/') : nullptr;
  const timespec now = [] {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
  }();
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  char head[160];
  std::snprintf(head, sizeof head, "[%d:%ld:%02d%02d/%02d%02d%02d.%06ld:%s:%s(%d)] ", static_cast<int>(getpid()),
                static_cast<long>(gettid()), local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, now.tv_nsec / 1000, name, base != nullptr ? base + 1 : (file != nullptr ? file : ""),
                line);
  // One write per line, so that the processes' lines never interleave.
  const std::string text = std::string(head) + (message != nullptr ? message : "") + "\n";
  const int fd = open(target.file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void*) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  if (args.argv) {
    command_line->InitFromArgv(args.argc, args.argv);
  } else {
    command_line = CefCommandLine::GetGlobalCommandLine()->Copy();
  }
  const std::string type = command_line->GetSwitchValue("type");
  if (!command_line->HasSwitch("type") || type == "browser") return -1;

  if (application) application->OnBeforeCommandLineProcessing(type, command_line);
  // Pages run in WebKit's web processes: a renderer road that runs inside
  // one hands its application to the layer's extension there; started any
  // other way it has nothing to serve.
  if (type == "renderer" && application && qor::cef::InWebProcess()) {
    qor::cef::SetWebProcessApplication(application);
  }
  return 0;
}

bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void*) {
  auto& state = GetState();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.initialized) return false;
  }
  if (settings.multi_threaded_message_loop && settings.external_message_pump) return false;
  // The page engine comes with the framework's start, not with the first
  // page: a browser process is ready to show pages once this returns.
  qor::cef::Engine();

  const std::string user_data = settings.user_data_path.empty() ? settings.cache_path : settings.user_data_path;
  int lock_fd = -1;
  if (!user_data.empty()) {
    if (!qor::cef::MakeFolder(user_data)) return false;
    std::string lock_path = user_data;
    if (lock_path.back() != '/') lock_path += '/';
    lock_path += qor::cef::kSingletonLock;
    lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0) return false;
    if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
      close(lock_fd);
      return false;
    }
  }
  if (!settings.log_file.empty() && settings.log_severity != LOGSEVERITY_DISABLE) {
    std::ofstream log(settings.log_file, std::ios::app);  // a missing log is no failure
  }

  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  if (application) application->OnBeforeCommandLineProcessing("", command_line);

  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.initialized = true;
    state.settings = settings;
    state.app = application;
    state.lock_fd = lock_fd;
  }
  {
    auto& loop = Loop();
    std::lock_guard<std::mutex> guard(loop.lock);
    loop.running = true;
    loop.thread_id = GetCurrentThreadId();
    loop.thread = std::this_thread::get_id();
  }
  qor::win32::SetThreadMessageHandler(&qor::cef::RunTaskMessage);
  {
    // The UI thread's loop is GLib's default one, the engine's own; the
    // window system's queue is one of its sources.
    auto& loop = Loop();
    loop.quit_pending = false;
    loop.source = g_source_new(&qor::cef::g_queue_funcs, sizeof(GSource));
    g_source_set_priority(loop.source, G_PRIORITY_DEFAULT);
    g_source_attach(loop.source, g_main_context_default());
    qor::win32::SetThreadQueueNotifier([] { g_main_context_wakeup(g_main_context_default()); });
  }
  {
    auto& io = qor::cef::Io();
    std::lock_guard<std::mutex> guard(io.lock);
    io.running = true;
    io.thread = std::thread(&qor::cef::RunIo);
  }
  if (application) {
    if (CefRefPtr<CefBrowserProcessHandler> handler = application->GetBrowserProcessHandler()) {
      CefPostTask(TID_UI, qor::cef::MakeTask([handler] { handler->OnContextInitialized(); }));
    }
  }
  return true;
}

void CefShutdown() {
  // Browsers left open go now, while their tasks can still run.
  qor::cef::CloseAllBrowsersNow();
  auto& loop = Loop();
  {
    std::lock_guard<std::mutex> guard(loop.lock);
    if (!loop.running) return;
    loop.running = false;
  }
  // Tasks still queued are dropped; window messages stay for their windows.
  MSG msg;
  std::deque<MSG> keep;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!msg.hwnd && msg.message == qor::cef::kTaskMessage) {
      reinterpret_cast<CefTask*>(msg.wParam)->Release();
    } else {
      keep.push_back(msg);
    }
  }
  for (const MSG& m : keep) {
    if (m.hwnd) PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
    else PostThreadMessageW(GetCurrentThreadId(), m.message, m.wParam, m.lParam);
  }
  qor::win32::SetThreadMessageHandler(nullptr);
  qor::win32::SetThreadQueueNotifier(nullptr);
  if (loop.source) {
    g_source_destroy(loop.source);
    g_source_unref(loop.source);
    loop.source = nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(loop.lock);
    loop.thread = std::thread::id();
    loop.thread_id = 0;
  }
  {
    auto& io = qor::cef::Io();
    std::thread worker;
    {
      std::lock_guard<std::mutex> guard(io.lock);
      io.running = false;
      worker = std::move(io.thread);
    }
    io.wake.notify_all();
    if (worker.joinable()) worker.join();
  }
  auto& state = GetState();
  CefRefPtr<CefApp> app;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.initialized) return;
    state.initialized = false;
    if (state.lock_fd >= 0) close(state.lock_fd);
    state.lock_fd = -1;
    app = std::move(state.app);
  }
}

void CefRunMessageLoop() {
  {
    auto& loop = Loop();
    std::lock_guard<std::mutex> guard(loop.lock);
    if (!loop.running) return;
  }
  auto& loop = Loop();
  if (loop.quit_pending) {
    loop.quit_pending = false;
    return;
  }
  GMainLoop* main_loop = g_main_loop_new(g_main_context_default(), FALSE);
  loop.loops.push_back(main_loop);
  g_main_loop_run(main_loop);
  loop.loops.pop_back();
  g_main_loop_unref(main_loop);
}

void CefQuitMessageLoop() {
  auto& loop = Loop();
  DWORD thread;
  {
    std::lock_guard<std::mutex> guard(loop.lock);
    thread = loop.thread_id;
  }
  if (thread) PostThreadMessageW(thread, WM_QUIT, 0, 0);
}

void CefDoMessageLoopWork() {
  auto& loop = Loop();
  qor::cef::DrainQueue(loop);
  for (int turn = 0; turn < kWorkTurns && g_main_context_iteration(g_main_context_default(), FALSE); ++turn) {
  }
}

void CefLoadCRLSets(const CefString& path) {
  auto& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.crl_sets_path = path;
}

void CefRegisterWidevineCdm(const CefString& path, CefRefPtr<CefRegisterCdmCallback> callback) {
  {
    auto& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.widevine_path = path;
  }
  if (callback) callback->OnCdmRegistrationComplete(0, "");
}

void CefEnableHighDPISupport() {
  auto& state = GetState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.high_dpi = true;
}

bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task) {
  if (!task) return false;
  if (thread_id == TID_IO || thread_id == TID_FILE) {
    auto& io = qor::cef::Io();
    {
      std::lock_guard<std::mutex> guard(io.lock);
      if (!io.running) return false;
      io.tasks.push_back(std::move(task));
    }
    io.wake.notify_all();
    return true;
  }
  if (thread_id == TID_RENDERER) return qor::cef::PostRendererTask(std::move(task));
  if (thread_id != TID_UI) return false;
  auto& loop = Loop();
  std::lock_guard<std::mutex> guard(loop.lock);
  if (!loop.running) return false;
  task->AddRef();  // released by the UI thread once run, or at shutdown
  PostThreadMessageW(loop.thread_id, qor::cef::kTaskMessage, reinterpret_cast<WPARAM>(task.get()), 0);
  return true;
}

bool CefCurrentlyOn(CefThreadId thread_id) {
  if (thread_id == TID_IO || thread_id == TID_FILE) {
    auto& io = qor::cef::Io();
    std::lock_guard<std::mutex> guard(io.lock);
    return io.running && io.thread.get_id() == std::this_thread::get_id();
  }
  if (thread_id == TID_RENDERER) return qor::cef::OnRendererThread();
  if (thread_id != TID_UI) return false;
  auto& loop = Loop();
  std::lock_guard<std::mutex> guard(loop.lock);
  return loop.running && loop.thread == std::this_thread::get_id();
}
