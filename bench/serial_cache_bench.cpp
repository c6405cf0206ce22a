// The serial-number cache: insert and take back by serial with 10,000
// entries in flight (a tenth of them stamped, so the purge has an index to
// look at), next to the same operations on a plain std::map under a mutex,
// in the same run. Prints operations per second of both and their ratio
// (median of five rounds each).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "Utility/SdkLog.h"
#include "Utility/SdkTime.h"
#include "client/SnMgr.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kInFlight = 10000;
constexpr uint32_t kOps = 200000;
constexpr int kRounds = 5;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Insert+take pairs per second, each pair counted as two operations.
double SnMgrRate() {
  quvsdk::CSnMgr& cache = quvsdk::CSnMgr::instance();
  cache.ClearAll();
  const uint64_t now = quvsdk::GetTimeMillis();
  for (uint32_t s = 1; s <= kInFlight; ++s) {
    quvsdk::CacheEntry* entry = cache.ConstructCachePtr(strdup("r"), quvsdk::kTagChar);
    if (s % 10 == 0) entry->time = now;  // stamped, within the time-out
    cache.InsertCache(s, entry);
  }
  uint32_t next = kInFlight + 1;
  const auto start = Clock::now();
  for (uint32_t i = 0; i < kOps; ++i, ++next) {
    cache.InsertCache(next, cache.ConstructCachePtr(strdup("r"), quvsdk::kTagChar));
    quvsdk::CSnMgr::DestroyCache(cache.GetCache(next, true));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  cache.ClearAll();
  return 2.0 * kOps / seconds;
}

// The same work on a plain map: an entry allocated and freed per pair too.
double PlainMapRate() {
  std::mutex lock;
  std::map<uint32_t, quvsdk::CacheEntry*> map;
  for (uint32_t s = 1; s <= kInFlight; ++s) map.emplace(s, new quvsdk::CacheEntry{"r", strdup("r")});
  uint32_t next = kInFlight + 1;
  const auto start = Clock::now();
  for (uint32_t i = 0; i < kOps; ++i, ++next) {
    auto* entry = new quvsdk::CacheEntry{quvsdk::kTagChar, strdup("r")};
    {
      std::lock_guard<std::mutex> guard(lock);
      map.emplace(next, entry);
    }
    quvsdk::CacheEntry* taken = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock);
      auto found = map.find(next);
      taken = found->second;
      map.erase(found);
    }
    free(taken->record);
    delete taken;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& entry : map) {
    free(entry.second->record);
    delete entry.second;
  }
  return 2.0 * kOps / seconds;
}

}  // namespace

int main() {
  quvsdk::SetSdkLogEnabled(false);
  std::vector<double> cache, plain;
  for (int round = 0; round < kRounds; ++round) {
    cache.push_back(SnMgrRate());
    plain.push_back(PlainMapRate());
  }
  const double c = Median(cache), p = Median(plain);
  std::printf("serial cache insert+take, %u in flight: %12.0f ops/s\n", kInFlight, c);
  std::printf("std::map under a mutex (baseline):     %12.0f ops/s\n", p);
  std::printf("ratio cache/map: %.2fx (goal >= 0.5x)\n", c / p);
  return 0;
}
