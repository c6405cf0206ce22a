// Meeting answers end to end: a request stored by its builder and sent by
// the flat function, answered by the signalling test server, reaches the
// application's meeting structure through the meeting adapters.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "QorClient/QorClient.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "client/CallBackTables.h"
#include "client/ConferenceAdapters.h"
#include "client/SnMgr.h"
#include "meeting/CreateMultimediaMeetingResp.pb.h"
#include "meeting/GetMeetingMembersResp.pb.h"
#include "qortest_callback_tables.h"
#include "servicecore/ServiceCore.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::AnswerRule;
using qorpeer::SignalServer;

std::mutex g_lock;
std::condition_variable g_changed;
std::string g_created;
std::string g_members;

void Created(int serial, int reason, const MeetingInfo* meeting) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_created = std::to_string(serial) + "/" + std::to_string(reason) + "/" +
              (meeting != nullptr ? std::string(meeting->meetingId) + "/" + meeting->meetingName : "null");
  g_changed.notify_all();
}
void Members(unsigned int clientNo, int reason, const char* meetingId, int count, const VideoMeetingMember*) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_members = std::to_string(clientNo) + "/" + std::to_string(reason) + "/" + meetingId + "/" + std::to_string(count);
  g_changed.notify_all();
}
std::string WaitFor(std::string& slot) {
  std::unique_lock<std::mutex> guard(g_lock);
  g_changed.wait_for(guard, 30s, [&] { return !slot.empty(); });
  return slot;
}

// Ends the core however the test ends, so later tests start without one.
struct CoreGuard {
  ~CoreGuard() {
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
  }
};

TEST(MeetingAdaptersServer, CreatedMeetingAndMemberQueryAnsweredByTheServer) {
  SignalServer server;
  ASSERT_TRUE(server.Start());
  vantor::SetUnInitializeWaitForTest(0);
  CoreGuard core_guard;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_created.clear();
    g_members.clear();
  }
  vantor::QorGeneralCallbacks handlers{};
  quvsdk::InstallMeetingAdapters(handlers);
  ASSERT_EQ(0, servicecoreInitialize(&handlers));
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  core->tcpClient().ConnectServer("127.0.0.1", server.port());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return core->tcpClient().IsConnected(); }, 30s));

  MeetingCallBackInterface table{};
  table.pfonCreateMultimediaMeeting = &Created;
  table.pfonQueryMeetingMembers = &Members;
  SetMeetingCallBackFuction(&table);

  CreateMultimediaMeetingRespInner created;
  created.set_meetingid("meeting-e2e-1");
  AnswerRule createRule;
  createRule.payload = vantor::proto::EncodeDelimited(created);
  server.SetRule(47, createRule);
  auto& cache = quvsdk::CSnMgr::instance();
  uint32_t serial = static_cast<uint32_t>(cache.SetCreateMultimediaMeeting(2, "room", "", "k", 1, false, false));
  ASSERT_GT(static_cast<int32_t>(serial), 0);
  const uint32_t sent = serial;
  ASSERT_EQ(0, createMultimediaMeeting(&serial, 2, "room", "", "k", 1, 1, false, false, "", 0, "", false));
  EXPECT_EQ(sent, serial);
  EXPECT_EQ(std::to_string(sent) + "/200/meeting-e2e-1/room", WaitFor(g_created));

  GetMeetingMembersRespInner members;
  MeetingMemberInner* member = members.add_members();
  member->set_member("86000000000042");
  member->set_videosource("10.1.1.1:5000");
  member->set_datasource("10.1.1.2:6000");
  members.set_voipprefix("vp-");
  AnswerRule listRule;
  listRule.payload = vantor::proto::EncodeDelimited(members);
  server.SetRule(51, listRule);
  uint32_t query = static_cast<uint32_t>(cache.SetQueryMeetingMembers(2, "meeting-e2e-1"));
  ASSERT_EQ(0, queryMeetingMembers(&query, 2, "meeting-e2e-1"));
  EXPECT_EQ(std::to_string(query) + "/200/meeting-e2e-1/1", WaitFor(g_members));
  VideoMeetingMedia media{};
  ASSERT_TRUE(cache.GetMemberAddr("meeting-e2e-1", "86000000000042", &media));
  EXPECT_STREQ("10.1.1.2", media.dataIp);
  EXPECT_EQ(6000, media.dataPort);

  qortest::ClearCallbackTable(quvsdk::g_MeetingCallBackInterface);
  cache.ClearAll();
}

}  // namespace
