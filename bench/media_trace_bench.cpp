// WriteLogToFile lines per second with standard output on a null device, a
// hook and the log file, next to a plain buffered fwrite of the same lines
// (the baseline): every per-frame line of the live and recording code pays
// this cost. Results go to standard error; standard output is the null
// device the trace prints to.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "QuvMedia.h"

namespace {

std::string g_dir;
const char kLine[] = "[RECORD_LOCAL INFO] RecordLocal::OnFrame: video frame 1280x720 pts %d size %d";

int Hook(int, const char*) { return 0; }

void WriteLogToFileLines(benchmark::State& state) {
  const std::string log = g_dir + "/bench.log";
  QuvMedia_set_trace(log.c_str(), &Hook, 19, 1024);
  int i = 0;
  for (auto _ : state) WriteLogToFile(kLine, i++, 4096);
  QuvMedia_un_trace();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WriteLogToFileLines);

void PlainFwriteLines(benchmark::State& state) {
  const std::string log = g_dir + "/plain.log";
  FILE* f = std::fopen(log.c_str(), "ab");
  int i = 0;
  for (auto _ : state) {
    char text[2048];
    std::snprintf(text, sizeof(text), kLine, i++, 4096);
    std::fprintf(f, "%s\n", text);
  }
  std::fclose(f);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlainFwriteLines);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/media-trace-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  g_dir = pattern;
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::string cleanup = "rm -rf " + g_dir;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
