// The meeting, interphone, conference and chatroom files as protoc compiled
// them, against the field tables the server is built on: every message's
// fields by number, name, label and type, none with a default, and the
// command enumeration's values. Messages are found by their full name in
// whichever file holds them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "descriptor_view.pb.h"
#include "enum_descriptor_view.pb.h"

namespace {

struct Schema {
  const char* message;  // with its package, if any
  const char* fields;   // "number name label type; ..." with label req|opt|rep
};

// Rows may stand in any order because the test looks each one up by name, but the fields inside a
// row must follow declaration order, since the text is compared whole. A message may have just one
// row: the number of rows is compared with the number of messages found. A package is written
// before the name, as in AgoraLiveMessage.AgoraLiveMessageInner.
const Schema kMeetingMessages[] = {
    {"CreateMultimediaMeetingInner",
     "1 voiceOrVideo opt uint32; 2 meetingName opt string; 3 password opt string; 4 square opt uint32; 5 keywords opt string; 6 voiceMode opt uint32; 7 autoClose opt uint32; 8 autoDelete opt uint32; 9 callbackmode opt uint32; 10 asUserdata opt string; 11 domain opt string; 12 isPrivate opt uint32"},
    {"CreateMultimediaMeetingRespInner",
     "1 meetingid opt string"},
    {"InviteJoinChatRoomInner",
     "1 chatRoomType opt uint32; 2 meetingId opt string; 3 isSpeak opt uint32; 4 isListen opt uint32; 5 members rep InviteMemberInner; 6 disNumber opt string; 7 spareText7 opt string; 8 sdkuserdata opt string; 9 serveruserdata opt string; 10 serverjsondata opt string"},
    {"InviteMemberInner",
     "1 useracc opt string; 2 isvoip opt uint32"},
    {"DeleteMultimediaMeetingMemberInner",
     "1 voiceOrVideo opt uint32; 2 meetingId opt string; 3 member opt string; 4 isVoIP opt uint32"},
    {"DismissMultimediaMeetingInner",
     "1 voiceOrVideo opt uint32; 2 meetingId opt string"},
    {"PublishVideoInner",
     "1 meetingId opt string"},
    {"CreateInterphoneInner",
     "1 member rep string; 2 voiceMode opt uint32; 3 autoDelete opt uint32"},
    {"CreateInterphoneRespInner",
     "1 meetingid opt string"},
    {"GetInterphoneMembersInner",
     "1 meetingId opt string"},
    {"GetInterphoneMembersRespInner",
     "1 members rep InterphoneMemberInner; 2 voipprefix opt string"},
    {"InterphoneMemberInner",
     "1 member opt string; 2 type opt uint32; 3 mic opt uint32; 4 online opt uint32"},
    {"ControlInterphoneMicInner",
     "1 meetingId opt string; 2 isControl opt uint32"},
    {"ControlInterphoneMicRespInner",
     "1 controller opt string"},
    {"GetMeetingListInner",
     "1 voiceOrVideo opt uint32; 2 keywords opt string; 3 page opt uint32; 4 pageSize opt uint32; 5 isAsc opt uint32"},
    {"GetMeetingListRespInner",
     "1 meetings rep MeetingRoomInner; 2 page opt uint32; 3 pagesize opt uint32; 4 totalpage opt uint32; 5 totalrecords opt uint32; 6 isAsc opt uint32"},
    {"MeetingRoomInner",
     "1 meetingid opt string; 2 name opt string; 3 creator opt string; 4 square opt uint32; 5 validate opt uint32; 6 keywords opt string; 7 joined opt uint32; 8 creatornickname opt string"},
    {"GetMeetingMembersInner",
     "1 meetingType opt uint32; 2 meetingId opt string"},
    {"GetMeetingMembersRespInner",
     "1 members rep MeetingMemberInner; 2 voipprefix opt string"},
    {"MeetingMemberInner",
     "1 member opt string; 2 type opt uint32; 3 videostate opt uint32; 4 videosource opt string; 5 state opt string; 6 datastate opt uint32; 7 datasource opt string; 8 forbid opt string; 9 spareText9 opt string; 10 videocryptotype opt string; 11 videocryptokey opt string; 12 datacryptotype opt string; 13 datacryptokey opt string"},
    {"SipMessageCmdDataInner",
     "1 var req uint32; 2 sender opt string; 3 receiver opt string; 4 interphoneid opt string; 5 datecreated opt string; 6 from opt string; 7 who opt string; 8 chatroomid opt string; 9 forbid opt uint32; 10 roomid opt string; 11 videostate opt uint32; 12 videosource opt string; 13 userdata opt string; 14 callid opt string; 15 agentid opt string; 16 type opt uint32; 17 datastate opt uint32; 18 datasource opt string; 19 state opt string; 20 mem_type opt uint32; 21 custom opt string; 22 crypto opt string; 23 cryptokey opt string; 24 calltype opt uint32; 25 receiverprefix opt string; 26 datacryptotype opt string; 27 datacryptokey opt string"},
    {"ConferenceMessageInner",
     "1 path req string; 2 content opt string"},
    {"ConferenceMessageRespInner",
     "1 res opt string"},
    {"ConferenceNotificationInner",
     "1 var req uint32; 2 jsonStr opt string"},
    {"AgoraLiveMessage.AgoraLiveMessageInner",
     "1 agoraAppId req string; 2 channelName req string"},
    {"AgoraLiveMessage.AgoraLiveMessageRespInner",
     "1 res opt string"},
    {"SetConfUserStateInner",
     "1 meetingType opt uint32; 2 meetingId opt string; 3 authority opt uint32; 4 useracc opt string; 5 state opt string; 6 asUserdata opt string; 7 isVoIP opt uint32"},
    {"SetSpeakListenInner",
     "1 meetingType opt uint32; 2 meetingId opt string; 3 useracc opt string; 4 option opt uint32; 5 isVoIP opt uint32"},
    {"SharedDataInner",
     "1 meetingType opt uint32; 2 meetingId opt string; 3 useracc opt string"},
    {"EnterChatroomInner",
     "1 roomid opt string; 2 nickName opt string; 3 infoExt opt string; 4 needNotify opt int32; 5 notifyExt opt string"},
    {"EnterChatroomRespInner",
     "1 creator opt string; 2 roomnickname opt string; 3 announcement opt string; 4 onlinecount opt int32; 5 allmutemode opt uint32; 6 roomext opt string; 7 broadcasturl opt string; 8 type opt int32; 9 state opt int32; 10 muteduration opt int32; 11 entertime opt string"},
    {"ExitChatroomInner",
     "1 roomid opt string; 2 needNotify opt int32; 3 notifyExt opt string"},
    {"FetchChatroomInfoInner",
     "1 roomid opt string"},
    {"FetchChatroomInfoRespInner",
     "1 creator opt string; 2 roomnickname opt string; 3 announcement opt string; 4 onlinecount opt uint32; 5 allmutemode opt uint32; 6 roomext opt string"},
    {"FetchChatroomMembersInner",
     "1 roomid opt string; 2 userid opt string; 3 type opt int32; 4 pageSize opt int32"},
    {"ChatroomMemberInner",
     "1 userid opt string; 2 nickname opt string; 3 type opt int32; 4 state opt int32; 5 muteduration opt int32; 6 entertime opt string; 7 infoext opt string"},
    {"FetchChatroomMembersRespInner",
     "1 members rep ChatroomMemberInner"},
    {"KickMemberInner",
     "1 roomid opt string; 2 userid rep string; 3 needNotify opt int32; 4 notifyExt opt string"},
    {"UpdateChatroomInfoInner",
     "1 roomid opt string; 2 roomName opt string; 3 announcement opt string; 4 roomExt opt string; 5 allMuteMode opt uint32; 6 needNotify opt int32; 7 notifyExt opt string"},
    {"UpdateChatRoomMemberRoleInner",
     "1 roomid opt string; 2 userid opt string; 3 type opt int32; 4 needNotify opt int32; 5 notifyExt opt string"},
    {"UpdateMemberOptionInner",
     "1 roomid opt string; 2 userid opt string; 3 state opt int32; 4 muteDuration opt int32; 5 needNotify opt int32; 6 notifyExt opt string"},
    {"UpdateMyChatroomMemberInfoInner",
     "1 roomid opt string; 2 nickName opt string; 3 infoExt opt string"},
};

// Binary mode keeps the serialized bytes unchanged on every platform. A path that cannot be opened
// gives an empty string instead of an error, and the tests then fail on the parse or on their
// later counts.
std::string ReadDescriptors() {
  std::ifstream in(QOR_MEETING_DESCRIPTORS, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Turns a descriptor's numeric field type into the word the tables use. A type without a case,
// such as an enumeration or a bool, comes out as "type" and its number, which equals no table
// entry, so a new kind of field needs a case here first.
std::string TypeWord(const qortest::desc::Field& f) {
  switch (f.type()) {
    case 5: return "int32";
    case 9: return "string";
    case 13: return "uint32";
    // Keeps the part after the last dot, so .InviteMemberInner becomes InviteMemberInner. If there
    // were no dot, rfind gives npos, npos + 1 wraps to 0 and the whole name is kept.
    case 11: return f.type_name().substr(f.type_name().rfind('.') + 1);
    default: return "type " + std::to_string(f.type());
  }
}

// Rebuilds a table entry from the parsed descriptor. Field 2 of InviteMemberInner, with label 1
// and type 13, gives "2 isvoip opt uint32"; the separator is added before each field but the
// first, so nothing trails at the end. A message without fields gives an empty string.
std::string Signature(const qortest::desc::Message& m) {
  static const char* const kLabels[] = {"?", "opt", "req", "rep"};
  std::string out;
  for (const auto& f : m.field()) {
    if (!out.empty()) out += "; ";
    // Labels are numbered 1 optional, 2 required and 3 repeated, which is also their index in
    // kLabels. The mask keeps an unexpected number inside the four entries.
    out += std::to_string(f.number()) + " " + f.name() + " " + kLabels[f.label() & 3] + " " + TypeWord(f);
  }
  return out;
}

TEST(MeetingSchema, EveryMessageMatchesItsTable) {
  // The map below stores pointers into this set, so the set has to outlive it and must not change
  // once the loop has started.
  qortest::desc::FileSet set;
  ASSERT_TRUE(set.ParseFromString(ReadDescriptors())) << QOR_MEETING_DESCRIPTORS;
  std::map<std::string, const qortest::desc::Message*> messages;
  std::map<std::string, int> folders;  // the files each folder holds
  for (const auto& file : set.file()) {
    SCOPED_TRACE(file.name());
    // The last slash is kept as part of the folder. A file with no folder would be counted under
    // an empty key, which the expected layout does not have.
    ++folders[file.name().substr(0, file.name().rfind('/') + 1)];
    const bool conferenceFile = file.name().find("Conference") != std::string::npos ||
                                file.name().find("AgoraLive") != std::string::npos;
    if (conferenceFile) EXPECT_EQ(0u, file.name().rfind("serviceConference/Quvprotobuf/", 0));
    // protoc leaves the syntax field unset for proto2 files, so an empty value is as good as the
    // word itself.
    EXPECT_TRUE(file.syntax().empty() || file.syntax() == "proto2") << file.syntax();
    EXPECT_EQ(file.options().optimize_for(), 3) << "LITE_RUNTIME";
    // Without imports, and with nested messages excluded below, a field's message type has to be a
    // top-level message of the same file. That is what lets TypeWord drop the package without
    // hiding a difference.
    EXPECT_EQ(file.dependency_size(), 0);
    const std::string prefix = file.package().empty() ? "" : file.package() + ".";
    EXPECT_TRUE(prefix.empty() || file.name().find("AgoraLiveMessage") != std::string::npos) << file.package();
    for (const auto& m : file.message_type()) {
      EXPECT_EQ(m.nested_type_size(), 0) << m.name();
      // emplace leaves the first entry in place and returns false for a name already seen, so a
      // message declared in two files is reported here and not silently replaced.
      EXPECT_TRUE(messages.emplace(prefix + m.name(), &m).second) << "declared twice: " << m.name();
    }
  }
  EXPECT_EQ(set.file_size(), 36);
  const std::map<std::string, int> layout = {
      {"meeting/", 20}, {"serviceChatroom/Quvprotobuf/", 12}, {"serviceConference/Quvprotobuf/", 4}};
  EXPECT_EQ(layout, folders);
  // Equal counts together with the lookup of every row make the match complete in both directions:
  // the loop finds a row without a message, and the count finds a message without a row.
  EXPECT_EQ(messages.size(), std::size(kMeetingMessages)) << "messages beyond the table";
  for (const Schema& row : kMeetingMessages) {
    const auto it = messages.find(row.message);
    // This has to stop the test, since the next lines dereference the iterator.
    ASSERT_NE(it, messages.end()) << row.message;
    EXPECT_EQ(Signature(*it->second), row.fields) << row.message;
    for (const auto& f : it->second->field()) {
      // Signature shows neither a declared default nor packing, so both are checked apart. A
      // default would change what an absent field reads as, and packing would change the wire form
      // of a repeated number.
      EXPECT_FALSE(f.has_default_value()) << row.message << "." << f.name();
      EXPECT_FALSE(f.options().packed()) << row.message << "." << f.name();
    }
  }
}

TEST(MeetingSchema, CommandTypesAreTheListedValues) {
  qortest::enumdesc::FileSet set;
  ASSERT_TRUE(set.ParseFromString(ReadDescriptors()));
  // Numbers are gathered in declaration order over all files. The count of enumerations is checked
  // as well, because the values of two enumerations would run together here.
  std::vector<int> values;
  int enums = 0;
  for (const auto& file : set.file()) {
    for (const auto& e : file.enum_type()) {
      ++enums;
      EXPECT_EQ("SipMessageCmdType", e.name());
      for (const auto& v : e.value()) values.push_back(v.number());
    }
  }
  EXPECT_EQ(1, enums);
  std::vector<int> want;
  for (int v = 201; v <= 206; ++v) want.push_back(v);
  // 305 is not in the sequence, so this group is listed one by one. The five groups hold 6, 7, 11,
  // 4 and 10 numbers, 38 in all.
  for (int v : {301, 302, 303, 304, 306, 307, 308}) want.push_back(v);
  for (int v = 601; v <= 611; ++v) want.push_back(v);
  for (int v = 701; v <= 704; ++v) want.push_back(v);
  for (int v = 801; v <= 810; ++v) want.push_back(v);
  EXPECT_EQ(want, values);
}

}  // namespace
