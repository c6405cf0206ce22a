// The H5 courseware messages on their own: framing, required fields, the
// signed and unsigned round ids, and an outside decoder's reading.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ProtobufCoder.h"
#include "decode_raw.h"
#include "h5courseware.pb.h"

namespace {

// Encodes a message with its length prefix. The returned string copies the bytes while the coder
// that holds them is still alive. The check is EXPECT because ASSERT cannot be used in a function
// that returns a value, so a failed encode marks the test failed and carries on.
std::string Framed(const google::protobuf::MessageLite& msg) {
  vantor::TProtobufCoder coder;
  EXPECT_EQ(0, coder.EncodeMessage(&msg));
  return std::string(coder.data(), coder.size());
}

// Hands the decoder's result code straight back, so a test can expect 0 or a particular error.
template <typename T>
int Decode(T* msg, const std::string& bytes) {
  return vantor::TProtobufCoder::DecodeMessage(msg, bytes.data(), static_cast<int>(bytes.size()));
}

// A varint-framed body built by hand.
std::string FrameBody(const std::string& body) { return std::string(1, static_cast<char>(body.size())) + body; }

TEST(H5Messages, OperateRequestKeepsTheOrderOfItsOperates) {
  businesspb::H5OperateReq req;
  req.set_classid(123456);
  req.set_userid(42);
  auto* page = req.add_operates();
  page->set_operatetype(2);
  auto* status = page->mutable_coursewarestatusreq();
  status->set_operate(1);
  auto* record = status->mutable_coursewarestatus();
  record->set_cid("123456");
  record->set_textbookid("/a.html");
  record->set_textbooktype("1");
  record->set_page(3);
  auto* stat = req.add_operates();
  stat->set_operatetype(4);
  stat->mutable_statmessagereq()->set_statisticsdata("{\"n\":1}");

  businesspb::H5OperateReq back;
  ASSERT_EQ(0, Decode(&back, Framed(req)));
  // Stops the test on a wrong count, since the indexed reads below need both entries to exist. The
  // two entries carry different types and payloads, so a swap would show.
  ASSERT_EQ(2, back.operates_size());
  EXPECT_EQ(2, back.operates(0).operatetype());
  EXPECT_EQ(3, back.operates(0).coursewarestatusreq().coursewarestatus().page());
  EXPECT_EQ(4, back.operates(1).operatetype());
  EXPECT_EQ("{\"n\":1}", back.operates(1).statmessagereq().statisticsdata());
}

TEST(H5Messages, RequiredFieldsDecideTheDecode) {
  // GroupPKStatResp: status (field 1) without its result (field 5) fails;
  // with both it decodes, leaving the optional fields absent.
  const std::string statusOnly = std::string("\x08\xc8\x01", 3);  // 1: 200
  businesspb::GroupPKStatResp pk;
  EXPECT_EQ(vantor::ERR_CODER_MALFORMED, Decode(&pk, FrameBody(statusOnly)));
  // 0x2a is field 5, length-delimited (5 * 8 + 2), holding 4 bytes: 0x0a for field 1, length 2,
  // then "ok".
  const std::string result = std::string("\x2a\x04\x0a\x02ok", 6);  // 5: {1: "ok"}
  // A fresh message, so nothing left by the failed decode can supply a required field.
  businesspb::GroupPKStatResp full;
  // The body is 3 + 6 = 9 bytes, well within the 127 that FrameBody's one-byte length can express.
  ASSERT_EQ(0, Decode(&full, FrameBody(statusOnly + result)));
  EXPECT_EQ(200, full.statuscode());
  EXPECT_EQ("ok", full.result().value());
  EXPECT_FALSE(full.has_operatetype());
  EXPECT_FALSE(full.has_errormsg());

  // A sync answer whose only operate lacks its type fails as a whole.
  businesspb::H5OperateSyncResp sync;
  sync.set_classid(1);
  sync.set_userid(2);
  sync.add_operates()->mutable_statmessagereq()->set_statisticsdata("x");
  businesspb::H5OperateSyncResp syncBack;
  // Framed also expects the encode to return 0, so the incomplete message must get through
  // encoding and be refused only on decode.
  EXPECT_EQ(vantor::ERR_CODER_MALFORMED, Decode(&syncBack, Framed(sync)));
  // Only the type is added to the same message, which pins the earlier failure on its absence.
  sync.mutable_operates(0)->set_operatetype(4);
  businesspb::H5OperateSyncResp typed;
  EXPECT_EQ(0, Decode(&typed, Framed(sync)));
}

TEST(H5Messages, RoundIdIsSignedInTheAnswerAndItsUnsignedImageInTheRequest) {
  businesspb::H5PKSyncResp resp;
  resp.set_classid(123456);
  resp.set_userid(42);
  resp.set_roundid(-5);
  businesspb::H5PKSyncResp respBack;
  ASSERT_EQ(0, Decode(&respBack, Framed(resp)));
  EXPECT_EQ(-5, respBack.roundid());
  EXPECT_FALSE(respBack.has_record());

  businesspb::H5PKSyncReq req;
  req.set_classid(123456);
  req.set_userid(42);
  // The cast wraps modulo 2^64: -5 becomes 2^64 - 5, which is UINT64_MAX - 4.
  req.set_roundid(static_cast<uint64_t>(int64_t{-5}));
  EXPECT_EQ(UINT64_MAX - 4, req.roundid());
  // The same ten-byte varint on the wire: each side reads its own image.
  EXPECT_EQ(resp.SerializeAsString(), req.SerializeAsString());
  businesspb::H5PKSyncResp asAnswer;
  // These bytes carry no length prefix, so they are parsed directly and not through Decode.
  ASSERT_TRUE(asAnswer.ParseFromString(req.SerializeAsString()));
  EXPECT_EQ(-5, asAnswer.roundid());
}

TEST(H5Messages, AnOutsideDecoderReadsTheRequestAsEncoded) {
  businesspb::H5OperateReq req;
  req.set_classid(123456);
  req.set_userid(42);
  auto* op = req.add_operates();
  op->set_operatetype(5);
  auto* clear = op->mutable_classmessageclearreq();
  clear->set_operate(1);
  auto* record = clear->mutable_classmessageclear();
  record->set_cid("c");
  record->set_ownerid("42");
  record->set_textbookid("b");
  record->set_textbooktype("1");
  record->set_page(2);
  const std::string framed = Framed(req);
  // Confirms a one-byte prefix before substr(1) strips it: the body here is 31 bytes, the frame
  // 32. A body of 128 or more would need a longer prefix and fail here. The uint8_t cast keeps a
  // high byte from turning negative.
  ASSERT_EQ(static_cast<size_t>(static_cast<uint8_t>(framed[0])) + 1, framed.size());
  EXPECT_EQ(
      "1: 123456\n"
      "2: 42\n"
      "3 {\n"
      "  1: 5\n"
      "  6 {\n"
      "    1: 1\n"
      "    2 {\n"
      "      1: \"c\"\n"
      "      2: \"42\"\n"
      "      3: \"b\"\n"
      "      4: \"1\"\n"
      "      5: 2\n"
      "    }\n"
      "  }\n"
      "}\n",
      qortest::DecodeRaw(framed.substr(1)));
}

}  // namespace
