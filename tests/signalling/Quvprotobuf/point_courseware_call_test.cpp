/*
 * Builds call, point and courseware messages, checks the exact bytes they encode to, and checks
 * which of them the decoder accepts. Small builders such as Event, PointAnswer and TransformDone
 * give complete messages, and the rejection cases leave out or clear a part. ExpectCodes runs such
 * rows by framing each message and decoding it into a fresh object of the same type. Frame goes
 * through TProtobufCoder, while FrameOf wraps hand-written bytes that the message classes would
 * not produce. Further tests cover unknown fields, nesting in envelopes and a second decoder's
 * reading of the same bytes.
 */
#include <google/protobuf/io/coded_stream.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../businesspb/business_records.h"
#include "../businesspb/business_wire.h"
#include "ProtobufCoder.h"
#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "call/CallEventData.pb.h"
#include "courseware/courseware.pb.h"
#include "hex.h"
#include "signin/point.pb.h"

using google::protobuf::MessageLite;
using qortest::Hex;
using qortest::Unhex;
using qortest::biz::Courseware;
using qortest::biz::Drive;
using qortest::biz::Edit;
using qortest::biz::File;
using qortest::biz::Uid;
using vantor::TProtobufCoder;
namespace bp = businesspb;

namespace {

constexpr int kOk = 0;
constexpr int kMalformed = vantor::ERR_CODER_MALFORMED;

// What the SDK's encoder puts on the wire: no required-field check.
std::string Body(const MessageLite& m) { return m.SerializePartialAsString(); }

// The bytes are copied out while the coder still exists. A failed encode is recorded without
// stopping, since a function that returns a value cannot use ASSERT.
std::string Frame(const MessageLite& m) {
  TProtobufCoder coder;
  EXPECT_EQ(coder.EncodeMessage(&m), 0);
  return std::string(coder.data(), coder.size());
}

// A frame around bytes that no message of ours would write.
std::string FrameOf(const std::string& body) {
  // A 32-bit varint takes at most five bytes, so ten is ample. The writer returns the position
  // after its last byte, and the difference from the start is the prefix length: a body of 7 bytes
  // gets the single byte 07.
  uint8_t prefix[10];
  const uint8_t* end =
      google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(static_cast<uint32_t>(body.size()), prefix);
  return std::string(reinterpret_cast<const char*>(prefix), end - prefix) + body;
}

int Decode(MessageLite* m, const std::string& frame) {
  return TProtobufCoder::DecodeMessage(m, frame.data(), static_cast<int>(frame.size()));
}

// The result of decoding m's frame into a fresh message of its type.
int DecodeFrameOf(const MessageLite& m) {
  // New gives an empty message of the same runtime type, though just the MessageLite base is known
  // here, and the caller owns it. Starting empty matters: leftovers in a reused object could stand
  // in for a missing required field.
  std::unique_ptr<MessageLite> fresh(m.New());
  return Decode(fresh.get(), Frame(m));
}

template <typename T>
T Decoded(const std::string& frame) {
  T m;
  EXPECT_EQ(Decode(&m, frame), kOk) << m.GetTypeName();
  return m;
}

// One row of a decode table. The pointer lets messages of different types share a vector, and it
// is shared rather than unique because a vector filled from a braced list copies its elements.
struct Case {
  std::string what;
  std::shared_ptr<const MessageLite> message;
  int code;
};

template <typename T>
Case Row(std::string what, const T& m, int code) {
  return {std::move(what), std::make_shared<T>(m), code};
}

void ExpectCodes(const std::vector<Case>& rows) {
  for (const auto& c : rows) EXPECT_EQ(DecodeFrameOf(*c.message), c.code) << c.what;
}

// ---- call events ----

CallEventDataInner Event(uint32_t code = 1, const std::string& id = "c1") {
  CallEventDataInner m;
  m.set_callevent(code);
  m.set_callid(id);
  return m;
}

OwnerCreatorInner Owner() {
  OwnerCreatorInner m;
  m.set_sessionid(1);
  m.set_sessionversion(2);
  m.set_address("127.0.0.1");
  return m;
}

MediaDesNameAddrInner MediaLine(const std::string& media, const std::string& port,
                                std::initializer_list<const char*> formats) {
  // An empty list of formats is allowed: the field is repeated and so never counts as missing.
  // Each format given becomes a nested message with its one required text.
  MediaDesNameAddrInner m;
  m.set_media(media);
  m.set_port(port);
  m.set_transport("RTP/AVP");
  for (const char* f : formats) m.add_formats()->set_format(f);
  return m;
}

ConnInfoInner Connection(const std::string& address) {
  ConnInfoInner m;
  m.set_nettype("IN");
  m.set_addrtype("IP4");
  m.set_address(address);
  return m;
}

MediaAttrInner RtpMap(int32_t payload, const std::string& encoding, uint32_t rate) {
  MediaAttrInner m;
  m.set_name("rtpmap");
  m.set_payloadtype(payload);
  m.set_encodingname(encoding);
  m.set_clockrate(rate);
  return m;
}

MediaAttrInner Attribute(const std::string& name, const std::string* value = nullptr) {
  MediaAttrInner m;
  m.set_name(name);
  if (value) m.set_value(*value);
  return m;
}

// The smallest description a receiver accepts: an origin and an audio line.
SessionDesProtocolInner AudioOnly() {
  SessionDesProtocolInner m;
  *m.mutable_owner() = Owner();
  *m.mutable_audiomedia() = MediaLine("audio", "5004", {"0"});
  return m;
}

SDPVideoChanDataInner VideoChannel(const std::string& port, const char* format) {
  // The format text is also converted to the payload number of the rtpmap attribute, so "96" gives
  // format "96" and payloadType 96. The connection stays unset.
  SDPVideoChanDataInner m;
  *m.mutable_media() = MediaLine("video", port, {format});
  *m.add_attributes() = RtpMap(std::atoi(format), "VP8", 90000);
  *m.add_attributes() = Attribute("sendrecv");
  return m;
}

TEST(CallEvents, GoldenBytes) {
  // 08 is field 1 as a varint and 14 is 20 in hexadecimal; 12 is field 2, followed by its length
  // 02 and the two characters. The frame adds just the length 6 in front.
  EXPECT_EQ(Hex(Body(Event(20, "c1"))), "08 14 12 02 63 31");
  EXPECT_EQ(Hex(Frame(Event(20, "c1"))), "06 08 14 12 02 63 31");

  CallEventDataInner bfcp;
  bfcp.set_isbfcp(1);
  // Field 18 no longer fits a one-byte tag: 18 * 8 + 0 = 144, written as 90 01.
  EXPECT_EQ(Hex(Body(bfcp)), "90 01 01");

  CallEventDataInner empty_id;
  empty_id.set_callid("");
  EXPECT_TRUE(empty_id.has_callid());
  EXPECT_EQ(Hex(Body(empty_id)), "12 00");

  // The only signed number of the schema goes out as a ten-byte varint.
  const MediaAttrInner attr = RtpMap(-1, "", 0);
  MediaAttrInner only_payload;
  only_payload.set_payloadtype(-1);
  // A negative int32 is widened to 64 bits before it is written, hence ten bytes after the tag 10.
  // This message lacks its required name, so it is only written and never decoded; the round trip
  // uses attr.
  EXPECT_EQ(Hex(Body(only_payload)), "10 FF FF FF FF FF FF FF FF FF 01");
  const auto attr_back = Decoded<MediaAttrInner>(Frame(attr));
  EXPECT_EQ(attr_back.payloadtype(), -1);
  EXPECT_EQ(Body(attr_back), Body(attr));

  // Nothing set writes nothing, and nothing does not decode.
  const CallEventDataInner nothing;
  EXPECT_EQ(Body(nothing), "");
  EXPECT_EQ(Hex(Frame(nothing)), "00");
  CallEventDataInner into;
  EXPECT_EQ(Decode(&into, Frame(nothing)), kMalformed);
}

TEST(CallEvents, RequiredFieldsAtEveryDepth) {
  const auto with_sdp = [](const std::function<void(SessionDesProtocolInner&)>& edit) {
    // Each case starts from an event that would be accepted, so the single edit decides the
    // result. The description is filled in before the edit runs, because assigning it later would
    // overwrite the change.
    auto m = Event();
    *m.mutable_sdp() = AudioOnly();
    edit(*m.mutable_sdp());
    return m;
  };
  const std::string video_value = "profile-level-id=42e01f";
  // A required field counts only where its holder is present. An event without sdp is complete,
  // but once sdp exists it needs both owner and audioMedia. In the same way an empty video channel
  // passes, as its three fields are optional or repeated, while a channel whose media has nothing
  // but a port fails.
  std::vector<Case> rows = {
      Row("event and id alone", Event(), kOk),
      Row("no callEvent", Edit(Event(), [](auto& m) { m.clear_callevent(); }), kMalformed),
      Row("no callId", Edit(Event(), [](auto& m) { m.clear_callid(); }), kMalformed),
      Row("owner without audioMedia", Edit(Event(), [](auto& m) { *m.mutable_sdp()->mutable_owner() = Owner(); }),
          kMalformed),
      Row("audioMedia without owner",
          Edit(Event(), [](auto& m) { *m.mutable_sdp()->mutable_audiomedia() = MediaLine("audio", "1", {}); }),
          kMalformed),
      Row("owner and an audioMedia of media, port and transport",
          with_sdp([](auto& s) { s.mutable_audiomedia()->clear_formats(); }), kOk),
      Row("owner without address", with_sdp([](auto& s) { s.mutable_owner()->clear_address(); }), kMalformed),
      Row("owner without sessionVersion", with_sdp([](auto& s) { s.mutable_owner()->clear_sessionversion(); }),
          kMalformed),
      Row("audioMedia without transport", with_sdp([](auto& s) { s.mutable_audiomedia()->clear_transport(); }),
          kMalformed),
      Row("a format without its text", with_sdp([](auto& s) { s.mutable_audiomedia()->add_formats(); }), kMalformed),
      Row("session connection without netType", with_sdp([](auto& s) {
            *s.mutable_connection() = Edit(Connection("a"), [](auto& c) { c.clear_nettype(); });
          }),
          kMalformed),
      Row("audio attribute without name", with_sdp([](auto& s) {
            *s.add_audioattributes() = Edit(RtpMap(0, "PCMU", 8000), [](auto& a) { a.clear_name(); });
          }),
          kMalformed),
      Row("video line without port", with_sdp([](auto& s) {
            *s.mutable_videomedia() = Edit(MediaLine("video", "1", {"96"}), [](auto& v) { v.clear_port(); });
          }),
          kMalformed),
      Row("video connection without address", with_sdp([](auto& s) {
            *s.mutable_videoconnection() = Edit(Connection("a"), [](auto& c) { c.clear_address(); });
          }),
          kMalformed),
      Row("video attribute without name", with_sdp([&](auto& s) { s.add_videoattributes()->set_value(video_value); }),
          kMalformed),
      Row("an empty video channel", with_sdp([](auto& s) { s.add_videochannels(); }), kOk),
      Row("a channel whose line lacks media",
          with_sdp([](auto& s) { s.add_videochannels()->mutable_media()->set_port("1"); }), kMalformed),
      Row("a channel whose connection lacks addrType", with_sdp([](auto& s) {
            *s.add_videochannels()->mutable_connection() = Edit(Connection("a"), [](auto& c) { c.clear_addrtype(); });
          }),
          kMalformed),
      Row("a second channel whose attribute lacks name", with_sdp([](auto& s) {
            *s.add_videochannels() = VideoChannel("5008", "96");
            *s.add_videochannels() = VideoChannel("5010", "97");
            // Index 1 is the second channel. It and the first are complete until this empty
            // attribute is added, so the row shows that the check reaches later elements of a
            // repeated field.
            s.mutable_videochannels(1)->add_attributes();
          }),
          kMalformed),
  };
  ExpectCodes(rows);
}

TEST(CallEvents, KnownNumberWithAnotherWireTypeStaysUnknown) {
  // Field 1 as length-delimited: kept as raw bytes, so callEvent is missing.
  const std::string body = Unhex("0A 01 14 12 02 63 31");
  CallEventDataInner decoded;
  EXPECT_EQ(Decode(&decoded, FrameOf(body)), kMalformed);
  CallEventDataInner partial;
  // The partial parse leaves out the required-field check and takes the body without its length
  // prefix. It shows where the bytes went: callEvent is unset, callId is read as usual, and 0A 01
  // 14 is written back behind the known field.
  ASSERT_TRUE(partial.ParsePartialFromString(body));
  EXPECT_FALSE(partial.has_callevent());
  EXPECT_EQ(partial.callid(), "c1");
  EXPECT_EQ(Hex(Body(partial)), "12 02 63 31 0A 01 14");
}

TEST(CallEvents, UnknownFieldSurvivesAfterTheLastKnownOne) {
  // The tag of field 29 is 29 * 8 = 232 plus the wire type, so its first byte runs from E8 to ED,
  // followed by 01. The group needs two tags, EB 01 to open and EC 01 to close, with a small field
  // between them.
  const struct {
    const char* wire_type;
    const char* field29;
  } kCases[] = {
      {"varint", "E8 01 05"},
      {"fixed64", "E9 01 01 02 03 04 05 06 07 08"},
      {"length-delimited", "EA 01 02 61 62"},
      {"group", "EB 01 08 01 EC 01"},
      {"fixed32", "ED 01 01 02 03 04"},
  };
  const std::string known = "08 01 12 01 78 E2 01 01 31";  // callEvent, callId, clientRole
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.wire_type);
    const auto m = Decoded<CallEventDataInner>(FrameOf(Unhex(std::string(c.field29) + known)));
    EXPECT_EQ(m.clientrole(), "1");
    EXPECT_EQ(Hex(Body(m)), Hex(Unhex(known + c.field29)));
    // Merging carries the raw bytes along.
    CallEventDataInner merged = Event(7, "other");
    // The merge overwrites 7 and "other" with 1 and "x", because both fields are set in m. So the
    // result equals m byte for byte, with the unknown field included.
    merged.MergeFrom(m);
    EXPECT_EQ(Hex(Body(merged)), Hex(Unhex(known + c.field29)));
  }
}

// ---- points ----

bp::PointReq PointRequest() {
  bp::PointReq m;
  // set_allocated takes over the heap object, so nothing here deletes it.
  m.set_allocated_useridextclass(new bp::UserIdExtClass(Uid()));
  m.set_reqtext("t");
  m.set_reqvalue(5);
  m.set_reqextdata("");
  m.set_reqtype(6);
  m.set_reqextvalue(7);
  return m;
}

bp::PointResp PointAnswer() {
  bp::PointResp m;
  *m.mutable_useridextclass() = Uid();
  m.set_point(3);
  m.set_totalpoint(10);
  return m;
}

TEST(PointMessages, RequestCarriesEveryFieldAndSignedNumbers) {
  // An empty second text is still present: 22 00.
  EXPECT_EQ(Hex(Body(PointRequest())), "0A 07 08 07 10 09 22 01 73 12 01 74 18 05 22 00 28 06 30 07");

  auto negative = PointRequest();
  negative.set_reqvalue(-1);
  negative.set_reqtype(std::numeric_limits<int64_t>::min());
  negative.set_reqextvalue(-2);
  // The first 12 bytes are the user record, 9 bytes, and the text, 3 bytes, which the new numbers
  // do not touch. The smallest 64-bit number has just its top bit set, so it is written as nine 80
  // bytes and a final 01.
  EXPECT_EQ(Hex(Body(negative).substr(12)),
            "18 FF FF FF FF FF FF FF FF FF 01 22 00 28 80 80 80 80 80 80 80 80 80 01 30 FE FF FF FF FF FF FF FF FF 01");
  const auto back = Decoded<bp::PointReq>(Frame(negative));
  EXPECT_EQ(back.reqvalue(), -1);
  EXPECT_EQ(back.reqtype(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(back.reqextvalue(), -2);
}

TEST(PointMessages, AnswerRequiredFields) {
  // Three rows clear a field inside the user record and not in the answer itself: the record is
  // required here, and so are those fields in it, so either kind of gap rejects the whole answer.
  ExpectCodes({
      Row("answer without fields 4 and 5", PointAnswer(), kOk),
      Row("answer with every field",
          Edit(PointAnswer(),
               [](auto& m) {
                 m.set_respextdata("x");
                 m.set_type(-3);
               }),
          kOk),
      Row("answer without totalPoint", Edit(PointAnswer(), [](auto& m) { m.clear_totalpoint(); }), kMalformed),
      Row("answer without point", Edit(PointAnswer(), [](auto& m) { m.clear_point(); }), kMalformed),
      Row("answer without userIdExtClass", Edit(PointAnswer(), [](auto& m) { m.clear_useridextclass(); }), kMalformed),
      Row("answer whose user lacks userId",
          Edit(PointAnswer(), [](auto& m) { m.mutable_useridextclass()->clear_userid(); }), kMalformed),
      Row("answer whose user lacks classId",
          Edit(PointAnswer(), [](auto& m) { m.mutable_useridextclass()->clear_classid(); }), kMalformed),
      Row("answer whose user lacks schoolId",
          Edit(PointAnswer(), [](auto& m) { m.mutable_useridextclass()->clear_schoolid(); }), kMalformed),
      Row("request without reqText", Edit(PointRequest(), [](auto& m) { m.clear_reqtext(); }), kMalformed),
      Row("request without 4 to 6",
          Edit(PointRequest(),
               [](auto& m) {
                 m.clear_reqextdata();
                 m.clear_reqtype();
                 m.clear_reqextvalue();
               }),
          kOk),
  });
}

TEST(PointMessages, OpaqueBytesAndUnknownFieldsPassThrough) {
  // The length is given because the data holds zero bytes, one at each end. The literal is split
  // before the letter a, since that is a hexadecimal digit and would be read as part of the escape
  // for FE.
  const std::string raw(
      "\x00\xff\xfe"
      "a\x00",
      5);
  auto request = PointRequest();
  request.set_reqextdata(raw);
  EXPECT_EQ(Decoded<bp::PointReq>(Frame(request)).reqextdata(), raw);
  auto answer = PointAnswer();
  answer.set_respextdata(raw);
  EXPECT_EQ(Decoded<bp::PointResp>(Frame(answer)).respextdata(), raw);

  // Field 9 arrives between 3 and 4; it goes back out after 5.
  const auto with_nine =
      Decoded<bp::PointResp>(FrameOf(Unhex("0A 07 08 07 10 09 22 01 73 10 03 18 0A 48 2A 22 00 28 01")));
  // 48 2A is field 9 as a varint holding 42. The parser steps over it, so fields 4 and 5 behind it
  // are still read.
  EXPECT_EQ(with_nine.type(), 1);
  EXPECT_EQ(Hex(Body(with_nine)), "0A 07 08 07 10 09 22 01 73 10 03 18 0A 22 00 28 01 48 2A");
}

// ---- courseware ----

bp::ClientCoursewareInfo ClientState() { return Courseware().clientinfo(); }

bp::AddCoursewareTransformOneNotification TransformStep() {
  bp::AddCoursewareTransformOneNotification m;
  *m.mutable_useridext() = Uid();
  *m.mutable_info() = Drive(4);
  m.set_subindex(1);
  m.set_subcount(2);
  return m;
}

bp::AddCoursewareTransformFinishNotification TransformDone(int files) {
  bp::AddCoursewareTransformFinishNotification m;
  *m.mutable_useridext() = Uid();
  *m.mutable_sourcefile() = Drive(4);
  *m.mutable_finishfolder() = Drive(5);
  // Files get the ids 1, 2 and so on in place of the one File gives them, so that entries can be
  // told apart. With zero files the repeated field is absent from the bytes and field 3 is the
  // last one written.
  for (int i = 0; i < files; ++i) {
    *m.add_files() = File();
    m.mutable_files(i)->set_id(static_cast<uint64_t>(i + 1));
  }
  return m;
}

// The parameter takes its type from T's own info field, which makes one helper serve
// CoursewareInfo and ClientCoursewareInfo alike. T cannot be deduced from such a parameter, so
// callers have to name it.
template <typename T>
T WithInfo(const decltype(T().info())& info) {
  T m;
  *m.mutable_info() = info;
  return m;
}

TEST(CoursewareMessages, RequiredFieldsDecideWholeMessages) {
  using Begin = bp::BeginCoursewareNotification;
  using End = bp::EndCoursewareNotification;
  using Update = bp::UpdateCoursewareNotification;
  using Add = bp::AddCoursewareNotification;
  const auto begin_with = [](const std::function<void(bp::CoursewareInfo&)>& edit) {
    return WithInfo<Begin>(Edit(Courseware(), edit));
  };
  // The begin messages need a CoursewareInfo with both its entries, whereas end and update
  // messages take the client state as info and have an optional serverInfo beside it. That one may
  // be absent, but a partly filled one still rejects the message. The later rows look for gaps
  // further down, as in the fourth of four files or in a download entry without url.
  ExpectCodes({
      Row("begin complete", WithInfo<Begin>(Courseware()), kOk),
      Row("begin answer complete", WithInfo<bp::BeginCoursewareResp>(Courseware()), kOk),
      Row("begin without info", Begin(), kMalformed),
      Row("begin without serverInfo", begin_with([](auto& c) { c.clear_serverinfo(); }), kMalformed),
      Row("begin without clientInfo", begin_with([](auto& c) { c.clear_clientinfo(); }), kMalformed),
      Row("begin whose entry lacks name", begin_with([](auto& c) { c.mutable_serverinfo()->clear_name(); }),
          kMalformed),
      Row("begin whose state lacks action", begin_with([](auto& c) { c.mutable_clientinfo()->clear_action(); }),
          kMalformed),
      Row("begin whose state's user lacks schoolId",
          begin_with([](auto& c) { c.mutable_clientinfo()->mutable_useridext()->clear_schoolid(); }), kMalformed),
      Row("begin answer whose state lacks uuid",
          WithInfo<bp::BeginCoursewareResp>(Edit(Courseware(), [](auto& c) { c.mutable_clientinfo()->clear_uuid(); })),
          kMalformed),

      Row("end without serverInfo", WithInfo<End>(ClientState()), kOk),
      Row("end with serverInfo", Edit(WithInfo<End>(ClientState()), [](auto& m) { *m.mutable_serverinfo() = Drive(); }),
          kOk),
      Row("end with an incomplete serverInfo",
          Edit(WithInfo<End>(ClientState()), [](auto& m) { m.mutable_serverinfo()->set_id(3); }), kMalformed),
      Row("end without info", Edit(End(), [](auto& m) { *m.mutable_serverinfo() = Drive(); }), kMalformed),
      Row("update without serverInfo", WithInfo<Update>(ClientState()), kOk),
      Row("update with an incomplete serverInfo",
          Edit(WithInfo<Update>(ClientState()),
               [](auto& m) { *m.mutable_serverinfo() = Edit(Drive(), [](auto& d) { d.clear_type(); }); }),
          kMalformed),
      Row("update whose state lacks userIdExt",
          WithInfo<Update>(Edit(ClientState(), [](auto& c) { c.clear_useridext(); })), kMalformed),

      Row("add complete",
          Edit(Add(),
               [](auto& m) {
                 *m.mutable_useridext() = Uid();
                 *m.mutable_info() = Drive();
               }),
          kOk),
      Row("add without userIdExt", Edit(Add(), [](auto& m) { *m.mutable_info() = Drive(); }), kMalformed),
      Row("add without info", Edit(Add(), [](auto& m) { *m.mutable_useridext() = Uid(); }), kMalformed),

      Row("transform step complete", TransformStep(), kOk),
      Row("transform step without subIndex", Edit(TransformStep(), [](auto& m) { m.clear_subindex(); }), kMalformed),
      Row("transform step without subCount", Edit(TransformStep(), [](auto& m) { m.clear_subcount(); }), kMalformed),
      Row("transform step whose entry lacks id", Edit(TransformStep(), [](auto& m) { m.mutable_info()->clear_id(); }),
          kMalformed),

      Row("transform finish without files", TransformDone(0), kOk),
      Row("transform finish with four files", TransformDone(4), kOk),
      Row("transform finish whose fourth file lacks fullPath",
          Edit(TransformDone(4), [](auto& m) { m.mutable_files(3)->clear_fullpath(); }), kMalformed),
      Row("transform finish whose file's download entry lacks url",
          Edit(TransformDone(1), [](auto& m) { m.mutable_files(0)->add_downloadinfos()->set_weight(1); }), kMalformed),
      Row("transform finish without finishFolder", Edit(TransformDone(1), [](auto& m) { m.clear_finishfolder(); }),
          kMalformed),
      Row("transform finish whose source lacks name",
          Edit(TransformDone(0), [](auto& m) { m.mutable_sourcefile()->clear_name(); }), kMalformed),
  });
}

TEST(CoursewareMessages, WideAndNegativeNumbersRoundTrip) {
  auto done = TransformDone(0);
  done.set_rootid(std::numeric_limits<uint64_t>::max());
  done.set_uploadtime(-1);  // all bits set
  done.set_subcount(-1);
  done.set_changeresult(-2);
  const std::string body = Body(done);
  // The same message without the four numbers. Fields are written in ascending order and these
  // come after field 3, with no files behind them, so whatever follows this length is exactly
  // their bytes.
  const std::string head = Body(TransformDone(0));
  EXPECT_EQ(Hex(body.substr(head.size())),
            "20 FF FF FF FF FF FF FF FF FF 01 "
            "28 FF FF FF FF FF FF FF FF FF 01 "
            "38 FE FF FF FF FF FF FF FF FF 01 "
            "48 FF FF FF FF FF FF FF FF FF 01");
  const auto back = Decoded<bp::AddCoursewareTransformFinishNotification>(Frame(done));
  EXPECT_EQ(back.rootid(), std::numeric_limits<uint64_t>::max());
  // -1 as int64 and the largest uint64 have the same ten bytes; just the field's type tells them
  // apart when read.
  EXPECT_EQ(static_cast<uint64_t>(back.uploadtime()), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(back.subcount(), -1);
  EXPECT_EQ(back.changeresult(), -2);

  auto step = TransformStep();
  step.set_subcount(-5);
  EXPECT_EQ(Hex(Body(step).substr(Body(step).size() - 11)), "20 FB FF FF FF FF FF FF FF FF 01");
  EXPECT_EQ(Decoded<bp::AddCoursewareTransformOneNotification>(Frame(step)).subcount(), -5);
}

TEST(CoursewareMessages, UnknownFieldOfTransformStepGoesAfterFieldFour) {
  const std::string known = Body(TransformStep());
  const auto m = Decoded<bp::AddCoursewareTransformOneNotification>(FrameOf(Unhex("28 07") + known));
  EXPECT_EQ(m.subcount(), 2);
  EXPECT_EQ(Hex(Body(m)), Hex(known + Unhex("28 07")));
}

// ---- shared ----

TEST(PointCoursewareCallMessages, TypeNamesAndDefaultInstances) {
  EXPECT_EQ(bp::PointReq().GetTypeName(), "businesspb.PointReq");
  EXPECT_EQ(bp::PointResp().GetTypeName(), "businesspb.PointResp");
  EXPECT_EQ(bp::AddCoursewareTransformFinishNotification().GetTypeName(),
            "businesspb.AddCoursewareTransformFinishNotification");
  EXPECT_EQ(CallEventDataInner().GetTypeName(), "CallEventDataInner");
  EXPECT_EQ(MediaDesNameAddrInner_MediaFormatInner().GetTypeName(), "MediaDesNameAddrInner.MediaFormatInner");

  // Absent embedded records read as their types' shared defaults.
  EXPECT_EQ(&bp::PointReq::default_instance().useridextclass(), &bp::UserIdExtClass::default_instance());
  EXPECT_EQ(&bp::BeginCoursewareNotification::default_instance().info(), &bp::CoursewareInfo::default_instance());
  EXPECT_EQ(&bp::AddCoursewareTransformFinishNotification::default_instance().finishfolder(),
            &bp::CloudDriverItem::default_instance());
  const CallEventDataInner fresh;
  EXPECT_FALSE(fresh.has_sdp());
  // Reading through an absent sdp is valid and creates nothing, so calls can be chained down to
  // owner or audiomedia; the values at the end are an empty string and 0.
  EXPECT_EQ(&fresh.sdp(), &SessionDesProtocolInner::default_instance());
  EXPECT_EQ(&fresh.sdp().owner(), &OwnerCreatorInner::default_instance());
  EXPECT_EQ(&SDPVideoChanDataInner::default_instance().media(), &MediaDesNameAddrInner::default_instance());
  EXPECT_EQ(fresh.sdp().audiomedia().media(), "");
  EXPECT_EQ(fresh.callevent(), 0u);
}

TEST(PointCoursewareCallMessages, EnvelopesCarryThemToTheOtherSide) {
  // Packs the business message into the wrapper's data and the wrapper into the envelope's
  // protodata, each with its own length prefix, then unpacks in reverse order. A failed ASSERT
  // leaves just this lambda, not the test, and out may then be incomplete for the comparison that
  // follows.
  const auto carry = [](uint32_t proto_type, uint32_t msg_type, const MessageLite& business, MessageLite* out) {
    comm::MsgDataInner wrapper;
    wrapper.set_msgtype(msg_type);
    wrapper.set_data(vantor::proto::EncodeDelimited(business));
    MsgLiteInner envelope;
    envelope.set_prototype(proto_type);
    envelope.set_protodata(vantor::proto::EncodeDelimited(wrapper));
    const std::string frame = Frame(envelope);

    MsgLiteInner envelope_back;
    comm::MsgDataInner wrapper_back;
    ASSERT_EQ(Decode(&envelope_back, frame), kOk);
    EXPECT_EQ(envelope_back.prototype(), proto_type);
    ASSERT_EQ(Decode(&wrapper_back, envelope_back.protodata()), kOk);
    // The second call passes 0, which an absent number would normally read as too. The presence
    // check shows that the 0 was really carried.
    EXPECT_TRUE(wrapper_back.has_msgtype());
    EXPECT_EQ(wrapper_back.msgtype(), msg_type);
    ASSERT_EQ(Decode(out, wrapper_back.data()), kOk);
  };

  const auto point = PointRequest();
  bp::PointReq point_back;
  carry(54, 10, point, &point_back);
  EXPECT_EQ(Hex(Body(point_back)), Hex(Body(point)));

  auto event = Event(1, "call-7");
  event.set_isvoipcall(2);
  event.set_caller("1001");
  event.set_called("1002");
  *event.mutable_sdp() = AudioOnly();
  *event.mutable_sdp()->add_videochannels() = VideoChannel("5008", "96");
  event.set_clientrole("1");
  CallEventDataInner event_back;
  carry(34, 0, event, &event_back);
  EXPECT_EQ(Hex(Body(event_back)), Hex(Body(event)));
}

TEST(PointCoursewareCallMessages, IndependentDecoderAgrees) {
  // The expected text has field numbers and values but no names, so it does not depend on the
  // message classes' own reading. The point and transform messages have the same user record as
  // field 1.
  const std::string user = "1 {\n  1: 7\n  2: 9\n  4: \"s\"\n}\n";
  EXPECT_EQ(qortest::biz::DecodeRaw(Body(PointRequest())), user + "2: \"t\"\n3: 5\n4: \"\"\n5: 6\n6: 7\n");

  const auto file = [](int id) {
    return "10 {\n  1: " + std::to_string(id) +
           "\n  2: 0\n  3: 2\n  4: 3\n  5: 4\n  6: \"p1.png\"\n  7: \"/d/p1.png\"\n}\n";
  };
  EXPECT_EQ(qortest::biz::DecodeRaw(Body(TransformDone(2))),
            user + "2 {\n  1: 4\n  2: 1\n  3: \"doc\"\n}\n3 {\n  1: 5\n  2: 1\n  3: \"doc\"\n}\n" + file(1) + file(2));

  auto invite = Event(1, "c1");
  auto* sdp = invite.mutable_sdp();
  *sdp = AudioOnly();
  sdp->mutable_owner()->set_address("10.0.0.2");
  sdp->mutable_owner()->set_sessionname("s");
  *sdp->mutable_connection() = Connection("10.0.0.1");
  *sdp->add_audioattributes() = RtpMap(0, "PCMU", 8000);
  *sdp->add_audioattributes() = Attribute("sendrecv");
  *sdp->mutable_videomedia() = MediaLine("video", "5006", {"96", "97"});
  *sdp->add_videoattributes() = RtpMap(96, "H264", 90000);
  *sdp->add_videochannels() = VideoChannel("5008", "98");
  *sdp->add_videochannels() = VideoChannel("5010", "99");
  // The format is expected twice, as quoted text in the media line and as a bare number in the
  // rtpmap attribute. Field 2 is missing because VideoChannel sets no connection.
  const auto channel = [](const char* port, const char* format) {
    return std::string("  9 {\n    1 {\n      1: \"video\"\n      2: \"") + port +
           "\"\n      3: \"RTP/AVP\"\n      4 {\n        1: \"" + format + "\"\n      }\n    }\n" +
           "    3 {\n      1: \"rtpmap\"\n      2: " + format + "\n      3: \"VP8\"\n      4: 90000\n    }\n" +
           "    3 {\n      1: \"sendrecv\"\n    }\n  }\n";
  };
  // Output follows field numbers and not the order of the calls above. Fields 4 and 7, the
  // separate audio and video connections, are absent as nothing sets them.
  EXPECT_EQ(qortest::biz::DecodeRaw(Body(invite)),
            "1: 1\n2: \"c1\"\n9 {\n"
            "  1 {\n    1: 1\n    2: 2\n    3: \"10.0.0.2\"\n    6: \"s\"\n  }\n"
            "  2 {\n    1: \"IN\"\n    2: \"IP4\"\n    3: \"10.0.0.1\"\n  }\n"
            "  3 {\n    1: \"audio\"\n    2: \"5004\"\n    3: \"RTP/AVP\"\n    4 {\n      1: \"0\"\n    }\n  }\n"
            "  5 {\n    1: \"rtpmap\"\n    2: 0\n    3: \"PCMU\"\n    4: 8000\n  }\n"
            "  5 {\n    1: \"sendrecv\"\n  }\n"
            "  6 {\n    1: \"video\"\n    2: \"5006\"\n    3: \"RTP/AVP\"\n"
            "    4 {\n      1: \"96\"\n    }\n    4 {\n      1: \"97\"\n    }\n  }\n"
            "  8 {\n    1: \"rtpmap\"\n    2: 96\n    3: \"H264\"\n    4: 90000\n  }\n" +
                channel("5008", "98") + channel("5010", "99") + "}\n");
}

}  // namespace
