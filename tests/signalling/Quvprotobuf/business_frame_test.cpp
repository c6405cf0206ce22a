// The one-pass class-business frame against the same three levels encoded
// one by one: the same bytes, read back in place, and refused when a level
// is cut or malformed.
#include "Quvprotobuf/BusinessFrame.h"

#include <gtest/gtest.h>

#include "Quvprotobuf/MessageFraming.h"
#include "login/GetUserState.pb.h"

namespace {

using vantor::proto::DecodeBusinessFrame;
using vantor::proto::EncodeBusinessFrame;
using vantor::proto::EncodeDelimited;

struct Levels {
  MsgLiteInner envelope;
  comm::MsgDataInner wrapper;
  GetUserStateInner business;
};

Levels Sample(bool full) {
  Levels l;
  for (int i = 0; i < 3; ++i) l.business.add_members("member-" + std::to_string(i));
  l.envelope.set_prototype(24);
  l.envelope.set_protoclientno(42);
  if (full) {
    l.envelope.set_protorouter("987654321");
    l.envelope.set_traceid("6B29FC40-CA47-1067-B31D-00DD010662DA");
    l.wrapper.set_msgtype(1);
    l.wrapper.set_userclassid(123456789);
    l.wrapper.set_mainclassid(-5);
    l.wrapper.set_productcode(3);
  }
  return l;
}

// The frame as the levels encoded one inside the other.
std::string Nested(Levels l) {
  l.wrapper.set_data(EncodeDelimited(l.business));
  l.envelope.set_protodata(EncodeDelimited(l.wrapper));
  return EncodeDelimited(l.envelope);
}

TEST(BusinessFrame, SameBytesAsTheLevelsEncodedOneByOne) {
  for (bool full : {true, false}) {
    const Levels l = Sample(full);
    const std::string nested = Nested(l);
    EXPECT_EQ(nested, EncodeBusinessFrame(l.envelope, l.wrapper, l.business)) << full;
    const std::string data = EncodeDelimited(l.business);
    EXPECT_EQ(nested, EncodeBusinessFrame(l.envelope, l.wrapper, data.data(), data.size())) << full;
    // Fields the heads carry in protoData and data are ignored.
    Levels stale = l;
    stale.envelope.set_protodata("stale");
    stale.wrapper.set_data("stale");
    EXPECT_EQ(nested, EncodeBusinessFrame(stale.envelope, stale.wrapper, l.business)) << full;
  }
  // A business body past 127 bytes: multi-byte sizes at every level.
  Levels big = Sample(true);
  big.business.add_members(std::string(70000, 'm'));
  EXPECT_EQ(Nested(big), EncodeBusinessFrame(big.envelope, big.wrapper, big.business));
}

TEST(BusinessFrame, DecodesEveryLevelInPlace) {
  const Levels l = Sample(true);
  const std::string frame = Nested(l);
  MsgLiteInner envelope;
  comm::MsgDataInner wrapper;
  GetUserStateInner business;
  ASSERT_TRUE(DecodeBusinessFrame(frame.data(), frame.size(), &envelope, &wrapper, &business));
  EXPECT_EQ(24u, envelope.prototype());
  EXPECT_EQ(42u, envelope.protoclientno());
  EXPECT_EQ("987654321", envelope.protorouter());
  EXPECT_EQ(l.envelope.traceid(), envelope.traceid());
  EXPECT_FALSE(envelope.has_protodata());
  EXPECT_EQ(1u, wrapper.msgtype());
  EXPECT_EQ(-5, wrapper.mainclassid());
  EXPECT_FALSE(wrapper.has_data());
  EXPECT_EQ(l.business.SerializeAsString(), business.SerializeAsString());
}

std::string Varint(uint64_t v) {
  std::string out;
  for (; v >= 0x80; v >>= 7) out.push_back(static_cast<char>((v & 0x7F) | 0x80));
  out.push_back(static_cast<char>(v));
  return out;
}

std::string Delimit(const std::string& body) { return Varint(body.size()) + body; }

// Heads written as other encoders may write them read as protobuf reads the
// whole level: wide and overlong varints in field 1, field 1 again after
// field 2, field 2 first.
TEST(BusinessFrame, HeadsInAnyFormReadAsTheParserReadsThem) {
  const std::string business = EncodeDelimited(Sample(true).business);
  const std::string field2_tag = "\x12";
  const std::string heads[][2] = {
      {"\x08" + Varint(0xFFFFFFFFu), "\x18\x2a"},
      {"\x08" + std::string("\xff\xff\xff\xff\x7f", 5), ""},
      {"\x08" + std::string("\x81\x80\x80\x80\x80\x00", 6), "\x18\x2a"},
      {"\x08\x01", "\x08\x07"},
      {"", "\x08\x05\x18\x2a"},
  };
  for (const auto& head : heads) {
    const std::string wrapper_body = head[0] + field2_tag + Delimit(business) + head[1];
    const std::string envelope_body = head[0] + field2_tag + Delimit(Delimit(wrapper_body)) + head[1];
    MsgLiteInner want_envelope;
    ASSERT_TRUE(want_envelope.ParseFromString(envelope_body));
    want_envelope.clear_protodata();
    comm::MsgDataInner want_wrapper;
    ASSERT_TRUE(want_wrapper.ParseFromString(wrapper_body));
    want_wrapper.clear_data();

    const std::string frame = Delimit(envelope_body);
    MsgLiteInner envelope;
    comm::MsgDataInner wrapper;
    GetUserStateInner decoded;
    ASSERT_TRUE(DecodeBusinessFrame(frame.data(), frame.size(), &envelope, &wrapper, &decoded)) << head[0].size();
    EXPECT_EQ(want_envelope.SerializeAsString(), envelope.SerializeAsString()) << head[0].size();
    EXPECT_EQ(want_wrapper.SerializeAsString(), wrapper.SerializeAsString()) << head[0].size();
    EXPECT_EQ(Sample(true).business.SerializeAsString(), decoded.SerializeAsString());
  }
}

TEST(BusinessFrame, RefusesCutOrMalformedLevels) {
  const Levels l = Sample(true);
  const std::string frame = Nested(l);
  Levels no_data = l;
  no_data.envelope.clear_protodata();
  Levels bad_wrapper = l;
  bad_wrapper.envelope.set_protodata("\x05zz");
  Levels bad_business = l;
  bad_business.wrapper.set_data("\x09zz");
  bad_business.envelope.set_protodata(EncodeDelimited(bad_business.wrapper));
  const std::string cases[] = {
      "",
      frame.substr(0, frame.size() - 1),
      frame.substr(0, 1),
      EncodeDelimited(no_data.envelope),
      EncodeDelimited(bad_wrapper.envelope),
      EncodeDelimited(bad_business.envelope),
      std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 10),
  };
  for (const std::string& bytes : cases) {
    MsgLiteInner envelope;
    comm::MsgDataInner wrapper;
    GetUserStateInner business;
    EXPECT_FALSE(DecodeBusinessFrame(bytes.data(), bytes.size(), &envelope, &wrapper, &business)) << bytes.size();
  }
}

}  // namespace
