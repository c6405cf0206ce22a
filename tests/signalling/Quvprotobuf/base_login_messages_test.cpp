#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "Quvprotobuf/MessageFraming.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "decode_raw.h"
#include "hex.h"
#include "lite_conventions.pb.h"
#include "login/GetUserState.pb.h"
#include "login/GetUserStateResp.pb.h"
#include "login/Logout.pb.h"
#include "login/SetUserState.pb.h"
#include "login/UserAuth.pb.h"
#include "login/UserAuthResp.pb.h"
#include "Quvprotobuf/login/UserStateAnswer.h"

using qortest::Hex;
using qortest::Unhex;
using vantor::proto::DecodeBare;
using vantor::proto::DecodeDelimited;
using vantor::proto::DecodeStatus;
using vantor::proto::EncodeDelimited;

namespace {

std::string Bare(const google::protobuf::MessageLite& m) { return m.SerializePartialAsString(); }

MsgLiteInner Envelope(uint32_t type) {
  MsgLiteInner e;
  e.set_prototype(type);
  return e;
}

TEST(BaseLoginMessages, EncodesToGoldenBytes) {
  MsgLiteInner answer = Envelope(20);
  answer.set_protoclientno(1);
  answer.set_protoerrorcode(100);
  auth::LogoutInner logout;
  logout.set_imei("");
  SetUserStateInner substate;
  substate.set_substate(0);
  SetUserStateInner cleared = substate;
  cleared.Clear();
  GetUserStateInner members;
  members.add_members("b");
  members.add_members("a");
  members.add_members("b");
  auth::UserAuthInner default_auth;

  const struct {
    const char* name;
    const google::protobuf::MessageLite& msg;
    const char* hex;
  } cases[] = {
      {"envelope with only protoType", Envelope(20), "08 14"},
      {"envelope answer", answer, "08 14 18 01 30 64"},
      {"logout with empty imei", logout, "0A 00"},
      {"sub-state 0", substate, "08 00"},
      {"sub-state cleared", cleared, ""},
      {"members keep order and duplicates", members, "0A 01 62 0A 01 61 0A 01 62"},
      {"empty user-state query", GetUserStateInner(), ""},
      {"login default authType is not written", default_auth, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(Bare(c.msg)), c.hex) << c.name;
}

std::vector<std::string> g_decoderLines;
void KeepDecoderLine(vantor::proto::DecoderLevel level, const char* text) {
  g_decoderLines.emplace_back(std::string(level == vantor::proto::DecoderLevel::kError ? "error " : "warning ") + text);
}
std::vector<std::string> g_traceLines;
void KeepTraceLine(const char* line) { g_traceLines.emplace_back(line); }

// The runtime logs a message missing required fields as an error: in its
// own form on standard error before the trace log opens, at the error level
// of the trace log once it is open.
TEST(BaseLoginMessages, AMissingRequiredFieldIsLoggedAsAnError) {
  const std::string missing = "Can't parse message of type \"MsgLiteInner\" because it is missing required fields";
  vantor::proto::SetWarningSink(nullptr);
  MsgLiteInner e;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(DecodeBare(Unhex("18 01").data(), 2, &e));
  const std::string before = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(0u, before.find("[libprotobuf ERROR] " + missing)) << before;

  g_traceLines.clear();
  const int level = GetTraceLogLevel();
  SetTraceLogLevel(vantor::kTraceDebug);
  SetTraceLogCallback(&KeepTraceLine);
  OpenTraceLog();
  MsgLiteInner f;
  EXPECT_FALSE(DecodeBare(Unhex("18 01").data(), 2, &f));
  CloseTraceLog();
  SetTraceLogCallback(nullptr);
  SetTraceLogLevel(level);
  vantor::proto::SetWarningSink(nullptr);
  size_t errors = 0;
  for (const std::string& line : g_traceLines) {
    if (line.find(missing) != std::string::npos) {
      ++errors;
      EXPECT_NE(std::string::npos, line.find(",ERR> " + missing)) << line;
    }
  }
  EXPECT_EQ(1u, errors);
}

TEST(BaseLoginMessages, ParseRulesOfTheLiteRuntime) {
  // A decode that fails only on a missing required field says so, naming
  // the message type, as the runtime's own parse does.
  g_decoderLines.clear();
  vantor::proto::SetWarningSink(&KeepDecoderLine);
  MsgLiteInner e;
  EXPECT_FALSE(DecodeBare(Unhex("18 01 30 64").data(), 4, &e)) << "protoType is required";
  EXPECT_EQ(DecodeStatus::kMalformed, DecodeDelimited(Unhex("04 18 01 30 64"), &e));
  vantor::proto::SetWarningSink(nullptr);
  ASSERT_EQ(2u, g_decoderLines.size());
  for (const std::string& line : g_decoderLines) {
    EXPECT_EQ(0u, line.find("error Can't parse message of type \"MsgLiteInner\" because it is missing required fields"))
        << line;
  }

  MsgLiteInner answer;
  ASSERT_TRUE(DecodeBare(Unhex("08 14 18 00").data(), 4, &answer));
  EXPECT_TRUE(answer.has_protoclientno()) << "field 3 present with 0 is an answer";
  MsgLiteInner notice;
  ASSERT_TRUE(DecodeBare(Unhex("08 14").data(), 2, &notice));
  EXPECT_FALSE(notice.has_protoclientno());
  EXPECT_FALSE(notice.has_protoerrorcode());

  MsgLiteInner twice;
  ASSERT_TRUE(DecodeBare(Unhex("08 14 08 15").data(), 4, &twice));
  EXPECT_EQ(twice.prototype(), 21u) << "last value of a singular field wins";

  comm::MsgDataInner unpacked, packed;
  const std::string u = Unhex("20 01 20 02 20 03"), p = Unhex("22 03 01 02 03");
  ASSERT_TRUE(DecodeBare(u.data(), u.size(), &unpacked));
  ASSERT_TRUE(DecodeBare(p.data(), p.size(), &packed));
  ASSERT_EQ(packed.spare4_size(), 3);
  EXPECT_EQ(Bare(packed), Bare(unpacked)) << "packed input is read alike and written unpacked";

  // Unknown numbers (14, 20) and a known number with the wrong wire type (12 as
  // a string) are kept in wire order and written after the known fields.
  const std::string with_unknown = Unhex("08 14 70 07 62 01 78 A2 01 02 68 69 6A 01 78");
  MsgLiteInner kept;
  ASSERT_TRUE(DecodeBare(with_unknown.data(), with_unknown.size(), &kept));
  EXPECT_EQ(kept.traceid(), "x");
  EXPECT_FALSE(kept.has_timestamp());
  EXPECT_EQ(Hex(Bare(kept)), "08 14 6A 01 78 70 07 62 01 78 A2 01 02 68 69");

  // An enum value outside the declared set becomes an unknown field and is re-emitted.
  qortest::WithEnum with_enum;
  const std::string enum_bytes = Unhex("08 09 10 05");
  ASSERT_TRUE(DecodeBare(enum_bytes.data(), enum_bytes.size(), &with_enum));
  EXPECT_FALSE(with_enum.has_kind());
  EXPECT_EQ(with_enum.after(), 5u);
  EXPECT_EQ(Hex(Bare(with_enum)), "10 05 08 09");
}

TEST(BaseLoginMessages, LoginRequestDefaultsToCompleteAuthentication) {
  auth::UserAuthInner auth;
  ASSERT_TRUE(DecodeBare(Unhex("12 01 61").data(), 3, &auth));
  EXPECT_FALSE(auth.has_authtype());
  EXPECT_EQ(auth.authtype(), 1u);
  auth.set_authtype(3);
  auth.Clear();
  EXPECT_EQ(auth.authtype(), 1u);
  EXPECT_EQ(auth.appid(), "");
}

TEST(BaseLoginMessages, ClassBusinessRequestNestsThreePrefixes) {
  GetUserStateInner business;
  business.add_members("12345");
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(1);
  wrapper.set_data(EncodeDelimited(business));
  wrapper.set_userclassid(-7);
  wrapper.set_mainclassid(9);
  wrapper.set_productcode(3);
  MsgLiteInner envelope = Envelope(24);
  envelope.set_protodata(EncodeDelimited(wrapper));
  envelope.set_protoclientno(42);
  envelope.set_protorouter("9");
  envelope.set_traceid(vantor::proto::NewTraceId());
  const std::string frame = EncodeDelimited(envelope);

  // frame length, then the envelope whose field 2 holds the wrapper's length first.
  ASSERT_EQ(static_cast<size_t>(static_cast<uint8_t>(frame[0])), frame.size() - 1);
  EXPECT_EQ(Hex(frame.substr(1, 3)), "08 18 12");
  EXPECT_EQ(static_cast<uint8_t>(envelope.protodata()[0]), envelope.protodata().size() - 1);
  EXPECT_EQ(static_cast<uint8_t>(wrapper.data()[0]), wrapper.data().size() - 1);

  MsgLiteInner envelope_back;
  comm::MsgDataInner wrapper_back;
  GetUserStateInner business_back;
  ASSERT_EQ(DecodeDelimited(frame, &envelope_back), DecodeStatus::kOk);
  ASSERT_EQ(DecodeDelimited(envelope_back.protodata(), &wrapper_back), DecodeStatus::kOk);
  ASSERT_EQ(DecodeDelimited(wrapper_back.data(), &business_back), DecodeStatus::kOk);
  EXPECT_EQ(business_back.members(0), "12345");
  EXPECT_EQ(wrapper_back.userclassid(), -7);
  EXPECT_EQ(envelope_back.traceid(), envelope.traceid());
}

TEST(BaseLoginMessages, DelimitedDecodeCases) {
  const struct {
    const char* name;
    std::string bytes;
    DecodeStatus want;
  } cases[] = {
      {"trailing bytes ignored", Unhex("02 08 14 FF FF"), DecodeStatus::kOk},
      {"announces more than follows, inside a field", Unhex("06 08 14 0A 05 61"), DecodeStatus::kMalformed},
      {"announces more than follows, between fields", Unhex("05 08 14"), DecodeStatus::kLengthMismatch},
      {"zero-length body lacks protoType", Unhex("00"), DecodeStatus::kMalformed},
      {"no varint", Unhex("FF FF"), DecodeStatus::kNoLength},
      {"empty", std::string(), DecodeStatus::kNoLength},
      {"65 MiB announced", Unhex("80 80 80 21 08 14"), DecodeStatus::kTooLarge},
      {"length past 2^32 does not wrap to 2", Unhex("82 80 80 80 10 08 14"), DecodeStatus::kTooLarge},
  };
  for (const auto& c : cases) {
    MsgLiteInner e;
    EXPECT_EQ(DecodeDelimited(c.bytes, &e), c.want) << c.name;
  }
}

// "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X": the third group is lower case.
bool IsTraceIdShape(const std::string& id) {
  static const char kShape[] = "UUUUUUUU-UUUU-llll-UUUU-UUUUUUUUUUUU";
  if (id.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool digit = c >= '0' && c <= '9';
    switch (kShape[i]) {
      case '-': if (c != '-') return false; break;
      case 'U': if (!digit && !(c >= 'A' && c <= 'F')) return false; break;
      case 'l': if (!digit && !(c >= 'a' && c <= 'f')) return false; break;
    }
  }
  return true;
}

TEST(BaseLoginMessages, TraceIdsAreFreshGuids) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = vantor::proto::NewTraceId();
    EXPECT_TRUE(IsTraceIdShape(id)) << id;
    seen.insert(id);
  }
  EXPECT_FALSE(IsTraceIdShape("6B29FC40-CA47-10AB-B31D-00DD010662DA")) << "upper-case third group";
  EXPECT_EQ(seen.size(), 100u);
}

TEST(BaseLoginMessages, UserStateAnswerFallsBackToOneUser) {
  auto delimited = [](const std::string& hex) {
    const std::string body = Unhex(hex);
    return std::string(1, static_cast<char>(body.size())) + body;
  };
  GetMultiUserStateRespInner out;

  ASSERT_TRUE(vantor::proto::ReadUserStateAnswer(delimited("0A 03 61 62 63 10 01 18 02 20 03 28 04"), &out));
  ASSERT_EQ(out.users_size(), 1);
  EXPECT_EQ(out.users(0).useracc(), "abc");
  EXPECT_EQ(out.users(0).substate(), 4u);

  // "0000" is itself a valid encoding (two varint fields 6): one user, no known field.
  ASSERT_TRUE(vantor::proto::ReadUserStateAnswer(delimited("0A 04 30 30 30 30"), &out));
  ASSERT_EQ(out.users_size(), 1);
  EXPECT_FALSE(out.users(0).has_useracc());

  ASSERT_TRUE(vantor::proto::ReadUserStateAnswer(delimited("0A 03 0A 01 61 0A 03 0A 01 62"), &out));
  ASSERT_EQ(out.users_size(), 2);
  EXPECT_EQ(out.users(1).useracc(), "b");

  ASSERT_TRUE(vantor::proto::ReadUserStateAnswer(delimited("30 01"), &out));
  EXPECT_EQ(out.users_size(), 0) << "only fields of other numbers";

  EXPECT_FALSE(vantor::proto::ReadUserStateAnswer(delimited("0A 05 61"), &out));
}

TEST(BaseLoginMessages, Unsigned64BitValuesRoundTrip) {
  for (uint64_t v : {uint64_t{1} << 63, (uint64_t{1} << 63) + 1, ~uint64_t{0}}) {
    MsgLiteInner e = Envelope(20);
    e.set_timestamp(v);
    auth::UserAuthRespInner resp;
    resp.set_version(v);
    resp.set_pversion(v);
    resp.set_historyver(v);
    resp.set_timestamp(v);
    comm::MsgDataInner wrapper;
    wrapper.set_version(v);

    MsgLiteInner e2;
    auth::UserAuthRespInner resp2;
    comm::MsgDataInner wrapper2;
    ASSERT_EQ(DecodeDelimited(EncodeDelimited(e), &e2), DecodeStatus::kOk);
    ASSERT_EQ(DecodeDelimited(EncodeDelimited(resp), &resp2), DecodeStatus::kOk);
    ASSERT_EQ(DecodeDelimited(EncodeDelimited(wrapper), &wrapper2), DecodeStatus::kOk);
    EXPECT_EQ(e2.timestamp(), v);
    EXPECT_EQ(resp2.version(), v);
    EXPECT_EQ(resp2.pversion(), v);
    EXPECT_EQ(resp2.historyver(), v);
    EXPECT_EQ(resp2.timestamp(), v);
    EXPECT_EQ(wrapper2.version(), v);
  }
}

TEST(BaseLoginMessages, AbsentPoliciesReadAsDefaultInstances) {
  auth::UserAuthRespInner resp;
  EXPECT_FALSE(resp.has_transferpolicy());
  EXPECT_EQ(&resp.transferpolicy(), &auth::TransferPolicy::default_instance());
  EXPECT_EQ(&resp.mediadatauploadpolicy(), &auth::MediaDataUploadPolicy::default_instance());
  EXPECT_EQ(resp.GetTypeName(), "auth.UserAuthRespInner");
  EXPECT_EQ(MsgLiteInner().GetTypeName(), "MsgLiteInner");
  EXPECT_EQ(GetMultiUserStateRespInner().GetTypeName(), "GetMultiUserStateRespInner");
}

TEST(BaseLoginMessages, IndependentDecoderAgrees) {
  MsgLiteInner e = Envelope(20);
  e.set_protoclientno(7);
  e.set_protoerrorcode(200);
  e.set_timestamp(uint64_t{1} << 63);
  EXPECT_EQ(qortest::DecodeRaw(Bare(e)), "1: 20\n3: 7\n6: 200\n12: 9223372036854775808\n");

  auth::UserAuthRespInner resp;
  resp.set_authstate(2);
  resp.set_linkid("tok");
  auto* addr = resp.mutable_transferpolicy()->add_serveraddr();
  addr->set_ip("localhost");
  addr->set_port(8000);
  EXPECT_EQ(qortest::DecodeRaw(Bare(resp)), "1: 2\n6 {\n  1 {\n    1: \"localhost\"\n    2: 8000\n  }\n}\n11: \"tok\"\n");

  auth::UserAuthInner auth;
  auth.set_authtype(2);
  auth.set_userid(-5);
  EXPECT_EQ(qortest::DecodeRaw(Bare(auth)), "1: 2\n15: 18446744073709551611\n");
}

}  // namespace
