/*
 * Checks the way from a controller's JSON text to the start page's query. ParseEnterJson fills an
 * auth record and a K12 record, BuildStartQuery turns the same kinds of record into an escaped
 * query, and two redactors give the forms meant for the log. The parsing tests go through one
 * helper that starts from fresh records, so a field still at its default shows that nothing was
 * read into it. Return code 0 means the text was read, even with keys missing, and 2 means it was
 * no usable JSON object.
 */
#include "EnterClassRoom.h"

#include <gtest/gtest.h>
#include <json/json.h>

namespace {

TEST(StartQuery, KeysInOrderWithEveryValueEscaped) {
  _qor_authinfo auth;
  auth.appId = "app1";
  auth.token = "t&k#x";
  auth.schoolId = "s1";
  auth.classId = "c1";
  auth.mainClassId = "m1";
  auth.userName = "a b\xC3\xA9";
  auth.realName = "R";
  auth.userId = 42;
  // With a null K12 pointer the query ends at userId. Escaping is in form style: the space becomes
  // +, and each UTF-8 byte of the accented letter gets its own %XX. A raw & in the token would
  // start a new parameter, and a raw # would start a new fragment.
  EXPECT_EQ(client::BuildStartQuery(auth, nullptr),
            "appId=app1&token=t%26k%23x&schoolId=s1&classId=c1&mainClassId=m1&userName=a+b%C3%A9&realName=R&userId=42");
  K12Params empty;
  // The pointer decides, not the content: an empty K12 record still adds its four keys, with empty
  // values.
  EXPECT_EQ(client::BuildStartQuery(_qor_authinfo(), &empty),
            "appId=&token=&schoolId=&classId=&mainClassId=&userName=&realName=&userId=0"
            "&productId=&liveId=&pathId=&sid=");
  K12Params k12{"p 1", "l", "7", "s"};
  EXPECT_NE(client::BuildStartQuery(auth, &k12).find("&userId=42&productId=p+1&liveId=l&pathId=7&sid=s"),
            std::string::npos);
}

TEST(StartQuery, LogFormsCarryNoToken) {
  // The value is cut at the next plain &, so the escaped %26 inside the token does not end it
  // early and leave "d" in the log.
  EXPECT_EQ(client::RedactStartPage("student/index.html#/transition?appId=1&token=abc%26d&schoolId=2"),
            "student/index.html#/transition?appId=1&token=***&schoolId=2");
  // An escaped quote must not end the value, or "cret" would stay readable. A number is replaced
  // by a quoted mask, a text cut off inside the token is masked to its end, and a text without the
  // key comes back unchanged.
  struct Case {
    const char* json;
    const char* logged;
  } cases[] = {
      {R"({"a":1,"zudAppToken":"se\"cret","b":2})", R"({"a":1,"zudAppToken":"***","b":2})"},
      {R"({"zudAppToken" : 12345})", R"({"zudAppToken" : "***"})"},
      {R"({"zudAppToken":"trunc)", R"({"zudAppToken":"***")"},
      {R"({"other":"x"})", R"({"other":"x"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(client::RedactEntryJson(c.json), c.logged) << c.json;
}

struct Parsed {
  // Starts at a value that no test expects, so a code that was not set cannot pass for 0 or 2.
  int rc = -1;
  int counted = 0;
  _qor_authinfo auth;
  K12Params k12;
};

Parsed Parse(const std::string& json) {
  Parsed p;
  Json::Value root;
  p.rc = client::ParseEnterJson(json.c_str(), root, p.auth, p.k12, p.counted);
  return p;
}

TEST(EnterJson, ReadsStringKeysAndCountsThem) {
  Parsed full = Parse(R"({"zudUserId":"77","zudAccId":"s","zudClassId":"c","userName":"u","realName":"r",
    "zudAppId":"a","zudAppToken":"t","zudMainClassId":"m","productId":"p","liveId":"l","sid":"i",
    "groupId":"g","integralInfo":"{\"pathId\":\"7\"}" /* comments allowed */})");
  EXPECT_EQ(full.rc, 0);
  // Thirteen keys are given but twelve count: groupId is read without being counted, and
  // integralInfo counts through the pathId inside it.
  EXPECT_EQ(full.counted, 12);
  EXPECT_EQ(full.auth.userId, 77);
  EXPECT_EQ(full.auth.schoolId, "s");
  EXPECT_EQ(full.auth.token, "t");
  EXPECT_EQ(full.auth.groupId, "g");
  EXPECT_EQ(full.k12.pathId, "7");
  EXPECT_EQ(full.k12.sid, "i");

  // Values of the wrong type are skipped without an error. A user id must be text, and "abc"
  // counts as present but gives 0. integralInfo must be a text that itself holds an object with a
  // text pathId.
  struct Case {
    const char* json;
    int counted;
    int user_id;
    const char* path_id;
  } cases[] = {
      {R"({"zudUserId":12})", 0, 0, ""},
      {R"({"zudUserId":"abc"})", 1, 0, ""},
      {R"({"groupId":"g"})", 0, 0, ""},
      {R"({"integralInfo":{"pathId":"7"}})", 0, 0, ""},
      {R"({"integralInfo":"not json"})", 0, 0, ""},
      {R"({"integralInfo":"[1]"})", 0, 0, ""},
      {R"({"integralInfo":"{\"pathId\":7}"})", 0, 0, ""},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.json);
    EXPECT_EQ(p.rc, 0) << c.json;
    EXPECT_EQ(p.counted, c.counted) << c.json;
    EXPECT_EQ(p.auth.userId, c.user_id) << c.json;
    EXPECT_EQ(p.k12.pathId, c.path_id) << c.json;
  }
}

TEST(EnterJson, NotAnObjectIsAJsonError) {
  for (const char* json : {"[1,2]", "{", "", "\"text\"", "12"}) EXPECT_EQ(Parse(json).rc, 2) << json;
}

// What a broken or hostile controller may send never escapes as an
// exception: a JSON error (2), or a record without what could not be read;
// a good text after it is read as usual.
TEST(EnterJson, HostileTextsAreJsonErrorsOrReadSafely) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string deep_info = "{\"zudClassId\":\"c\",\"integralInfo\":\"" + std::string(5000, '[') + "\"}";
  // The text is handed on as a C string, so the NUL case uses the JSON escape, not a real zero
  // byte that would cut the text short. A broken integralInfo loses just its pathId: zudClassId
  // beside it still gives a count of 1.
  struct Case {
    const char* name;
    std::string json;
    int rc;
    int counted;
  } cases[] = {
      {"nested past the reader's limit", deep, 2, 0},
      {"nested integralInfo", deep_info, 0, 1},
      {"truncated", R"({"zudClassId":"c","zudAppToken":"t)", 2, 0},
      {"invalid UTF-8", "{\"zudClassId\":\"\xff\xfe\"}", 0, 1},
      {"NUL in a value", R"({"zudClassId":"c\u0000d","userName":"u"})", 0, 2},
      {"a number past double", R"({"zudUserId":1e999,"zudClassId":"c"})", 2, 0},
      {"oversized integer", R"({"reserver":123456789012345678901234567890,"zudClassId":"c"})", 0, 1},
      {"oversized user id text", R"({"zudUserId":"99999999999999999999999"})", 0, 1},
  };
  for (const Case& c : cases) {
    Parsed p;
    EXPECT_NO_THROW(p = Parse(c.json)) << c.name;
    EXPECT_EQ(p.rc, c.rc) << c.name;
    if (p.rc == 0) EXPECT_EQ(p.counted, c.counted) << c.name;
    // Parsed after every bad text, to show that a failure leaves nothing behind that spoils the
    // next call.
    Parsed good = Parse(R"({"zudClassId":"c","integralInfo":"{\"pathId\":\"7\"}"})");
    EXPECT_EQ(good.rc, 0) << c.name;
    EXPECT_EQ(good.k12.pathId, "7") << c.name;
  }
}

}  // namespace
