// Wire form of the meeting, conference and chatroom messages where the
// server depends on exact bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "serviceConference/Quvprotobuf/ConferenceMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceNotification.pb.h"
#include "serviceChatroom/Quvprotobuf/KickMember.pb.h"
#include "meeting/SetSpeakListen.pb.h"
#include "meeting/SipMessageCmdData.pb.h"
#include "serviceChatroom/Quvprotobuf/UpdateChatroomInfo.pb.h"
#include "serviceChatroom/Quvprotobuf/UpdateMemberOption.pb.h"

namespace {

// Takes each byte as unsigned char, so 0xFF prints as "FF" and is not sign-extended. The four-char
// buffer holds two digits, a space and the terminator; the last space is dropped, and empty input
// gives an empty string.
std::string Hex(const std::string& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

TEST(MeetingMessagesTest, FieldsEncodeAsTheServerReadsThem) {
  SetSpeakListenInner speak;
  speak.set_option(0);
  SipMessageCmdDataInner command;
  // 601 is 4 * 128 + 89, so its varint is D9 04: 89 with the continuation bit set, then 4.
  command.set_var(601);
  SipMessageCmdDataInner three_party;
  three_party.set_var(1);
  // Field 24 as a varint has the tag 24 * 8 = 192, which no longer fits in seven bits and becomes
  // C0 01.
  three_party.set_calltype(1);
  UpdateMemberOptionInner mute;
  mute.set_muteduration(60);
  UpdateChatroomInfoInner notify;
  // A negative int32 is sign-extended to 64 bits before encoding, hence nine FF bytes and a final
  // 01. Field 5 is written ahead of field 6 although it is set later.
  notify.set_neednotify(-1);
  notify.set_allmutemode(1);
  KickMemberInner kick;
  kick.add_userid("u");
  ConferenceMessageInner conference;
  conference.set_path("/REST/Conference/Info?source=SDK");

  const struct {
    const char* name;
    std::string bytes;
    const char* hex;
  } rows[] = {
      {"option 0 is still written", speak.SerializeAsString(), "20 00"},
      {"smallest command", command.SerializeAsString(), "08 D9 04"},
      {"two-byte tag of calltype", three_party.SerializeAsString(), "08 01 C0 01 01"},
      {"mute duration", mute.SerializeAsString(), "20 3C"},
      {"negative int32 is ten bytes", notify.SerializeAsString(), "28 01 30 FF FF FF FF FF FF FF FF FF 01"},
      {"kicked member is field 2", kick.SerializeAsString(), "12 01 75"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.hex, Hex(row.bytes)) << row.name;
  const std::string path = conference.SerializeAsString();
  // The path has 32 bytes; one tag byte and one length byte (0x20) make 34.
  ASSERT_EQ(34u, path.size());
  EXPECT_EQ("0A 20", Hex(path.substr(0, 2)));
}

TEST(MeetingMessagesTest, RequiredFieldsDecideWhatParses) {
  SipMessageCmdDataInner only_sender;
  only_sender.set_sender("x");
  SipMessageCmdDataInner parsed;
  // The partial serializer is needed to get bytes out of a message whose required var is unset;
  // the parser then refuses them.
  EXPECT_FALSE(parsed.ParseFromString(only_sender.SerializePartialAsString()));
  ConferenceNotificationInner no_var;
  no_var.set_jsonstr("{}");
  ConferenceNotificationInner notification;
  EXPECT_FALSE(notification.ParseFromString(no_var.SerializePartialAsString()));
  // Field 2 of a notification stays plain text even when it looks like Base64.
  no_var.set_var(23);
  // "e30=" is Base64 for "{}", so a reader that decoded the field would return different text.
  no_var.set_jsonstr("e30=");
  ASSERT_TRUE(notification.ParseFromString(no_var.SerializeAsString()));
  EXPECT_EQ("e30=", notification.jsonstr());
}

}  // namespace
