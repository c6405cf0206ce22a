#include "native/course/LocalDbMgr.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "business/CBusiDataMgr.h"

namespace client {
namespace {

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("LocalDbMgr"); }

struct TableDef {
  const char* name;
  const char* create;
};

// Checked in this order.
constexpr TableDef kTables[] = {
    {"ppt_tavla",
     "CREATE TABLE ppt_tavla (classId BIGINT NOT NULL, classCode CHAR(64) NOT NULL, userId CHAR(64) NOT NULL, "
     "courseId BIGINT NOT NULL, tavlaId INTEGER NOT NULL, PRIMARY KEY (classId, userId, courseId));"},
    {"recovery",
     "CREATE TABLE recovery (actionTime INTEGER NOT NULL, classId BIGINT NOT NULL, classCode CHAR(64) NOT NULL, "
     "userId CHAR(64) NOT NULL, courseId BIGINT NOT NULL, PRIMARY KEY (classId, userId, courseId));"},
    {"tb_common",
     "CREATE TABLE tb_common (classId BIGINT NOT NULL, keys CHAR(64) NOT NULL, value TEXT, "
     "PRIMARY KEY (classId, keys));"},
    {"tb_config",
     "CREATE TABLE tb_config (userId CHAR(64) NOT NULL, key CHAR(64) NOT NULL, value TEXT NOT NULL, "
     "PRIMARY KEY (userid, key));"},
};

int64_t ClassId() { return static_cast<int64_t>(CBusiDataMgr::GetInstance()->GetClassId()); }
std::string ClassCode() { return CBusiDataMgr::GetInstance()->GetClassCode(); }
std::string UserId() { return CBusiDataMgr::GetInstance()->GetUserId(); }

}  // namespace

LocalDbMgr* LocalDbMgr::GetInstance() {
  static LocalDbMgr instance;
  return &instance;
}

LocalDbMgr::~LocalDbMgr() { Close(); }

void LocalDbMgr::Close() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

int LocalDbMgr::Open(const std::string& folder, const std::string& file) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Close();
  const std::string dir = folder + "db/";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const int rc = sqlite3_open((dir + file).c_str(), &db_);
  if (rc != SQLITE_OK) {
    LOG4CPLUS_ERROR(Logger(), "Open database faild. code = " << rc);
    return rc;
  }
  return CheckTablesLocked() ? 0 : 1;
}

bool LocalDbMgr::CheckTables() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return CheckTablesLocked();
}

bool LocalDbMgr::CheckTablesLocked() {
  std::vector<Row> rows;
  if (Run("select name from sqlite_master where type='table';", {}, &rows) != SQLITE_OK) return false;
  for (const TableDef& table : kTables) {
    bool found = false;
    for (const Row& row : rows) found = found || (!row.empty() && row[0] == table.name);
    if (!found) CreateTable(table.name);
  }
  return true;
}

bool LocalDbMgr::CreateTable(const std::string& table) {
  for (const TableDef& def : kTables) {
    if (table == def.name) Execute(def.create);
  }
  return true;
}

int LocalDbMgr::Execute(const std::string& sql) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return ExecuteLocked(sql);
}

int LocalDbMgr::ExecuteLocked(const std::string& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    LOG4CPLUS_DEBUG(Logger(), "Execute faild. code = " << rc);
    sqlite3_free(error);
  }
  return rc;
}

int LocalDbMgr::Run(const char* sql, const std::vector<Value>& values, std::vector<Row>* rows) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    LOG4CPLUS_DEBUG(Logger(), "Prepare faild. code = " << rc << ", sql = " << sql);
    return rc;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    if (values[i].kind == Value::kInt) {
      sqlite3_bind_int64(stmt, index, values[i].number);
    } else {
      sqlite3_bind_text(stmt, index, values[i].text.data(), static_cast<int>(values[i].text.size()),
                        SQLITE_TRANSIENT);
    }
  }
  std::vector<Row> result;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    Row row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      const unsigned char* text = sqlite3_column_text(stmt, c);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    result.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) {
    LOG4CPLUS_DEBUG(Logger(), "Statement faild. code = " << rc << ", sql = " << sql);
    return rc;
  }
  if (rows) *rows = std::move(result);
  return SQLITE_OK;
}

int LocalDbMgr::InsertRecovery(int64_t course_id) {
  Run("INSERT INTO recovery (actionTime, classId, classCode, userId, courseId) VALUES (?, ?, ?, ?, ?)",
      {Int(static_cast<int64_t>(std::time(nullptr))), Int(ClassId()), Text(ClassCode()), Text(UserId()),
       Int(course_id)},
      nullptr);
  return 0;
}

int LocalDbMgr::DeleteRecovery(int64_t course_id) {
  Run("DELETE FROM recovery WHERE classId = ? AND classCode = ? AND userId = ? AND courseId = ?",
      {Int(ClassId()), Text(ClassCode()), Text(UserId()), Int(course_id)}, nullptr);
  return 0;
}

int LocalDbMgr::LoadRecovery(std::list<int64_t>& courses) {
  std::vector<Row> rows;
  const int rc = Run("SELECT courseId FROM recovery WHERE classId = ? AND classCode = ? AND userId = ? "
                     "ORDER BY actionTime;",
                     {Int(ClassId()), Text(ClassCode()), Text(UserId())}, &rows);
  if (rc != SQLITE_OK) return rc;
  for (const Row& row : rows) courses.push_back(std::strtoll(row[0].c_str(), nullptr, 10));
  return 0;
}

int LocalDbMgr::InsertPptTavla(int64_t course_id, int tavla_id) {
  Run("INSERT INTO ppt_tavla (classId, classCode, userId, courseId, tavlaId) VALUES (?, ?, ?, ?, ?)",
      {Int(ClassId()), Text(ClassCode()), Text(UserId()), Int(course_id), Int(tavla_id)}, nullptr);
  return 0;
}

int LocalDbMgr::LoadPptTavla(std::map<int64_t, int32_t>& numbers) {
  std::vector<Row> rows;
  const int rc = Run("SELECT courseId,tavlaId FROM ppt_tavla WHERE classId = ? AND classCode = ? AND userId = ?;",
                     {Int(ClassId()), Text(ClassCode()), Text(UserId())}, &rows);
  if (rc != SQLITE_OK) return rc;
  for (const Row& row : rows) {
    numbers.emplace(std::strtoll(row[0].c_str(), nullptr, 10),
                    static_cast<int32_t>(std::strtol(row[1].c_str(), nullptr, 10)));
  }
  return 0;
}

int LocalDbMgr::SaveCommon(int64_t class_id, const std::string& key, const std::string& value) {
  Run("REPLACE INTO tb_common (classId, keys, value) VALUES (?, ?, ?);", {Int(class_id), Text(key), Text(value)},
      nullptr);
  return 0;
}

std::string LocalDbMgr::GetCommon(int64_t class_id, const std::string& key) {
  std::vector<Row> rows;
  if (Run("SELECT value FROM tb_common WHERE classId = ? AND keys = ?;", {Int(class_id), Text(key)}, &rows) !=
          SQLITE_OK ||
      rows.empty() || rows[0].empty())
    return {};
  return rows[0][0];
}

int LocalDbMgr::SetConfig(const std::string& user_id, const std::string& key, const std::string& value) {
  Run("REPLACE INTO tb_config (userId, key, value) VALUES (?, ?, ?);", {Text(user_id), Text(key), Text(value)},
      nullptr);
  return 0;
}

std::string LocalDbMgr::GetConfig(const std::string& user_id, const std::string& key) {
  std::vector<Row> rows;
  if (Run("SELECT value FROM tb_config WHERE userId = ? AND key = ?;", {Text(user_id), Text(key)}, &rows) !=
          SQLITE_OK ||
      rows.empty() || rows[0].empty())
    return {};
  return rows[0][0];
}

}  // namespace client
