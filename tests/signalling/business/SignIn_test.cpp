// The sign-in manager and the sign-in, point, red-envelope and answer-point
// messages; the call-back and three-party schemas.
#include <gtest/gtest.h>

#include <functional>

#include "../businesspb/business_records.h"
#include "../businesspb/business_wire.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "business/BusinessEntries.h"
#include "business/BusinessRouting.h"
#include "business/SignInManager.h"
#include "business_fixture.h"
#include "call/CallBackAction.pb.h"
#include "call/ThreePartConf.pb.h"
#include "login/redenvelope.pb.h"
#include "signin/answerpoint.pb.h"
#include "signin/point.pb.h"
#include "signin/signin.pb.h"

namespace {

using namespace qortest::biz;
using vantor::SignInManager;

SignInManager* Mgr() { return SignInManager::GetInstance(); }

// The same eleven bytes decode as two message types because both keep the user identity in field 1
// and a number in field 2. 0A 07 opens a seven-byte identity: 08 07 is user 7, 10 09 is class 9
// and 22 01 73 is school "s" in field 4. The closing 10 05 is the value 5.
TEST(SignInSchema, GoldenBytes) {
  const std::string bytes("\x0A\x07\x08\x07\x10\x09\x22\x01\x73\x10\x05", 11);
  const auto point = Parsed<businesspb::SignInPointNotification>(bytes);
  EXPECT_EQ(7u, point.useridext().userid());
  EXPECT_EQ(9u, point.useridext().classid());
  EXPECT_EQ("s", point.useridext().schoolid());
  EXPECT_EQ(5, point.point());
  EXPECT_EQ(5, Parsed<businesspb::TotalPointResp>(bytes).totalpoint());
  // Without the three school bytes the identity shrinks to length 4, and both types must refuse
  // it, so the school is a required part of the identity.
  const std::string no_school("\x0A\x04\x08\x07\x10\x09\x10\x05", 8);
  EXPECT_FALSE(Decodes(businesspb::SignInPointNotification(), no_school));
  EXPECT_FALSE(Decodes(businesspb::TotalPointResp(), no_school));
  // Cutting the bytes to nine keeps the identity whole and drops 10 05, which shows that the total
  // itself is required.
  EXPECT_FALSE(Decodes(businesspb::TotalPointResp(), bytes.substr(0, 9)));
}

TEST(CallSchema, CallBackAndThreePartConference) {
  CallBackActionInner call;
  call.set_caller("a");
  call.set_called("b");
  // A field set to an empty string still counts as present and goes out as 1A 00. The explicit
  // length 8 in the check keeps that final zero byte, which a plain C string would lose. The
  // literal is split before "a" and "b" because both are hex digits and would be read into the
  // escape.
  call.set_callerdisplay("");
  EXPECT_EQ(std::string("\x0A\x01" "a" "\x12\x01" "b" "\x1A\x00", 8), Bare(call));
  call.clear_callerdisplay();
  // The largest unsigned 32-bit value takes five varint bytes, FF FF FF FF 0F, after tag 30 for
  // field 6. With two three-byte strings in front, that makes 12 bytes.
  call.set_maxcalltime(4294967295u);
  EXPECT_EQ(std::string("\x0A\x01" "a" "\x12\x01" "b" "\x30\xFF\xFF\xFF\xFF\x0F", 12), Bare(call));
  ThreePartConfInner conf;
  // Empty input parses, so this message has no required field, and presence has to be asked for
  // field by field.
  EXPECT_TRUE(conf.ParseFromString(""));
  EXPECT_FALSE(conf.has_callsid() || conf.has_member() || conf.has_disname());
  // Field 9 arrives ahead of field 1 here. The parser accepts either order, while serializing puts
  // the lower field number first, so the two halves come back swapped.
  ASSERT_TRUE(conf.ParseFromString(std::string("\x48\x01\x0A\x01X", 5)));
  EXPECT_EQ("X", conf.callsid());
  EXPECT_EQ(std::string("\x0A\x01X\x48\x01", 5), Bare(conf));
}

// The writers set the fields by name; the bytes follow the schema.
TEST(CallSchema, ServiceManagerRequestsOnTheWire) {
  LoggedInCore core("42");
  ASSERT_TRUE(core.loggedIn());
  uint32_t n = 0;
  // Two empty strings, "u" and 60 are passed along with the two names, yet the check below expects
  // just fields 1 and 2 on the wire. A change that starts to send another field fails here.
  ASSERT_EQ(0, makeCallBack(&n, "alice", "bob", "", "", "u", 60));
  auto sent = core.Sent(n, 56);
  ASSERT_TRUE(sent.has_value());
  // The frame's data starts with a varint length, which has to come off before the raw decoder can
  // read the fields. The prefix is one byte for short messages but may be longer, so its size is
  // taken from the parser.
  auto strip = [](const std::string& framed) {
    uint32_t length = 0;
    int prefix = 0;
    EXPECT_TRUE(vantor::ParseVarintLength(reinterpret_cast<const uint8_t*>(framed.data()),
                                          static_cast<int>(framed.size()), &length, &prefix));
    return framed.substr(static_cast<size_t>(prefix));
  };
  EXPECT_EQ("1: \"alice\"\n2: \"bob\"\n", DecodeRaw(strip(sent->protodata())));
  int32_t serial = 0;
  ASSERT_EQ(0, vantor::FlatLayerCore()->serviceManager()->AsynInviteJoinThreePartConf(&serial, "X", "carol", "Carol"));
  // The serial returned by the call is the client number of the frame. It separates this
  // invitation from other frames the server holds, and type 300 separates it from the call-back's
  // 56.
  sent = core.Sent(static_cast<uint32_t>(serial), 300);
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ("1: \"X\"\n2: \"carol\"\n3: \"Carol\"\n", DecodeRaw(strip(sent->protodata())));
}

// --- requests ---

class SignInRequests : public ::testing::Test {
 protected:
  // The server stays silent on type 54, so the requests can be inspected without replies reaching
  // the callbacks. The core is a member and has already logged in by the time this runs, so the
  // rule cannot disturb the login.
  void SetUp() override {
    qorpeer::AnswerRule silence;
    silence.kind = qorpeer::AnswerRule::Kind::kSilence;
    core_.server().SetRule(54, silence);
  }
  // Finds the type 54 frame by client number, unpacks wrapper and message, and checks the message
  // type on the way. If no frame comes, the test is marked failed and an empty message is
  // returned, with `raw` left as it was.
  template <typename T>
  T Body(int32_t n, uint32_t msg_type, std::string* raw = nullptr) {
    T m;
    comm::MsgDataInner wrapper;
    const auto sent = core_.Sent(static_cast<uint32_t>(n), 54);
    EXPECT_TRUE(sent.has_value());
    if (sent) {
      EXPECT_TRUE(BodyOf(*sent, &m, &wrapper));
      EXPECT_EQ(msg_type, wrapper.msgtype());
      // These are the bytes of the decoded message written again, without length prefixes. Fields
      // that are present but empty survive this, so a check can tell them from fields that were
      // left out.
      if (raw != nullptr) *raw = m.SerializeAsString();
    }
    return m;
  }
  LoggedInCore core_{"42"};
};

bool Contains(const std::string& bytes, const std::string& part) { return bytes.find(part) != std::string::npos; }

TEST_F(SignInRequests, Bodies) {
  ASSERT_TRUE(core_.loggedIn());
  int32_t n = 0;
  std::string raw;
  // Null texts must arrive as present, empty fields: 12 00 is field 2 with length 0.
  ASSERT_EQ(0, vantor::signInEntry(&n, 9, "s", "", nullptr, nullptr, nullptr));
  auto sign = Body<businesspb::SignInReq>(n, 1, &raw);
  EXPECT_TRUE(Contains(raw, std::string("\x12\x00", 2)));
  EXPECT_TRUE(sign.has_signintext1() && sign.has_signintext2());
  // With "a", null and "c" passed, `signintext2` is expected to be empty, so the "c" must not turn
  // up there.
  ASSERT_EQ(0, vantor::signInEntry(&n, 9, "s", "", "a", nullptr, "c"));
  EXPECT_EQ("", Body<businesspb::SignInReq>(n, 1).signintext2());

  ASSERT_EQ(0, vantor::classPointEntry(&n, 9, "s", "", "t"));
  const std::string first = Body<businesspb::ClassPointReq>(n, 4).uuid();
  // The arguments are the same as in the call before, so a differing uuid proves that a new one is
  // made for each request. Its 36 characters are the usual text form with hyphens.
  ASSERT_EQ(0, vantor::classPointEntry(&n, 9, "s", "", "t"));
  EXPECT_NE(first, Body<businesspb::ClassPointReq>(n, 4).uuid());
  EXPECT_EQ(36u, first.size());

  // The two null strings become empty fields 5 and 6, seen as 2A 00 32 00. The -1 is sign-extended
  // to 64 bits, as protobuf does for a negative int32, and so takes ten varint bytes after its
  // tag.
  ASSERT_EQ(0, vantor::grabRedEnvelopeEntry(&n, 9, "s", "", nullptr, nullptr, "c", "d", -1));
  Body<businesspb::GrabRedEnvelopeReq>(n, 7, &raw);
  EXPECT_TRUE(Contains(raw, std::string("\x2A\x00\x32\x00", 4)));
  EXPECT_TRUE(Contains(raw, std::string("\x10\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 11)));

  // One row of answer-point input and what it must become. `keepUuid` tells whether the given uuid
  // survives, `hasText2` whether the second text is sent at all, and `subject` is the name chosen
  // by `index`.
  struct Answer {
    const char* uuid;
    const char* text2;
    int32_t index;
    bool keepUuid;
    bool hasText2;
    const char* subject;
  };
  // The rows sit on both sides of a length limit. "ab" with two characters is treated like null,
  // so the uuid is replaced and the text left out, while "abc" with three is kept in both places.
  // Indexes 0, 1 and 2 each select their own subject name.
  for (const Answer& a : {Answer{"ab", "ab", 0, false, false, "h5courseware"},
                          Answer{"abc", "abc", 1, true, true, "h5courseware_stc"},
                          Answer{nullptr, nullptr, 2, false, false, "answercard"}}) {
    ASSERT_EQ(0, vantor::answerPointEntry(&n, 9, "s", "", "t1", 4294967295u, a.index, a.uuid, a.text2));
    const auto m = Body<businesspb::StudentAnswerPointReq>(n, 9, &raw);
    EXPECT_EQ(a.keepUuid, m.uuid() == "abc") << a.index;
    // A row that keeps its uuid compares 36 with itself, since "abc" is already checked above. The
    // length matters for the rows where a uuid is generated.
    EXPECT_EQ(36u, a.keepUuid ? 36u : m.uuid().size());
    EXPECT_EQ(a.hasText2, m.has_answerpointtext2());
    EXPECT_EQ(a.subject, m.subjecttype());
    EXPECT_EQ(4294967295, m.rightcount());
    // Five varint bytes show that the count 4294967295 travels as an unsigned value. Treated as -1
    // it would take ten.
    EXPECT_TRUE(Contains(raw, std::string("\x10\xFF\xFF\xFF\xFF\x0F", 6)));
  }
  // Index 3 is the first one past the known subjects, and it is refused with the same code as a
  // bad identity.
  EXPECT_EQ(171565, vantor::answerPointEntry(&n, 9, "s", "", "t1", 1, 3, nullptr, nullptr));

  ASSERT_EQ(0, vantor::clsRTPointEntry(&n, 9, "s", "", "t", "", 1, 2, 3));
  Body<businesspb::PointReq>(n, 10, &raw);
  // An empty string from the caller is sent too, as field 4 with length 0, and not dropped.
  EXPECT_TRUE(Contains(raw, std::string("\x22\x00", 2)));
  ASSERT_EQ(0, vantor::statisticRedEnvelopeEntry(&n, 9, "s", "", "t", -2));
  Body<businesspb::StatisticGrabRedEnvelopeReq>(n, 6, &raw);
  EXPECT_TRUE(Contains(raw, std::string("\x10\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 11)));
  ASSERT_EQ(0, vantor::distributeRedEnvelopeEntry(&n, 9, "s", "", "a", 1, "b", 2));
  EXPECT_EQ(2, Body<businesspb::GiveRedEnvelopeReq>(n, 5).givevalue2());
  ASSERT_EQ(0, vantor::totalPointEntry(&n, 9, "s", ""));
  // The returned message is not needed. The call still checks that the frame was sent, that it
  // decodes and that it has type 8.
  Body<businesspb::TotalPointReq>(n, 8);

  // Refusals: identity and null out-ints at every entry.
  EXPECT_EQ(171565, vantor::totalPointEntry(&n, static_cast<uint64_t>(-1), "s", ""));
  EXPECT_EQ(171565, vantor::totalPointEntry(&n, 9, "", ""));
  // The user id is shared by the entries, so -1 makes even a well-formed request fail. It must go
  // back to 42 before the null checks, or those would be refused for the identity and prove
  // nothing about the null pointer.
  vantor::SetBusinessUserId(-1);
  EXPECT_EQ(171565, vantor::classPointEntry(&n, 9, "s", "", "t"));
  vantor::SetBusinessUserId(42);
  // Apart from the null serial pointer the identity in these calls is valid, which leaves the
  // pointer as the reason for the refusal.
  const std::function<int32_t()> nulls[] = {
      [] { return vantor::classPointEntry(nullptr, 9, "s", "", "t"); },
      [] { return vantor::distributeRedEnvelopeEntry(nullptr, 9, "s", "", "a", 1, "b", 2); },
      [] { return vantor::statisticRedEnvelopeEntry(nullptr, 9, "s", "", "t", 1); },
      [] { return vantor::totalPointEntry(nullptr, 9, "s", ""); },
      [] { return vantor::grabRedEnvelopeEntry(nullptr, 9, "s", "", "", "", "c", "d", 1); },
      [] { return vantor::answerPointEntry(nullptr, 9, "s", "", "t", 1, 0, "", ""); },
      [] { return vantor::clsRTPointEntry(nullptr, 9, "s", "", "t", "", 1, 2, 3); },
      [] { return vantor::signInEntry(nullptr, 9, "s", "", "", "", ""); },
  };
  for (const auto& call : nulls) EXPECT_EQ(171565, call());
}

// --- replies and notifications ---

struct Case {
  const char* name;
  // Kept as a function so that the message is delivered inside the loop, after the recorder has
  // been cleared, and not while the table is being built.
  std::function<int32_t()> call;
  // What the manager returns to its caller. It can differ from `code`, which the callback gets: a
  // class point reply with status 500 returns 171567 but reports 500.
  int32_t result;
  // The callback expected to run, or null when none may run.
  const char* slot;
  int32_t code;
  bool json;
};

// The payload is captured by value, so the pointer passed on stays valid whenever the function is
// called. An empty payload is delivered as a null pointer with size 0.
std::function<int32_t()> Resp(int32_t n, const std::string& payload, int32_t status) {
  return [=] {
    return Mgr()->ReceiveMessageResp(n, payload.empty() ? nullptr : payload.data(),
                                     static_cast<int32_t>(payload.size()), status);
  };
}
std::function<int32_t()> Ntf(const std::string& payload, int32_t code) {
  return [=] {
    return Mgr()->ReceiveMessageNtf(payload.empty() ? nullptr : payload.data(), static_cast<int32_t>(payload.size()),
                                    code);
  };
}

// Runs one delivery and gives back its text. The placeholder stands for a wrong number of
// callbacks as well as for a single callback without text.
std::string JsonOf(const std::function<int32_t()>& call) {
  Recorder::Get().Clear();
  call();
  const auto calls = Recorder::Get().Calls();
  return calls.size() == 1 && calls[0].json ? *calls[0].json : std::string("<none>");
}

// Feeds payloads straight into the manager, with no connection. The results are read directly
// after each call, so the callbacks have to run before the receive function returns.
TEST(SignInReceive, Table) {
  InstallRecordingTables();
  businesspb::ClassPointResp point;
  *point.mutable_useridext() = *vantor::MakeUserIdExtClass(7, 9, "cc", "s");
  point.set_totalpoint(10);
  point.set_studentcount(3);
  point.set_uuid("p");
  point.set_errcode(0);
  // A copy that lacks just the error code. It must be refused as undecodable, with 171132, and the
  // callback must still hear of it, without text.
  businesspb::ClassPointResp no_err = point;
  no_err.clear_errcode();
  businesspb::StatisticGrabRedEnvelopeResp stats;
  *stats.mutable_useridext() = Uid();
  stats.set_envelopeid(1);
  stats.set_uuid("u");
  stats.set_totalpoint(1);
  stats.set_receivepoint(1);
  stats.set_totalenvelopenum(1);
  stats.set_receiveenvelopenum(1);
  businesspb::SignInNotification list;
  for (int i = 0; i < 2; ++i) {
    auto* e = list.add_infos();
    *e->mutable_useridext() = Uid(7 + i);
    e->set_point(1);
    e->set_continuouspoint(2);
    e->set_checkintimes(3);
    e->set_totalpoint(4);
  }
  businesspb::SignInNotification bad_list = list;
  // The first entry stays complete. One incomplete entry is enough to refuse the whole list, so no
  // partial list reaches the callback.
  bad_list.mutable_infos(1)->clear_totalpoint();
  businesspb::SignInRespNotificationInfo result;
  *result.mutable_useridext() = Uid();
  result.set_message("ok");
  result.set_point(1);
  result.set_continuouspoint(2);
  result.set_totalpoint(3);
  result.set_checkintimes(4);
  result.set_signinontime(-1);
  result.set_repeatsignin(0);
  // Similar failures are handled differently by type. Status 500 returns 0 for sign-in and total
  // point but 171567 for class point. A reply without data goes to the common callback, while a
  // notification without data calls nobody. The bytes 02 08 announce a length of 2 with one byte
  // following, so the message cannot be decoded.
  const std::vector<Case> cases = {
      {"sign-in 500", Resp(3, WrappedRaw(1, ""), 500), 0, "onSignInRsp", 500, false},
      {"class point", Resp(3, Wrapped(4, point), 200), 0, "onClassPointRsp", 200, true},
      {"class point without errCode", Resp(3, Wrapped(4, no_err), 200), 171132, "onClassPointRsp", 171132, false},
      {"class point 500", Resp(3, WrappedRaw(4, ""), 500), 171567, "onClassPointRsp", 500, false},
      {"total point 500", Resp(3, WrappedRaw(8, ""), 500), 0, "onTotalPointRsp", 500, false},
      {"total point undecodable", Resp(3, WrappedRaw(8, "\x02\x08"), 200), 171132, "onTotalPointRsp", 171132, false},
      {"bad serial", Resp(-1, WrappedRaw(1, ""), 200), 171566, nullptr, 0, false},
      {"no data", Resp(3, "", 200), 171567, "onCommonRsp", 171567, false},
      {"msgType 11", Resp(3, WrappedRaw(11, ""), 200), 171568, nullptr, 0, false},
      {"sign-in list", Ntf(Wrapped(1, list), 200), 0, "onSignInNtf", 200, true},
      {"sign-in list with a bad entry", Ntf(Wrapped(1, bad_list), 200), 171132, "onSignInNtf", 171132, false},
      {"envelope 404", Ntf(WrappedRaw(7, ""), 404), 171567, "onRedEnvelopeNtf", 404, false},
      {"point undecodable", Ntf(WrappedRaw(2, "\x02\x08"), 200), 171132, "onSignInPointNtf", 171132, false},
      {"result", Ntf(Wrapped(3, result), 200), 0, "onSignInRspNtf", 200, true},
      {"ntf no data", Ntf("", 200), 171567, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    Recorder::Get().Clear();
    EXPECT_EQ(c.result, c.call()) << c.name;
    const auto calls = Recorder::Get().Calls();
    if (c.slot == nullptr) {
      EXPECT_TRUE(calls.empty()) << c.name;
      continue;
    }
    // Stops the test unless exactly one callback ran, since the checks below read the first entry.
    ASSERT_EQ(1u, calls.size()) << c.name;
    EXPECT_EQ(c.slot, calls[0].slot) << c.name;
    EXPECT_EQ(c.code, calls[0].code) << c.name;
    EXPECT_EQ(c.json, calls[0].json.has_value()) << c.name;
  }
  EXPECT_EQ(
      "{\n\t\"userIdExtClass\":\t{\n\t\t\"userId\":\t7,\n\t\t\"classId\":\t9,\n\t\t\"classCode\":\t\"cc\",\n"
      "\t\t\"schoolId\":\t\"s\"\n\t},\n\t\"totalPoint\":\t10,\n\t\"studentCount\":\t3,\n\t\"errCode\":\t0,\n"
      "\t\"uuId\":\t\"p\"\n}",
      JsonOf(Resp(3, Wrapped(4, point), 200)));
  // With no entries the "Msg" key is absent from the text. Once an entry is added below, it
  // appears as an array.
  EXPECT_EQ(std::string::npos, JsonOf(Resp(3, Wrapped(6, stats), 200)).find("Msg"));
  *stats.add_msg()->mutable_useridext() = Uid();
  stats.mutable_msg(0)->set_point(5);
  stats.mutable_msg(0)->set_duration(6);
  EXPECT_NE(std::string::npos, JsonOf(Resp(3, Wrapped(6, stats), 200))
                                   .find("\"Msg\":\t[{\n\t\t\t\"userIdExtClass\":\t{\n\t\t\t\t\"userId\":\t7,\n\t\t\t\t"
                                         "\"classId\":\t9,\n\t\t\t\t\"schoolId\":\t\"s\"\n\t\t\t},\n\t\t\t\"Point\":\t5,"
                                         "\n\t\t\t\"Duration\":\t6\n\t\t}]"));
  const std::string signed_in = JsonOf(Ntf(Wrapped(1, list), 200));
  // The sign-in list is a bare array at the top level, not an object that holds one.
  EXPECT_EQ(0u, signed_in.find("[{"));
  EXPECT_NE(std::string::npos, signed_in.find("}, {"));
  EXPECT_NE(std::string::npos, JsonOf(Ntf(Wrapped(3, result), 200)).find("\"signInOnTime\":\t-1,"));
}

// Of the three points answers reported in place, the answer and the test
// point write their text to the trace; the total point does not.
TEST(SignInReceive, OnlyTheAnswerAndTestPointsTraceTheirText) {
  InstallRecordingTables();
  const int level = GetTraceLogLevel();
  // Debug level, an open log and the capture callback are all set before the first delivery. They
  // are process-wide, so the old level is saved above and the settings are undone at the end.
  SetTraceLogLevel(vantor::kTraceDebug);
  OpenTraceLog();
  SetTraceLogCallback(&qortest::TraceLines::Capture);
  businesspb::TotalPointResp total;
  *total.mutable_useridext() = Uid();
  total.set_totalpoint(5);
  businesspb::StudentAnswerPointResp answer;
  *answer.mutable_useridext() = Uid();
  answer.set_point(1);
  answer.set_uuid("u");
  answer.set_errcode(0);
  answer.set_totalpoint(3);
  answer.set_subjecttype("s");
  businesspb::PointResp test_point;
  *test_point.mutable_useridextclass() = Uid();
  test_point.set_point(2);
  test_point.set_totalpoint(4);
  const struct {
    const char* name;
    std::string payload;
    bool traced;
  } rows[] = {
      {"total point", Wrapped(8, total), false},
      {"answer point", Wrapped(9, answer), true},
      {"test point", Wrapped(10, test_point), true},
  };
  for (const auto& row : rows) {
    // Drops lines left from the setup or the row before, so that the count belongs to this row
    // alone.
    qortest::TraceLines::Take();
    Recorder::Get().Clear();
    EXPECT_EQ(0, Resp(3, row.payload, 200)()) << row.name;
    ASSERT_EQ(1u, Recorder::Get().Calls().size()) << row.name;
    ASSERT_TRUE(Recorder::Get().Calls()[0].json.has_value()) << row.name;
    int texts = 0;
    for (const std::string& line : qortest::TraceLines::TakeOwn()) {
      if (line.find("strMessage:{") != std::string::npos) ++texts;
    }
    EXPECT_EQ(row.traced ? 1 : 0, texts) << row.name;
  }
  SetTraceLogCallback(nullptr);
  CloseTraceLog();
  SetTraceLogLevel(level);
}

TEST(SignInOverTheConnection, SignInThenResultNotice) {
  // The recorder outlives each test. A leftover call of the same slot would satisfy the waits
  // below before the server has sent anything.
  Recorder::Get().Clear();
  InstallRecordingTables();
  LoggedInCore core("42");
  ASSERT_TRUE(core.loggedIn());
  qorpeer::AnswerRule ok;
  ok.payload = WrappedRaw(1, "");
  // The rule has to be in place before the request goes out, because the server answers by the
  // rule it holds for type 54.
  core.server().SetRule(54, ok);
  int32_t n = 0;
  ASSERT_EQ(0, vantor::signInEntry(&n, 9, "s", "", "a", "b", "c"));
  // Here the reply comes back over a real connection, so the test waits for it instead of reading
  // the recorder at once.
  const auto answer = Recorder::Get().WaitFor("onSignInRsp");
  ASSERT_TRUE(answer.has_value());
  // The callback must carry the number handed out by the entry, which is how a caller matches a
  // reply to its request.
  EXPECT_EQ(n, answer->clientno);
  businesspb::SignInRespNotificationInfo result;
  *result.mutable_useridext() = Uid(42);
  result.set_message("on time");
  result.set_point(1);
  result.set_continuouspoint(2);
  result.set_totalpoint(3);
  result.set_checkintimes(4);
  result.set_signinontime(1);
  result.set_repeatsignin(0);
  MsgLiteInner push;
  // Requests and their replies use type 54, and notices pushed by the server use 55. The wrapper's
  // message type 3 then selects the result callback.
  push.set_prototype(55);
  push.set_protoerrorcode(200);
  push.set_protodata(Wrapped(3, result));
  ASSERT_EQ(1, core.server().Push(push));
  const auto notice = Recorder::Get().WaitFor("onSignInRspNtf");
  ASSERT_TRUE(notice.has_value() && notice->json.has_value());
  EXPECT_EQ(
      "{\n\t\"userIdExtClass\":\t{\n\t\t\"userId\":\t42,\n\t\t\"classId\":\t9,\n\t\t\"schoolId\":\t\"s\"\n\t},\n"
      "\t\"message\":\t\"on time\",\n\t\"point\":\t1,\n\t\"continuousPoint\":\t2,\n\t\"totalPoint\":\t3,\n"
      "\t\"checkinTimes\":\t4,\n\t\"signInOnTime\":\t1,\n\t\"repeatSignIn\":\t0\n}",
      *notice->json);
}

}  // namespace
