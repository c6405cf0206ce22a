// Group chat and group management from the page: sends to one or several
// groups, create, dismiss, quit, join and detail.
#include <regex>

#include "../../v8imsdk_fixture.h"

namespace {

using namespace qortest::im;
using client::V8IMSDK;

// Turns a throw into a value the test can compare: the exception's message, or 'no' when the call
// returns. A call that is wrongly accepted therefore shows as "no" in the failure.
std::string Thrown(const std::string& call) {
  return "(function() { try { " + call + "; return 'no'; } catch (e) { return e.message; } })()";
}

// Loads the page without bringing the SDK up, so a request that passes the argument checks is
// refused with a code. V8IMSDKSendTest adds the SDK on top.
class V8IMSDKGroupsTest : public V8IMSDKTest {
 protected:
  void SetUp() override {
    V8IMSDKTest::SetUp();
    page_ = LoadPage()[0];
  }
  CefRefPtr<CefV8Context> page_;
};

TEST_F(V8IMSDKGroupsTest, ArgumentsAreCheckedBeforeAnythingIsSent) {
  // Each row pairs a call with the exact text it must throw. The texts are compared letter by
  // letter, their spelling included, and they depend on the method as well as on the wrong
  // argument.
  const std::pair<const char*, const char*> table[] = {
      {"qorIMModule.SendGroupMessage('1', '', 'm', 1)", "Invalid arguments; expecting at least five arguments"},
      {"qorIMModule.SendGroupMessage(1, '', 'm', 1, '')", "Invalid arguments; first expeccting a string"},
      {"qorIMModule.SendGroupMessage('1', '', 'm', -1, '')", "Invalid arguments; four expeccting a uint"},
      {"qorIMModule.SendGroupMessage('1', '', 'm', 1, 5)", "Invalid arguments; five expeccting a string"},
      {"qorIMModule.SendGroupMessage('1', '', 'm', 1, '', 6)", "Invalid arguments; six expeccting a string"},
      {"qorIMModule.SendGroupMessage('1', '', 'm', 1, '', 'n', 7)", "Invalid arguments; seven expeccting a string"},
      {"qorIMModule.SendGroupMessage2('1', '', 'm', 1, '')", "Invalid arguments; first expeccting a array"},
      {"qorIMModule.SendGroupMessage2(['1'], '', null, 1, '')", "Invalid arguments; third expeccting a string"},
      {"qorIMModule.CreateGroup('g', 1, '', '', 1, '', 1, 0, '')", "Invalid arguments; expecting a string"},
      {"qorIMModule.CreateGroup(5, 1, '', '', 1, '', 1, 0, '', false)", "Invalid arguments; expecting a string"},
      {"qorIMModule.DismissGroup('1', '2')", "Invalid arguments; expecting a string"},
      {"qorIMModule.DismissGroup(1)", "Invalid arguments; first expeccting a string"},
      {"qorIMModule.QuitGroup()", "Invalid arguments; expecting a string"},
      {"qorIMModule.QueryGroupDetail(1)", "Invalid arguments; first expeccting a string"},
      {"qorIMModule.JoinGroup('1', 2)", "Invalid arguments; two expeccting a string"},
      {"qorIMModule.JoinGroup('1')", "Invalid arguments; expecting two arguments"},
      {"qorIMModule.JoinGroup2('1', '')", "Invalid arguments; first expeccting a array"},
      {"qorIMModule.JoinGroup2(['1'], 2)", "Invalid arguments; two expeccting a string"},
  };
  V8IMSDK::AddJoinedGroup("kept");
  for (const auto& [call, text] : table) {
    SCOPED_TRACE(call);
    // Several rows expect the same text, "Invalid arguments; expecting a string" among them, so
    // the log is compared with the count before the call and not with a fixed number.
    const int before = capture_->Count(log4cplus::ERROR_LOG_LEVEL, text);
    EXPECT_EQ(Eval(page_, Thrown(call)), std::string("\"") + text + "\"");
    EXPECT_EQ(capture_->Count(log4cplus::ERROR_LOG_LEVEL, text), before + 1);
  }
  // This text goes with the logged result of a request, so its absence shows that no row got past
  // the argument checks.
  EXPECT_EQ(capture_->Containing("返回值"), 0);
  // A refused join call leaves the joined groups alone.
  EXPECT_TRUE(V8IMSDK::IsJoinedGroup("kept"));
}

TEST_F(V8IMSDKGroupsTest, WithoutACoreRefusalsAreValuesExceptForSends) {
  EXPECT_EQ(Eval(page_, "[qorIMModule.CreateGroup('g', 1, '', '', 1, '', 1, 0, '', true),"
                        " qorIMModule.DismissGroup('1'), qorIMModule.QuitGroup('1'), qorIMModule.QueryGroupDetail('1'),"
                        " qorIMModule.JoinGroup('1', '')]"),
            "[171003,171003,171003,171003,171003]");
  // A send that succeeds returns an object, so its refusal comes as an exception with the code as
  // text, where the five calls above return the code as a number.
  EXPECT_EQ(Eval(page_, Thrown("qorIMModule.SendGroupMessage('1', '', 'm', 1, '')")), "\"171003\"");
  // One error line in all: the send's. The five refusals returned as values add none at this
  // level.
  EXPECT_EQ(capture_->Count(log4cplus::ERROR_LOG_LEVEL, "171003"), 1);
}

// The SDK up but not connected: it takes requests and assigns serials and
// message ids; its own checks refuse.
class V8IMSDKSendTest : public V8IMSDKGroupsTest {
 protected:
  void SetUp() override {
    V8IMSDKGroupsTest::SetUp();
    ASSERT_EQ(0, QUVSDK_Initialize());
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the fixture with its page first, then the SDK it
    // uses.
    V8IMSDKGroupsTest::TearDown();
    QUVSDK_UnInitialize();
  }
};

TEST_F(V8IMSDKSendTest, ASendGivesItsSerialAndMessageIdOrThrowsTheCode) {
  const std::string sent = Json(page_, "qorIMModule.SendGroupMessage('100', '', 'hello', 1, '{}', 'Ann')");
  // The serial must start with 1 to 9, so a 0 does not match. The two groups capture serial and
  // message id for the comparison with the next send. The raw string needs its own delimiter
  // because the pattern itself contains a parenthesis followed by a quote.
  const std::regex shape(R"re(\{"matchKey":([1-9][0-9]*),"msgId":"([^"]+)"\})re");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(sent, match, shape)) << sent;
  // The next send gets another serial and another id.
  const std::string again = Json(page_, "qorIMModule.SendGroupMessage('100', '', 'hello', 1, '{}')");
  std::smatch second;
  ASSERT_TRUE(std::regex_match(again, second, shape)) << again;
  EXPECT_NE(match[1], second[1]);
  EXPECT_NE(match[2], second[2]);
  // Above type 100 the SDK writes no serial.
  EXPECT_EQ(Json(page_, "qorIMModule.SendGroupMessage('100', '', 'raw', 101, '').matchKey"), "0");

  EXPECT_EQ(Eval(page_, Thrown("qorIMModule.SendGroupMessage('', '', 'm', 1, '')")), "\"170002\"");
  // The limit is inclusive: 8192 characters are accepted, and 8193 are refused with 170001. An
  // empty group id has a code of its own, 170002.
  EXPECT_EQ(Eval(page_, "qorIMModule.SendGroupMessage('100', '', 'g'.repeat(8192), 1, '').matchKey > 0"), "true");
  EXPECT_EQ(Eval(page_, Thrown("qorIMModule.SendGroupMessage('100', '', 'g'.repeat(8193), 1, '')")), "\"170001\"");
}

TEST_F(V8IMSDKSendTest, AMultiGroupSendFilesEveryAcceptedSendUnderOneBatch) {
  const std::string id = Eval(page_, "qorIMModule.SendGroupMessage2(['1', '2', '3'], '', 'm', 1, '')");
  // Eval gives JSON, so the id is wrapped in quotes and has 34 characters; substr(1, 32) below
  // takes them off.
  ASSERT_TRUE(std::regex_match(id, std::regex("\"[0-9a-f]{32}\""))) << id;
  {
    std::lock_guard<std::mutex> guard(client::g_batchMutex);
    ASSERT_EQ(client::g_batches.count(id.substr(1, 32)), 1u);
    EXPECT_EQ(client::g_batches[id.substr(1, 32)].pending, 3);
    EXPECT_EQ(client::g_batches[id.substr(1, 32)].results.size(), 3u);
    EXPECT_EQ(client::g_batchKeys.size(), 3u);
  }
  // Nothing for an empty list; a number in the list goes as an empty id,
  // which the SDK refuses, and the others stay filed.
  Eval(page_, "qorIMModule.SendGroupMessage2([], '', 'm', 1, '')");
  // The refusal in the middle does not end the loop: group 3 is still sent, and the code is thrown
  // although two sends were accepted. The page gets no batch id in this case.
  EXPECT_EQ(Eval(page_, Thrown("qorIMModule.SendGroupMessage2(['1', 5, '3'], '', 'm', 1, '')")), "\"170002\"");
  std::lock_guard<std::mutex> guard(client::g_batchMutex);
  // The first call filed one batch with three keys, the empty list nothing, and the last call one
  // batch with two keys: two batches and five keys.
  EXPECT_EQ(client::g_batches.size(), 2u);
  EXPECT_EQ(client::g_batchKeys.size(), 5u);
  for (const auto& [batch_id, batch] : client::g_batches) {
    // The second batch's id was lost to the exception, so it is found as the one that is not the
    // first.
    if (batch_id != id.substr(1, 32)) EXPECT_EQ(batch.pending, 2);
  }
}

TEST_F(V8IMSDKSendTest, JoiningStartsTheJoinedGroupsAfresh) {
  V8IMSDK::AddJoinedGroup("100");
  EXPECT_EQ(Eval(page_, "qorIMModule.JoinGroup('200', '')"), "0");
  EXPECT_FALSE(V8IMSDK::IsJoinedGroup("100"));
  V8IMSDK::AddJoinedGroup("100");
  // A refused request empties the set all the same; the last code counts.
  EXPECT_EQ(Eval(page_, "qorIMModule.JoinGroup2(['100', ''], '')"), "171130");
  EXPECT_FALSE(V8IMSDK::IsJoinedGroup("100"));
  V8IMSDK::AddJoinedGroup("100");
  // An empty list sends no request and returns undefined instead of a code, so the page cannot
  // compare it with 0.
  EXPECT_EQ(Eval(page_, "[qorIMModule.JoinGroup2(['100', '200'], ''), typeof qorIMModule.JoinGroup2([], '')]"),
            "[0,\"undefined\"]");
  EXPECT_FALSE(V8IMSDK::IsJoinedGroup("100"));
  EXPECT_EQ(capture_->Count(log4cplus::DEBUG_LOG_LEVEL, "返回值:"), 1);
}

}  // namespace
