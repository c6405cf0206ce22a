// Course-file downloads: a 64 MiB file from nginx through the resumable
// downloader next to a bare libcurl transfer of the same file into memory
// (rounds alternate; the median of each is printed with their ratio), then
// the download manager fetching that file from a folder nginx serves at
// 2 MiB/s, where the 10 s whole-transfer time-out cuts every attempt.

#include <curl/curl.h>
#include <log4cplus/logger.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "../tests/peers/http/NginxServer.h"
#include "native/http/HttpDownLoadManager.h"
#include "native/http/HttpDownloader.h"
#include "qortest_temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kFileBytes = 64u << 20;
constexpr int kRounds = 3;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double BareCurl(const std::string& url) {
  std::string body;
  body.reserve(kFileBytes);
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const auto start = Clock::now();
  const CURLcode code = curl_easy_perform(curl);
  const double s = Seconds(start);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK || body.size() != kFileBytes) std::fprintf(stderr, "bare transfer failed: %d\n", code);
  return s;
}

double Downloader(const std::string& url, const std::string& target) {
  std::error_code ec;
  std::filesystem::remove(target, ec);
  vantor::HttpDownloader downloader;
  downloader.setUrl(url);
  downloader.setFilePath(target);
  downloader.setTimeout(600);
  const auto start = Clock::now();
  const int result = downloader.perform();
  const double s = Seconds(start);
  if (result != 0 || std::filesystem::file_size(target, ec) != kFileBytes) {
    std::fprintf(stderr, "downloader failed: %d\n", result);
  }
  return s;
}

}  // namespace

int main() {
  log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
  qortest::TempDir dir;
  qortest::NginxServer::Options options;
  options.slowRate = 2 << 20;
  qortest::NginxServer nginx(options);
  if (!nginx.ok()) {
    std::fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
    return 1;
  }
  std::string bytes(kFileBytes, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 >> 7);
  nginx.Put("big.bin", bytes);
  nginx.Put("slow/big.bin", bytes);
  bytes.clear();
  bytes.shrink_to_fit();
  const std::string base = "http://127.0.0.1:" + std::to_string(nginx.port()) + "/";

  std::vector<double> bare, ours;
  for (int round = 0; round < kRounds; ++round) {
    bare.push_back(BareCurl(base + "big.bin"));
    ours.push_back(Downloader(base + "big.bin", dir / "big.bin"));
  }
  const double mib = static_cast<double>(kFileBytes) / (1 << 20);
  std::printf("64 MiB from nginx: downloader %.0f MiB/s, bare libcurl into memory %.0f MiB/s, ratio %.2f\n",
              mib / Median(ours), mib / Median(bare), Median(bare) / Median(ours));

  // The manager against the 2 MiB/s folder, with its 10 s time-out.
  vantor::HttpDownLoadManager* manager = vantor::HttpDownLoadManager::GetInstance();
  std::mutex lock;
  std::condition_variable done;
  int starts = 0;
  bool finished = false;
  manager->setDownloadPath(dir.path() + "/managed/");
  manager->setTaskCallback([&](std::shared_ptr<vantor::HttpDownLoadManager::_task_info> task) {
    std::lock_guard<std::mutex> guard(lock);
    starts = static_cast<int>(task->attempts);
    if (task->status == 3) finished = true;
    done.notify_all();
  });
  auto task = std::make_shared<vantor::HttpDownLoadManager::_task_info>();
  task->fileName = "big.bin";
  task->url = base + "slow/big.bin";
  const auto start = Clock::now();
  manager->addTask(task);
  manager->start();
  {
    std::unique_lock<std::mutex> guard(lock);
    done.wait(guard, [&] { return finished; });
  }
  const double total = Seconds(start);
  manager->stop();
  std::printf("64 MiB at 2 MiB/s through the manager: %d attempts, %.1f s (%.1f s at the line rate alone)\n", starts,
              total, mib / 2.0);
  return 0;
}
