/*
 * Runs the LocalDbMgr singleton against database files in temporary folders and checks the results
 * mostly from outside, through the sqlite3 program. Rows and tables are thus judged by what is in
 * the file, not by the manager's own reads. The manager is shared by the whole process, so a test
 * opens it on its own folder, usually through DbFixture, and closes it at the end. Recovery and
 * ppt_tavla rows take their class, code and user from CBusiDataMgr, while common and config values
 * get their owner as an argument.
 */
#include "native/course/LocalDbMgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <map>

#include "course_fixture.h"

namespace {

using coursetest::DbFixture;
using coursetest::SetClass;
using coursetest::Sql;

TEST(LocalDbMgr, FreshFileGetsTheFourTablesAsDeclared) {
  DbFixture fx;
  EXPECT_EQ(
      "CREATE TABLE ppt_tavla (classId BIGINT NOT NULL, classCode CHAR(64) NOT NULL, userId CHAR(64) NOT NULL, "
      "courseId BIGINT NOT NULL, tavlaId INTEGER NOT NULL, PRIMARY KEY (classId, userId, courseId))\n"
      "CREATE TABLE recovery (actionTime INTEGER NOT NULL, classId BIGINT NOT NULL, classCode CHAR(64) NOT NULL, "
      "userId CHAR(64) NOT NULL, courseId BIGINT NOT NULL, PRIMARY KEY (classId, userId, courseId))\n"
      "CREATE TABLE tb_common (classId BIGINT NOT NULL, keys CHAR(64) NOT NULL, value TEXT, "
      "PRIMARY KEY (classId, keys))\n"
      "CREATE TABLE tb_config (userId CHAR(64) NOT NULL, key CHAR(64) NOT NULL, value TEXT NOT NULL, "
      "PRIMARY KEY (userid, key))\n",
      Sql(fx.file(), "SELECT sql FROM sqlite_master WHERE type='table' ORDER BY name"));
  // The key clause's lower-case column is the same column.
  EXPECT_EQ("1|userId|1\n2|key|1\n", Sql(fx.file(), "SELECT pk, name, \\\"notnull\\\" FROM pragma_table_info('tb_config') "
                                                   "WHERE pk > 0 ORDER BY pk"));
}

TEST(LocalDbMgr, ExistingTablesAreKeptAndNotCreatedAgain) {
  qortest::TempDir dir;
  // The sqlite3 program creates a missing file but not a missing folder, so the db folder must
  // exist before the tables are seeded.
  std::filesystem::create_directories(dir.path() + "/db");
  const std::string file = dir.path() + "/db/dbqor.db";
  // Tables of the same names but another shape: no CREATE may touch them.
  Sql(file,
      "CREATE TABLE ppt_tavla (a); CREATE TABLE recovery (a); CREATE TABLE tb_common (a); "
      "CREATE TABLE tb_config (a); CREATE TABLE other (x); INSERT INTO other VALUES (42);");
  auto* db = client::LocalDbMgr::GetInstance();
  // Open gets the folder with its trailing slash and adds "db/" itself, which is why the seeded
  // file lies one level deeper.
  EXPECT_EQ(0, db->Open(dir.path() + "/", "dbqor.db"));
  db->Close();
  EXPECT_EQ("CREATE TABLE other (x)\nCREATE TABLE ppt_tavla (a)\nCREATE TABLE recovery (a)\n"
            "CREATE TABLE tb_common (a)\nCREATE TABLE tb_config (a)\n",
            Sql(file, "SELECT sql FROM sqlite_master WHERE type='table' ORDER BY name"));
  EXPECT_EQ("42\n", Sql(file, "SELECT x FROM other"));

  // A file with only another table gets the four beside it.
  qortest::TempDir second;
  std::filesystem::create_directories(second.path() + "/db");
  Sql(second.path() + "/db/dbqor.db", "CREATE TABLE other (x); INSERT INTO other VALUES (7);");
  EXPECT_EQ(0, db->Open(second.path() + "/", "dbqor.db"));
  db->Close();
  // Five is the seeded table plus the four that Open adds.
  EXPECT_EQ("5\n", Sql(second.path() + "/db/dbqor.db", "SELECT count(*) FROM sqlite_master WHERE type='table'"));
  EXPECT_EQ("7\n", Sql(second.path() + "/db/dbqor.db", "SELECT x FROM other"));
}

TEST(LocalDbMgr, QuotesInEveryTextAreStoredAndMatched) {
  DbFixture fx;
  // Replaces the fixture's identity after the database is open. The row checked below carries this
  // code and user, so they are read when a call is made, not when Open runs.
  SetClass(9, "c'od'e", "us'er");
  auto* db = fx.db();
  db->InsertRecovery(5);
  db->InsertPptTavla(12, 3);
  std::list<int64_t> opened;
  EXPECT_EQ(0, db->LoadRecovery(opened));
  EXPECT_EQ((std::list<int64_t>{5}), opened);
  std::map<int64_t, int32_t> numbers;
  EXPECT_EQ(0, db->LoadPptTavla(numbers));
  EXPECT_EQ((std::map<int64_t, int32_t>{{12, 3}}), numbers);
  EXPECT_EQ("c'od'e|us'er|5\n", Sql(fx.file(), "SELECT classCode, userId, courseId FROM recovery"));

  db->SaveCommon(9, "k'ey", "v'al");
  // Spliced in unescaped, this value would close the VALUES list after x and run the DROP as a
  // second statement.
  db->SetConfig("us'er", "k'", "x'); DROP TABLE tb_config; --");
  EXPECT_EQ("v'al", db->GetCommon(9, "k'ey"));
  EXPECT_EQ("x'); DROP TABLE tb_config; --", db->GetConfig("us'er", "k'"));
  EXPECT_EQ("", db->GetConfig("us'er", "k"));

  db->DeleteRecovery(5);
  // Emptied so that the 5 from the earlier load cannot be mistaken for a row that survived the
  // delete.
  opened.clear();
  db->LoadRecovery(opened);
  EXPECT_TRUE(opened.empty());
}

TEST(LocalDbMgr, RepeatedInsertsKeepTheFirstRowAndReplacesReplace) {
  DbFixture fx;
  auto* db = fx.db();
  db->InsertRecovery(5);
  // InsertRecovery takes no time argument, so the stored time is set to a known 11; a second
  // insert that replaced the row would overwrite it.
  Sql(fx.file(), "UPDATE recovery SET actionTime = 11");
  db->InsertRecovery(5);
  EXPECT_EQ("11\n", Sql(fx.file(), "SELECT actionTime FROM recovery"));

  db->InsertPptTavla(12, 3);
  // A duplicate key is reported as success, yet the stored number stays 3.
  EXPECT_EQ(0, db->InsertPptTavla(12, 4));
  EXPECT_EQ("3\n", Sql(fx.file(), "SELECT tavlaId FROM ppt_tavla"));

  db->SaveCommon(1, "k", "a");
  db->SaveCommon(1, "k", "b");
  // The key includes the class id, so this row stands beside class 1's "k" and does not replace
  // it.
  db->SaveCommon(2, "k", "c");
  db->SetConfig("u", "k", "a");
  db->SetConfig("u", "k", "b");
  EXPECT_EQ("b", db->GetCommon(1, "k"));
  EXPECT_EQ("c", db->GetCommon(2, "k"));
  EXPECT_EQ("b", db->GetConfig("u", "k"));
  EXPECT_EQ("", db->GetCommon(3, "k"));
  EXPECT_EQ("", db->GetConfig("v", "k"));
}

TEST(LocalDbMgr, WithoutAConnectionReadsAreEmptyAndWritesDoNothing) {
  auto* db = client::LocalDbMgr::GetInstance();
  db->Close();
  // Writes return 0 here too, so their result does not tell whether anything was stored.
  EXPECT_EQ(0, db->SaveCommon(1, "k", "v"));
  EXPECT_EQ(0, db->SetConfig("u", "k", "v"));
  EXPECT_EQ(0, db->InsertRecovery(1));
  EXPECT_EQ("", db->GetCommon(1, "k"));
  EXPECT_EQ("", db->GetConfig("u", "k"));
  // The 99 is a marker: a failed load must return non-zero and leave the caller's list as it was.
  std::list<int64_t> opened{99};
  EXPECT_NE(0, db->LoadRecovery(opened));
  EXPECT_EQ((std::list<int64_t>{99}), opened);
  EXPECT_FALSE(db->CheckTables());
}

TEST(LocalDbMgr, RecoveryLoadsTheCurrentClassCodeAndUserOldestFirst) {
  DbFixture fx;
  // Values run actionTime, classId, classCode, userId, courseId. Times 30, 10, 20 are inserted out
  // of order and must load as courses 100, 200, 300. The other three rows each differ from 7, c1,
  // u1 in one field and have time 5, so one let through would come first.
  Sql(fx.file(),
      "INSERT INTO recovery VALUES (30, 7, 'c1', 'u1', 300); INSERT INTO recovery VALUES (10, 7, 'c1', 'u1', 100);"
      "INSERT INTO recovery VALUES (20, 7, 'c1', 'u1', 200); INSERT INTO recovery VALUES (5, 8, 'c1', 'u1', 1);"
      "INSERT INTO recovery VALUES (5, 7, 'c1', 'u2', 2); INSERT INTO recovery VALUES (5, 7, 'c2', 'u1', 3);");
  std::list<int64_t> opened;
  EXPECT_EQ(0, fx.db()->LoadRecovery(opened));
  EXPECT_EQ((std::list<int64_t>{100, 200, 300}), opened);
}

}  // namespace
