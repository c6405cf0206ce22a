/*
 * Checks that ProtoCodec turns protobuf messages into frames and back. A frame is a big-endian
 * length of what follows, the length of the type name with its closing zero, the name, that zero,
 * the serialized body and a four-byte sequence. The encode tests compare bytes and follow the
 * global sequence counter; the decode tests feed in frames, many built by hand so that they can be
 * malformed, and look at the result, the message and its type code. The last test has protoc read
 * a body, as a check that doesn't rely on the codec's own decoder.
 */
#include "protocodec/ProtoCodec.h"

#include <gtest/gtest.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hex.h"
#include "rpc_interface.pb.h"

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::MessageFactory;
using google::protobuf::Reflection;
using google::protobuf::util::MessageDifferencer;
using qortest::Hex;
using qortest::Unhex;
using tavla::ProtoCodec;

namespace {

// The bytes are copied out, so the result outlives the codec; Encode relies on this, as its codec
// is gone when it returns. frameLength covers the whole frame, its leading length field included.
std::string FrameBytes(const ProtoCodec& codec) {
  return std::string(reinterpret_cast<const char*>(codec.frameData), static_cast<size_t>(codec.frameLength));
}

std::string Encode(const Message& msg, int32_t sequence) {
  // A new codec for each call: what one call shares with the next is the global counter, which a
  // sequence of 0 draws from.
  ProtoCodec codec;
  codec.encode(msg, sequence);
  return FrameBytes(codec);
}

// A frame around any name and body, so malformed frames need no encoder.
std::string RawFrame(const std::string& name, const std::string& body, uint32_t sequence = 1) {
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // The name length counts the closing zero, hence the + 1. A zero inside the name is kept and
  // counted as well, since the string's size is used.
  const std::string tail = be32(static_cast<uint32_t>(name.size() + 1)) + name + std::string(1, '\0') + body +
                           be32(sequence);
  // The leading length leaves out its own four bytes: a 13-letter name with a 2-byte body gives 4
  // + 14 + 2 + 4 = 24 for a frame of 28.
  return be32(static_cast<uint32_t>(tail.size())) + tail;
}

int32_t Decode(ProtoCodec* codec, const std::string& frame) {
  return codec->decode(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<int32_t>(frame.size()));
}

// Reads the last four bytes as a big-endian number, so the frame must hold at least four.
uint32_t SequenceOf(const std::string& frame) {
  const auto* p = reinterpret_cast<const uint8_t*>(frame.data() + frame.size() - 4);
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Builds an empty message from the types linked into this program, or returns null for a name they
// don't include. The prototype belongs to the factory; the object from New() belongs to the
// caller.
std::unique_ptr<Message> NewByName(const std::string& name) {
  const Descriptor* type = DescriptorPool::generated_pool()->FindMessageTypeByName(name);
  if (type == nullptr) return nullptr;
  return std::unique_ptr<Message>(MessageFactory::generated_factory()->GetPrototype(type)->New());
}

// Sets every field of `msg` (two elements for repeated ones), values derived
// from the field number so that a swapped field shows up in the comparison.
void FillAll(Message* msg, int depth = 0) {
  const Descriptor* type = msg->GetDescriptor();
  const Reflection* refl = msg->GetReflection();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* f = type->field(i);
    const int n = f->number();
    const int count = f->is_repeated() ? 2 : 1;
    for (int k = 0; k < count; ++k) {
      // Field 3 gets 30, and 31 for its second element. That keeps neighbouring fields apart and
      // shows when the elements of a list change places.
      const int v = n * 10 + k;
      switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
          f->is_repeated() ? refl->AddInt32(msg, f, -v) : refl->SetInt32(msg, f, -v);
          break;
        case FieldDescriptor::CPPTYPE_INT64:
          // Shifted past 32 bits, so a value cut down to an int32 on the way would not compare
          // equal. The unsigned cases likewise use values too large for the signed type of the
          // same width.
          f->is_repeated() ? refl->AddInt64(msg, f, int64_t{v} << 33) : refl->SetInt64(msg, f, int64_t{v} << 33);
          break;
        case FieldDescriptor::CPPTYPE_UINT32:
          f->is_repeated() ? refl->AddUInt32(msg, f, 0xF0000000u + v) : refl->SetUInt32(msg, f, 0xF0000000u + v);
          break;
        case FieldDescriptor::CPPTYPE_UINT64:
          f->is_repeated() ? refl->AddUInt64(msg, f, ~uint64_t{0} - v) : refl->SetUInt64(msg, f, ~uint64_t{0} - v);
          break;
        case FieldDescriptor::CPPTYPE_FLOAT:
          f->is_repeated() ? refl->AddFloat(msg, f, v + 0.25f) : refl->SetFloat(msg, f, v + 0.25f);
          break;
        case FieldDescriptor::CPPTYPE_DOUBLE:
          f->is_repeated() ? refl->AddDouble(msg, f, v + 0.5) : refl->SetDouble(msg, f, v + 0.5);
          break;
        case FieldDescriptor::CPPTYPE_BOOL:
          f->is_repeated() ? refl->AddBool(msg, f, true) : refl->SetBool(msg, f, true);
          break;
        case FieldDescriptor::CPPTYPE_ENUM: {
          const auto* e = f->enum_type();
          // The last declared value is more likely than the first to differ from the default,
          // which would hide a lost field less well.
          const auto* value = e->value(e->value_count() - 1);
          f->is_repeated() ? refl->AddEnum(msg, f, value) : refl->SetEnum(msg, f, value);
          break;
        }
        case FieldDescriptor::CPPTYPE_STRING: {
          const std::string text = f->name() + "-" + std::to_string(v);
          f->is_repeated() ? refl->AddString(msg, f, text) : refl->SetString(msg, f, text);
          break;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE:
          // Stops recursion for types that contain themselves: messages are filled at depths 0, 1
          // and 2, and a message field found at depth 2 is not even created. A required one there
          // would leave the whole message incomplete.
          if (depth < 2) FillAll(f->is_repeated() ? refl->AddMessage(msg, f) : refl->MutableMessage(msg, f), depth + 1);
          break;
      }
    }
  }
}

TEST(ProtoCodecEncode, GoldenFrameAndSequences) {
  // The counter is shared by the whole process, so without this the sequence expected below would
  // depend on which tests ran earlier.
  tavla::g_frameSequence = 0;  // as at load
  ShareApplyReq req;
  req.mutable_head();
  const std::string first = Encode(req, 0);
  // 0x18 is 24: 4 for the name length, 14 for the name and its zero, 2 for the body, 4 for the
  // sequence. The body 0A 00 is field 1, an empty head, and the counter's first number is 1.
  EXPECT_EQ(Hex(first), "00 00 00 18 00 00 00 0E " + Hex("ShareApplyReq") + " 00 0A 00 00 00 00 01");
  EXPECT_EQ(first.size(), 28u);

  // A given sequence is written as it is and leaves the counter alone.
  const std::string seven = Encode(req, 7);
  EXPECT_EQ(SequenceOf(seven), 7u);
  // The first 24 of the 28 bytes are everything before the sequence.
  EXPECT_EQ(first.substr(0, 24), seven.substr(0, 24));
  // The counter goes on from 1 to 2 as if the 7 had not been written. Only 0 asks for a counted
  // number: -1 is written as its own bit pattern, and the next 0 gives 3.
  EXPECT_EQ(SequenceOf(Encode(req, 0)), 2u);
  EXPECT_EQ(SequenceOf(Encode(req, -1)), 0xFFFFFFFFu);
  EXPECT_EQ(SequenceOf(Encode(req, 0)), 3u);

  // No field set: the body is empty and the length field is 8 + N.
  ShareApplyReq empty;
  // Without the two body bytes the length is 4 + 14 + 4 = 22, or 0x16.
  const std::string bare = Encode(empty, 5);
  EXPECT_EQ(Hex(bare.substr(0, 8)), "00 00 00 16 00 00 00 0E");
  EXPECT_EQ(bare.size(), 26u);

  // Encoding again on one codec replaces the frame.
  ProtoCodec codec;
  codec.encode(req, 9);
  codec.encode(empty, 9);
  // The second frame is two bytes shorter than the first, so a leftover tail or an old length
  // would show.
  EXPECT_EQ(FrameBytes(codec), Encode(empty, 9));
}

TEST(ProtoCodecEncode, ThreadsGetDistinctSequences) {
  constexpr int kThreads = 8;
  constexpr int kEach = 2000;
  // Sized before the threads start and not resized while they run, so each thread can append to
  // its own list without a lock.
  std::vector<std::vector<uint32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      GotoPageReq req;
      req.mutable_head()->set_reqid(t);
      for (int i = 0; i < kEach; ++i) {
        ProtoCodec codec;
        codec.encode(req, 0);
        seen[t].push_back(SequenceOf(FrameBytes(codec)));
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<uint32_t> all;
  for (const auto& list : seen) all.insert(list.begin(), list.end());
  // The set merges equal numbers: if two of the 16000 encodes drew the same sequence, its size
  // would fall short. The test does not depend on where the counter stood at the start.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

TEST(ProtoCodecDecode, GoldenFrameDecodes) {
  ProtoCodec codec;
  // Written out by hand instead of encoded, so an error made the same way in encode and decode
  // can't cancel out.
  ASSERT_EQ(Decode(&codec, Unhex("00 00 00 18 00 00 00 0E" + Hex("ShareApplyReq") + "00 0A 00 00 00 00 01")), 0);
  ASSERT_NE(codec.message, nullptr);
  EXPECT_EQ(codec.message->GetTypeName(), "ShareApplyReq");
  EXPECT_TRUE(static_cast<ShareApplyReq*>(codec.message)->has_head());
  // 0 means the type has no code, not that decoding failed.
  EXPECT_EQ(codec.messageType, 0);
}

TEST(ProtoCodecDecode, ResultTable) {
  GeneralMessage general;
  general.set_data("{}");
  const std::string generalBody = general.SerializeAsString();
  GeneralMessage headOnly;
  // data is required and left unset here, which is why this message is later written with
  // SerializePartialAsString, the call that skips the check for required fields.
  headOnly.mutable_head()->set_userid("u1");
  DrawMoveResp moveResp;
  moveResp.mutable_head()->set_respcode(0);
  TavlaDrawReq draw;
  draw.mutable_head()->set_reqid(4);
  draw.mutable_data()->set_drawid("1-0-1-1-u-9");
  const std::string good = RawFrame("GeneralMessage", generalBody);

  // In the rows below, 2 stands for a broken frame, 4 for a name that is not a known type, 5 for a
  // body that doesn't parse or lacks a required field, and 0 for success. A result of 5 still
  // leaves a message and its code, so a message that isn't null is no proof of success.
  struct Case {
    const char* what;
    std::string frame;
    int32_t result;
    bool hasMessage;
    int32_t code;
  };
  // In the row where the name runs past the sequence, the length 10 less 4 for the name length and
  // 4 for the sequence leaves 2 bytes, but the name claims 3. The name with a zero inside must be
  // looked up at its full 14 bytes; read as a C string it would match DrawMoveResp. The added byte
  // 0x0c is an end-group tag for field 1 with no group open.
  const Case cases[] = {
      {"empty", "", 2, false, 0},
      {"13 bytes", good.substr(0, 13), 2, false, 0},
      {"name length 1", Unhex("00 00 00 0A 00 00 00 01 00 00 00 00 00 01"), 2, false, 0},
      {"name length 0", Unhex("00 00 00 0A 00 00 00 00 00 41 00 00 00 01"), 2, false, 0},
      {"name length negative", Unhex("00 00 00 0A 80 00 00 02 41 00 00 00 00 01"), 2, false, 0},
      {"name runs past the sequence", Unhex("00 00 00 0A 00 00 00 03 41 00 00 00 00 01"), 2, false, 0},
      {"name cut by the frame end", good.substr(0, 20), 2, false, 0},
      {"unknown name", RawFrame("NoSuchMessage", ""), 4, false, 0},
      {"lower-case name", RawFrame("joinroomresp", ""), 4, false, 0},
      {"leading dot", RawFrame(".JoinRoomResp", ""), 4, false, 0},
      {"name with a zero inside", RawFrame(std::string("DrawMoveResp\0x", 14), ""), 4, false, 0},
      {"GeneralMessage without data", RawFrame("GeneralMessage", headOnly.SerializePartialAsString()), 5, true, 35},
      {"trailing garbage", RawFrame("GeneralMessage", generalBody + "\xff"), 5, true, 35},
      {"body cut inside a field", RawFrame("GeneralMessage", generalBody.substr(0, 3)), 5, true, 35},
      {"end-group tag in the body", RawFrame("GeneralMessage", generalBody + "\x0c"), 5, true, 35},
      {"GeneralMessage", good, 0, true, 35},
      {"DrawMoveResp", RawFrame("DrawMoveResp", moveResp.SerializeAsString()), 0, true, 14},
      {"TavlaDrawReq", RawFrame("TavlaDrawReq", draw.SerializeAsString()), 0, true, 21},
      {"no code: LocalError", RawFrame("LocalError", ""), 0, true, 0},
      {"no code: JoinRoomReq with an empty body", RawFrame("JoinRoomReq", ""), 5, true, 0},
      {"descriptor messages of the pool", RawFrame("google.protobuf.FileDescriptorProto", ""), 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new codec for each row, so that a message or code left by one row can't satisfy the next.
    ProtoCodec codec;
    EXPECT_EQ(Decode(&codec, c.frame), c.result);
    EXPECT_EQ(codec.message != nullptr, c.hasMessage);
    EXPECT_EQ(codec.messageType, c.code);
  }

  // What failed to parse is kept with what was read.
  ProtoCodec partial;
  ASSERT_EQ(Decode(&partial, RawFrame("GeneralMessage", headOnly.SerializePartialAsString())), 5);
  EXPECT_EQ(static_cast<GeneralMessage*>(partial.message)->head().userid(), "u1");
  EXPECT_FALSE(static_cast<GeneralMessage*>(partial.message)->has_data());
}

TEST(ProtoCodecDecode, ReusedCodecNeverPairsANewMessageWithAnOldCode) {
  DrawMoveResp moveResp;
  moveResp.mutable_head();
  ProtoCodec codec;
  ASSERT_EQ(Decode(&codec, RawFrame("DrawMoveResp", moveResp.SerializeAsString())), 0);
  ASSERT_EQ(codec.messageType, 14);
  ASSERT_EQ(Decode(&codec, RawFrame("LocalError", "")), 0);
  // The 14 of the first decode has to be cleared even though LocalError brings no code of its own.
  EXPECT_EQ(codec.messageType, 0);
  EXPECT_EQ(codec.message->GetTypeName(), "LocalError");
  EXPECT_EQ(Decode(&codec, RawFrame("Nope", "")), 4);
  // A failed lookup also drops the LocalError that the codec held until then.
  EXPECT_EQ(codec.message, nullptr);
}

TEST(ProtoCodecDecode, EveryCodedMessageRoundTrips) {
  // Written out here as the expected numbering, with no entry for 25, 28 and 31. A code changed in
  // typeCode has to be changed here too.
  const std::pair<const char*, int32_t> coded[] = {
      {"CreateRoomResp", 1},       {"JoinRoomResp", 2},         {"LeaveRoomResp", 3},
      {"DeleteRoomResp", 4},       {"ClearRoomResp", 5},        {"ShareDocResp", 6},
      {"RemoveShareDocResp", 7},   {"GotoPageResp", 8},         {"TavlaDrawResp", 9},
      {"TavlaDeleteDrawResp", 10}, {"SyncRoomDataResp", 11},    {"DrawUndoResp", 12},
      {"DrawScaleResp", 13},       {"DrawMoveResp", 14},        {"MemberJoinNotify", 15},
      {"MemberLeaveNotify", 16},   {"ClearRoomReq", 17},        {"ShareDocReq", 18},
      {"RemoveShareDocReq", 19},   {"GotoPageReq", 20},         {"TavlaDrawReq", 21},
      {"TavlaDeleteDrawReq", 22},  {"DocConvertNotify", 23},    {"GetRoomMemberResp", 24},
      {"AssignMemberAuthResp", 26}, {"AssignMemberAuthNotify", 27}, {"KickoutNotify", 29},
      {"DeleteRoomReq", 30},       {"DrawUndoReq", 32},         {"DrawScaleReq", 33},
      {"DrawMoveReq", 34},         {"GeneralMessage", 35},      {"DocImageMoveReq", 36},
      {"RoomSetStateResp", 37},    {"RoomSetStateNotify", 38},  {"RemoveWbPageReq", 39},
      {"RemoveWbPageResp", 40},
  };
  std::set<std::string> codedNames;
  for (const auto& [name, code] : coded) {
    SCOPED_TRACE(name);
    codedNames.insert(name);
    EXPECT_EQ(ProtoCodec::typeCode(name), code);
    std::unique_ptr<Message> original = NewByName(name);
    ASSERT_NE(original, nullptr);
    FillAll(original.get());
    ProtoCodec out;
    out.encode(*original, 0);
    ProtoCodec in;
    // Reads straight from the buffer of the encoding codec, which therefore has to live until the
    // decode is done.
    ASSERT_EQ(in.decode(out.frameData, out.frameLength), 0);
    EXPECT_EQ(in.messageType, code);
    EXPECT_TRUE(MessageDifferencer::Equals(*original, *in.message));
  }
  // Every other message of the schema decodes without a code.
  const auto* file = ReqHeader::descriptor()->file();
  int uncoded = 0;
  for (int i = 0; i < file->message_type_count(); ++i) {
    const std::string name = file->message_type(i)->name();
    if (codedNames.count(name)) continue;
    ++uncoded;
    EXPECT_EQ(ProtoCodec::typeCode(name.c_str()), 0) << name;
  }
  // A message added to the schema without a code changes this count, and one given a code but
  // missing from the table fails the check in the loop. Either way the table or the number needs
  // an update.
  EXPECT_EQ(uncoded, 42);
}

// Serialized bytes of `msg`'s unknown fields, for inspection.
std::string UnknownBytes(const Message& msg) {
  std::string out;
  google::protobuf::io::StringOutputStream stream(&out);
  google::protobuf::io::CodedOutputStream coded(&stream);
  msg.GetReflection()->GetUnknownFields(msg).SerializeToCodedStream(&coded);
  // The coded stream takes more room in the string than it fills. Trim writes out what is pending
  // and gives the rest back; without it the string returned here could be incomplete or end in
  // unused bytes.
  coded.Trim();
  return out;
}

TEST(ProtoCodecDecode, ParseSemantics) {
  // Unknown fields stay in the message and travel on.
  {
    // A tag is the field number times 8 plus the wire type: 111 * 8 + 0 = 888 is the varint F8 06,
    // and 112 * 8 + 2 = 898 is 82 07.
    std::string body = Unhex("0A 00") + Unhex("F8 06 2A") + Unhex("82 07 02 68 69");  // head, 111: 42, 112: "hi"
    ProtoCodec in;
    ASSERT_EQ(Decode(&in, RawFrame("ShareApplyResp", body)), 0);
    EXPECT_EQ(Hex(UnknownBytes(*in.message)), "F8 06 2A 82 07 02 68 69");
    // Known fields are written first and unknown ones after them. The body already has that order,
    // so it comes back byte for byte.
    EXPECT_EQ(Hex(in.message->SerializeAsString()), Hex(body));
  }
  // A NotifyHeader read from a ReqHeader keeps reqID and roomID; the rest is unknown.
  {
    ReqHeader req;
    req.set_authkey("k");
    req.set_userid("u");
    req.set_reqid(7);
    req.set_roomid(9);
    req.set_timestamp(11);
    NotifyHeader notify;
    ASSERT_TRUE(notify.ParseFromString(req.SerializeAsString()));
    EXPECT_EQ(notify.reqid(), 7);
    EXPECT_EQ(notify.roomid(), 9);
    // Five fields were set and two are known to NotifyHeader, which leaves three.
    EXPECT_EQ(notify.GetReflection()->GetUnknownFields(notify).field_count(), 3);
  }
  // Packed coordinates read like one tag per element; writing is unpacked.
  {
    DrawData unpacked;
    unpacked.add_coordinates(0.5f);
    unpacked.add_coordinates(-1.0f);
    // 32 is field 6 as a length-delimited block, 08 its size for two four-byte floats, low byte
    // first: 0.5 and -1.
    const std::string packed = Unhex("32 08 00 00 00 3F 00 00 80 BF");
    DrawData fromPacked;
    ASSERT_TRUE(fromPacked.ParseFromString(packed));
    EXPECT_TRUE(MessageDifferencer::Equals(fromPacked, unpacked));
    // 35 is field 6 again, now with the wire type of a single 32-bit value, repeated before each
    // element.
    EXPECT_EQ(Hex(fromPacked.SerializeAsString()), "35 00 00 00 3F 35 00 00 80 BF");
  }
  // An enum number outside the enum is kept as an unknown varint.
  {
    ReqHeader head;
    head.set_reqid(1);
    const std::string body = Unhex("0A 02 18 01") + Unhex("10 07") + Unhex("1A 01 70");  // head, roomType 7, password
    ProtoCodec in;
    ASSERT_EQ(Decode(&in, RawFrame("CreateRoomReq", body)), 0);
    const auto* create = static_cast<CreateRoomReq*>(in.message);
    EXPECT_FALSE(create->has_roomtype());
    // The getter returns the default for an unset field, so only has_roomtype tells an unknown
    // number from a real ROOM_TEMP.
    EXPECT_EQ(create->roomtype(), CreateRoomReq::ROOM_TEMP);
    EXPECT_EQ(Hex(UnknownBytes(*create)), "10 07");
    // The unknown 10 07 moves behind the password, so a message that is read and written again
    // need not match its original bytes.
    EXPECT_EQ(Hex(create->SerializeAsString()), "0A 02 18 01 1A 01 70 10 07");
  }
  // The laser colour (255,0,0,255) travels as int32 -16776961, ten bytes of varint.
  {
    DrawData laser;
    laser.set_color(static_cast<int32_t>(0xFF0000FFu));
    EXPECT_EQ(laser.color(), -16776961);
    // A negative int32 is sign-extended to 64 bits before it is written as a varint, so it takes
    // ten bytes after the tag 38, while 255 below takes two.
    EXPECT_EQ(Hex(laser.SerializeAsString()), "38 FF 81 80 F8 FF FF FF FF FF 01");
    DrawData black;
    black.set_color(255);
    EXPECT_EQ(Hex(black.SerializeAsString()), "38 FF 01");
  }
}

}  // namespace

namespace {

// protoc reads the body of a codec frame on its own, from the schema file.
TEST(ProtoCodecEncode, BodyReadsBackWithProtoc) {
  TavlaDrawReq req;
  req.mutable_head()->set_userid("u-1");
  req.mutable_head()->set_roomid(1234567890123LL);
  DrawData* data = req.mutable_data();
  data->set_drawid("1234567890123-0-1-1-u-1-1700000000");
  data->set_pageindex("1");
  data->add_coordinates(-0.5f);
  data->add_coordinates(0.25f);
  data->set_color(-16776961);
  data->set_linesize(3);
  data->set_isfinal(true);
  ProtoCodec codec;
  codec.encode(req, 3);
  const std::string frame = FrameBytes(codec);
  // sizeof counts the closing zero, as the frame's name length does: 13 here.
  const size_t nameLen = sizeof("TavlaDrawReq");
  // The body starts after two length fields and the name, at 8 + 13 = 21. The 12 taken off the
  // size is those two fields plus the sequence at the end.
  const std::string body = frame.substr(8 + nameLen, frame.size() - 12 - nameLen);

  // An array and not a pointer to a literal, because mkstemp writes the chosen name over the X's.
  char path[] = "/tmp/tavla_body_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
  close(fd);
  // protoc's error output is thrown away; if it can't run or can't read the body, the text stays
  // empty or incomplete and the comparison at the end fails.
  const std::string cmd = std::string(QOR_PROTOC) + " -I " QOR_RPC_PROTO_DIR " --decode=TavlaDrawReq rpc_interface.proto < " +
                          path + " 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buf[256];
  while (fgets(buf, sizeof buf, pipe)) text += buf;
  // pclose waits for the command to finish, so the file is removed only after protoc has read it.
  pclose(pipe);
  unlink(path);
  // protoc prints fields in the order of their numbers, not the order they were set, so isFinal
  // comes before lineSize.
  EXPECT_EQ(text,
            "head {\n  userID: \"u-1\"\n  roomID: 1234567890123\n}\n"
            "data {\n  drawID: \"1234567890123-0-1-1-u-1-1700000000\"\n  pageIndex: \"1\"\n"
            "  coordinates: -0.5\n  coordinates: 0.25\n  color: -16776961\n  isFinal: true\n  lineSize: 3\n}\n");
}

}  // namespace
