// The SDK interface's log writer: lines per second from 8 threads, each line
// opening, appending to and closing the file, next to one thread appending
// the same lines to a file it keeps open.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Utility/SdkLog.h"

namespace {

// Both benchmarks put 16,000 lines (8 x 2000) per iteration into a fresh temporary folder and
// delete it afterwards. The log writer gets its folder and its on/off switch from separate calls,
// not with each write, so both are set before the threads start and reset only once the threads
// have been joined.
constexpr int kLinesPerThread = 2000;

std::string TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sdklog-bench-XXXXXX").string();
  // mkdtemp rewrites the X's inside pattern itself, so pattern then holds the real folder name; a
  // failure gives an empty string.
  return mkdtemp(pattern.data()) ? pattern + "/" : std::string();
}

void BM_KeptOpenFileOneThread(benchmark::State& state) {
  const std::string folder = TempFolder();
  FILE* file = std::fopen((folder + "kept.log").c_str(), "ab");
  for (auto _ : state) {
    for (int i = 0; i < 8 * kLinesPerThread; ++i) {
      std::fprintf(file, "%d <0102 03:04:05 006>       %s line %d\r\n", __LINE__, "bench", i);
    }
    std::fflush(file);
  }
  std::fclose(file);
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * 8 * kLinesPerThread);
}

void BM_WriteSdkLogEightThreads(benchmark::State& state) {
  const std::string folder = TempFolder();
  quvsdk::SetSdkLogFolder(folder);
  quvsdk::SetSdkLogEnabled(true);
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([] {
        for (int i = 0; i < kLinesPerThread; ++i) quvsdk::WriteSdkLog(__LINE__, "      %s line %d", "bench", i);
      });
    }
    // Joining inside the loop makes the time cover every thread's last line as well as starting
    // the threads.
    for (auto& thread : threads) thread.join();
  }
  quvsdk::SetSdkLogEnabled(false);
  quvsdk::SetSdkLogFolder("");
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * 8 * kLinesPerThread);
}

BENCHMARK(BM_KeptOpenFileOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSdkLogEightThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
