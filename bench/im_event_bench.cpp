// Messaging events from a non-renderer thread to the page's function:
// BroadcastMessage, each object's queue and worker, the renderer task and
// the script call, with one and with three page contexts (a page and two
// frames); beside it, a bare renderer-thread post that calls the same
// function with the same message. Median and 99th percentile of single
// events, then events per second with all of them in flight.

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cef/cef_renderer.h"
#include "cef/cef_scheme.h"
#include "cef/cefclient/browser/scheme_handler.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "cef/shared/renderer/qor_message.h"
#include "business/CBusiDataMgr.h"
#include "native/pages/V8IMSDK.h"
#include "native/pages/V8IMSDKEvents.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEvents = 2000;

std::mutex g_lock;
std::condition_variable g_cond;
long g_received = 0;

class Done : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
               CefString&) override {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      ++g_received;
    }
    g_cond.notify_all();
    return true;
  }
  IMPLEMENT_REFCOUNTING(Done);
};

CefRefPtr<CefProcessMessage> Event(int serial) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onJoinGroup");
  message->GetArgumentList()->SetInt(0, serial);
  message->GetArgumentList()->SetInt(1, 200);
  message->GetArgumentList()->SetString(2, "{\"groupId\":\"100\",\"member\":\"3001\"}");
  return message;
}

struct Figures {
  double median_us, p99_us, per_second;
};

// Runs the renderer thread (here) while `send` runs on a thread of its own.
// `deliveries` calls reach the page per event.
Figures Measure(long deliveries, const std::function<void(int)>& send) {
  std::vector<double> us;
  std::atomic<bool> finished{false};
  auto wait_for = [&](long total) {
    std::unique_lock<std::mutex> guard(g_lock);
    g_cond.wait(guard, [&] { return g_received >= total; });
  };
  double seconds = 0;
  std::thread sender([&] {
    for (int i = 0; i < kEvents; ++i) {
      const long before = [&] {
        std::lock_guard<std::mutex> guard(g_lock);
        return g_received;
      }();
      const auto start = Clock::now();
      send(i);
      wait_for(before + deliveries);
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const long before = [&] {
      std::lock_guard<std::mutex> guard(g_lock);
      return g_received;
    }();
    const auto start = Clock::now();
    for (int i = 0; i < kEvents; ++i) send(i);
    wait_for(before + deliveries * kEvents);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    finished = true;
  });
  while (!finished) qor::cef::RunRendererTasks(1);
  sender.join();
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 99 / 100], kEvents / seconds};
}

}  // namespace

int main() {
  char folder[] = "/tmp/im_event_bench.XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::ofstream(std::string(folder) + "/index.html") << "<html></html>";
  client::LocalFileRegistry::Get().AddRoot(folder);
  CefRegisterSchemeHandlerFactory("qorfile", "", new QorSchemeHandlerFactory);
  CefRefPtr<client::ClientAppRenderer> app = new client::ClientAppRenderer;
  qor::cef::StartRenderer(app.get(), [](int, CefRefPtr<CefProcessMessage>) {});

  CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(1, false);
  std::vector<CefRefPtr<CefV8Context>> contexts;
  const std::string url = "qorfile://" + std::string(folder) + "/index.html";
  auto add_frame = [&](const char* name) {
    contexts.push_back(qor::cef::RendererFrameContext(qor::cef::RendererAddFrame(browser, name, url)));
    CefRefPtr<CefV8Context> context = contexts.back();
    context->Enter();
    context->GetGlobal()->SetValue("done", CefV8Value::CreateFunction("done", new Done), V8_PROPERTY_ATTRIBUTE_NONE);
    context->Exit();
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    context->Eval("qorIMModule.onJoinGroup = function(s, r, j) { done(s); }; 0", "", 1, result, exception);
  };
  add_frame("");

  // The bare post: the same call, straight to the renderer thread.
  CefRefPtr<CefV8Value> function;
  {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    contexts[0]->Eval("(function(s, r, j) { done(s); })", "", 1, function, exception);
  }
  CefRefPtr<CefV8Context> main = contexts[0];
  const Figures bare = Measure(1, [&](int i) {
    CefRefPtr<CefProcessMessage> message = Event(i);
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([main, function, message] {
                  main->Enter();
                  function->ExecuteFunctionWithContext(main, nullptr, client::ListValueToV8Values(message->GetArgumentList()));
                  main->Exit();
                }));
  });
  std::printf("bare renderer post            median %8.1f us  p99 %8.1f us  %9.0f events/s\n", bare.median_us,
              bare.p99_us, bare.per_second);
  for (size_t pages : {size_t{1}, size_t{3}}) {
    while (contexts.size() < pages) add_frame(contexts.size() == 1 ? "a" : "b");
    const Figures im = Measure(static_cast<long>(pages), [](int i) { client::V8IMSDK::BroadcastMessage(Event(i)); });
    std::printf("broadcast to %zu page(s)        median %8.1f us  p99 %8.1f us  %9.0f events/s"
                "  (median x%.1f of the bare post)\n",
                pages, im.median_us, im.p99_us, im.per_second, im.median_us / bare.median_us);
  }
  // A received message on the SDK's receive thread: a student's dictionary,
  // trace and broadcast, a teacher's held dictionary, beside one broadcast
  // of a prebuilt message.
  client::V8IMSDK::AddJoinedGroup("100");
  auto* record = new _QuvMessage{};
  std::snprintf(record->groupId, sizeof record->groupId, "100");
  std::snprintf(record->msgContent, sizeof record->msgContent, "%s", std::string(200, 'x').c_str());
  auto time_per_call = [&](const std::function<void()>& call) {
    std::atomic<bool> finished{false};
    double us = 0;
    std::thread sdk([&] {
      const auto start = Clock::now();
      for (int i = 0; i < kEvents; ++i) call();
      us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kEvents;
      finished = true;
    });
    while (!finished) qor::cef::RunRendererTasks(1);
    sdk.join();
    while (qor::cef::RunRendererTasks(50) > 0) {
    }
    return us;
  };
  CefRefPtr<CefProcessMessage> prebuilt = Event(1);
  const double broadcast = time_per_call([&] { client::V8IMSDK::BroadcastMessage(prebuilt); });
  client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleStudent);
  const double student = time_per_call([&] { client::sonReceiveMessage(record); });
  client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
  const double teacher = time_per_call([&] { client::sonReceiveMessage(record); });
  std::printf("received message, student     %8.1f us  (x%.1f of one broadcast, %.1f us)\n", student,
              student / broadcast, broadcast);
  std::printf("received message, teacher     %8.1f us  (x%.1f of one broadcast)\n", teacher, teacher / broadcast);
  delete record;
  qor::cef::StopRenderer();
  std::filesystem::remove_all(folder);
  return 0;
}
