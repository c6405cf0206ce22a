/*
 * Keeps the single callback table behind one lock and passes it by value, so a reader gets the old
 * or the new table, never a mixture.
 */
#include "h5interactive/TavlaH5Callback.h"

namespace vantor {
namespace {

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}
TavlaH5CallbackTable& Table() {
  static TavlaH5CallbackTable table{};
  return table;
}

}  // namespace

TavlaH5CallbackTable H5Callbacks() {
  std::lock_guard<std::mutex> hold(TableLock());
  return Table();
}

void SetH5Callbacks(const TavlaH5CallbackTable& table) {
  std::lock_guard<std::mutex> hold(TableLock());
  Table() = table;
}

}  // namespace vantor
