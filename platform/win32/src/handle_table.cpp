#include "handle_table.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace qor::win32 {
namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<HANDLE, std::unique_ptr<HandleObject>> objects;
};

Table& GetTable() {
  static Table* table = new Table;  // handles may be closed during exit
  return *table;
}

thread_local DWORD t_last_error = ERROR_SUCCESS;

}  // namespace

HANDLE RegisterHandle(HandleObject* object) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> guard(table.lock);
  HANDLE handle = object;
  table.objects[handle].reset(object);
  return handle;
}

HandleObject* LookupHandle(HANDLE handle) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(handle);
  if (it == table.objects.end()) {
    t_last_error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  return it->second.get();
}

}  // namespace qor::win32

DWORD GetLastError() { return qor::win32::t_last_error; }
void SetLastError(DWORD error) { qor::win32::t_last_error = error; }

BOOL CloseHandle(HANDLE handle) {
  std::unique_ptr<qor::win32::HandleObject> object;
  {
    qor::win32::Table& table = qor::win32::GetTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.objects.find(handle);
    if (it == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = std::move(it->second);
    table.objects.erase(it);
  }
  return TRUE;  // the object is destroyed outside the table's lock
}
