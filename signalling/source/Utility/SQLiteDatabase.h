// What is left of the SDK's local database: a table description base and a
// database that opens and closes one SQLite file. A process-wide holder of
// one database and two tables exists and is emptied when the library
// unloads; nothing in the SDK fills it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace quvsdk {

class SQLiteTableBase {
 public:
  SQLiteTableBase() = default;
  virtual ~SQLiteTableBase() = default;

  std::string m_tableName;
  int m_kind = 0;
  std::vector<std::string> m_columns;  // descriptions; none are defined
  int32_t m_reserved = 0;
};

class SQLiteDatabase {
 public:
  SQLiteDatabase() = default;
  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;
  ~SQLiteDatabase() { Close(); }

  // Opens (creating when missing) the file; false when it cannot.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return m_handle != nullptr; }
  const std::string& path() const { return m_path; }

 private:
  sqlite3* m_handle = nullptr;
  std::string m_path;
};

struct SQLiteHolder {
  std::unique_ptr<SQLiteDatabase> database;
  std::unique_ptr<SQLiteTableBase> tables[2];
};
SQLiteHolder& GetSQLiteHolder();

}  // namespace quvsdk
