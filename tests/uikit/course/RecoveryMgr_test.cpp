/*
 * Feeds class-entry responses, built as JSON text, to the RecoveryMgr singleton and checks the
 * records it keeps, the order in which courses are restored, and the active and background music
 * courses. Each OnEnterClassRsp replaces the records of the one before, so tests and table cases
 * can share the singleton without a reset. The order also depends on the local recovery table, so
 * tests that call BuildRecoveryTables first open a database with DbFixture.
 */
#include "native/course/RecoveryMgr.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <string>

#include "course_fixture.h"

namespace {

using client::RecoveryMgr;
using coursetest::DbFixture;
using coursetest::Sql;

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

// One record of the class-entry response's "info" array.
std::string Entry(int64_t id, int type, int64_t action_time, const std::string& extra = "") {
  // The extra text lands inside clientInfo after actionTime, so it must start with its own comma,
  // as in ,"sequenceTime":5. The uuid is "u" plus the id, so id 10 gives "u10".
  return "{\"serverInfo\":{\"id\":" + std::to_string(id) + "},\"clientInfo\":{\"uuid\":\"u" + std::to_string(id) +
         "\",\"action\":2,\"coursewareType\":" + std::to_string(type) +
         ",\"actionTime\":" + std::to_string(action_time) + extra + "}}";
}

std::string Response(const std::vector<std::string>& entries) {
  std::string out = "{\"info\":[";
  for (size_t i = 0; i < entries.size(); ++i) out += (i ? "," : "") + entries[i];
  return out + "]}";
}

RecoveryMgr* mgr() { return RecoveryMgr::GetInstance(); }

TEST(RecoveryMgr, NewestSequenceTimeWinsPerCourse) {
  // Both entries of a case share course id 10, so the surviving actionTime tells which of them was
  // kept.
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    int64_t kept_action_time;
  };
  // Without a usable sequenceTime an entry competes with its actionTime: 9 beats the other's
  // sequenceTime 8, so the first stays, while 3 loses to 4 and the second, with actionTime 2, is
  // kept.
  const Case cases[] = {
      {"5 then 7", {Entry(10, 5, 1, ",\"sequenceTime\":5"), Entry(10, 5, 2, ",\"sequenceTime\":7")}, 2},
      {"7 then 5", {Entry(10, 5, 1, ",\"sequenceTime\":7"), Entry(10, 5, 2, ",\"sequenceTime\":5")}, 1},
      {"equal keeps the first", {Entry(10, 5, 1, ",\"sequenceTime\":7"), Entry(10, 5, 2, ",\"sequenceTime\":7")}, 1},
      {"missing compares by actionTime", {Entry(10, 5, 9), Entry(10, 5, 2, ",\"sequenceTime\":8")}, 9},
      {"null compares by actionTime", {Entry(10, 5, 3, ",\"sequenceTime\":null"), Entry(10, 5, 2, ",\"sequenceTime\":4")}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mgr()->OnEnterClassRsp(Parse(Response(c.entries)));
    client::_qor_recovery_info record;
    ASSERT_TRUE(mgr()->GetRecord(10, record));
    EXPECT_EQ(c.kept_action_time, record.actionTime);
    EXPECT_EQ(1u, mgr()->GetRecordCount());
  }
}

TEST(RecoveryMgr, TargetNumbersThatAreNoNumberGiveOne) {
  // A quoted "4" is not converted, and 99999999999 is more than 32 bits can hold; both fall back
  // to 1, as a missing field does. The two fields are read separately, so course 10 still gets its
  // sub number 3.
  mgr()->OnEnterClassRsp(Parse(Response({Entry(10, 2, 1, ",\"targetNumber\":\"4\",\"targetSubNumber\":3"),
                                         Entry(11, 2, 1, ",\"targetNumber\":4"), Entry(12, 2, 1),
                                         Entry(13, 2, 1, ",\"targetNumber\":99999999999")})));
  client::_qor_recovery_info record;
  ASSERT_TRUE(mgr()->GetRecord(10, record));
  EXPECT_EQ(1, record.targetNumber);
  EXPECT_EQ(3, record.targetSubNumber);
  EXPECT_EQ("u10", record.uuid);
  ASSERT_TRUE(mgr()->GetRecord(11, record));
  EXPECT_EQ(4, record.targetNumber);
  ASSERT_TRUE(mgr()->GetRecord(12, record));
  EXPECT_EQ(1, record.targetNumber);
  EXPECT_EQ(1, record.targetSubNumber);
  ASSERT_TRUE(mgr()->GetRecord(13, record));
  EXPECT_EQ(1, record.targetNumber);
}

TEST(RecoveryMgr, LocallyOpenedCoursesComeFirstThenTheServersByIdWithoutH5) {
  DbFixture fx;
  Sql(fx.file(),
      "INSERT INTO recovery VALUES (1, 7, 'c1', 'u1', 30); INSERT INTO recovery VALUES (2, 7, 'c1', 'u1', 10);"
      "INSERT INTO recovery VALUES (3, 7, 'c1', 'u1', 55);");  // 55: the server no longer has it
  // Local rows sorted by time give 30, 10, 55; 55 is dropped because the response lacks it, and
  // 20, known only to the server, follows. Course 1 has type 6 and is left out, so its time 90
  // does not count and 20, with time 40, is the active course returned.
  mgr()->OnEnterClassRsp(Parse(Response({Entry(20, 2, 40), Entry(30, 5, 30), Entry(10, 4, 20), Entry(1, 6, 90)})));
  Json::Value order;
  EXPECT_EQ(20, mgr()->BuildRecoveryTables(order));
  EXPECT_EQ(Parse("[30, 10, 20]"), order);
  EXPECT_EQ(-1, mgr()->GetBgMusicCourseId());
}

TEST(RecoveryMgr, ActiveAndBackgroundMusicCourses) {
  DbFixture fx;
  // Courses 41 and 51 tie at time 200, yet the type 3 course is not chosen as active. Of the two
  // type 3 courses, 40 is reported as the background music.
  mgr()->OnEnterClassRsp(Parse(Response({Entry(40, 3, 100), Entry(41, 3, 200), Entry(50, 2, 100),
                                         Entry(51, 5, 200)})));
  Json::Value order;
  EXPECT_EQ(51, mgr()->BuildRecoveryTables(order));
  EXPECT_EQ(51, mgr()->GetActiveCourseId());
  EXPECT_EQ(40, mgr()->GetBgMusicCourseId());

  mgr()->OnEnterClassRsp(Parse(Response({Entry(1, 6, 100)})));
  // The array still holds the previous result, so the call must empty it even when no course is
  // left to restore.
  EXPECT_EQ(-1, mgr()->BuildRecoveryTables(order));
  EXPECT_TRUE(order.isArray());
  EXPECT_EQ(0u, order.size());
  EXPECT_EQ(-1, mgr()->GetActiveCourseId());
}

TEST(RecoveryMgr, LeavingKeepsRecordsAndEnteringReplacesThem) {
  // Must be attached before the responses arrive, since it sees just the lines logged while it is
  // alive.
  coursetest::LogCapture log("RecoveryMgr");
  mgr()->OnEnterClassRsp(Parse(Response({Entry(10, 2, 1)})));
  mgr()->SetPendingDocument("/1/a_pdf", 3);
  mgr()->OnLeaveClass();
  EXPECT_EQ(1u, mgr()->GetRecordCount());
  std::string path;
  int page = 0;
  ASSERT_TRUE(mgr()->GetPendingDocument(path, page));
  EXPECT_EQ("/1/a_pdf", path);
  EXPECT_EQ(3, page);

  // An empty list still counts as entering: it clears both the records and the pending document
  // that leaving had kept.
  mgr()->OnEnterClassRsp(Parse("{\"info\":[]}"));
  EXPECT_EQ(0u, mgr()->GetRecordCount());
  EXPECT_FALSE(mgr()->GetPendingDocument(path, page));
  EXPECT_TRUE(log->Has("No need recovery"));
  // A null path leaves no pending document, whatever the page number.
  mgr()->SetPendingDocument(nullptr, 2);
  EXPECT_FALSE(mgr()->GetPendingDocument(path, page));
}

}  // namespace
