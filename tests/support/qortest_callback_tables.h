// Takes the application's registered callback tables out of use between
// tests.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

namespace qortest {

// The copy is kept, as the SDK keeps a replaced one: a delivery thread may
// still read it, and the leak checker sees it held.
template <typename Table>
void ClearCallbackTable(std::atomic<const Table*>& table) {
  static std::mutex lock;
  static auto* kept = new std::vector<const void*>;
  if (const Table* copy = table.exchange(nullptr)) {
    std::lock_guard<std::mutex> guard(lock);
    kept->push_back(copy);
  }
}

}  // namespace qortest
