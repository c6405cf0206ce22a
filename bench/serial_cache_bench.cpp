// The serial-number cache: insert and lookup by serial with 10,000 entries
// in flight (each purge walks all of them), next to the same operations on a
// plain std::map under a mutex.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "Utility/SdkLog.h"
#include "client/SnMgr.h"

namespace {

constexpr uint32_t kInFlight = 10000;

void BM_SnMgrInsertLookup(benchmark::State& state) {
  quvsdk::SetSdkLogEnabled(false);
  quvsdk::CSnMgr& cache = quvsdk::CSnMgr::instance();
  cache.ClearAll();
  for (uint32_t s = 1; s <= kInFlight; ++s) cache.InsertCache(s, cache.ConstructCachePtr(strdup("r"), quvsdk::kTagChar));
  uint32_t next = kInFlight + 1;
  for (auto _ : state) {
    cache.InsertCache(next, cache.ConstructCachePtr(strdup("r"), quvsdk::kTagChar));
    quvsdk::CacheEntry* entry = cache.GetCache(next, true);
    benchmark::DoNotOptimize(entry);
    quvsdk::CSnMgr::DestroyCache(entry);
    ++next;
  }
  cache.ClearAll();
  state.SetItemsProcessed(state.iterations() * 2);
}

void BM_PlainMapInsertLookup(benchmark::State& state) {
  std::mutex lock;
  std::map<uint32_t, char*> map;
  for (uint32_t s = 1; s <= kInFlight; ++s) map.emplace(s, strdup("r"));
  uint32_t next = kInFlight + 1;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> guard(lock);
      map.emplace(next, strdup("r"));
    }
    char* taken = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock);
      auto found = map.find(next);
      taken = found->second;
      map.erase(found);
    }
    benchmark::DoNotOptimize(taken);
    free(taken);
    ++next;
  }
  for (auto& entry : map) free(entry.second);
  state.SetItemsProcessed(state.iterations() * 2);
}

BENCHMARK(BM_SnMgrInsertLookup);
BENCHMARK(BM_PlainMapInsertLookup);

}  // namespace

BENCHMARK_MAIN();
