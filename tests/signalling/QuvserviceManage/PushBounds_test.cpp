// The measure of a received push on its own bytes: which frames it refuses,
// which it takes as they are, and the conference notification it stands in
// for one whose text is too long.
#include "QuvserviceManage/PushBounds.h"

#include <gtest/gtest.h>

#include <string>

#include "ProtobufCoder.h"
#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "login/PushMsg.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceNotification.pb.h"

namespace {

using vantor::PushMeasure;

std::string Frame(uint32_t type, const std::string& payload, bool answer = false) {
  MsgLiteInner envelope;
  envelope.set_prototype(type);
  envelope.set_protodata(payload);
  envelope.set_protoerrorcode(200);
  envelope.set_timestamp(1234567);
  if (answer) envelope.set_protoclientno(7);
  return vantor::proto::EncodeDelimited(envelope);
}

std::string ChatPush(size_t content, uint32_t plainLength = 0, size_t fileUrl = 0) {
  PushMsgInner push;
  push.set_msgid("m1");
  push.set_msgcontent(std::string(content, 'c'));
  if (plainLength != 0) push.set_msgcontentlen(plainLength);
  if (fileUrl != 0) push.set_msgfileurl(std::string(fileUrl, 'u'));
  return vantor::proto::EncodeDelimited(push);
}

std::string ConferencePush(uint32_t var, size_t text) {
  ConferenceNotificationInner notification;
  notification.set_var(var);
  notification.set_jsonstr(std::string(text, 'j'));
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(1);
  wrapper.set_data(vantor::proto::EncodeDelimited(notification));
  return vantor::proto::EncodeDelimited(wrapper);
}

TEST(PushBoundsTest, PushesAreJudgedOnTheirFrame) {
  const size_t text = vantor::kMaxPushedTextBytes;
  const struct {
    const char* what;
    std::string frame;
    PushMeasure::Verdict verdict;
  } cases[] = {
      {"a chat text that fits", Frame(159, ChatPush(text)), PushMeasure::kTake},
      {"a plain chat text one byte too long", Frame(159, ChatPush(text + 1)), PushMeasure::kRefuse},
      {"the same under the other chatroom type", Frame(160, ChatPush(text + 1)), PushMeasure::kRefuse},
      // Measured once inflated, where its first zero ends it.
      {"a compressed content", Frame(159, ChatPush(text + 1, 100000)), PushMeasure::kTake},
      {"a compressed content past the push's bound",
       Frame(159, ChatPush(vantor::kMaxChatroomPushBytes, 100000)), PushMeasure::kRefuse},
      {"another field past the push's bound", Frame(159, ChatPush(10, 0, vantor::kMaxChatroomPushBytes)),
       PushMeasure::kRefuse},
      {"the answer to a send", Frame(160, ChatPush(text + 1), /*answer=*/true), PushMeasure::kTake},
      {"a one-to-one message is not judged here", Frame(1129, ChatPush(text + 1)), PushMeasure::kTake},
      {"a conference text within its bound", Frame(31, ConferencePush(5, 1 << 20)), PushMeasure::kTake},
      {"a conference text past its bound", Frame(31, ConferencePush(5, vantor::kMaxConferencePushBytes)),
       PushMeasure::kReplace},
      {"bytes that do not parse", std::string("\x05\x08\x9f\x01\x12\x7f", 6), PushMeasure::kTake},
      {"no frame at all", std::string("\xff", 1), PushMeasure::kTake},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.verdict, vantor::MeasurePush(c.frame.data(), c.frame.size()).verdict);
  }
}

// The stand-in keeps the envelope's other fields and the notification's
// var, and carries no text; without a var it stays one that does not
// decode.
TEST(PushBoundsTest, AConferenceNotificationPastItsBoundKeepsAllButItsText) {
  for (const bool withVar : {true, false}) {
    SCOPED_TRACE(withVar);
    std::string payload = ConferencePush(13, vantor::kMaxConferencePushBytes);
    if (!withVar) {
      comm::MsgDataInner wrapper;
      ConferenceNotificationInner notification;
      notification.set_jsonstr(std::string(vantor::kMaxConferencePushBytes, 'j'));
      wrapper.set_data(vantor::proto::EncodeDelimited(notification));
      payload = vantor::proto::EncodeDelimited(wrapper);
    }
    const std::string frame = Frame(31, payload);
    const PushMeasure measure = vantor::MeasurePush(frame.data(), frame.size());
    ASSERT_EQ(PushMeasure::kReplace, measure.verdict);
    EXPECT_LT(measure.frame.size(), 100u);
    MsgLiteInner envelope;
    ASSERT_EQ(0, vantor::TProtobufCoder::DecodeMessage(&envelope, measure.frame.data(),
                                                       static_cast<int>(measure.frame.size())));
    EXPECT_EQ(31u, envelope.prototype());
    EXPECT_EQ(200u, envelope.protoerrorcode());
    EXPECT_EQ(1234567u, envelope.timestamp());
    EXPECT_FALSE(envelope.has_protoclientno());
    comm::MsgDataInner wrapper;
    ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(envelope.protodata(), &wrapper));
    ConferenceNotificationInner notification;
    const auto decoded = vantor::proto::DecodeDelimited(wrapper.data(), &notification);
    if (withVar) {
      ASSERT_EQ(vantor::proto::DecodeStatus::kOk, decoded);
      EXPECT_EQ(13u, notification.var());
      EXPECT_EQ(1u, wrapper.msgtype());
    } else {
      EXPECT_FALSE(notification.has_var());
    }
    EXPECT_FALSE(notification.has_jsonstr());
  }
}

}  // namespace
