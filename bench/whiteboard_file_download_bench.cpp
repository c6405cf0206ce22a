// A 100-page document from the loopback file server through the file
// service: time until the shown page is on disk and until the whole document
// is, next to fetching the same 100 files with five plain HTTP clients in
// parallel. Prints the figures and their ratios to the baseline.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileService.h"
#include "HttpClient.h"
#include "HttpMessage.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "WobFileServer.h"

namespace {

using Clock = std::chrono::steady_clock;
// main spells this number out again in the path of the shown page, so a change here has to be made
// there too.
constexpr int64_t kRoom = 1000;
constexpr int kPages = 100;
// Must lie within 1 to kPages: for a page outside that range no file is served.
constexpr int kShown = 40;
constexpr size_t kPageBytes = 200 * 1024;

// Name(1, 40) gives "1000-1_40.png". The server's files, the requests of PlainFetch and the path
// checked on disk all go by this form.
std::string Name(int doc, int page) {
  return std::to_string(kRoom) + "-" + std::to_string(doc) + "_" + std::to_string(page) + ".png";
}

// An empty file counts as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// One plain GET of a page by name, body read whole.
void PlainFetch(int port, const std::string& name) {
  // A client for each page, so its construction and setup are part of the baseline's time.
  tavla::HttpClient client("127.0.0.1", port);
  if (!client.SynHttpSetup()) return;
  tavla::HttpRequest request;
  request.SetMethod(tavla::kHttpGet);
  request.SetUri(("http://127.0.0.1:" + std::to_string(port) + "/download").c_str());
  const std::string json = "{\"fileName\":\"" + name + "\"}";
  std::string b64;
  static const char kA[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Base64 by hand, three bytes to four characters: the opening {"f is 0x7B2266 and becomes
  // "eyJm". Missing bytes count as zero and their characters become '='. For document 2, page 1
  // makes 27 bytes and needs no padding, page 10 makes 28 and ends in "==", page 100 makes 29 and
  // ends in "=".
  for (size_t i = 0; i < json.size(); i += 3) {
    const uint32_t v = static_cast<uint8_t>(json[i]) << 16 |
                       (i + 1 < json.size() ? static_cast<uint8_t>(json[i + 1]) << 8 : 0) |
                       (i + 2 < json.size() ? static_cast<uint8_t>(json[i + 2]) : 0);
    b64 += kA[v >> 18 & 63];
    b64 += kA[v >> 12 & 63];
    b64 += i + 1 < json.size() ? kA[v >> 6 & 63] : '=';
    b64 += i + 2 < json.size() ? kA[v & 63] : '=';
  }
  request.SetWobParams(b64.c_str());
  char head[10240];
  int length = 0;
  request.Serialize(head, sizeof head, &length);
  client.sendHttpRequestData(head, static_cast<size_t>(length));
  char answer[10240];
  if (client.recvHttpResponseDataHead(answer, sizeof answer) <= 0) return;
  // The served body is an 8-byte signature and kPageBytes of filler, so this holds it exactly.
  std::vector<char> body(kPageBytes + 8);
  client.recvHttpResponseData(body.data(), static_cast<int>(body.size()));
}

// The host's page callback: the shown page is on disk when it reports it.
std::mutex g_lock;
// Serves two flags, g_shownDone and main's done, both guarded by g_lock; each waiter therefore
// tests its own condition.
std::condition_variable g_cond;
bool g_shownDone = false;

void OnDocPngOne(int code, int64_t, int docId, int pageIndex, int) {
  // Other pages and other codes are ignored, so a shown page that fails leaves the flag unset and
  // main goes on when the document is done.
  if (code != 200 || docId != 1 || pageIndex != kShown) return;
  std::lock_guard<std::mutex> hold(g_lock);
  g_shownDone = true;
  g_cond.notify_all();
}

}  // namespace

int main() {
  qortest::WobFileServer server;
  const std::string body = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(kPageBytes, 'p');
  // Document 1 is for the file service and document 2 for the plain clients: the same bytes under
  // separate names.
  for (int doc : {1, 2})
    for (int p = 1; p <= kPages; ++p) server.SetFile(Name(doc, p), {body});
  // The process id gives each running bench a folder of its own, which remove_all deletes at the
  // end.
  const std::string dir = std::filesystem::temp_directory_path() / ("wb_download_bench_" + std::to_string(getpid()));
  tavla::ServiceManage::getInstance()->setSDKVars("u1", "key", "app", "");
  tavla::FileService* files = tavla::FileService::getInstance();
  files->SetDataPath(dir.c_str());
  files->SetServerAddr("127.0.0.1", server.port());
  bool done = false;
  // Captures main's done by reference, so the service must not call this once main has returned;
  // destroyInstance comes before that.
  files->documentDone = [&](int, int64_t, int32_t, int32_t, int) {
    std::lock_guard<std::mutex> hold(g_lock);
    done = true;
    g_cond.notify_all();
  };
  g_tavlacbInterface.onDocPngOne = &OnDocPngOne;

  // The file service, shown page 40.
  const std::string shownPath = files->GetDataPath() + "/1000/1/" + Name(1, kShown);
  // Both callbacks are in place by now, so a page that finishes early is still noted.
  const auto start = Clock::now();
  files->GetDocPageFilesFromServer(kRoom, 1, kPages, 0, kShown, 0);
  double shownMs = 0;
  {
    std::unique_lock<std::mutex> hold(g_lock);
    // The condition is tested before sleeping, so a report that came first is not lost. With done
    // alone set, shownMs is the time to the document's end instead.
    g_cond.wait(hold, [&] { return g_shownDone || done; });
    shownMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    g_cond.wait(hold, [&] { return done; });
  }
  const double wholeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // Checked after both times are taken, so the stat costs them nothing. A missing page only prints
  // a warning; the figures still follow.
  if (!Exists(shownPath)) std::fprintf(stderr, "the shown page is not on disk: %s\n", shownPath.c_str());

  // Baseline: five plain clients, each taking the next page.
  std::atomic<int> next{1};
  const auto plainStart = Clock::now();
  std::vector<std::thread> clients;
  for (int i = 0; i < 5; ++i)
    clients.emplace_back([&] {
      // The atomic increment hands each page to one client. Each of the five stops at its first
      // number above 100, which leaves next at 106.
      for (int p; (p = next++) <= kPages;) PlainFetch(server.port(), Name(2, p));
    });
  for (auto& t : clients) t.join();
  const double plainMs = std::chrono::duration<double, std::milli>(Clock::now() - plainStart).count();

  std::printf("100 pages of %zu KiB from the loopback file server\n", kPageBytes / 1024);
  // A ratio below 1 means the file service was quicker than the plain clients took for all 100
  // pages.
  std::printf("  file service, shown page on disk: %8.1f ms (%.3f x baseline)\n", shownMs, shownMs / plainMs);
  std::printf("  file service, whole document:     %8.1f ms (%.3f x baseline)\n", wholeMs, wholeMs / plainMs);
  std::printf("  baseline, five plain clients:     %8.1f ms\n", plainMs);
  // Taken down in order: the page callback, the service, then the folder it was given.
  g_tavlacbInterface.onDocPngOne = nullptr;
  tavla::FileService::destroyInstance();
  std::filesystem::remove_all(dir);
  return 0;
}
