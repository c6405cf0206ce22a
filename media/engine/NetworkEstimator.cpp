/*
 * Runs one blocking UDP test through a locally opened libiperf and turns its JSON results into
 * callback calls. Start stores the callback, resolves the library's functions, configures and runs
 * the client, then passes the result text to ReportResults. That parses it and sends each
 * interval, then the summary, through OnIperfReport, which keeps the summary's bandwidth and calls
 * the callback. The reports therefore arrive on the caller's thread, after the run and before
 * Start returns.
 */
#include "NetworkEstimator.h"

#include <dlfcn.h>
#include <iperf_api.h>
#include <json/json.h>

#include <cstring>
#include <memory>
#include <string>

#include "webrtc/trace.h"

using namespace vantor_rtc;

namespace {

// libiperf carries its own cJSON under cJSON's names. Loaded into the
// global scope it would take over every other cJSON user of the process, so
// it is opened locally on first use.
struct IperfApi {
  // The pointer types are taken from the header's declarations, so a changed signature shows up
  // when compiling the calls.
  decltype(&iperf_new_test) new_test;
  decltype(&iperf_defaults) defaults;
  decltype(&iperf_set_test_server_hostname) set_server_hostname;
  decltype(&iperf_set_test_server_port) set_server_port;
  decltype(&iperf_set_test_duration) set_duration;
  decltype(&iperf_set_test_role) set_role;
  decltype(&iperf_set_test_reporter_interval) set_reporter_interval;
  decltype(&::set_protocol) protocol;
  decltype(&iperf_set_test_blksize) set_blksize;
  decltype(&iperf_set_test_rate) set_rate;
  decltype(&iperf_set_test_json_output) set_json_output;
  decltype(&iperf_set_test_logfile) set_logfile;
  decltype(&iperf_run_client) run_client;
  decltype(&iperf_get_test_json_output_string) get_json_output_string;
  decltype(&iperf_free_test) free_test;
};

// Looks up one symbol and casts it to the type of the field it fills. False means the symbol is
// absent.
template <typename Fn>
bool Bind(void* handle, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(dlsym(handle, name));
  return *out != nullptr;
}

// The static initialiser runs once, even with several threads arriving together, and its outcome
// is kept: a failed load also answers null on later calls. The library handle is not closed, which
// keeps the bound pointers valid.
const IperfApi* Iperf() {
  static const IperfApi* api = []() -> const IperfApi* {
    // RTLD_NOW resolves the library's own references at load, so an unresolved one fails here and
    // not in the middle of a test.
    void* handle = dlopen("libiperf.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static IperfApi a{};
    // The chain stops at the first missing symbol, and a partly filled table is not handed out.
    const bool ok = Bind(handle, "iperf_new_test", &a.new_test) && Bind(handle, "iperf_defaults", &a.defaults) &&
                    Bind(handle, "iperf_set_test_server_hostname", &a.set_server_hostname) &&
                    Bind(handle, "iperf_set_test_server_port", &a.set_server_port) &&
                    Bind(handle, "iperf_set_test_duration", &a.set_duration) &&
                    Bind(handle, "iperf_set_test_role", &a.set_role) &&
                    Bind(handle, "iperf_set_test_reporter_interval", &a.set_reporter_interval) &&
                    Bind(handle, "set_protocol", &a.protocol) &&
                    Bind(handle, "iperf_set_test_blksize", &a.set_blksize) &&
                    Bind(handle, "iperf_set_test_rate", &a.set_rate) &&
                    Bind(handle, "iperf_set_test_json_output", &a.set_json_output) &&
                    Bind(handle, "iperf_set_test_logfile", &a.set_logfile) &&
                    Bind(handle, "iperf_run_client", &a.run_client) &&
                    Bind(handle, "iperf_get_test_json_output_string", &a.get_json_output_string) &&
                    Bind(handle, "iperf_free_test", &a.free_test);
    return ok ? &a : nullptr;
  }();
  return api;
}

QuvMediaEstimateCallback g_callback = nullptr;
double g_bandwidth = 0;

// libiperf 3.12 has no report hook: the test's JSON results are read after
// the run, the intervals first, then the summary. With JSON output a failed
// run still answers 0 and names its error in the results: false then, and
// nothing is reported.
bool ReportResults(const char* text) {
  if (text == nullptr) return false;
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    // The reader takes an explicit end, and a top level that is not an object is refused before
    // members are looked up.
    if (!reader->parse(text, text + std::strlen(text), &root, &errors) || !root.isObject()) return false;
  } catch (const std::exception&) {
    return false;  // nested past the reader's limit (the server's part of the results)
  }
  if (root.isMember("error")) return false;
  // A missing field falls back to its default, and a sum that is not an object is skipped without
  // a report.
  auto report = [](const Json::Value& v, int state) {
    if (!v.isObject()) return;
    NetworkEstimator::OnIperfReport(v.get("socket", 0).asInt(), Pudp, state, v.get("sender", false).asBool() ? 1 : 0,
                                    v.get("start", 0.0).asDouble(), v.get("end", 0.0).asDouble(),
                                    v.get("bytes", 0).asInt64(), v.get("bits_per_second", 0.0).asDouble(),
                                    v.get("jitter_ms", 0.0).asDouble(), v.get("packets", 0).asUInt(),
                                    v.get("lost_packets", 0).asUInt(), v.get("lost_percent", 0.0).asDouble(), 0.0);
  };
  // The intervals go first, in a state other than the summary's, so the summary is the last to set
  // the bandwidth.
  for (const Json::Value& interval : root["intervals"]) report(interval["sum"], TEST_RUNNING);
  report(root["end"]["sum"], NetworkEstimator::kDisplayResults);
  return true;
}

}  // namespace

// The zeroed last byte is the terminator that Start relies on.
NetworkEstimator::NetworkEstimator() { std::memset(host_, 0, sizeof(host_)); }

// Start resets this value once its arguments are accepted, so it reads 0 after a run that fails; a
// call refused for its arguments leaves the earlier value.
double NetworkEstimator::LastSummaryBandwidth() { return g_bandwidth; }

int NetworkEstimator::Start(const char* host, int port, double interval, QuvMediaEstimateCallback callback) {
  if (host == nullptr || host[0] == '\0' || port <= 0 || callback == nullptr) return -1;
  VANTOR_TRACE(kTraceInfo, kTraceIperf, 0, "EstimateNetwork Start... g_bandwith:%d, interval:%.2f",
               static_cast<int>(g_bandwidth), interval);
  g_bandwidth = 0;
  // At most 127 characters are copied, and byte 127 keeps the zero from the constructor.
  std::strncpy(host_, host, sizeof(host_) - 1);
  port_ = port;
  g_callback = callback;
  const IperfApi* api = Iperf();
  if (api == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceIperf, 0, "libiperf not loaded: %s", dlerror());
    return -1;
  }
  iperf_test* test = api->new_test();
  if (test == nullptr) return -1;
  int result = 0;
  int ret = api->defaults(test);
  if (ret != 0) {
    VANTOR_TRACE(kTraceError, kTraceIperf, 0, "iperf_defaults(udp) failed. ret=%d", ret);
    result = -2;
  } else {
    // The settings come after the defaults call, which would otherwise overwrite them.
    api->set_server_hostname(test, host_);
    api->set_server_port(test, port_);
    api->set_duration(test, kDurationSeconds);
    api->set_role(test, 'c');
    api->set_reporter_interval(test, kReportIntervalSeconds);
    api->protocol(test, Pudp);
    api->set_blksize(test, kBlockBytes);
    api->set_rate(test, kRateBitsPerSecond);
    api->set_json_output(test, 1);
    // The results are read from the string below, so the printed copy is discarded.
    api->set_logfile(test, "/dev/null");
    ret = api->run_client(test);
    // The text belongs to the test and must be read before free_test. Unusable results count as a
    // failed run.
    if (ret == 0 && !ReportResults(api->get_json_output_string(test))) ret = -1;
    if (ret != 0) {
      VANTOR_TRACE(kTraceError, kTraceIperf, 0, "iperf_run_client(udp) failed. ret=%d", ret);
      result = -3;
    }
  }
  api->free_test(test);
  return result;
}

int NetworkEstimator::OnIperfReport(int id, int protocol, int state, int sender, double start, double end,
                                    int64_t bytes, double bandwidth, double jitter, unsigned packets, unsigned lost,
                                    double lostPercent, double avgDelay) {
  VANTOR_TRACE(kTraceDebug, kTraceIperf, 0, "iperf report. id:%d, protocol:%d, stat:%d, sender:%d, s-e:%.2lf-%.2lf",
               id, protocol, state, sender, start, end);
  VANTOR_TRACE(kTraceDebug, kTraceIperf, 0, "bytes:%ld, bandwidth:%.2f, jitter:%.3lf,", static_cast<long>(bytes),
               bandwidth, jitter);
  VANTOR_TRACE(kTraceDebug, kTraceIperf, 0, " packets:%u, loss:%u, loss_percent:%.6lf, avg_delay:%.6lf", packets,
               lost, lostPercent, avgDelay);
  double estimate = 0;
  if (packets != 0 && state == kDisplayResults && start == 0.0) {
    // A delay figure derived from packet spacing, for a summary starting at 0. With 5 s and 2000
    // packets: (5 - 0 + 1) * 1000 / 2000 * 2 + 0.5 = 6.5. The packet test above prevents a
    // division by zero.
    estimate = (end - start + 1) * 1000 / packets * 2 + 0.5;
  }
  // ReportResults passes 0, so its summaries get the estimate while its intervals stay at 0.
  if (avgDelay == 0.0) avgDelay = estimate;
  const int direction = sender != 0 ? 1 : 2;
  int kind = state == kDisplayResults ? 2 : 1;
  if (state == kDisplayResults) {
    g_bandwidth = bandwidth;
    // A summary that does not start at 0 is passed on as an interval, yet its bandwidth is kept.
    if (start != 0.0) kind = 1;
  }
  if (g_callback != nullptr) {
    g_callback(protocol, kind, direction, start, end, bytes, bandwidth, jitter, packets, lost, lostPercent, avgDelay);
  }
  return 0;
}
