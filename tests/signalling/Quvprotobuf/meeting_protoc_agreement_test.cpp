// Every meeting, conference and chatroom message with each field set:
// protoc decodes what the generated code writes to the text it was built
// from, and encodes that text to the same bytes. Each message file sits in
// the folder of the service that owns it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "meeting/ControlInterphoneMic.pb.h"
#include "meeting/ControlInterphoneMicResp.pb.h"
#include "meeting/CreateInterphone.pb.h"
#include "meeting/CreateInterphoneResp.pb.h"
#include "meeting/CreateMultimediaMeeting.pb.h"
#include "meeting/CreateMultimediaMeetingResp.pb.h"
#include "meeting/DeleteMultimediaMeetingMember.pb.h"
#include "meeting/DismissMultimediaMeeting.pb.h"
#include "meeting/GetInterphoneMembers.pb.h"
#include "meeting/GetInterphoneMembersResp.pb.h"
#include "meeting/GetMeetingList.pb.h"
#include "meeting/GetMeetingListResp.pb.h"
#include "meeting/GetMeetingMembers.pb.h"
#include "meeting/GetMeetingMembersResp.pb.h"
#include "meeting/InviteJoinChatRoom.pb.h"
#include "meeting/PublishVideo.pb.h"
#include "meeting/SetConfUserState.pb.h"
#include "meeting/SetSpeakListen.pb.h"
#include "meeting/SharedData.pb.h"
#include "meeting/SipMessageCmdData.pb.h"
#include "serviceChatroom/Quvprotobuf/EnterChatroom.pb.h"
#include "serviceChatroom/Quvprotobuf/EnterChatroomResp.pb.h"
#include "serviceChatroom/Quvprotobuf/ExitChatroom.pb.h"
#include "serviceChatroom/Quvprotobuf/FetchChatroomInfo.pb.h"
#include "serviceChatroom/Quvprotobuf/FetchChatroomInfoResp.pb.h"
#include "serviceChatroom/Quvprotobuf/FetchChatroomMembers.pb.h"
#include "serviceChatroom/Quvprotobuf/FetchChatroomMembersResp.pb.h"
#include "serviceChatroom/Quvprotobuf/KickMember.pb.h"
#include "serviceChatroom/Quvprotobuf/UpdateChatRoomMemberRole.pb.h"
#include "serviceChatroom/Quvprotobuf/UpdateChatroomInfo.pb.h"
#include "serviceChatroom/Quvprotobuf/UpdateMemberOption.pb.h"
#include "serviceChatroom/Quvprotobuf/UpdateMyChatroomMemberInfo.pb.h"
#include "serviceConference/Quvprotobuf/AgoraLiveMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceMessageResp.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceNotification.pb.h"

namespace {

struct Row {
  const char* type;  // protoc's name of the message
  const char* file;  // below its import root
  std::unique_ptr<google::protobuf::MessageLite> (*make)();
  const char* text;  // protoc's text form, every field set
};

template <class T>
std::unique_ptr<google::protobuf::MessageLite> Make() {
  return std::make_unique<T>();
}

// protoc with `mode` over `input`; its standard output.
std::string Protoc(const std::string& mode, const Row& row, const std::string& input) {
  char path[] = "/tmp/qor_meeting_protoc_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  FILE* f = fdopen(fd, "wb");
  fwrite(input.data(), 1, input.size(), f);
  fclose(f);
  const std::string root =
      std::string(row.file).rfind("meeting/", 0) == 0 ? QOR_MEETING_PROTO_ROOT : QOR_SDK_SOURCE_ROOT;
  const std::string cmd = std::string(QOR_PROTOC) + " --" + mode + "=" + row.type + " -I " + root + " " + root +
                          "/" + row.file + " < " + path + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::remove(path);
  return out;
}

TEST(MeetingProtoc, EveryMessageAgreesWithProtocBothWays) {
  const Row rows[] = {
      {"ControlInterphoneMicInner", "meeting/ControlInterphoneMic.proto",
       &Make<ControlInterphoneMicInner>,
       R"(meetingId: "mee1"
isControl: 102
)"},
      {"ControlInterphoneMicRespInner", "meeting/ControlInterphoneMicResp.proto",
       &Make<ControlInterphoneMicRespInner>,
       R"(controller: "con1"
)"},
      {"CreateInterphoneInner", "meeting/CreateInterphone.proto",
       &Make<CreateInterphoneInner>,
       R"(member: "mem1"
member: "mem1b"
voiceMode: 102
autoDelete: 103
)"},
      {"CreateInterphoneRespInner", "meeting/CreateInterphoneResp.proto",
       &Make<CreateInterphoneRespInner>,
       R"(meetingid: "mee1"
)"},
      {"CreateMultimediaMeetingInner", "meeting/CreateMultimediaMeeting.proto",
       &Make<CreateMultimediaMeetingInner>,
       R"(voiceOrVideo: 101
meetingName: "mee2"
password: "pas3"
square: 104
keywords: "key5"
voiceMode: 106
autoClose: 107
autoDelete: 108
callbackmode: 109
asUserdata: "asU10"
domain: "dom11"
isPrivate: 112
)"},
      {"CreateMultimediaMeetingRespInner", "meeting/CreateMultimediaMeetingResp.proto",
       &Make<CreateMultimediaMeetingRespInner>,
       R"(meetingid: "mee1"
)"},
      {"DeleteMultimediaMeetingMemberInner", "meeting/DeleteMultimediaMeetingMember.proto",
       &Make<DeleteMultimediaMeetingMemberInner>,
       R"(voiceOrVideo: 101
meetingId: "mee2"
member: "mem3"
isVoIP: 104
)"},
      {"DismissMultimediaMeetingInner", "meeting/DismissMultimediaMeeting.proto",
       &Make<DismissMultimediaMeetingInner>,
       R"(voiceOrVideo: 101
meetingId: "mee2"
)"},
      {"GetInterphoneMembersInner", "meeting/GetInterphoneMembers.proto",
       &Make<GetInterphoneMembersInner>,
       R"(meetingId: "mee1"
)"},
      {"GetInterphoneMembersRespInner", "meeting/GetInterphoneMembersResp.proto",
       &Make<GetInterphoneMembersRespInner>,
       R"(members {
  member: "mem1"
  type: 102
  mic: 103
  online: 104
}
members {
  member: "mem1"
  type: 102
  mic: 103
  online: 104
}
voipprefix: "voi2"
)"},
      {"InterphoneMemberInner", "meeting/GetInterphoneMembersResp.proto",
       &Make<InterphoneMemberInner>,
       R"(member: "mem1"
type: 102
mic: 103
online: 104
)"},
      {"GetMeetingListInner", "meeting/GetMeetingList.proto",
       &Make<GetMeetingListInner>,
       R"(voiceOrVideo: 101
keywords: "key2"
page: 103
pageSize: 104
isAsc: 105
)"},
      {"GetMeetingListRespInner", "meeting/GetMeetingListResp.proto",
       &Make<GetMeetingListRespInner>,
       R"(meetings {
  meetingid: "mee1"
  name: "nam2"
  creator: "cre3"
  square: 104
  validate: 105
  keywords: "key6"
  joined: 107
  creatornickname: "cre8"
}
meetings {
  meetingid: "mee1"
  name: "nam2"
  creator: "cre3"
  square: 104
  validate: 105
  keywords: "key6"
  joined: 107
  creatornickname: "cre8"
}
page: 102
pagesize: 103
totalpage: 104
totalrecords: 105
isAsc: 106
)"},
      {"MeetingRoomInner", "meeting/GetMeetingListResp.proto",
       &Make<MeetingRoomInner>,
       R"(meetingid: "mee1"
name: "nam2"
creator: "cre3"
square: 104
validate: 105
keywords: "key6"
joined: 107
creatornickname: "cre8"
)"},
      {"GetMeetingMembersInner", "meeting/GetMeetingMembers.proto",
       &Make<GetMeetingMembersInner>,
       R"(meetingType: 101
meetingId: "mee2"
)"},
      {"GetMeetingMembersRespInner", "meeting/GetMeetingMembersResp.proto",
       &Make<GetMeetingMembersRespInner>,
       R"(members {
  member: "mem1"
  type: 102
  videostate: 103
  videosource: "vid4"
  state: "sta5"
  datastate: 106
  datasource: "dat7"
  forbid: "for8"
  spareText9: "spa9"
  videocryptotype: "vid10"
  videocryptokey: "vid11"
  datacryptotype: "dat12"
  datacryptokey: "dat13"
}
members {
  member: "mem1"
  type: 102
  videostate: 103
  videosource: "vid4"
  state: "sta5"
  datastate: 106
  datasource: "dat7"
  forbid: "for8"
  spareText9: "spa9"
  videocryptotype: "vid10"
  videocryptokey: "vid11"
  datacryptotype: "dat12"
  datacryptokey: "dat13"
}
voipprefix: "voi2"
)"},
      {"MeetingMemberInner", "meeting/GetMeetingMembersResp.proto",
       &Make<MeetingMemberInner>,
       R"(member: "mem1"
type: 102
videostate: 103
videosource: "vid4"
state: "sta5"
datastate: 106
datasource: "dat7"
forbid: "for8"
spareText9: "spa9"
videocryptotype: "vid10"
videocryptokey: "vid11"
datacryptotype: "dat12"
datacryptokey: "dat13"
)"},
      {"InviteJoinChatRoomInner", "meeting/InviteJoinChatRoom.proto",
       &Make<InviteJoinChatRoomInner>,
       R"(chatRoomType: 101
meetingId: "mee2"
isSpeak: 103
isListen: 104
members {
  useracc: "use1"
  isvoip: 102
}
members {
  useracc: "use1"
  isvoip: 102
}
disNumber: "dis6"
spareText7: "spa7"
sdkuserdata: "sdk8"
serveruserdata: "ser9"
serverjsondata: "ser10"
)"},
      {"InviteMemberInner", "meeting/InviteJoinChatRoom.proto",
       &Make<InviteMemberInner>,
       R"(useracc: "use1"
isvoip: 102
)"},
      {"PublishVideoInner", "meeting/PublishVideo.proto",
       &Make<PublishVideoInner>,
       R"(meetingId: "mee1"
)"},
      {"SetConfUserStateInner", "meeting/SetConfUserState.proto",
       &Make<SetConfUserStateInner>,
       R"(meetingType: 101
meetingId: "mee2"
authority: 103
useracc: "use4"
state: "sta5"
asUserdata: "asU6"
isVoIP: 107
)"},
      {"SetSpeakListenInner", "meeting/SetSpeakListen.proto",
       &Make<SetSpeakListenInner>,
       R"(meetingType: 101
meetingId: "mee2"
useracc: "use3"
option: 104
isVoIP: 105
)"},
      {"SharedDataInner", "meeting/SharedData.proto",
       &Make<SharedDataInner>,
       R"(meetingType: 101
meetingId: "mee2"
useracc: "use3"
)"},
      {"SipMessageCmdDataInner", "meeting/SipMessageCmdData.proto",
       &Make<SipMessageCmdDataInner>,
       R"(var: 101
sender: "sen2"
receiver: "rec3"
interphoneid: "int4"
datecreated: "dat5"
from: "fro6"
who: "who7"
chatroomid: "cha8"
forbid: 109
roomid: "roo10"
videostate: 111
videosource: "vid12"
userdata: "use13"
callid: "cal14"
agentid: "age15"
type: 116
datastate: 117
datasource: "dat18"
state: "sta19"
mem_type: 120
custom: "cus21"
crypto: "cry22"
cryptokey: "cry23"
calltype: 124
receiverprefix: "rec25"
datacryptotype: "dat26"
datacryptokey: "dat27"
)"},
      {"AgoraLiveMessage.AgoraLiveMessageInner", "serviceConference/Quvprotobuf/AgoraLiveMessage.proto",
       &Make<AgoraLiveMessage::AgoraLiveMessageInner>,
       R"(agoraAppId: "ago1"
channelName: "cha2"
)"},
      {"AgoraLiveMessage.AgoraLiveMessageRespInner", "serviceConference/Quvprotobuf/AgoraLiveMessage.proto",
       &Make<AgoraLiveMessage::AgoraLiveMessageRespInner>,
       R"(res: "res1"
)"},
      {"ConferenceMessageInner", "serviceConference/Quvprotobuf/ConferenceMessage.proto",
       &Make<ConferenceMessageInner>,
       R"(path: "pat1"
content: "con2"
)"},
      {"ConferenceMessageRespInner", "serviceConference/Quvprotobuf/ConferenceMessageResp.proto",
       &Make<ConferenceMessageRespInner>,
       R"(res: "res1"
)"},
      {"ConferenceNotificationInner", "serviceConference/Quvprotobuf/ConferenceNotification.proto",
       &Make<ConferenceNotificationInner>,
       R"(var: 101
jsonStr: "jso2"
)"},
      {"EnterChatroomInner", "serviceChatroom/Quvprotobuf/EnterChatroom.proto",
       &Make<EnterChatroomInner>,
       R"(roomid: "roo1"
nickName: "nic2"
infoExt: "inf3"
needNotify: -4
notifyExt: "not5"
)"},
      {"EnterChatroomRespInner", "serviceChatroom/Quvprotobuf/EnterChatroomResp.proto",
       &Make<EnterChatroomRespInner>,
       R"(creator: "cre1"
roomnickname: "roo2"
announcement: "ann3"
onlinecount: -4
allmutemode: 105
roomext: "roo6"
broadcasturl: "bro7"
type: -8
state: -9
muteduration: -10
entertime: "ent11"
)"},
      {"ExitChatroomInner", "serviceChatroom/Quvprotobuf/ExitChatroom.proto",
       &Make<ExitChatroomInner>,
       R"(roomid: "roo1"
needNotify: -2
notifyExt: "not3"
)"},
      {"FetchChatroomInfoInner", "serviceChatroom/Quvprotobuf/FetchChatroomInfo.proto",
       &Make<FetchChatroomInfoInner>,
       R"(roomid: "roo1"
)"},
      {"FetchChatroomInfoRespInner", "serviceChatroom/Quvprotobuf/FetchChatroomInfoResp.proto",
       &Make<FetchChatroomInfoRespInner>,
       R"(creator: "cre1"
roomnickname: "roo2"
announcement: "ann3"
onlinecount: 104
allmutemode: 105
roomext: "roo6"
)"},
      {"FetchChatroomMembersInner", "serviceChatroom/Quvprotobuf/FetchChatroomMembers.proto",
       &Make<FetchChatroomMembersInner>,
       R"(roomid: "roo1"
userid: "use2"
type: -3
pageSize: -4
)"},
      {"ChatroomMemberInner", "serviceChatroom/Quvprotobuf/FetchChatroomMembersResp.proto",
       &Make<ChatroomMemberInner>,
       R"(userid: "use1"
nickname: "nic2"
type: -3
state: -4
muteduration: -5
entertime: "ent6"
infoext: "inf7"
)"},
      {"FetchChatroomMembersRespInner", "serviceChatroom/Quvprotobuf/FetchChatroomMembersResp.proto",
       &Make<FetchChatroomMembersRespInner>,
       R"(members {
  userid: "use1"
  nickname: "nic2"
  type: -3
  state: -4
  muteduration: -5
  entertime: "ent6"
  infoext: "inf7"
}
members {
  userid: "use1"
  nickname: "nic2"
  type: -3
  state: -4
  muteduration: -5
  entertime: "ent6"
  infoext: "inf7"
}
)"},
      {"KickMemberInner", "serviceChatroom/Quvprotobuf/KickMember.proto",
       &Make<KickMemberInner>,
       R"(roomid: "roo1"
userid: "use2"
userid: "use2b"
needNotify: -3
notifyExt: "not4"
)"},
      {"UpdateChatRoomMemberRoleInner", "serviceChatroom/Quvprotobuf/UpdateChatRoomMemberRole.proto",
       &Make<UpdateChatRoomMemberRoleInner>,
       R"(roomid: "roo1"
userid: "use2"
type: -3
needNotify: -4
notifyExt: "not5"
)"},
      {"UpdateChatroomInfoInner", "serviceChatroom/Quvprotobuf/UpdateChatroomInfo.proto",
       &Make<UpdateChatroomInfoInner>,
       R"(roomid: "roo1"
roomName: "roo2"
announcement: "ann3"
roomExt: "roo4"
allMuteMode: 105
needNotify: -6
notifyExt: "not7"
)"},
      {"UpdateMemberOptionInner", "serviceChatroom/Quvprotobuf/UpdateMemberOption.proto",
       &Make<UpdateMemberOptionInner>,
       R"(roomid: "roo1"
userid: "use2"
state: -3
muteDuration: -4
needNotify: -5
notifyExt: "not6"
)"},
      {"UpdateMyChatroomMemberInfoInner", "serviceChatroom/Quvprotobuf/UpdateMyChatroomMemberInfo.proto",
       &Make<UpdateMyChatroomMemberInfoInner>,
       R"(roomid: "roo1"
nickName: "nic2"
infoExt: "inf3"
)"}
  };
  ASSERT_EQ(42u, sizeof rows / sizeof rows[0]);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    // protoc's bytes of the text, read into the generated class.
    const std::string protocBytes = Protoc("encode", row, row.text);
    auto message = row.make();
    ASSERT_TRUE(message->ParseFromString(protocBytes)) << protocBytes;
    // What the generated code writes: the same bytes, back to the same text.
    const std::string ours = message->SerializeAsString();
    EXPECT_EQ(protocBytes, ours);
    EXPECT_EQ(row.text, Protoc("decode", row, ours));
  }
}

}  // namespace
