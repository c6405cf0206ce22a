#include "Utility/SQLiteDatabase.h"

#include <sqlite3.h>

namespace quvsdk {

bool SQLiteDatabase::Open(const std::string& path) {
  Close();
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(handle);
    return false;
  }
  m_handle = handle;
  m_path = path;
  return true;
}

void SQLiteDatabase::Close() {
  if (m_handle != nullptr) sqlite3_close(m_handle);
  m_handle = nullptr;
  m_path.clear();
}

SQLiteHolder& GetSQLiteHolder() {
  static SQLiteHolder holder;
  return holder;
}

}  // namespace quvsdk
