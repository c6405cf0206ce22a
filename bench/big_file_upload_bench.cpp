// Block-wise upload of a 64 MiB file to the cloud platform test server over
// loopback with six workers:
//   - throughput, next to one plain HTTP upload of the same bytes to the
//     same server in the same run;
//   - the producer thread's CPU time during the upload.
// The producer (the transfer's own worker) runs on this thread, so its CPU
// time is this thread's.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CloudServer.h"
#include "http/FileClient.h"
#include "qortest_temp_dir.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kFileBytes = 64u << 20;

std::mutex g_lock;
std::condition_variable g_done;
bool g_finished = false;  // guarded by g_lock
int g_reason = -1;        // guarded by g_lock

void OnUpload(vantor::ServiceCore*, uint32_t, int reason, uint64_t, const void*, const char*) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_finished = true;
  g_reason = reason;
  g_done.notify_all();
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Seconds for one plain HTTP upload of the bytes to the same server, on the
// block path (so that the server does the same work per byte): head and
// body written as fast as the socket takes them, then the answer read.
double PlainHttpSeconds(int port, const std::string& bytes) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const auto start = Clock::now();
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
  const std::string head = "POST /2015-03-26/Corp/company/Upload/Block?token=PLAIN&blockId=1 HTTP/1.1\r\nHost: 127.0.0.1:" +
                           std::to_string(port) + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                           std::to_string(bytes.size()) + "\r\nConnection: close\r\n\r\n";
  const std::string* parts[] = {&head, &bytes};
  for (const std::string* part : parts) {
    for (size_t at = 0; at < part->size();) {
      const ssize_t sent = write(fd, part->data() + at, part->size() - at);
      if (sent <= 0) break;
      at += static_cast<size_t>(sent);
    }
  }
  char answer[4096];
  while (read(fd, answer, sizeof answer) > 0) {
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(fd);
  return seconds;
}

}  // namespace

int main() {
  qortest::TempDir dir;
  std::string bytes(kFileBytes, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 4099);
  const std::string path = dir / "big.bin";
  qortest::WriteFile(path, bytes);

  qortest::CloudServer cloud;
  cloud.AddSecret("company", "company-key");
  vantor::CoreCallbackTable table{};
  table.slot[73] = vantor::ToCoreSlot(&OnUpload);
  vantor::ServiceCore* core = vantor::parlix_core_new(&table, 0, 0, 0);
  core->fileClient()->SetFileServerAddress("127.0.0.1", cloud.port());

  // The transfer's worker is held and run here.
  std::function<void()> producer;
  vantor::TFILEClient::SetThreadStarterForTest([&](std::function<void()> worker) {
    producer = std::move(worker);
    return true;
  });
  uint32_t id = 0;
  const int queued = core->fileClient()->AsynUploadFile(&id, "", "uuid-bench", "company", "company-key", path.c_str(),
                                                        "big.bin", "bob", "", 15, 0, 1, false, "link", 0, "", "", "");
  vantor::TFILEClient::SetThreadStarterForTest(nullptr);
  if (queued != 0 || !producer) {
    std::fprintf(stderr, "upload not queued: %d\n", queued);
    return 1;
  }
  const double cpu_before = ThreadCpuSeconds();
  const auto start = Clock::now();
  producer();
  {
    std::unique_lock<std::mutex> guard(g_lock);
    g_done.wait(guard, [] { return g_finished; });
  }
  const double upload_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double producer_cpu = ThreadCpuSeconds() - cpu_before;
  producer = nullptr;
  core->parlix_core_uninit();
  delete core;

  const double plain_seconds = PlainHttpSeconds(cloud.port(), bytes);
  const double mib = static_cast<double>(kFileBytes) / (1 << 20);
  std::printf("block upload, 6 workers:         %.1f MiB/s (result %d)\n", mib / upload_seconds, g_reason);
  std::printf("one plain HTTP upload (baseline): %.1f MiB/s\n", mib / plain_seconds);
  std::printf("ratio upload/plain:              %.3f (goal >= 0.5)\n", plain_seconds / upload_seconds);
  std::printf("producer CPU:            %.3f s of %.3f s wall (%.1f%%)\n", producer_cpu, upload_seconds,
              100.0 * producer_cpu / upload_seconds);
  return g_reason == 0 ? 0 : 1;
}
