// Runs a fuzz target's LLVMFuzzerTestOneInput once over every file of the
// folders (or files) named on the command line: its seed corpus and its
// crash-regression folder. Built by every build, so a target that stops
// compiling, or a fixed crash that comes back, fails the test suite.
//   <target>_replay DIR_OR_FILE...
// A folder that does not exist is skipped; finding no input at all is a
// failure, so a corpus that went missing is noticed.
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

#if defined(__SANITIZE_ADDRESS__)
#define QOR_REPLAY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_REPLAY_ASAN 1
#endif
#endif

// An input that makes its target allocate without end ends the run instead
// of the machine's memory, as the fuzzer's own -rss_limit_mb does.
constexpr long kMemoryLimitMb = 3072;

#ifdef QOR_REPLAY_ASAN
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "rss_limit_mb=3072:allocator_may_return_null=0";
}
#endif

int main(int argc, char** argv) {
#ifndef QOR_REPLAY_ASAN
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(kMemoryLimitMb) << 20;
  setrlimit(RLIMIT_AS, &limit);
#endif
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path place(argv[i]);
    std::error_code error;
    if (std::filesystem::is_directory(place, error)) {
      for (const auto& entry : std::filesystem::directory_iterator(place, error))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') inputs.push_back(entry.path());
    } else if (std::filesystem::is_regular_file(place, error)) {
      inputs.push_back(place);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  for (const auto& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
    std::fflush(stderr);
    // A copy of its own size, so that a read past the end is caught.
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    static uint8_t none = 0;
    LLVMFuzzerTestOneInput(data.empty() ? &none : data.data(), data.size());
  }
  std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
  return 0;
}
