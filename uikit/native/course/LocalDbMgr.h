#pragma once
// The kit's one SQLite file in its data folder: which courses the user
// opened per class (recovery), the whiteboard number of each converted PPT,
// and the page's per-class and per-user key-value stores.
//
// Every statement binds its values as parameters. One lock guards the
// connection, so a class entry reopening the file never closes it under a
// statement of another thread. Failures are silent to callers; failed
// statements are logged without their values.

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace client {

class LocalDbMgr {
 public:
  static LocalDbMgr* GetInstance();

  LocalDbMgr(const LocalDbMgr&) = delete;
  LocalDbMgr& operator=(const LocalDbMgr&) = delete;
  ~LocalDbMgr();

  // Opens folder + "db/" + file (the folder ends with a separator), closing
  // any open connection first. 0, SQLite's open code, or 1 when the table
  // check fails.
  int Open(const std::string& folder, const std::string& file);
  // Closes the connection; statements fail quietly until the next Open.
  void Close();

  bool CheckTables();
  bool CreateTable(const std::string& table);
  // Runs a statement without values; SQLite's result code.
  int Execute(const std::string& sql);

  int InsertRecovery(int64_t course_id);
  int DeleteRecovery(int64_t course_id);
  // Appends the current class's and user's opened courses, oldest first.
  int LoadRecovery(std::list<int64_t>& courses);
  int InsertPptTavla(int64_t course_id, int tavla_id);
  int LoadPptTavla(std::map<int64_t, int32_t>& numbers);

  int SaveCommon(int64_t class_id, const std::string& key, const std::string& value);
  std::string GetCommon(int64_t class_id, const std::string& key);
  int SetConfig(const std::string& user_id, const std::string& key, const std::string& value);
  std::string GetConfig(const std::string& user_id, const std::string& key);

 private:
  LocalDbMgr() = default;

  struct Value {
    enum Kind { kInt, kText } kind;
    int64_t number = 0;
    std::string text;
  };
  static Value Int(int64_t v) { return {Value::kInt, v, {}}; }
  static Value Text(std::string v) { return {Value::kText, 0, std::move(v)}; }
  using Row = std::vector<std::string>;

  // Runs one statement with its values under the lock; rows (as text) go
  // to `rows` when given. SQLite's result code.
  int Run(const char* sql, const std::vector<Value>& values, std::vector<Row>* rows);
  int ExecuteLocked(const std::string& sql);
  bool CheckTablesLocked();

  std::recursive_mutex lock_;
  sqlite3* db_ = nullptr;
};

}  // namespace client
