// Page events on the real engine, with 1 KB JSON results:
//   - a native (SDK) thread to the page's function, inside the web process:
//     the post to the renderer main thread, the argument conversion and the
//     script call, each event timed from its post to its delivery;
//   - the browser process to the web process to the page's function, and
//     the page's acknowledgement back, each event timed on its round trip.
// Median and 99th percentile, each beside its baseline measured in the same
// run (the page's function called by a bare renderer task with the same
// JSON text; a bare process message answered by the web process without the
// page) and the 10 ms slow-call budget of a page call; a burst of 1,000 results to one and to three page contexts
// beside one-at-a-time delivery; a page call with a 100 KB argument beside a
// small one; then the time from CreateBrowser to the page's load end and
// the resident memory of the browser process and the web processes.

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cef/cef_app.h"
#include "cef/cef_browser.h"
#include "cef/cef_request_context.h"
#include "cef/cef_scheme.h"
#include "cef/cefclient/browser/scheme_handler.h"
#include "qortest_xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(60);
constexpr int kEvents = 2000;
constexpr double kBudgetUs = 10000;

class BenchClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) override {
    if (frame->IsMain() && loaded_at == Clock::time_point()) loaded_at = Clock::now();
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() == "bench.ack") ++acks;
    if (message->GetName() == "bench.pong") ++pongs;
    if (message->GetName() == "bench.native.bare.result") {
      bare_median = message->GetArgumentList()->GetDouble(0);
      bare_p99 = message->GetArgumentList()->GetDouble(1);
      bare_done = true;
    }
    if (message->GetName() == "bench.burst.result") burst_seconds = message->GetArgumentList()->GetDouble(0);
    if (message->GetName() == "bench.native.result") {
      native_median = message->GetArgumentList()->GetDouble(0);
      native_p99 = message->GetArgumentList()->GetDouble(1);
      native_done = true;
    }
    return true;
  }
  CefRefPtr<CefBrowser> browser;
  Clock::time_point loaded_at;
  int acks = 0;
  int pongs = 0;
  bool native_done = false, bare_done = false;
  double bare_median = 0, bare_p99 = 0;
  double native_median = 0, native_p99 = 0;
  double burst_seconds = 0;
  IMPLEMENT_REFCOUNTING(BenchClient);
};

template <class Condition>
bool PumpUntil(Condition done) {
  const auto end = Clock::now() + kLimit;
  while (!done()) {
    if (Clock::now() > end) return false;
    CefDoMessageLoopWork();
  }
  return true;
}

double Percentile(std::vector<double> values, int percent) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * percent / 100)];
}

long ResidentKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Resident memory of the processes below this one, by their names.
void ReportChildren() {
  const int self = getpid();
  DIR* proc = opendir("/proc");
  while (dirent* entry = proc ? readdir(proc) : nullptr) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    int parent = std::atoi(stat.c_str() + close + 4);
    const std::string name = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
    if (parent == self && name.rfind("WebKit", 0) == 0) {
      std::printf("%-36s %8ld KB\n", ("rss " + name).c_str(), ResidentKb(pid));
    }
  }
  if (proc) closedir(proc);
}

void Line(const char* name, double median, double p99) {
  std::printf("%-36s median %9.1f us (%.4f of budget)  p99 %9.1f us (%.4f of budget)\n", name, median,
              median / kBudgetUs, p99, p99 / kBudgetUs);
}

void Ratio(const char* name, double median, double base_median, double p99, double base_p99) {
  std::printf("%-36s median %.2f x  p99 %.2f x  (baseline median %.1f us, p99 %.1f us)\n", name,
              base_median > 0 ? median / base_median : 0.0, base_p99 > 0 ? p99 / base_p99 : 0.0, base_median,
              base_p99);
}

}  // namespace

int main() {
  if (!qortest::Xvfb::Ensure()) {
    std::fprintf(stderr, "no X server\n");
    return 1;
  }
  const std::string dir = std::filesystem::temp_directory_path() / ("qor-page-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const char* const script =
      "<script>window.onEnterClassRsp = qorSignalModule.onEnterClassRsp = function(json, code) {"
      " if (json.length > 1000) bench.delivered(); };</script>";
  // The page and two same-origin frames: three signalling objects.
  std::ofstream(dir + "/room.html") << script << "<iframe src='frame.html'></iframe><iframe src='frame.html'></iframe>";
  std::ofstream(dir + "/frame.html") << script;
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  CefSettings settings;
  settings.user_data_path = dir + "/data";
  settings.browser_subprocess_path = QOR_BENCH_RENDERER;
  if (!CefInitialize(CefMainArgs(), settings, nullptr, nullptr)) return 1;
  client::LocalFileRegistry::Get().AddRoot(dir);
  CefRegisterSchemeHandlerFactory("qorfile", "", new QorSchemeHandlerFactory);

  CefRefPtr<BenchClient> client(new BenchClient);
  CefWindowInfo info;
  info.SetAsPopup(nullptr, "bench");
  info.x = info.y = 0;
  info.width = 800;
  info.height = 600;
  const auto created_at = Clock::now();
  CefBrowserHost::CreateBrowser(info, client.get(), "qorfile://" + dir + "/room.html", CefBrowserSettings(), nullptr);
  if (!PumpUntil([&] { return client->loaded_at != Clock::time_point(); })) return 1;
  CefRefPtr<CefBrowser> browser = client->browser;
  std::printf("%-36s %9.1f ms\n", "CreateBrowser to load end",
              std::chrono::duration<double, std::milli>(client->loaded_at - created_at).count());
  if (qor::cef::EvaluateInFrame(browser, 0, "typeof bench", kLimit) != "\"object\"") return 1;

  // Native thread to page, inside the web process.
  CefRefPtr<CefProcessMessage> native = CefProcessMessage::Create("bench.native");
  native->GetArgumentList()->SetInt(0, kEvents);
  browser->SendProcessMessage(PID_RENDERER, native);
  if (!PumpUntil([&] { return client->native_done; })) return 1;
  Line("native thread -> page function", client->native_median, client->native_p99);
  // Baseline: the same text to the same function from a bare renderer task.
  CefRefPtr<CefProcessMessage> bare = CefProcessMessage::Create("bench.native.bare");
  bare->GetArgumentList()->SetInt(0, kEvents);
  browser->SendProcessMessage(PID_RENDERER, bare);
  if (!PumpUntil([&] { return client->bare_done; })) return 1;
  Line("  baseline: bare task -> function", client->bare_median, client->bare_p99);
  Ratio("  native event / baseline", client->native_median, client->bare_median, client->native_p99,
        client->bare_p99);

  // Bursts: 1,000 results posted without waiting, to one and to three
  // contexts, beside the same number delivered one at a time above.
  if (!PumpUntil([&] { return qor::cef::EvaluateInFrame(browser, 2, "typeof bench", kLimit) == "\"object\""; })) {
    return 1;
  }
  const double one_at_a_time = 1e6 / client->native_median;
  for (int objects : {1, 3}) {
    client->burst_seconds = 0;
    CefRefPtr<CefProcessMessage> burst = CefProcessMessage::Create("bench.burst");
    burst->GetArgumentList()->SetInt(0, 1000);
    burst->GetArgumentList()->SetInt(1, objects);
    browser->SendProcessMessage(PID_RENDERER, burst);
    if (!PumpUntil([&] { return client->burst_seconds > 0; })) return 1;
    const double rate = 1000.0 * objects / client->burst_seconds;
    std::printf("%-36s %9.0f results/s (%.2f x one at a time, %.0f/s)\n",
                objects == 1 ? "burst of 1000, one context" : "burst of 1000 x 3 contexts", rate,
                rate / one_at_a_time, one_at_a_time);
  }

  // The call frame with a 100 KB argument beside a small one (the
  // arguments are written out as JSON for the entry line).
  const std::string frame = qor::cef::EvaluateInFrame(
      browser, 0,
      "(function() { var big = new Array(102401).join('x'), n = 200, t0 = performance.now();"
      " for (var i = 0; i < n; ++i) qorSignalModule.GetSDKVersion(big);"
      " var t1 = performance.now(); for (var j = 0; j < n; ++j) qorSignalModule.GetSDKVersion('a');"
      " var t2 = performance.now(); return [(t1 - t0) * 1000 / n, (t2 - t1) * 1000 / n].join(' '); })()",
      kLimit);
  double big_us = 0, small_us = 0;
  if (std::sscanf(frame.c_str(), "\"%lf %lf\"", &big_us, &small_us) == 2 && small_us > 0) {
    std::printf("%-36s mean %9.1f us (%.1f x the small call, %.1f us)\n", "page call, 100 KB argument", big_us,
                big_us / small_us, small_us);
  }

  // Browser process to page and back, one event at a time, each beside its
  // baseline: the same message answered by the web process without the
  // page. The two alternate, so that both see the same machine.
  browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("bench.ack"));
  const std::string json = "{\"data\":\"" + std::string(1010, 'x') + "\"}";
  std::vector<double> round_trip_us, ping_us;
  const auto time = [&](const char* name, int i, const std::function<int()>& count, std::vector<double>* us) {
    const int before = count();
    const auto start = Clock::now();
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    message->GetArgumentList()->SetString(0, json);
    message->GetArgumentList()->SetInt(1, i);
    browser->SendProcessMessage(PID_RENDERER, message);
    if (!PumpUntil([&] { return count() > before; })) return false;
    us->push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    return true;
  };
  for (int i = 0; i < kEvents; ++i) {
    // Which goes first alternates too.
    for (int k = 0; k < 2; ++k) {
      const bool page = (k == 0) == (i % 2 == 0);
      const bool ok = page ? time("onEnterClassRsp", i, [&] { return client->acks; }, &round_trip_us)
                           : time("bench.ping", i, [&] { return client->pongs; }, &ping_us);
      if (!ok) return 1;
    }
  }
  Line("browser -> web process -> page, back", Percentile(round_trip_us, 50), Percentile(round_trip_us, 99));
  Line("  baseline: bare message, back", Percentile(ping_us, 50), Percentile(ping_us, 99));
  Ratio("  page round trip / baseline", Percentile(round_trip_us, 50), Percentile(ping_us, 50),
        Percentile(round_trip_us, 99), Percentile(ping_us, 99));

  std::printf("%-36s %8ld KB\n", "rss browser process", ResidentKb(getpid()));
  ReportChildren();
  browser->GetHost()->CloseBrowser(true);
  PumpUntil([&] { return !qor::cef::GetBrowserById(browser->GetIdentifier()); });
  browser = nullptr;
  client->browser = nullptr;
  CefShutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
