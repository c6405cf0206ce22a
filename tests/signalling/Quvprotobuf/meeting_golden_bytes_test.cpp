// Golden bytes of the meeting, interphone, conference and chatroom messages
// (message bytes, before the coder's length prefix), and how their readers
// treat what the generated code alone decides: required fields, unknown
// fields, a known number with another wire type.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "serviceConference/Quvprotobuf/AgoraLiveMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceMessage.pb.h"
#include "meeting/CreateInterphone.pb.h"
#include "meeting/DismissMultimediaMeeting.pb.h"
#include "meeting/GetMeetingList.pb.h"
#include "meeting/InviteJoinChatRoom.pb.h"
#include "serviceChatroom/Quvprotobuf/KickMember.pb.h"
#include "meeting/PublishVideo.pb.h"
#include "meeting/SipMessageCmdData.pb.h"
#include "serviceChatroom/Quvprotobuf/UpdateChatroomInfo.pb.h"
#include "serviceChatroom/Quvprotobuf/UpdateMemberOption.pb.h"

namespace {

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

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 3) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

DismissMultimediaMeetingInner Dismissal(uint32_t type, const std::string& id) {
  DismissMultimediaMeetingInner m;
  m.set_voiceorvideo(type);
  m.set_meetingid(id);
  return m;
}

InviteMemberInner Member(const std::string& account, uint32_t isvoip) {
  InviteMemberInner m;
  m.set_useracc(account);
  m.set_isvoip(isvoip);
  return m;
}

CreateInterphoneInner Interphone(uint32_t voice_mode, uint32_t auto_delete) {
  CreateInterphoneInner m;
  m.add_member("a");
  m.add_member("b");
  // A voice mode of 0 is not written at all.
  if (voice_mode > 0) m.set_voicemode(voice_mode);
  m.set_autodelete(auto_delete);
  return m;
}

TEST(MeetingGoldenBytes, MessagesEncodeToTheFixedBytes) {
  PublishVideoInner publish;
  publish.set_meetingid("abc");
  GetMeetingListInner plain_list;
  plain_list.set_voiceorvideo(2);
  GetMeetingListInner paged = plain_list;
  paged.set_page(1);
  paged.set_pagesize(0);
  paged.set_isasc(2);
  SipMessageCmdDataInner typed;
  typed.set_var(601);
  typed.set_type(0);
  SipMessageCmdDataInner custom;
  custom.set_var(601);
  custom.set_custom("");
  ConferenceMessageInner conference;
  conference.set_path("p");
  conference.set_content("e30=");  // "{}" in Base64, as the sender writes it
  UpdateMemberOptionInner option;
  option.set_neednotify(-1);
  UpdateChatroomInfoInner room;
  room.set_allmutemode(static_cast<uint32_t>(-1));

  const struct {
    const char* name;
    std::string bytes;
    const char* hex;
  } rows[] = {
      {"dismissal (1, \"123\")", Dismissal(1, "123").SerializeAsString(), "08 01 12 03 31 32 33"},
      {"publish \"abc\"", publish.SerializeAsString(), "0A 03 61 62 63"},
      {"member whose isvoip is 0", Member("u", 1).SerializeAsString(), "0A 01 75 10 01"},
      {"member in every other case", Member("u", 2).SerializeAsString(), "0A 01 75 10 02"},
      {"interphone, voice mode 0, deletion on", Interphone(0, 2).SerializeAsString(), "0A 01 61 0A 01 62 18 02"},
      {"interphone, voice mode 1, deletion off", Interphone(1, 1).SerializeAsString(),
       "0A 01 61 0A 01 62 10 01 18 01"},
      {"plain list of type 2", plain_list.SerializeAsString(), "08 02"},
      {"paged list, page 1, size 0, descending", paged.SerializeAsString(), "08 02 18 01 20 00 28 02"},
      {"type tag", typed.SerializeAsString().substr(3, 2), "80 01"},
      {"custom tag", custom.SerializeAsString().substr(3, 2), "AA 01"},
      {"conference body after the path", conference.SerializeAsString().substr(3), "12 04 65 33 30 3D"},
      {"member option's needNotify -1", option.SerializeAsString(), "28 FF FF FF FF FF FF FF FF FF 01"},
      {"room update's allMuteMode from -1", room.SerializeAsString(), "28 FF FF FF FF 0F"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.hex, Hex(row.bytes)) << row.name;
  // Publishing and stopping are told apart by the envelope's protoType only.
  EXPECT_EQ(publish.SerializeAsString(), Unhex("0A 03 61 62 63"));
}

TEST(MeetingGoldenBytes, RequiredFieldsAndUnknownFieldsDecideWhatParses) {
  AgoraLiveMessage::AgoraLiveMessageInner agora;
  agora.set_agoraappid("app");
  AgoraLiveMessage::AgoraLiveMessageInner agora_back;
  EXPECT_FALSE(agora_back.ParseFromString(agora.SerializePartialAsString())) << "channelName is required";
  agora.set_channelname("c");
  EXPECT_TRUE(agora_back.ParseFromString(agora.SerializeAsString()));

  ConferenceMessageInner no_path;
  no_path.set_content("e30=");
  ConferenceMessageInner conference;
  EXPECT_FALSE(conference.ParseFromString(no_path.SerializePartialAsString())) << "path is required";

  // An unknown field 30 is kept and written after the known fields.
  DismissMultimediaMeetingInner unknown;
  ASSERT_TRUE(unknown.ParseFromString(Unhex("F2 01 01 7A 08 01 12 01 31")));
  EXPECT_EQ(1u, unknown.voiceorvideo());
  EXPECT_EQ("08 01 12 01 31 F2 01 01 7A", Hex(unknown.SerializeAsString()));

  // Field 1 sent length-delimited is not the known varint field.
  DismissMultimediaMeetingInner wrong_type;
  ASSERT_TRUE(wrong_type.ParseFromString(Unhex("0A 01 78")));
  EXPECT_FALSE(wrong_type.has_voiceorvideo());
  EXPECT_EQ("0A 01 78", Hex(wrong_type.SerializeAsString()));

  InviteJoinChatRoomInner invitation;
  ASSERT_TRUE(invitation.ParseFromString(Unhex("3A 02 73 37")));
  EXPECT_EQ("s7", invitation.sparetext7());

  KickMemberInner kick;
  ASSERT_TRUE(kick.ParseFromString(Unhex("12 01 61 12 01 62 12 01 63")));
  ASSERT_EQ(3, kick.userid_size());
  EXPECT_EQ("c", kick.userid(2));
}

}  // namespace
