// Volume indications at 50 Hz to three page contexts, in-process on the
// page's script engine: the video event observer's
// onAudioInputVolumeIndication on a library thread, delivered by every
// media object to its page function. Reports the renderer thread's CPU
// time per delivered event and the longest queue of events posted and not
// yet delivered, beside a bare mode-0 post of the same message to the same
// three functions.

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cef/cef_renderer.h"
#include "cef/cef_scheme.h"
#include "cef/cefclient/browser/scheme_handler.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "cef/shared/renderer/qor_message.h"
#include "native/script/QorV8TaskRunner.h"
#include "native/script/V8ValueConvert.h"
#include "native/pages/V8VideoEventObserver.h"

namespace {

// Each run makes 250 x 3 = 750 deliveries, the number Measure() waits for and divides by.
constexpr int kEvents = 250;  // five seconds at 50 Hz
constexpr int kPages = 3;

// g_posted is raised on the library thread and g_delivered on the renderer thread, hence atomics;
// their difference is the queue length and g_longest its peak.
std::atomic<long> g_posted{0}, g_delivered{0}, g_longest{0};

// The native function behind done() in every page: each call marks one delivered event.
class Done : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
               CefString&) override {
    // Read before this event is counted as delivered, so it still counts as waiting: with 3 posted
    // and none delivered, the first call sees 3.
    const long waiting = g_posted.load() - g_delivered.load();
    long seen = g_longest.load();
    // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once the
    // stored value is at least waiting.
    while (waiting > seen && !g_longest.compare_exchange_weak(seen, waiting)) {
    }
    ++g_delivered;
    return true;
  }
  IMPLEMENT_REFCOUNTING(Done);
};

// CPU time of the calling thread alone, so sleeping and the library thread's work stay out of the
// figure.
double ThreadCpuUs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

struct Figures {
  double cpu_us_per_event;
  long longest;
};

// `send` runs kEvents times at 50 Hz on a library thread; each call hands
// kPages events over.
Figures Measure(const std::function<void()>& send) {
  // Must be called on the renderer thread, whose queue it pumps. Each send has to lead to exactly
  // kPages calls of done(): with fewer, the loop below keeps waiting. Since it waits for all of
  // them, none is left over to disturb the next run's counters.
  g_posted = 0;
  g_delivered = 0;
  g_longest = 0;
  std::atomic<bool> sent{false};
  std::thread library([&] {
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < kEvents; ++i) {
      // Counted before sending, since the renderer may deliver an event before send() returns and
      // the queue length would then come out too low.
      g_posted += kPages;
      send();
      // Deadlines are absolute, so the time spent in send() does not add up: after a 5 ms send the
      // thread sleeps 15 ms.
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
    }
    sent = true;
  });
  const double start = ThreadCpuUs();
  while (!sent || g_delivered.load() < static_cast<long>(kEvents) * kPages) qor::cef::RunRendererTasks(1);
  // Taken before the join, but it includes the pumping loop itself, in both runs alike.
  const double cpu = ThreadCpuUs() - start;
  library.join();
  return {cpu / (static_cast<double>(kEvents) * kPages), g_longest.load()};
}

}  // namespace

int main() {
  char folder[] = "/tmp/volume_events_bench.XXXXXX";
  // mkdtemp writes the final name over the X characters, so the path has to be a writable array.
  if (!mkdtemp(folder)) return 1;
  std::ofstream(std::string(folder) + "/index.html") << "<html></html>";
  client::LocalFileRegistry::Get().AddRoot(folder);
  CefRegisterSchemeHandlerFactory("qorfile", "", new QorSchemeHandlerFactory);
  CefRefPtr<client::ClientAppRenderer> app = new client::ClientAppRenderer;
  qor::cef::StartRenderer(app.get(), [](int, CefRefPtr<CefProcessMessage>) {});
  CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(1, false);
  const std::string url = "qorfile://" + std::string(folder) + "/index.html";
  std::vector<CefRefPtr<CefV8Context>> contexts;
  std::vector<CefRefPtr<CefV8Value>> functions;
  // The number of names must equal kPages, because the bare post indexes contexts and functions up
  // to kPages - 1.
  for (const char* name : {"", "a", "b"}) {
    CefRefPtr<CefV8Context> context = qor::cef::RendererFrameContext(qor::cef::RendererAddFrame(browser, name, url));
    // V8 values can be created only inside an entered context; each Enter is paired with an Exit.
    context->Enter();
    context->GetGlobal()->SetValue("done", CefV8Value::CreateFunction("done", new Done), V8_PROPERTY_ATTRIBUTE_NONE);
    context->Exit();
    CefRefPtr<CefV8Value> function, ignored;
    CefRefPtr<CefV8Exception> exception;
    // Each page gets two functions with the same body: this one is found by the observer through
    // qorMediaModule, the next is kept as a value for the bare post to call directly.
    context->Eval("qorMediaModule.onAudioInputVolumeIndication = function(first, n, total) { done(); }; 0", "", 1,
                  ignored, exception);
    context->Eval("(function(first, n, total) { done(); })", "", 1, function, exception);
    contexts.push_back(context);
    functions.push_back(function);
  }

  // The same message as the observer builds.
  CefRefPtr<CefDictionaryValue> first = CefDictionaryValue::Create();
  // The values match the observer's run below: first speaker {7, 120}, 3 speakers, total volume
  // 255.
  first->SetInt("uid", 7);
  first->SetInt("volume", 120);
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetDictionary(0, first);
  args->SetInt(1, 3);
  args->SetInt(2, 255);
  QorV8TaskRunner* runner = QorV8TaskRunner::GetInstance();
  runner->StartRunner();
  const Figures bare = Measure([&] {
    for (int i = 0; i < kPages; ++i) {
      CefRefPtr<CefV8Context> context = contexts[i];
      CefRefPtr<CefV8Value> function = functions[i];
      // Each task owns its copy of the arguments and turns them into V8 values on the renderer
      // thread, inside the entered context. The captures are by value because the task can run
      // after this loop has moved on.
      CefRefPtr<CefListValue> copy = args->Copy();
      runner->PostTask(0, [context, function, copy] {
        context->Enter();
        function->ExecuteFunctionWithContext(context, nullptr, client::ListValueToV8Values(copy));
        context->Exit();
      });
    }
  });

  std::shared_ptr<client::V8VideoEventObserver> observer = client::V8VideoEventObserver::CreateInstance();
  const vantor::AudioVolumeInfo speakers[3] = {{7, 120}, {8, 30}, {9, 10}};
  const Figures events = Measure([&] { observer->onAudioInputVolumeIndication(speakers, 3, 255); });

  std::printf("Volume indications at 50 Hz to %d pages (%d each)\n", kPages, kEvents);
  std::printf("  renderer CPU per delivered event: observer %7.2f us  bare mode-0 post %7.2f us  ratio %.2f\n",
              events.cpu_us_per_event, bare.cpu_us_per_event, events.cpu_us_per_event / bare.cpu_us_per_event);
  std::printf("  longest queue: observer %ld  bare %ld events\n", events.longest, bare.longest);

  // The references to contexts and functions are dropped first, so that none of them outlives the
  // renderer.
  contexts.clear();
  functions.clear();
  qor::cef::StopRenderer();
  std::filesystem::remove_all(folder);
  return 0;
}
