// The flat meeting functions, the call-back request and the three-party
// invitation against the signalling test server: each forwards its values
// to its request, which goes on the wire under its protoType.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "QorClient/QorClient.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgLite.pb.h"
#include "call/QuvCallStateMachine.h"
#include "call/ThreePartConf.pb.h"
#include "meeting/CreateMultimediaMeeting.pb.h"
#include "meeting/GetMeetingList.pb.h"
#include "servicecore/ServiceCore.h"
#include "qortest_trace_lines.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::SignalServer;


void Capture(const char* line) { qortest::TraceLines::Capture(line); }

std::vector<std::string> TakeLines() { return qortest::TraceLines::TakeOwn(); }

class FlatMeetings : public ::testing::Test {
 protected:
  void SetUp() override {
    vantor::SetUnInitializeWaitForTest(0);
    ASSERT_TRUE(server_.Start());
    SetTraceLogLevel(vantor::kTraceDebug);
    table_ = vantor::QorGeneralCallbacks{};
    table_.logLine = &Capture;
    ASSERT_EQ(0, servicecoreInitialize(&table_));
    OpenTraceLog();
    vantor::FlatLayerCore()->tcpClient().ConnectServer("127.0.0.1", server_.port());
    ASSERT_TRUE(SignalServer::WaitFor([&] { return vantor::FlatLayerCore()->tcpClient().IsConnected(); }, 30s));
    TakeLines();
  }
  void TearDown() override {
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
  }

  // The frame the server received with this serial, once it arrived.
  MsgLiteInner Sent(uint32_t serial) {
    MsgLiteInner found;
    SignalServer::WaitFor(
        [&] {
          for (const auto& m : server_.Received()) {
            if (m.protoclientno() == serial) {
              found = m;
              return true;
            }
          }
          return false;
        },
        5s);
    return found;
  }

  SignalServer server_;
  vantor::QorGeneralCallbacks table_{};
};

TEST_F(FlatMeetings, EachRequestGoesOutUnderItsProtoType) {
  const char* members[] = {"alice", "bob"};
  struct Row {
    const char* name;
    std::function<int(uint32_t*)> call;
    uint32_t protoType;  // 0: refused, nothing sent
    int result;
  };
  const Row rows[] = {
      {"createMultimediaMeeting",
       [](uint32_t* n) { return createMultimediaMeeting(n, 1, "room", "pw", "k", 1, 0, true, true, "d", 0, "u", false); },
       47, 0},
      {"setConfMemberState", [](uint32_t* n) { return setConfMemberState(n, 2, "m-1", 1, "bob", false, "s", "u"); }, 130,
       0},
      {"setConfMemberState authority 3",
       [](uint32_t* n) { return setConfMemberState(n, 2, "m-1", 3, "bob", false, "s", "u"); }, 0, 171145},
      {"setSpeakListen", [](uint32_t* n) { return setSpeakListen(n, 2, "m-1", "bob", true, 1); }, 131, 0},
      {"shareData", [](uint32_t* n) { return shareData(n, 2, "m-1", "bob"); }, 132, 0},
      {"cancelShareData", [](uint32_t* n) { return cancelShareData(n, 2, "m-1", "bob"); }, 133, 0},
      {"queryMeetingMembers interphone", [](uint32_t* n) { return queryMeetingMembers(n, 3, "m-1"); }, 55, 0},
      {"queryMeetingMembers multimedia", [](uint32_t* n) { return queryMeetingMembers(n, 2, "m-1"); }, 51, 0},
      {"dismissMultiMediaMeeting", [](uint32_t* n) { return dismissMultiMediaMeeting(n, 1, "m-1"); }, 49, 0},
      {"queryMultiMediaMeetings", [](uint32_t* n) { return queryMultiMediaMeetings(n, 1, "k", 1, 20, false); }, 50,
       0},
      {"inviteJoinMultiMediaMeeting",
       [](uint32_t* n) {
         return inviteJoinMultiMediaMeeting(n, "m-1", R"({"members":[{"useracc":"bob","isvoip":0}]})", true, true,
                                            "", "", "", "");
       },
       52, 0},
      {"deleteMemberMultiMediaMeeting", [](uint32_t* n) { return deleteMemberMultiMediaMeeting(n, 1, "m-1", "bob", false); },
       48, 0},
      {"createInterphoneMeeting", [&](uint32_t* n) { return createInterphoneMeeting(n, members, 2, 1, true); }, 53, 0},
      {"controlInterphoneMic", [](uint32_t* n) { return controlInterphoneMic(n, true, "m-1"); }, 54, 0},
      {"publishVideo", [](uint32_t* n) { return publishVideo(n, "m-1"); }, 57, 0},
      {"unpublishVideo", [](uint32_t* n) { return unpublishVideo(n, "m-1"); }, 58, 0},
      {"unpublishVideo no id", [](uint32_t* n) { return unpublishVideo(n, ""); }, 0, 171130},
  };
  for (const Row& row : rows) {
    uint32_t n = 0;
    TakeLines();
    EXPECT_EQ(row.result, row.call(&n)) << row.name;
    const auto lines = TakeLines();
    bool line = false;
    for (const auto& l : lines) {
      if (l.find("ret=" + std::to_string(row.result) + ",clientno=") != std::string::npos) line = true;
    }
    EXPECT_TRUE(line) << row.name;
    if (row.protoType == 0) continue;
    ASSERT_NE(0u, n) << row.name;
    EXPECT_EQ(row.protoType, Sent(n).prototype()) << row.name;
  }
}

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

// The message is protoData itself, length-prefixed, with no wrapper and no
// router; flags travel as their two-value codings, never 0.
TEST_F(FlatMeetings, RequestsCarryTheirMessageAsProtoDataWithoutWrapperOrRouter) {
  const char* members[] = {"a", "b"};
  struct Row {
    const char* name;
    std::function<int(uint32_t*)> call;
    uint32_t protoType;
    const char* hex;  // the message, after its length prefix
  };
  const Row rows[] = {
      {"create, both flags on, no optional texts",
       [](uint32_t* n) { return createMultimediaMeeting(n, 1, "room", "", "", 1, 0, true, true, "", 0, "", false); },
       47, "08 01 12 04 72 6F 6F 6D 20 00 30 01 38 01 40 02 48 00 60 02"},
      {"create, both flags off",
       [](uint32_t* n) { return createMultimediaMeeting(n, 1, "room", "", "", 1, 0, false, false, "", 0, "", true); },
       47, "08 01 12 04 72 6F 6F 6D 20 00 30 01 38 02 40 01 48 00 60 01"},
      {"member removal, not VoIP",
       [](uint32_t* n) { return deleteMemberMultiMediaMeeting(n, 1, "m-1", "bob", false); }, 48,
       "08 01 12 03 6D 2D 31 1A 03 62 6F 62 20 01"},
      {"dismissal", [](uint32_t* n) { return dismissMultiMediaMeeting(n, 1, "m-1"); }, 49, "08 01 12 03 6D 2D 31"},
      {"interphone, voice mode 0, deletion on",
       [&](uint32_t* n) { return createInterphoneMeeting(n, members, 2, 0, true); }, 53, "0A 01 61 0A 01 62 18 02"},
      {"take the microphone", [](uint32_t* n) { return controlInterphoneMic(n, true, "m-1"); }, 54,
       "0A 03 6D 2D 31 10 01"},
      {"release the microphone", [](uint32_t* n) { return controlInterphoneMic(n, false, "m-1"); }, 54,
       "0A 03 6D 2D 31 10 02"},
      {"publish", [](uint32_t* n) { return publishVideo(n, "m-1"); }, 57, "0A 03 6D 2D 31"},
      {"stop publishing", [](uint32_t* n) { return unpublishVideo(n, "m-1"); }, 58, "0A 03 6D 2D 31"},
      {"member state, not VoIP, no texts",
       [](uint32_t* n) { return setConfMemberState(n, 2, "m-1", 1, "bob", false, "", ""); }, 130,
       "08 02 12 03 6D 2D 31 18 01 22 03 62 6F 62 38 01"},
      {"speak option 0, VoIP", [](uint32_t* n) { return setSpeakListen(n, 2, "m-1", "bob", true, 0); }, 131,
       "08 02 12 03 6D 2D 31 1A 03 62 6F 62 20 00 28 02"},
      {"plain list", [](uint32_t* n) { return queryMultiMediaMeetings(n, 2, "", 0, 0, false); }, 50, "08 02"},
      {"paged list, descending", [](uint32_t* n) { return queryMultiMediaMeetings(n, 2, "", 1, 0, false); }, 50,
       "08 02 18 01 20 00 28 02"},
      {"meeting members", [](uint32_t* n) { return queryMeetingMembers(n, 2, "m-1"); }, 51, "08 02 12 03 6D 2D 31"},
      {"interphone members", [](uint32_t* n) { return queryMeetingMembers(n, 3, "m-1"); }, 55, "0A 03 6D 2D 31"},
      {"invitation, speaking, not listening",
       [](uint32_t* n) {
         return inviteJoinMultiMediaMeeting(n, "m-1", R"({"members":[{"useracc":"u","isvoip":0}]})", true, false, "",
                                            "", "", "");
       },
       52, "08 01 12 03 6D 2D 31 18 02 20 01 2A 05 0A 01 75 10 01"},
      {"share data", [](uint32_t* n) { return shareData(n, 2, "m-1", "bob"); }, 132,
       "08 02 12 03 6D 2D 31 1A 03 62 6F 62"},
      {"stop sharing data", [](uint32_t* n) { return cancelShareData(n, 2, "m-1", "bob"); }, 133,
       "08 02 12 03 6D 2D 31 1A 03 62 6F 62"},
  };
  for (const Row& row : rows) {
    uint32_t n = 0;
    ASSERT_EQ(0, row.call(&n)) << row.name;
    const MsgLiteInner sent = Sent(n);
    EXPECT_EQ(row.protoType, sent.prototype()) << row.name;
    EXPECT_FALSE(sent.has_protorouter()) << row.name;
    const std::string& data = sent.protodata();
    ASSERT_FALSE(data.empty()) << row.name;
    EXPECT_EQ(static_cast<size_t>(static_cast<unsigned char>(data[0])) + 1, data.size()) << row.name;
    EXPECT_EQ(row.hex, Hex(data.substr(1))) << row.name;
  }
}

TEST_F(FlatMeetings, FlagsAndPasswordsTravelButPasswordsAreNotLogged) {
  const std::string marker = "MARKER-meet-4d2";
  uint32_t n = 0;
  ASSERT_EQ(0, createMultimediaMeeting(&n, 1, "room", (marker + "-pwd").c_str(), "k", 1, 0, false, false, "", 0, "",
                                       true));
  CreateMultimediaMeetingInner create;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(Sent(n).protodata(), &create));
  EXPECT_EQ(marker + "-pwd", create.password());

  n = 0;
  ASSERT_EQ(0, queryMultiMediaMeetings(&n, 1, "k", 2, 10, false));
  GetMeetingListInner list;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(Sent(n).protodata(), &list));
  EXPECT_EQ(2u, list.isasc());
  const auto lines = TakeLines();
  bool shown = false;
  for (const auto& l : lines) {
    EXPECT_EQ(std::string::npos, l.find(marker)) << l;
    shown |= l.find("isAsc=0\n") != std::string::npos;
  }
  EXPECT_TRUE(shown);
}

TEST_F(FlatMeetings, ThreePartyInvitationSendsTheServerCallId) {
  const char* id = nullptr;
  ASSERT_EQ(0, makeCall(&id, 0, "bob", "", false));
  const std::string call = id;
  vantor::QuvCallStateMachine* machine = vantor::FlatLayerCore()->callStateMachine();
  ASSERT_TRUE(SignalServer::WaitFor([&] { return machine->callState(call.c_str()) >= 0; }, 30s));
  ASSERT_EQ(0, machine->setReceivedUserData(call.c_str(), 3, "a=1;servercallid=X;y=z"));
  uint32_t n = 0;
  ASSERT_EQ(0, inviteJoinThreePartConf(&n, call.c_str(), "carol", "Carol"));
  const MsgLiteInner sent = Sent(n);
  EXPECT_EQ(300u, sent.prototype());
  ThreePartConfInner body;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(sent.protodata(), &body));
  EXPECT_EQ("X", body.callsid());
  EXPECT_EQ("carol", body.member());
  EXPECT_EQ("Carol", body.disname());

  n = 0;
  EXPECT_EQ(0, makeCallBack(&n, "alice", "bob", "A", "B", "u", 60));
  EXPECT_NE(0u, n);
}

}  // namespace
