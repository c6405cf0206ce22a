/*
 * Drives the process-wide UserCenter through the calls that feed it member lists, enter and leave
 * notices and interaction messages, and checks the two ways its state comes out. One way is the
 * callback of a query, which Ask turns into a return value; the other is the events that pages
 * receive through their qorUserModule handlers. Effects of a call show once the queued work has
 * run, so the tests call Drain between feeding data and reading it. Timed events follow g_now_ms,
 * which Advance moves, so no test waits in real time. The last test needs none of this and checks
 * the JSON readers and writers directly.
 */
#include "native/usercenter/UserCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "IVantorSignalSdk.h"
#include "business/CBusiDataMgr.h"
#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/script/QorV8TaskRunner.h"
#include "runner_drain.h"

namespace {

using client::UserCenter;

// The time the task runner sees, in milliseconds. It is atomic because the runner's clock function
// may read it off the test thread. SetUp does not set it back, so it keeps growing from test to
// test and tests must rely on differences, not on absolute values.
std::atomic<int64_t> g_now_ms{0};

// The kit's renderer application on this thread as the renderer main thread,
// the task runner on a test clock, and pages whose user-info objects record
// the events they get.
class UserCenterTest : public ::testing::Test {
 protected:
  // The clock goes in before the application starts, so that times taken during start-up are
  // already on the test clock and compare correctly with later steps.
  void SetUp() override {
    QorV8TaskRunner::GetInstance()->SetClockForTesting([] { return g_now_ms.load(); });
    // The centre and the class record are the process's: each test starts
    // from a fresh renderer's.
    uc()->ResetForTesting();
    app_ = new client::ClientAppRenderer;
    // The empty callback drops the process messages it is handed: these tests have no browser
    // process to answer them.
    qor::cef::StartRenderer(app_.get(), [](int, CefRefPtr<CefProcessMessage>) {});
    // Role and class id decide which members a list loads. With these values all sub-classes of
    // kMemberList load; a test that wants the assistant's filter sets its own values before it
    // feeds the list.
    client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleTeacher);
    client::CBusiDataMgr::GetInstance()->SetUserClassId(0);
  }
  void TearDown() override {
    // Work still queued may touch pages and their contexts, so it runs out while the renderer is
    // still up.
    Drain();
    qor::cef::StopRenderer();
    app_ = nullptr;
    // The application started the signalling SDK: a later sign-in starts it
    // afresh, without the route modules registered meanwhile.
    vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
    QorV8TaskRunner::GetInstance()->StopRunner();
    // Follows StopRunner, so that the runner does not see its time source change while it works.
    QorV8TaskRunner::GetInstance()->SetClockForTesting(nullptr);
    client::CBusiDataMgr::GetInstance()->SetUserClassId(0);
  }
  static UserCenter* uc() { return UserCenter::GetInstance(); }
  static void Drain() {
    // Ask and the checks on page events rely on this: when it returns, the calls made before it
    // have taken effect and their callbacks have run.
    qortest::DrainRendererAndWorker();
  }
  // Moves the clock in 1 s steps, running what falls due.
  static void Advance(int64_t ms) {
    // Whole steps only: Advance(1500) moves the clock by 2000 ms. Draining inside the loop lets a
    // timer that is armed by one step's work fall due in a later step, which a single large jump
    // would not show.
    for (int64_t done = 0; done < ms; done += 1000) {
      g_now_ms += 1000;
      QorV8TaskRunner::GetInstance()->ClockAdvancedForTesting();
      Drain();
    }
  }
  // Turns a callback query into a return value. The callback holds references to the locals here,
  // so the Drain before the return is what makes it valid; a callback run later would write to
  // dead variables. The count catches a query that answers twice or not at all, and in the latter
  // case the caller sees -99 and "unset".
  template <class Call>
  static std::pair<int, std::string> Ask(Call call) {
    int calls = 0;
    std::pair<int, std::string> answer{-99, "unset"};
    call([&](int code, const std::string& json) {
      ++calls;
      answer = {code, json};
    });
    Drain();
    EXPECT_EQ(1, calls);
    return answer;
  }
  // The result of ReadJson is not looked at, so text that does not parse shows up only in the
  // caller's own checks.
  static Json::Value Parse(const std::string& text) {
    Json::Value value;
    client::ReadJson(text, value);
    return value;
  }
  // Drops the answer code. A sub-class without the field reads as 0, so an expected 0 would not
  // prove that the sub-class exists.
  static int64_t Current(int64_t classId) {
    return Parse(Ask([&](auto cb) { uc()->GetSubClassInfo(classId, cb); }).second)["currentStudentMemberNumber"]
        .asInt64();
  }
  // A page with qorUserModule whose handlers log every event as [name, arg].
  CefRefPtr<CefV8Context> OpenPage(int browser_id) {
    CefRefPtr<CefBrowser> browser = qor::cef::RendererCreateBrowser(browser_id, false);
    browsers_.push_back(browser);
    CefRefPtr<CefFrame> frame = qor::cef::RendererAddFrame(browser, "", "qorfile:///kit/index.html");
    CefRefPtr<CefV8Context> context = qor::cef::RendererFrameContext(frame);
    // The inner function gives each handler its own n; the events land in the page's global got in
    // order of arrival, where Got reads them.
    Eval(context,
         "window.got = []; ['onUserChangeNtf','onSubClassChangeNtf','onOnlineNumberNtf','onSubClassLengthNtf']"
         ".forEach(function(n){ qorUserModule[n] = function(a){ got.push([n, a]); }; }); 0;");
    return context;
  }
  // A result that is not a string comes back empty, and an exception comes back as text beginning
  // with "throw:", so a script error fails the caller's comparison instead of passing unseen.
  static std::string Eval(CefRefPtr<CefV8Context> context, const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    if (!context->Eval(code, "", 1, result, exception)) return "throw:" + exception->GetMessage();
    return result && result->IsString() ? result->GetStringValue() : "";
  }
  // The events a page got, as JSON.
  static Json::Value Got(CefRefPtr<CefV8Context> context) { return Parse(Eval(context, "JSON.stringify(got)")); }
  static int Count(const Json::Value& got, const std::string& name) {
    int n = 0;
    for (const Json::Value& e : got) n += e[0].asString() == name;
    return n;
  }

  CefRefPtr<client::ClientAppRenderer> app_;
  // Keeps a reference to the browsers made by OpenPage, which itself returns only the context.
  std::vector<CefRefPtr<CefBrowser>> browsers_;
};

// Three sub-classes, two of category 11 and one of category 5, with four students in all: 101,
// 102, 201 and 301. Teacher 900 is there to show that other roles stay out of the counts. Many
// expected numbers below follow from this list, so a change here moves them.
const char kMemberList[] =
    R"({"memberInfo":[
      {"classId":11,"category":11,"className":"A","classStudentMemberNumber":30,"currentStudentMemberNumber":2,
       "memberDetail":[{"userId":101,"role":"student","userName":"s1"},{"userId":102,"role":"student"},
                       {"userId":900,"role":"teacher"}]},
      {"classId":12,"category":11,"className":"B","memberDetail":[{"userId":201,"role":"student"}]},
      {"classId":13,"category":5,"className":"C","memberDetail":[{"userId":301,"role":"student"}]}]})";

// The same shape serves enter and leave notices.
std::string Enter(int64_t classId, int64_t userId, const char* role) {
  return "{\"userClassId\":" + std::to_string(classId) + ",\"memberDetail\":{\"userId\":" + std::to_string(userId) +
         ",\"role\":\"" + role + "\"}}";
}

TEST_F(UserCenterTest, EventsStartTenSecondsAfterTheFirstMemberListAndAreBatched) {
  CefRefPtr<CefV8Context> page = OpenPage(1);
  CefRefPtr<CefV8Context> second = OpenPage(2);
  Advance(30000);
  EXPECT_EQ(0u, Got(page).size());  // no member list yet: no timer event

  // Null is refused at once with -1. Text that is not JSON is accepted with 0 and treated as an
  // empty list, which the pages learn as a length of 0.
  EXPECT_EQ(-1, uc()->OnQuerySubClassMemberRsp(nullptr));
  EXPECT_EQ(0, uc()->OnQuerySubClassMemberRsp("not json"));
  Drain();
  Json::Value got = Got(page);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("onSubClassLengthNtf", got[0][0].asString());
  EXPECT_EQ(0, got[0][1].asInt());

  // Registered before the list arrives, so that 101 already counts as listened to in the first
  // batch.
  uc()->RegisterUserListener({"101"});
  uc()->OnQuerySubClassMemberRsp(kMemberList);
  Drain();
  // The length counts sub-classes of both categories: 11, 12 and 13.
  EXPECT_EQ(3, Got(page)[1][1].asInt());
  Advance(9000);
  EXPECT_EQ(0, Count(Got(page), "onOnlineNumberNtf"));
  Advance(1000);
  got = Got(page);
  EXPECT_EQ(1, Count(got, "onOnlineNumberNtf"));
  EXPECT_EQ(4, got[2][1].asInt());  // 101, 102, 201, 301
  EXPECT_EQ(1, Count(got, "onSubClassChangeNtf"));
  EXPECT_EQ(1, Count(got, "onUserChangeNtf"));  // the listened student only
  // The log now holds two length events at 0 and 1, the online number at 2, the sub-class change
  // at 3 and the user change at 4.
  const Json::Value users = Parse(got[4][1].asString());
  ASSERT_EQ(1u, users.size());
  EXPECT_EQ(101, users[0]["userId"].asInt64());
  EXPECT_EQ(Got(page), Got(second));  // every live user-info object

  // A student of another category changes: no sub-class event for it.
  uc()->OnEnterClassNtf(Enter(13, 302, "student").c_str());
  // 101 was listed in sub-class 11 and now enters 12. As a listened user it brings a user change
  // within the next second, while the sub-class change is checked after the full ten.
  uc()->OnEnterClassNtf(Enter(12, 101, "student").c_str());
  Advance(1000);
  EXPECT_EQ(2, Count(Got(page), "onUserChangeNtf"));
  Advance(9000);
  got = Got(page);
  EXPECT_EQ(2, Count(got, "onOnlineNumberNtf"));
  EXPECT_EQ(2, Count(got, "onSubClassChangeNtf"));
  // The sub-class change is accepted as the last entry or the last but one, so the check does not
  // depend on which event closes the batch.
  const Json::Value changed = Parse(got[got.size() - 1][0].asString() == "onSubClassChangeNtf"
                                        ? got[got.size() - 1][1].asString()
                                        : got[got.size() - 2][1].asString());
  ASSERT_EQ(1u, changed.size());
  EXPECT_EQ(12, changed[0]["classId"].asInt64());
  // Two more ten-second turns: the online number is sent both times, going from 2 to 4, while the
  // sub-class change is sent only when there is something to report.
  Advance(20000);
  EXPECT_EQ(2, Count(Got(page), "onSubClassChangeNtf"));  // nothing changed since
  EXPECT_EQ(4, Count(Got(page), "onOnlineNumberNtf"));
}

TEST_F(UserCenterTest, StudentCountsFollowEnterAndLeaveNotices) {
  uc()->OnQuerySubClassMemberRsp(kMemberList);
  uc()->OnEnterClassNtf(Enter(11, 101, "student").c_str());  // in the list already
  uc()->OnEnterClassNtf(Enter(11, 105, "student").c_str());
  uc()->OnEnterClassNtf(Enter(11, 105, "student").c_str());  // repeated
  uc()->OnEnterClassNtf(Enter(11, 900, "teacher").c_str());
  uc()->OnEnterClassNtf(Enter(99, 500, "assistant").c_str());  // unknown sub-class
  Drain();
  // The list gives 2 and student 105 adds one; the repeated notices and the teacher add nothing.
  EXPECT_EQ(3, Current(11));
  EXPECT_EQ(0, Ask([](auto cb) { uc()->GetUserInfo(900, cb); }).first);
  EXPECT_FALSE(Parse(Ask([](auto cb) { uc()->GetSubClassInfo(11, cb); }).second).isMember("assistant"));

  uc()->OnLeaveClassNtf(Enter(11, 777, "student").c_str());  // never seen
  uc()->OnEnterClassNtf(Enter(11, 500, "assistant").c_str());
  Drain();
  // The leave notice of 777 takes one off the 3 although that user was never a member, and the
  // assistant does not count. The online count below is taken from the known members, so it keeps
  // all five.
  EXPECT_EQ(2, Current(11));
  const Json::Value sub = Parse(Ask([](auto cb) { uc()->GetSubClassInfo(11, cb); }).second);
  EXPECT_EQ(500, sub["assistant"]["userId"].asInt64());
  EXPECT_EQ(7u, sub["assistant"].size());
  EXPECT_EQ(5u, uc()->GetOnlineCount());  // 101, 102, 105, 201, 301
}

TEST_F(UserCenterTest, AnAssistantLoadsOnlyItsOwnSubClassOfCategoryEleven) {
  // Set before the list is fed, because the filter works while members load. Sub-class 11 is
  // skipped, 12 is the assistant's own, and 13 loads because its category is not 11.
  client::CBusiDataMgr::GetInstance()->SetRole(client::kRoleAssistant);
  client::CBusiDataMgr::GetInstance()->SetUserClassId(12);
  uc()->OnQuerySubClassMemberRsp(kMemberList);
  Drain();
  EXPECT_EQ(0, Ask([](auto cb) { uc()->GetUserInfo(101, cb); }).first);
  EXPECT_EQ(1, Ask([](auto cb) { uc()->GetUserInfo(201, cb); }).first);
  EXPECT_EQ(1, Ask([](auto cb) { uc()->GetUserInfo(301, cb); }).first);
  const auto all = Ask([](auto cb) { uc()->GetAllSubClassInfo(cb); });
  EXPECT_EQ(2, all.first);  // category 11 only, members loaded or not
}

// Keeps the order of the array, which the priority checks need. An entry without userId gives 0
// rather than being skipped.
std::vector<int64_t> Ids(const std::string& text) {
  std::vector<int64_t> ids;
  Json::Value array;
  client::ReadJson(text, array);
  for (const Json::Value& m : array) ids.push_back(m["userId"].asInt64());
  return ids;
}

std::string Raised(int64_t userId, int priority) {
  return R"({"msg":{"category":2,"priority":)" + std::to_string(priority) +
         R"(,"sourceUserIdExt":{"userId":)" + std::to_string(userId) + "}}}";
}

TEST_F(UserCenterTest, HandsUpListByPriorityThenRaiseOrder) {
  uc()->OnQuerySubClassMemberRsp(kMemberList);
  uc()->OnInteractiveNtf(Raised(101, 5).c_str());
  uc()->OnInteractiveNtf(Raised(102, 5).c_str());
  uc()->OnInteractiveNtf(Raised(201, 9).c_str());
  Drain();
  // The third argument picks the list: 2 is raised hands, 1 is the online members.
  auto page = [] { return Ask([](auto cb) { uc()->GetUsersByPage(1, 10, 2, cb); }); };
  EXPECT_EQ((std::vector<int64_t>{201, 101, 102}), Ids(page().second));
  // Raising again at the same priority moves 101 behind 102.
  uc()->OnInteractiveNtf(Raised(101, 5).c_str());
  uc()->OnInteractiveReq({301}, 11);  // not raised: put in at priority -100
  Drain();
  EXPECT_EQ((std::vector<int64_t>{201, 102, 101, 301}), Ids(page().second));
  EXPECT_EQ(-100, Parse(Ask([](auto cb) { uc()->GetUserInfo(301, cb); }).second)["priority"].asInt());
  // With four raised hands, page 2 of size 4 starts past the end and answers 0, while page 2 of
  // size 3 holds the one left over.
  EXPECT_EQ((std::pair<int, std::string>{0, ""}), Ask([](auto cb) { uc()->GetUsersByPage(2, 4, 2, cb); }));
  EXPECT_EQ(1, Ask([](auto cb) { uc()->GetUsersByPage(2, 3, 2, cb); }).first);

  // Category 3 empties the whole list: four users go, though the notice names user 1, who is not
  // among them.
  uc()->OnInteractiveNtf(R"({"msg":{"category":3,"sourceUserIdExt":{"userId":1}}})");
  Drain();
  EXPECT_EQ(0u, uc()->GetHandsUpCount());

  // The lists of the interaction answer replace both lists.
  uc()->OnQueryInteractiveRsp(
      R"({"microphoneMember":[{"userId":700,"priority":1}],
          "handsupMember":[{"userId":701,"priority":4,"userName":"n"},{"priority":9}]})");
  Drain();
  // The second entry has priority 9 but no userId, so it is left out.
  EXPECT_EQ((std::vector<int64_t>{701}), Ids(page().second));
  // 701 was in no member list, so its record is made from the entry. Its networkQuality becomes 0,
  // not the 9 that a new stMemberInfo carries.
  const Json::Value made = Parse(Ask([](auto cb) { uc()->GetUserInfo(701, cb); }).second);
  EXPECT_EQ("", made["role"].asString());
  EXPECT_EQ(1, made["status"].asInt());
  EXPECT_EQ(0, made["networkQuality"].asInt());  // missing in the entry
  // Type 1 takes the user off the list, where type 11 above put one on.
  uc()->OnInteractiveReq({701}, 1);
  Drain();
  EXPECT_EQ(0u, uc()->GetHandsUpCount());
}

TEST_F(UserCenterTest, QueriesPageAndChooseAtRandom) {
  uc()->OnQuerySubClassMemberRsp(
      R"({"memberInfo":[{"classId":1,"category":11,"memberDetail":[
        {"userId":1,"role":"student"},{"userId":2,"role":"student"},{"userId":3,"role":"student"}]}]})");
  Drain();
  const auto first = Ask([](auto cb) { uc()->GetUserArray(1, 10, cb); });
  // The code here is one more than the number of entries: 4 for three users. Pages count from 1,
  // so page 0 answers like a page past the end.
  EXPECT_EQ(4, first.first);
  EXPECT_EQ(3u, Ids(first.second).size());
  EXPECT_EQ((std::pair<int, std::string>{0, ""}), Ask([](auto cb) { uc()->GetUserArray(2, 10, cb); }));
  EXPECT_EQ((std::pair<int, std::string>{0, ""}), Ask([](auto cb) { uc()->GetUserArray(0, 10, cb); }));

  // Priorities 3, 3, 2, 2, 2, 1.
  uc()->OnQueryInteractiveRsp(R"({"handsupMember":[{"userId":10,"priority":3},{"userId":11,"priority":3},
      {"userId":20,"priority":2},{"userId":21,"priority":2},{"userId":22,"priority":2},{"userId":30,"priority":1}]})");
  Drain();
  // The five highest priorities are exactly the groups 3 and 2, so nothing is left to chance and
  // the order is fixed.
  EXPECT_EQ((std::vector<int64_t>{10, 11, 20, 21, 22}), Ids(Ask([](auto cb) { uc()->GetRandomUsers(5, 2, cb); }).second));
  // Four places take both users of priority 3 and leave two for the three users of priority 2.
  // Those two are drawn at random, so the test checks their range and that they differ.
  const std::vector<int64_t> four = Ids(Ask([](auto cb) { uc()->GetRandomUsers(4, 2, cb); }).second);
  ASSERT_EQ(4u, four.size());
  EXPECT_EQ(10, four[0]);
  EXPECT_EQ(11, four[1]);
  EXPECT_NE(four[2], four[3]);
  for (size_t i = 2; i < 4; ++i) EXPECT_TRUE(four[i] >= 20 && four[i] <= 22) << four[i];
  // A count of -1 takes all six. List 7 is unknown and answers 0.
  EXPECT_EQ(6, Ask([](auto cb) { uc()->GetRandomUsers(-1, 2, cb); }).first);
  EXPECT_EQ((std::pair<int, std::string>{0, ""}), Ask([](auto cb) { uc()->GetRandomUsers(2, 7, cb); }));
  // The six users known only from raised hands are not online members.
  EXPECT_EQ(3, Ask([](auto cb) { uc()->GetUsersByPage(1, 5, 1, cb); }).first);  // online members
}

TEST_F(UserCenterTest, ForbidBanAndListenerIds) {
  uc()->OnQuerySubClassMemberRsp(kMemberList);
  // Both setters end in the same forbidType but read their codes in opposite ways:
  // SetMemberForbidType sets with 1 and removes with 2, while SetMemberBan lifts with 1 and bans
  // with 2. So 102 ends at 0 and 301 at 1.
  uc()->SetMemberForbidType("101", 1);
  uc()->SetMemberForbidType("102", 3);
  uc()->SetMemberForbidType("201", 1);
  uc()->SetMemberForbidType("201", 2);  // removes
  uc()->SetMemberForbidType("x1", 1);   // posts nothing
  uc()->SetMemberBan("102", 1);         // lifted
  uc()->SetMemberBan("301", 2);         // banned
  Drain();
  const auto forbidden = Ask([](auto cb) { uc()->GetForbiddenUsers(cb); });
  std::vector<int64_t> ids = Ids(forbidden.second);
  // The order of the answer is not part of what is checked.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ((std::vector<int64_t>{101, 301}), ids);
  EXPECT_EQ(1, Parse(Ask([](auto cb) { uc()->GetUserInfo(301, cb); }).second)["forbidType"].asInt());
  EXPECT_EQ(0, Parse(Ask([](auto cb) { uc()->GetUserInfo(102, cb); }).second)["forbidType"].asInt());

  // The return value is the number of listeners before the call takes effect. Only 101 is accepted
  // here, so the calls return 0, then 1, then 2 before the removal, and the last, with nothing to
  // add, returns the 1 that remains. The Drain between them lets each change land first.
  EXPECT_EQ(0u, uc()->RegisterUserListener({"12a", "", "12345678901234567890", "101"}));
  Drain();
  EXPECT_EQ(1u, uc()->RegisterUserListener({"102"}));
  Drain();
  EXPECT_EQ(2u, uc()->UnregisterUserListener({"101"}));
  Drain();
  EXPECT_EQ(1u, uc()->RegisterUserListener({}));
}

TEST(UserCenterJsonTest, WritersAndReaders) {
  client::stMemberInfo member;
  // 2^53 + 1, the first whole number a double cannot hold: it would come out ending in 992 if the
  // id passed through one.
  member.userId = 9007199254740993;
  member.classId = 11;
  member.role = "student";
  member.userName = "Ann";
  EXPECT_EQ(
      "{\"classId\":11,\"className\":\"\",\"connMicCount\":0,\"forbidType\":0,\"groupId\":0,\"groupName\":\"\","
      "\"handsUpCount\":0,\"iconId\":0,\"iconValue\":\"\",\"likedCount\":0,\"networkQuality\":9,\"priority\":0,"
      "\"realName\":\"\",\"recommend\":false,\"role\":\"student\",\"starCount\":0,\"status\":1,"
      "\"userId\":9007199254740993,\"userName\":\"Ann\"}\n",
      client::WriteJson(client::MemberToJson(member)));

  client::stMemberInfo detail;
  Json::Value parsed;
  // Values of the wrong type leave the defaults, a string for userId and a number for role, while
  // classId is read from the lower-case key userclassid.
  ASSERT_TRUE(client::ReadJson("{\"userId\":\"12\",\"role\":7,\"userclassid\":3,\"realName\":\"R\"}", parsed));
  client::ParseMemberDetail(parsed, detail);
  EXPECT_EQ(0, detail.userId);
  EXPECT_EQ("", detail.role);
  EXPECT_EQ(3, detail.classId);
  EXPECT_EQ("R", detail.realName);

  client::stMemberInfo stats;
  ASSERT_TRUE(client::ReadJson("{\"priority\":2.9,\"recommend\":1,\"likedCount\":true,\"starCount\":\"5\","
                               "\"networkQuality\":1e300}",
                               parsed));
  // Numbers and booleans convert, with 2.9 cut to 2 and true read as 1. A number in a string gives
  // 0, and so does 1e300, which does not fit an int.
  client::ParseMemberStats(parsed, stats, false);
  EXPECT_EQ(2, stats.priority);
  EXPECT_TRUE(stats.recommend);
  EXPECT_EQ(1, stats.likedCount);
  EXPECT_EQ(0, stats.starCount);
  EXPECT_EQ(0, stats.networkQuality);
}

}  // namespace
