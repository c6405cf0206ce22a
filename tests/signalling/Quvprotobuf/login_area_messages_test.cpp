#include <gtest/gtest.h>

#include <string>

#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageFraming.h"
#include "Quvprotobuf/MessageResults.h"
#include "Quvprotobuf/OutgoingText.h"
#include "Quvprotobuf/login/NetworkOrders.h"
#include "call/RestCMD.pb.h"
#include "decode_raw.h"
#include "hex.h"
#include "login/GetRedpacketTokenResp.pb.h"
#include "login/GetTopContactResp.pb.h"
#include "login/MCEvent.pb.h"
#include "login/MCMEventData.pb.h"
#include "login/MCSendMsg.pb.h"
#include "login/MultiDeviceNotify.pb.h"
#include "login/PersonInfo.pb.h"
#include "login/PersonInfoResp.pb.h"
#include "login/PublishPresenceResp.pb.h"
#include "login/PushMsg.pb.h"
#include "login/PushMsgNotify.pb.h"
#include "login/QueryMsgReceiptResp.pb.h"
#include "login/SetPushDetail.pb.h"
#include "login/SetTopContact.pb.h"
#include "login/SyncMsgResp.pb.h"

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

TEST(LoginAreaMessages, EncodesToGoldenBytes) {
  SetTopContactInner pin, unpin;
  pin.set_contact("abc");
  pin.set_istop(1);
  unpin.set_contact("abc");
  unpin.set_istop(2);
  PersonInfoInner sex0, empty_nick;
  sex0.set_sex(0);
  empty_nick.set_nickname("");
  RestCDMDataInner cmd, bare_cmd;
  cmd.set_cmdid(7);
  cmd.set_cmddata("x");
  bare_cmd.set_cmdid(0);
  SetPushDetailInner detail;
  detail.set_displaydetail(0);
  IpSpeedResultInner no_delays = MakeSpeedResult({3, "h", 80, 0.257, -1, -1, -1});
  IpSpeedResultInner with_delays = MakeSpeedResult({0, "h", 80, 0, 0, 1, -5});
  QueryMsgReceiptRespInner receipts;
  ASSERT_TRUE(Parse("12 03 0A 01 62 0A 03 0A 01 61 12 03 0A 01 63", &receipts));
  GetTopContactRespInner contacts;
  contacts.add_contacts("b");
  contacts.add_contacts("b");
  contacts.add_contacts("a");

  const struct {
    const char* name;
    const google::protobuf::MessageLite& msg;
    const char* hex;
  } cases[] = {
      {"pin contact abc", pin, "0A 03 61 62 63 10 01"},
      {"unpin contact abc", unpin, "0A 03 61 62 63 10 02"},
      {"person info with sex 0", sex0, "10 00"},
      {"person info with an empty nickname", empty_nick, "0A 00"},
      {"REST command 7 x", cmd, "08 07 12 01 78"},
      {"REST command without data", bare_cmd, "08 00"},
      {"push detail 0 is still written", detail, "08 00"},
      {"speed result, no delays, loss 0.257 -> 25", no_delays, "08 03 1A 01 68 20 50 28 19"},
      {"speed result, delays 0 and 1 kept, -5 dropped", with_delays, "08 00 1A 01 68 20 50 28 00 30 00 38 01"},
      {"receipts: all unread before all read", receipts, "0A 03 0A 01 61 12 03 0A 01 62 12 03 0A 01 63"},
      {"top contacts keep order and duplicates", contacts, "0A 01 62 0A 01 62 0A 01 61"},
      {"empty reply language", ReplyLanguageInner(), ""},
      {"empty service message", MCSendMsgInner(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(Bare(c.msg)), c.hex) << c.name;
}

TEST(LoginAreaMessages, RequiredFieldsFailTheDecode) {
  const struct {
    const char* name;
    google::protobuf::MessageLite* msg;
    const char* hex;
    bool ok;
  } cases[] = {
      {"REST command 08 00 lacks cmdData", new RestCDMDataInner, "08 00", false},
      {"REST command complete", new RestCDMDataInner, "08 07 12 01 78", true},
      {"event notice without eventType", new MCEventInner, "12 01 61", false},
      {"MCM: event only", new MCMDataInner, "08 03", true},
      {"MCM: event 54 decodes, field 1 is a plain uint32", new MCMDataInner, "08 36", true},
      {"MCM: no event", new MCMDataInner, "10 01 22 01 61", false},
      {"MCM: msgData without msgType", new MCMDataInner, "08 03 32 03 12 01 61", false},
      {"MCM: msgData with msgType", new MCMDataInner, "08 03 32 02 08 01", true},
      {"MCM: agentInfo without agentId", new MCMDataInner, "08 2F 6A 02 10 01", false},
      {"MCM: agentInfo with agentId", new MCMDataInner, "08 2F 6A 03 0A 01 61", true},
      {"MCM: agentStateOpt without optResult", new MCMDataInner, "08 30 72 03 12 01 61", false},
      {"MCM: agentStateOpt with optResult", new MCMDataInner, "08 30 72 02 08 00", true},
      {"MCM: userIrcn item without itemId", new MCMDataInner, "08 01 3A 05 12 03 12 01 61", false},
      {"MCM: userIrcn item with itemId", new MCMDataInner, "08 01 3A 05 12 03 0A 01 61", true},
      {"empty message without required fields", new MultiDeviceNotifyInner, "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.hex, c.msg), c.ok) << c.name;
    delete c.msg;
  }
  MCMDataInner partial;
  EXPECT_FALSE(Parse("10 05 22 01 61", &partial));
  EXPECT_EQ(partial.version(), 5u) << "fields before the failure stay read";
  EXPECT_EQ(partial.useraccount(), "a");
}

TEST(LoginAreaMessages, PushedAndFetchedFormsSwapFields13And16) {
  PushMsgInner push;
  InstantMessage fetched;
  push.set_mcmevent(5);
  push.set_msgsendernick("n");
  fetched.set_mcmevent(5);
  fetched.set_msgsendernick("n");
  EXPECT_EQ(Hex(Bare(push)), "6A 01 6E 80 01 05");
  EXPECT_EQ(Hex(Bare(fetched)), "68 05 82 01 01 6E");

  // Each read as the other: the wire types do not match, so both values
  // survive only as unknown bytes and are written back unchanged.
  InstantMessage push_as_fetched;
  ASSERT_TRUE(DecodeBare(Bare(push).data(), Bare(push).size(), &push_as_fetched));
  EXPECT_FALSE(push_as_fetched.has_mcmevent());
  EXPECT_FALSE(push_as_fetched.has_msgsendernick());
  EXPECT_EQ(Bare(push_as_fetched), Bare(push));
  PushMsgInner fetched_as_push;
  ASSERT_TRUE(DecodeBare(Bare(fetched).data(), Bare(fetched).size(), &fetched_as_push));
  EXPECT_FALSE(fetched_as_push.has_mcmevent());
  EXPECT_FALSE(fetched_as_push.has_msgsendernick());
}

TEST(LoginAreaMessages, SendMsgTypeAndContentRules) {
  const std::string short_text(200, 'a'), long_text(201, 'a'), empty;
  const struct {
    const char* name;
    uint32_t type;
    std::string options;
    const std::string* content;
    bool has_type;
    bool has_len;
  } cases[] = {
      {"type 1 leaves field 1 out", 1, "", &short_text, false, false},
      {"type 11 without options goes out as 1", 11, "", &short_text, false, false},
      {"type 11 with options", 11, "o", &short_text, true, false},
      {"type 12", 12, "", &long_text, true, true},
      {"empty content is still set", 101, "", &empty, true, false},
      {"no content passed", 101, "", nullptr, true, false},
  };
  for (const auto& c : cases) {
    OutgoingText in;
    in.msgType = c.type;
    in.receiver = "bob";
    in.options = c.options;
    in.content = c.content;
    SendMsgInner msg;
    ASSERT_EQ(FillSendMsg(in, kDefaultCompressLevel, &msg), kResultOk) << c.name;
    EXPECT_EQ(msg.has_msgtype(), c.has_type) << c.name;
    if (c.has_type) {
      EXPECT_EQ(msg.msgtype(), c.type) << c.name;
    }
    EXPECT_EQ(msg.has_extopts(), !c.options.empty()) << c.name;
    EXPECT_EQ(msg.has_msgcontent(), c.content != nullptr) << c.name;
    EXPECT_EQ(msg.has_msgcontentlen(), c.has_len) << c.name;
    if (c.has_len) {
      EXPECT_EQ(msg.msgcontentlen(), 201u) << c.name;
    }
    EXPECT_FALSE(msg.has_isanonymity()) << c.name;
  }

  OutgoingText p2p;
  p2p.msgType = 13;
  p2p.receiver = "peer";
  p2p.domain = "{\"candidate\":1}";
  p2p.options = "P2P";
  p2p.content = &empty;
  p2p.anonymous = true;
  SendMsgInner msg;
  ASSERT_EQ(FillSendMsg(p2p, kDefaultCompressLevel, &msg), kResultOk);
  EXPECT_EQ(Hex(Bare(msg)), "08 0D 1A 00 2A 04 70 65 65 72 32 0F 7B 22 63 61 6E 64 69 64 61 74 65 22 3A 31 7D "
                            "50 01 5A 04 55 44 4A 51");
  EXPECT_TRUE(IsP2PSignal(msg.msgtype(), msg.extopts()));

  OutgoingText no_receiver;
  EXPECT_EQ(FillSendMsg(no_receiver, kDefaultCompressLevel, &msg), kErrorMissingContent);
}

TEST(LoginAreaMessages, NetworkOrdersWithAbsentFields) {
  IpTransferInner transfer;
  transfer.set_ip("10.0.0.1");
  TransferOrder t = ReadTransferOrder(transfer);
  EXPECT_EQ(t.type, 1u);
  EXPECT_EQ(t.policy, 2u);
  transfer.set_type(3);
  transfer.set_policy(0);
  t = ReadTransferOrder(transfer);
  EXPECT_EQ(t.type, 3u);
  EXPECT_EQ(t.policy, 0u) << "a present 0 is not the absent default";

  IpSpeedTestInner test;
  SpeedTestOrder s = ReadSpeedTestOrder(test);
  EXPECT_FALSE(s.listedServers);
  EXPECT_EQ(s.count, 10u);
  EXPECT_EQ(s.sendIntervalsMs, 1000u);
  EXPECT_EQ(s.timeOutMs, 0u);
  EXPECT_EQ(s.uploadPolicy, 2u);
  ASSERT_TRUE(Parse("08 02 12 05 0A 01 61 10 01 12 02 10 02 12 05 0A 01 62 10 03 18 00", &test));
  s = ReadSpeedTestOrder(test);
  EXPECT_TRUE(s.listedServers);
  EXPECT_EQ(s.count, 0u);
  ASSERT_EQ(test.serveraddr_size(), 3);
  EXPECT_EQ(test.serveraddr(0).ip(), "a");
  EXPECT_FALSE(test.serveraddr(1).has_ip());
  EXPECT_EQ(test.serveraddr(2).port(), 3u);
  EXPECT_EQ(test.serveraddr(0).GetTypeName(), "IpSpeedTestInner.ServerAddr");

  EXPECT_EQ(ReadIpUpdatePolicy(IpUpdateInner()), 1u);

  const struct {
    const char* hex;
    bool acts;
    int enable, level, policy;
    int64_t deadline;
  } logs[] = {
      {"", false, 0, -1, -1, -1},
      {"10 03 18 02 20 05", false, 0, 3, 2, 1300},
      {"08 01 20 05", true, 1, -1, -1, 1300},
      {"08 02 10 04 18 00 20 00", true, 0, 4, -1, -1},
  };
  for (const auto& l : logs) {
    LogUploadInner order;
    ASSERT_TRUE(Parse(l.hex, &order)) << l.hex;
    const LogUploadOrder o = ReadLogUploadOrder(order, 1000);
    EXPECT_EQ(o.acts, l.acts) << l.hex;
    if (!o.acts) continue;
    EXPECT_EQ(o.enable, l.enable) << l.hex;
    EXPECT_EQ(o.level, l.level) << l.hex;
    EXPECT_EQ(o.policy, l.policy) << l.hex;
    EXPECT_EQ(o.deadline, l.deadline) << l.hex;
  }

  MultiDeviceNotifyInner devices;
  ASSERT_TRUE(Parse("0A 04 0A 02 6F 6E 0A 02 10 02", &devices));
  ASSERT_EQ(devices.devices_size(), 2);
  EXPECT_EQ(devices.devices(0).state(), "on");
  EXPECT_EQ(devices.devices(1).devicetype(), 2u);
}

TEST(LoginAreaMessages, Unsigned64BitValuesRoundTrip) {
  for (uint64_t v : {uint64_t{1} << 63, ~uint64_t{0}}) {
    PersonInfoRespInner person;
    person.set_version(v);
    PushMsgInner push;
    push.set_version(v);
    PushMsgNotifyInner notify;
    notify.set_version(v);
    SyncMsgRespInner sync;
    sync.add_messages()->set_version(v);
    MCMDataInner mcm;
    mcm.set_mcmevent(3);
    mcm.set_version(v);
    GetRedpacketRespInner token;
    token.set_timestamp(v);

    PersonInfoRespInner person2;
    PushMsgInner push2;
    PushMsgNotifyInner notify2;
    SyncMsgRespInner sync2;
    MCMDataInner mcm2;
    GetRedpacketRespInner token2;
    ASSERT_EQ(DecodeDelimited(EncodeDelimited(person), &person2), DecodeStatus::kOk);
    ASSERT_EQ(DecodeDelimited(EncodeDelimited(push), &push2), DecodeStatus::kOk);
    ASSERT_EQ(DecodeDelimited(EncodeDelimited(notify), &notify2), DecodeStatus::kOk);
    ASSERT_EQ(DecodeDelimited(EncodeDelimited(sync), &sync2), DecodeStatus::kOk);
    ASSERT_EQ(DecodeDelimited(EncodeDelimited(mcm), &mcm2), DecodeStatus::kOk);
    ASSERT_EQ(DecodeDelimited(EncodeDelimited(token), &token2), DecodeStatus::kOk);
    EXPECT_EQ(person2.version(), v);
    EXPECT_EQ(push2.version(), v);
    EXPECT_EQ(notify2.version(), v);
    EXPECT_EQ(sync2.messages(0).version(), v);
    EXPECT_EQ(mcm2.version(), v);
    EXPECT_EQ(token2.timestamp(), v);
    EXPECT_EQ(Bare(token).size(), 11u) << "tag and a ten-byte varint";
  }
}

TEST(LoginAreaMessages, KeepsOrderAndUnknownWireTypes) {
  SyncMsgRespInner sync;
  ASSERT_TRUE(Parse("0A 02 08 03 0A 02 08 01 0A 02 08 02", &sync));
  ASSERT_EQ(sync.messages_size(), 3);
  EXPECT_EQ(sync.messages(0).version(), 3u);
  EXPECT_EQ(sync.messages(2).version(), 2u);
  EXPECT_EQ(Hex(Bare(sync)), "0A 02 08 03 0A 02 08 01 0A 02 08 02");

  PublishPresenceRespInner presence;
  ASSERT_TRUE(Parse("0A 05 0A 01 61 30 07", &presence));
  EXPECT_FALSE(presence.friends(0).has_timestamp()) << "a varint under the string field 6";
  EXPECT_EQ(Hex(Bare(presence)), "0A 05 0A 01 61 30 07");
  EXPECT_EQ(presence.friends(0).GetTypeName(), "Friend");
  EXPECT_EQ(GetRedpacketRespInner().GetTypeName(), "GetRedpacketRespInner");
}

TEST(LoginAreaMessages, IndependentDecoderAgrees) {
  IpSpeedResultInner speed = MakeSpeedResult({1, "a", 443, 0.5, 20, -1, -1});
  EXPECT_EQ(DecodeRaw(Bare(speed)), "1: 1\n3: \"a\"\n4: 443\n5: 50\n6: 20\n");

  InstantMessage fetched;
  fetched.set_version(~uint64_t{0});
  fetched.set_mcmevent(3);
  fetched.set_msgsendernick("n");
  EXPECT_EQ(DecodeRaw(Bare(fetched)), "1: 18446744073709551615\n13: 3\n16: \"n\"\n");

  MCMDataInner mcm;
  mcm.set_mcmevent(3);
  auto* body = mcm.add_msgdata();
  body->set_msgtype(1);
  body->set_msgcontent("ok");
  mcm.set_osunityaccount("u");
  mcm.set_ccstype(0);
  mcm.mutable_replyinfo()->set_replytype(2);
  EXPECT_EQ(DecodeRaw(Bare(mcm)), "1: 3\n5: \"u\"\n6 {\n  1: 1\n  2: \"ok\"\n}\n20: 0\n27 {\n  1: 2\n}\n");

  RestCDMDataInner cmd;
  cmd.set_cmdid(7);
  cmd.set_cmddata("x");
  EXPECT_EQ(DecodeRaw(Bare(cmd)), "1: 7\n2: \"x\"\n");
}

}  // namespace
