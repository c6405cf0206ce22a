#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageFraming.h"
#include "Quvprotobuf/MessageResults.h"
#include "Quvprotobuf/OutgoingText.h"
#include "Quvprotobuf/RequestArgs.h"
#include "Quvprotobuf/group/GroupRequest.h"
#include "base/MsgData.pb.h"
#include "decode_raw.h"
#include "group/ConfirmJoinGroup.pb.h"
#include "group/CreateGroup.pb.h"
#include "group/CreateGroupResp.pb.h"
#include "group/DeleteGroupMember.pb.h"
#include "group/DismissGroup.pb.h"
#include "group/ForbidMemberResp.pb.h"
#include "group/ForbidMemberSpeak.pb.h"
#include "group/GetGroupDetail.pb.h"
#include "group/GetGroupDetailResp.pb.h"
#include "group/GetGroupMemberDetail.pb.h"
#include "group/GetGroupMemberDetailResp.pb.h"
#include "group/GetGroupMembers.pb.h"
#include "group/GetGroupMembersResp.pb.h"
#include "group/GetOwnerGroups.pb.h"
#include "group/GetOwnerGroupsResp.pb.h"
#include "group/InviteJoinGroup.pb.h"
#include "group/InviteJoinGroupResp.pb.h"
#include "group/JoinGroup.pb.h"
#include "group/QueryGroupMemberCardResp.pb.h"
#include "group/QuitGroup.pb.h"
#include "group/SearchGroups.pb.h"
#include "group/SearchGroupsResp.pb.h"
#include "group/SendGroupMsg.pb.h"
#include "group/SetGroupMemberRole.pb.h"
#include "hex.h"
#include "notice/PushGroupMsg.pb.h"

using namespace vantor::proto;
using qortest::DecodeRaw;
using qortest::Hex;
using qortest::Unhex;

namespace {

std::string Bare(const google::protobuf::MessageLite& m) { return m.SerializePartialAsString(); }

bool Parse(const std::string& hex, google::protobuf::MessageLite* m) {
  const std::string bytes = Unhex(hex);
  return DecodeBare(bytes.data(), bytes.size(), m);
}

TEST(GroupMessages, EncodesToGoldenBytes) {
  QuitGroupInner quit;
  quit.set_userid(1);
  quit.set_groupid(300);
  InviteJoinGroupInner invite;
  invite.set_confirm(1);
  for (const char* m : {"A", "B", "C"}) invite.add_members(m);
  invite.set_declared("");
  invite.set_groupid("9");
  invite.set_username("u");
  GetOwnerGroupsInner first_page;
  first_page.set_userid(1);
  first_page.set_pagesize(-1);
  SearchGroupsInner search;
  search.set_pagesize(0xFFFFFFFFu);
  group::GetGroupDetailRespInner detail;
  detail.set_isforbid(1);
  detail.set_anonymity(1);
  DeleteGroupMemberInner remove;
  remove.set_groupid(9);
  for (uint64_t id : SplitMemberIds("5,,7")) remove.add_memberlist(id);
  group::ForbidMemberSpeakInner ban_all;
  ban_all.set_groupid(9);
  ban_all.set_isban(1);
  ban_all.set_scopetype(1);
  CreateGroupInner create;
  create.set_userid(1);
  create.set_groupname("g");
  create.set_scope(0);
  create.set_permission(0);
  SetGroupMemberRoleInner role;
  role.set_groupid(9);
  role.set_member(ReadSignedId("-1"));
  role.set_role(NormaliseRole(7));
  ConfirmJoinGroupInner confirm;
  confirm.set_username("u");
  for (const std::string& m : SplitCommaList("")) confirm.add_members()->set_member(m);

  const struct {
    const char* name;
    const google::protobuf::MessageLite& msg;
    const char* hex;
  } cases[] = {
      {"quit group 1 from 300", quit, "08 01 10 AC 02"},
      {"invite: 1, 2, 3, the field-4 list, 5", invite, "0A 01 75 12 01 39 1A 00 22 01 41 22 01 42 22 01 43 28 01"},
      {"own groups, first page, pageSize -1", first_page, "08 01 18 FF FF FF FF FF FF FF FF FF 01"},
      {"uint32 with the same bits", search, "28 FF FF FF FF 0F"},
      {"group detail fields 15 and 16", detail, "78 01 80 01 01"},
      {"members 5,,7 unpacked", remove, "10 09 18 05 18 00 18 07"},
      {"ban with scopeType 1 names no member", ban_all, "10 09 20 01 28 01"},
      {"create: scope and permission 0 kept", create, "08 01 12 01 67 30 00 40 00"},
      {"role 7 -> 3, member -1 signed", role, "08 09 10 FF FF FF FF FF FF FF FF FF 01 18 03"},
      {"join reply with no further members", confirm, "0A 01 75"},
      {"no failed invitee", InviteJoinGroupRespInner(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(Bare(c.msg)), c.hex) << c.name;
}

TEST(GroupMessages, RequiredFieldsFailTheDecode) {
  const struct {
    const char* name;
    google::protobuf::MessageLite* msg;
    const char* hex;
    bool ok;
  } cases[] = {
      {"quit without userId", new QuitGroupInner, "10 AC 02", true},
      {"quit without groupId", new QuitGroupInner, "08 01", false},
      {"join with groupId only", new JoinGroupInner, "10 02", false},
      {"dismiss with groupId only", new DismissGroupInner, "10 02", true},
      {"create answer without groupId", new CreateGroupRespInner, "", false},
      {"group detail query, groupId only", new group::GetGroupDetailInner, "10 02", true},
      {"group detail query, userId only", new group::GetGroupDetailInner, "08 01", false},
      {"member detail without groupId", new group::GroupMemberDetail, "10 02 1A 01 6E", false},
      {"member detail without member", new group::GroupMemberDetail, "08 01 1A 01 6E", false},
      {"member page with members, no groupid", new group::GetGroupMembersRespInner, "12 02 08 05", false},
      {"member page with groupid, no members", new group::GetGroupMembersRespInner, "08 01", true},
      {"ban answer without groupid", new group::ForbidMemberSpeakResp, "10 02", false},
      {"ban answer without member", new group::ForbidMemberSpeakResp, "08 01", false},
      {"no groups found", new SearchGroupsRespInner, "", true},
      {"member list packed", new DeleteGroupMemberInner, "10 09 1A 03 05 00 07", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.hex, c.msg), c.ok) << c.name;
    delete c.msg;
  }
  DeleteGroupMemberInner packed;
  ASSERT_TRUE(Parse("10 09 1A 03 05 00 07", &packed));
  EXPECT_EQ(Hex(Bare(packed)), "10 09 18 05 18 00 18 07") << "read packed, written unpacked";
}

TEST(GroupMessages, RequestsSentWithoutTheirRequiredFields) {
  GetOwnerGroupsInner first_page;
  first_page.set_userid(1);
  first_page.set_pagesize(20);
  EXPECT_FALSE(first_page.IsInitialized());
  const std::string sent = EncodeDelimited(first_page);
  EXPECT_EQ(Hex(sent), "04 08 01 18 14");
  GetOwnerGroupsInner back;
  EXPECT_EQ(DecodeDelimited(sent, &back), DecodeStatus::kMalformed);

  group::ForbidMemberSpeakInner ban_all;
  ban_all.set_groupid(9);
  ban_all.set_scopetype(1);
  EXPECT_FALSE(ban_all.IsInitialized());
  EXPECT_EQ(Hex(EncodeDelimited(ban_all)), "04 10 09 28 01");

  // The whole request as it travels: envelope, wrapper, request, each with
  // its own length; the partial request survives all three levels.
  MsgLiteInner envelope = MakeGroupRequest(9, first_page, nullptr);
  EXPECT_FALSE(envelope.has_protorouter());
  comm::MsgDataInner wrapper;
  ASSERT_EQ(DecodeDelimited(envelope.protodata(), &wrapper), DecodeStatus::kOk);
  EXPECT_EQ(wrapper.msgtype(), 9u);
  EXPECT_EQ(wrapper.data(), sent);
}

TEST(GroupMessages, GroupIdTextThatIsNoNumber) {
  const std::string text = "abc";
  DismissGroupInner dismiss;
  dismiss.set_userid(1);
  dismiss.set_groupid(ReadUnsignedId(text));
  const MsgLiteInner envelope = MakeGroupRequest(2, dismiss, &text);
  const std::string frame = EncodeDelimited(envelope);

  MsgLiteInner envelope_back;
  comm::MsgDataInner wrapper;
  DismissGroupInner dismiss_back;
  ASSERT_EQ(DecodeDelimited(frame, &envelope_back), DecodeStatus::kOk);
  EXPECT_EQ(envelope_back.prototype(), 14u);
  EXPECT_EQ(envelope_back.protorouter(), "abc");
  ASSERT_EQ(DecodeDelimited(envelope_back.protodata(), &wrapper), DecodeStatus::kOk);
  EXPECT_EQ(wrapper.msgtype(), 2u);
  ASSERT_EQ(DecodeDelimited(wrapper.data(), &dismiss_back), DecodeStatus::kOk);
  EXPECT_TRUE(dismiss_back.has_groupid());
  EXPECT_EQ(dismiss_back.groupid(), 0u);
}

TEST(GroupMessages, SpeakStateDefaultsToOne) {
  group::GroupMemberInner member;
  ASSERT_TRUE(Parse("08 05", &member));
  EXPECT_FALSE(member.has_speakstate());
  EXPECT_EQ(member.speakstate(), 1u);
  member.set_speakstate(0);
  member.Clear();
  EXPECT_EQ(member.speakstate(), 1u);

  group::GroupMemberDetail detail;
  ASSERT_TRUE(Parse("08 01 10 02", &detail));
  EXPECT_FALSE(detail.has_speakstate());
  EXPECT_EQ(detail.speakstate(), 1u);
  detail.set_speakstate(4);
  detail.Clear();
  EXPECT_EQ(detail.speakstate(), 1u);

  QueryGroupMemberCardRespInner card;
  card.set_speakstate(0);
  card.Clear();
  EXPECT_EQ(card.speakstate(), 1u);
  GroupSimpleInfo_GroupMemberInner summary_member;
  summary_member.set_speakstate(0);
  summary_member.Clear();
  EXPECT_EQ(summary_member.speakstate(), 1u);
  EXPECT_EQ(summary_member.GetTypeName(), "GroupSimpleInfo.GroupMemberInner");
  EXPECT_EQ(Bare(summary_member), "") << "the default is not written";
}

TEST(GroupMessages, SendGroupMessageRules) {
  const std::string short_text(200, 'x'), long_text(201, 'x'), id = "m1";
  const struct {
    const char* name;
    uint32_t type;
    std::string options;
    const std::string* content;
    bool has_type, has_len, initialised;
  } cases[] = {
      {"type 1 is written", 1, "", &short_text, true, false, true},
      {"type 11 without options loses field 1", 11, "", &short_text, false, false, false},
      {"type 11 with options", 11, "opt", &long_text, true, true, true},
      {"201 bytes compressed", 12, "", &long_text, true, true, true},
  };
  for (const auto& c : cases) {
    OutgoingGroupText in;
    in.msgType = c.type;
    in.groupId = "18446744073709551615";
    in.sender = 7;
    in.options = c.options;
    in.content = c.content;
    in.msgId = &id;
    group::SendGroupMsgInner msg;
    ASSERT_EQ(FillSendGroupMsg(in, kDefaultCompressLevel, &msg), kResultOk) << c.name;
    EXPECT_EQ(msg.has_msgtype(), c.has_type) << c.name;
    EXPECT_EQ(msg.has_msgcontentlen(), c.has_len) << c.name;
    EXPECT_EQ(msg.IsInitialized(), c.initialised) << c.name;
    EXPECT_EQ(msg.groupid(), ~uint64_t{0}) << c.name;
    EXPECT_FALSE(msg.has_msgreceiver()) << c.name;
    EXPECT_FALSE(msg.has_nickname()) << c.name;
    std::string plain;
    ASSERT_EQ(InflateContent(msg.msgcontent(), msg.msgcontentlen(), &plain), kResultOk) << c.name;
    EXPECT_EQ(plain, *c.content) << c.name;
    EXPECT_FALSE(EncodeDelimited(msg).empty()) << c.name;
  }
  OutgoingGroupText no_group;
  group::SendGroupMsgInner msg;
  EXPECT_EQ(FillSendGroupMsg(no_group, kDefaultCompressLevel, &msg), kErrorMissingContent);
}

TEST(GroupMessages, PushedGroupMessageKeepsWhatNobodyReads) {
  notice::PushGroupMsgInner push;
  ASSERT_TRUE(Parse("28 FF FF FF FF FF FF FF FF FF 01 5A 02 00 01 78 07", &push));
  EXPECT_EQ(push.msgextraid(), -1);
  EXPECT_EQ(Hex(Bare(push)), "28 FF FF FF FF FF FF FF FF FF 01 5A 02 00 01 78 07");
  EXPECT_EQ(push.GetTypeName(), "notice.PushGroupMsgInner");
  EXPECT_EQ(group::GroupMemberDetail().GetTypeName(), "group.GroupMemberDetail");
}

// Sets every 64-bit id of a message to one value and reads them back.
template <class M>
void ExpectIdsRoundTrip(const char* name, const std::function<void(M*, uint64_t)>& set,
                        const std::function<std::vector<uint64_t>(const M&)>& get) {
  for (uint64_t v : {uint64_t{1} << 63, ~uint64_t{0}}) {
    M msg, back;
    set(&msg, v);
    ASSERT_EQ(DecodeDelimited(EncodeDelimited(msg), &back), DecodeStatus::kOk) << name;
    for (uint64_t got : get(back)) EXPECT_EQ(got, v) << name;
  }
}

TEST(GroupMessages, Unsigned64BitIdsRoundTrip) {
  using V = std::vector<uint64_t>;
  ExpectIdsRoundTrip<notice::PushGroupMsgInner>(
      "push", [](auto* m, uint64_t v) { m->set_msgsender(v); m->set_groupid(v); },
      [](const auto& m) { return V{m.msgsender(), m.groupid()}; });
  ExpectIdsRoundTrip<CreateGroupInner>("create", [](auto* m, uint64_t v) { m->set_userid(v); },
                                       [](const auto& m) { return V{m.userid()}; });
  ExpectIdsRoundTrip<CreateGroupRespInner>("create answer", [](auto* m, uint64_t v) { m->set_groupid(v); },
                                           [](const auto& m) { return V{m.groupid()}; });
  ExpectIdsRoundTrip<DismissGroupInner>(
      "dismiss", [](auto* m, uint64_t v) { m->set_userid(v); m->set_groupid(v); },
      [](const auto& m) { return V{m.userid(), m.groupid()}; });
  ExpectIdsRoundTrip<JoinGroupInner>(
      "join", [](auto* m, uint64_t v) { m->set_userid(v); m->set_groupid(v); },
      [](const auto& m) { return V{m.userid(), m.groupid()}; });
  ExpectIdsRoundTrip<QuitGroupInner>(
      "quit", [](auto* m, uint64_t v) { m->set_userid(v); m->set_groupid(v); },
      [](const auto& m) { return V{m.userid(), m.groupid()}; });
  ExpectIdsRoundTrip<group::GetGroupMemberDetailInner>(
      "member detail query", [](auto* m, uint64_t v) { m->set_groupid(v); m->set_member(v); },
      [](const auto& m) { return V{m.groupid(), m.member()}; });
  ExpectIdsRoundTrip<group::GroupMemberDetail>(
      "member detail", [](auto* m, uint64_t v) { m->set_groupid(v); m->set_member(v); },
      [](const auto& m) { return V{m.groupid(), m.member()}; });
  ExpectIdsRoundTrip<GetOwnerGroupsInner>(
      "own groups", [](auto* m, uint64_t v) { m->set_userid(v); m->set_bordergroupid(v); },
      [](const auto& m) { return V{m.userid(), m.bordergroupid()}; });
  ExpectIdsRoundTrip<GetOwnerGroupsRespInner>(
      "own groups answer",
      [](auto* m, uint64_t v) {
        auto* g = m->add_groups();
        g->set_groupid(v);
        g->set_owner(v);
        g->add_members()->set_member(v);
      },
      [](const auto& m) { return V{m.groups(0).groupid(), m.groups(0).owner(), m.groups(0).members(0).member()}; });
  ExpectIdsRoundTrip<group::GetGroupDetailInner>(
      "detail query", [](auto* m, uint64_t v) { m->set_userid(v); m->set_groupid(v); },
      [](const auto& m) { return V{m.userid(), m.groupid()}; });
  ExpectIdsRoundTrip<group::GetGroupDetailRespInner>("detail", [](auto* m, uint64_t v) { m->set_owner(v); },
                                                     [](const auto& m) { return V{m.owner()}; });
  ExpectIdsRoundTrip<SearchGroupsInner>("search", [](auto* m, uint64_t v) { m->set_userid(v); },
                                        [](const auto& m) { return V{m.userid()}; });
  ExpectIdsRoundTrip<SearchGroupsRespInner>("search answer",
                                            [](auto* m, uint64_t v) { m->add_groups()->set_groupid(v); },
                                            [](const auto& m) { return V{m.groups(0).groupid()}; });
  ExpectIdsRoundTrip<GetGroupMembersInner>(
      "members query", [](auto* m, uint64_t v) { m->set_groupid(v); m->set_userid(v); },
      [](const auto& m) { return V{m.groupid(), m.userid()}; });
  ExpectIdsRoundTrip<group::GetGroupMembersRespInner>(
      "members",
      [](auto* m, uint64_t v) {
        m->set_groupid(v);
        m->set_servertime(v);
        auto* e = m->add_members();
        e->set_member(v);
        e->set_forbidduration(v);
        e->set_forbidstarttime(v);
      },
      [](const auto& m) {
        const auto& e = m.members(0);
        return V{m.groupid(), m.servertime(), e.member(), e.forbidduration(), e.forbidstarttime()};
      });
  ExpectIdsRoundTrip<DeleteGroupMemberInner>(
      "remove members",
      [](auto* m, uint64_t v) {
        m->set_userid(v);
        m->set_groupid(v);
        m->add_memberlist(v);
      },
      [](const auto& m) { return V{m.userid(), m.groupid(), m.memberlist(0)}; });
  ExpectIdsRoundTrip<group::ForbidMemberSpeakInner>(
      "ban",
      [](auto* m, uint64_t v) {
        m->set_userid(v);
        m->set_groupid(v);
        m->set_member(v);
        m->set_forbidduration(v);
      },
      [](const auto& m) { return V{m.userid(), m.groupid(), m.member(), m.forbidduration()}; });
  ExpectIdsRoundTrip<group::ForbidMemberSpeakResp>(
      "ban answer",
      [](auto* m, uint64_t v) {
        m->set_groupid(v);
        m->set_member(v);
        m->set_forbidduration(v);
        m->set_forbidstarttime(v);
      },
      [](const auto& m) { return V{m.groupid(), m.member(), m.forbidduration(), m.forbidstarttime()}; });
  ExpectIdsRoundTrip<SetGroupMemberRoleInner>("role", [](auto* m, uint64_t v) { m->set_groupid(v); },
                                              [](const auto& m) { return V{m.groupid()}; });
  ExpectIdsRoundTrip<group::SendGroupMsgInner>(
      "group message",
      [](auto* m, uint64_t v) {
        m->set_msgtype(1);
        m->set_msgsender(v);
        m->set_msgreceiver(v);
        m->set_groupid(v);
      },
      [](const auto& m) { return V{m.msgsender(), m.msgreceiver(), m.groupid()}; });
}

TEST(GroupMessages, IndependentDecoderAgrees) {
  notice::PushGroupMsgInner push;
  push.set_msgcontent("ok");
  push.set_msgsender(uint64_t{1} << 63);
  push.set_groupid(42);
  EXPECT_EQ(DecodeRaw(Bare(push)), "3: \"ok\"\n4: 9223372036854775808\n15: 42\n");

  DeleteGroupMemberInner remove;
  remove.set_groupid(9);
  for (uint64_t id : SplitMemberIds("5,7,")) remove.add_memberlist(id);
  EXPECT_EQ(DecodeRaw(Bare(remove)), "2: 9\n3: 5\n3: 7\n");

  group::GetGroupDetailRespInner detail;
  detail.set_owner(1);
  detail.set_isforbid(2);
  EXPECT_EQ(DecodeRaw(Bare(detail)), "1: 1\n16: 2\n");

  InviteJoinGroupInner invite;
  invite.set_groupid("9");
  invite.add_members("A");
  invite.set_confirm(0);
  EXPECT_EQ(DecodeRaw(Bare(invite)), "2: \"9\"\n4: \"A\"\n5: 0\n");
}

}  // namespace
